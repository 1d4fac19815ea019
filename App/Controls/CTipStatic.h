#pragma once
// Label with a tooltip, an optional hand cursor and a clicked() signal (the
// icon previews of the category dialog and the item options page). One that
// Tab reaches shows when it has the focus and is clicked with Space too.

#include <QLabel>

class CTipStatic : public QLabel {
    Q_OBJECT
public:
    explicit CTipStatic(QWidget* parent = nullptr);

    void SetTooltipText(const QString& text); // empty text: no change
    void SetHandCursor();
    bool HasTooltip() const { return m_bTooltip; }
    bool HasHandCursor() const { return m_bHand; }

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_bTooltip = false;
    bool m_bHand = false;
    bool m_bPressed = false;
};
