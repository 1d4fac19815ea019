#include "CUnreadableFilesMsg.h"

#include "CMessageBox.h"
#include "CStrConv.h"
#include "DataLib.h"
#include "LangText.h"

bool CUnreadableFilesMsg::ShowIfAny(DataLib& lib, QWidget* parent) {
    QString names;
    for (int id : lib.getUnreadableFileIds()) {
        const File* file = lib.lookupFile(id);
        if (file == nullptr || file->state == File::STATE_DELETED) {
            continue;
        }
        // With the item it belongs to, where the user finds it.
        QString name = CStrConv::ToQ(file->getName());
        if (const Item* item = file->itemID != 0 ? lib.lookupItem(file->itemID) : nullptr) {
            name += QStringLiteral(" (%1)").arg(CStrConv::ToQ(item->getName()));
        }
        names += (names.isEmpty() ? QString() : QStringLiteral("\n")) + name;
    }
    if (names.isEmpty()) {
        return false;
    }
    CMessageBox::Show(parent, GetLangFormat(QStringLiteral("STR_FILES_NOT_READABLE"), CStrConv::ToDL(names)),
                      CMessageBox::AppTitle(), MB_OK | MB_ICONERROR);
    return true;
}
