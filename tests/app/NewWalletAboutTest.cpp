// The new-archive dialog (forms choice) and the About box.

#include "GuiTest.h"

#include "CAboutDlg.h"
#include "CLinkStatic.h"
#include "CMessageBox.h"
#include "CModalRunner.h"
#include "CNewWalletDlg.h"
#include "CShellOpener.h"
#include "DataLib.h"
#include "LangText.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>

namespace {
class NewWalletDlgTest : public GuiTest {
protected:
    void Write(const QString& name, const QByteArray& bytes) {
        QDir().mkpath(Folder());
        QFile f(Folder() + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QString Folder() const { return TempPath(QStringLiteral("app/Forms/")); }
    static QByteArray Forms(const char* language) {
        return QByteArray("<data><language>") + language + "</language><forms/></data>";
    }
    // Runs the dialog, picks the entry at `row` (-1 keeps the initial one),
    // answers `answer`; returns the result text.
    QString Run(int row, int answer, QStringList* entries = nullptr) {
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
        return dlg.m_strResult;
    }
};

TEST_F(NewWalletDlgTest, WithoutFormsFilesOnlyTheBuiltInFormsAreOffered) {
    QStringList entries;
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
    const Case cases[] = {
        {0, Folder() + "b.ifm"},        {1, Folder() + "a.ifm"}, // equal names keep the folder's order
        {2, Folder() + "z.ifm"},        {3, Folder() + "fake.ifm"}, {4, QStringLiteral("English (Default)")},
        {5, Folder() + "Nameless.ifm"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QDir::cleanPath(Run(c.row, IDOK)), QDir::cleanPath(c.result)) << c.row;
    }
}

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
    CShellOpener::QueueResult(CShellOpener::kNoAssociation);
    CMessageBox::QueueAnswer(IDOK);
    CModalRunner::Queue([&](QDialog*) {
        dlg.MailLink()->OnClicked();
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_FALSE(dlg.MailLink()->GetVisited());
        return IDOK;
    });
    dlg.DoModal();
    ASSERT_EQ(CMessageBox::Log().size(), 1U);
    EXPECT_TRUE(CMessageBox::Log()[0].text.startsWith(QStringLiteral("Unable to open hyperlink:")));
    ASSERT_EQ(CShellOpener::Log().size(), 1U);
    EXPECT_EQ(CShellOpener::Log()[0].scheme(), QStringLiteral("mailto"));
}
} // namespace
