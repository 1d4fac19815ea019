// A locked item whose cipher text is damaged: unlocking says once which
// items could not be read, the archive is unlocked all the same, the item
// stays locked and listed as locked, and the archive saves. An attached file
// damaged in the archive file: the steps that would have every save write it
// anew (Change password, the item's or its category's protection, a move
// into a protected category) say which file and change nothing, and the
// archive saves.

#include "CommandsFixture.h"

#include "CItemPropertiesSheet.h"
#include "CMessageBox.h"
#include "CModalRunner.h"
#include "CStrConv.h"
#include "CWrapCheckBox.h"
#include "CommandIds.h"
#include "LangText.h"

#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include <functional>

namespace {

class DamagedItemTest : public CommandsTest {};

TEST_F(DamagedItemTest, UnlockingNamesTheItemsThatCannotBeReadAndTheArchiveStillSaves) {
    const QString path = TempPath(QStringLiteral("damaged.arch"));
    const int safe = AddCategory(u"Safe", 0, 1);
    const int hidden = AddItem(u"Hidden", safe);
    const int other = AddItem(u"Other", safe);
    ASSERT_EQ(Lib().unlock(DLString(u"pw1")), 0);
    ASSERT_EQ(Lib().saveAs(CStrConv::ToDL(path)), 0);
    ASSERT_EQ(Lib().open(CStrConv::ToDL(path)), 0);
    // As read from a damaged file: Base64 that deciphers to nothing.
    Lib().findItem(hidden)->setEncryptedData("AAAAAAAAAAAAAAAAAAAAAA==");
    Doc().m_strOpenFile = path;
    Refill();
    Doc().RefreshEncryptedIds();

    CModalRunner::Queue([](QDialog* d) {
        d->findChild<QLineEdit*>("edit1015")->setText(QStringLiteral("pw1"));
        d->findChild<QPushButton*>("ok")->click();
        return d->result();
    });
    CMessageBox::Reset();
    ASSERT_TRUE(Frame().RunCommand(ID_MENU_VIEW_LOCKUNLOCKARCHIVE));
    Flush();
    EXPECT_EQ(CModalRunner::PendingScripts(), 0);
    ASSERT_EQ(CMessageBox::Log().size(), 1u) << "told once, and nothing else";
    EXPECT_EQ(CMessageBox::Log()[0].text,
              GetLangFormat(QStringLiteral("STR_ITEMS_NOT_DECIPHERED"), DLString(u"Hidden")));
    EXPECT_TRUE(Lib().hasPassword());
    EXPECT_FALSE(Lib().hasLockedItems());
    EXPECT_EQ(Lib().findItem(hidden)->getLockState(), Item::LOCK_LOCKED);
    EXPECT_EQ(Lib().findItem(other)->getLockState(), Item::LOCK_PENDING);
    EXPECT_TRUE(Doc().IsEncryptedItemId(hidden));

    // Nothing to ask for while the password is held.
    const size_t modals = CModalRunner::Log().size();
    EXPECT_EQ(Doc().AskPassword(), IDOK);
    EXPECT_EQ(CModalRunner::Log().size(), modals);

    ASSERT_EQ(Lib().findItem(other)->setName(DLString(u"Renamed")), 0);
    ASSERT_TRUE(Frame().RunCommand(ID_MENU_FILE_SAVE));
    Flush();
    EXPECT_FALSE(Lib().isModified());
    EXPECT_EQ(CMessageBox::Log().size(), 1u) << "the save reports nothing";
    DataLib reopened;
    ASSERT_EQ(reopened.open(CStrConv::ToDL(path)), 0);
    EXPECT_TRUE(reopened.findItem(other)->getName().equals(u"Renamed"));
    EXPECT_EQ(reopened.findItem(hidden)->getCipherText().textSize(),
              Lib().findItem(hidden)->getCipherText().textSize());
    reopened.clear();
}

TEST_F(DamagedItemTest, DamagedAttachedFileIsNamedAndNeitherPasswordNorProtectionChanges) {
    const QString path = TempPath(QStringLiteral("files.arch"));
    const int safe = AddCategory(u"Safe", 0, 1);
    AddItem(u"Hidden", safe);
    const int plain = AddCategory(u"Plain", 0, 0);
    const int doc = AddItem(u"Doc", plain);
    QFile note(TempPath(QStringLiteral("note.txt")));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    uint32_t x = 1;
    for (int i = 0; i < 40000; ++i) {
        x = x * 1103515245u + 12345u;
        note.putChar(char(x >> 24) % 5 == 0 ? char(x >> 16) : char('a' + (x >> 16) % 3));
    }
    note.close();
    ASSERT_EQ(Lib().findItem(doc)->addFile(CStrConv::ToDL(note.fileName())), 0);
    ASSERT_EQ(Lib().unlock(DLString(u"pw1")), 0);
    ASSERT_EQ(Lib().saveAs(CStrConv::ToDL(path)), 0);
    ASSERT_EQ(Lib().getFileCount(), 1);
    {
        // One bit of the stored bytes flips on disk.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const qint64 at = Lib().getFileAt(0)->dataOffset + 4 + 100;
        ASSERT_TRUE(f.seek(at));
        char byte = 0;
        ASSERT_TRUE(f.getChar(&byte));
        ASSERT_TRUE(f.seek(at));
        ASSERT_TRUE(f.putChar(char(byte ^ 0x10)));
    }
    ASSERT_EQ(Lib().open(CStrConv::ToDL(path)), 0);
    ASSERT_EQ(Lib().unlock(DLString(u"pw1")), 0);
    ASSERT_EQ(Lib().decryptItems(), 0);
    Doc().m_strOpenFile = path;
    Refill();
    Doc().RefreshEncryptedIds();
    const QString told = GetLangFormat(QStringLiteral("STR_FILES_NOT_READABLE"), DLString(u"note.txt (Doc)"));

    // Each step a user takes that would have the file written anew; the
    // properties sheets are driven by ticking their protect box and OK.
    const auto tickAndOk = [this](int id, const char* box) {
        Select(id);
        CModalRunner::Queue([box](QDialog* d) {
            d->findChild<CWrapCheckBox*>(box)->Box()->click();
            d->findChild<QPushButton*>("ok")->click();
            return d->result();
        });
        ASSERT_TRUE(Frame().RunCommand(ID_MENU_VIEW_PROPERTIES));
    };
    int passwordDialog = -1;
    const struct {
        const char* what;
        std::function<void()> run;
    } steps[] = {
        {"change password",
         [&] {
             CModalRunner::Queue([&passwordDialog](QDialog* d) {
                 d->findChild<QLineEdit*>("edit1000")->setText(QStringLiteral("pw1"));
                 d->findChild<QLineEdit*>("edit1118")->setText(QStringLiteral("pw2"));
                 d->findChild<QLineEdit*>("edit1120")->setText(QStringLiteral("pw2"));
                 d->findChild<QPushButton*>("ok")->click();
                 return passwordDialog = d->result();
             });
             ASSERT_TRUE(Frame().RunCommand(ID_MENU_TOOLS_CHANGEPASSWORD));
             EXPECT_EQ(passwordDialog, IDCANCEL) << "closed: nothing to try again";
         }},
        {"protect the item", [&] { tickAndOk(doc, "chk1071"); }},
        {"protect its category", [&] { tickAndOk(plain, "chk1006"); }},
        {"move it into a protected category",
         [&] {
             Select(doc);
             ASSERT_TRUE(Frame().RunCommand(ID_MENU_EDIT_CUT));
             Select(safe);
             ASSERT_TRUE(Frame().RunCommand(ID_MENU_EDIT_PASTE));
         }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        CMessageBox::Reset();
        step.run();
        EXPECT_EQ(CModalRunner::PendingScripts(), 0);
        ASSERT_EQ(CMessageBox::Log().size(), 1u);
        EXPECT_EQ(CMessageBox::Log()[0].text, told);
        // Nothing changed.
        EXPECT_EQ(Lib().verifyPassword(DLString(u"pw1")), 0);
        EXPECT_EQ(Lib().findCategory(plain)->getEncrypted(), Category::ENCRYPTED_NO);
        EXPECT_EQ(Lib().findItem(doc)->getCategoryId(), plain);
        EXPECT_EQ(Lib().findItem(doc)->getLockState(), Item::LOCK_PLAIN);
    }

    CMessageBox::Reset();
    ASSERT_EQ(Lib().findItem(doc)->setName(DLString(u"Renamed")), 0);
    ASSERT_TRUE(Frame().RunCommand(ID_MENU_FILE_SAVE));
    Flush();
    EXPECT_TRUE(CMessageBox::Log().empty()) << "the save reports nothing";
    EXPECT_FALSE(Lib().isModified());
}

} // namespace
