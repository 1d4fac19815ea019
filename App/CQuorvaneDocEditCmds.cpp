// Edit commands: new item and category, cut, copy, paste, delete, find, edit.
#include "CQuorvaneDoc.h"

#include "CCategoryDlg.h"
#include "CCmdUI.h"
#include "CFindDlg.h"
#include "CMainFrame.h"
#include "CNewItemDlg.h"
#include "CViewTree.h"
#include "CommandIds.h"
#include "CommandText.h"
#include "LangText.h"

#include <algorithm>

namespace {
// A context menu opened on another node made the tree's selection temporary.
void EndTempSelection(CQuorvaneDoc& doc) {
    if (doc.m_bTempTreeSelection && doc.m_pTreeView != nullptr) {
        doc.m_pTreeView->RestoreSelection();
    }
}

// While the archive is locked, working beside encrypted records needs the
// password first. A new item goes into an encrypted category (the cache of
// encrypted ids holds items only, so the category itself is asked).
bool UnlockedFor(CQuorvaneDoc& doc, bool encrypted) {
    return !encrypted || !doc.m_dataLib.hasLockedItems() || doc.AskPassword() == IDOK;
}

bool IsCachedEncryptedItem(const CQuorvaneDoc& doc, int id) {
    return std::find(doc.m_encryptedItemIds.begin(), doc.m_encryptedItemIds.end(), id) !=
           doc.m_encryptedItemIds.end();
}

void OnFileNewCategory(CQuorvaneDoc& doc) {
    CQuorvaneDoc::BusyScope busy(&doc);
    if (!UnlockedFor(doc, IsCachedEncryptedItem(doc, doc.m_nCurrentId))) {
        EndTempSelection(doc);
        return;
    }
    CCategoryDlg dlg(doc, CCategoryDlg::kModeNew, g_pMainFrame);
    if (dlg.DoModal() != IDOK) {
        EndTempSelection(doc);
    }
}

void OnFileNewItem(CQuorvaneDoc& doc) {
    CQuorvaneDoc::BusyScope busy(&doc);
    if (!UnlockedFor(doc, doc.IsObjectEncrypted(doc.GetTargetCategoryId()))) {
        EndTempSelection(doc);
        return;
    }
    CNewItemDlg dlg(doc, g_pMainFrame);
    if (dlg.DoModal() != IDOK) {
        EndTempSelection(doc);
    }
}
} // namespace

void CQuorvaneDoc::OnEditFind() {
    CFindDlg dlg(g_pMainFrame);
    if (dlg.DoModal() != IDOK || dlg.m_strText.isEmpty()) {
        return;
    }
    // The dialog ran the event loop: the tree may have gone meanwhile.
    if (m_pTreeView != nullptr) {
        m_pTreeView->AddSearchResultNode(dlg.m_strText);
    }
}

void CQuorvaneDoc::RegisterEditCommands() {
    AddCommand(ID_MENU_EDIT_FIND, [this] { OnEditFind(); });
    AddCommand(ID_MENU_FILE_NEWCATEGORY, [this] { OnFileNewCategory(*this); });
    AddCommand(ID_MENU_FILE_NEWITEM, [this] { OnFileNewItem(*this); });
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
