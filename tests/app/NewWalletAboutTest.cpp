// The new-archive dialog (forms choice) and the About box.

#include "GuiTest.h"

#include "CAboutDlg.h"
#include "CColorRef.h"
#include "CLinkStatic.h"
#include "CMessageBox.h"
#include "CModalRunner.h"
#include "CNewWalletDlg.h"
#include "CShellOpener.h"
#include "CSkinDispatch.h"
#include "DataLib.h"
#include "LangText.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <map>

namespace {
// Fixture for the new-archive dialog: tests write forms files into a temporary folder, then run
// the dialog with a scripted choice and read back the text it returns.
class NewWalletDlgTest : public GuiTest {
protected:
    // Makes the folder first, so a test can write a file before anything else has created it; the
    // ASSERT only ends Write, not the calling test.
    void Write(const QString& name, const QByteArray& bytes) {
        QDir().mkpath(Folder());
        QFile f(Folder() + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Ends in a slash, so a file name can be appended directly; the expected paths in the tests
    // are built the same way, as Folder() + name.
    QString Folder() const { return TempPath(QStringLiteral("app/Forms/")); }
    // For example, Forms("Deutsch") gives "<data><language>Deutsch</language><forms/></data>", and
    // the language text is what the combo box lists for that file.
    static QByteArray Forms(const char* language) {
        return QByteArray("<data><language>") + language + "</language><forms/></data>";
    }
    // Runs the dialog, picks the entry at `row` (-1 keeps the initial one),
    // answers `answer`; returns the result text.
    QString Run(int row, int answer, QStringList* entries = nullptr) {
        // The queued script runs while DoModal is up. It copies every entry before changing the
        // selection, so `entries` shows the list as the dialog first filled it. It then closes the
        // dialog with OnOK or OnCancel, and DoModal is expected to return `answer`.
        DataLib lib;
        CNewWalletDlg dlg(lib, Folder());
        CModalRunner::Queue([&](QDialog*) {
            QComboBox* box = dlg.Combo();
            if (entries != nullptr) {
                for (int i = 0; i < box->count(); ++i) {
                    *entries << box->itemText(i);
                }
            }
            if (row >= 0) {
                box->setCurrentIndex(row);
            }
            if (answer == IDOK) {
                dlg.OnOK();
            } else {
                dlg.OnCancel();
            }
            return dlg.result();
        });
        EXPECT_EQ(dlg.DoModal(), answer);
        // Read after the dialog has closed, so it holds whatever OnOK or OnCancel left behind.
        return dlg.m_strResult;
    }
};

TEST_F(NewWalletDlgTest, WithoutFormsFilesOnlyTheBuiltInFormsAreOffered) {
    QStringList entries;
    // With no folder at all, the built-in entry is the only choice and is returned by name rather
    // than as a path.
    EXPECT_EQ(Run(-1, IDOK, &entries), QStringLiteral("English (Default)"));
    EXPECT_EQ(entries, QStringList{QStringLiteral("English (Default)")});
    QDir().mkpath(Folder()); // an empty folder gives the same
    entries.clear();
    EXPECT_EQ(Run(-1, IDOK, &entries), QStringLiteral("English (Default)"));
    EXPECT_EQ(entries.size(), 1);
}

TEST_F(NewWalletDlgTest, EntriesAreSortedAndEachReturnsItsOwnPath) {
    Write(QStringLiteral("z.ifm"), Forms("Deutsch"));
    Write(QStringLiteral("a.ifm"), Forms("Deutsch"));
    Write(QStringLiteral("b.ifm"), Forms("Afrikaans"));
    // A file that calls itself by the built-in entry's name is still a file.
    Write(QStringLiteral("fake.ifm"), Forms("English (Default)"));
    // Has no language element, so it is listed under its file's base name, "Nameless".
    Write(QStringLiteral("Nameless.ifm"), "<data><forms/></data>");
    QStringList entries;
    Run(-1, IDCANCEL, &entries);
    const QStringList expected = {QStringLiteral("Afrikaans"),         QStringLiteral("Deutsch"),
                                  QStringLiteral("Deutsch"),           QStringLiteral("English (Default)"),
                                  QStringLiteral("English (Default)"), QStringLiteral("Nameless")};
    EXPECT_EQ(entries, expected);

    struct Case {
        int row;
        QString result;
    };
    // Rows follow the sorted list. Rows 1 and 2 are both "Deutsch" and come from a.ifm and z.ifm
    // in that order. The file that names itself "English (Default)" (row 3) sorts ahead of the
    // built-in entry (row 4), and only row 4 returns a name instead of a path.
    const Case cases[] = {
        {0, Folder() + "b.ifm"},        {1, Folder() + "a.ifm"}, // equal names keep the folder's order
        {2, Folder() + "z.ifm"},        {3, Folder() + "fake.ifm"}, {4, QStringLiteral("English (Default)")},
        {5, Folder() + "Nameless.ifm"},
    };
    for (const Case& c : cases) {
        // Both sides go through cleanPath, so separators or doubled slashes in the returned path
        // don't cause a false mismatch.
        EXPECT_EQ(QDir::cleanPath(Run(c.row, IDOK)), QDir::cleanPath(c.result)) << c.row;
    }
}

// Afrikaans sorts first, yet the initial selection is still the built-in entry; picking row 0 and
// then cancelling must leave the result empty.
TEST_F(NewWalletDlgTest, TheBuiltInFormsAreSelectedFirstAndCancelLeavesTheResultEmpty) {
    Write(QStringLiteral("a.ifm"), Forms("Afrikaans"));
    EXPECT_EQ(Run(-1, IDOK), QStringLiteral("English (Default)"));
    EXPECT_TRUE(Run(0, IDCANCEL).isEmpty());
}

TEST_F(NewWalletDlgTest, TextsComeFromTheLanguageTable) {
    DataLib lib;
    CNewWalletDlg dlg(lib, Folder());
    CModalRunner::Queue([&](QDialog*) {
        EXPECT_EQ(dlg.windowTitle(), GetLangText(u"ID_NEWWALLETDLG_CAPTION"));
        EXPECT_EQ(dlg.findChild<QLabel*>(QStringLiteral("static1019"))->text(),
                  GetLangText(u"ID_STATIC_CHOOOSELANG"));
        return IDCANCEL;
    });
    dlg.DoModal();
}

using AboutDlgTest = GuiTest;

TEST_F(AboutDlgTest, ShowsTheVersionAndAlwaysUnderlinedLinks) {
    CAboutDlg dlg;
    CModalRunner::Queue([&](QDialog*) {
        EXPECT_EQ(dlg.Version()->text(), QStringLiteral("1.1"));
        EXPECT_TRUE(dlg.MailLink()->GetURL().startsWith(QStringLiteral("mailto:")));
        EXPECT_TRUE(dlg.WebLink()->GetURL().startsWith(QStringLiteral("https://")));
        for (CLinkStatic* link : {dlg.MailLink(), dlg.WebLink()}) {
            EXPECT_EQ(link->GetUnderline(), 1);
            EXPECT_TRUE(link->IsUnderlined());
        }
        return IDOK;
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("About Quorvane"));
}

TEST_F(AboutDlgTest, AFailingLinkIsReportedAndTheBoxStaysOpen) {
    CAboutDlg dlg;
    // The queued shell result makes the link's open fail; the queued message-box answer closes the
    // error report, which the log checks below then find as the only message and the only open
    // attempt.
    CShellOpener::QueueResult(CShellOpener::kNoAssociation);
    CMessageBox::QueueAnswer(IDOK);
    CModalRunner::Queue([&](QDialog*) {
        dlg.MailLink()->OnClicked();
        EXPECT_TRUE(dlg.isVisible());
        // A failed open must not mark the link as visited.
        EXPECT_FALSE(dlg.MailLink()->GetVisited());
        return IDOK;
    });
    dlg.DoModal();
    ASSERT_EQ(CMessageBox::Log().size(), 1U);
    EXPECT_TRUE(CMessageBox::Log()[0].text.startsWith(QStringLiteral("Unable to open hyperlink:")));
    ASSERT_EQ(CShellOpener::Log().size(), 1U);
    EXPECT_EQ(CShellOpener::Log()[0].scheme(), QStringLiteral("mailto"));
}
// Relative luminance and contrast ratio of two colours (sRGB).
double Luminance(const QColor& c) {
    // This is the sRGB linearisation. For example, v = 0.5 gives ((0.5 + 0.055) / 1.055)^2.4 ≈
    // 0.214, while values up to 0.03928 are simply divided by 12.92.
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    // White gives 0.2126 + 0.7152 + 0.0722 = 1 and black gives 0.
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    // The result is the same in either argument order and runs from 1 for equal colours up to 21
    // for white against black, (1 + 0.05) / (0 + 0.05).
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
// The most frequent colour of a picture (its ground) and the colour that
// stands out most against it.
std::pair<QColor, QColor> GroundAndMark(const QImage& image) {
    // Pixels are counted by exact RGB value. Because the map is ordered, max_element returns the
    // lowest QRgb among equally frequent colours.
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    const QColor ground(std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                            return a.second < b.second;
                        })->first);
    // Starting from the ground means a single-colour picture returns the ground as the mark, with
    // contrast 1. The strict > keeps the first colour in key order when contrasts tie.
    QColor mark = ground;
    for (const auto& [rgb, n] : counts) {
        if (Contrast(QColor(rgb), ground) > Contrast(mark, ground)) {
            mark = QColor(rgb);
        }
    }
    return {ground, mark};
}

// The About box's links and the toolbar's extension arrow stand out from
// the ground without a skin and with every shipped skin.
TEST_F(AboutDlgTest, LinksAndTheToolbarArrowShowOnEveryShippedSkin) {
    CSkinDispatch skin;
    // The global skin pointer is swapped for a local dispatcher and put back after the loop.
    CSkinDispatch* const kept = g_pSkin;
    g_pSkin = &skin;
    // The empty name stands for the run without a skin, so nothing is loaded for it.
    for (const char* name : {"", "Graphite", "Meadow", "Ocean"}) {
        SCOPED_TRACE(name);
        if (*name != 0) {
            skin.LoadSkinFile(QStringLiteral(QV_SOURCE_DIR "/runtime/Skins/") + QLatin1String(name) +
                              QStringLiteral(".skf"));
            // An empty loaded path means the skin file did not load.
            ASSERT_FALSE(skin.GetLoadedPath().isEmpty());
            skin.ActivateSkin();
        }
        CAboutDlg dlg;
        CModalRunner::Queue([&](QDialog* d) {
            d->resize(d->size());
            const QImage shot = d->grab().toImage();
            // The ground is sampled two pixels in from the left edge at mid-height, away from the
            // link texts.
            const QColor ground = shot.pixelColor(2, shot.height() / 2);
            for (CLinkStatic* link : {dlg.MailLink(), dlg.WebLink()}) {
                EXPECT_GE(Contrast(CColorRef::ToQColor(link->CurrentColour()), ground), 4.5)
                    << link->text().toStdString();
            }
            return IDOK;
        });
        dlg.DoModal();

        QMainWindow window;
        auto* bar = new QToolBar(&window);
        window.addToolBar(bar);
        // Twelve actions in a window 200 pixels wide overflow the bar, which is what makes the
        // extension button appear.
        for (int i = 0; i < 12; ++i) {
            bar->addAction(QStringLiteral("Button %1").arg(i));
        }
        window.resize(200, 120);
        window.show();
        // Lets the pending layout and show events run, so the extension button exists and is
        // visible before it is looked up.
        GuiTest::Flush();
        auto* extension = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
        ASSERT_NE(extension, nullptr);
        ASSERT_TRUE(extension->isVisible());
        const auto [ground, arrow] = GroundAndMark(extension->grab().toImage());
        // The arrow is a graphic rather than body text, so it is held to 3.0 instead of the 4.5
        // used for the links.
        EXPECT_GE(Contrast(arrow, ground), 3.0);
        if (QLatin1String(name) == QLatin1String("Graphite")) {
            // On the dark ground the style's small dark glyph gets lost: the button shows a large chevron
            // in a colour that stands out from the toolbar.
            EXPECT_EQ(extension->text(), QStringLiteral("\u00bb"));
            EXPECT_EQ(extension->toolButtonStyle(), Qt::ToolButtonTextOnly);
            EXPECT_GE(QFontInfo(extension->font()).pixelSize(), 14);
            const QColor barGround = bar->grab().toImage().pixelColor(2, 2);
            EXPECT_GE(Contrast(extension->palette().color(QPalette::ButtonText), barGround), 4.5);
        }
        // Clears the skin at the end of each round, so the next round starts from no skin.
        skin.ClearSkin();
    }
    g_pSkin = kept;
}
} // namespace
