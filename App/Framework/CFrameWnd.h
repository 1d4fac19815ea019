#pragma once
// Frame window base: menus, accelerators, toolbars and timers on top of the
// command routing.
//
// Commands reach the frame as QActions that carry a command id
// (SetCommandId / CommandIdOf). CreateCommandAction makes such an action and
// connects it to RunCommand, which first asks the route for the command's
// state and runs the command only when that leaves it enabled (so a disabled
// accelerator or a stale toolbar button does nothing).
//
//  - Menus: put actions from CreateCommandAction into a QMenu and HookMenu()
//    it; every time the menu (or one of its sub-menus) opens its entries get
//    an update pass with CMenuCmdUI (text, enable, check); an entry no target
//    handles is disabled. TrackPopupMenu shows a context menu the same way.
//  - Accelerators: AddAccelerator(key, id) binds a key for the whole window;
//    the first binding of a key wins.
//  - Toolbars: AddToolBarForUpdates(toolbar) registers a toolbar whose command
//    actions get an update pass with CToolCmdUI when the program is idle.
//    RequestIdleUpdate() asks for one (coalesced; input events and commands
//    ask by themselves); UpdateToolBars() runs one at once.
//  - Timers: SetTimer(id, ms) starts or restarts a repeating timer that calls
//    OnTimer(id); KillTimer stops it. Convert option minutes with
//    CTimerScale::MinutesToMs so tests can run them fast.
//  - OnInputEvent: called for every user input event anywhere in the program
//    (keys, mouse buttons, moves and wheel, window activation), before the
//    widget sees it.
//
// Routing (OnCmdMsg): this frame's own table, then the application. A frame
// with panes overrides it to offer the command to its splitter first.

#include "CCmdTarget.h"

#include <QKeySequence>
#include <QMainWindow>
#include <QPointer>

#include <map>
#include <vector>

class QAction;
class QMenu;
class QTimer;
class QToolBar;

class CFrameWnd : public QMainWindow, public CCmdTarget {
public:
    explicit CFrameWnd(QWidget* parent = nullptr);
    ~CFrameWnd() override;

    bool OnCmdMsg(int nID, int nCode, CCmdUI* pCmdUI) override;

    // Runs nID when its update pass leaves it enabled; true when a handler ran.
    bool RunCommand(int nID);
    // Whether the update pass leaves nID enabled (as RunCommand checks it).
    bool IsCommandEnabled(int nID);

    static void SetCommandId(QAction* action, int nID);
    static int CommandIdOf(const QAction* action); // 0 when the action has none

    QAction* CreateCommandAction(int nID, const QString& text, QObject* parent);
    void HookMenu(QMenu* menu);
    void UpdateMenu(QMenu* menu);
    void TrackPopupMenu(QMenu* menu, const QPoint& globalPos);

    bool AddAccelerator(const QKeySequence& key, int nID);
    QAction* FindAccelerator(const QKeySequence& key) const;

    void AddToolBarForUpdates(QToolBar* toolBar);
    void UpdateToolBars();
    void RequestIdleUpdate();

    void SetTimer(int nIDEvent, int nElapseMs);
    bool KillTimer(int nIDEvent);
    bool IsTimerRunning(int nIDEvent) const;
    int TimerInterval(int nIDEvent) const; // -1 when not running
    virtual void OnTimer(int nIDEvent);

protected:
    virtual void OnInputEvent(QObject* watched, QEvent* event);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<QPointer<QToolBar>> m_toolBars;
    std::map<int, QTimer*> m_timers;
    std::vector<QAction*> m_accelerators;
    QTimer* m_idleTimer;
};
