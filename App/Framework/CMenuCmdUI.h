#pragma once
// Update object of a menu entry (a QAction in a QMenu): text, enable, check.
// The text may carry a tab followed by the shortcut text ("Save\tCtrl+S");
// the menu shows the part after the tab right-aligned.

#include "CCmdUI.h"

class QAction;

class CMenuCmdUI : public CCmdUI {
public:
    explicit CMenuCmdUI(QAction* action);
    void Enable(bool bOn = true) override;
    void SetCheck(int nCheck = 1) override;
    void SetText(const QString& text) override;

private:
    QAction* m_action;
};
