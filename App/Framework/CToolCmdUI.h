#pragma once
// Update object of a toolbar button: enable and check only. The button's label
// is owned by the toolbar rebuild, so SetText() is ignored here.

#include "CCmdUI.h"

class QAction;

class CToolCmdUI : public CCmdUI {
public:
    explicit CToolCmdUI(QAction* action);
    void Enable(bool bOn = true) override;
    void SetCheck(int nCheck = 1) override;
    void SetText(const QString& text) override;

private:
    QAction* m_action;
};
