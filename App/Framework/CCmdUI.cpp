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
    if (bDisableIfNoHandler && !m_bEnableChanged) {
        const bool hasHandler = pTarget->OnCmdMsg(m_nID, CN_COMMAND_QUERY, nullptr);
        Enable(hasHandler);
    }
    return accepted;
}
