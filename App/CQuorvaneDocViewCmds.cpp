// View, tools and help commands.
#include "CQuorvaneDoc.h"

#include "CAppFolders.h"
#include "CAppInfo.h"
#include "CCategoryDlg.h"
#include "CChangePasswordDlg.h"
#include "CFormManagerDlg.h"
#include "CGeneralPropertiesSheet.h"
#include "CItemPropertiesSheet.h"
#include "CLinkStatic.h"
#include "CPasswordDlg.h"
#include "CViewSearchResult.h"
#include "CViewTree.h"

#include "CCmdUI.h"
#include "CMainFrame.h"
#include "CMessageBox.h"
#include "CommandIds.h"
#include "CommandText.h"
#include "LangText.h"
#include <QFileInfo>
#include <QTreeWidgetItem>

namespace {
void EndTempSelection(CQuorvaneDoc& doc) {
    if (doc.m_bTempTreeSelection && doc.m_pTreeView != nullptr) {
        doc.m_pTreeView->RestoreSelection();
    }
}

void OnViewProperties(CQuorvaneDoc& doc) {
    CQuorvaneDoc::BusyScope busy(&doc);
    if (doc.IsSelectionLocked(true)) {
        return;
    }
    const int type = doc.m_nFocusPane == kPaneSearch ? kObjItem : doc.m_nCurrentType;
    if (type == kObjCategory) {
        CCategoryDlg dlg(doc, CCategoryDlg::kModeProperties, g_pMainFrame);
        if (dlg.DoModal() != IDOK) {
            EndTempSelection(doc);
        }
        return;
    }
    if (type == kObjItem) {
        CItemPropertiesSheet sheet(doc, doc.m_nCurrentId,
                                   GetLangText(u"STR_CAPTION_ITEMPROPERTIES") + QStringLiteral(": ") +
                                       doc.m_strCurrentName,
                                   g_pMainFrame);
        sheet.DoModal();
    }
    EndTempSelection(doc); // the root has no properties
}
} // namespace

int CQuorvaneDoc::OnViewLockUnlock() {
    // Never in the middle of a save: the writer reads the records.
    if (m_dataLib.saveInProgress) {
        return -1;
    }
    if (!m_dataLib.isAnythingEncrypted()) {
        return 0; // nothing to lock or unlock
    }
    // Edits still in the item form go into the item first: before it is
    // enciphered, and before an unlock shows the item again from its values.
    StoreItemEdits();
    // Like any command it ends a context menu's temporary selection: the
    // panes follow the selection that the lock moves to a collapsed category.
    EndTempSelection();
    int code = 0;
    if (IsArchiveLocked()) {
        // A held password only needs the items deciphered again; a reopened
        // archive with nothing enciphered yet still needs its password before
        // its marked items can be locked or saved.
        if (!m_dataLib.hasPassword() && AskArchivePassword() != IDOK) {
            return -1;
        }
        m_bReloadItem = true;
        code = CPasswordDlg::DecipherItems(m_dataLib, g_pMainFrame);
    } else {
        CLibProgress progress(m_dataLib, QStringLiteral("Locking data, please wait."),
                              CLibProgress::Show::WhenLong);
        code = m_dataLib.encryptPendingItems(false);
        if (m_pTreeView != nullptr) {
            m_pTreeView->CollapseLockedCategories();
        }
    }
    if (code != 0) {
        CMessageBox::AfxMessageBox(QStringLiteral("Cannot lock/unlock"), MB_OK);
    }
    ShowLockStateChange(true);
    return code;
}

void CQuorvaneDoc::ShowLockStateChange(bool skipPasswordForLockedItem) {
    m_bLockStateChanged = true;
    RefreshEncryptedIds();
    // With nothing current (a list without a selected row, as after a
    // delete) the list still shows its category: a protected one is shown
    // locked as well, not with its rows.
    const bool listShowsProtected =
        m_nCurrentType == 0 && m_nListParentId != 0 && IsObjectEncrypted(m_nListParentId);
    if (IsSelectionLocked(false) || listShowsProtected) {
        if (skipPasswordForLockedItem && m_nCurrentType == kObjItem && m_dataLib.hasLockedItems()) {
            m_bSkipPasswordOnce = true;
        }
        SetUpdateHint(ViewUpdateHint::Refresh, 0, -1, QString(), -1, 0);
        if (m_pTreeView != nullptr) {
            m_pTreeView->OnUpdate(nullptr, 0, nullptr);
        }
    }
    if (m_pSearchView != nullptr) {
        m_pSearchView->Refresh();
    }
    if (g_pMainFrame != nullptr) {
        g_pMainFrame->DropStalePrompt();
        g_pMainFrame->RequestIdleUpdate();
    }
}

void CQuorvaneDoc::RegisterViewCommands() {
    AddCommand(ID_MENU_VIEW_LOCKUNLOCKARCHIVE, [this] { OnViewLockUnlock(); });
    AddCommand(ID_MENU_VIEW_PROPERTIES, [this] { OnViewProperties(*this); });
    RegisterHelpCommands();
    AddCommand(ID_MENU_TOOLS_OPTIONS, [this] {
        BusyScope busy(this);
        CGeneralPropertiesSheet sheet(GetLangText(u"STR_CAPTION_OPTIONS"), g_pMainFrame, 0);
        sheet.DoModal();
    });
    AddCommand(ID_MENU_TOOLS_CHANGEPASSWORD, [this] {
        BusyScope busy(this);
        CChangePasswordDlg dlg(m_dataLib, g_pMainFrame);
        dlg.DoModal();
    });
    AddCommand(ID_MENU_TOOLS_FORMMANAGER, [this] { RunFormManager(); });
    AddUpdate(ID_MENU_VIEW_UPLEVEL, [this](CCmdUI* ui) {
        SetMenuText(ui, u"ID_MENU_VIEW_UPLEVEL");
        // Categories and items have a parent node; the root and the search
        // nodes are top-level.
        ui->Enable(m_bHasTreeNode && (m_nTreeType == kObjCategory || m_nTreeType == kObjItem));
    });
    AddUpdate(ID_MENU_VIEW_PROPERTIES, [this](CCmdUI* ui) {
        if ((m_nFocusPane == kPaneList || m_nFocusPane == kPaneSearch) && !m_bListHasSelection) {
            SetMenuText(ui, u"ID_MENU_VIEW_PROPERTIES");
            ui->Enable(false);
            return;
        }
        if (m_nFocusPane == kPaneTree && m_nTreeType == kObjSearchNode) {
            SetMenuText(ui, u"ID_MENU_VIEW_PROPERTIES");
            ui->Enable(false);
            return;
        }
        if (m_nFocusPane == kPaneSearch) {
            SetMenuText(ui, u"ID_MENU_VIEW_PROPERTIES_ITM");
            ui->Enable(true);
            return;
        }
        switch (m_nCurrentType) {
        case kObjRoot:
            SetMenuText(ui, u"ID_MENU_VIEW_PROPERTIES");
            ui->Enable(false);
            break;
        case kObjCategory:
            SetMenuText(ui, u"ID_MENU_VIEW_PROPERTIES_CAT");
            ui->Enable(true);
            break;
        default:
            SetMenuText(ui, u"ID_MENU_VIEW_PROPERTIES_ITM");
            ui->Enable(true);
            break;
        }
    });
    AddUpdate(ID_MENU_VIEW_SHOWHIDEPASSWORD, [this](CCmdUI* ui) {
        if (m_bItemShown) {
            ui->ContinueRouting();
            return;
        }
        SetMenuText(ui, u"ID_MENU_VIEW_SHOWHIDEPASSWORD");
        ui->Enable(false);
        if (g_pMainFrame != nullptr) {
            g_pMainFrame->SetToolBarLabel(10, GetLangText(u"ID_MENU_VIEW_SHOWHIDEPASSWORD"));
            g_pMainFrame->SetPasswordButtonImage(12); // nothing shown in clear
        }
    });
    AddUpdate(ID_MENU_VIEW_LOCKUNLOCKARCHIVE, [this](CCmdUI* ui) {
        const char16_t* key = u"ID_MENU_VIEW_LOCKUNLOCKARCHIVE";
        if (!m_dataLib.isAnythingEncrypted()) {
            ui->Enable(false);
            ui->SetCheck(0);
        } else {
            // Unlocked with no item to encipher (empty protected
            // categories): Lock would change nothing and is not offered.
            const bool locked = IsArchiveLocked();
            const bool lockable = locked || CanLockArchive();
            ui->Enable(lockable);
            ui->SetCheck(lockable && !locked ? 1 : 0);
            key = locked ? u"ID_MENU_VIEW_LOCKARCHIVE" : u"ID_MENU_VIEW_UNLOCKARCHIVE";
            if (g_pMainFrame != nullptr) {
                g_pMainFrame->SetLockButtonImage(locked ? 10 : 9);
            }
        }
        SetMenuText(ui, key);
        if (g_pMainFrame != nullptr) {
            g_pMainFrame->SetToolBarLabel(9, GetLangText(key));
        }
    });
    AddUpdate(ID_MENU_TOOLS_FORMMANAGER, [](CCmdUI* ui) {
        SetMenuText(ui, u"ID_MENU_TOOLS_FORMMANAGER");
        ui->Enable(true);
    });
    AddUpdate(ID_MENU_TOOLS_OPTIONS, [](CCmdUI* ui) {
        SetMenuText(ui, u"ID_MENU_TOOLS_OPTIONS");
        ui->Enable(true);
    });
    AddUpdate(ID_MENU_TOOLS_CHANGEPASSWORD, [this](CCmdUI* ui) {
        ui->SetText(GetLangText(u"ID_MENU_TOOLS_CHANGEPASSWORD"));
        ui->Enable(m_dataLib.isAnythingEncrypted());
    });
    AddUpdate(ID_MENU_HELP_APPABOUT, [](CCmdUI* ui) {
        SetMenuText(ui, u"ID_MENU_HELP_APPABOUT");
        ui->Enable(true);
    });
    AddUpdate(ID_MENU_HELP_USERSGUIDE, [](CCmdUI* ui) { SetMenuText(ui, u"ID_MENU_HELP_USERSGUIDE"); });
    AddUpdate(ID_MENU_HELP_DEVELOPERSONTHEWEB,
              [](CCmdUI* ui) { SetMenuText(ui, u"ID_MENU_HELP_DEVELOPERSONTHEWEB"); });
    AddUpdate(ID_MENU_HELP_CHECKVERSION,
              [](CCmdUI* ui) { ui->SetText(GetLangText(u"ID_MENU_HELP_CHECKVERSION")); });
    AddUpdate(ID_MENU_VIEW_ADDFILE, [](CCmdUI* ui) {
        SetMenuText(ui, u"ID_MENU_VIEW_ADDFILE");
        ui->ContinueRouting();
    });
    static const char16_t* const kPlacementKeys[4] = {
        u"ID_MENU_VIEW_VIEWITEM_FIELDABOVE", u"ID_MENU_VIEW_VIEWITEM_FIELDLEFT",
        u"ID_MENU_VIEW_VIEWITEM_FIELDRIGHT", u"ID_MENU_VIEW_VIEWITEM_FIELDWITHOUT"};
    AddUpdateRange(ID_MENU_VIEW_VIEWITEM_FIELDABOVE, ID_MENU_VIEW_VIEWITEM_FIELDWITHOUT, [](CCmdUI* ui) {
        ui->SetText(GetLangText(kPlacementKeys[ui->m_nID - ID_MENU_VIEW_VIEWITEM_FIELDABOVE]));
        ui->ContinueRouting();
    });
    static const char16_t* const kListKeys[4] = {
        u"ID_MENU_VIEW_VIEWLIST_LARGEICON", u"ID_MENU_VIEW_VIEWLIST_SMALLICON", u"ID_MENU_VIEW_VIEWLIST_LIST",
        u"ID_MENU_VIEW_VIEWLIST_DETAILS"};
    AddUpdateRange(ID_MENU_VIEW_VIEWLIST_LARGEICON, ID_MENU_VIEW_VIEWLIST_DETAILS, [](CCmdUI* ui) {
        ui->SetText(GetLangText(kListKeys[ui->m_nID - ID_MENU_VIEW_VIEWLIST_LARGEICON]));
        ui->ContinueRouting();
    });
}

void CQuorvaneDoc::RunFormManager() {
    // The form's controls are keyed by field ids that the manager may
    // delete or replace.
    StoreItemEdits();
    {
        BusyScope busy(this);
        CFormManagerDlg dlg(m_dataLib, g_pMainFrame);
        dlg.DoModal();
    }
    // OK and Cancel both replace or free form and field records: the views
    // look the current item's form and fields up again by id.
    UpdateAllViews(m_pTreeView, 0);
}

// ------------------------------------------------------------- up level

void CQuorvaneDoc::OnViewUpLevel() {
    if (m_pTreeView == nullptr) {
        return;
    }
    QTreeWidgetItem* node = m_pTreeView->currentItem();
    QTreeWidgetItem* parent = node != nullptr ? node->parent() : nullptr;
    if (parent == nullptr) {
        return;
    }
    const bool listHadFocus = m_nFocusPane == kPaneList;
    m_pTreeView->SelectByCommand(parent);
    if (!listHadFocus && m_pTreeView != nullptr) {
        m_pTreeView->setFocus();
    }
}

// ----------------------------------------------------------------- help
// The result of opening is not shown: a page that cannot be opened is simply
// not opened. Only a user's guide that is missing from the program folder is
// reported.

void CQuorvaneDoc::OnHelpUsersGuide() {
    // A guide that is not there would open nothing and say nothing.
    const QUrl guide = CAppInfo::UsersGuideUrl(CAppFolders::Help());
    if (!QFileInfo(guide.toLocalFile()).isFile()) {
        CMessageBox::Show(g_pMainFrame,
                          GetLangFormat(QStringLiteral("STR_ERROR_USERSGUIDE_MISSING"),
                                        CStrConv::ToDL(guide.toLocalFile())),
                          CMessageBox::AppTitle(), MB_ICONEXCLAMATION);
        return;
    }
    CLinkStatic::GotoURL(guide.toString());
}

void CQuorvaneDoc::OnHelpDevelopersOnTheWeb() {
    CLinkStatic::GotoURL(CAppInfo::WebPageUrl().toString());
}

void CQuorvaneDoc::OnHelpCheckVersion() {
    CLinkStatic::GotoURL(CAppInfo::CheckVersionUrl().toString());
}

void CQuorvaneDoc::RegisterHelpCommands() {
    AddCommand(ID_MENU_VIEW_UPLEVEL, [this] { OnViewUpLevel(); });
    AddCommand(ID_MENU_HELP_USERSGUIDE, [this] { OnHelpUsersGuide(); });
    AddCommand(ID_MENU_HELP_DEVELOPERSONTHEWEB, [this] { OnHelpDevelopersOnTheWeb(); });
    AddCommand(ID_MENU_HELP_CHECKVERSION, [this] { OnHelpCheckVersion(); });
}
