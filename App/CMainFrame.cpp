#include "CMainFrame.h"

#include "CMessageBox.h"
#include "CModalRunner.h"
#include "CPlaceholderView.h"
#include "CQuorvaneDoc.h"
#include "CResources.h"
#include "CTimerScale.h"
#include "CView.h"
#include "CViewCategoryLock.h"
#include "CViewItem.h"
#include "CViewItemFiles.h"
#include "CViewList.h"
#include "CViewSearchResult.h"
#include "CViewTree.h"
#include "CWinApp.h"
#include "CommandIds.h"
#include "LangText.h"

#include "CAutoSaveDlg.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>

CMainFrame* g_pMainFrame = nullptr;

namespace {
constexpr int kSep = 0; // a separator in the menu tables
constexpr int kSubList = -1;
constexpr int kSubItem = -2;
constexpr int kButtonWidth = 60;
constexpr int kButtonHeight = 55;
constexpr int kDeferRetryMs = 200;

struct ToolButtonDef {
    int id;
    int image;
};
constexpr ToolButtonDef kToolBarButtons[12] = {
    {32925, 0}, {32926, 1}, {32930, 2}, {32873, 4}, {32914, 3},  {32916, 5},
    {32915, 6}, {32932, 7}, {32876, 8}, {32894, 9}, {32893, 12}, {32771, 13},
};

const std::vector<int> kFileMenu = {32925, 32926, kSep, 32904, 32832, kSep, 32930, 32931, kSep, 57665};
const std::vector<int> kEditMenu = {32908, 32909, 32910, 32915, kSep, 32932, kSep, 32912};
const std::vector<int> kViewMenu = {32914, 32893, 32894, kSep, 32771, kSep, 32916, kSep, kSubList, kSubItem};
const std::vector<int> kToolsMenu = {32807, 32892, kSep, 32776};
const std::vector<int> kHelpMenu = {32900, 32902, kSep, 32781, 32923};
const std::vector<int> kListModes = {32919, 32920, 32921, 32922};
const std::vector<int> kFieldPlacement = {32895, 32896, 32897, 32898};

const std::vector<int> kContextMenuTables[5] = {
    {32925, 32926, kSep, 32908, 32909, 32910, kSep, 32915, kSep, 32916},
    {32928, kSep, 32925, 32926, kSep, 32908, 32909, 32910, kSep, 32915, kSep, 32916},
    {32925, 32926, kSep, 32910, kSep, 32914, kSep, 32919, 32920, 32921, 32922},
    {32928, kSep, 32908, 32909, 32910, kSep, 32915, kSep, 32916},
    {32919, 32920, 32921, 32922},
};

struct Accelerator {
    QKeyCombination key;
    int id;
};

QColor ToQColor(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}
} // namespace

CMainFrame::CMainFrame(CQuorvaneDoc* pDoc, QWidget* parent) : CFrameWnd(parent), m_pDoc(pDoc) {
    g_pMainFrame = this;
    setObjectName(QStringLiteral("MainFrame"));
    setWindowIcon(CResources::FrameIcon());
    setWindowTitle(CMessageBox::AppTitle());
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);
    CreateToolBar();
    CreateStatusBar();
    CreateMenus();
    CreateAccelerators();
    OnCreateClient();
    // The size a new top-level window gets before any placement is stored.
    resize(kDefaultWidth, kDefaultHeight);

    AddCommand(ID_NEXT_PANE, [this] { OnNextPane(false); });
    AddCommand(ID_PREV_PANE, [this] { OnNextPane(true); });
    AddCommand(ID_APP_EXIT, [this] { close(); });
    SetMessageId(AFX_IDS_IDLEMESSAGE);
}

CMainFrame::~CMainFrame() {
    KillTimer(kAutoSaveTimer);
    KillTimer(kAutoLockTimer);
    if (g_pMainFrame == this) {
        g_pMainFrame = nullptr;
    }
}

// ------------------------------------------------------------------ creation

void CMainFrame::CreateToolBar() {
    m_pToolBar = new QToolBar(this);
    m_pToolBar->setObjectName(QStringLiteral("ToolBar"));
    m_pToolBar->setMovable(false);
    m_pToolBar->setFloatable(false);
    m_pToolBar->setIconSize(CResources::kToolbarImageSize);
    m_pToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    addToolBar(Qt::TopToolBarArea, m_pToolBar);
    AddToolBarForUpdates(m_pToolBar);
    m_pToolBar->installEventFilter(this);
}

void CMainFrame::CreateStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    m_pMessagePane = new QLabel(bar);
    m_pMessagePane->setObjectName(QStringLiteral("MessagePane"));
    bar->addWidget(m_pMessagePane, 1);
    // Qt offers no portable way to read the lock keys' state, so the three
    // indicator panes are kept (for the layout) but stay empty.
    static const char* const kNames[3] = {"CapsIndicator", "NumIndicator", "ScrollIndicator"};
    for (int i = 0; i < 3; ++i) {
        m_pIndicators[i] = new QLabel(bar);
        m_pIndicators[i]->setObjectName(QLatin1String(kNames[i]));
        m_pIndicators[i]->setMinimumWidth(36);
        bar->addPermanentWidget(m_pIndicators[i]);
    }
}

void CMainFrame::CreateMenus() {
    auto fill = [this](QMenu* menu, const std::vector<int>& table) {
        for (int id : table) {
            if (id == kSep) {
                menu->addSeparator();
            } else if (id == kSubList || id == kSubItem) {
                QMenu* sub = menu->addMenu(QString());
                for (int subId : id == kSubList ? kListModes : kFieldPlacement) {
                    sub->addAction(CreateCommandAction(subId, QString(), sub));
                }
                (id == kSubList ? m_pViewListMenu : m_pViewItemMenu) = sub;
                connect(sub, &QMenu::hovered, this, [this](QAction* a) { OnMenuHovered(a); });
            } else {
                menu->addAction(CreateCommandAction(id, QString(), menu));
            }
        }
        connect(menu, &QMenu::hovered, this, [this](QAction* a) { OnMenuHovered(a); });
        connect(menu, &QMenu::aboutToHide, this, [this] { SetMessageId(AFX_IDS_IDLEMESSAGE); });
        HookMenu(menu);
    };
    for (const std::vector<int>* table : {&kFileMenu, &kEditMenu, &kViewMenu, &kToolsMenu, &kHelpMenu}) {
        QMenu* menu = menuBar()->addMenu(QString());
        fill(menu, *table);
        m_popups.push_back(menu);
    }
}

QMenu* CMainFrame::CreateContextMenu(int resource, int index) {
    const std::vector<int>* table = nullptr;
    if (resource == kContextMenus && index >= 0 && index < 5) {
        table = &kContextMenuTables[index];
    } else if (resource == kDropDownMenus && (index == 0 || index == 1)) {
        table = index == 0 ? &kListModes : &kFieldPlacement;
    }
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (table != nullptr) {
        for (int id : *table) {
            if (id == kSep) {
                menu->addSeparator();
            } else {
                menu->addAction(CreateCommandAction(id, QString(), menu));
            }
        }
    }
    connect(menu, &QMenu::hovered, this, [this](QAction* a) { OnMenuHovered(a); });
    connect(menu, &QMenu::aboutToHide, this, [this] { SetMessageId(AFX_IDS_IDLEMESSAGE); });
    return menu;
}

void CMainFrame::CreateAccelerators() {
    // In table order. Ctrl+P is bound three times in the table; only the
    // show/hide password command (32893) has handlers, so it alone is bound.
    static const Accelerator kTable[] = {
        {Qt::CTRL | Qt::Key_A, 32771},          {Qt::CTRL | Qt::Key_C, 32909},
        {Qt::CTRL | Qt::Key_E, 32932},          {Qt::CTRL | Qt::Key_F, 32912},
        {Qt::CTRL | Qt::Key_I, 32925},          {Qt::CTRL | Qt::Key_L, 32894},
        {Qt::CTRL | Qt::Key_M, 32807},          {Qt::CTRL | Qt::Key_O, 32892},
        {Qt::CTRL | Qt::Key_P, 32893},          {Qt::CTRL | Qt::Key_S, 32930},
        {Qt::CTRL | Qt::Key_T, 32926},          {Qt::CTRL | Qt::Key_V, 32910},
        {Qt::SHIFT | Qt::Key_Backspace, 32914}, {Qt::SHIFT | Qt::Key_Delete, 32908},
        {QKeyCombination(Qt::Key_F1), 32900},   {QKeyCombination(Qt::Key_F6), ID_NEXT_PANE},
        {Qt::SHIFT | Qt::Key_F6, ID_PREV_PANE}, {Qt::CTRL | Qt::Key_Insert, 32909},
        {Qt::SHIFT | Qt::Key_Insert, 32910},    {Qt::ALT | Qt::Key_Return, 32916},
        {Qt::ALT | Qt::Key_Enter, 32916},       {Qt::CTRL | Qt::Key_X, 32908},
    };
    for (const Accelerator& a : kTable) {
        AddAccelerator(QKeySequence(a.key), a.id);
    }
}

void CMainFrame::OnCreateClient() {
    m_pOuterSplitter = new CMySplitterWnd(this, false);
    m_pOuterSplitter->setObjectName(QStringLiteral("OuterSplitter"));
    m_pOuterSplitter->CreateStatic(1, 2);
    m_pOuterSplitter->CreateView(0, 0, CreatePaneView(PaneKind::Tree), QSize(300, 100), m_pDoc);
    m_pOuterSplitter->CreateView(0, 1, CreatePaneView(PaneKind::List), QSize(100, 100), m_pDoc);
    setCentralWidget(m_pOuterSplitter);
}

CView* CMainFrame::CreatePaneView(PaneKind kind) {
    // The views of later parts replace these placeholders here, one line each.
    switch (kind) {
    case PaneKind::Tree:
        return new CViewTree();
    case PaneKind::List:
        return new CViewList();
    case PaneKind::SearchResult:
        return new CViewSearchResult();
    case PaneKind::CategoryLock:
        return new CViewCategoryLock();
    case PaneKind::Item:
        return new CViewItem();
    case PaneKind::ItemFiles:
        return new CViewItemFiles();
    }
    return nullptr;
}

// --------------------------------------------------------------------- panes

CView* CMainFrame::GetTreePane() const {
    return dynamic_cast<CView*>(m_pOuterSplitter->GetPane(0, 0));
}

QWidget* CMainFrame::GetRightPane() const {
    return m_pOuterSplitter->GetPane(0, 1);
}

int CMainFrame::TreeWidth() const {
    int cur = 0;
    int min = 0;
    m_pOuterSplitter->GetColumnInfo(0, cur, min);
    return cur;
}

CView* CMainFrame::ReplaceRightPane(CView* pView) {
    if (pView == nullptr || pView->GetWidget() == nullptr) {
        return nullptr;
    }
    m_pOuterSplitter->CreateView(0, 1, pView, QSize(0, 0), m_pDoc);
    m_pItemSplitter = nullptr; // gone with the old pane, if it was there
    // The item panes leave now, not when Qt deletes them later: an update of
    // the commands in between must not ask a view that is no longer there.
    if (m_pDoc != nullptr) {
        m_pDoc->m_bItemShown = false;
        m_pDoc->m_bPasswordsShown = false;
    }
    m_pOuterSplitter->RecalcLayout();
    pView->OnInitialUpdate();
    return pView;
}

void CMainFrame::ShowListView() {
    ReplaceRightPane(CreatePaneView(PaneKind::List));
}

void CMainFrame::ShowSearchResultView() {
    ReplaceRightPane(CreatePaneView(PaneKind::SearchResult));
}

void CMainFrame::ShowCategoryLockView() {
    ReplaceRightPane(CreatePaneView(PaneKind::CategoryLock));
}

void CMainFrame::ShowItemPanes() {
    const int height = m_pOuterSplitter->height();
    CView* pItem = CreatePaneView(PaneKind::Item);
    CView* pFiles = CreatePaneView(PaneKind::ItemFiles);
    if (m_pItemSplitter == nullptr || m_pOuterSplitter->GetPane(0, 1) != m_pItemSplitter) {
        auto* nested = new CMySplitterWnd(nullptr, true);
        nested->setObjectName(QStringLiteral("ItemSplitter"));
        nested->CreateStatic(2, 1);
        nested->setHandleWidth(2);
        nested->CreateView(0, 0, pItem, QSize(0, height), m_pDoc);
        nested->CreateView(1, 0, pFiles, QSize(0, 0), m_pDoc);
        m_pOuterSplitter->SetPane(0, 1, nested, QSize(0, 0));
        m_pItemSplitter = nested;
    } else {
        m_pItemSplitter->CreateView(1, 0, pFiles, QSize(0, 0), m_pDoc);
        m_pItemSplitter->CreateView(0, 0, pItem, QSize(0, height), m_pDoc);
    }
    m_pItemSplitter->RecalcLayout();
    m_pOuterSplitter->RecalcLayout();
    pItem->OnInitialUpdate();
    if (CView* tree = GetTreePane(); tree != nullptr && tree->GetWidget() != nullptr) {
        tree->GetWidget()->setFocus();
    }
}

void CMainFrame::OnNextPane(bool bPrevious) {
    std::vector<QWidget*> panes;
    if (QWidget* w = m_pOuterSplitter->GetPane(0, 0)) {
        panes.push_back(w);
    }
    if (m_pItemSplitter != nullptr && m_pOuterSplitter->GetPane(0, 1) == m_pItemSplitter) {
        for (int r = 0; r < 2; ++r) {
            if (QWidget* w = m_pItemSplitter->GetPane(r, 0); w != nullptr && w->isVisible()) {
                panes.push_back(w);
            }
        }
    } else if (QWidget* w = m_pOuterSplitter->GetPane(0, 1)) {
        panes.push_back(w);
    }
    if (panes.empty()) {
        return;
    }
    QWidget* focus = QApplication::focusWidget();
    int current = -1;
    for (size_t i = 0; i < panes.size(); ++i) {
        if (focus != nullptr && (focus == panes[i] || panes[i]->isAncestorOf(focus))) {
            current = static_cast<int>(i);
        }
    }
    const int n = static_cast<int>(panes.size());
    const int next = current < 0 ? 0 : (current + (bPrevious ? n - 1 : 1)) % n;
    panes[static_cast<size_t>(next)]->setFocus(Qt::TabFocusReason);
}

// ------------------------------------------------------------------- routing

bool CMainFrame::OnCmdMsg(int nID, int nCode, CCmdUI* pCmdUI) {
    // A command posted or queued while the data library works (it lets
    // events through to repaint) runs once that work is over.
    if (nCode == CN_COMMAND && CLibProgress::IsActive()) {
        QPointer<CMainFrame> self(this);
        CLibProgress::RunWhenIdle(this, [self, nID] {
            if (self != nullptr) {
                self->RunCommand(nID);
            }
        });
        return true;
    }
    if (m_pOuterSplitter != nullptr && m_pOuterSplitter->OnCmdMsg(nID, nCode, pCmdUI)) {
        return true;
    }
    return CFrameWnd::OnCmdMsg(nID, nCode, pCmdUI);
}

// --------------------------------------------------------- texts and toolbar

CommandTextState CMainFrame::CurrentTextState() const {
    CommandTextState s;
    if (m_pDoc != nullptr) {
        s.itemShown = m_pDoc->m_bItemShown;
        s.passwordsShown = m_pDoc->m_bPasswordsShown;
        s.anythingEncrypted = m_pDoc->m_dataLib.isAnythingEncrypted();
        // The lock command's texts follow its state: unlocked only with the
        // password held and nothing locked.
        s.passwordHeld = !m_pDoc->IsArchiveLocked();
    }
    return s;
}

QString CMainFrame::GetCommandText(int nID, int kind) {
    return CommandText::Compose(nID, kind, CurrentTextState());
}

void CMainFrame::RebuildToolBar(int mode) {
    if (mode != -1 && mode != -2) {
        return;
    }
    if (mode == -2) {
        for (size_t i = 0; i < m_toolButtons.size() && i < 12; ++i) {
            m_toolStates[i] =
                (m_toolButtons[i]->isEnabled() ? 1 : 0) | (m_toolButtons[i]->isChecked() ? 2 : 0);
        }
    }
    // clear() only removes the actions; they belong to the toolbar and
    // would pile up (still wired to their commands) at every rebuild.
    m_pToolBar->clear();
    for (QAction* old : m_toolButtons) {
        delete old;
    }
    m_toolButtons.clear();
    for (int i = 0; i < 12; ++i) {
        const ToolButtonDef& b = kToolBarButtons[i];
        const int image = b.id == ID_MENU_VIEW_LOCKUNLOCKARCHIVE  ? m_nLockImage
                          : b.id == ID_MENU_VIEW_SHOWHIDEPASSWORD ? m_nPasswordImage
                                                                  : b.image;
        QAction* action = CreateCommandAction(b.id, QString(), m_pToolBar);
        QIcon icon;
        icon.addPixmap(CResources::ToolbarImage(image, false), QIcon::Normal);
        icon.addPixmap(CResources::ToolbarImage(image, true), QIcon::Disabled);
        action->setIcon(icon);
        action->setCheckable(b.id == ID_MENU_VIEW_LOCKUNLOCKARCHIVE);
        // The label goes through the pool of labels already added.
        QString label = GetCommandText(b.id, kCmdTextToolBar).left(80);
        auto it = std::find_if(m_toolbarLabels.begin(), m_toolbarLabels.end(),
                               [&](const auto& p) { return p.first == label; });
        if (it == m_toolbarLabels.end()) {
            m_toolbarLabels.emplace_back(label, static_cast<int>(m_toolbarLabels.size()));
        }
        action->setText(label);
        action->setEnabled((m_toolStates[i] & 1) != 0 || mode == -1);
        action->setChecked((m_toolStates[i] & 2) != 0);
        m_pToolBar->addAction(action);
        if (QWidget* w = m_pToolBar->widgetForAction(action)) {
            w->installEventFilter(this);
        }
        FitToolButton(action);
        connect(action, &QAction::hovered, this, [this, id = b.id] { SetMessageId(id); });
        m_toolButtons.push_back(action);
    }
    RequestIdleUpdate();
}

QAction* CMainFrame::ToolBarButton(int index) const {
    return index >= 0 && index < static_cast<int>(m_toolButtons.size())
               ? m_toolButtons[static_cast<size_t>(index)]
               : nullptr;
}

void CMainFrame::SetLockButtonImage(int image) {
    if (image == m_nLockImage) {
        return;
    }
    m_nLockImage = image;
    if (QAction* a = ToolBarButton(9)) {
        QIcon icon;
        icon.addPixmap(CResources::ToolbarImage(image, false), QIcon::Normal);
        icon.addPixmap(CResources::ToolbarImage(image, true), QIcon::Disabled);
        a->setIcon(icon);
    }
}

void CMainFrame::SetPasswordButtonImage(int image) {
    if (image == m_nPasswordImage) {
        return;
    }
    m_nPasswordImage = image;
    if (QAction* a = ToolBarButton(10)) {
        QIcon icon;
        icon.addPixmap(CResources::ToolbarImage(image, false), QIcon::Normal);
        icon.addPixmap(CResources::ToolbarImage(image, true), QIcon::Disabled);
        a->setIcon(icon);
    }
}

void CMainFrame::SetToolBarLabel(int index, const QString& text) {
    if (m_bLanguageTextsHeld) {
        return;
    }
    if (QAction* a = ToolBarButton(index); a != nullptr && a->text() != text) {
        a->setText(text);
        FitToolButton(a);
        // The status bar shows the prompt of the button under the pointer:
        // it follows the button into its new state.
        if (const int id = CommandIdOf(a); id != 0 && id == m_nIDTracking) {
            SetMessageText(GetCommandText(id, kCmdTextStatus));
        }
    }
}

void CMainFrame::FitToolButton(QAction* action) {
    QWidget* w = m_pToolBar->widgetForAction(action);
    if (w == nullptr) {
        return;
    }
    // As wide as the label needs in the current font (never elided), at
    // least the classic 60 pixels.
    w->setMinimumSize(0, 0);
    w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const int textWidth = w->fontMetrics().horizontalAdvance(action->text()) + 10;
    const int width = std::max({kButtonWidth, w->sizeHint().width(), textWidth});
    // A skin's padding and borders make a button taller as well.
    w->setFixedSize(width, std::max(kButtonHeight, w->sizeHint().height()));
    // The toolbar keeps its buttons where they were until it is laid out
    // again: a wider button would cover its neighbours meanwhile.
    if (QLayout* l = m_pToolBar->layout()) {
        l->invalidate();
        l->activate();
    }
}

int CMainFrame::ToolBarWidthNeeded() {
    // Before the first show the buttons have no style sheet and no final
    // font yet: polish them and size them again first.
    m_pToolBar->ensurePolished();
    for (QAction* a : m_toolButtons) {
        if (QWidget* w = m_pToolBar->widgetForAction(a)) {
            w->ensurePolished();
        }
        FitToolButton(a);
    }
    QLayout* layout = m_pToolBar->layout();
    if (layout == nullptr) {
        return width();
    }
    layout->invalidate();
    // The layout's hint is the toolbar with every item in one row; the
    // toolbar spans the frame less the frame's own margins.
    const QMargins margins = contentsMargins();
    return layout->sizeHint().width() + margins.left() + margins.right();
}

QSize CMainFrame::FirstStartSize(const QRect& available, const QSize& decoration) {
    QSize size(std::max(kDefaultWidth, ToolBarWidthNeeded()), kDefaultHeight);
    if (available.isValid()) {
        size = size.boundedTo(available.size() - decoration);
    }
    return size.expandedTo(QSize(1, 1));
}

void CMainFrame::FitToolBar(const QRect& available) {
    if (isMaximized() || isFullScreen() || isMinimized()) {
        return;
    }
    // Some labels follow the archive's state and are set by the toolbar's
    // update, which otherwise waits for idle time: bring them up to date
    // first (a new language gives them their new texts only then).
    UpdateToolBars();
    const QSize decoration = (frameGeometry().size() - size()).expandedTo(QSize(0, 0));
    const int width = std::min(ToolBarWidthNeeded(), available.width() - decoration.width());
    if (width <= this->width()) {
        return;
    }
    // Grown on both sides, then kept inside the available area.
    QRect r = frameGeometry();
    r.setWidth(width + decoration.width());
    r.moveLeft(std::clamp(r.left() - (width - this->width()) / 2, available.left(),
                          available.right() + 1 - r.width()));
    resize(width, height());
    move(r.topLeft());
}

QStringList CMainFrame::ToolBarLabels() const {
    QStringList labels;
    for (QAction* a : m_toolButtons) {
        labels << a->text();
    }
    return labels;
}

void CMainFrame::TranslateMainMenu() {
    static const char16_t* const kTitles[5] = {u"ID_MENU_FILE", u"ID_MENU_EDIT", u"ID_MENU_VIEW",
                                               u"ID_MENU_TOOLS", u"ID_MENU_HELP"};
    for (size_t i = 0; i < m_popups.size() && i < 5; ++i) {
        m_popups[i]->setTitle(GetLangText(kTitles[i]));
    }
    m_pViewListMenu->setTitle(GetLangText(u"ID_MENU_VIEW_VIEWLIST"));
    m_pViewItemMenu->setTitle(GetLangText(u"ID_MENU_VIEW_VIEWITEM"));
}

void CMainFrame::SetMessageText(const QString& text) {
    if (m_bLanguageTextsHeld) {
        return;
    }
    m_pMessagePane->setText(text);
}

QString CMainFrame::MessageText() const {
    return m_pMessagePane->text();
}

void CMainFrame::SetMessageId(int nID) {
    if (nID == AFX_IDS_IDLEMESSAGE) {
        SetMessageText(GetLangText(u"ID_IDLE"));
    } else if (nID != 0) {
        SetMessageText(GetCommandText(nID, kCmdTextStatus));
    }
    m_nIDLastMessage = nID;
    m_nIDTracking = nID;
}

void CMainFrame::DropStalePrompt() {
    if (m_nIDTracking != ID_MENU_VIEW_LOCKUNLOCKARCHIVE) {
        SetMessageId(AFX_IDS_IDLEMESSAGE);
    }
}

void CMainFrame::OnMenuHovered(QAction* action) {
    if (action == nullptr || action->menu() != nullptr || action->isSeparator()) {
        return;
    }
    SetMessageText(GetCommandText(CommandIdOf(action), kCmdTextStatus));
}

// ------------------------------------------------------------------ colours

CMainFrame::RowColors CMainFrame::ListRowColors(int id, int kind, bool selected) const {
    RowColors c;
    c.bold = kind == kObjCategory;
    if (selected || m_pDoc == nullptr) {
        return c; // the style's selection colours
    }
    COLORREF text = m_pDoc->ShownColor(&COptions::m_clrTextCategory);
    if (m_pDoc->IsEncryptedItemId(id)) {
        text = m_pDoc->ShownColor(&COptions::m_clrTextEncrypt);
    } else if (kind == kObjItem) {
        text = m_pDoc->ShownColor(&COptions::m_clrTextItem);
    }
    c.text = ToQColor(text);
    c.background = ToQColor(m_pDoc->ShownColor(&COptions::m_clrBackGround));
    return c;
}

CMainFrame::RowColors CMainFrame::TreeRowColors(int id, int kind, bool highlighted) const {
    RowColors c;
    if (m_pDoc == nullptr) {
        return c;
    }
    COLORREF text = m_pDoc->ShownColor(&COptions::m_clrTextCategory);
    if (m_pDoc->IsEncryptedItemId(id)) {
        text = m_pDoc->ShownColor(&COptions::m_clrTextEncrypt);
    } else if (kind == kObjItem) {
        text = m_pDoc->ShownColor(&COptions::m_clrTextItem);
    }
    c.text = ToQColor(text);
    c.background =
        ToQColor(m_pDoc->ShownColor(highlighted ? &COptions::m_clrBgSel : &COptions::m_clrBackGround));
    return c;
}

// ------------------------------------------------------------------- timers

namespace {
// A modal dialog or a popup is open: code below it may hold record pointers.
bool HeldByAWindow() {
    return QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr;
}
} // namespace

void CMainFrame::OnTimer(int nIDEvent) {
    if (nIDEvent != kAutoSaveTimer && nIDEvent != kAutoLockTimer) {
        return;
    }
    if (m_pDoc == nullptr) {
        return;
    }
    // The auto-lock is a promise that the archive does not stay open while
    // nobody is there: the windows open over the frame are closed as with
    // Cancel, innermost first, each once the one inside it has returned,
    // and then the archive locks. Never in the middle of a save or of long
    // work of the data library: that ends first.
    if (nIDEvent == kAutoLockTimer && HeldByAWindow() && !m_pDoc->IsLibraryWorking() && AutoLockDue()) {
        m_bLockForced = true;
        CModalRunner::CancelInnermost();
    }
    // Never a second save or a lock in the middle of a save, nor while a
    // modal dialog may hold record pointers: the work waits until that ends.
    // The auto-save waits for the dialogs: what they hold is not finished.
    if (m_pDoc->IsBusy() || HeldByAWindow()) {
        DeferTimerWork(nIDEvent);
        return;
    }
    RunTimerWork(nIDEvent);
}

void CMainFrame::DeferTimerWork(int nIDEvent) {
    if (std::find(m_deferred.begin(), m_deferred.end(), nIDEvent) == m_deferred.end()) {
        m_deferred.push_back(nIDEvent);
    }
    if (m_pDeferRetry == nullptr) {
        m_pDeferRetry = new QTimer(this);
        m_pDeferRetry->setInterval(kDeferRetryMs);
        connect(m_pDeferRetry, &QTimer::timeout, this, [this] { RetryTimerWork(); });
    }
    if (!m_pDeferRetry->isActive()) {
        m_pDeferRetry->start();
    }
}

void CMainFrame::RetryTimerWork() {
    if (m_deferred.empty()) {
        m_pDeferRetry->stop();
        return;
    }
    if (m_pDoc->IsBusy() || HeldByAWindow()) {
        if (m_bLockForced && !m_pDoc->IsLibraryWorking()) {
            CModalRunner::CancelInnermost();
        }
        return;
    }
    m_pDeferRetry->stop();
    std::vector<int> work;
    work.swap(m_deferred);
    for (int id : work) {
        RunTimerWork(id);
    }
}

bool CMainFrame::AutoLockDue() const {
    // Only when there is something to lock and the archive holds the
    // password (otherwise the lock would fail every period).
    const DataLib& lib = m_pDoc->m_dataLib;
    return lib.isAnythingEncrypted() && !lib.hasLockedItems() && lib.hasPassword();
}

void CMainFrame::RunTimerWork(int nIDEvent) {
    CQuorvaneDoc& doc = *m_pDoc;
    if (nIDEvent == kAutoSaveTimer) {
        // An archive that was never saved, or whose open failed part-way,
        // has no file it may be written over: ask for a name.
        if (doc.m_dataLib.isNew() || doc.m_bOpenFailed) {
            KillTimer(kAutoSaveTimer);
            CAutoSaveDlg dlg(this);
            const int result = dlg.DoModal();
            if (result == CAutoSaveDlg::kSaveAs) {
                doc.OnFileSaveAs();
                doc.ArmAutoSaveTimer();
                return;
            }
            if (result == CAutoSaveDlg::kTurnOff) {
                doc.m_bAutoSave = false;
                doc.SaveSettings();
                return;
            }
            doc.ArmAutoSaveTimer();
            return;
        }
        const QString kept = MessageText();
        SetMessageText(QStringLiteral("Saving data ..."));
        // Over a file that another program changed meanwhile only the
        // user's own Save writes (after asking).
        if (doc.m_dataLib.isModified() && !doc.ArchiveFileChangedOnDisk()) {
            doc.DoSave(QString());
        }
        SetMessageText(kept);
        return;
    }
    m_bLockForced = false;
    if (AutoLockDue()) {
        RunCommand(ID_MENU_VIEW_LOCKUNLOCKARCHIVE);
    }
}

void CMainFrame::OnInputEvent(QObject* watched, QEvent* event) {
    CFrameWnd::OnInputEvent(watched, event);
    if (m_pDoc != nullptr && m_pDoc->m_bAutoLock) {
        m_pDoc->ArmAutoLockTimer();
        // A lock that waited for a save is postponed as well: the user is
        // here. One whose windows are being closed goes on.
        if (!m_bLockForced) {
            m_deferred.erase(std::remove(m_deferred.begin(), m_deferred.end(), kAutoLockTimer),
                             m_deferred.end());
        }
    }
}

void CMainFrame::OnEnterIdle() {
    QAction* lock = ToolBarButton(9);
    if (lock == nullptr || m_pDoc == nullptr) {
        return;
    }
    const DataLib& lib = m_pDoc->m_dataLib;
    if (!lib.isAnythingEncrypted()) {
        lock->setEnabled(false);
        lock->setChecked(false);
        SetToolBarLabel(9, GetLangText(u"ID_MENU_VIEW_LOCKUNLOCKARCHIVE"));
    } else if (!lock->isEnabled() && m_pDoc->CanLockArchive()) {
        SetLockButtonImage(9);
        lock->setEnabled(true);
        lock->setChecked(true);
        SetToolBarLabel(9, GetLangText(u"ID_MENU_VIEW_UNLOCKARCHIVE"));
    }
}

// ------------------------------------------------------------ window events

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Never in the middle of long work of the data library: the close is
    // asked again once it is over.
    if (CLibProgress::IsActive() || (m_pDoc != nullptr && m_pDoc->m_dataLib.saveInProgress)) {
        event->ignore();
        QPointer<CMainFrame> self(this);
        CLibProgress::RunWhenIdle(this, [self] {
            if (self != nullptr) {
                self->close();
            }
        });
        return;
    }
    if (m_pDoc == nullptr || (!m_pDoc->m_dataLib.isModified() && !m_pDoc->m_bItemFieldsEdited)) {
        event->accept();
        return;
    }
    if (m_pDoc->IsBusy()) {
        event->ignore();
        return;
    }
    const int answer = CMessageBox::AfxMessageBox(GetLangText(u"STR_MESSAGE_APPEXIT_DATANOTSAVE"),
                                                  MB_YESNOCANCEL | MB_ICONEXCLAMATION);
    if (answer == IDNO) {
        event->accept();
        return;
    }
    if (answer == IDYES) {
        m_pDoc->OnFileSave();
        // Closes only when the save went through: a failed or cancelled save
        // keeps the window (and the unsaved data) open.
        if (!m_pDoc->m_dataLib.isModified() && !m_pDoc->m_bItemFieldsEdited) {
            event->accept();
            return;
        }
    }
    event->ignore();
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
    CFrameWnd::resizeEvent(event);
    if (m_pDoc == nullptr || g_pDoc != m_pDoc) {
        return;
    }
    if (m_pDoc->m_bItemShown && m_pItemSplitter != nullptr && !isMinimized()) {
        int cy0 = 0;
        int cy1 = 0;
        int min = 0;
        m_pItemSplitter->GetRowInfo(0, cy0, min);
        m_pItemSplitter->GetRowInfo(1, cy1, min);
        if (m_nFilesPaneHeight != 0) {
            m_pItemSplitter->SetRowInfo(0, cy0 + cy1 - m_nFilesPaneHeight, 0);
        } else {
            m_pItemSplitter->SetRowInfo(0, m_pItemSplitter->height(), 0);
        }
        m_pItemSplitter->RecalcLayout();
    }
    m_pDoc->SaveSettings();
}

void CMainFrame::moveEvent(QMoveEvent* event) {
    CFrameWnd::moveEvent(event);
    if (m_pDoc != nullptr && g_pDoc == m_pDoc) {
        m_pDoc->SaveSettings();
    }
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        if (auto* button = qobject_cast<QToolButton*>(watched);
            button != nullptr && button->defaultAction()) {
            const int id = CommandIdOf(button->defaultAction());
            auto* help = static_cast<QHelpEvent*>(event);
            QToolTip::showText(help->globalPos(), GetCommandText(id, kCmdTextTooltip).left(79), button);
            return true;
        }
    }
    if (event->type() == QEvent::Leave && watched == m_pToolBar) {
        SetMessageId(AFX_IDS_IDLEMESSAGE);
    }
    return CFrameWnd::eventFilter(watched, event);
}

void CMainFrame::TrackViewModeMenu(QWidget* fallback) {
    QMenu* menu = CreateContextMenu(kDropDownMenus, 0);
    QPoint at = fallback->mapToGlobal(QPoint(0, 0));
    if (QToolBar* bar = ToolBar()) {
        for (QAction* a : bar->actions()) {
            if (CFrameWnd::CommandIdOf(a) == ID_MENU_VIEW_VIEWLIST) {
                if (QWidget* button = bar->widgetForAction(a))
                    at = button->mapToGlobal(QPoint(0, button->height() + 1));
            }
        }
    }
    TrackPopupMenu(menu, at);
}
