/*
 * Turns QActions tagged with a command id into routed commands. An action made by
 * CreateCommandAction calls RunCommand, which runs a probe update pass and, only when that leaves
 * the command enabled, dispatches it through OnCmdMsg: first this frame's table, then the
 * application. Menus get an update pass each time they open, and toolbars on a zero-delay
 * single-shot timer that input events, commands and timer ticks start. Accelerators are kept as
 * window-wide actions without text, and an application-wide event filter, installed in the
 * constructor and removed in the destructor, reports input to OnInputEvent.
 */
#include "CFrameWnd.h"

#include "CMenuCmdUI.h"
#include "CProbeCmdUI.h"
#include "CToolCmdUI.h"
#include "CWinApp.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QTimer>
#include <QToolBar>

namespace {
// Dynamic property holding an action's command id; an action without it reads back 0.
const char* const kCommandProperty = "qvCommandId";

bool IsInputEvent(QEvent::Type t) {
    switch (t) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    // Activating a window counts as input, so switching back to a window also refreshes its
    // toolbars.
    case QEvent::WindowActivate:
        return true;
    default:
        return false;
    }
}
} // namespace

CFrameWnd::CFrameWnd(QWidget* parent) : QMainWindow(parent), m_idleTimer(new QTimer(this)) {
    m_idleTimer->setSingleShot(true);
    // A zero interval fires on a later pass of the event loop, so requests made before then merge
    // into one toolbar update.
    m_idleTimer->setInterval(0);
    connect(m_idleTimer, &QTimer::timeout, this, [this] { UpdateToolBars(); });
    // Filtering on the application lets the frame see input meant for any widget before that
    // widget handles it.
    qApp->installEventFilter(this);
}

CFrameWnd::~CFrameWnd() {
    qApp->removeEventFilter(this);
    CWinApp* app = CWinApp::AfxGetApp();
    // The application's main-window pointer is cleared only when it names this frame.
    if (app != nullptr && app->m_pMainWnd == this) {
        app->m_pMainWnd = nullptr;
    }
}

bool CFrameWnd::OnCmdMsg(int nID, int nCode, CCmdUI* pCmdUI) {
    if (DispatchOwn(nID, nCode, pCmdUI)) {
        return true;
    }
    CWinApp* app = CWinApp::AfxGetApp();
    return app != nullptr && app->OnCmdMsg(nID, nCode, pCmdUI);
}

bool CFrameWnd::IsCommandEnabled(int nID) {
    CProbeCmdUI probe(nID);
    // The probe goes through the same update route as menu entries, and the enable state it holds
    // afterwards is the answer.
    probe.DoUpdate(this, true);
    return probe.m_bEnabled;
}

bool CFrameWnd::RunCommand(int nID) {
    // Id 0 is what CommandIdOf returns for an untagged action, so such an action never dispatches.
    if (nID == 0 || !IsCommandEnabled(nID)) {
        return false;
    }
    // A command may delete this frame, for example by closing it; the QPointer shows whether the
    // frame still exists before the idle update is asked for.
    QPointer<CFrameWnd> self(this);
    const bool ran = OnCmdMsg(nID, CN_COMMAND, nullptr);
    if (self) {
        RequestIdleUpdate();
    }
    return ran;
}

void CFrameWnd::SetCommandId(QAction* action, int nID) {
    action->setProperty(kCommandProperty, nID);
}

int CFrameWnd::CommandIdOf(const QAction* action) {
    return action == nullptr ? 0 : action->property(kCommandProperty).toInt();
}

QAction* CFrameWnd::CreateCommandAction(int nID, const QString& text, QObject* parent) {
    auto* action = new QAction(text, parent);
    SetCommandId(action, nID);
    QPointer<CFrameWnd> self(this);
    // The id is read when the action fires: SetCommandId may change it after
    // the action was made (a context menu's first entry, for example).
    connect(action, &QAction::triggered, this, [self, action] {
        if (self) {
            self->RunCommand(CommandIdOf(action));
        }
    });
    return action;
}

void CFrameWnd::HookMenu(QMenu* menu) {
    // The qvHooked property keeps aboutToShow from being connected twice, for example when
    // TrackPopupMenu hooks the same context menu again.
    if (menu == nullptr || menu->property("qvHooked").toBool()) {
        return;
    }
    menu->setProperty("qvHooked", true);
    QPointer<QMenu> m(menu);
    connect(menu, &QMenu::aboutToShow, this, [this, m] {
        if (m) {
            UpdateMenu(m);
        }
    });
    // Only sub-menus present now are hooked; a sub-menu added later needs its own HookMenu call,
    // because hooking the parent again returns early.
    for (QAction* a : menu->actions()) {
        if (a->menu() != nullptr) {
            HookMenu(a->menu());
        }
    }
}

void CFrameWnd::UpdateMenu(QMenu* menu) {
    const QList<QAction*> actions = menu->actions();
    for (QAction* a : actions) {
        // Separators, sub-menu entries and untagged actions keep their state.
        if (a->isSeparator() || a->menu() != nullptr || CommandIdOf(a) == 0) {
            continue;
        }
        CMenuCmdUI ui(a);
        ui.DoUpdate(this, true);
    }
}

void CFrameWnd::TrackPopupMenu(QMenu* menu, const QPoint& globalPos) {
    HookMenu(menu);
    menu->popup(globalPos); // aboutToShow runs the update pass
}

bool CFrameWnd::AddAccelerator(const QKeySequence& key, int nID) {
    // A key already bound is refused with false, and the earlier binding stays.
    if (FindAccelerator(key) != nullptr) {
        return false;
    }
    QAction* a = CreateCommandAction(nID, QString(), this);
    a->setShortcut(key);
    // The key works anywhere inside this window, child widgets included, but not in other
    // top-level windows.
    a->setShortcutContext(Qt::WindowShortcut);
    addAction(a);
    m_accelerators.push_back(a);
    return true;
}

QAction* CFrameWnd::FindAccelerator(const QKeySequence& key) const {
    for (QAction* a : m_accelerators) {
        if (a->shortcut() == key) {
            return a;
        }
    }
    return nullptr;
}

void CFrameWnd::AddToolBarForUpdates(QToolBar* toolBar) {
    // A QPointer makes a deleted toolbar read as null, so UpdateToolBars skips it.
    m_toolBars.emplace_back(toolBar);
    RequestIdleUpdate();
}

void CFrameWnd::UpdateToolBars() {
    for (const QPointer<QToolBar>& tb : m_toolBars) {
        if (tb.isNull()) {
            continue;
        }
        const QList<QAction*> actions = tb->actions();
        for (QAction* a : actions) {
            if (CommandIdOf(a) == 0) {
                continue;
            }
            CToolCmdUI ui(a);
            ui.DoUpdate(this, true);
        }
    }
}

void CFrameWnd::RequestIdleUpdate() {
    // An active timer means an update is already pending, so this call adds nothing.
    if (!m_idleTimer->isActive()) {
        m_idleTimer->start();
    }
}

void CFrameWnd::SetTimer(int nIDEvent, int nElapseMs) {
    // operator[] inserts a null entry the first time an id is used; the timer is created then and
    // reused by every later SetTimer with that id.
    QTimer*& t = m_timers[nIDEvent];
    if (t == nullptr) {
        t = new QTimer(this);
        connect(t, &QTimer::timeout, this, [this, nIDEvent] {
            OnTimer(nIDEvent);
            RequestIdleUpdate();
        });
    }
    // Restarting resets the countdown and applies the new interval, and a negative interval
    // becomes 0. Example: SetTimer(1, 500) called twice keeps a single timer, counting 500 ms from
    // the second call.
    t->start(std::max(0, nElapseMs));
}

bool CFrameWnd::KillTimer(int nIDEvent) {
    auto it = m_timers.find(nIDEvent);
    // Returns false both for an unknown id and for a timer already stopped; the stopped QTimer
    // stays in the map for reuse.
    if (it == m_timers.end() || !it->second->isActive()) {
        return false;
    }
    it->second->stop();
    return true;
}

bool CFrameWnd::IsTimerRunning(int nIDEvent) const {
    auto it = m_timers.find(nIDEvent);
    return it != m_timers.end() && it->second->isActive();
}

int CFrameWnd::TimerInterval(int nIDEvent) const {
    auto it = m_timers.find(nIDEvent);
    return it != m_timers.end() && it->second->isActive() ? it->second->interval() : -1;
}

void CFrameWnd::OnTimer(int) {}

void CFrameWnd::OnInputEvent(QObject*, QEvent*) {}

bool CFrameWnd::eventFilter(QObject* watched, QEvent* event) {
    // Only input aimed at widgets is reported and starts an idle update; other objects that
    // receive these event types are ignored.
    if (IsInputEvent(event->type()) && watched->isWidgetType()) {
        OnInputEvent(watched, event);
        RequestIdleUpdate();
    }
    return QMainWindow::eventFilter(watched, event);
}
