#pragma once
// The program's 29 options, kept in the options store (CSettingsStore) under
// the names below. The document derives from COptions, so its option members
// are these (g_pDoc->m_nAutoLockMinutes ...).
//
// LoadSettings reads all 29 in their fixed order; the first value that is
// missing or unreadable (a number that is not a 32-bit number, a text longer
// than 259 characters) resets every option to its default and sets
// m_bFirstRun (the caller then opens the options sheet). SaveSettings writes
// them all back in the store's order; the caller passes the live tree column
// width and the frame rectangle (none while the frame is minimised, so the
// stored placement is kept).
//
// Beside the 29 the store keeps "WindowMaximized" (0 or 1): whether the frame
// was maximised, its rectangle being the normal one. It is not one of the
// 29: a store without it (written by an older version) is no first start,
// the frame just opens in its normal rectangle.

#include "AfxTypes.h"

#include <QString>

#include <optional>

class CSettingsStore;

class COptions {
public:
    struct Rect {
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
        bool operator==(const Rect&) const = default;
    };
    // Face, size, colour and effect bits (bold 2, italic 4, underline 8, strikeout 16).
    struct Font {
        QString face;
        int size = 0;
        COLORREF color = 0;
        int effect = 0;
        bool operator==(const Font&) const = default;
    };

    static constexpr int kOptionCount = 29;
    static constexpr int kMaxTextLength = 259;
    // The value names in the order LoadSettings reads them.
    static const char* const kNames[kOptionCount];
    static const QString& NoSkinName();          // "None ..."
    static const QString& DefaultLanguageName(); // "English (Default)"
    static constexpr const char* kMaximizedName = "WindowMaximized";

    COptions();
    virtual ~COptions();

    // appDir: the program folder, ending with '/' (the default archive lies under it).
    void LoadSettings(CSettingsStore& store, const QString& appDir);
    void SetDefaultSettings(const QString& appDir);
    // nTreeWidth: the tree column's current width (also stored into
    // m_nViewTreeSize); pass m_nViewTreeSize when there is no frame.
    void SaveSettings(CSettingsStore& store, int nTreeWidth, const std::optional<Rect>& frameRect);

    bool operator==(const COptions&) const = default;

    QString m_strOpenFile;
    QString m_strSkinName;
    bool m_bPicResize = true;
    int m_nViewItemFileSize = 100;
    bool m_bAutoSave = false;
    int m_nAutoSaveMinutes = 5;
    bool m_bAutoLock = false;
    int m_nAutoLockMinutes = 10;
    int m_nViewTreeSize = 300;
    int m_nViewListMode = 3;
    Rect m_rcWindow;
    bool m_bWindowMaximized = false;
    COLORREF m_clrBackGround = 0;
    COLORREF m_clrBgSel = 0;
    COLORREF m_clrTextEncrypt = 0;
    COLORREF m_clrTextItem = 0;
    COLORREF m_clrTextCategory = 0;
    QString m_strLanguageName;
    COLORREF m_clrPreddefItemBg = 0;
    Font m_fontPreddefValue; // value font of new items (names 28, 26, 22, 27)
    Font m_fontPreddefField; // label font of new items (names 29, 24, 23, 25)

    bool m_bFirstRun = false; // the last LoadSettings fell back to the defaults
};
