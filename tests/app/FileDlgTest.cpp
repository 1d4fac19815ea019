// The file dialog wrapper: filter conversion, file names, Cancel.

#include "GuiTest.h"

#include "CFileDialogSeam.h"
#include "CFileDlg.h"

#include <QDir>
#include <QStandardPaths>

namespace {
using FileDlgTest = GuiTest;

// Each description and pattern pair in the null-separated list becomes one Qt filter written as
// "description (patterns)". A lone "*.*" pattern becomes "*" and semicolons become spaces. Blank
// patterns and stray spaces are dropped. A pair with an empty or missing pattern yields nothing.
TEST_F(FileDlgTest, FilterListConversion) {
    struct Case {
        const char16_t* filter;
        QStringList expected;
    };
    // The embedded \0 separators split each literal into strings. The third case shows that a
    // description which already names its patterns still gets the converted list appended.
    const Case cases[] = {
        {u"All files (*.*)\0*.*\0", {QStringLiteral("All files (*.*) (*)")}},
        {u"Pictures\0*.jpeg;*.jpg;*.png;*.tiff;*.bmp;*.jbg\0Sounds\0*.wav\0",
         {QStringLiteral("Pictures (*.jpeg *.jpg *.png *.tiff *.bmp *.jbg)"),
          QStringLiteral("Sounds (*.wav)")}},
        {u"Archives (*.arch)\0*.arch\0All files (*.*)\0*.*\0",
         {QStringLiteral("Archives (*.arch) (*.arch)"), QStringLiteral("All files (*.*) (*)")}},
        {u"Odd\0 *.a ; ;*.b \0", {QStringLiteral("Odd (*.a *.b)")}},
        {u"Empty pattern\0\0", {}},
        {u"Dangling description\0", {}},
        {u"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CFileDlg::ConvertFilter(c.filter), c.expected) << c.expected.join(u'|').toStdString();
    }
    // A null filter pointer gives an empty list, the same as an empty string.
    EXPECT_TRUE(CFileDlg::ConvertFilter(nullptr).isEmpty());
}

// The file name is whatever follows the last '/', so a path ending in '/' gives an empty name and
// a backslash stays part of the name.
TEST_F(FileDlgTest, GetFileName) {
    struct Case {
        QString chosen;
        QString name;
    };
    const Case cases[] = {
        {QStringLiteral("/home/me/Wallet.arch"), QStringLiteral("Wallet.arch")},
        {QStringLiteral("Wallet.arch"), QStringLiteral("Wallet.arch")},
        {QStringLiteral("/home/me/"), QString()},
        {QStringLiteral("/a b/c\\d.arch"), QStringLiteral("c\\d.arch")},
    };
    for (const Case& c : cases) {
        // The queued answer is what the next file request receives, so it has to be queued before
        // OpenFile runs.
        CFileDialogSeam::QueueAnswer(c.chosen);
        CFileDlg dlg;
        ASSERT_TRUE(dlg.OpenFile(QString(), u"All\0*.*\0", nullptr));
        EXPECT_EQ(dlg.GetPathName(), c.chosen);
        EXPECT_EQ(dlg.GetFileName(), c.name) << c.chosen.toStdString();
    }
}

TEST_F(FileDlgTest, CancelKeepsTheInitialPathAndRequestsAreLogged) {
    // Three hundred characters take the path past 259 characters, so the check below proves it is
    // not shortened.
    const QString initial = QStringLiteral("/home/me/") + QString(300, u'x') + QStringLiteral(".arch");
    CFileDialogSeam::QueueAnswer(std::nullopt);
    CFileDlg dlg;
    EXPECT_FALSE(dlg.SaveFile(initial, u"Archives\0*.arch\0", nullptr));
    EXPECT_EQ(dlg.GetPathName(), initial) << "no cut at 259 characters";
    // Every request is logged with its save flag, the initial path and the filters after
    // conversion.
    ASSERT_EQ(CFileDialogSeam::Log().size(), 1u);
    EXPECT_TRUE(CFileDialogSeam::Log()[0].bSave);
    EXPECT_EQ(CFileDialogSeam::Log()[0].initialPath, initial);
    EXPECT_EQ(CFileDialogSeam::Log()[0].filters, QStringList{QStringLiteral("Archives (*.arch)")});

    CFileDialogSeam::QueueAnswer(QStringLiteral("/tmp/new.arch"));
    EXPECT_TRUE(dlg.OpenFile(initial, u"Archives\0*.arch\0", nullptr));
    // The second request lands at index 1, and an open request is logged with bSave false.
    EXPECT_FALSE(CFileDialogSeam::Log()[1].bSave);
    EXPECT_EQ(dlg.GetPathName(), QStringLiteral("/tmp/new.arch"));
    EXPECT_EQ(CFileDialogSeam::UnexpectedCount(), 0);
}

// StartFolder picks the folder a dialog opens in, which depends on the initial path and on the
// last file the user chose.
TEST_F(FileDlgTest, StartFolderNeverTheProgramsOwn) {
    // Nothing chosen yet: a bare name or no name starts in the documents
    // folder, or home when there is none.
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // This repeats the rule under test: use the documents folder when it is set and exists,
    // otherwise use home.
    const QString fallback = !docs.isEmpty() && QDir(docs).exists() ? docs : QDir::homePath();
    QDir().mkpath(TempPath(QStringLiteral("picked")));
    struct Case {
        QString initial;
        QString folder;
    };
    // A full path to a file starts in that file's folder; TempPath(QString()) is the temporary
    // folder itself. An existing folder starts in itself.
    const Case before[] = {
        {QString(), fallback},
        {QStringLiteral("z.txt"), fallback},
        {TempPath(QStringLiteral("w.arch")), TempPath(QString())},
        {TempPath(QStringLiteral("picked")), TempPath(QStringLiteral("picked"))},
    };
    for (const Case& c : before) {
        EXPECT_EQ(CFileDialogSeam::StartFolder(c.initial), c.folder) << c.initial.toStdString();
    }
    // After the user chose a file, bare names start where it was.
    CFileDialogSeam::QueueAnswer(TempPath(QStringLiteral("picked/a.txt")));
    CFileDlg dlg;
    ASSERT_TRUE(dlg.OpenFile(QString(), u"All\0*.*\0", nullptr));
    // Once a file in "picked" has been chosen, a bare name or no name starts there.
    EXPECT_EQ(CFileDialogSeam::StartFolder(QStringLiteral("z.txt")), TempPath(QStringLiteral("picked")));
    EXPECT_EQ(CFileDialogSeam::StartFolder(QString()), TempPath(QStringLiteral("picked")));
    // Cancel changes nothing; a folder that went away is not offered.
    CFileDialogSeam::QueueAnswer(std::nullopt);
    // A cancelled request with a path elsewhere leaves the remembered folder as it was.
    EXPECT_FALSE(dlg.SaveFile(QStringLiteral("/elsewhere/b.txt"), u"All\0*.*\0", nullptr));
    EXPECT_EQ(CFileDialogSeam::StartFolder(QString()), TempPath(QStringLiteral("picked")));
    QDir(TempPath(QStringLiteral("picked"))).removeRecursively();
    // Once the remembered folder is deleted, StartFolder falls back to the documents or home
    // folder.
    EXPECT_EQ(CFileDialogSeam::StartFolder(QString()), fallback);
}
} // namespace
