/*
 * Applies a command's update state to a toolbar QAction.
 */
#include "CToolCmdUI.h"

#include "CFrameWnd.h"

#include <QAction>

CToolCmdUI::CToolCmdUI(QAction* action) : CCmdUI(CFrameWnd::CommandIdOf(action)), m_action(action) {}

void CToolCmdUI::Enable(bool bOn) {
    CCmdUI::Enable(bOn);
    // The QAction setters are called only when the state differs.
    if (m_action->isEnabled() != bOn) {
        m_action->setEnabled(bOn);
    }
}

void CToolCmdUI::SetCheck(int nCheck) {
    const bool on = nCheck != 0;
    // A check value of 0 also makes the action non-checkable, and any nonzero value makes it
    // checkable and checked.
    if (m_action->isCheckable() != on) {
        m_action->setCheckable(on);
    }
    if (m_action->isChecked() != on) {
        m_action->setChecked(on);
    }
}

void CToolCmdUI::SetText(const QString&) {}
