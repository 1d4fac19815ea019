#include "CListToolButtons.h"

#include "LangText.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>

namespace CListToolButtons {

QIcon Bitmap(int id) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (id) {
    case kAdd:
        p.fillRect(QRect(7, 2, 3, 13), QColor(0x2e, 0x7d, 0x32));
        p.fillRect(QRect(2, 7, 13, 3), QColor(0x2e, 0x7d, 0x32));
        break;
    case kDelete:
        p.setPen(QPen(QColor(0xc6, 0x28, 0x28), 2.6));
        p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
        break;
    case kUp:
    case kDown: {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x15, 0x65, 0xc0));
        const bool up = id == kUp;
        const QPointF tri[3] = {QPointF(8, up ? 2 : 14), QPointF(2, up ? 10 : 6), QPointF(14, up ? 10 : 6)};
        p.drawPolygon(tri, 3);
        p.drawRect(QRectF(6, up ? 9 : 2, 4, 5));
        break;
    }
    default:
        break;
    }
    return QIcon(pm);
}

CTipButton* Make(int bitmapId, const char16_t* tooltipKey, QWidget* parent) {
    auto* button = new CTipButton(parent);
    button->setIcon(Bitmap(bitmapId));
    button->setIconSize(QSize(16, 16));
    button->setFixedSize(24, 24);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
    button->SetArrowCursor();
    button->SetTooltipText(GetLangText(tooltipKey).remove(QLatin1Char('&')));
    return button;
}

} // namespace CListToolButtons
