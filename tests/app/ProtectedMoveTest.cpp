// An item that enters a protected category is protected, whichever way it
// gets there: cut and paste, drag and drop, copy and paste, or a change of
// its category through the data library. Where the password is not held the
// program asks for it, and Cancel leaves the item where it was. Whatever
// happens, the next save writes none of its values in the clear.

#include "CommandsFixture.h"

#include "ArchiveText.h"
#include "CModalRunner.h"
#include "CStrConv.h"

#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include <string>

namespace {

using ProtectedMoveTest = CommandsTest;

TEST_F(ProtectedMoveTest, EveryWayIntoAProtectedCategoryProtectsTheItemOrLeavesItWhereItWas) {
    enum class Way { CutPaste, Drag, CopyPaste, Api };
    struct Case {
        const char* name;
        Way way;
        bool locked;        // the archive is locked (saved, reopened, no password held)
        bool givesPassword; // the answer to the prompt, when there is one
    };
    const Case cases[] = {
        {"cut and paste, unlocked", Way::CutPaste, false, true},
        {"drag, unlocked", Way::Drag, false, true},
        {"copy and paste, unlocked", Way::CopyPaste, false, true},
        {"setCategory, unlocked", Way::Api, false, true},
        {"cut and paste, locked, password given", Way::CutPaste, true, true},
        {"drag, locked, password given", Way::Drag, true, true},
        {"copy and paste, locked, password given", Way::CopyPaste, true, true},
        {"cut and paste, locked, cancelled", Way::CutPaste, true, false},
        {"drag, locked, cancelled", Way::Drag, true, false},
        {"copy and paste, locked, cancelled", Way::CopyPaste, true, false},
        // Nobody to ask: the item is protected at once, and the save refuses
        // to write it until the password is held.
        {"setCategory, locked, password not held", Way::Api, true, false},
    };
    const char* const kSecret = "Card-4111-secret";
    const char16_t* const kSecret16 = u"Card-4111-secret";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = TempPath(QStringLiteral("move.arch"));
        const DLString file = CStrConv::ToDL(path);
        ASSERT_EQ(Lib().newArchive(true, DLString(u"English (Default)"), 168, DLString(u"XMLFORMS")), 0);
        m_nForm = Lib().getFormAt(0)->getId();
        const int plain = AddCategory(u"Plain", 0);
        const int safe = AddCategory(u"Safe", 0, 1);
        TestRecords::AddItem(Lib(), u"Kept", safe, m_nForm, Item::LOCK_PLAIN, TextField(), u"kept value");
        const int card =
            TestRecords::AddItem(Lib(), u"Card", plain, m_nForm, Item::LOCK_PLAIN, TextField(), kSecret16);
        ASSERT_EQ(Lib().unlock(DLString(u"pw1")), 0);
        if (c.locked) {
            ASSERT_EQ(Lib().saveAs(file), 0);
            ASSERT_EQ(Lib().open(file), 0);
            ASSERT_TRUE(Lib().hasLockedItems());
            ASSERT_FALSE(Lib().hasPassword());
        }
        Refill();

        const bool asks = c.locked && c.way != Way::Api;
        if (asks) {
            CModalRunner::Queue(PasswordPrompt(c.givesPassword ? QStringLiteral("pw1") : QString()));
        }
        const int itemsBefore = Lib().getItemCount();
        switch (c.way) {
        case Way::CutPaste:
            Doc().DoPaste(card, safe, 3, false);
            break;
        case Way::Drag: // what the drop target does on a drop that moves
            Doc().DoPaste(card, safe, 1, true);
            break;
        case Way::CopyPaste:
            Doc().DoPaste(card, safe, 4, false);
            break;
        case Way::Api:
            ASSERT_EQ(Lib().findItem(card)->setCategory(safe), 0);
            break;
        }
        EXPECT_EQ(CModalRunner::PendingScripts(), 0);
        EXPECT_EQ(CModalRunner::UnexpectedCount(), 0);

        const bool cancelled = asks && !c.givesPassword;
        const bool copies = c.way == Way::CopyPaste && !cancelled;
        EXPECT_EQ(Lib().getItemCount(), itemsBefore + (copies ? 1 : 0));
        EXPECT_EQ(Lib().findItem(card)->getCategoryId(), cancelled || c.way == Way::CopyPaste ? plain : safe);
        const DLArray<Item*> inSafe = Lib().getCategoryItems(safe);
        for (Item* item : inSafe) {
            EXPECT_NE(item->getLockState(), Item::LOCK_PLAIN) << "a plain item in a protected category";
        }

        // Saving without the password writes nothing; with it, the item's
        // values are cipher text.
        if (!Lib().hasPassword()) {
            QFile::remove(path + QStringLiteral(".before"));
            QFile::copy(path, path + QStringLiteral(".before"));
            const int code = Lib().saveAs(file);
            if (!cancelled) {
                EXPECT_EQ(code, DL_ERR_PASSWORD);
            }
            QFile before(path + QStringLiteral(".before"));
            ASSERT_TRUE(before.open(QIODevice::ReadOnly));
            QFile now(path);
            ASSERT_TRUE(now.open(QIODevice::ReadOnly));
            if (code != 0) {
                EXPECT_EQ(now.readAll(), before.readAll()) << "a refused save changed the file";
            }
            ASSERT_EQ(Lib().unlock(DLString(u"pw1")), 0);
            ASSERT_EQ(Lib().decryptItems(), 0);
        }
        ASSERT_EQ(Lib().saveAs(file), 0);
        const std::string xml = DataXmlOf(path);
        ASSERT_FALSE(xml.empty());
        EXPECT_EQ(xml.find(kSecret) != std::string::npos, cancelled || c.way == Way::CopyPaste)
            << "the plain item's value is in the clear exactly while a plain item holds it";
        EXPECT_EQ(xml.find("kept value"), std::string::npos);

        // Reopened without the password, everything in the protected category
        // is locked, and with it everything reads as it was.
        DataLib reopened;
        ASSERT_EQ(reopened.open(file), 0);
        const DLArray<Item*> locked = reopened.getCategoryItems(safe);
        EXPECT_EQ(locked.getCount(), inSafe.getCount());
        for (Item* item : locked) {
            EXPECT_EQ(item->getLockState(), Item::LOCK_LOCKED) << item->getName().toUtf8();
            EXPECT_EQ(item->getFieldValueCount(), 0);
        }
        ASSERT_EQ(reopened.unlock(DLString(u"pw1")), 0);
        ASSERT_EQ(reopened.decryptItems(), 0);
        for (Item* item : reopened.getCategoryItems(safe)) {
            const bool isCard = item->getName() == DLString(u"Card");
            EXPECT_EQ(item->getFieldText(TextField()), DLString(isCard ? kSecret : "kept value"));
        }
        reopened.clear();
    }
}

} // namespace
