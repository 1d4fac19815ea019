#include "CPictureWnd.h"

#include "KitImage.h"

#include <QImage>
#include <QPainter>

CPictureWnd::CPictureWnd(std::unique_ptr<KitImage> picture, QWidget* parent)
    : QWidget(parent), m_pPicture(std::move(picture)) {
    setObjectName(QStringLiteral("picture32838"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    resize(PictureWidth(), PictureHeight());
}

CPictureWnd::~CPictureWnd() = default;

int CPictureWnd::PictureWidth() const {
    return m_pPicture && m_pPicture->isValid() ? m_pPicture->getWidth() : 0;
}

int CPictureWnd::PictureHeight() const {
    return m_pPicture && m_pPicture->isValid() ? m_pPicture->getHeight() : 0;
}

void CPictureWnd::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_scaled = QPixmap(); // made again at the next paint
}

void CPictureWnd::paintEvent(QPaintEvent*) {
    if (PictureWidth() == 0 || PictureHeight() == 0 || width() <= 0 || height() <= 0) {
        return;
    }
    if (m_scaled.isNull() || m_scaled.size() != size()) {
        // The pixels are wrapped, not copied; only the stretched copy is new.
        const QImage wrapped(m_pPicture->getPixels(), m_pPicture->getWidth(), m_pPicture->getHeight(),
                             m_pPicture->getStride(), QImage::Format_RGBA8888);
        m_scaled =
            QPixmap::fromImage(wrapped.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        ++m_nScaleCount;
    }
    QPainter p(this);
    p.drawPixmap(0, 0, m_scaled);
}
