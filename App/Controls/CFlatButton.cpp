#include "CFlatButton.h"

#include <QStyleOptionFocusRect>
#include <QStylePainter>

CFlatButton::CFlatButton(QWidget* parent) : CFlatButton(QString(), parent) {}

CFlatButton::CFlatButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setFlat(true);
}

void CFlatButton::paintEvent(QPaintEvent* e) {
    QPushButton::paintEvent(e);
    PaintFocus(*this);
}

void CFlatButton::PaintFocus(QPushButton& button) {
    if (!button.hasFocus()) {
        return;
    }
    QStylePainter p(&button);
    QStyleOptionFocusRect focus;
    focus.initFrom(&button);
    // Shown whether the focus came by key or by click, as on a dialog frame.
    focus.state |= QStyle::State_KeyboardFocusChange;
    focus.backgroundColor = button.palette().color(QPalette::Button);
    focus.rect = button.rect().adjusted(1, 1, -1, -1);
    p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
}
