#pragma once
// The program's one top-level window: toolbar, menus, status bar, the outer
// splitter (tree pane | right pane), the nested splitter of the item panes,
// the two timers and the close question. g_pMainFrame points to it from its
// construction on.
//
// Panes (for the views):
//  - The tree pane is pane (0, 0) of OuterSplitter(); the right pane is
//    (0, 1) and shows exactly one of: list, search results, lock notice, item
//    panes (the item view over the attached-files view in m_pItemSplitter).
//  - ReplaceRightPane(view) puts any view into the right pane: the old pane
//    (a view or the nested splitter with its views) is detached at once and
//    deleted later, the new view is attached to the document, laid out and
//    gets OnInitialUpdate(). Views clear their document pointer
//    (g_pDoc->m_pListView ...) in their destructors.
//  - ShowListView / ShowSearchResultView / ShowCategoryLockView /
//    ShowItemPanes make the right view class through CreatePaneView(kind);
//    the view classes are wired in there (CMainFrame.cpp), one line each.
//  - Command routing: frame -> outer splitter's panes (tree first, then the
//    right pane; the nested splitter offers the item view, then the files
//    view) -> each view's own table, then the document -> the frame -> the
//    application.
//  - Context menus: CreateContextMenu(kContextMenus, n) / (kDropDownMenus, n)
//    builds the menu of that table; show it with TrackPopupMenu so the
//    document's update handlers set its texts.
//  - Row colours: TreeRowColors / ListRowColors give the text and background
//    colours of a row as the options and the encrypted-item cache say; the
//    views' item delegates call them when painting.

#include "CFrameWnd.h"
#include "CMySplitterWnd.h"
#include "CommandText.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

class CQuorvaneDoc;
class CView;
class QLabel;
class QMenu;
class QTimer;
class QToolBar;

class CMainFrame : public CFrameWnd {
public:
    enum class PaneKind { Tree, List, SearchResult, CategoryLock, Item, ItemFiles };
    enum MenuResource { kContextMenus = 282, kDropDownMenus = 300 };

    explicit CMainFrame(CQuorvaneDoc* pDoc, QWidget* parent = nullptr);
    ~CMainFrame() override;

    CQuorvaneDoc* GetDoc() const { return m_pDoc; }

    // ------------------------------------------------------------- panes
    CView* ReplaceRightPane(CView* pView);
    void ShowListView();
    void ShowSearchResultView();
    void ShowCategoryLockView();
    void ShowItemPanes();
    // The view of a kind (placeholders for views that are not built yet).
    CView* CreatePaneView(PaneKind kind);
    CView* GetTreePane() const;
    QWidget* GetRightPane() const;
    CMySplitterWnd& OuterSplitter() { return *m_pOuterSplitter; }
    CMySplitterWnd* ItemSplitter() const { return m_pItemSplitter; }
    int m_nFilesPaneHeight = 0;
    // The tree column's current width.
    int TreeWidth() const;

    // ------------------------------------------------------ texts and bars
    QString GetCommandText(int nID, int kind);
    CommandTextState CurrentTextState() const;
    // -1 fills the toolbar, -2 relabels it keeping each button's state.
    void RebuildToolBar(int mode);
    void TranslateMainMenu();
    QToolBar* ToolBar() const { return m_pToolBar; }
    QAction* ToolBarButton(int index) const;
    // Button 9's image: 9 unlocked, 10 locked (changed only when it differs).
    void SetLockButtonImage(int image);
    int LockButtonImage() const { return m_nLockImage; }
    // Button 10's image: 11 passwords shown, 12 hidden.
    void SetPasswordButtonImage(int image);
    int PasswordButtonImage() const { return m_nPasswordImage; }
    void SetToolBarLabel(int index, const QString& text);
    // While the options preview a language, the frame keeps the texts of
    // the language in force: toolbar labels and status texts wait for OK.
    void HoldLanguageTexts(bool hold) { m_bLanguageTextsHeld = hold; }
    // Sizes a toolbar button to its label (at least 60 pixels wide) and to
    // the style (a skin's padding), and lays the toolbar out again.
    void FitToolButton(QAction* action);
    // The frame width at which every toolbar button shows (none behind the
    // toolbar's extension menu), measured on polished buttons in the
    // current language and skin.
    int ToolBarWidthNeeded();
    // The size of a frame that has no stored placement: the default size,
    // widened to the whole toolbar when the screen has room, and never
    // larger than the available area less the window manager's frame.
    QSize FirstStartSize(const QRect& available, const QSize& decoration);
    // Widens the shown frame, as far as the available area allows, until
    // its whole toolbar shows (measured now, in the language and skin in
    // force); it stays on the screen. A maximised frame is left alone.
    void FitToolBar(const QRect& available);
    static constexpr int kDefaultWidth = 900, kDefaultHeight = 620;
    QMenu* CreateContextMenu(int resource, int index);
    // The display-mode menu under the toolbar's view button (above `fallback`
    // when the toolbar has none), as the list and search views open it.
    void TrackViewModeMenu(QWidget* fallback);
    void SetMessageText(const QString& text);
    QString MessageText() const;
    // Shows the status text of a command id (57345: the idle text).
    void SetMessageId(int nID);
    // After a lock or an unlock: the status bar shows the idle text unless
    // it shows the prompt of Lock/Unlock itself (which follows the button
    // into its new state); any other prompt may speak of the old state, and
    // the pointer that brought it may be long gone (auto-lock).
    void DropStalePrompt();
    int m_nIDLastMessage = 0;
    int m_nIDTracking = 0;

    // ------------------------------------------------------------ colours
    struct RowColors {
        QColor text;
        QColor background; // invalid: keep the style's (selected list rows)
        bool bold = false;
    };
    RowColors ListRowColors(int id, int kind, bool selected) const;
    RowColors TreeRowColors(int id, int kind, bool highlighted) const;
    QFont m_fontTreeBold;

    // ------------------------------------------------------------- timers
    void OnTimer(int nIDEvent) override;
    // Timer work that waited for a save or a busy dialog.
    bool HasDeferredTimerWork() const { return !m_deferred.empty(); }
    void OnEnterIdle();

    // For tests: the toolbar buttons' labels in order.
    QStringList ToolBarLabels() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void OnInputEvent(QObject* watched, QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    bool OnCmdMsg(int nID, int nCode, CCmdUI* pCmdUI) override;

private:
    void CreateToolBar();
    void CreateStatusBar();
    void CreateMenus();
    void CreateAccelerators();
    void OnCreateClient();
    void RunTimerWork(int nIDEvent);
    void DeferTimerWork(int nIDEvent);
    void RetryTimerWork();
    // The auto-lock has something to lock.
    bool AutoLockDue() const;
    void OnNextPane(bool bPrevious);
    void OnMenuHovered(QAction* action);

    CQuorvaneDoc* m_pDoc;
    CMySplitterWnd* m_pOuterSplitter = nullptr; // owned by the window
    QPointer<CMySplitterWnd> m_pItemSplitter;
    QToolBar* m_pToolBar = nullptr;
    std::vector<QAction*> m_toolButtons;
    int m_toolStates[12] = {};
    std::vector<std::pair<QString, int>> m_toolbarLabels; // the label pool
    int m_nLockImage = 9;
    int m_nPasswordImage = 12;
    bool m_bLanguageTextsHeld = false;
    QLabel* m_pMessagePane = nullptr;
    QLabel* m_pIndicators[3] = {};
    std::vector<QMenu*> m_popups; // File, Edit, View, Tools, Help
    QMenu* m_pViewListMenu = nullptr;
    QMenu* m_pViewItemMenu = nullptr;
    std::vector<int> m_deferred;
    QTimer* m_pDeferRetry = nullptr;
    // The auto-lock came while windows held the program: they are being
    // closed, one a retry, and the lock follows; input does not put it off.
    bool m_bLockForced = false;
};

extern CMainFrame* g_pMainFrame;
