// Saving an unlocked archive: items that did not change since they were
// deciphered are written with the cipher text they were read with, and every
// kind of change makes the item be enciphered anew, so that it reads back.
//
// The fixture's locked item carries a cipher text made from its plain XML
// deflated at level 1: the library deflates at level 6, so a cipher text that
// was made again is told apart from the kept one byte for byte.
#include "ArchiveBuilder.h"
#include "DLArchiveFormat.h"
#include "DLCrypt.h"
#include "IndependentArchiveReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kForm = 300000010, kOtherForm = 300000011;
constexpr int kText = 400000011, kSecret = 400000012, kChoice = 400000013, kImage = 400000015;
constexpr int kSecretCat = 100000020, kOtherCat = 100000021;
constexpr int kKept = 200000001, kNeighbour = 200000002;

// The cipher text as data.xml carries it.
std::string cipherOf(const Item& item) {
    return item.getCipherText().base64();
}

class KeptCipherText : public ::testing::Test {
protected:
    fs::path dir;
    DLString archive;
    std::string craftedCipher;   // the kept item's cipher text as stored
    std::string neighbourCipher; // the other item's, made by the library

    void SetUp() override {
        dir = fs::temp_directory_path() / ("qv_kept_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        archive = DLString((dir / "wallet.arch").c_str());
        std::ofstream(dir / "picture.png", std::ios::binary) << std::string(300, 'p');
        std::ofstream(dir / "list.txt", std::ios::binary) << "list";

        DataLib lib;
        ASSERT_EQ(lib.newArchive(true, DLString(u"English (Default)"), 168, DLString(u"XMLFORMS")), 0);
        ArchiveBuilder b(lib);
        b.form(kForm, u"Card", {{kText, 1}, {kSecret, 2}, {kChoice, 4}, {kImage, 5}});
        b.form(kOtherForm, u"Other card", {{kText, 1}});
        b.category(kSecretCat, u"Secret", 0, kForm, 1);
        b.category(kOtherCat, u"Also secret", 0, kForm, 1);
        b.item(kKept, u"Kept", kSecretCat, kForm, {{kText, u"first"}, {kSecret, u"p@ss"}, {kChoice, u"red"}});
        b.item(kNeighbour, u"Neighbour", kSecretCat, kForm, {{kText, u"next door"}});
        Field* choice = lib.findForm(kForm)->getFieldAt(2);
        choice->addPredefinedValue(DLString(u"red"));
        choice->setAllowInsert(false);
        ASSERT_EQ(lib.unlock(DLString(u"pw")), 0);

        // The kept item, locked by hand with a level-1 deflate.
        Item* kept = lib.findItem(kKept);
        lockByHand(*kept, kept->buildPlainXml());
        craftedCipher = cipherOf(*kept);
        ASSERT_EQ(lib.saveAs(archive), 0);
        neighbourCipher = cipherOf(*stored(kNeighbour));
        ASSERT_EQ(stored(kKept)->getCipherText().textSize(), static_cast<int>(craftedCipher.size()) + 1);
        ASSERT_EQ(cipherOf(*stored(kKept)), craftedCipher);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Locks the item with the cipher text of `plain` deflated at level 1.
    static void lockByHand(Item& item, const DLGrowableBuffer& plain) {
        DLCrypt crypt;
        DLBuffer compressed, cipher;
        ASSERT_EQ(crypt.compressXml(plain, compressed, 1), 0);
        ASSERT_EQ(crypt.encryptToBase64(DLString(u"pw"), compressed, cipher), 0);
        item.setLockState(Item::LOCK_LOCKED);
        item.clearFieldValues();
        item.setCipherText(DLCipherText::fromText(cipher));
        item.setOriginalSize(plain.getSize());
    }

    // The archive file as it is now, opened and left locked.
    std::unique_ptr<DataLib> lockedCopy;
    Item* stored(int id) {
        lockedCopy = std::make_unique<DataLib>();
        EXPECT_EQ(lockedCopy->open(archive), 0);
        Item* item = lockedCopy->findItem(id);
        EXPECT_EQ(item->getLockState(), Item::LOCK_LOCKED);
        return item;
    }

    static void openUnlocked(DataLib& lib, const DLString& path, const char16_t* pw = u"pw") {
        ASSERT_EQ(lib.open(path), 0);
        ASSERT_EQ(lib.unlock(DLString(pw)), 0);
        ASSERT_EQ(lib.decryptItems(), 0);
    }
};

TEST_F(KeptCipherText, UnchangedItemsKeepTheirCipherTextThroughSavesAndLocks) {
    DataLib lib;
    openUnlocked(lib, archive);
    Item* kept = lib.findItem(kKept);
    EXPECT_EQ(kept->getLockState(), Item::LOCK_PENDING);
    EXPECT_TRUE(kept->getFieldText(kSecret).equals(u"p@ss"));
    EXPECT_TRUE(kept->getFieldText(kSecret).isSecret());

    // Saved twice without a change, then after a change to the neighbour only.
    ASSERT_EQ(lib.saveCurrent(), 0);
    EXPECT_EQ(kept->getLockState(), Item::LOCK_PENDING); // still unlocked, values in place
    EXPECT_TRUE(kept->getFieldText(kText).equals(u"first"));
    EXPECT_EQ(cipherOf(*stored(kKept)), craftedCipher);
    ASSERT_EQ(lib.saveCurrent(), 0);
    EXPECT_EQ(cipherOf(*stored(kKept)), craftedCipher);
    ASSERT_EQ(lib.findItem(kNeighbour)->setFieldValue(kText, DLString(u"moved")), 0);
    ASSERT_EQ(lib.saveCurrent(), 0);
    EXPECT_EQ(cipherOf(*stored(kKept)), craftedCipher);
    EXPECT_NE(cipherOf(*stored(kNeighbour)), neighbourCipher);

    // Locking takes the kept text back; unlocking gives the values again.
    ASSERT_EQ(lib.encryptPendingItems(false), 0);
    EXPECT_EQ(kept->getLockState(), Item::LOCK_LOCKED);
    EXPECT_EQ(kept->getFieldValueCount(), 0);
    EXPECT_EQ(cipherOf(*kept), craftedCipher);
    ASSERT_EQ(lib.unlock(DLString(u"pw")), 0);
    ASSERT_EQ(lib.decryptItems(), 0);
    EXPECT_TRUE(kept->getFieldText(kText).equals(u"first"));

    DataLib reopened;
    openUnlocked(reopened, archive);
    EXPECT_TRUE(reopened.findItem(kKept)->getFieldText(kSecret).equals(u"p@ss"));
    EXPECT_TRUE(reopened.findItem(kNeighbour)->getFieldText(kText).equals(u"moved"));
}

TEST_F(KeptCipherText, EveryKindOfChangeIsEncipheredAnewAndReadsBack) {
    const fs::path picture = dir / "picture.png", list = dir / "list.txt";
    struct Case {
        const char* name;
        bool insideCipher; // the change is part of the enciphered text
        std::function<void(DataLib&, Item&)> change;
        std::function<void(DataLib&, Item&)> expect;
    };
    const Case cases[] = {
        {"value set", true,
         [](DataLib&, Item& i) { ASSERT_EQ(i.setFieldValue(kText, DLString(u"second")), 0); },
         [](DataLib&, Item& i) { EXPECT_TRUE(i.getFieldText(kText).equals(u"second")); }},
        {"value added", true,
         [](DataLib&, Item& i) { ASSERT_EQ(i.addFieldValue(new FieldValue(kImage, DLString(u"x"))), 0); },
         [](DataLib&, Item& i) { EXPECT_TRUE(i.getFieldText(kImage).equals(u"x")); }},
        {"values cleared", true, [](DataLib&, Item& i) { i.clearFieldValues(); },
         [](DataLib&, Item& i) { EXPECT_EQ(i.getFieldValueCount(), 0); }},
        {"name font", true,
         [](DataLib&, Item& i) { i.setNameFont(DLFont(DLString(u"Serif"), 14, 0xff, DLFont::kBold)); },
         [](DataLib&, Item& i) { EXPECT_EQ(i.getNameFont().size, 14); }},
        {"background colour", true, [](DataLib&, Item& i) { i.setBackgroundColor(0x123456); },
         [](DataLib&, Item& i) { EXPECT_EQ(i.getBackgroundColor(), 0x123456); }},
        {"picture attached", true,
         [&](DataLib&, Item& i) { ASSERT_EQ(i.attachFieldFile(kImage, 5, DLString(picture.c_str())), 0); },
         [](DataLib& lib, Item& i) {
             int err = -1;
             EXPECT_EQ(lib.getFileData(i.findFieldValue(kImage)->getFileId(), &err).getSize(), 300);
             EXPECT_EQ(err, 0);
         }},
        {"choice dropped with the form's choices", true,
         [](DataLib& lib, Item&) {
             Field* choice = lib.findForm(kForm)->getFieldAt(2);
             choice->clearPredefinedValues();
             choice->addPredefinedValue(DLString(u"blue"));
             ASSERT_EQ(choice->dropValuesNotInChoices(), 0);
         },
         [](DataLib&, Item& i) { EXPECT_TRUE(i.getFieldText(kChoice).isEmpty()); }},
        {"name", false, [](DataLib&, Item& i) { ASSERT_EQ(i.setName(DLString(u"Renamed")), 0); },
         [](DataLib&, Item& i) { EXPECT_TRUE(i.getName().equals(u"Renamed")); }},
        {"form", false, [](DataLib&, Item& i) { ASSERT_EQ(i.setForm(kOtherForm), 0); },
         [](DataLib&, Item& i) { EXPECT_EQ(i.getFormId(), kOtherForm); }},
        {"category", false, [](DataLib&, Item& i) { ASSERT_EQ(i.setCategory(kOtherCat), 0); },
         [](DataLib&, Item& i) { EXPECT_EQ(i.getCategoryId(), kOtherCat); }},
        {"file added", false, [&](DataLib&, Item& i) { ASSERT_EQ(i.addFile(DLString(list.c_str())), 0); },
         [](DataLib&, Item& i) { EXPECT_EQ(i.getFiles().getCount(), 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DLString copy((dir / "copy.arch").c_str());
        fs::copy_file(dir / "wallet.arch", dir / "copy.arch", fs::copy_options::overwrite_existing);
        {
            DataLib lib;
            openUnlocked(lib, copy);
            c.change(lib, *lib.findItem(kKept));
            ASSERT_EQ(lib.saveCurrent(), 0);
            // The saved records are the changed ones, still unlocked.
            c.expect(lib, *lib.findItem(kKept));
        }
        DataLib locked;
        ASSERT_EQ(locked.open(copy), 0);
        if (c.insideCipher)
            EXPECT_NE(cipherOf(*locked.findItem(kKept)), craftedCipher);
        EXPECT_EQ(cipherOf(*locked.findItem(kNeighbour)), neighbourCipher);
        DataLib reopened;
        openUnlocked(reopened, copy);
        Item* item = reopened.findItem(kKept);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->getLockState(), Item::LOCK_PENDING);
        c.expect(reopened, *item);
    }
}

TEST_F(KeptCipherText, ANewPasswordEnciphersEveryItemAgain) {
    // Unlocked when the password changes, and locked when it changes.
    for (const bool lockFirst : {false, true}) {
        SCOPED_TRACE(lockFirst ? "locked" : "unlocked");
        fs::copy_file(dir / "wallet.arch", dir / "copy.arch", fs::copy_options::overwrite_existing);
        const DLString copy((dir / "copy.arch").c_str());
        {
            DataLib lib;
            openUnlocked(lib, copy);
            if (lockFirst)
                ASSERT_EQ(lib.encryptPendingItems(false), 0);
            ASSERT_EQ(lib.changePassword(DLString(u"pw"), DLString(u"new")), 0);
            if (lockFirst) {
                ASSERT_EQ(lib.unlock(DLString(u"new")), 0);
                ASSERT_EQ(lib.decryptItems(), 0);
            }
            ASSERT_EQ(lib.saveCurrent(), 0);
            // Locked again under the new password: the kept text is not the old one.
            ASSERT_EQ(lib.encryptPendingItems(false), 0);
            EXPECT_NE(cipherOf(*lib.findItem(kKept)), craftedCipher);
        }
        DataLib reopened;
        openUnlocked(reopened, copy, u"new");
        EXPECT_TRUE(reopened.findItem(kKept)->getFieldText(kSecret).equals(u"p@ss"));
        EXPECT_TRUE(reopened.findItem(kNeighbour)->getFieldText(kText).equals(u"next door"));
    }
}

TEST_F(KeptCipherText, ALockedArchiveSavedWithItsPasswordStaysLocked) {
    DataLib lib;
    ASSERT_EQ(lib.open(archive), 0);
    ASSERT_EQ(lib.unlock(DLString(u"pw")), 0);
    // A new marked item beside the locked ones: the save deciphers, writes
    // and locks everything.
    ArchiveBuilder(lib).item(200000003, u"New", kSecretCat, kForm, {{kText, u"fresh"}});
    ASSERT_EQ(lib.saveCurrent(), 0);
    for (int id : {kKept, kNeighbour, 200000003}) {
        EXPECT_EQ(lib.findItem(id)->getLockState(), Item::LOCK_LOCKED) << id;
        EXPECT_EQ(lib.findItem(id)->getFieldValueCount(), 0) << id;
    }
    EXPECT_EQ(cipherOf(*lib.findItem(kKept)), craftedCipher);
    DataLib reopened;
    openUnlocked(reopened, archive);
    EXPECT_TRUE(reopened.findItem(200000003)->getFieldText(kText).equals(u"fresh"));
    EXPECT_TRUE(reopened.findItem(kKept)->getFieldText(kText).equals(u"first"));
}

// The text of each item's <data> element in the archive file, by item id.
std::map<int, std::string> dataTexts(const fs::path& file) {
    const auto read = IndependentArchiveReader::readFile(file.string(), {}, u"");
    EXPECT_TRUE(read.ok()) << read.error;
    std::map<int, std::string> texts;
    for (size_t at = read.xml.find("<item id=\""); at != std::string::npos;
         at = read.xml.find("<item id=\"", at + 1)) {
        const int id = std::stoi(read.xml.substr(at + 10));
        const size_t end = read.xml.find("</item>", at);
        const size_t data = read.xml.find("<data>", at);
        if (data < end)
            texts[id] = read.xml.substr(data + 6, read.xml.find("</data>", data) - data - 6);
    }
    return texts;
}

// What the one-item layers of DLCrypt make of a Base64 text, as unlocking
// always did: 0 or the code.
int codeOf(const std::string& text, int originalSize) {
    DLCrypt crypt;
    DLBuffer compressed, plain;
    int code = crypt.decryptFromBase64(DLString(u"pw"),
                                       DLBuffer(static_cast<int>(text.size()) + 1, text.c_str()), compressed);
    if (code == 0)
        code = crypt.uncompressBuffer(compressed, plain, originalSize);
    return code;
}

// A cipher text is held as its bytes only where they give back the same
// Base64 text. Whatever else an archive carries is held as it came: each
// form is written back as it was read, locked or after an unlock, and
// unlocks with the code its text always gave.
TEST_F(KeptCipherText, EveryFormOfCipherTextIsWrittenBackAsItWasRead) {
    const std::string good = craftedCipher;
    ASSERT_GT(good.size(), 40u);
    const size_t fill = good.find('=');
    ASSERT_NE(fill, std::string::npos) << "the fixture's cipher text ends in '='";
    std::string leftBits = good; // the bits '=' leaves out are not zero
    leftBits[fill - 1] = leftBits[fill - 1] == 'B' ? 'C' : 'B';
    struct Case {
        const char* what;
        std::string text;
        bool asBytes;
    };
    const std::vector<Case> cases = {
        {"canonical", good, true},
        {"without its '='", good.substr(0, fill), false},
        {"stray bytes inside", good.substr(0, 20) + "*!" + good.substr(20), false},
        {"a blank and a TAB inside", good.substr(0, 8) + " " + good.substr(8, 8) + "\t" + good.substr(16),
         false},
        {"left-over bits", leftBits, false},
        {"'=' inside", good.substr(0, 4) + "=" + good.substr(5), false},
        {"cut short by whole groups", good.substr(0, good.size() - 8), true},
        {"cut short inside a group", good.substr(0, good.size() - 6), false},
        {"not a cipher text", "QUJD", true},
        {"empty", "", false},
    };

    // The kept item's element once for each form, with ids of their own.
    const std::string xml = IndependentArchiveReader::readFile((dir / "wallet.arch").string(), {}, u"").xml;
    const size_t itemAt = xml.find("<item id=\"" + std::to_string(kKept) + "\"");
    const size_t itemEnd = xml.find("</item>", itemAt) + 7;
    ASSERT_NE(itemAt, std::string::npos);
    const std::string element = xml.substr(itemAt, itemEnd - itemAt);
    const size_t dataAt = element.find("<data>") + 6;
    const size_t dataEnd = element.find("</data>");
    ASSERT_EQ(element.substr(dataAt, dataEnd - dataAt), good);
    // An archive of the kept item's element once for each form given, with
    // ids of their own.
    const auto writeForms = [&](const char* name, const std::function<bool(size_t)>& which) {
        std::string items;
        for (size_t i = 0; i < cases.size(); ++i) {
            if (!which(i))
                continue;
            std::string copy = element;
            copy.replace(dataAt, dataEnd - dataAt, cases[i].text);
            copy.replace(10, std::to_string(kKept).size(), std::to_string(200000100 + i));
            items += copy;
        }
        ArchiveBuilder::writeWithText(dir.string(), name, xml.substr(0, itemAt) + items + xml.substr(itemAt));
        return DLString((dir / name).c_str());
    };
    const auto writtenAsRead = [&](const char* name, const std::function<bool(size_t)>& which) {
        const auto written = dataTexts(dir / name);
        for (size_t i = 0; i < cases.size(); ++i) {
            const auto at = written.find(200000100 + static_cast<int>(i));
            ASSERT_EQ(at != written.end(), which(i)) << cases[i].what;
            if (which(i))
                EXPECT_EQ(at->second, cases[i].text) << cases[i].what;
        }
    };

    // Locked: held as read, counted as their text, saved as read, and each
    // deciphers as its text always did.
    const auto all = [](size_t) { return true; };
    DataLib locked;
    ASSERT_EQ(locked.open(writeForms("forms.arch", all)), 0);
    const int originalSize = locked.findItem(kKept)->getOriginalSize();
    std::vector<int> codes;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        Item* item = locked.findItem(200000100 + static_cast<int>(i));
        ASSERT_TRUE(item);
        EXPECT_EQ(item->getCipherText().holdsBytes(), cases[i].asBytes);
        EXPECT_EQ(item->getCipherText().base64(), cases[i].text);
        DLStatistics stats;
        ASSERT_EQ(item->getStatistics(&stats), 0);
        EXPECT_EQ(stats.totalSize, static_cast<int>(cases[i].text.size()) + 1); // its text and NUL
        codes.push_back(codeOf(cases[i].text, originalSize));
    }
    ASSERT_EQ(locked.saveAs(DLString((dir / "locked.arch").c_str())), 0);
    writtenAsRead("locked.arch", all);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(locked.findItem(200000100 + static_cast<int>(i))->decrypt(DLString(u"pw")), codes[i])
            << cases[i].what;
    EXPECT_EQ(codes[0], 0);
    EXPECT_EQ(codes[3], 0);
    EXPECT_EQ(codes[8], DL_ERR_DECRYPT);

    // Unlocked together: the first fault is returned; the forms that
    // decipher keep their cipher texts, written again as they were read.
    DataLib unlocked;
    ASSERT_EQ(unlocked.open(DLString((dir / "forms.arch").c_str())), 0);
    ASSERT_EQ(unlocked.unlock(DLString(u"pw")), 0);
    EXPECT_EQ(unlocked.decryptItems(),
              *std::find_if(codes.begin(), codes.end(), [](int c) { return c != 0; }));
    const auto deciphers = [&](size_t i) { return codes[i] == 0; };
    DataLib kept;
    ASSERT_EQ(kept.open(writeForms("deciphering.arch", deciphers)), 0);
    ASSERT_EQ(kept.unlock(DLString(u"pw")), 0);
    ASSERT_EQ(kept.decryptItems(), 0);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const Item* item = unlocked.findItem(200000100 + static_cast<int>(i));
        EXPECT_EQ(item->getLockState(), codes[i] == 0 ? Item::LOCK_PENDING : Item::LOCK_LOCKED);
        if (codes[i] == 0) {
            EXPECT_TRUE(item->getFieldText(kSecret).equals(u"p@ss"));
            EXPECT_TRUE(
                kept.findItem(200000100 + static_cast<int>(i))->getFieldText(kSecret).equals(u"p@ss"));
        }
    }
    ASSERT_EQ(kept.saveCurrent(), 0);
    writtenAsRead("deciphering.arch", deciphers);
}

// An unlocked item's kept text is not held in memory but in the file it was
// read from, at its item's place there; a save or a lock reads it back, also
// after items before it went, and after a save from the new file.
TEST_F(KeptCipherText, KeptTextsStayInTheFileAtTheirItemsPlaces) {
    constexpr int kThird = 200000003;
    {
        DataLib lib;
        openUnlocked(lib, archive);
        ArchiveBuilder(lib).item(kThird, u"Third", kOtherCat, kForm, {{kText, u"third"}});
        ASSERT_EQ(lib.saveCurrent(), 0);
    }
    const auto before = dataTexts(dir / "wallet.arch");
    ASSERT_EQ(before.size(), 3u);
    DataLib lib;
    openUnlocked(lib, archive);
    for (int id : {kKept, kNeighbour, kThird}) {
        EXPECT_TRUE(lib.findItem(id)->getCipherText().isInSource()) << id;
        EXPECT_EQ(lib.findItem(id)->getCipherText().getData(), nullptr) << id;
    }
    // The first item goes: the others move up the list, not in the file.
    ASSERT_EQ(lib.deleteObject(kKept), 0);
    const fs::path other = dir / "other.arch";
    ASSERT_EQ(lib.saveAs(DLString(other.c_str())), 0);
    auto after = dataTexts(other);
    EXPECT_EQ(after.count(kKept), 0u);
    EXPECT_EQ(after[kNeighbour], before.at(kNeighbour));
    EXPECT_EQ(after[kThird], before.at(kThird));
    // Now held in the new file at their new places: saved over it, then locked.
    EXPECT_TRUE(lib.findItem(kThird)->getCipherText().isInSource());
    ASSERT_EQ(lib.findItem(kNeighbour)->setFieldValue(kText, DLString(u"moved")), 0);
    ASSERT_EQ(lib.saveCurrent(), 0);
    after = dataTexts(other);
    EXPECT_NE(after[kNeighbour], before.at(kNeighbour));
    EXPECT_EQ(after[kThird], before.at(kThird));
    ASSERT_EQ(lib.encryptPendingItems(false), 0);
    EXPECT_EQ(cipherOf(*lib.findItem(kThird)), before.at(kThird));
    EXPECT_EQ(cipherOf(*lib.findItem(kNeighbour)), after[kNeighbour]);
    ASSERT_EQ(lib.unlock(DLString(u"pw")), 0);
    ASSERT_EQ(lib.decryptItems(), 0);
    EXPECT_TRUE(lib.findItem(kNeighbour)->getFieldText(kText).equals(u"moved"));
    EXPECT_TRUE(lib.findItem(kThird)->getFieldText(kText).equals(u"third"));
}

// The file the kept texts stand in changed after the unlock (written over in
// place: the library still reads the same file): a text not found there as
// it was, or a file that does not read back sound, is never written or
// locked with; the item is enciphered anew from its values.
TEST_F(KeptCipherText, AFileChangedUnderTheKeptTextsIsNotTrusted) {
    // The same archive with another value in the kept item: the same places
    // and ids, sound checksums, another text for the kept item.
    const fs::path remade = dir / "remade.arch";
    {
        DataLib lib;
        openUnlocked(lib, archive);
        ASSERT_EQ(lib.findItem(kKept)->setFieldValue(kText, DLString(u"other")), 0);
        ASSERT_EQ(lib.saveAs(DLString(remade.c_str())), 0);
        ASSERT_NE(dataTexts(remade)[kKept], craftedCipher);
    }
    const auto overwrite = [](const fs::path& file, const std::string& bytes) {
        std::ofstream(file, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc) << bytes;
    };
    const auto contents = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    struct Change {
        const char* what;
        std::function<void(const fs::path&)> apply;
    };
    const std::vector<Change> changes = {
        {"another sound archive written over it", [&](const fs::path& f) { overwrite(f, contents(remade)); }},
        {"a byte of its data block changed",
         [&](const fs::path& f) {
             std::string bytes = contents(f);
             bytes[DLArchiveFormat::kHeaderSize + 40] ^= 0x21;
             overwrite(f, bytes);
         }},
        {"cut to nothing", [&](const fs::path& f) { overwrite(f, ""); }},
    };
    // Changed, then saved; changed, then locked and unlocked, then saved;
    // locked, then changed, then saved while locked (a save unlocks).
    const char* const modes[] = {"saved", "locked and unlocked", "saved while locked"};
    for (const Change& change : changes) {
        for (int mode = 0; mode < 3; ++mode) {
            SCOPED_TRACE(std::string(change.what) + ", " + modes[mode]);
            const fs::path copy = dir / "copy.arch", saved = dir / "saved.arch";
            fs::copy_file(dir / "wallet.arch", copy, fs::copy_options::overwrite_existing);
            DataLib lib;
            openUnlocked(lib, DLString(copy.c_str()));
            if (mode == 2) {
                ASSERT_EQ(lib.encryptPendingItems(true), 0);
                ASSERT_EQ(lib.findItem(kKept)->getLockState(), Item::LOCK_LOCKED);
            }
            change.apply(copy);
            if (mode == 1) {
                ASSERT_EQ(lib.encryptPendingItems(false), 0);
                ASSERT_EQ(lib.unlock(DLString(u"pw")), 0);
                ASSERT_EQ(lib.decryptItems(), 0);
                EXPECT_TRUE(lib.findItem(kKept)->getFieldText(kSecret).equals(u"p@ss"));
            }
            ASSERT_EQ(lib.saveAs(DLString(saved.c_str())), 0);
            if (mode == 2)
                EXPECT_EQ(lib.findItem(kKept)->getLockState(), Item::LOCK_LOCKED);
            EXPECT_NE(dataTexts(saved)[kKept], craftedCipher);
            DataLib reopened;
            openUnlocked(reopened, DLString(saved.c_str()));
            EXPECT_TRUE(reopened.findItem(kKept)->getFieldText(kText).equals(u"first"));
            EXPECT_TRUE(reopened.findItem(kKept)->getFieldText(kSecret).equals(u"p@ss"));
            EXPECT_TRUE(reopened.findItem(kNeighbour)->getFieldText(kText).equals(u"next door"));
        }
    }
}

// A kept text made by another writer from a plain text of another size than
// this library's: when it is not found in the file, the item is enciphered
// anew, and its element says the new text's original size.
TEST_F(KeptCipherText, AKeptTextMadeAnewCarriesItsOwnOriginalSize) {
    const fs::path other = dir / "other.arch", saved = dir / "saved.arch";
    int originalSize = 0;
    {
        DataLib lib;
        openUnlocked(lib, archive);
        Item* kept = lib.findItem(kKept);
        // The plain text without its XML declaration: shorter than ours.
        const DLGrowableBuffer plain = kept->buildPlainXml();
        std::string text(reinterpret_cast<const char*>(plain.getData()),
                         static_cast<size_t>(plain.getSize()));
        text.erase(0, text.find("?>") + 2);
        DLGrowableBuffer shorter;
        shorter.append(text.data(), static_cast<int>(text.size()));
        lockByHand(*kept, shorter);
        originalSize = static_cast<int>(text.size());
        ASSERT_EQ(lib.saveAs(DLString(other.c_str())), 0);
    }
    DataLib lib;
    openUnlocked(lib, DLString(other.c_str()));
    ASSERT_TRUE(lib.findItem(kKept)->getFieldText(kSecret).equals(u"p@ss"));
    ASSERT_EQ(lib.findItem(kKept)->getOriginalSize(), originalSize);
    // The file written over with one whose kept item has our text: sound,
    // but not the text kept.
    {
        std::ifstream in(dir / "wallet.arch", std::ios::binary);
        std::ofstream(other, std::ios::binary | std::ios::trunc) << in.rdbuf();
    }
    ASSERT_EQ(lib.saveAs(DLString(saved.c_str())), 0);
    EXPECT_GT(lib.findItem(kKept)->getOriginalSize(), originalSize);
    DataLib reopened;
    openUnlocked(reopened, DLString(saved.c_str()));
    EXPECT_EQ(reopened.findItem(kKept)->getOriginalSize(), lib.findItem(kKept)->getOriginalSize());
    EXPECT_TRUE(reopened.findItem(kKept)->getFieldText(kSecret).equals(u"p@ss"));
}

} // namespace
