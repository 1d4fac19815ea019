#include "CResources.h"

#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <array>

namespace {
const std::array<const char*, CResources::kIconCount> kIconNames = {
#include "IconNames.inc"
};

QPixmap Disabled(const QPixmap& src) {
    // Grey, lighter and half transparent, like the system's disabled images.
    QImage img = src.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = line[x];
            const int g = 128 + qGray(p) / 2;
            line[x] = qRgba(g, g, g, qAlpha(p) / 2);
        }
    }
    return QPixmap::fromImage(img);
}
} // namespace

void CResources::Init() {
    Q_INIT_RESOURCE(app);
}

QString CResources::IconPath(int index) {
    if (index < 0 || index >= kIconCount) {
        return {};
    }
    return QStringLiteral(":/icons/icon_%1.svg").arg(index, 3, 10, QLatin1Char('0'));
}

QString CResources::IconName(int index) {
    if (index < 0 || index >= kIconCount) {
        return {};
    }
    return QString::fromLatin1(kIconNames[static_cast<size_t>(index)]);
}

QPixmap CResources::RenderSvg(const QString& resourcePath, QSize size) {
    QSvgRenderer renderer(resourcePath);
    if (!renderer.isValid() || size.isEmpty()) {
        return {};
    }
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p);
    p.end();
    return QPixmap::fromImage(img);
}

namespace {
QHash<quint64, QPixmap>& IconCache() {
    static QHash<quint64, QPixmap> cache;
    return cache;
}

// Pixmaps must not outlive the application object: drop them as it goes.
void ClearIconCache() {
    IconCache().clear();
}
} // namespace

QPixmap CResources::IconPixmap(int index, int size) {
    static const bool cleanupRegistered = [] {
        qAddPostRoutine(ClearIconCache);
        return true;
    }();
    (void)cleanupRegistered;
    QHash<quint64, QPixmap>& cache = IconCache();
    const QString path = IconPath(index);
    if (path.isEmpty() || size <= 0) {
        return {};
    }
    const quint64 key = (quint64(index) << 32) | quint32(size);
    auto it = cache.constFind(key);
    if (it != cache.constEnd()) {
        return *it;
    }
    QPixmap pm = RenderSvg(path, QSize(size, size));
    cache.insert(key, pm);
    return pm;
}

QIcon CResources::Icon(int index) {
    QIcon icon;
    if (IconPath(index).isEmpty()) {
        return icon;
    }
    icon.addPixmap(IconPixmap(index, 16));
    icon.addPixmap(IconPixmap(index, 32));
    return icon;
}

QPixmap CResources::ToolbarImage(int index, bool disabled) {
    if (index < 0 || index >= kToolbarImageCount) {
        return {};
    }
    const QPixmap normal = RenderSvg(
        QStringLiteral(":/toolbar/tb_%1.svg").arg(index, 2, 10, QLatin1Char('0')), kToolbarImageSize);
    return disabled ? Disabled(normal) : normal;
}

QPixmap CResources::ToolbarStrip(bool disabled) {
    QPixmap strip(kToolbarImageSize.width() * kToolbarImageCount, kToolbarImageSize.height());
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    for (int i = 0; i < kToolbarImageCount; ++i) {
        p.drawPixmap(i * kToolbarImageSize.width(), 0, ToolbarImage(i, disabled));
    }
    return strip;
}

QIcon CResources::FrameIcon() {
    QIcon icon;
    for (int s : {16, 24, 32, 48, 64, 128}) {
        icon.addPixmap(RenderSvg(QStringLiteral(":/app/quorvane.svg"), QSize(s, s)));
    }
    return icon;
}
