#pragma once
// The drop-down list of a CComboEx. It is a child of the combo's parent (so it
// may reach outside the combo) and tells its owner when it loses the focus,
// when Enter or Escape is released in it, when the pointer moves over a row
// and when a row is clicked.

#include <QListWidget>

class CComboEx;

class CPopupListBox : public QListWidget {
public:
    explicit CPopupListBox(QWidget* parent = nullptr);

    CComboEx* owner = nullptr;

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};
