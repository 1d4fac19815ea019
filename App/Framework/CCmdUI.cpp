#include "CCmdUI.h"

#include "CCmdTarget.h"

CCmdUI::~CCmdUI() = default;

void CCmdUI::Enable(bool) {
    m_bEnableChanged = true;
}

void CCmdUI::SetCheck(int) {}

void CCmdUI::SetText(const QString&) {}

bool CCmdUI::DoUpdate(CCmdTarget* pTarget, bool bDisableIfNoHandler) {
    if (m_nID == 0 || pTarget == nullptr) {
        return true; // separators and unrouted entries are left alone
    }
    m_bEnableChanged = false;
    m_bContinueRouting = false;
    const bool accepted = pTarget->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this);
    if (bDisableIfNoHandler) {
        // An update handler may disable a command, never enable one that
        // nobody would run: an enabled entry always does something.
        const bool hasHandler = pTarget->OnCmdMsg(m_nID, CN_COMMAND_QUERY, nullptr);
        if (!hasHandler) {
            Enable(false);
            // Nobody handles it and nobody updated it: it cannot be on
            // either (a toggle whose view has gone must not stay pressed).
            if (!accepted) {
                SetCheck(0);
            }
        } else if (!m_bEnableChanged) {
            Enable(true);
        }
    }
    return accepted;
}
