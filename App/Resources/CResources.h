#pragma once
// The program's compiled-in pictures (App/Resources/app.qrc).
//
// Icons: 93 SVG icons, index n standing for icon resource 491 + n. Archives
// store these indices in categories and items, so the order is fixed for
// good: append new icons at the end, never reorder. Named indices: 0 form,
// 1 category folder, 2 item, 15 attached file, 49 archive root; IconName(n)
// gives every icon's English name.
//
// Toolbar: a strip of 14 images of 42 x 35 pixels (bitmap resources 153,
// normal, and 154, disabled), image n at x = 42 * n:
//   0 new item, 1 new category, 2 save, 3 up one level, 4 list display modes,
//   5 properties, 6 delete, 7 edit item, 8 field placement, 9 lock (archive
//   unlocked), 10 unlock (archive locked), 11 find, 12 show/hide password,
//   13 add file.

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

class CResources {
public:
    static constexpr int kIconCount = 93;
    static constexpr int kFirstIconResource = 491;
    static constexpr int kIconForm = 0;
    static constexpr int kIconCategory = 1;
    static constexpr int kIconItem = 2;
    static constexpr int kIconAttachedFile = 15;
    static constexpr int kIconArchiveRoot = 49;
    static constexpr int kToolbarImageCount = 14;
    static constexpr QSize kToolbarImageSize{42, 35};

    // Registers the compiled-in resources; call once before anything below.
    static void Init();
    // Starts drawing every icon and toolbar image on a second thread, for
    // the first look-ups to take over (the window needs them only once the
    // archive is open); nothing when they are drawn already. Needs the
    // application object.
    static void PrepareImages();

    static QString IconPath(int index); // empty for an index out of range
    static QString IconName(int index);
    // The icon drawn at size x size pixels (16 and 32 are the program's sizes);
    // a null pixmap for an index out of range.
    static QPixmap IconPixmap(int index, int size);
    // Both sizes; an empty icon for an index out of range.
    static QIcon Icon(int index);

    static QPixmap ToolbarImage(int index, bool disabled);
    static QPixmap ToolbarStrip(bool disabled);

    static QIcon FrameIcon();

    // Renders any SVG resource at the given size (transparent background).
    static QPixmap RenderSvg(const QString& resourcePath, QSize size);
};
