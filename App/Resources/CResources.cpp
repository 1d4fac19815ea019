/*
 * Turns the program's SVG resources into pixmaps and keeps them in two process-wide hashes: icons
 * keyed by index and size, and toolbar images keyed by twice the index, plus one for the disabled
 * form. PrepareImages can start a std::async task that renders every toolbar image, and every icon
 * at 16 and 32 pixels, as QImages. The first cache miss after that waits for the task and turns
 * its images into pixmaps on the calling thread (Cached, then TakePrepared). A miss the task does
 * not serve renders just that picture. A post routine, registered once, empties the caches as the
 * application object goes away.
 */
#include "CResources.h"

#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <array>
#include <future>
#include <system_error>
#include <vector>

namespace {
// IconName indexes this array only after its range check, so the included list must hold exactly
// kIconCount entries.
const std::array<const char*, CResources::kIconCount> kIconNames = {
#include "IconNames.inc"
};

QImage Disabled(const QImage& src) {
    // Grey, lighter and half transparent, like the system's disabled images.
    QImage img = src.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = line[x];
            // The grey is halved and lifted into 128..255: grey 0 becomes 128, grey 200 becomes
            // 228 and 255 stays 255; alpha 255 becomes 127.
            const int g = 128 + qGray(p) / 2;
            line[x] = qRgba(g, g, g, qAlpha(p) / 2);
        }
    }
    return img;
}

// A null image stands for a resource that did not load or an empty size; callers test isNull to
// skip it.
QImage RenderSvgImage(const QString& resourcePath, QSize size) {
    QSvgRenderer renderer(resourcePath);
    if (!renderer.isValid() || size.isEmpty()) {
        return {};
    }
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage's pixels are uninitialised, so they are cleared to transparent before painting.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p);
    p.end();
    return img;
}

QString ToolbarPath(int index) {
    // The index is zero-padded to two digits, so 7 gives tb_07.svg.
    return QStringLiteral(":/toolbar/tb_%1.svg").arg(index, 2, 10, QLatin1Char('0'));
}

constexpr int kIconSizes[] = {16, 32};

quint64 IconKey(int index, int size) {
    // The index fills the high 32 bits and the size the low 32, so (2, 16) and (2, 32) are
    // distinct keys.
    return (quint64(index) << 32) | quint32(size);
}

// Pictures drawn once, by icon index and size, and by toolbar image (twice
// the index, one more when disabled).
QHash<quint64, QPixmap>& IconCache() {
    static QHash<quint64, QPixmap> cache;
    return cache;
}
QHash<int, QPixmap>& ToolbarCache() {
    static QHash<int, QPixmap> cache;
    return cache;
}

// What PrepareImages draws on its thread: every toolbar image, then every
// icon in both sizes.
struct Prepared {
    std::vector<QImage> toolbar;            // by toolbar cache key
    std::vector<std::vector<QImage>> icons; // by size, then index
};
// valid() is the "drawing still to be taken over" test used everywhere. It is false when no task
// was started, after get() in TakePrepared, and after ClearCaches resets it.
std::future<Prepared>& PreparedImages() {
    static std::future<Prepared> images;
    return images;
}

// Toolbar images are pushed in normal/disabled pairs, so vector position k equals the ToolbarImage
// key index * 2 + disabled. Icon vectors follow kIconSizes, which TakePrepared reads back by the
// same position.
Prepared Prepare() {
    Prepared out;
    for (int i = 0; i < CResources::kToolbarImageCount; ++i) {
        out.toolbar.push_back(RenderSvgImage(ToolbarPath(i), CResources::kToolbarImageSize));
        out.toolbar.push_back(Disabled(out.toolbar.back()));
    }
    for (const int size : kIconSizes) {
        out.icons.emplace_back();
        for (int i = 0; i < CResources::kIconCount; ++i) {
            out.icons.back().push_back(RenderSvgImage(CResources::IconPath(i), QSize(size, size)));
        }
    }
    return out;
}

// Takes over what the thread drew (waiting for it), as pixmaps, which only
// the application's thread may make.
void TakePrepared() {
    std::future<Prepared>& images = PreparedImages();
    // Returns at once when no task was started or its images were already taken.
    if (!images.valid()) {
        return;
    }
    // get() blocks until Prepare returns and leaves the future invalid, so one task's images are
    // taken over at most once.
    const Prepared p = images.get();
    for (size_t k = 0; k < p.toolbar.size(); ++k) {
        // Null images are not stored, so a later look-up falls through to drawing that picture on
        // demand.
        if (!p.toolbar[k].isNull()) {
            ToolbarCache().insert(static_cast<int>(k), QPixmap::fromImage(p.toolbar[k]));
        }
    }
    for (size_t s = 0; s < p.icons.size(); ++s) {
        for (size_t i = 0; i < p.icons[s].size(); ++i) {
            if (!p.icons[s][i].isNull()) {
                IconCache().insert(IconKey(static_cast<int>(i), kIconSizes[s]),
                                   QPixmap::fromImage(p.icons[s][i]));
            }
        }
    }
}

// Pixmaps must not outlive the application object: drop them as it goes
// (after the drawing thread, if it still runs).
void ClearCaches() {
    if (PreparedImages().valid()) {
        // Waits for the task so it never runs on after the caches it feeds are cleared; resetting
        // the future marks nothing as pending.
        PreparedImages().wait();
        PreparedImages() = {};
    }
    IconCache().clear();
    ToolbarCache().clear();
}

// The cached picture, else the one drawn ahead, else draw()'s, kept.
template <class Key, class Draw> QPixmap Cached(QHash<Key, QPixmap>& cache, Key key, Draw draw) {
    auto it = cache.constFind(key);
    // Only a miss while a task is pending waits for it; a hit never blocks.
    if (it == cache.constEnd() && PreparedImages().valid()) {
        TakePrepared();
        it = cache.constFind(key);
    }
    if (it != cache.constEnd()) {
        return *it;
    }
    // The result is stored even when null, so a resource that fails is not rendered again.
    const QPixmap pm = draw();
    cache.insert(key, pm);
    return pm;
}

void RegisterCleanup() {
    // A function-local static is initialised once, so ClearCaches is added a single time however
    // many look-ups call this.
    static const bool registered = [] {
        qAddPostRoutine(ClearCaches);
        return true;
    }();
    (void)registered;
}
} // namespace

void CResources::Init() {
    Q_INIT_RESOURCE(app);
}

void CResources::PrepareImages() {
    RegisterCleanup();
    // A pending task or a filled toolbar cache means the pictures are already on their way or
    // already taken.
    if (PreparedImages().valid() || !ToolbarCache().isEmpty()) {
        return;
    }
    try {
        // std::async with launch::async throws std::system_error when no thread can be started;
        // the future then stays invalid.
        PreparedImages() = std::async(std::launch::async, Prepare);
    } catch (const std::system_error&) {
        // No thread: each picture is drawn when it is first asked for.
    }
}

QString CResources::IconPath(int index) {
    // The empty result doubles as the range test in IconPixmap and Icon.
    if (index < 0 || index >= kIconCount) {
        return {};
    }
    // Three zero-padded digits, so index 5 gives icon_005.svg.
    return QStringLiteral(":/icons/icon_%1.svg").arg(index, 3, 10, QLatin1Char('0'));
}

QString CResources::IconName(int index) {
    if (index < 0 || index >= kIconCount) {
        return {};
    }
    return QString::fromLatin1(kIconNames[static_cast<size_t>(index)]);
}

QPixmap CResources::RenderSvg(const QString& resourcePath, QSize size) {
    return QPixmap::fromImage(RenderSvgImage(resourcePath, size));
}

QPixmap CResources::IconPixmap(int index, int size) {
    RegisterCleanup();
    const QString path = IconPath(index);
    // Sizes of 0 or less are rejected before the size is cast into IconKey.
    if (path.isEmpty() || size <= 0) {
        return {};
    }
    // Sizes other than 16 and 32 are never in the prepared set and are drawn on demand, though any
    // miss still takes over the prepared images first.
    return Cached(IconCache(), IconKey(index, size), [&] { return RenderSvg(path, QSize(size, size)); });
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
    RegisterCleanup();
    // Key example: index 3 disabled gives 3 * 2 + 1 = 7, the same position Prepare gave it.
    return Cached(ToolbarCache(), index * 2 + (disabled ? 1 : 0), [&] {
        const QImage normal = RenderSvgImage(ToolbarPath(index), kToolbarImageSize);
        return QPixmap::fromImage(disabled ? Disabled(normal) : normal);
    });
}

QPixmap CResources::ToolbarStrip(bool disabled) {
    // 14 images of 42 x 35 make a 588 x 35 strip, with image n at x = 42 * n; a null image leaves
    // its slot transparent.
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
    // Drawn at six sizes on every call; nothing here is cached.
    for (int s : {16, 24, 32, 48, 64, 128}) {
        icon.addPixmap(RenderSvg(QStringLiteral(":/app/quorvane.svg"), QSize(s, s)));
    }
    return icon;
}
