// Every icon renders at both sizes; the sheet is kept for a person to look at
// (artifacts/icons.png in the build folder).

#include "GuiTest.h"

#include "CResources.h"

#include <QDir>
#include <QImage>
#include <QPainter>

namespace {
using IconsTest = GuiTest;

int OpaquePixels(const QPixmap& pm) {
    const QImage img = pm.toImage().convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            n += qAlpha(img.pixel(x, y)) > 128 ? 1 : 0;
        }
    }
    return n;
}

TEST_F(IconsTest, AllIconsRenderAtBothSizesIntoOneSheet) {
    constexpr int kCols = 10;
    constexpr int kCell = 56;
    const int rows = (CResources::kIconCount + kCols - 1) / kCols;
    QImage sheet(kCols * kCell, rows * kCell + 50, QImage::Format_ARGB32);
    sheet.fill(QColor(0xF4, 0xF6, 0xF8));
    QPainter p(&sheet);
    QFont small = p.font();
    small.setPixelSize(8);
    p.setFont(small);
    for (int i = 0; i < CResources::kIconCount; ++i) {
        const QPixmap big = CResources::IconPixmap(i, 32);
        const QPixmap tiny = CResources::IconPixmap(i, 16);
        ASSERT_EQ(big.size(), QSize(32, 32)) << i;
        ASSERT_EQ(tiny.size(), QSize(16, 16)) << i;
        // Each icon covers a fair part of its square at both sizes.
        EXPECT_GT(OpaquePixels(big), 32 * 32 / 8) << i << " " << CResources::IconName(i).toStdString();
        EXPECT_GT(OpaquePixels(tiny), 16 * 16 / 10) << i << " " << CResources::IconName(i).toStdString();
        EXPECT_FALSE(CResources::IconName(i).isEmpty());
        const int x = (i % kCols) * kCell;
        const int y = (i / kCols) * kCell;
        p.drawPixmap(x + 2, y + 2, big);
        p.drawPixmap(x + 36, y + 2, tiny);
        p.drawText(QRect(x, y + 36, kCell, 18), Qt::AlignCenter, QString::number(i));
    }
    const QPixmap strip = CResources::ToolbarStrip(false);
    const QPixmap disabled = CResources::ToolbarStrip(true);
    EXPECT_EQ(strip.size(), QSize(42 * 14, 35));
    for (int i = 0; i < CResources::kToolbarImageCount; ++i) {
        EXPECT_GT(OpaquePixels(CResources::ToolbarImage(i, false)), 42 * 35 / 10) << "toolbar " << i;
    }
    p.drawPixmap(0, rows * kCell - 2,
                 strip.scaled(strip.width() * (kCols * kCell) / strip.width() / 2, 26, Qt::KeepAspectRatio,
                              Qt::SmoothTransformation));
    p.drawPixmap(kCols * kCell / 2, rows * kCell - 2,
                 disabled.scaled(kCols * kCell / 2, 26, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    p.drawPixmap(0, rows * kCell + 24, CResources::FrameIcon().pixmap(24, 24));
    p.end();
    QDir().mkpath(QStringLiteral(QV_ARTIFACT_DIR));
    EXPECT_TRUE(sheet.save(QStringLiteral(QV_ARTIFACT_DIR "/icons.png")));
    EXPECT_FALSE(CResources::FrameIcon().isNull());
}

// Drawn ahead on a second thread (as the program's start does), every icon
// and toolbar image is the picture drawn when asked for.
TEST_F(IconsTest, PicturesDrawnAheadAreThoseDrawnWhenAsked) {
    CResources::PrepareImages();
    auto same = [](const QPixmap& a, const QPixmap& b) {
        return a.toImage().convertToFormat(QImage::Format_ARGB32) ==
               b.toImage().convertToFormat(QImage::Format_ARGB32);
    };
    for (int i = 0; i < CResources::kIconCount; ++i) {
        for (const int size : {16, 32}) {
            EXPECT_TRUE(same(CResources::IconPixmap(i, size),
                             CResources::RenderSvg(CResources::IconPath(i), QSize(size, size))))
                << i << " " << size;
        }
    }
    for (int i = 0; i < CResources::kToolbarImageCount; ++i) {
        const QPixmap normal =
            CResources::RenderSvg(QStringLiteral(":/toolbar/tb_%1.svg").arg(i, 2, 10, QLatin1Char('0')),
                                  CResources::kToolbarImageSize);
        EXPECT_TRUE(same(CResources::ToolbarImage(i, false), normal)) << i;
        // Disabled: grey, lighter and half transparent.
        QImage grey = normal.toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < grey.height(); ++y) {
            for (int x = 0; x < grey.width(); ++x) {
                const QRgb p = grey.pixel(x, y);
                const int g = 128 + qGray(p) / 2;
                grey.setPixel(x, y, qRgba(g, g, g, qAlpha(p) / 2));
            }
        }
        EXPECT_TRUE(same(CResources::ToolbarImage(i, true), QPixmap::fromImage(grey))) << i;
    }
}

TEST_F(IconsTest, OutOfRangeIndicesGiveNothing) {
    for (int i : {-1, CResources::kIconCount, 100000}) {
        EXPECT_TRUE(CResources::IconPixmap(i, 16).isNull()) << i;
        EXPECT_TRUE(CResources::Icon(i).isNull()) << i;
        EXPECT_TRUE(CResources::IconPath(i).isEmpty()) << i;
    }
    EXPECT_TRUE(CResources::ToolbarImage(14, false).isNull());
    EXPECT_EQ(CResources::IconName(CResources::kIconArchiveRoot), QStringLiteral("Archive"));
    EXPECT_EQ(CResources::IconName(CResources::kIconAttachedFile), QStringLiteral("Attached file"));
}
} // namespace
