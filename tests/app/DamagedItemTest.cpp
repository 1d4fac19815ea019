// A locked item whose cipher text is damaged: unlocking says once which
// items could not be read, the archive is unlocked all the same, the item
// stays locked and listed as locked, and the archive saves.

#include "CommandsFixture.h"

#include "CMessageBox.h"
#include "CModalRunner.h"
#include "CStrConv.h"
#include "CommandIds.h"
#include "LangText.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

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

} // namespace
