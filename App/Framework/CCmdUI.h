#pragma once
// Update object of one command: the update handlers set the state of a menu
// entry, a toolbar button or a test probe through it.
//
// A handler calls Enable(), SetCheck(), SetText() and, to let the next target
// decide, ContinueRouting(). DoUpdate() runs the whole pass the way the frame
// does for menus and the toolbar:
//   1. offer CN_UPDATE_COMMAND_UI along the target's route;
//   2. with bDisableIfNoHandler, ask the route for a command handler: with
//      none the entry is disabled, whatever the update handlers said (they can
//      disable a command, never enable one that nobody runs); with one, an
//      entry no update handler touched is enabled.
// Subclasses: CMenuCmdUI (text, enable, check), CToolCmdUI (enable, check;
// text ignored), CProbeCmdUI (records what the handlers did, for tests and for
// the frame's "may this command run" check).

#include "AfxTypes.h"

#include <QString>

class CCmdTarget;

class CCmdUI {
public:
    explicit CCmdUI(int nID = 0) : m_nID(nID) {}
    virtual ~CCmdUI();

    virtual void Enable(bool bOn = true);
    // 0 unchecked, 1 checked (2 indeterminate is shown as checked).
    virtual void SetCheck(int nCheck = 1);
    virtual void SetText(const QString& text);
    void ContinueRouting() { m_bContinueRouting = true; }

    // Runs the update pass for m_nID against pTarget's route. Returns true when
    // an update handler accepted.
    bool DoUpdate(CCmdTarget* pTarget, bool bDisableIfNoHandler);

    int m_nID;
    bool m_bEnableChanged = false;   // some handler called Enable()
    bool m_bContinueRouting = false; // set by ContinueRouting(), read by the dispatcher
};
