// Edit commands: new item and category, cut, copy, paste, delete, find, edit.
#include "CQuorvaneDoc.h"

#include "CCategoryDlg.h"
#include "CCmdUI.h"
#include "CFindDlg.h"
#include "CMainFrame.h"
#include "CMessageBox.h"
#include "CNewItemDlg.h"
#include "CUnreadableFilesMsg.h"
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
        // Items live in categories: none is pasted into the root.
        const bool clipItem = DataLib::getIdType(m_nClipboardId) == kObjItem;
        const int target = PasteTargetId();
        ui->Enable(m_nClipboardId != 0 && m_nCurrentType != kObjSearchNode && !(target == 0 && clipItem));
    });
    AddUpdate(ID_MENU_EDIT_FIND, [](CCmdUI* ui) { SetMenuText(ui, u"ID_MENU_EDIT_FIND"); });
    AddUpdate(ID_MENU_EDIT_EDITITEM, [](CCmdUI* ui) {
        SetMenuText(ui, u"ID_MENU_EDIT_EDITITEM");
        ui->ContinueRouting();
    });
    RegisterClipboardCommands();
}

// ------------------------------------------------- clipboard and delete

void CQuorvaneDoc::EndTempSelection() {
    if (m_bTempTreeSelection && m_pTreeView != nullptr) {
        m_pTreeView->RestoreSelection();
    }
}

void CQuorvaneDoc::DropItemPanesOf(int id) {
    if (!m_bItemShown || m_nCurrentItemId == 0 || g_pMainFrame == nullptr) {
        return;
    }
    bool shown = m_nCurrentItemId == id;
    if (!shown && DataLib::getIdType(id) == kObjCategory) {
        const Item* item = m_dataLib.findItem(m_nCurrentItemId);
        shown = item != nullptr && m_dataLib.isSameOrAncestor(id, item->getCategoryId());
    }
    if (shown) {
        // Taking the item view down stores the edit form's pending values
        // into the item, which is still where the user left it.
        g_pMainFrame->ShowListView();
    }
}

int CQuorvaneDoc::PasteTargetId() const {
    // With nothing selected in the list, the list's own category receives.
    if (m_nFocusPane == kPaneList && !m_bListHasSelection) {
        return m_nListParentId;
    }
    return m_nCurrentId;
}

void CQuorvaneDoc::OnEditCutCopy(int op) {
    m_nClipboardOp = op;
    if (m_nFocusPane == kPaneItem) {
        // The item view's object is the item it shows.
        if (m_nCurrentItemId != 0) {
            m_nClipboardId = m_nCurrentItemId;
        }
    } else if (m_nCurrentType == kObjCategory || m_nCurrentType == kObjItem) {
        m_nClipboardId = m_nCurrentId;
    }
    EndTempSelection();
}

void CQuorvaneDoc::OnEditPaste() {
    DoPaste(m_nClipboardId, PasteTargetId(), m_nClipboardOp, false);
    EndTempSelection();
}

bool CQuorvaneDoc::DoPaste(int sourceId, int targetId, int op, bool byDrop) {
    // The source: a category or an item that still exists.
    int sourceParent = -1;
    bool encrypted = false;
    const int sourceKind = DataLib::getIdType(sourceId);
    if (sourceKind == kObjCategory) {
        const Category* c = m_dataLib.findCategory(sourceId);
        if (c == nullptr) {
            return false;
        }
        sourceParent = c->getParent();
        encrypted = c->getEncrypted() != 0;
    } else if (sourceKind == kObjItem && m_dataLib.getItemCount() > 0) {
        const Item* item = m_dataLib.findItem(sourceId);
        if (item == nullptr) {
            return false;
        }
        sourceParent = item->getCategoryId();
        encrypted = item->getLockState() != 0;
    } else {
        return false;
    }
    // The destination: the root, a category, or an item's category.
    int dest = -1;
    const int targetKind = DataLib::getIdType(targetId);
    if (targetId == 0) {
        dest = 0;
    } else if (targetKind == kObjCategory && m_dataLib.findCategory(targetId) != nullptr) {
        dest = targetId;
        encrypted = encrypted || m_dataLib.findCategory(targetId)->getEncrypted() != 0;
    } else if (targetKind == kObjItem && m_dataLib.getItemCount() > 0) {
        if (const Item* item = m_dataLib.findItem(targetId)) {
            dest = item->getCategoryId();
        }
    }
    if (dest < 0) {
        return false;
    }
    const bool move = op == 1 || op == 3;
    if (op == 1 && dest == sourceParent) {
        return false; // dragged onto where it already is
    }
    if (op < 1 || op > 4) {
        return true;
    }
    if (sourceKind == kObjItem && dest == 0) {
        return false; // items live in categories
    }
    if (sourceKind == kObjCategory && dest != 0 && (move || dest == sourceId) &&
        m_dataLib.isSameOrAncestor(sourceId, dest)) {
        return false; // a category cannot go into itself or its own subtree
    }
    if (encrypted && m_dataLib.hasLockedItems()) {
        if (AskPassword() != IDOK) {
            return false;
        }
        // The prompt ran the event loop: both ends must still be there.
        if ((sourceKind == kObjCategory ? m_dataLib.findCategory(sourceId) == nullptr
                                        : m_dataLib.findItem(sourceId) == nullptr) ||
            (dest != 0 && m_dataLib.findCategory(dest) == nullptr)) {
            return false;
        }
    }
    if (move && dest != sourceParent && dest != 0 && m_dataLib.findCategory(dest)->getEncrypted() != 0) {
        // What enters a protected category is protected: refused while an
        // attached file that this would have every save write anew is
        // damaged in the archive file.
        if (m_dataLib.checkProtectionChange(sourceId, true) != 0) {
            CUnreadableFilesMsg::ShowIfAny(m_dataLib, g_pMainFrame);
            return false;
        }
    }
    if (move) {
        if (dest != sourceParent) {
            DropItemPanesOf(sourceId);
            if (sourceKind == kObjCategory) {
                m_dataLib.findCategory(sourceId)->setParent(dest);
            } else {
                m_dataLib.findItem(sourceId)->setCategory(dest);
            }
            m_dataLib.setModified();
        }
        if (!byDrop) {
            m_nClipboardId = 0; // a cut object is pasted once
        }
    } else {
        // The copy takes what the item form shows: text typed into it goes
        // into the item first (a move stores it when the panes go).
        StoreItemEdits();
        m_dataLib.copyObject(sourceId, dest);
    }
    if (m_pTreeView != nullptr) {
        if (move && dest != sourceParent && !m_pTreeView->MoveNode(sourceId, dest)) {
            // A node the tree has not filled: take the old one out, add the new.
            m_pTreeView->RemoveNodeById(sourceId);
            m_pTreeView->RefreshCategory(dest);
        } else if (!move) {
            m_pTreeView->RefreshCategory(dest);
        }
        m_pTreeView->setCurrentItem(nullptr);
        if (QTreeWidgetItem* node = m_pTreeView->FindNodeById(dest)) {
            m_pTreeView->setCurrentItem(node);
            node->setExpanded(true);
        }
    }
    RefreshEncryptedIds();
    // A drop's paste runs after the drag, when no input event is left to
    // bring the toolbar up to date with the new selection.
    if (g_pMainFrame != nullptr) {
        g_pMainFrame->RequestIdleUpdate();
    }
    return true;
}

void CQuorvaneDoc::OnEditDelete() {
    if (IsSelectionLocked(true)) {
        return;
    }
    if (m_nFocusPane == kPaneTree && m_nTreeType == kObjRoot) {
        return;
    }
    const int id = m_nCurrentId;
    const int kind = DataLib::getIdType(id);
    // A search node is the tree's own: deleting it removes the node and
    // touches no record.
    const bool searchNode =
        m_nCurrentType == kObjSearchNode && id >= kObjSearchNode && id < DLObject::kIdBase;
    if (kind != kObjCategory && kind != kObjItem && !searchNode) {
        return;
    }
    const QString text =
        QStringLiteral(
            "Warning, by deleting %1 you will loose all data belonging to this item!\n\nReally delete ?")
            .arg(kind == kObjItem ? QStringLiteral("items") : QStringLiteral("categories"));
    if (CMessageBox::Show(g_pMainFrame, text, CMessageBox::AppTitle(),
                          MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING) != IDYES) {
        EndTempSelection();
        return;
    }
    // The question ran the event loop: the object may have gone meanwhile.
    if (searchNode) {
        if (FindTreeNode(id) == nullptr) {
            return;
        }
    } else if (kind == kObjCategory ? m_dataLib.findCategory(id) == nullptr
                                    : (m_dataLib.getItemCount() == 0 || m_dataLib.findItem(id) == nullptr)) {
        return;
    }
    if (m_nClipboardId == id ||
        (kind == kObjCategory && m_nClipboardId != 0 && ClipboardInsideCategory(id))) {
        m_nClipboardId = 0;
    }
    if (!searchNode) {
        DropItemPanesOf(id);
        m_dataLib.deleteObject(id);
    }
    SetUpdateHint(ViewUpdateHint::Deleted, id, -1, QString(), searchNode ? kObjSearchNode : kind, 0);
    if (m_pTreeView != nullptr) {
        m_pTreeView->OnUpdate(nullptr, 0, nullptr);
    }
    SetUpdateHint(ViewUpdateHint::Nothing, 0, -1, QString(), -1, 0);
    UpdateAllViews(nullptr);
}

bool CQuorvaneDoc::ClipboardInsideCategory(int categoryId) {
    if (DataLib::getIdType(m_nClipboardId) == kObjCategory) {
        return m_dataLib.isSameOrAncestor(categoryId, m_nClipboardId);
    }
    const Item* item = m_dataLib.getItemCount() > 0 ? m_dataLib.findItem(m_nClipboardId) : nullptr;
    return item != nullptr && m_dataLib.isSameOrAncestor(categoryId, item->getCategoryId());
}

void CQuorvaneDoc::RegisterClipboardCommands() {
    AddCommand(ID_MENU_EDIT_CUT, [this] { OnEditCutCopy(3); });
    AddCommand(ID_MENU_EDIT_COPY, [this] { OnEditCutCopy(4); });
    AddCommand(ID_MENU_EDIT_PASTE, [this] { OnEditPaste(); });
    AddCommand(ID_MENU_EDIT_CLEAR, [this] { OnEditDelete(); });
}
