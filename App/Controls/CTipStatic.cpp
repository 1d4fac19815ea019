#include "CTipStatic.h"

#include <QMouseEvent>

CTipStatic::CTipStatic(QWidget* parent) : QLabel(parent) {}

void CTipStatic::SetTooltipText(const QString& text) {
    if (text.isEmpty()) {
        return;
    }
    m_bTooltip = true;
    setToolTip(text);
}

void CTipStatic::SetHandCursor() {
    m_bHand = true;
    setCursor(Qt::PointingHandCursor);
}

void CTipStatic::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_bPressed = true;
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void CTipStatic::mouseReleaseEvent(QMouseEvent* event) {
    const bool wasPressed = m_bPressed;
    m_bPressed = false;
    if (event->button() == Qt::LeftButton && wasPressed && rect().contains(event->position().toPoint())) {
        event->accept();
        Q_EMIT clicked();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}
