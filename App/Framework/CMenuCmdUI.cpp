/*
 * Applies a command's update state to a menu QAction: its enable state, check mark and text.
 */
#include "CMenuCmdUI.h"

#include "CFrameWnd.h"

#include <QAction>

CMenuCmdUI::CMenuCmdUI(QAction* action) : CCmdUI(CFrameWnd::CommandIdOf(action)), m_action(action) {}

void CMenuCmdUI::Enable(bool bOn) {
    CCmdUI::Enable(bOn);
    m_action->setEnabled(bOn);
}

void CMenuCmdUI::SetCheck(int nCheck) {
    // A zero check also makes the entry uncheckable, so it shows no check mark at all.
    m_action->setCheckable(nCheck != 0);
    m_action->setChecked(nCheck != 0);
}

void CMenuCmdUI::SetText(const QString& text) {
    if (m_action->text() != text) {
        m_action->setText(text);
    }
}
