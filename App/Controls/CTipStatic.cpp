#include "CTipStatic.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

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

void CTipStatic::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier &&
        (focusPolicy() & Qt::TabFocus)) {
        event->accept();
        Q_EMIT clicked();
        return;
    }
    QLabel::keyPressEvent(event);
}

void CTipStatic::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (!hasFocus()) {
        return;
    }
    QPainter p(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = contentsRect().adjusted(1, 1, -1, -1);
    option.backgroundColor = palette().color(backgroundRole());
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
}
