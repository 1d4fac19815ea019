#include "CUnreadableFilesMsg.h"

#include "CMessageBox.h"
#include "CStrConv.h"
#include "DataLib.h"
#include "LangText.h"

bool CUnreadableFilesMsg::ShowIfAny(DataLib& lib, QWidget* parent) {
    QString names;
    for (int id : lib.getUnreadableFileIds()) {
        const File* file = lib.lookupFile(id);
        if (file != nullptr && file->state != File::STATE_DELETED) {
            names += (names.isEmpty() ? QString() : QStringLiteral("\n")) + CStrConv::ToQ(file->getName());
        }
    }
    if (names.isEmpty()) {
        return false;
    }
    CMessageBox::Show(parent, GetLangFormat(QStringLiteral("STR_FILES_NOT_READABLE"), CStrConv::ToDL(names)),
                      CMessageBox::AppTitle(), MB_OK | MB_ICONERROR);
    return true;
}
