#include "CViewSearchResult.h"

#include "CColorRef.h"

#include "CCmdUI.h"
#include "CDateFormat.h"
#include "CMainFrame.h"
#include "CModeListCtrl.h"
#include "CQuorvaneDoc.h"
#include "CRowColorDelegate.h"
#include "CSkinDispatch.h"
#include "CStrConv.h"
#include "CViewList.h"
#include "CViewTree.h"
#include "CommandIds.h"
#include "LangText.h"

#include <QListView>
#include <QMenu>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
const char16_t* const kColumnKeys[5] = {u"STR_LIST_COLUMN_NAME", u"STR_LIST_COLUMN_LOCATION",
                                        u"STR_LIST_COLUMN_ENCRYPTED", u"STR_LIST_COLUMN_CREATED",
                                        u"STR_LIST_COLUMN_MODIFIED"};

QStringList ColumnTitles() {
    QStringList t;
    for (const char16_t* k : kColumnKeys) {
        t << GetLangText(k);
    }
    return t;
}
} // namespace

CViewSearchResult::CViewSearchResult(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CViewSearchResult"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pList = new CModeListCtrl(this);
    layout->addWidget(m_pList);
    setFocusProxy(m_pList);
    auto* rowColors = new CRowColorDelegate(CRowColorDelegate::Target::List, m_pList);
    m_pList->DetailsView()->setItemDelegate(rowColors);
    m_pList->IconView()->setItemDelegate(rowColors);
    m_pList->SetColumns(ColumnTitles(), {200, 100, 70, 100, 100}, {false, true, true, true, true});
    m_pList->onSelectionChanged = [this](int row) { OnSelection(row); };
    m_pList->onActivated = [this](int) { OpenSelected(); };
    m_pList->onContextMenu = [this](const QPoint& at, int row) { OnContextMenu(at, row); };
    m_pList->onKey = [this](int key) { return OnKey(key); };
    m_pList->onFocusIn = [] {
        if (g_pDoc != nullptr) {
            g_pDoc->m_nFocusPane = kPaneSearch;
        }
    };
    AddCommandRange(ID_MENU_VIEW_VIEWLIST_LARGEICON, ID_MENU_VIEW_VIEWLIST_DETAILS,
                    [this](int nID) { OnModeCommand(nID); });
    AddUpdateRange(ID_MENU_VIEW_VIEWLIST_LARGEICON, ID_MENU_VIEW_VIEWLIST_DETAILS, [this](CCmdUI* ui) {
        ui->SetCheck(CViewList::CommandOfMode(GetViewMode()) == ui->m_nID ? 1 : 0);
        ui->Enable(true);
        ui->ContinueRouting();
    });
    AddCommand(ID_MENU_VIEWLIST_OPEN_ITEM, [this] { OpenSelected(); });
    AddUpdate(ID_MENU_VIEWLIST_OPEN_ITEM, [](CCmdUI* ui) {
        ui->SetText(GetLangText(u"ID_MENU_VIEWLIST_OPEN_ITEM"));
        ui->Enable(true);
    });
    AddCommand(ID_MENU_VIEW_VIEWLIST, [this] {
        if (g_pMainFrame != nullptr) {
            g_pMainFrame->TrackViewModeMenu(this);
        }
    });
    AddUpdate(ID_MENU_VIEW_VIEWLIST, [](CCmdUI* ui) { ui->Enable(true); });
}

CViewSearchResult::~CViewSearchResult() {
    CViewSearchResult::OnDetach();
}

void CViewSearchResult::OnDetach() {
    if (g_pDoc != nullptr && g_pDoc->m_pSearchView == this) {
        g_pDoc->m_pSearchView = nullptr;
    }
}

QTreeWidgetItem* CViewSearchResult::SearchNode() const {
    if (g_pDoc == nullptr || g_pDoc->m_pTreeView == nullptr) {
        return nullptr;
    }
    return g_pDoc->m_pTreeView->FindNodeById(m_nNodeId);
}

void CViewSearchResult::OnInitialUpdate() {
    CQuorvaneDoc* doc = g_pDoc;
    if (doc == nullptr) {
        return;
    }
    if (g_pSkin != nullptr && doc->m_strSkinName != COptions::NoSkinName()) {
        g_pSkin->SkinView(this, 1);
    }
    // The query and the mode live in the node's own data: the label is for
    // people and may hold apostrophes of the query or of the language text.
    QTreeWidgetItem* node = doc->m_pTreeView != nullptr ? doc->m_pTreeView->currentItem() : nullptr;
    m_nNodeId = CViewTree::NodeId(node);
    m_strQuery = node != nullptr ? node->data(0, CViewTree::kQueryRole).toString() : QString();
    doc->m_pSearchView = this;
    m_pList->SetBackground(CColorRef::ToQColor(doc->ShownColor(&COptions::m_clrBackGround)));
    CView::OnInitialUpdate();
}

void CViewSearchResult::OnUpdate(CView*, long, void*) {
    CQuorvaneDoc* doc = g_pDoc;
    if (doc == nullptr) {
        return;
    }
    m_pList->SetColumnTitles(ColumnTitles());
    m_pList->Clear();
    if (QTreeWidgetItem* node = SearchNode()) {
        const QVariant mode = node->data(0, CViewTree::kModeRole);
        SetViewMode(mode.isValid() ? mode.toInt() : 1);
    }
    if (m_strQuery.isEmpty()) {
        return;
    }
    DLArray<Item*> found;
    doc->m_dataLib.search(CStrConv::ToDL(m_strQuery), &found);
    const QString fmt = GetLangText(u"STR_DATEFORMAT");
    const QString yes = GetLangText(u"STR_YES");
    const QString no = GetLangText(u"STR_NO");
    for (int i = 0; i < found.getCount(); ++i) {
        Item* it = found[i];
        m_pList->AddRow({CStrConv::ToQ(it->getName()), CStrConv::ToQ(it->getPath()),
                         it->getLockState() != 0 ? yes : no, CDateFormat::Format(fmt, it->getDateCreated()),
                         CDateFormat::Format(fmt, it->getDateLastModified())},
                        doc->GetIcon(it->getIcon()), it->getId());
    }
    m_pList->FitColumns();
    m_pList->SetFocusRow(0);
}

void CViewSearchResult::OnLanguageChanged() {
    const int selected = m_pList->RowId(m_pList->SelectedRow());
    OnUpdate(nullptr, 0, nullptr);
    if (selected != 0) {
        if (const int row = m_pList->FindRowById(selected); row >= 0) {
            m_pList->SelectRow(row);
        }
    }
}

void CViewSearchResult::Refresh() {
    OnUpdate(nullptr, 0, nullptr);
}

int CViewSearchResult::GetViewMode() const {
    return m_pList->Mode();
}

void CViewSearchResult::SetViewMode(int mode) {
    m_pList->SetMode(mode);
}

void CViewSearchResult::OnSelection(int row) {
    CQuorvaneDoc* doc = g_pDoc;
    if (doc == nullptr) {
        return;
    }
    if (row >= 0) {
        doc->m_nCurrentId = m_pList->RowId(row);
        doc->m_strCurrentName = m_pList->RowText(row);
        doc->m_nCurrentType = kObjItem;
        doc->m_bListHasSelection = true;
    } else {
        doc->m_nCurrentId = 0;
        doc->m_strCurrentName.clear();
        doc->m_nCurrentType = 0;
        doc->m_bListHasSelection = false;
    }
}

void CViewSearchResult::OpenSelected() {
    CQuorvaneDoc* doc = g_pDoc;
    if (doc == nullptr || doc->m_pTreeView == nullptr || doc->m_nCurrentType != kObjItem) {
        return;
    }
    if (QTreeWidgetItem* node = doc->m_pTreeView->FindNodeById(doc->m_nCurrentId)) {
        doc->m_pTreeView->SelectByCommand(node);
    }
}

void CViewSearchResult::OnModeCommand(int nID) {
    const int mode = CViewList::ModeOfCommand(nID);
    if (mode != GetViewMode()) {
        SetViewMode(mode);
    }
    // Kept by the node only, not in the options.
    if (QTreeWidgetItem* node = SearchNode()) {
        node->setData(0, CViewTree::kModeRole, mode);
    }
}

void CViewSearchResult::OnContextMenu(const QPoint& global, int row) {
    if (g_pMainFrame == nullptr) {
        return;
    }
    QMenu* menu = g_pMainFrame->CreateContextMenu(CMainFrame::kContextMenus, row >= 0 ? 3 : 4);
    g_pMainFrame->TrackPopupMenu(menu, global);
}

bool CViewSearchResult::OnKey(int key) {
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        OpenSelected();
        return true;
    case Qt::Key_Delete:
        if (g_pMainFrame != nullptr) {
            g_pMainFrame->RunCommand(ID_MENU_EDIT_CLEAR);
        }
        return true;
    default:
        return false;
    }
}
