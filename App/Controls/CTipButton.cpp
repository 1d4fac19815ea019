#include "CTipButton.h"

#include "CFlatButton.h"

CTipButton::CTipButton(QWidget* parent) : CTipButton(QString(), parent) {}

CTipButton::CTipButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setCursor(Qt::PointingHandCursor);
}

void CTipButton::SetTooltipText(const QString& text) {
    if (text.isEmpty()) {
        return;
    }
    m_bTooltip = true;
    setToolTip(text);
}

void CTipButton::SetArrowCursor() {
    setCursor(Qt::ArrowCursor);
}

void CTipButton::paintEvent(QPaintEvent* e) {
    QPushButton::paintEvent(e);
    if (isFlat()) {
        CFlatButton::PaintFocus(*this);
    }
}
