#include "CFontSample.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

CFontSample::CFontSample(QWidget* parent) : QLabel(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QSize CFontSample::sizeHint() const {
    return minimumSize();
}

QSize CFontSample::minimumSizeHint() const {
    return minimumSize();
}

QSizeF CFontSample::TextSize() const {
    const QFontMetricsF fm(font());
    const QRectF ink = fm.boundingRect(text()); // with the overhang of an italic face
    return {std::max<qreal>(1, std::max(fm.horizontalAdvance(text()), ink.width())),
            std::max<qreal>(1, std::max(fm.height(), ink.height()))};
}

qreal CFontSample::SampleScale() const {
    const QRect room = contentsRect().adjusted(2, 2, -2, -2);
    const QSizeF size = TextSize();
    return std::min({qreal(1), room.width() / size.width(), room.height() / size.height()});
}

QRectF CFontSample::SampleRect() const {
    const QSizeF size = TextSize() * SampleScale();
    const QPointF centre = QRectF(contentsRect()).center();
    return {centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height()};
}

void CFontSample::paintEvent(QPaintEvent*) {
    QPainter p(this);
    drawFrame(&p);
    p.setClipRect(contentsRect());
    p.setFont(font());
    p.setPen(palette().color(foregroundRole()));
    const qreal scale = SampleScale();
    const QRectF r = SampleRect();
    p.translate(r.topLeft());
    p.scale(scale, scale);
    p.drawText(QRectF(0, 0, r.width() / scale, r.height() / scale), Qt::AlignCenter | Qt::TextSingleLine,
               text());
}
