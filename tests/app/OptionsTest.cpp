// The 29 options in the options store: defaults, reset on any missing value,
// round trip, and the colour conversions.

#include "GuiTest.h"

#include "CColorRef.h"
#include "COptions.h"
#include "CSettingsStore.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {
// Defaults are built from this folder; for example the default open file becomes
// /opt/qv/Archives/sample.arch.
const QString kAppDir = QStringLiteral("/opt/qv/");

// Starts from defaults and changes each value that the equality check at the end compares. The
// path carries non-ASCII letters, a space and a comma to test how the store encodes it.
COptions NonDefault() {
    COptions o;
    o.SetDefaultSettings(kAppDir);
    o.m_strOpenFile = QStringLiteral("/home/me/Wallet \u00e9t\u00e9, 2.arch");
    o.m_strSkinName = QStringLiteral("Ocean");
    o.m_bPicResize = false;
    o.m_nViewItemFileSize = 140;
    o.m_bAutoSave = true;
    o.m_nAutoSaveMinutes = 7;
    o.m_bAutoLock = true;
    o.m_nAutoLockMinutes = 3;
    o.m_nViewTreeSize = 222;
    o.m_nViewListMode = 1;
    o.m_rcWindow = {-20, 10, 900, 700};
    o.m_clrBackGround = 0x010203;
    o.m_clrBgSel = 0x040506;
    o.m_clrTextEncrypt = 0x070809;
    o.m_clrTextItem = 0x0A0B0C;
    o.m_clrTextCategory = 0x0D0E0F;
    o.m_strLanguageName = QStringLiteral("Deutsch");
    o.m_clrPreddefItemBg = 0x111213;
    o.m_fontPreddefValue = {QStringLiteral("DejaVu Serif"), 12, 0x141516, 2 | 8};
    o.m_fontPreddefField = {QStringLiteral("DejaVu Sans"), 18, 0x171819, 4};
    return o;
}

class OptionsTest : public GuiTest {
protected:
    // The tree width and window rectangle are passed separately from the rest of the options.
    void Save(COptions& o) {
        CSettingsStore store;
        o.SaveSettings(store, o.m_nViewTreeSize, o.m_rcWindow);
    }
    // Each load uses a fresh store object and fresh options, so nothing from an earlier save
    // lingers in memory.
    COptions Load() {
        CSettingsStore store;
        COptions o;
        o.LoadSettings(store, kAppDir);
        return o;
    }
};

TEST_F(OptionsTest, EmptyStoreGivesDefaultsAndFirstRun) {
    const COptions o = Load();
    // An empty store counts as a first run, and every value takes its default.
    EXPECT_TRUE(o.m_bFirstRun);
    EXPECT_EQ(o.m_strOpenFile, QStringLiteral("/opt/qv/Archives/sample.arch"));
    EXPECT_EQ(o.m_strSkinName, QStringLiteral("None ..."));
    EXPECT_EQ(o.m_strLanguageName, QStringLiteral("English (Default)"));
    EXPECT_TRUE(o.m_bPicResize);
    EXPECT_EQ(o.m_nViewItemFileSize, 100);
    EXPECT_FALSE(o.m_bAutoSave);
    EXPECT_EQ(o.m_nAutoSaveMinutes, 5);
    EXPECT_FALSE(o.m_bAutoLock);
    EXPECT_EQ(o.m_nAutoLockMinutes, 10);
    EXPECT_EQ(o.m_nViewTreeSize, 300);
    EXPECT_EQ(o.m_nViewListMode, 3);
    EXPECT_EQ(o.m_rcWindow, COptions::Rect());
    EXPECT_EQ(o.m_clrBackGround, 0xFEFEF1u);
    EXPECT_EQ(o.m_clrBgSel, 0xF0C8B4u);
    EXPECT_EQ(o.m_clrTextEncrypt, 0x0000FFu);
    EXPECT_EQ(o.m_clrTextItem, 0x808000u);
    EXPECT_EQ(o.m_clrTextCategory, 0x808000u);
    EXPECT_EQ(o.m_clrPreddefItemBg, 0xFDFDDFu);
    EXPECT_EQ(o.m_fontPreddefValue, (COptions::Font{QStringLiteral("Arial Unicode MS"), 16, 0x400080, 0}));
    EXPECT_EQ(o.m_fontPreddefField, (COptions::Font{QStringLiteral("Arial Unicode MS"), 16, 0xA00000, 0}));
}

TEST_F(OptionsTest, RoundTripOfNonDefaultValues) {
    COptions saved = NonDefault();
    Save(saved);
    const COptions loaded = Load();
    EXPECT_FALSE(loaded.m_bFirstRun);
    // A successful load clears m_bFirstRun, so the saved copy is adjusted before the whole objects
    // are compared.
    saved.m_bFirstRun = false;
    EXPECT_TRUE(loaded == saved);
    CSettingsStore store;
    for (const char* name : COptions::kNames) {
        EXPECT_TRUE(store.Contains(QString::fromLatin1(name))) << name;
    }
}

// The options name the last archive: only the user may read them, whether
// the store makes its folder and file or finds ones made readable to all.
TEST_F(OptionsTest, StoreIsReadableByTheUserOnly) {
    // Returns the permission bits, or 0xFFFF when stat fails, so a missing path never matches an
    // expected mode.
    const auto modeOf = [](const QString& path) {
        struct stat st;
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFu;
    };
    const QString file = CSettingsStore::Path();
    const QString folder = QFileInfo(file).absolutePath();
    // The first pass finds no folder. The second reuses the folder and file from the first pass,
    // loosens them to 0755 and 0644, and expects Save to tighten them again.
    for (const bool madeBefore : {false, true}) {
        SCOPED_TRACE(madeBefore ? "found readable to all" : "made by the store");
        if (madeBefore) {
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
        } else {
            ASSERT_FALSE(QFileInfo::exists(folder));
        }
        COptions saved = NonDefault();
        Save(saved);
        EXPECT_EQ(modeOf(folder), 0700u);
        EXPECT_EQ(modeOf(file), 0600u);
        EXPECT_TRUE(Load().m_strOpenFile == saved.m_strOpenFile);
    }
}

TEST_F(OptionsTest, AnyOneMissingValueResetsAll) {
    COptions saved = NonDefault();
    Save(saved);
    for (const char* name : COptions::kNames) {
        {
            // The store lives only in this block, so it is gone before Load opens its own.
            CSettingsStore store;
            store.Remove(QString::fromLatin1(name));
        }
        const COptions loaded = Load();
        // Whichever name is missing, the load reports a first run with default values. The full
        // set is then saved again before the next name.
        EXPECT_TRUE(loaded.m_bFirstRun) << name;
        EXPECT_EQ(loaded.m_strOpenFile, QStringLiteral("/opt/qv/Archives/sample.arch")) << name;
        EXPECT_EQ(loaded.m_rcWindow, COptions::Rect()) << name;
        EXPECT_EQ(loaded.m_nAutoLockMinutes, 10) << name;
        Save(saved); // put it back for the next name
    }
}

TEST_F(OptionsTest, UnreadableValuesResetAll) {
    struct Case {
        const char* name;
        QString text; // written as text
        bool resets;
    };
    const Case cases[] = {
        {"OpenFile", QString(259, u'a'), false},
        {"OpenFile", QString(260, u'a'), true},
        {"AutoLockMinutes", QStringLiteral("twelve"), true},
        {"AutoLockMinutes", QStringLiteral("4294967296"), true},
        {"AutoLockMinutes", QStringLiteral("4294967295"), false}, // reads back as -1
        {"OpenFile", QString(), false},
    };
    for (const Case& c : cases) {
        COptions saved = NonDefault();
        Save(saved);
        {
            CSettingsStore store;
            store.WriteText(QString::fromLatin1(c.name), c.text);
        }
        const COptions loaded = Load();
        // m_bFirstRun is true exactly when the load fell back to defaults.
        EXPECT_EQ(loaded.m_bFirstRun, c.resets) << c.name << " " << c.text.size();
        if (!c.resets && QString::fromLatin1(c.name) == u"OpenFile") {
            EXPECT_EQ(loaded.m_strOpenFile, c.text);
        }
        if (!c.resets && QString::fromLatin1(c.name) == u"AutoLockMinutes") {
            EXPECT_EQ(loaded.m_nAutoLockMinutes, -1);
        }
    }
}

TEST_F(OptionsTest, SavingWithoutFrameRectangleKeepsTheStoredOne) {
    COptions o = NonDefault();
    Save(o);
    o.m_rcWindow = {1, 2, 3, 4};
    {
        CSettingsStore store;
        // Without a rectangle, the stored one from the first save stays. The tree width 180 is
        // stored and also copied into o.
        o.SaveSettings(store, 180, std::nullopt); // minimised frame
    }
    EXPECT_EQ(o.m_nViewTreeSize, 180);
    const COptions loaded = Load();
    EXPECT_EQ(loaded.m_rcWindow, (COptions::Rect{-20, 10, 900, 700}));
    EXPECT_EQ(loaded.m_nViewTreeSize, 180) << "the live tree width is what is stored";
}

TEST(ColorRefTest, ConversionsBothWays) {
    struct Case {
        COLORREF clr;
        QColor color;
    };
    // COLORREF holds red in the low byte, then green, then blue. For example, 0x400080 becomes red
    // 0x80, green 0x00, blue 0x40.
    const Case cases[] = {
        {0x0000FF, QColor(255, 0, 0)},        {0x00FF00, QColor(0, 255, 0)},
        {0xFF0000, QColor(0, 0, 255)},        {0xFEFEF1, QColor(0xF1, 0xFE, 0xFE)},
        {0x400080, QColor(0x80, 0x00, 0x40)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CColorRef::ToQColor(c.clr), c.color) << std::hex << c.clr;
        EXPECT_EQ(CColorRef::FromQColor(c.color), c.clr) << std::hex << c.clr;
    }
    // The top byte is dropped: 0xFF0000FF converts as 0x0000FF, plain red. RGBColor packs 1, 2, 3
    // into 0x030201.
    EXPECT_EQ(CColorRef::ToQColor(0xFF0000FF), QColor(255, 0, 0)) << "top byte ignored";
    EXPECT_EQ(RGBColor(1, 2, 3), 0x030201u);
}
} // namespace
