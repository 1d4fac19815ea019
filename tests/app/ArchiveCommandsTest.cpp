// Save, Save as, Open and New through the frame's routing, with scripted file
// dialogs, message boxes and modal dialogs, on real files in the test's
// temporary folder.

#include "CommandsFixture.h"

#include "CFileDialogSeam.h"
#include "CItemFieldsEditDlg.h"
#include "CMessageBox.h"
#include "CModalRunner.h"
#include "CSaveProgressDlg.h"
#include "CStrConv.h"
#include "CViewItem.h"
#include "CommandIds.h"
#include "LangText.h"
#include "OpenMessageBox.h"
#include "TestRecords.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QtEndian>

#include <optional>

namespace {

class ArchiveCommandsTest : public CommandsTest {
protected:
    QString RootText() { return Tree().topLevelItem(0)->text(0); }
    static QString StoredOpenFile() {
        CSettingsStore store;
        QString value;
        store.ReadText(QStringLiteral("OpenFile"), value);
        return value;
    }
    // Saves the archive under a name through Save as.
    void SaveAs(const QString& path) {
        CFileDialogSeam::QueueAnswer(path);
        ASSERT_TRUE(Frame().RunCommand(ID_MENU_FILE_SAVEAS));
        ASSERT_EQ(CFileDialogSeam::PendingAnswers(), 0);
    }
    // Opens an archive through the Open command (the archive unmodified).
    void Open(const QString& path) {
        CFileDialogSeam::QueueAnswer(path);
        ASSERT_TRUE(Frame().RunCommand(ID_MENU_FILE_OPENWALLET));
        ASSERT_EQ(CFileDialogSeam::PendingAnswers(), 0);
    }
    // A path that cannot be written even by root: below a regular file.
    QString Unwritable() {
        QFile plain(TempPath(QStringLiteral("plain")));
        EXPECT_TRUE(plain.open(QIODevice::WriteOnly));
        return TempPath(QStringLiteral("plain/wallet.arch"));
    }
    // A script for the new-password dialog (empty: Cancel).
    static CModalRunner::Script SetPassword(const QString& pw) {
        return [pw](QDialog* d) {
            auto* edit = d->findChild<QLineEdit*>("edit1118");
            auto* confirm = d->findChild<QLineEdit*>("edit1038");
            if (edit == nullptr || confirm == nullptr) {
                ADD_FAILURE() << "not the new-password dialog";
                return int(IDCANCEL);
            }
            if (pw.isEmpty()) {
                d->findChild<QPushButton*>("cancel")->click();
                return d->result();
            }
            edit->setText(pw);
            confirm->setText(pw);
            d->findChild<QPushButton*>("ok")->click();
            return d->result();
        };
    }
    // Shows an item in edit mode and types into its first one-line text
    // field; returns that field's id.
    int TypeIntoEditForm(int item, const QString& text) {
        Select(item);
        CViewItem* view = Doc().m_pViewItem;
        EXPECT_NE(view, nullptr);
        if (view == nullptr) {
            return 0;
        }
        EXPECT_TRUE(Frame().RunCommand(ID_MENU_EDIT_EDITITEM));
        Flush();
        EXPECT_NE(view->EditDlg(), nullptr);
        if (view->EditDlg() == nullptr) {
            return 0;
        }
        for (const auto& c : view->EditDlg()->Controls()) {
            auto* edit = qobject_cast<QLineEdit*>(c.value);
            if (edit != nullptr && edit->echoMode() == QLineEdit::Normal) {
                QTest::keyClicks(edit, text);
                return c.fieldId;
            }
        }
        ADD_FAILURE() << "no text field in the edit form";
        return 0;
    }
};

TEST_F(ArchiveCommandsTest, SaveOfANewArchiveGoesToSaveAsAndNamesTheFile) {
    ASSERT_TRUE(Lib().isNew());
    QDir(m_tmp.path()).mkpath(QStringLiteral("x.arch"));
    struct Case {
        const char* chosen;   // relative to the temporary folder
        const char* written;  // the file that must exist afterwards
        const char* rootText; // the chosen name cut before its first dot
    };
    const Case cases[] = {
        {"wallet", "wallet.arch", "wallet"},
        {"my.ARCH.bak", "my.ARCH.bak", "my"},
        {"x.arch/wallet", "x.arch/wallet.arch", "wallet"}, // the folder's name does not count
        {"home.arch", "home.arch", "home"},
    };
    QString previous;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        const QString name = QString::fromLatin1(c.chosen);
        AddCategory(reinterpret_cast<const char16_t*>(name.utf16()), 0);
        ASSERT_TRUE(Lib().isModified());
        CFileDialogSeam::Reset();
        CFileDialogSeam::QueueAnswer(TempPath(QString::fromLatin1(c.chosen)));
        // The first one is Save: a never-saved archive has no file yet.
        ASSERT_TRUE(Frame().RunCommand(previous.isEmpty() ? ID_MENU_FILE_SAVE : ID_MENU_FILE_SAVEAS));
        ASSERT_EQ(CFileDialogSeam::Log().size(), 1u);
        EXPECT_TRUE(CFileDialogSeam::Log()[0].bSave);
        if (!previous.isEmpty()) {
            EXPECT_EQ(CFileDialogSeam::Log()[0].initialPath, previous);
        }
        const QString written = TempPath(QString::fromLatin1(c.written));
        EXPECT_TRUE(QFileInfo(written).isFile());
        EXPECT_FALSE(Lib().isModified());
        EXPECT_EQ(Doc().m_strOpenFile, written);
        EXPECT_EQ(StoredOpenFile(), written);
        EXPECT_EQ(RootText(), QString::fromLatin1(c.rootText));
        previous = written;
    }
    EXPECT_FALSE(QFileInfo(TempPath(QStringLiteral("x.arch.arch"))).exists());
    EXPECT_TRUE(CMessageBox::Log().empty());

    // What was saved opens again.
    const QString first = TempPath(QStringLiteral("wallet.arch"));
    Open(first);
    EXPECT_EQ(Doc().m_strOpenFile, first);
    EXPECT_FALSE(Lib().isNew());
    EXPECT_EQ(CountNamed(u"wallet", 0), 1);
    EXPECT_EQ(CountNamed(u"home.arch", 0), 0); // added after that save
    ASSERT_NE(Tree().FindNodeById(Lib().getChildCategories(0)[0]->getId()), nullptr);
}

TEST_F(ArchiveCommandsTest, SaveAsCancelledOrFailedChangesNothing) {
    const QString kept = TempPath(QStringLiteral("kept.arch"));
    AddCategory(u"A", 0);
    SaveAs(kept);
    const QString root = RootText();
    ASSERT_EQ(root, QStringLiteral("kept"));
    AddCategory(u"B", 0);
    const QByteArray before = [&] {
        QFile f(kept);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }();

    struct Case {
        const char* name;
        std::optional<QString> answer;
        bool errorBox;
    };
    const Case cases[] = {
        {"cancelled", std::nullopt, false},
        {"a folder that cannot be written", Unwritable(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMessageBox::Reset();
        CFileDialogSeam::QueueAnswer(c.answer);
        ASSERT_TRUE(Frame().RunCommand(ID_MENU_FILE_SAVEAS));
        if (c.errorBox) {
            ASSERT_EQ(CMessageBox::Log().size(), 1u);
            EXPECT_EQ(CMessageBox::Log()[0].text, QStringLiteral("Error during save as"));
        } else {
            EXPECT_TRUE(CMessageBox::Log().empty());
        }
        EXPECT_EQ(Doc().m_strOpenFile, kept);
        EXPECT_EQ(StoredOpenFile(), kept);
        EXPECT_EQ(RootText(), root);
        EXPECT_TRUE(Lib().isModified());
        QFile f(kept);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
    }
    EXPECT_EQ(QDir(m_tmp.path()).entryList({QStringLiteral("*.arch*")}, QDir::Files),
              QStringList{QStringLiteral("kept.arch")});
}

// A wallet file cut short after its first attached file: it opens with its
// error; Save as names the files that cannot be read (a count past the first
// dozen, so the question stays on the screen) and saves the rest elsewhere
// only on Yes; the cut file is never written.
TEST_F(ArchiveCommandsTest, PartlyReadArchiveIsSavedElsewhereWithoutItsUnreadFilesOnlyOnYes) {
    const int cat = AddCategory(u"Docs", 0);
    const int item = AddItem(u"Doc", cat);
    QString unread;
    for (int i = 0; i < 14; ++i) {
        QFile f(TempPath(QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0'))));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QFileInfo(f).fileName().toLatin1() + " content");
        f.close();
        ASSERT_EQ(Lib().findItem(item)->addFile(CStrConv::ToDL(f.fileName())), 0);
        if (i > 0 && i <= 12) {
            unread += (unread.isEmpty() ? "" : "\n") + QFileInfo(f).fileName() + " (Doc)";
        }
    }
    unread += QStringLiteral("\n\u2026 (+1)");
    const QString whole = TempPath(QStringLiteral("whole.arch"));
    ASSERT_EQ(Lib().saveAs(CStrConv::ToDL(whole)), 0);
    const QString cut = TempPath(QStringLiteral("cut.arch"));
    QByteArray bytes;
    {
        QFile f(whole);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        bytes = f.readAll();
        // Header 281 bytes with the data block's size at 165; a record is
        // 135 bytes and its chunks, their size at 18.
        const auto int32At = [&](qsizetype at) { return qFromLittleEndian<qint32>(bytes.constData() + at); };
        const qsizetype first = 281 + int32At(165);
        bytes.truncate(first + 135 + int32At(first + 18));
    }

    struct Case {
        const char* name;
        int answer;
        bool saved;
    };
    const Case cases[] = {{"No", IDNO, false}, {"Yes", IDYES, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            QFile f(cut);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        }
        CMessageBox::Reset();
        Open(cut);
        ASSERT_EQ(CMessageBox::Log().size(), 1u);
        EXPECT_TRUE(CMessageBox::Log()[0].text.startsWith(QStringLiteral("Error opening Wallet !")));
        EXPECT_EQ(Lib().getFileCount(), 14);

        const QString target = TempPath(QStringLiteral("rescued-%1.arch").arg(QString::fromLatin1(c.name)));
        CMessageBox::Reset();
        CMessageBox::QueueAnswer(c.answer);
        CFileDialogSeam::QueueAnswer(target);
        ASSERT_TRUE(Frame().RunCommand(ID_MENU_FILE_SAVEAS));
        EXPECT_EQ(CFileDialogSeam::PendingAnswers(), 0);
        ASSERT_EQ(CMessageBox::Log().size(), 1u);
        EXPECT_EQ(CMessageBox::Log()[0].text,
                  GetLangFormat(QStringLiteral("STR_FILES_LEFT_OUT"), CStrConv::ToDL(unread)));
        EXPECT_EQ(CMessageBox::Log()[0].type, unsigned(MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING));
        EXPECT_EQ(QFileInfo(target).isFile(), c.saved);
        EXPECT_EQ(Doc().m_strOpenFile, c.saved ? target : cut);
        EXPECT_EQ(Lib().getFileCount(), c.saved ? 1 : 14);
        QFile f(cut);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), bytes);
    }
    DataLib rescued;
    ASSERT_EQ(rescued.open(CStrConv::ToDL(TempPath(QStringLiteral("rescued-Yes.arch")))), 0);
    ASSERT_EQ(rescued.getFileCount(), 1);
    int err = -1;
    const DLBuffer a = rescued.getFileData(rescued.getFileAt(0)->getId(), &err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(a.getData()), a.getSize()), "f00.txt content");
}

// The dialog asks before replacing the name typed; the ".arch" added after
// it names another file, which is replaced only after the same question.
TEST_F(ArchiveCommandsTest, SaveAsAsksBeforeReplacingTheFileItsExtensionNames) {
    const QString other = TempPath(QStringLiteral("Konto Übersicht.arch"));
    AddCategory(u"im anderen", 0);
    SaveAs(other);
    const QString kept = TempPath(QStringLiteral("kept.arch"));
    SaveAs(kept);
    AddCategory(u"neu", 0);
    const auto bytes = [](const QString& path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    };
    const QByteArray before = bytes(other);

    struct Case {
        const char* name;
        QString chosen;
        int answer; // 0: no question expected
        bool replaced;
    };
    const Case cases[] = {
        {"No keeps the file", TempPath(QStringLiteral("Konto Übersicht")), IDNO, false},
        {"the name typed in full: the dialog asked", other, 0, true},
        {"Yes replaces it", TempPath(QStringLiteral("Konto Übersicht")), IDYES, true},
        {"nothing of that name", TempPath(QStringLiteral("frisch")), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString written = c.chosen.endsWith(QStringLiteral(".arch")) ? c.chosen : c.chosen + ".arch";
        const QString openBefore = Doc().m_strOpenFile;
        AddCategory(u"x", 0);
        CMessageBox::Reset();
        if (c.answer != 0) {
            CMessageBox::QueueAnswer(c.answer);
        }
        SaveAs(c.chosen);
        EXPECT_EQ(CMessageBox::PendingAnswers(), 0);
        if (c.answer != 0) {
            ASSERT_EQ(CMessageBox::Log().size(), 1u);
            EXPECT_TRUE(CMessageBox::Log()[0].text.contains(QFileInfo(written).fileName()))
                << CMessageBox::Log()[0].text.toStdString();
        } else {
            EXPECT_TRUE(CMessageBox::Log().empty());
        }
        if (c.replaced) {
            EXPECT_NE(bytes(written), before);
            EXPECT_EQ(Doc().m_strOpenFile, written);
            EXPECT_FALSE(Lib().isModified());
        } else {
            EXPECT_EQ(bytes(written), before);
            EXPECT_EQ(Doc().m_strOpenFile, openBefore);
            EXPECT_EQ(StoredOpenFile(), openBefore);
            EXPECT_TRUE(Lib().isModified());
        }
    }

    // A folder of the completed name is not offered for replacing: the save
    // fails and says so.
    ASSERT_TRUE(QDir(m_tmp.path()).mkpath(QStringLiteral("Ordner.arch")));
    const QString openBefore = Doc().m_strOpenFile;
    AddCategory(u"y", 0);
    CMessageBox::Reset();
    SaveAs(TempPath(QStringLiteral("Ordner")));
    ASSERT_EQ(CMessageBox::Log().size(), 1u);
    EXPECT_EQ(CMessageBox::Log()[0].text, QStringLiteral("Error during save as"));
    EXPECT_TRUE(QFileInfo(TempPath(QStringLiteral("Ordner.arch"))).isDir());
    EXPECT_EQ(Doc().m_strOpenFile, openBefore);
    EXPECT_TRUE(Lib().isModified());
}

// The progress window of a save that fails is gone before the error box
// comes up, so the box does not sit over "Saving data, please wait.".
TEST_F(ArchiveCommandsTest, FailedSaveReportsAfterTheProgressWindowIsGone) {
    const QString path = TempPath(QStringLiteral("w.arch"));
    AddCategory(u"A", 0);
    SaveAs(path);
    AddCategory(u"B", 0);
    // Nothing can be written where the archive was: a folder holds its name.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkdir(path));
    // As if this program had put it there: Save does not ask whether to
    // write over a file another program changed, it fails at once.
    Doc().m_archiveStamp = CFileStamp::Of(path);
    struct Case {
        const char* name;
        int command;
        std::optional<QString> saveAsPath;
        const char* text;
    };
    const Case cases[] = {
        {"save", ID_MENU_FILE_SAVE, std::nullopt, "Error during save"},
        {"save as", ID_MENU_FILE_SAVEAS, Unwritable(), "Error during save as"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.saveAsPath) {
            CFileDialogSeam::QueueAnswer(c.saveAsPath);
        }
        bool progressShown = true;
        OpenMessageBox open([&](QMessageBox* box) {
            EXPECT_EQ(box->text(), QString::fromLatin1(c.text));
            progressShown = false;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                progressShown =
                    progressShown || (dynamic_cast<CSaveProgressDlg*>(w) != nullptr && w->isVisible());
            }
        });
        ASSERT_TRUE(Frame().RunCommand(c.command));
        EXPECT_TRUE(open.Seen());
        EXPECT_FALSE(progressShown);
        EXPECT_TRUE(Lib().isModified());
    }
}

TEST_F(ArchiveCommandsTest, OpenAndNewAskToSaveFirst) {
    enum How { kUnmodified, kModified };
    enum Save { kNoSave, kSaveCancelled, kSaveFails, kSaveWorks };
    struct Case {
        const char* name;
        int command;
        How how;
        int answer; // 0: no question expected
        Save save;
        bool goesOn;
    };
    const Case cases[] = {
        {"open, unmodified: no question", ID_MENU_FILE_OPENWALLET, kUnmodified, 0, kNoSave, true},
        {"open, Cancel", ID_MENU_FILE_OPENWALLET, kModified, IDCANCEL, kNoSave, false},
        {"open, No", ID_MENU_FILE_OPENWALLET, kModified, IDNO, kNoSave, true},
        {"open, Yes, save cancelled", ID_MENU_FILE_OPENWALLET, kModified, IDYES, kSaveCancelled, false},
        {"open, Yes, save fails", ID_MENU_FILE_OPENWALLET, kModified, IDYES, kSaveFails, false},
        {"open, Yes, saved", ID_MENU_FILE_OPENWALLET, kModified, IDYES, kSaveWorks, true},
        {"new, unmodified: no question", ID_MENU_FILE_NEWWALLET, kUnmodified, 0, kNoSave, true},
        {"new, Cancel", ID_MENU_FILE_NEWWALLET, kModified, IDCANCEL, kNoSave, false},
        {"new, No", ID_MENU_FILE_NEWWALLET, kModified, IDNO, kNoSave, true},
        {"new, Yes, save cancelled", ID_MENU_FILE_NEWWALLET, kModified, IDYES, kSaveCancelled, false},
        {"new, Yes, save fails", ID_MENU_FILE_NEWWALLET, kModified, IDYES, kSaveFails, false},
        {"new, Yes, saved", ID_MENU_FILE_NEWWALLET, kModified, IDYES, kSaveWorks, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A never-saved archive (Save goes to Save as), modified or not.
        Doc().m_strOpenFile.clear();
        Lib().newArchive(true, DLString(u"English (Default)"), kBuiltInFormsId, DLString(u"XMLFORMS"));
        m_nForm = Lib().getFormAt(0)->getId();
        const int cat = AddCategory(u"Mine", 0);
        if (c.how == kUnmodified) {
            Lib().modified = false;
        }
        Refill();
        CMessageBox::Reset();
        CFileDialogSeam::Reset();
        CModalRunner::Reset();
        if (c.answer != 0) {
            CMessageBox::QueueAnswer(c.answer);
        }
        const QString target = TempPath(QStringLiteral("saved%1.arch").arg(++n));
        if (c.save == kSaveCancelled) {
            CFileDialogSeam::QueueAnswer(std::nullopt);
        } else if (c.save == kSaveFails) {
            CFileDialogSeam::QueueAnswer(Unwritable());
        } else if (c.save == kSaveWorks) {
            CFileDialogSeam::QueueAnswer(target);
        }
        // What comes after the question is cancelled: the open file dialog
        // or the new-archive dialog.
        if (c.goesOn) {
            if (c.command == ID_MENU_FILE_OPENWALLET) {
                CFileDialogSeam::QueueAnswer(std::nullopt);
            } else {
                CModalRunner::Queue([](QDialog* d) {
                    d->reject();
                    return d->result();
                });
            }
        }
        ASSERT_TRUE(Frame().RunCommand(c.command));

        if (c.answer == 0) {
            EXPECT_TRUE(CMessageBox::Log().empty());
        } else {
            ASSERT_GE(CMessageBox::Log().size(), 1u);
            const CMessageBox::Record& q = CMessageBox::Log()[0];
            EXPECT_EQ(q.text, c.command == ID_MENU_FILE_NEWWALLET
                                  ? GetLangText(u"STR_NEWWALLET_WARNING")
                                  : QStringLiteral("Changes are not saved into archive.\n\nDo you want to "
                                                   "save before opening new wallet ?"));
            EXPECT_EQ(q.type, unsigned(MB_YESNOCANCEL | MB_ICONEXCLAMATION));
        }
        EXPECT_EQ(CMessageBox::PendingAnswers(), 0);
        EXPECT_EQ(CFileDialogSeam::PendingAnswers(), 0);
        EXPECT_EQ(CFileDialogSeam::UnexpectedCount(), 0);
        EXPECT_EQ(CModalRunner::PendingScripts(), 0);
        EXPECT_EQ(CModalRunner::UnexpectedCount(), 0);
        if (c.command == ID_MENU_FILE_NEWWALLET) {
            EXPECT_EQ(CModalRunner::Log().size(), c.goesOn ? 1u : 0u);
        } else {
            const bool openAsked = !CFileDialogSeam::Log().empty() && !CFileDialogSeam::Log().back().bSave;
            EXPECT_EQ(openAsked, c.goesOn);
        }
        EXPECT_EQ(QFileInfo(target).isFile(), c.save == kSaveWorks);
        // Stopping or cancelling later changes nothing of the archive.
        EXPECT_NE(Lib().findCategory(cat), nullptr);
        EXPECT_EQ(Lib().isModified(), c.how == kModified && c.save != kSaveWorks);
    }
}

TEST_F(ArchiveCommandsTest, EditFormChangesAloneAskAndAreSavedOnYes) {
    const int cat = AddCategory(u"Cards", 0);
    const int item = AddItem(u"visa", cat);
    const QString path = TempPath(QStringLiteral("cards.arch"));
    SaveAs(path);
    Refill();

    // Cancel: the form keeps its edits, nothing else runs.
    const int field = TypeIntoEditForm(item, QStringLiteral("typed"));
    ASSERT_NE(field, 0);
    ASSERT_FALSE(Lib().isModified());
    ASSERT_TRUE(Doc().m_bItemFieldsEdited);
    CMessageBox::QueueAnswer(IDCANCEL);
    ASSERT_TRUE(Frame().RunCommand(ID_MENU_FILE_OPENWALLET));
    EXPECT_EQ(CMessageBox::Log().size(), 1u);
    EXPECT_EQ(CFileDialogSeam::Log().size(), 1u); // only the Save as above
    EXPECT_TRUE(Doc().m_bItemFieldsEdited);
    ASSERT_NE(Doc().m_pViewItem, nullptr);
    EXPECT_NE(Doc().m_pViewItem->EditDlg(), nullptr);

    // Yes: the edits are saved, then the same file opens again in their
    // place (the edit form is gone before the old records are).
    CMessageBox::QueueAnswer(IDYES);
    CFileDialogSeam::QueueAnswer(path);
    ASSERT_TRUE(Frame().RunCommand(ID_MENU_FILE_OPENWALLET));
    EXPECT_EQ(CFileDialogSeam::PendingAnswers(), 0);
    Flush();
    EXPECT_FALSE(Doc().m_bItemFieldsEdited);
    EXPECT_EQ(Doc().m_pViewItem, nullptr);
    ASSERT_NE(Lib().findItem(item), nullptr);
    EXPECT_TRUE(CStrConv::ToQ(Lib().findItem(item)->getFieldText(field)).endsWith(QStringLiteral("typed")));
    EXPECT_FALSE(Lib().isModified());

    // No before New: the edits are dropped with the item panes.
    TypeIntoEditForm(item, QStringLiteral("lost"));
    CMessageBox::QueueAnswer(IDNO);
    CModalRunner::Queue([](QDialog* d) {
        d->findChild<QPushButton*>("ok")->click();
        return d->result();
    });
    ASSERT_TRUE(Frame().RunCommand(ID_MENU_FILE_NEWWALLET));
    Flush();
    EXPECT_FALSE(Doc().m_bItemFieldsEdited);
    EXPECT_EQ(Doc().m_pViewItem, nullptr);
    EXPECT_TRUE(Lib().isNew());
    EXPECT_EQ(Lib().findCategory(cat), nullptr);
    EXPECT_TRUE(StoredOpenFile().isEmpty());
    Open(path);
    EXPECT_FALSE(CStrConv::ToQ(Lib().findItem(item)->getFieldText(field)).contains(QStringLiteral("lost")));
}

TEST_F(ArchiveCommandsTest, SaveAsksForThePasswordItNeeds) {
    // An item in an encrypted category waits to be enciphered; no password
    // is held yet.
    const int safe = AddCategory(u"Safe", 0, 1);
    const int pin = AddItem(u"pin", safe);
    ASSERT_FALSE(Lib().hasPassword());
    const QString path = TempPath(QStringLiteral("safe.arch"));

    // Cancel on the new-password dialog: nothing written, no error box.
    CModalRunner::Queue(SetPassword(QString()));
    CFileDialogSeam::QueueAnswer(path);
    ASSERT_TRUE(Frame().RunCommand(ID_MENU_FILE_SAVE));
    EXPECT_EQ(CModalRunner::Log().size(), 1u);
    EXPECT_TRUE(CMessageBox::Log().empty());
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(Lib().isModified());
    EXPECT_TRUE(Lib().isNew());
    EXPECT_TRUE(Doc().m_strOpenFile.isEmpty());

    // A new password set: the save runs again and goes through.
    CModalRunner::Queue(SetPassword(QStringLiteral("pw1")));
    CFileDialogSeam::QueueAnswer(path);
    ASSERT_TRUE(Frame().RunCommand(ID_MENU_FILE_SAVE));
    EXPECT_TRUE(CMessageBox::Log().empty());
    EXPECT_TRUE(QFileInfo(path).isFile());
    EXPECT_FALSE(Lib().isModified());
    EXPECT_EQ(Doc().m_strOpenFile, path);

    // Reopened: locked, no password held. A new item of the encrypted
    // category needs the archive's own password; a wrong one is refused in
    // the dialog, the right one lets the save run again.
    Open(path);
    ASSERT_TRUE(Lib().hasLockedItems());
    ASSERT_FALSE(Lib().hasPassword());
    const int pin2 = AddItem(u"pin2", safe);
    CModalRunner::Reset();
    CMessageBox::QueueAnswer(IDOK); // the refusal of the wrong one
    CModalRunner::Queue([](QDialog* d) {
        auto* edit = d->findChild<QLineEdit*>("edit1015");
        if (edit == nullptr) {
            ADD_FAILURE() << "not the password prompt";
            return int(IDCANCEL);
        }
        edit->setText("wrong");
        d->findChild<QPushButton*>("ok")->click();
        EXPECT_TRUE(d->isVisible());
        edit->setText("pw1");
        d->findChild<QPushButton*>("ok")->click();
        return d->result();
    });
    ASSERT_TRUE(Frame().RunCommand(ID_MENU_FILE_SAVE));
    EXPECT_EQ(CModalRunner::Log().size(), 1u);
    ASSERT_EQ(CMessageBox::Log().size(), 1u);
    EXPECT_EQ(CMessageBox::Log()[0].text, GetLangText(u"STR_PASSWORD_WRONG"));
    EXPECT_FALSE(Lib().isModified());
    EXPECT_TRUE(Lib().hasPassword());

    // Both items come back locked and open with that password.
    Open(path);
    ASSERT_NE(Lib().findItem(pin2), nullptr);
    EXPECT_EQ(Lib().findItem(pin)->getLockState(), Item::LOCK_LOCKED);
    EXPECT_EQ(Lib().findItem(pin2)->getLockState(), Item::LOCK_LOCKED);
    EXPECT_EQ(Lib().unlock(DLString(u"pw1")), 0);
}

// Two copies of the program on one file: what the other one saved there is
// not written over without a word. The auto-save leaves such a file alone;
// Save asks, No keeps the file as the other copy left it, Yes writes this
// copy's archive, and the next Save asks nothing.
TEST_F(ArchiveCommandsTest, SaveOverAFileAnotherCopySavedAsksFirst) {
    AddCategory(u"Konten", 0);
    const QString path = TempPath(QStringLiteral("zwei Kopien.arch"));
    SaveAs(path);
    const auto namesInFile = [&path] {
        DataLib lib;
        EXPECT_EQ(lib.open(CStrConv::ToDL(path)), 0);
        QStringList names;
        for (int i = 0; i < lib.getCategoryCount(); ++i) {
            names << CStrConv::ToQ(lib.getCategoryAt(i)->getName());
        }
        return names;
    };
    {
        DataLib other;
        ASSERT_EQ(other.open(CStrConv::ToDL(path)), 0);
        TestRecords::AddCategory(other, u"aus der anderen Kopie", 0, m_nForm, 0);
        ASSERT_EQ(other.saveCurrent(), 0);
    }
    const QStringList theOthers{QStringLiteral("Konten"), QStringLiteral("aus der anderen Kopie")};
    AddCategory(u"Sparbuch", 0);
    ASSERT_TRUE(Lib().isModified());
    CMessageBox::Reset();

    Frame().OnTimer(kAutoSaveTimer);
    EXPECT_TRUE(CMessageBox::Log().empty());
    EXPECT_EQ(namesInFile(), theOthers);
    EXPECT_TRUE(Lib().isModified());

    CMessageBox::QueueAnswer(IDNO);
    ASSERT_TRUE(Frame().RunCommand(ID_MENU_FILE_SAVE));
    ASSERT_EQ(CMessageBox::Log().size(), 1u);
    EXPECT_TRUE(CMessageBox::Log()[0].text.contains(path)) << CMessageBox::Log()[0].text.toStdString();
    EXPECT_EQ(namesInFile(), theOthers);
    EXPECT_TRUE(Lib().isModified());

    CMessageBox::QueueAnswer(IDYES);
    ASSERT_TRUE(Frame().RunCommand(ID_MENU_FILE_SAVE));
    EXPECT_EQ(CMessageBox::Log().size(), 2u);
    EXPECT_EQ(namesInFile(), (QStringList{QStringLiteral("Konten"), QStringLiteral("Sparbuch")}));
    EXPECT_FALSE(Lib().isModified());

    AddCategory(u"Depot", 0);
    ASSERT_TRUE(Frame().RunCommand(ID_MENU_FILE_SAVE));
    EXPECT_EQ(CMessageBox::Log().size(), 2u) << "asked about its own file";
    EXPECT_EQ(namesInFile().size(), 3);
}

// The same with an attached file, which a save copies from the wallet file:
// from the one this copy opened or last saved, not from what the other copy
// put under its name. Save as and Save (after Yes) both write this copy's
// wallet with the file whole.
TEST_F(ArchiveCommandsTest, SaveAfterAnotherCopySavedKeepsTheAttachedFiles) {
    const QByteArray content = QByteArray("attached ").repeated(9000);
    const QString attached = TempPath(QStringLiteral("Beleg.txt"));
    {
        QFile f(attached);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    const int item = AddItem(u"Girokonto", AddCategory(u"Konten", 0));
    ASSERT_EQ(Lib().findItem(item)->addFile(CStrConv::ToDL(attached)), 0);
    const int fileId = Lib().getFileAt(0)->getId();
    const QString path = TempPath(QStringLiteral("wallet.arch"));
    SaveAs(path);
    QFile::remove(attached);
    const auto otherCopySaves = [&path] {
        DataLib other;
        ASSERT_EQ(other.open(CStrConv::ToDL(path)), 0);
        TestRecords::AddCategory(other, u"aus der anderen Kopie, mit einem langen Namen", 0,
                                 other.getFormAt(0)->getId(), 0);
        ASSERT_EQ(other.saveCurrent(), 0);
    };
    // The file opens with the categories' names and the attached file whole.
    const auto expectFile = [&](const QString& file, const QStringList& names) {
        DataLib lib;
        ASSERT_EQ(lib.open(CStrConv::ToDL(file)), 0);
        QStringList got;
        for (int i = 0; i < lib.getCategoryCount(); ++i) {
            got << CStrConv::ToQ(lib.getCategoryAt(i)->getName());
        }
        EXPECT_EQ(got, names);
        int err = -1;
        const DLBuffer data = lib.getFileData(fileId, &err);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(data.getData()), data.getSize()), content);
    };

    otherCopySaves();
    AddCategory(u"Sparbuch", 0);
    CMessageBox::Reset();
    const QString elsewhere = TempPath(QStringLiteral("meine Kopie.arch"));
    SaveAs(elsewhere);
    EXPECT_TRUE(CMessageBox::Log().empty()) << CMessageBox::Log()[0].text.toStdString();
    EXPECT_FALSE(Lib().isModified());
    expectFile(elsewhere, {QStringLiteral("Konten"), QStringLiteral("Sparbuch")});

    Open(path);
    AddCategory(u"Depot", 0);
    otherCopySaves();
    CMessageBox::QueueAnswer(IDYES);
    ASSERT_TRUE(Frame().RunCommand(ID_MENU_FILE_SAVE));
    ASSERT_EQ(CMessageBox::Log().size(), 1u) << "asked first, and nothing else";
    EXPECT_FALSE(Lib().isModified());
    expectFile(path,
               {QStringLiteral("Konten"), QStringLiteral("aus der anderen Kopie, mit einem langen Namen"),
                QStringLiteral("Depot")});
}

TEST_F(ArchiveCommandsTest, AutoSaveReportsAMissingPasswordInsteadOfAsking) {
    const int safe = AddCategory(u"Safe", 0, 1);
    AddItem(u"pin", safe);
    const QString path = TempPath(QStringLiteral("auto.arch"));
    CModalRunner::Queue(SetPassword(QStringLiteral("pw")));
    SaveAs(path);
    Open(path);
    ASSERT_FALSE(Lib().hasPassword());
    AddItem(u"pin2", safe);
    CModalRunner::Reset();
    CMessageBox::Reset();
    Frame().OnTimer(kAutoSaveTimer);
    EXPECT_TRUE(CModalRunner::Log().empty());
    ASSERT_EQ(CMessageBox::Log().size(), 1u);
    EXPECT_EQ(CMessageBox::Log()[0].text, QStringLiteral("Error during save"));
    EXPECT_TRUE(Lib().isModified());
}

} // namespace
