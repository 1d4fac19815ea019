// Command routing and update-UI through probe targets laid out like the
// program: frame -> outer splitter (tree | right pane) -> nested splitter
// (item | files) -> each view then the document -> frame -> application.

#include "GuiTest.h"

#include "CCmdUI.h"
#include "CDocument.h"
#include "CFrameWnd.h"
#include "CMenuCmdUI.h"
#include "CProbeCmdUI.h"
#include "CSplitterWnd.h"
#include "CView.h"
#include "CWinApp.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QToolBar>

#include <string>
#include <vector>

namespace {
// Only this id carries the logging handler. The other tests use ids above it, so the logger is
// never among their handlers.
constexpr int kProbeId = 40001;

// Points at the running fixture's m_offers between SetUp and TearDown and is null otherwise.
// Offers made outside a test are therefore dropped.
std::vector<std::string>* g_offers = nullptr;

// Every probe target logs the update requests it is offered and lets them go on.
void LogOffers(CCmdTarget& t, const std::string& name) {
    // The name is captured by value. ContinueRouting lets the offer go on, so every target on the
    // route gets logged in order.
    t.AddUpdate(kProbeId, [name](CCmdUI* ui) {
        if (g_offers != nullptr) {
            g_offers->push_back(name);
        }
        ui->ContinueRouting();
    });
}

// A view that counts OnUpdate calls. Its onUpdate hook lets a test act in the middle of an
// UpdateAllViews walk.
class ProbeView : public QWidget, public CView {
public:
    explicit ProbeView(std::string name) : m_name(std::move(name)) { LogOffers(*this, m_name); }
    void OnUpdate(CView*, long, void*) override {
        ++m_nUpdates;
        if (onUpdate) {
            onUpdate();
        }
    }
    std::string m_name;
    int m_nUpdates = 0;
    std::function<void()> onUpdate;
};

class ProbeDoc : public CDocument {
public:
    ProbeDoc() { LogOffers(*this, "doc"); }
};

class ProbeApp : public CWinApp {
public:
    ProbeApp() { LogOffers(*this, "app"); }
};

// A frame whose outer splitter, with one row and two columns, is the central widget, as in the
// program.
class ProbeFrame : public CFrameWnd {
public:
    ProbeFrame() {
        LogOffers(*this, "frame");
        m_outer = new CSplitterWnd(this);
        m_outer->CreateStatic(1, 2);
        setCentralWidget(m_outer);
    }
    // The splitter's panes get the command first. The frame's base routing is tried only when they
    // leave it unhandled.
    bool OnCmdMsg(int nID, int nCode, CCmdUI* pCmdUI) override {
        return m_outer->OnCmdMsg(nID, nCode, pCmdUI) || CFrameWnd::OnCmdMsg(nID, nCode, pCmdUI);
    }
    CSplitterWnd* m_outer;
};

class RoutingTest : public GuiTest {
protected:
    // g_offers is set before any target is built or offered anything. The tree fills column 0;
    // column 1 holds a nested splitter with item above files. All three views share m_doc.
    void SetUp() override {
        GuiTest::SetUp();
        g_offers = &m_offers;
        m_frame = new ProbeFrame;
        m_app.m_pMainWnd = m_frame;
        m_tree = new ProbeView("tree");
        m_frame->m_outer->CreateView(0, 0, m_tree, QSize(300, 100), &m_doc);
        m_nested = new CSplitterWnd;
        m_nested->CreateStatic(2, 1);
        m_item = new ProbeView("item");
        m_files = new ProbeView("files");
        m_nested->CreateView(0, 0, m_item, QSize(0, 200), &m_doc);
        m_nested->CreateView(1, 0, m_files, QSize(0, 0), &m_doc);
        m_frame->m_outer->SetPane(0, 1, m_nested, QSize());
        m_frame->resize(800, 600);
    }
    // g_offers is cleared before the frame is deleted. Deleting the frame also deletes its
    // splitters and views.
    void TearDown() override {
        g_offers = nullptr;
        delete m_frame;
        GuiTest::TearDown();
    }

    std::vector<std::string> m_offers;
    // The app and the document are fixture members, so they outlive the frame deleted in TearDown.
    ProbeApp m_app;
    ProbeDoc m_doc;
    ProbeFrame* m_frame = nullptr;
    ProbeView* m_tree = nullptr;
    CSplitterWnd* m_nested = nullptr;
    ProbeView* m_item = nullptr;
    ProbeView* m_files = nullptr;
};

// The shared document is offered the command after each view, so it appears three times in the 8
// entries.
TEST_F(RoutingTest, OffersGoPaneByPaneEachViewThenDocumentThenFrameThenApp) {
    CProbeCmdUI probe(kProbeId);
    probe.DoUpdate(m_frame, true);
    const std::vector<std::string> expected = {"tree", "doc", "item", "doc", "files", "doc", "frame", "app"};
    EXPECT_EQ(m_offers, expected);
    // Nobody accepted and nobody has a command handler: disabled.
    EXPECT_FALSE(probe.m_bEnabled);
}

// The tree comes first, so the document is reached through it. Its handler does not continue
// routing, so it runs once and the item's handler is never offered the command.
TEST_F(RoutingTest, FirstAcceptingHandlerEndsTheSearchAndDocumentIsReachedThroughTheTree) {
    int docCalls = 0;
    m_doc.AddUpdate(kProbeId + 1, [&](CCmdUI* ui) {
        ++docCalls;
        ui->Enable(false);
    });
    m_item->AddUpdate(kProbeId + 1, [&](CCmdUI* ui) { ui->Enable(true); }); // never reached
    CProbeCmdUI probe(kProbeId + 1);
    EXPECT_TRUE(probe.DoUpdate(m_frame, true));
    EXPECT_EQ(docCalls, 1);
    EXPECT_FALSE(probe.m_bEnabled);
}

// The document's text stays on the entry because routing continues to the item. The item then sets
// the enabled and checked states, and its command handler counts as a handler.
TEST_F(RoutingTest, ContinueRoutingLetsTheRightPaneDecide) {
    const int id = kProbeId + 2;
    m_doc.AddUpdate(id, [](CCmdUI* ui) {
        ui->SetText(QStringLiteral("Edit item\tCtrl+E"));
        ui->ContinueRouting();
    });
    m_item->AddUpdate(id, [](CCmdUI* ui) {
        ui->Enable(true);
        ui->SetCheck(1);
    });
    m_item->AddCommand(id, [] {});
    QMenu menu;
    QAction* entry = m_frame->CreateCommandAction(id, QStringLiteral("x"), &menu);
    menu.addAction(entry);
    m_frame->UpdateMenu(&menu);
    EXPECT_EQ(entry->text(), QStringLiteral("Edit item\tCtrl+E"));
    EXPECT_TRUE(entry->isEnabled());
    EXPECT_TRUE(entry->isChecked());
}

// Enabling from an update handler only counts when some target also has a command handler.
// Disabling always wins.
TEST_F(RoutingTest, UpdateHandlersCanDisableButNeverEnableAnUnhandledCommand) {
    enum class Update { None, TextOnly, Enables, Disables };
    struct Case {
        const char* what;
        bool commandHandler;
        Update update;
        bool expectEnabled;
    };
    const Case cases[] = {
        {"no handler at all", false, Update::None, false},
        {"text-only update, no command handler", false, Update::TextOnly, false},
        {"update enables, no command handler", false, Update::Enables, false},
        {"command handler only", true, Update::None, true},
        {"command handler, text-only update", true, Update::TextOnly, true},
        {"command handler, update enables", true, Update::Enables, true},
        {"command handler, update disables", true, Update::Disables, false},
    };
    int id = kProbeId + 10;
    for (const Case& c : cases) {
        // Each case takes a fresh id, kProbeId+11 to +17, so handlers added for earlier cases
        // never touch it.
        ++id;
        if (c.commandHandler) {
            m_files->AddCommand(id, [] {});
        }
        switch (c.update) {
        case Update::None:
            break;
        case Update::TextOnly:
            m_doc.AddUpdate(id, [](CCmdUI* ui) {
                ui->SetText(QStringLiteral("t"));
                ui->ContinueRouting();
            });
            break;
        case Update::Enables:
        case Update::Disables:
            m_doc.AddUpdate(id, [on = c.update == Update::Enables](CCmdUI* ui) { ui->Enable(on); });
            break;
        }
        QMenu menu;
        QAction* entry = m_frame->CreateCommandAction(id, QStringLiteral("x"), &menu);
        menu.addAction(entry);
        m_frame->UpdateMenu(&menu);
        EXPECT_EQ(entry->isEnabled(), c.expectEnabled) << c.what << " (menu)";
        // The same answer is expected from the menu update, the run-time check and the toolbar
        // update.
        EXPECT_EQ(m_frame->IsCommandEnabled(id), c.expectEnabled) << c.what << " (run check)";

        auto* tb = new QToolBar(m_frame);
        QAction* button = m_frame->CreateCommandAction(id, QStringLiteral("b"), tb);
        tb->addAction(button);
        m_frame->AddToolBarForUpdates(tb);
        m_frame->UpdateToolBars();
        EXPECT_EQ(button->isEnabled(), c.expectEnabled) << c.what << " (toolbar)";
    }
}

TEST_F(RoutingTest, CommandRunsAtTheFirstTargetWithAHandler) {
    const int id = kProbeId + 3;
    std::vector<std::string> ran;
    m_files->AddCommand(id, [&] { ran.push_back("files"); });
    m_doc.AddCommand(id, [&] { ran.push_back("doc"); });
    m_app.AddCommand(id, [&] { ran.push_back("app"); });
    EXPECT_TRUE(m_frame->RunCommand(id));
    // The document is reached through the tree before the files view is offered the command. The
    // files and app handlers therefore never run.
    EXPECT_EQ(ran, std::vector<std::string>{"doc"}); // through the tree view, before any right-hand view
}

TEST_F(RoutingTest, DisabledAcceleratorDoesNothing) {
    const int id = kProbeId + 4;
    bool enabled = false;
    int runs = 0;
    m_doc.AddUpdate(id, [&](CCmdUI* ui) { ui->Enable(enabled); });
    m_doc.AddCommand(id, [&] { ++runs; });
    ASSERT_TRUE(m_frame->AddAccelerator(QKeySequence(Qt::CTRL | Qt::Key_V), id));
    // A key sequence already bound keeps its first command; the second binding is refused.
    EXPECT_FALSE(m_frame->AddAccelerator(QKeySequence(Qt::CTRL | Qt::Key_V), id + 1)) << "first binding wins";

    m_frame->show();
    m_frame->activateWindow();
    // The window has to be active for the key press to reach its shortcut.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame));
    QTest::keyClick(m_frame, Qt::Key_V, Qt::ControlModifier);
    // While the update handler disables the command, the accelerator runs nothing.
    EXPECT_EQ(runs, 0);
    enabled = true;
    QTest::keyClick(m_frame, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(runs, 1);
}

TEST_F(RoutingTest, ToolbarUpdateIgnoresTextAndRunsWhenIdle) {
    const int id = kProbeId + 5;
    bool enabled = true;
    m_doc.AddUpdate(id, [&](CCmdUI* ui) {
        ui->SetText(QStringLiteral("menu text"));
        ui->Enable(enabled);
        ui->SetCheck(enabled ? 1 : 0);
    });
    m_doc.AddCommand(id, [] {});
    auto* tb = new QToolBar(m_frame);
    m_frame->addToolBar(tb);
    QAction* button = m_frame->CreateCommandAction(id, QStringLiteral("Label"), tb);
    tb->addAction(button);
    m_frame->AddToolBarForUpdates(tb);
    Flush(); // idle
    // Toolbar buttons keep their own label; SetText from the update handler is not applied to
    // them.
    EXPECT_EQ(button->text(), QStringLiteral("Label"));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(button->isChecked());

    enabled = false;
    m_frame->RequestIdleUpdate();
    // RequestIdleUpdate only schedules work. The button's state changes when Flush lets the event
    // loop go idle.
    EXPECT_TRUE(button->isEnabled()) << "coalesced: nothing until the program is idle";
    Flush();
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(button->isChecked());
    EXPECT_EQ(button->text(), QStringLiteral("Label"));
}

TEST_F(RoutingTest, AToggleWhoseViewHasGoneIsNoLongerShownOn) {
    const int id = kProbeId + 6;
    m_item->AddCommand(id, [] {});
    m_item->AddUpdate(id, [](CCmdUI* ui) { ui->SetCheck(1); });
    auto* tb = new QToolBar(m_frame);
    QAction* button = m_frame->CreateCommandAction(id, QStringLiteral("Edit"), tb);
    tb->addAction(button);
    m_frame->AddToolBarForUpdates(tb);
    m_frame->UpdateToolBars();
    ASSERT_TRUE(button->isEnabled());
    ASSERT_TRUE(button->isChecked());
    // The item panes make way for another view: nobody handles the toggle.
    auto* list = new ProbeView("list");
    m_frame->m_outer->SetPane(0, 1, list, QSize());
    // These views were in the replaced pane, so the test stops using them.
    m_item = nullptr;
    m_files = nullptr;
    m_nested = nullptr;
    m_frame->UpdateToolBars();
    // With no handler left for the id, the button is both disabled and unchecked.
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(button->isChecked());
}

TEST_F(RoutingTest, ViewReplacingAPaneDuringUpdateAllViewsIsSafe) {
    // The tree's update replaces the right pane: its views are detached at once
    // (not updated any more in this walk) and deleted later.
    QPointer<CSplitterWnd> oldNested(m_nested);
    auto* list = new ProbeView("list");
    m_tree->onUpdate = [&] {
        m_frame->m_outer->CreateView(0, 1, list, QSize(), &m_doc);
        // The hook clears itself, so the pane is replaced only once.
        m_tree->onUpdate = nullptr;
    };
    m_doc.UpdateAllViews(nullptr);
    EXPECT_EQ(m_tree->m_nUpdates, 1);
    EXPECT_EQ(m_item->m_nUpdates, 0);
    EXPECT_EQ(m_files->m_nUpdates, 0);
    // The new view joined after the walk started, so it gets no update in this walk.
    EXPECT_EQ(list->m_nUpdates, 0); // not in the walk's list
    EXPECT_FALSE(m_doc.HasView(m_item));
    EXPECT_FALSE(oldNested.isNull()) << "deleted later, not inside the walk";
    Flush();
    // Flush runs the deferred deletion of the old panes.
    EXPECT_TRUE(oldNested.isNull());
    m_item = m_files = nullptr;

    m_offers.clear();
    CProbeCmdUI probe(kProbeId);
    probe.DoUpdate(m_frame, true);
    // The route now holds only tree and list, each followed by the document.
    EXPECT_EQ(m_offers, (std::vector<std::string>{"tree", "doc", "list", "doc", "frame", "app"}));
}

TEST_F(RoutingTest, UpdateAllViewsSkipsTheSender) {
    // The sender is skipped; the other two views get one update each.
    m_doc.UpdateAllViews(m_item);
    EXPECT_EQ(m_tree->m_nUpdates, 1);
    EXPECT_EQ(m_item->m_nUpdates, 0);
    EXPECT_EQ(m_files->m_nUpdates, 1);
}

TEST_F(RoutingTest, SplitterGivesLastPaneTheRestAndKeepsIdealSizes) {
    m_frame->show();
    m_frame->m_outer->SetColumnInfo(0, 250, 0);
    m_frame->m_outer->RecalcLayout();
    int cur = 0;
    int min = 0;
    m_frame->m_outer->GetColumnInfo(0, cur, min);
    EXPECT_EQ(cur, 250);
    int right = 0;
    m_frame->m_outer->GetColumnInfo(1, right, min);
    // The two columns plus the handle fill the splitter's width exactly.
    EXPECT_EQ(cur + right + m_frame->m_outer->handleWidth(), m_frame->m_outer->width());
    m_frame->resize(1000, 600);
    Flush();
    m_frame->m_outer->GetColumnInfo(0, cur, min);
    // Growing the frame from 800 to 1000 wide leaves the first column at 250.
    EXPECT_EQ(cur, 250) << "growth goes to the last pane";
}

TEST_F(RoutingTest, IdealSizesSetBeforeTheFrameShowsAreKept) {
    m_frame->m_outer->SetColumnInfo(0, 260, 0);
    m_frame->m_outer->RecalcLayout();
    m_nested->SetRowInfo(0, 150, 0);
    m_nested->RecalcLayout();
    m_frame->show();
    Flush();
    int cur = 0;
    int min = 0;
    m_frame->m_outer->GetColumnInfo(0, cur, min);
    EXPECT_EQ(cur, 260);
    m_nested->GetRowInfo(0, cur, min);
    EXPECT_EQ(cur, 150);
    int rest = 0;
    m_nested->GetRowInfo(1, rest, min);
    // The two rows plus the handle fill the nested splitter's height.
    EXPECT_EQ(cur + rest + m_nested->handleWidth(), m_nested->height());
}

TEST_F(RoutingTest, PaneMadeWithTheSplitterAsParentTakesItsPlace) {
    auto* list = new ProbeView("list");
    // The view is given the splitter as its parent before CreateView. CreateView must still put it
    // in column 1, so the count stays 2.
    list->setParent(m_frame->m_outer); // QSplitter would append it as a third pane
    m_frame->m_outer->CreateView(0, 1, list, QSize(), &m_doc);
    EXPECT_EQ(m_frame->m_outer->count(), 2);
    EXPECT_EQ(m_frame->m_outer->GetPane(0, 1), list);
    EXPECT_EQ(m_frame->m_outer->widget(1), list);
    m_item = m_files = nullptr;
}

TEST_F(RoutingTest, FrameTimersUseTheirIds) {
    struct TimerFrame : ProbeFrame {
        std::vector<int> fired;
        void OnTimer(int id) override { fired.push_back(id); }
    };
    TimerFrame frame;
    // Timer 1 runs every 5 ms and timer 2 every 100000 ms, so within the 40 ms wait only id 1 can
    // fire.
    frame.SetTimer(1, 5);
    frame.SetTimer(2, 100000);
    EXPECT_TRUE(frame.IsTimerRunning(2));
    EXPECT_EQ(frame.TimerInterval(2), 100000);
    QTest::qWait(40);
    EXPECT_TRUE(frame.KillTimer(1));
    // A second kill of the same id returns false, because the timer is already gone.
    EXPECT_FALSE(frame.KillTimer(1));
    ASSERT_FALSE(frame.fired.empty());
    for (int id : frame.fired) {
        EXPECT_EQ(id, 1);
    }
}
} // namespace
