#pragma once
// Push button with its own tooltip and cursor (a pointing hand unless
// SetArrowCursor was called). The tooltip exists only after the first
// SetTooltipText with a non-empty text. Flat (the item panes' bars), it
// shows the focus as a CFlatButton does.

#include <QPushButton>

class CTipButton : public QPushButton {
public:
    explicit CTipButton(QWidget* parent = nullptr);
    explicit CTipButton(const QString& text, QWidget* parent = nullptr);

    void SetTooltipText(const QString& text); // empty text: no change
    void SetArrowCursor();
    bool HasTooltip() const { return m_bTooltip; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    bool m_bTooltip = false;
};
