#pragma once
// Update object that only records what the handlers did. Tests use it to ask
// for a command's state; the frame uses it to decide whether a menu,
// accelerator or toolbar command may run.

#include "CCmdUI.h"

class CProbeCmdUI : public CCmdUI {
public:
    explicit CProbeCmdUI(int nID) : CCmdUI(nID) {}
    void Enable(bool bOn = true) override;
    void SetCheck(int nCheck = 1) override;
    void SetText(const QString& text) override;

    bool m_bEnabled = true; // as the entry would show after the pass
    int m_nCheck = 0;
    bool m_bTextSet = false;
    QString m_strText;
};
