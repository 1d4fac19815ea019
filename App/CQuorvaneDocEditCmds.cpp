// Edit commands: new item and category, cut, copy, paste, delete, find, edit.
#include "CQuorvaneDoc.h"

#include "CCmdUI.h"
#include "CMainFrame.h"
#include "CommandIds.h"
#include "CommandText.h"
#include "LangText.h"

void CQuorvaneDoc::RegisterEditCommands() {
    AddUpdate(ID_MENU_EDIT_CLEAR, [this](CCmdUI* ui) {
        SetMenuText(ui, u"ID_MENU_EDIT_CLEAR");
        const bool off = (m_nFocusPane == kPaneList && !m_bListHasSelection) ||
                         (m_nFocusPane == kPaneTree && m_nTreeType == kObjRoot);
        ui->Enable(!off);
    });
    AddUpdate(ID_MENU_EDIT_COPY, [this](CCmdUI* ui) {
        SetMenuText(ui, u"ID_MENU_EDIT_COPY");
        ui->Enable(m_nCurrentType == kObjCategory || m_nCurrentType == kObjItem);
    });
    AddUpdate(ID_MENU_EDIT_CUT, [this](CCmdUI* ui) {
        SetMenuText(ui, u"ID_MENU_EDIT_CUT");
        ui->Enable(m_nCurrentType == kObjCategory || m_nCurrentType == kObjItem);
    });
    AddUpdate(ID_MENU_EDIT_PASTE, [this](CCmdUI* ui) {
        SetMenuText(ui, u"ID_MENU_EDIT_PASTE");
        const bool clipItem = m_dataLib.findItem(m_nClipboardId) != nullptr;
        ui->Enable(m_nClipboardId != 0 && m_nCurrentType != kObjSearchNode &&
                   !(m_nCurrentType == kObjRoot && clipItem));
    });
    AddUpdate(ID_MENU_EDIT_FIND, [](CCmdUI* ui) { SetMenuText(ui, u"ID_MENU_EDIT_FIND"); });
    AddUpdate(ID_MENU_EDIT_EDITITEM, [](CCmdUI* ui) {
        SetMenuText(ui, u"ID_MENU_EDIT_EDITITEM");
        ui->ContinueRouting();
    });
}
