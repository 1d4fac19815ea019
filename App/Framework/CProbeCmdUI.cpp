/*
 * Records the enable, check and text calls so that callers can read a command's state afterwards.
 */
#include "CProbeCmdUI.h"

void CProbeCmdUI::Enable(bool bOn) {
    CCmdUI::Enable(bOn);
    m_bEnabled = bOn;
}

void CProbeCmdUI::SetCheck(int nCheck) {
    m_nCheck = nCheck;
}

void CProbeCmdUI::SetText(const QString& text) {
    m_bTextSet = true;
    m_strText = text;
}
