#include "CViewList.h"

#include "CommandText.h"

#include "CCmdUI.h"
#include "CDateFormat.h"
#include "CItemDropTarget.h"
#include "CMainFrame.h"
#include "CModeListCtrl.h"
#include "CNameOrder.h"
#include "CQuorvaneDoc.h"
#include "CRowColorDelegate.h"
#include "CSkinDispatch.h"
#include "CStrConv.h"
#include "CViewTree.h"
#include "CommandIds.h"
#include "LangText.h"

#include <QHash>
#include <QListView>
#include <QMenu>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {
const char16_t* const kColumnKeys[7] = {u"STR_LIST_COLUMN_NAME",      u"STR_LIST_COLUMN_DATASIZE",
                                        u"STR_LIST_COLUMN_TYPE",      u"STR_LIST_COLUMN_FORMNAME",
                                        u"STR_LIST_COLUMN_ENCRYPTED", u"STR_LIST_COLUMN_CREATED",
                                        u"STR_LIST_COLUMN_MODIFIED"};

QStringList ColumnTitles() {
    QStringList t;
    for (const char16_t* k : kColumnKeys) {
        t << GetLangText(k);
    }
    return t;
}

QColor ColorOf(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

struct Row {
    int kind;
    QString name;
    QStringList texts;
    int icon;
    int id;
};

QString FormName(DataLib& lib, int formId) {
    const Form* f = formId != 0 ? lib.findForm(formId) : nullptr;
    return f != nullptr ? CStrConv::ToQ(f->getName()) : QString();
}
} // namespace

int CViewList::ModeOfCommand(int nID) {
    switch (nID) {
    case ID_MENU_VIEW_VIEWLIST_LARGEICON:
        return 0;
    case ID_MENU_VIEW_VIEWLIST_DETAILS:
        return 1;
    case ID_MENU_VIEW_VIEWLIST_SMALLICON:
        return 2;
    default:
        return 3;
    }
}

int CViewList::CommandOfMode(int mode) {
    static const int kIds[4] = {ID_MENU_VIEW_VIEWLIST_LARGEICON, ID_MENU_VIEW_VIEWLIST_DETAILS,
                                ID_MENU_VIEW_VIEWLIST_SMALLICON, ID_MENU_VIEW_VIEWLIST_LIST};
    return kIds[((mode % 4) + 4) % 4];
}

CViewList::CViewList(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CViewList"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pList = new CModeListCtrl(this);
    layout->addWidget(m_pList);
    setFocusProxy(m_pList);
    auto* rowColors = new CRowColorDelegate(CRowColorDelegate::Target::List, m_pList);
    m_pList->DetailsView()->setItemDelegate(rowColors);
    m_pList->IconView()->setItemDelegate(rowColors);
    m_pList->SetColumns(ColumnTitles(), {200, 70, 80, 100, 70, 120, 120},
                        {false, true, true, true, true, true, true});
    m_pList->onSelectionChanged = [this](int row) { SetCurrentItem(row); };
    m_pList->onActivated = [this](int) { OpenSelected(); };
    m_pList->onContextMenu = [this](const QPoint& at, int row) { OnContextMenu(at, row); };
    m_pList->onKey = [this](int key) { return OnKey(key); };
    m_pList->onFocusIn = [this] {
        if (g_pDoc == nullptr) {
            return;
        }
        g_pDoc->m_nFocusPane = kPaneList;
        if (m_pList->SelectedRow() < 0 && g_pDoc->m_bListHasSelection) {
            m_pList->SetFocusRow(0);
            SetCurrentItem(-1);
        }
    };

    AddCommandRange(ID_MENU_VIEW_VIEWLIST_LARGEICON, ID_MENU_VIEW_VIEWLIST_DETAILS,
                    [this](int nID) { OnModeCommand(nID); });
    AddUpdateRange(ID_MENU_VIEW_VIEWLIST_LARGEICON, ID_MENU_VIEW_VIEWLIST_DETAILS, [this](CCmdUI* ui) {
        ui->SetCheck(CommandOfMode(GetViewMode()) == ui->m_nID ? 1 : 0);
        ui->Enable(true);
        ui->ContinueRouting(); // the document's handler sets the menu text
    });
    AddCommand(ID_MENU_VIEWLIST_OPEN_ITEM, [this] { OpenSelected(); });
    AddCommand(ID_MENU_VIEWLIST_OPEN_CAT, [this] { OpenSelected(); });
    AddUpdate(ID_MENU_VIEWLIST_OPEN_ITEM,
              [](CCmdUI* ui) { ui->SetText(GetMenuText(QStringLiteral("ID_MENU_VIEWLIST_OPEN_ITEM"))); });
    AddUpdate(ID_MENU_VIEWLIST_OPEN_CAT,
              [](CCmdUI* ui) { ui->SetText(GetMenuText(QStringLiteral("ID_MENU_VIEWLIST_OPEN_CAT"))); });
    AddCommand(ID_MENU_VIEW_VIEWLIST, [this] { OnDropDown(); });
    AddUpdate(ID_MENU_VIEW_VIEWLIST, [](CCmdUI* ui) { ui->Enable(true); });
    new CItemDropTarget(this);
}

CViewList::~CViewList() {
    CViewList::OnDetach();
}

void CViewList::OnDetach() {
    if (g_pDoc != nullptr && g_pDoc->m_pListView == this) {
        g_pDoc->m_pListView = nullptr;
        g_pDoc->m_bListShown = false;
    }
}

void CViewList::OnInitialUpdate() {
    CQuorvaneDoc* doc = g_pDoc;
    if (doc == nullptr) {
        return;
    }
    if (g_pSkin != nullptr && doc->m_strSkinName != COptions::NoSkinName()) {
        g_pSkin->SkinView(this, 1);
    }
    doc->m_pListView = this;
    doc->m_bListShown = true;
    CView::OnInitialUpdate();
    SetViewMode(doc->m_nViewListMode);
}

void CViewList::OnUpdate(CView*, long, void*) {
    CQuorvaneDoc* doc = g_pDoc;
    if (doc == nullptr) {
        return;
    }
    m_pList->SetColumnTitles(ColumnTitles());
    m_pList->SetBackground(ColorOf(doc->ShownColor(&COptions::m_clrBackGround)));
    m_pList->Clear();
    m_nCategoryId = doc->m_nTreeId;
    const QString fmt = GetLangText(u"STR_DATEFORMAT");
    const QString yes = GetLangText(u"STR_YES");
    const QString no = GetLangText(u"STR_NO");
    const QString itemKind = GetLangText(u"STR_ITEM");
    std::vector<Row> rows;
    DataLib& lib = doc->m_dataLib;
    // Rows share their forms and often their times: each text is made once.
    QHash<int, QString> formNames;
    auto formName = [&lib, &formNames](int formId) {
        auto at = formNames.find(formId);
        if (at == formNames.end()) {
            at = formNames.insert(formId, FormName(lib, formId));
        }
        return *at;
    };
    QHash<int32_t, QString> dates;
    auto date = [&fmt, &dates](int32_t time) {
        auto at = dates.find(time);
        if (at == dates.end()) {
            at = dates.insert(time, CDateFormat::Format(fmt, time));
        }
        return *at;
    };
    const DLArray<Category*> cats = lib.getChildCategories(m_nCategoryId);
    // All of them in one look at the items: the root of a large archive lists
    // a few categories holding every item.
    std::vector<DLStatistics> stats;
    Category::getStatistics(cats, stats);
    for (int i = 0; i < cats.getCount(); ++i) {
        Category* c = cats[i];
        const DLStatistics& st = stats[static_cast<size_t>(i)];
        const QString name = CStrConv::ToQ(c->getName());
        rows.push_back({kObjCategory,
                        name,
                        {name, QString::number(st.totalSize), GetLangText(u"STR_CATEGORY"),
                         formName(c->getDefaultForm()), c->getEncrypted() != 0 ? yes : no,
                         date(c->getDateCreated()), date(c->getDateLastModified())},
                        c->getIcon(),
                        c->getId()});
    }
    const DLArray<Item*> items = lib.getCategoryItems(m_nCategoryId);
    rows.reserve(rows.size() + static_cast<size_t>(items.getCount()));
    for (int i = 0; i < items.getCount(); ++i) {
        Item* it = items[i];
        DLStatistics st{};
        it->getStatistics(&st);
        const QString name = CStrConv::ToQ(it->getName());
        rows.push_back({kObjItem,
                        name,
                        {name, QString::number(st.totalSize), itemKind, formName(it->getFormId()),
                         it->getLockState() != 0 ? yes : no, date(it->getDateCreated()),
                         date(it->getDateLastModified())},
                        it->getIcon(),
                        it->getId()});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (a.kind != b.kind) {
            return a.kind == kObjCategory;
        }
        return CNameOrder::Compare(a.name, b.name) < 0;
    });
    std::vector<CModeListCtrl::Row> shown;
    shown.reserve(rows.size());
    for (Row& r : rows) {
        shown.push_back({std::move(r.texts), doc->GetIcon(r.icon), r.id});
    }
    m_pList->AddRows(shown);
    m_pList->FitColumns();
    m_pList->SelectRow(-1);
    m_pList->SetFocusRow(0);
    SetCurrentItem(-1);
}

void CViewList::Refresh() {
    const CModeListCtrl::Place place = m_pList->GetPlace();
    OnUpdate(nullptr, 0, nullptr);
    m_pList->RestorePlace(place);
}

int CViewList::SelectedRow() const {
    return m_pList->SelectedRow();
}

void CViewList::SetCurrentItem(int row) {
    CQuorvaneDoc* doc = g_pDoc;
    if (doc == nullptr) {
        return;
    }
    const bool focused = doc->m_nFocusPane == kPaneList;
    if (row >= 0 && row < m_pList->RowCount()) {
        doc->m_strListText = m_pList->RowText(row);
        doc->m_nListId = m_pList->RowId(row);
        doc->m_nListType = DataLib::getIdType(doc->m_nListId);
        doc->m_bListHasSelection = true;
        if (focused) {
            doc->m_nCurrentId = doc->m_nListId;
            doc->m_strCurrentName = doc->m_strListText;
            doc->m_nCurrentType = doc->m_nListType;
        }
    } else {
        doc->m_strListText.clear();
        doc->m_nListId = 0;
        doc->m_nListType = 0;
        doc->m_bListHasSelection = false;
        if (focused) {
            doc->m_nCurrentId = 0;
            doc->m_strCurrentName.clear();
            doc->m_nCurrentType = 0;
        }
    }
    QTreeWidgetItem* node = doc->m_pTreeView != nullptr ? doc->m_pTreeView->currentItem() : nullptr;
    doc->m_nListParentId = CViewTree::NodeId(node);
    doc->m_strListParentText = node != nullptr ? node->text(0) : QString();
}

void CViewList::OpenSelected() {
    CQuorvaneDoc* doc = g_pDoc;
    const int row = m_pList->SelectedRow();
    if (doc == nullptr || row < 0 || doc->m_pTreeView == nullptr) {
        return;
    }
    const int id = m_pList->RowId(row);
    const bool item = DataLib::getIdType(id) == kObjItem;
    QPointer<CViewList> self(this);
    if (QTreeWidgetItem* node = doc->m_pTreeView->FindNodeById(id)) {
        node->setExpanded(true);
        doc->m_pTreeView->SelectByCommand(node);
    }
    // Selecting a category refilled this list (when it is still the pane).
    if (!item && self) {
        m_pList->SetFocusRow(0);
    }
}

int CViewList::FindItemById(int id) const {
    return m_pList->FindRowById(id);
}

int CViewList::GetViewMode() const {
    return m_pList->Mode();
}

void CViewList::SetViewMode(int mode) {
    m_pList->SetMode(mode);
}

void CViewList::OnModeCommand(int nID) {
    const int mode = ModeOfCommand(nID);
    if (mode != GetViewMode()) {
        SetViewMode(mode);
    }
    if (g_pDoc != nullptr) {
        g_pDoc->m_nViewListMode = mode;
        g_pDoc->SaveSettings();
    }
}

void CViewList::OnContextMenu(const QPoint& global, int row) {
    if (g_pMainFrame == nullptr) {
        return;
    }
    QMenu* menu = g_pMainFrame->CreateContextMenu(CMainFrame::kContextMenus, row >= 0 ? 1 : 2);
    if (g_pDoc != nullptr && g_pDoc->m_bListHasSelection && !menu->actions().isEmpty()) {
        QAction* first = menu->actions().first();
        CFrameWnd::SetCommandId(first, g_pDoc->m_nListType == kObjItem ? ID_MENU_VIEWLIST_OPEN_ITEM
                                                                       : ID_MENU_VIEWLIST_OPEN_CAT);
    }
    g_pMainFrame->TrackPopupMenu(menu, global);
}

void CViewList::OnDropDown() {
    if (g_pMainFrame != nullptr) {
        g_pMainFrame->TrackViewModeMenu(this);
    }
}

bool CViewList::OnKey(int key) {
    switch (key) {
    case Qt::Key_Backspace:
        if (g_pMainFrame != nullptr) {
            g_pMainFrame->RunCommand(ID_MENU_VIEW_UPLEVEL);
        }
        return true;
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
