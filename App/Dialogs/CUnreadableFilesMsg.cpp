#include "CUnreadableFilesMsg.h"

#include "CMessageBox.h"
#include "CStrConv.h"
#include "DataLib.h"
#include "LangText.h"

QString CUnreadableFilesMsg::Names(DataLib& lib, const std::vector<int>& ids, int most) {
    QString names;
    int shown = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (shown == most) {
            // The question after the list stays on the screen.
            names += QStringLiteral("\n\u2026 (+%1)").arg(static_cast<qsizetype>(ids.size() - i));
            break;
        }
        const File* file = lib.lookupFile(ids[i]);
        if (file == nullptr || file->state == File::STATE_DELETED) {
            continue;
        }
        // With the item it belongs to, where the user finds it.
        QString name = CStrConv::ToQ(file->getName());
        if (const Item* item = file->itemID != 0 ? lib.lookupItem(file->itemID) : nullptr) {
            name += QStringLiteral(" (%1)").arg(CStrConv::ToQ(item->getName()));
        }
        names += (names.isEmpty() ? QString() : QStringLiteral("\n")) + name;
        ++shown;
    }
    return names;
}

bool CUnreadableFilesMsg::ShowIfAny(DataLib& lib, QWidget* parent) {
    const DLArray<int> marked = lib.getUnreadableFileIds();
    const std::vector<int> ids(marked.begin(), marked.end());
    const QString names = Names(lib, ids, -1);
    if (names.isEmpty()) {
        return false;
    }
    CMessageBox::Show(parent, GetLangFormat(QStringLiteral("STR_FILES_NOT_READABLE"), CStrConv::ToDL(names)),
                      CMessageBox::AppTitle(), MB_OK | MB_ICONERROR);
    return true;
}

bool CUnreadableFilesMsg::LeaveOutUnread(DataLib& lib, QWidget* parent) {
    const QString names = Names(lib, lib.unreadFileIds(), kMostNamesShown);
    if (names.isEmpty()) {
        return true;
    }
    const int answer =
        CMessageBox::Show(parent, GetLangFormat(QStringLiteral("STR_FILES_LEFT_OUT"), CStrConv::ToDL(names)),
                          CMessageBox::AppTitle(), MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING);
    return answer == IDYES && lib.leaveOutUnreadFiles() == 0;
}
