// What a save writes opens again as it was saved, and what cannot be written
// that way is refused before the old archive is touched.
#include "ArchiveBuilder.h"
#include "DLArchive.h"
#include "DLArchiveFormat.h"
#include "DLBackgroundDeflater.h"
#include "IndependentArchiveReader.h"
#include "TwoCategoryArchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <zlib.h>

namespace fs = std::filesystem;

namespace {

using namespace twocat;

class DataSafetyTest : public TwoCategoryArchiveTest {
protected:
    size_t entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir), {})); }

    // A plain and an encrypted category with one item each, in a new archive.
    void fill() {
        ASSERT_EQ(lib.newArchive(true, DLString(u"English (Default)"), 168, DLString(u"XMLFORMS")), 0);
        addTwoCategories();
    }

    // An archive file whose data.xml is the given text.
    void writeArchiveWithText(const char* name, const std::string& xml) {
        ArchiveBuilder::writeWithText(dir.string(), name, xml);
    }
};

TEST_F(DataSafetyTest, NamesReopenAsTheyWereSaved) {
    fill();
    ASSERT_EQ(lib.findCategory(kPlainCat)->setName(u"  Bank \t\t cards "), 0);
    ASSERT_EQ(item(kPlainItem)->setName(u"\r\nMy\r\ncard"), 0);
    for (const char16_t* blank : {u" ", u"\t", u"\r\n"}) {
        EXPECT_EQ(lib.findCategory(kSecretCat)->setName(blank), 10);
        EXPECT_EQ(lib.findForm(kForm)->getFieldAt(0)->setName(blank), 10);
    }
    // Records that were never given a name are not taken either.
    auto* nameless = new Category(&lib);
    nameless->setId(100000099);
    nameless->setDefaultForm(kForm);
    nameless->setEncrypted(0, false);
    EXPECT_EQ(lib.addObject(nameless), 10);
    delete nameless;
    auto* field = new Field(&lib);
    field->setId(400000099);
    EXPECT_EQ(lib.findForm(kForm)->addField(field), 10);
    delete field;

    ASSERT_EQ(lib.unlock(DLString(u"pw")), 0);
    ASSERT_EQ(lib.saveAs(path("names.arch")), 0);
    DataLib reopened;
    ASSERT_EQ(reopened.open(path("names.arch")), 0);
    EXPECT_TRUE(reopened.findCategory(kPlainCat)->getName().equals(u"Bank cards"));
    EXPECT_TRUE(reopened.findCategory(kSecretCat)->getName().equals(u"Secret"));
    EXPECT_TRUE(reopened.findItem(kPlainItem)->getName().equals(u"My card"));
}

// A value holding the archive's own line-end markers as typed text locks and
// saves like any other; it reads back under the reader's line-end rule.
TEST_F(DataSafetyTest, LineEndMarkersInAMarkedItemNeverBlockLockingOrSaving) {
    fill();
    ArchiveBuilder(lib).item(200000003, u"Marker", kSecretCat, kForm, {{kText, u"a&rnl;b&nnl;c"}});
    ASSERT_EQ(lib.unlock(DLString(u"pw")), 0);
    ASSERT_EQ(lib.encryptPendingItems(true), 0);
    EXPECT_EQ(item(kSecretItem)->getLockState(), Item::LOCK_LOCKED);
    EXPECT_EQ(item(200000003)->getLockState(), Item::LOCK_LOCKED);
    ASSERT_EQ(lib.saveAs(path("markers.arch")), 0);

    DataLib reopened;
    ASSERT_EQ(reopened.open(path("markers.arch")), 0);
    ASSERT_EQ(reopened.unlock(DLString(u"pw")), 0);
    ASSERT_EQ(reopened.decryptItems(), 0);
    EXPECT_TRUE(reopened.findItem(200000003)->getFieldText(kText).equals(u"a\rb\nc"));
    EXPECT_TRUE(reopened.findItem(kSecretItem)->getFieldText(kPassword).equals(u"p@ss"));
}

TEST_F(DataSafetyTest, PictureNameSurvivesSavesOfAnUnlockedArchive) {
    fill();
    writeAll(dir / "face.png", "not really a picture");
    ASSERT_EQ(item(kSecretItem)->attachFieldFile(kImage, 5, DLString((dir / "face.png").c_str())), 0);
    ASSERT_EQ(lib.unlock(DLString(u"pw")), 0);
    for (int save = 0; save < 2; ++save) {
        ASSERT_EQ(lib.saveAs(path("pictures.arch")), 0);
        EXPECT_TRUE(item(kSecretItem)->getFieldText(kImage).equals(u"face.png")) << save;
    }
    DataLib reopened;
    ASSERT_EQ(reopened.open(path("pictures.arch")), 0);
    ASSERT_EQ(reopened.unlock(DLString(u"pw")), 0);
    ASSERT_EQ(reopened.decryptItems(), 0);
    EXPECT_TRUE(reopened.findItem(kSecretItem)->getFieldText(kImage).equals(u"face.png"));
}

// A new file of a locked item must be enciphered: without the password the
// save asks for it before anything is written.
TEST_F(DataSafetyTest, FileToEncipherWithoutPasswordIsRefusedBeforeTheDisk) {
    fill();
    ASSERT_EQ(lib.unlock(DLString(u"pw")), 0);
    ASSERT_EQ(lib.saveAs(path("w.arch")), 0);
    const std::string saved = readAll(dir / "w.arch");
    writeAll(dir / "note.txt", "secret note");
    ASSERT_EQ(item(kSecretItem)->addFile(DLString((dir / "note.txt").c_str())), 0);
    ASSERT_EQ(lib.encryptPendingItems(false), 0);
    ASSERT_FALSE(lib.hasPassword());
    const size_t before = entries();
    EXPECT_EQ(lib.saveCurrent(), 29);
    EXPECT_EQ(readAll(dir / "w.arch"), saved);
    EXPECT_EQ(entries(), before); // no temporary file
    ASSERT_EQ(lib.unlock(DLString(u"pw")), 0);
    EXPECT_EQ(lib.saveCurrent(), 0);
}

TEST_F(DataSafetyTest, SampleArchiveIsNeverSavedInPlace) {
    const fs::path cwd = fs::current_path();
    fs::current_path(dir); // a refused save must not leave a file here
    ASSERT_EQ(lib.open(DLString(u"auto_generated_data")), 0);
    EXPECT_TRUE(lib.isNew());
    EXPECT_NE(lib.saveCurrent(), 0);
    const size_t left = entries();
    fs::current_path(cwd);
    EXPECT_EQ(left, 0u);
}

// The sample's fields have no names and its records no encryption state: what
// a save would write does not read back, so an existing file stays as it was.
TEST_F(DataSafetyTest, SaveThatWouldNotReadBackLeavesTheOldArchive) {
    fill();
    ASSERT_EQ(lib.unlock(DLString(u"pw")), 0);
    ASSERT_EQ(lib.saveAs(path("kept.arch")), 0);
    const std::string saved = readAll(dir / "kept.arch");
    DataLib sample;
    ASSERT_EQ(sample.open(DLString(u"AUTO_GENERATED_DATA")), 0);
    EXPECT_EQ(sample.saveAs(path("kept.arch")), 19);
    EXPECT_FALSE(sample.getError(sample.getErrorCount() - 1).description.isEmpty());
    EXPECT_EQ(readAll(dir / "kept.arch"), saved);
    EXPECT_EQ(entries(), 1u);
}

// A text large enough to be deflated while it is still being built and read
// back: the save writes zlib's own stream of it, and a read-back failure found
// meanwhile still keeps the old archive.
TEST_F(DataSafetyTest, LargeTextDeflatedWhileBuiltIsWrittenAsZlibMakesItOrNotAtAll) {
    fill();
    ArchiveBuilder b(lib);
    for (int i = 0; i < 40; ++i) {
        std::u16string note;
        for (int k = 0; note.size() < 40000; ++k)
            note += u"line " + std::u16string(DLString(i * 100000 + k).view()) + u" of a long note; ";
        b.item(200000100 + i, u"Long", kPlainCat, kForm, {{kText, note.c_str()}});
    }
    ASSERT_EQ(lib.unlock(DLString(u"pw")), 0);
    ASSERT_EQ(lib.saveAs(path("large.arch")), 0);
    const auto read = IndependentArchiveReader::readFile((dir / "large.arch").string(), {}, u"pw");
    ASSERT_TRUE(read.ok()) << read.error;
    ASSERT_GT(read.xml.size(), 2 * DLBackgroundDeflater::kBlockSize);
    std::vector<unsigned char> expected(compressBound(read.xml.size()));
    uLongf n = expected.size();
    ASSERT_EQ(
        compress2(expected.data(), &n, reinterpret_cast<const Bytef*>(read.xml.data()), read.xml.size(), 6),
        Z_OK);
    const std::string saved = readAll(dir / "large.arch");
    ASSERT_EQ(static_cast<uLongf>(read.compressedSize), n);
    EXPECT_EQ(
        saved.compare(DLArchiveFormat::kHeaderSize, n, reinterpret_cast<const char*>(expected.data()), n), 0);

    // The block goes to the file as it is made: a write that fails half way
    // through it keeps the old archive and leaves no temporary file.
    struct Countdown {
        int writes;
    } countdown{5}; // the version byte, the reserved block, the header's tail, the block's first piece

    PlatformAtomicFile::setFailureHook(
        [](PlatformAtomicFile::Step step, void* context) {
            return step == PlatformAtomicFile::StepWrite && --static_cast<Countdown*>(context)->writes == 0;
        },
        &countdown);
    item(kPlainItem)->setName(u"Changed");
    EXPECT_EQ(lib.saveCurrent(), 46);
    PlatformAtomicFile::setFailureHook(nullptr);
    EXPECT_EQ(countdown.writes, 0);
    EXPECT_EQ(readAll(dir / "large.arch"), saved);
    EXPECT_EQ(entries(), 1u);

    b.category(100000050, u"Child", kPlainCat, kForm);
    ASSERT_EQ(lib.findCategory(kPlainCat)->setEncrypted(1, false), 0);
    EXPECT_EQ(lib.saveCurrent(), 19);
    EXPECT_EQ(readAll(dir / "large.arch"), saved);
    EXPECT_EQ(entries(), 1u);
    // A text that does not read back is reported before a file that cannot
    // be made.
    EXPECT_EQ(lib.saveAs(path("missing/large.arch")), 19);
    PlatformAtomicFile::setFailureHook([](PlatformAtomicFile::Step, void*) { return true; });
    EXPECT_EQ(lib.saveCurrent(), 19);
    PlatformAtomicFile::setFailureHook(nullptr);
    EXPECT_EQ(readAll(dir / "large.arch"), saved);
    EXPECT_EQ(entries(), 1u);
}

// The reader protects a category read under a protected one: a category
// inside one cannot become plain, one moved there is protected with its items,
// and a save whose protection would not read back is refused.
TEST_F(DataSafetyTest, ProtectionOfSubcategoriesReopensAsSaved) {
    fill();
    constexpr int kInside = 100000030, kMoved = 100000040, kMovedItem = 200000040;
    ArchiveBuilder b(lib);
    b.category(kInside, u"Inside", kSecretCat, kForm);
    b.category(kMoved, u"Moved", 0, kForm);
    b.item(kMovedItem, u"Note", kMoved, kForm, {{kText, u"moved text"}});
    ASSERT_EQ(lib.findCategory(kInside)->getEncrypted(), 1);

    EXPECT_EQ(lib.findCategory(kInside)->setEncrypted(0, true), 20);
    EXPECT_EQ(lib.findCategory(kInside)->getEncrypted(), 1);
    lib.findCategory(kMoved)->setParent(kSecretCat);
    EXPECT_EQ(lib.findCategory(kMoved)->getEncrypted(), 1);
    EXPECT_EQ(item(kMovedItem)->getLockState(), Item::LOCK_PENDING);
    ASSERT_EQ(lib.unlock(DLString(u"pw")), 0);
    ASSERT_EQ(lib.saveAs(path("sub.arch")), 0);
    DataLib reopened;
    ASSERT_EQ(reopened.open(path("sub.arch")), 0);
    for (int id : {kPlainCat, kSecretCat, kInside, kMoved})
        EXPECT_EQ(reopened.findCategory(id)->getEncrypted(), lib.findCategory(id)->getEncrypted()) << id;
    EXPECT_EQ(reopened.findItem(kMovedItem)->getLockState(), Item::LOCK_LOCKED);

    // Protecting a category alone leaves a plain subcategory that the reader
    // would protect: the save says which and keeps the old archive.
    constexpr int kChild = 100000050;
    b.category(kChild, u"Child", kPlainCat, kForm);
    ASSERT_EQ(lib.findCategory(kPlainCat)->setEncrypted(1, false), 0);
    const std::string saved = readAll(dir / "sub.arch");
    EXPECT_EQ(lib.saveCurrent(), 19);
    EXPECT_TRUE(
        lib.getError(lib.getErrorCount() - 1)
            .description.equals(u"The saved category 100000050 \"Child\" does not read back (protection)"));
    EXPECT_EQ(readAll(dir / "sub.arch"), saved);
    EXPECT_EQ(entries(), 1u);
}

// An item directly under the archive's root has no category record: it is
// protected, saved, locked and read again like any other.
TEST_F(DataSafetyTest, ProtectedItemAtTheRootReadsBackAfterUnlocking) {
    fill();
    constexpr int kRootItem = 200000060;
    ArchiveBuilder(lib).item(kRootItem, u"Loose", 0, kForm, {{kText, u"root secret"}});
    ASSERT_EQ(lib.unlock(DLString(u"pw")), 0);
    ASSERT_EQ(item(kRootItem)->setEncrypted(Item::LOCK_LOCKED), 0);
    ASSERT_EQ(lib.saveAs(path("root.arch")), 0);
    const auto raw = IndependentArchiveReader::readFile((dir / "root.arch").string(), {}, u"");
    ASSERT_TRUE(raw.ok()) << raw.error;
    EXPECT_EQ(raw.xml.find("root secret"), std::string::npos);

    DataLib reopened;
    ASSERT_EQ(reopened.open(path("root.arch")), 0);
    EXPECT_EQ(reopened.findItem(kRootItem)->getLockState(), Item::LOCK_LOCKED);
    ASSERT_EQ(reopened.unlock(DLString(u"pw")), 0);
    EXPECT_EQ(reopened.decryptItems(), 0);
    EXPECT_EQ(reopened.getUnreadableItemIds().getCount(), 0);
    const FieldValue* value = reopened.findItem(kRootItem)->findFieldValue(kText);
    ASSERT_NE(value, nullptr);
    EXPECT_TRUE(value->getValue().equals(u"root secret"));
    reopened.clear();
}

// The save's check first streams the text and answers alone only when it is
// sure; whatever the full parse would refuse, the quick pass must not accept.
TEST_F(DataSafetyTest, QuickReadBackNeverAcceptsWhatTheFullParseRefuses) {
    constexpr int kChoices = 400000016, kTick = 400000017, kEmptyForm = 300000020;
    struct Case {
        const char* what;
        void (*change)(DataLib&);
        bool fullReadsBack;
    } cases[] = {
        {"as built", [](DataLib&) {}, true},
        {"item of a missing form", [](DataLib& l) { l.findItem(kPlainItem)->setForm(300000099); }, false},
        {"item of a missing category", [](DataLib& l) { l.findItem(kPlainItem)->setCategory(100000099); },
         false},
        {"category under a missing parent",
         [](DataLib& l) { l.findCategory(kPlainCat)->setParent(100000099); }, false},
        {"category of a missing form",
         [](DataLib& l) { l.findCategory(kPlainCat)->setDefaultForm(300000099); }, false},
        {"category of no protection state",
         [](DataLib& l) { l.findCategory(kPlainCat)->setEncrypted(-1, false); }, false},
        {"item of no lock state", [](DataLib& l) { l.findItem(kPlainItem)->setLockState(Item::LOCK_NEW); },
         false},
        {"locked item without cipher text",
         [](DataLib& l) { l.findItem(kPlainItem)->setLockState(Item::LOCK_LOCKED); }, false},
        {"values on a form without fields", [](DataLib& l) { l.findItem(kPlainItem)->setForm(kEmptyForm); },
         false},
        {"choices XML stores alike",
         [](DataLib& l) {
             Field* f = l.findForm(kForm)->getFieldAt(3);
             f->addPredefinedValue(DLString(u"\x01"));
             f->addPredefinedValue(DLString(u"\x02"));
         },
         false},
        {"plain subcategory of a category protected alone",
         [](DataLib& l) {
             ArchiveBuilder(l).category(100000060, u"Child", kPlainCat, kForm);
             l.findCategory(kPlainCat)->setEncrypted(1, false);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataLib fresh;
        ASSERT_EQ(fresh.newArchive(true, DLString(u"English (Default)"), 168, DLString(u"XMLFORMS")), 0);
        ArchiveBuilder b(fresh);
        b.form(kForm, u"Card", {{kText, 1}, {kPassword, 2}, {kImage, 5}, {kChoices, 4}, {kTick, 3}});
        b.form(kEmptyForm, u"Empty", {});
        ASSERT_EQ(fresh.findForm(kForm)->getFieldAt(3)->addPredefinedValue(DLString(u"one")), 0);
        b.category(kPlainCat, u"Plain", 0, kForm, 0);
        b.category(kSecretCat, u"Secret", 0, kForm, 1);
        b.category(100000030, u"Inside", kSecretCat, kForm);
        b.item(kPlainItem, u"Open", kPlainCat, kForm, {{kText, u"visible"}, {kChoices, u"one"}});
        b.item(kSecretItem, u"Hidden", kSecretCat, kForm, {{kText, u"secret"}, {kPassword, u"p@ss"}});
        writeAll(dir / "face.png", "picture bytes");
        ASSERT_EQ(
            fresh.findItem(kPlainItem)->attachFieldFile(kImage, 5, DLString((dir / "face.png").c_str())), 0);
        ASSERT_EQ(fresh.findItem(kPlainItem)->addFile(DLString((dir / "face.png").c_str())), 0);
        ASSERT_EQ(fresh.unlock(DLString(u"pw")), 0);
        ASSERT_EQ(fresh.encryptPendingItems(true), 0);
        ASSERT_EQ(fresh.findItem(kSecretItem)->getLockState(), Item::LOCK_LOCKED);
        c.change(fresh);

        const DLGrowableBuffer text = fresh.buildDataXml();
        EXPECT_EQ(fresh.checkReadBackFully(text) == 0, c.fullReadsBack);
        EXPECT_EQ(fresh.readsBackQuickly(text), c.fullReadsBack);
    }
}

// Copies share attached-file records: a copy put into an encrypted category
// must not make the plain original's picture unreadable without the password.
TEST_F(DataSafetyTest, RecordSharedWithAPlainItemStaysPlain) {
    fill();
    writeAll(dir / "face.png", "picture bytes");
    ASSERT_EQ(item(kPlainItem)->attachFieldFile(kImage, 5, DLString((dir / "face.png").c_str())), 0);
    const int picture = item(kPlainItem)->findFieldValue(kImage)->getFileId();
    ASSERT_EQ(lib.copyObject(kPlainItem, kSecretCat), 0);
    ASSERT_EQ(lib.unlock(DLString(u"pw")), 0);
    ASSERT_EQ(lib.saveAs(path("shared.arch")), 0);

    DataLib reopened;
    ASSERT_EQ(reopened.open(path("shared.arch")), 0);
    int err = -1;
    const DLBuffer data = reopened.getFileData(picture, &err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(data.getSize(), 13);
}

// data.xml is parsed while its block is read: a block that fails its checks
// at its end leaves nothing of what was parsed from it, as when the whole
// block was checked first.
TEST_F(DataSafetyTest, DataBlockThatFailsItsChecksLeavesNoRecords) {
    fill();
    std::mt19937 rng(3);
    ArchiveBuilder builder(lib);
    for (int i = 0; i < 3000; ++i) {
        std::u16string noise(200, u'a');
        for (auto& ch : noise)
            ch = static_cast<char16_t>(u'A' + rng() % 26);
        builder.item(200000100 + i, u"Filler", kPlainCat, kForm, {{kText, noise.c_str()}});
    }
    ASSERT_EQ(lib.unlock(DLString(u"pw")), 0);
    ASSERT_EQ(lib.saveAs(path("many.arch")), 0);
    using Bytes = std::vector<unsigned char>;
    const Bytes good = IndependentArchiveReader::slurp(path("many.arch").toUtf8());
    const int32_t c = DLArchiveFormat::getInt32(good.data() + DLArchiveFormat::kCompressedSizeOffset);
    ASSERT_GT(c, 300000); // many pieces and chunks: most records are parsed before the end
    const auto putInt = [](Bytes& b, size_t at, int32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<unsigned char>(static_cast<uint32_t>(v) >> (8 * i));
    };
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        int code;
    };
    const std::vector<Case> cases = {
        {"intact", [](Bytes&) {}, 0},
        {"block flipped near its end", [&](Bytes& b) { b[DLArchiveFormat::kHeaderSize + c - 30] ^= 0x10; },
         47},
        {"wrong text checksum", [&](Bytes& b) { b[DLArchiveFormat::kPlainChecksumOffset] ^= 1; }, 47},
        {"text longer than the header says",
         [&](Bytes& b) { putInt(b, DLArchiveFormat::kPlainSizeOffset, 300000); }, 41},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.what);
        Bytes b = good;
        tc.damage(b);
        std::ofstream(path("damaged.arch").toUtf8(), std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        DataLib reopened;
        ASSERT_EQ(reopened.open(path("damaged.arch")), tc.code);
        if (tc.code == 0) {
            EXPECT_EQ(reopened.getItemCount(), 3002);
            continue;
        }
        EXPECT_EQ(reopened.getItemCount(), 0);
        EXPECT_EQ(reopened.getCategoryCount(), 0);
        EXPECT_FALSE(reopened.partiallyRead);
        ASSERT_EQ(reopened.getErrorCount(), 1);
        EXPECT_EQ(reopened.getError(0).code, tc.code);
        // Still the file the user asked for: a save as goes elsewhere.
        EXPECT_TRUE(reopened.fileName.equals(u"damaged.arch"));
    }
}

// An archive cut short among its attached files (a copy cut off, a sync
// that stopped): every record is read, so are the files before the cut, the
// file read is never saved over, and a save as writes what was read once the
// files that cannot be read are left out.
TEST_F(DataSafetyTest, ArchiveCutAmongItsFilesIsSavedElsewhereWithWhatWasRead) {
    fill();
    writeAll(dir / "a.txt", "first file");
    writeAll(dir / "pic.png", "a picture's bytes");
    writeAll(dir / "b.txt", "secret file");
    ASSERT_EQ(item(kPlainItem)->addFile(path("a.txt")), 0);
    ASSERT_EQ(item(kPlainItem)->attachFieldFile(kImage, 5, path("pic.png")), 0);
    ASSERT_EQ(item(kSecretItem)->addFile(path("b.txt")), 0);
    ASSERT_EQ(lib.unlock(DLString(u"pw")), 0);
    ASSERT_EQ(lib.saveAs(path("whole.arch")), 0);
    std::vector<int> ids;
    for (int i = 0; i < lib.getFileCount(); ++i)
        ids.push_back(lib.getFileAt(i)->getId());
    ASSERT_EQ(ids.size(), 3u);
    lib.clear();
    const auto whole = IndependentArchiveReader::readFile((dir / "whole.arch").string(), {ids[2]}, u"pw");
    ASSERT_TRUE(whole.ok()) << whole.error;
    ASSERT_EQ(whole.records.size(), 3u);
    const std::string bytes = readAll(dir / "whole.arch");
    const auto startOf = [&](int id) {
        for (const auto& r : whole.records) {
            if (r.id == id)
                return static_cast<size_t>(r.headerOffset);
        }
        ADD_FAILURE() << id;
        return bytes.size();
    };

    struct Case {
        const char* what;
        size_t length;
        size_t readable; // the files before the cut, in list order
    };
    const Case cases[] = {
        {"cut between the first and the second file", startOf(ids[1]), 1},
        {"cut inside the last file's chunks", startOf(ids[2]) + 135 + 6, 2},
        {"last byte gone", bytes.size() - 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeAll(dir / "damaged.arch", bytes.substr(0, c.length));
        fs::remove(dir / "rescued.arch");
        ASSERT_EQ(lib.open(path("damaged.arch")), 47);
        EXPECT_TRUE(lib.partiallyRead);
        EXPECT_EQ(lib.getItemCount(), 2);
        int err = -1;
        const DLBuffer before = lib.getFileData(ids[0], &err);
        EXPECT_EQ(err, 0) << "a file before the cut reads";
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(before.getData()), before.getSize()),
                  "first file");
        const std::vector<int> unread(ids.begin() + static_cast<long>(c.readable), ids.end());
        EXPECT_EQ(lib.unreadFileIds(), unread);

        EXPECT_NE(lib.saveAs(path("rescued.arch")), 0) << "not without leaving the unread files out";
        ASSERT_EQ(lib.leaveOutUnreadFiles(), 0);
        EXPECT_TRUE(lib.isModified());
        // Never over the file read, by either way of saving.
        EXPECT_NE(lib.saveCurrent(), 0);
        EXPECT_NE(lib.saveAs(path("damaged.arch")), 0);
        EXPECT_EQ(readAll(dir / "damaged.arch"), bytes.substr(0, c.length));

        ASSERT_EQ(lib.saveAs(path("rescued.arch")), 0);
        EXPECT_FALSE(lib.partiallyRead);
        EXPECT_EQ(readAll(dir / "damaged.arch"), bytes.substr(0, c.length));

        DataLib rescued;
        ASSERT_EQ(rescued.open(path("rescued.arch")), 0);
        EXPECT_EQ(rescued.getItemCount(), 2);
        EXPECT_EQ(rescued.getFileCount(), static_cast<int>(c.readable));
        for (size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ(rescued.lookupFile(ids[i]) != nullptr, i < c.readable) << i;
        const DLBuffer first = rescued.getFileData(ids[0], &err);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(first.getData()), first.getSize()), "first file");
        // The picture field is empty when its picture was left out.
        EXPECT_EQ(rescued.findItem(kPlainItem)->getFieldText(kImage).equals(u"pic.png"), c.readable > 1);
        EXPECT_EQ(rescued.findItem(kSecretItem)->getFiles().getCount(), 0);
        rescued.clear();
        lib.clear();
    }
}

TEST_F(DataSafetyTest, DataXmlThatDoesNotParseOpensWith47) {
    writeArchiveWithText("broken.arch", "<?xml version=\"1.0\"?><data><categories><category");
    EXPECT_EQ(lib.open(path("broken.arch")), 47);
}

// Timers that run during a save reach the archive through the progress
// callback's message pump: nothing they do may change the records.
TEST_F(DataSafetyTest, EveryRecordChangeIsRefusedWhileASaveRuns) {
    fill();
    writeAll(dir / "note.txt", "note");
    ASSERT_EQ(item(kPlainItem)->addFile(DLString((dir / "note.txt").c_str())), 0);
    const int file = item(kPlainItem)->getFiles()[0];
    ASSERT_EQ(lib.unlock(DLString(u"pw")), 0);
    struct Probe {
        DataLib* lib;
        int file;
        std::vector<std::pair<const char*, int>> codes;
    } probe{&lib, file, {}};
    lib.setProgressContext(&probe);
    lib.setProgressCallback([](void* context, int, DLString) {
        auto* p = static_cast<Probe*>(context);
        if (!p->codes.empty())
            return 0;
        DataLib& l = *p->lib;
        auto* extra = new Category(&l);
        extra->setId(100000099);
        extra->setName(u"Extra");
        extra->setDefaultForm(kForm);
        extra->setEncrypted(0, false);
        const int added = l.addObject(extra);
        if (added != 0)
            delete extra;
        auto* edited = new Item(&l);
        edited->setId(kPlainItem);
        edited->setName(u"Edited");
        edited->setForm(kForm);
        edited->setCategory(kPlainCat);
        const int updated = l.updateItem(edited);
        delete edited;
        int commitCode = 0;
        l.commitFormsEdit(&commitCode);
        p->codes = {{"addObject", added},
                    {"deleteObject", l.deleteObject(kPlainItem)},
                    {"copyObject", l.copyObject(kPlainItem, kPlainCat)},
                    {"updateItem", updated},
                    {"markFileDeleted", l.markFileDeleted(p->file)},
                    {"beginFormsEdit", l.beginFormsEdit()},
                    {"deleteForm", l.deleteForm(kForm)},
                    {"commitFormsEdit", commitCode},
                    {"clear", l.clear()}};
        return 0;
    });
    ASSERT_EQ(lib.saveAs(path("busy.arch")), 0);
    lib.setProgressCallback(nullptr);
    ASSERT_FALSE(probe.codes.empty());
    for (const auto& [operation, code] : probe.codes)
        EXPECT_EQ(code, 20) << operation;
    EXPECT_EQ(lib.getCategoryCount(), 2);
    EXPECT_EQ(lib.getItemCount(), 2);
    EXPECT_TRUE(item(kPlainItem)->getName().equals(u"Open"));
    EXPECT_EQ(lib.lookupFile(file)->state, File::STATE_STORED);
}

} // namespace

// However an item comes to lie in a protected category, it is protected and
// none of its values reaches data.xml in the clear: without the password
// the save refuses, with it the item is cipher text.
TEST_F(DataSafetyTest, NoItemStaysPlainInAProtectedCategory) {
    struct Case {
        const char* name;
        bool locked; // saved, reopened, no password held
        std::function<void(DataLib&)> way;
    };
    const Case cases[] = {
        {"item moved, unlocked", false, [](DataLib& l) { l.findItem(kPlainItem)->setCategory(kSecretCat); }},
        {"item moved, locked", true, [](DataLib& l) { l.findItem(kPlainItem)->setCategory(kSecretCat); }},
        {"its category moved under a protected one, locked", true,
         [](DataLib& l) { l.findCategory(kPlainCat)->setParent(kSecretCat); }},
        {"its category protected alone", false,
         [](DataLib& l) { l.findCategory(kPlainCat)->setEncrypted(1, false); }},
        {"its category protected with its items, locked", true,
         [](DataLib& l) { l.findCategory(kPlainCat)->setEncrypted(1, true); }},
        {"made plain inside a protected category", false,
         [](DataLib& l) {
             l.findItem(kPlainItem)->setCategory(kSecretCat);
             EXPECT_EQ(l.findItem(kPlainItem)->setEncrypted(Item::LOCK_PLAIN), DL_ERR_GENERAL);
         }},
        {"plain state stored directly", false,
         [](DataLib& l) {
             l.findCategory(kPlainCat)->setEncrypted(1, false);
             l.findItem(kPlainItem)->setLockState(Item::LOCK_PLAIN);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill();
        ASSERT_EQ(lib.unlock(DLString(u"pw")), 0);
        ASSERT_EQ(lib.saveAs(path("p.arch")), 0);
        if (c.locked) {
            ASSERT_EQ(lib.open(path("p.arch")), 0);
            ASSERT_TRUE(lib.hasLockedItems());
        }
        const std::string before = readAll(dir / "p.arch");
        c.way(lib);
        if (!lib.hasPassword()) {
            EXPECT_EQ(lib.saveCurrent(), DL_ERR_PASSWORD);
            EXPECT_EQ(readAll(dir / "p.arch"), before);
            ASSERT_EQ(lib.unlock(DLString(u"pw")), 0);
            ASSERT_EQ(lib.decryptItems(), 0);
        }
        ASSERT_EQ(lib.saveCurrent(), 0);
        const auto read = IndependentArchiveReader::readFile((dir / "p.arch").string(), {}, u"");
        ASSERT_TRUE(read.ok()) << read.error;
        EXPECT_EQ(read.xml.find("visible"), std::string::npos);
        EXPECT_EQ(read.xml.find("secret text"), std::string::npos);
        DataLib reopened;
        ASSERT_EQ(reopened.open(path("p.arch")), 0);
        EXPECT_EQ(reopened.findItem(kPlainItem)->getLockState(), Item::LOCK_LOCKED);
        ASSERT_EQ(reopened.unlock(DLString(u"pw")), 0);
        ASSERT_EQ(reopened.decryptItems(), 0);
        EXPECT_TRUE(reopened.findItem(kPlainItem)->getFieldText(kText).equals(u"visible"));
        reopened.clear();
    }
}

// One locked item whose cipher text is damaged: unlocking deciphers the
// others and names it; it stays locked and listed as locked, saves keep its
// text exactly as read and save everything else.
TEST_F(DataSafetyTest, DamagedLockedItemNeverBlocksASave) {
    constexpr int kOther = 200000003;
    fill();
    ArchiveBuilder(lib).item(kOther, u"Other", kSecretCat, kForm, {{kText, u"other text"}});
    ASSERT_EQ(lib.unlock(DLString(u"pw")), 0);
    ASSERT_EQ(lib.saveAs(path("whole.arch")), 0);
    // The same archive, with the Hidden item's cipher text replaced by one
    // that deciphers to nothing.
    auto whole = IndependentArchiveReader::readFile((dir / "whole.arch").string(), {}, u"");
    ASSERT_TRUE(whole.ok()) << whole.error;
    const size_t hidden = whole.xml.find("name=\"Hidden\"");
    const size_t from = whole.xml.find("<data>", hidden) + 6, to = whole.xml.find("</data>", from);
    ASSERT_LT(to, whole.xml.size());
    const std::string damaged = "AAAAAAAAAAAAAAAAAAAAAA==";
    writeArchiveWithText("damaged.arch", whole.xml.replace(from, to - from, damaged));

    ASSERT_EQ(lib.open(path("damaged.arch")), 0);
    ASSERT_EQ(lib.unlock(DLString(u"pw")), 0);
    EXPECT_NE(lib.decryptItems(), 0);
    EXPECT_EQ(item(kSecretItem)->getLockState(), Item::LOCK_LOCKED);
    EXPECT_EQ(item(kOther)->getLockState(), Item::LOCK_PENDING);
    EXPECT_FALSE(lib.hasLockedItems()) << "the archive is unlocked";
    const DLArray<int> unreadable = lib.getUnreadableItemIds();
    ASSERT_EQ(unreadable.getCount(), 1);
    EXPECT_EQ(unreadable[0], kSecretItem);
    EXPECT_GE(lib.getEncryptedItemIds().indexOf(kSecretItem), 0);
    EXPECT_EQ(lib.decryptItems(), 0) << "an unreadable item is tried once per unlock";

    ASSERT_EQ(item(kOther)->setFieldValue(kText, DLString(u"changed other")), 0);
    ASSERT_EQ(item(kPlainItem)->setFieldValue(kText, DLString(u"changed plain")), 0);
    ASSERT_EQ(lib.saveCurrent(), 0);
    EXPECT_EQ(lib.changePassword(DLString(u"pw"), DLString(u"new")), DL_ERR_DECRYPT);
    ASSERT_EQ(lib.saveCurrent(), 0);
    auto saved = IndependentArchiveReader::readFile((dir / "damaged.arch").string(), {}, u"");
    ASSERT_TRUE(saved.ok()) << saved.error;
    EXPECT_NE(saved.xml.find("<data>" + damaged + "</data>"), std::string::npos);
    DataLib reopened;
    ASSERT_EQ(reopened.open(path("damaged.arch")), 0);
    ASSERT_EQ(reopened.unlock(DLString(u"pw")), 0);
    EXPECT_NE(reopened.decryptItems(), 0);
    EXPECT_TRUE(reopened.findItem(kOther)->getFieldText(kText).equals(u"changed other"));
    EXPECT_TRUE(reopened.findItem(kPlainItem)->getFieldText(kText).equals(u"changed plain"));
    reopened.clear();

    // Locked again, the item counts as locked until the next unlock finds it
    // unreadable once more.
    ASSERT_EQ(lib.encryptPendingItems(false), 0);
    EXPECT_TRUE(lib.hasLockedItems());
    EXPECT_EQ(lib.getUnreadableItemIds().getCount(), 0);
    ASSERT_EQ(lib.unlock(DLString(u"pw")), 0);
    EXPECT_NE(lib.decryptItems(), 0);
    EXPECT_EQ(lib.getUnreadableItemIds().getCount(), 1);
    ASSERT_EQ(lib.saveCurrent(), 0);
}

// A stored attached file whose bytes were damaged on disk after it was
// saved (a flipped bit, a chunk length) is not read by a save that keeps it
// unchanged: the save copies its record as it lies, so the damage stays
// what it was and everything else is saved.
TEST_F(DataSafetyTest, DamagedAttachedFileNeverBlocksASave) {
    fill();
    std::string picture(40000, '\0');
    std::mt19937 rng(5);
    for (char& c : picture)
        c = static_cast<char>(rng() % 7 == 0 ? rng() : 'a' + rng() % 3);
    writeAll(dir / "pic.png", picture);
    ASSERT_EQ(item(kPlainItem)->attachFieldFile(kImage, 5, path("pic.png")), 0);
    ASSERT_EQ(lib.unlock(DLString(u"pw")), 0);
    ASSERT_EQ(lib.saveAs(path("whole.arch")), 0);
    lib.clear();
    const auto whole = IndependentArchiveReader::readFile((dir / "whole.arch").string(), {}, u"");
    ASSERT_TRUE(whole.ok()) << whole.error;
    ASSERT_EQ(whole.records.size(), 1u);
    const size_t header = static_cast<size_t>(whole.records[0].headerOffset);
    const size_t recordSize = 135 + static_cast<size_t>(whole.records[0].storedSize);

    struct Case {
        const char* what;
        size_t at; // from the record's first chunk length
        unsigned char mask;
    };
    const Case cases[] = {
        {"a bit of its data", 4 + 100, 0x10},
        {"its first chunk's length", 0, 0x20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> bytes = IndependentArchiveReader::slurp((dir / "whole.arch").string());
        bytes[header + 135 + c.at] ^= c.mask;
        const std::vector<unsigned char> record(bytes.begin() + header, bytes.begin() + header + recordSize);
        writeAll(dir / "damaged.arch", std::string(bytes.begin(), bytes.end()));

        ASSERT_EQ(lib.open(path("damaged.arch")), 0);
        ASSERT_EQ(item(kPlainItem)->setFieldValue(kText, DLString(u"changed plain")), 0);
        EXPECT_EQ(lib.saveCurrent(), 0);
        const std::vector<unsigned char> saved =
            IndependentArchiveReader::slurp((dir / "damaged.arch").string());
        EXPECT_NE(std::search(saved.begin(), saved.end(), record.begin(), record.end()), saved.end())
            << "the damaged record is kept byte for byte";
        lib.clear();
        DataLib reopened;
        ASSERT_EQ(reopened.open(path("damaged.arch")), 0);
        EXPECT_TRUE(reopened.findItem(kPlainItem)->getFieldText(kText).equals(u"changed plain"));
        reopened.clear();
    }
}

// A save that must encode a stored attached file anew (after a password
// change, or a change of protection that switches it between plain and
// enciphered) cannot copy it as it lies: a damaged one would fail every save.
// So the step is refused while the file does not read back, the file is
// named, nothing changes, and the archive still saves; with the file sound
// the step goes through.
TEST_F(DataSafetyTest, StepThatWouldReencodeADamagedAttachedFileIsRefused) {
    constexpr int kGuarded = 200000003; // protected, in the plain category
    fill();
    ArchiveBuilder(lib).item(kGuarded, u"Guarded", kPlainCat, kForm, {{kText, u"guarded"}});
    ASSERT_EQ(item(kGuarded)->setEncrypted(Item::LOCK_LOCKED), 0);
    std::mt19937 rng(7);
    for (const char* name : {"open.png", "guarded.png"}) {
        std::string picture(40000, '\0');
        for (char& c : picture)
            c = static_cast<char>(rng() % 7 == 0 ? rng() : 'a' + rng() % 3);
        writeAll(dir / name, picture);
    }
    ASSERT_EQ(item(kPlainItem)->attachFieldFile(kImage, 5, path("open.png")), 0);
    ASSERT_EQ(item(kGuarded)->attachFieldFile(kImage, 5, path("guarded.png")), 0);
    const int openFile = item(kPlainItem)->findFieldValue(kImage)->getFileId();
    const int guardedFile = item(kGuarded)->findFieldValue(kImage)->getFileId();
    ASSERT_EQ(lib.unlock(DLString(u"pw")), 0);
    ASSERT_EQ(lib.saveAs(path("whole.arch")), 0);
    lib.clear();
    const auto whole =
        IndependentArchiveReader::readFile((dir / "whole.arch").string(), {guardedFile}, u"pw");
    ASSERT_TRUE(whole.ok()) << whole.error;

    // Each step, on an archive opened (and unlocked unless `locked`); the
    // file damaged; whether the step must encode it anew (a file that
    // nothing refers to any more goes with the next save instead).
    struct Step {
        const char* what;
        bool locked;
        bool newPassword;
        int file;
        std::function<int(DataLib&)> run;
        bool reencodes = true;
    };
    const auto dropPicture = [](DataLib& l) { l.findItem(kPlainItem)->findFieldValue(kImage)->setFileId(0); };
    const Step steps[] = {
        {"change password, unlocked (every file is encoded anew)", false, true, openFile,
         [](DataLib& l) { return l.changePassword(DLString(u"pw"), DLString(u"new")); }},
        {"change password, locked", true, true, guardedFile,
         [](DataLib& l) { return l.changePassword(DLString(u"pw"), DLString(u"new")); }},
        {"protect a plain item", false, false, openFile,
         [](DataLib& l) { return l.findItem(kPlainItem)->setEncrypted(Item::LOCK_LOCKED); }},
        {"unprotect a protected item", false, false, guardedFile,
         [](DataLib& l) { return l.findItem(kGuarded)->setEncrypted(Item::LOCK_PLAIN); }},
        {"change password once the file is no longer used", false, true, openFile,
         [&](DataLib& l) {
             dropPicture(l);
             return l.changePassword(DLString(u"pw"), DLString(u"new"));
         },
         false},
        {"protect once the file is no longer used", false, false, openFile,
         [&](DataLib& l) {
             dropPicture(l);
             return l.findItem(kPlainItem)->setEncrypted(Item::LOCK_LOCKED);
         },
         false},
    };
    struct Damage {
        const char* what;
        size_t at; // from the record's first chunk length
        unsigned char mask;
    };
    const Damage damages[] = {
        {"sound", 0, 0}, {"a bit of its data", 4 + 100, 0x10}, {"its first chunk's length", 0, 0x20}};
    for (const Step& step : steps) {
        for (const Damage& damage : damages) {
            SCOPED_TRACE(std::string(step.what) + ", " + damage.what);
            std::vector<unsigned char> bytes = IndependentArchiveReader::slurp((dir / "whole.arch").string());
            for (const auto& record : whole.records) {
                if (record.id == step.file)
                    bytes[static_cast<size_t>(record.headerOffset) + 135 + damage.at] ^= damage.mask;
            }
            writeAll(dir / "damaged.arch", std::string(bytes.begin(), bytes.end()));
            ASSERT_EQ(lib.open(path("damaged.arch")), 0);
            if (!step.locked) {
                ASSERT_EQ(lib.unlock(DLString(u"pw")), 0);
                ASSERT_EQ(lib.decryptItems(), 0);
            }
            const int lockBefore = item(kPlainItem)->getLockState(),
                      guardedBefore = item(kGuarded)->getLockState();

            const int code = step.run(lib);
            if (damage.mask == 0 || !step.reencodes) {
                EXPECT_EQ(code, 0);
                EXPECT_EQ(lib.getUnreadableFileIds().getCount(), 0);
            } else {
                EXPECT_NE(code, 0);
                EXPECT_NE(code, 29) << "not a wrong password";
                const DLArray<int> unreadable = lib.getUnreadableFileIds();
                ASSERT_EQ(unreadable.getCount(), 1);
                EXPECT_EQ(unreadable[0], step.file);
                EXPECT_EQ(item(kPlainItem)->getLockState(), lockBefore);
                EXPECT_EQ(item(kGuarded)->getLockState(), guardedBefore);
            }
            ASSERT_EQ(item(kPlainItem)->setFieldValue(kText, DLString(u"changed plain")), 0);
            EXPECT_EQ(lib.saveCurrent(), 0) << "the archive still saves";
            lib.clear();

            DataLib reopened;
            ASSERT_EQ(reopened.open(path("damaged.arch")), 0);
            const bool changed = (damage.mask == 0 || !step.reencodes) && step.newPassword;
            EXPECT_EQ(reopened.unlock(DLString(changed ? u"new" : u"pw")), 0) << "the password in force";
            EXPECT_EQ(reopened.decryptItems(), 0);
            EXPECT_TRUE(reopened.findItem(kPlainItem)->getFieldText(kText).equals(u"changed plain"));
            reopened.clear();
        }
    }
}

// A field changed from image to text keeps each picture's name as its text
// and drops the picture (a cancelled forms edit puts it back), also for an
// item that was locked while the field changed; the save's check compares
// every value's text and picture record.
// A password changed while the archive was locked is kept for the writer,
// which enciphers new attached files with it while no password is held. When
// the password changes again it must not stay behind: a file attached to a
// protected item, then a lock, then a save would be enciphered with the old
// password and never read back with the archive's.
TEST_F(DataSafetyTest, FileAttachedAfterTheNextPasswordReadsBackWithIt) {
    const struct {
        const char* name;
        std::function<void(DataLib&)> toThirdPassword; // from "pw2"
    } cases[] = {
        {"changed again after the last enciphered file went",
         [](DataLib& l) {
             ASSERT_EQ(l.saveCurrent(), 0);
             ASSERT_FALSE(l.hasEncryptedFiles());
             ASSERT_EQ(l.changePassword(DLString(u"pw2"), DLString(u"pw3")), 0);
         }},
        {"a first password after all protection went",
         [](DataLib& l) {
             ASSERT_EQ(l.findCategory(kSecretCat)->setEncrypted(0, true), 0);
             ASSERT_EQ(l.findItem(kSecretItem)->setEncrypted(Item::LOCK_PLAIN), 0);
             ASSERT_EQ(l.saveCurrent(), 0);
             ASSERT_FALSE(l.isAnythingEncrypted());
             ASSERT_EQ(l.unlock(DLString(u"pw3")), 0);
             ASSERT_EQ(l.findItem(kSecretItem)->setEncrypted(Item::LOCK_PENDING), 0);
         }},
    };
    writeAll(dir / "first.png", "first picture");
    writeAll(dir / "second.png", "second picture");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fill();
        ASSERT_EQ(item(kSecretItem)->attachFieldFile(kImage, 5, DLString((dir / "first.png").c_str())), 0);
        ASSERT_EQ(lib.unlock(DLString(u"pw")), 0);
        ASSERT_EQ(lib.saveAs(path("wallet.arch")), 0);
        ASSERT_TRUE(lib.hasEncryptedFiles());
        ASSERT_EQ(lib.encryptPendingItems(false), 0);
        ASSERT_EQ(lib.changePassword(DLString(u"pw"), DLString(u"pw2")), 0) << "changed while locked";
        ASSERT_EQ(lib.unlock(DLString(u"pw2")), 0);
        ASSERT_EQ(lib.decryptItems(), 0);
        ASSERT_EQ(item(kSecretItem)->clearFieldFile(kImage), 0);
        c.toThirdPassword(lib);
        if (HasFatalFailure())
            return;

        ASSERT_EQ(item(kSecretItem)->attachFieldFile(kImage, 5, DLString((dir / "second.png").c_str())), 0);
        const int second = item(kSecretItem)->findFieldValue(kImage)->getFileId();
        ASSERT_EQ(lib.encryptPendingItems(false), 0);
        // The save needs the password to encipher the new file.
        EXPECT_EQ(lib.saveCurrent(), DL_ERR_PASSWORD);
        ASSERT_EQ(lib.unlock(DLString(u"pw3")), 0);
        ASSERT_EQ(lib.saveCurrent(), 0);

        DataLib reopened;
        ASSERT_EQ(reopened.open(path("wallet.arch")), 0);
        ASSERT_EQ(reopened.unlock(DLString(u"pw3")), 0);
        ASSERT_EQ(reopened.decryptItems(), 0);
        int err = -1;
        const DLBuffer data = reopened.getFileData(second, &err);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.getData()), size_t(data.getSize())),
                  "second picture");
    }
}

TEST_F(DataSafetyTest, FieldNoLongerAnImageFieldReopensAsSaved) {
    fill();
    writeAll(dir / "pic1.png", std::string(40, 'p'));
    for (int id : {kPlainItem, kSecretItem})
        ASSERT_EQ(item(id)->attachFieldFile(kImage, 5, path("pic1.png")), 0);
    const int picture = item(kPlainItem)->findFieldValue(kImage)->getFileId();
    EXPECT_TRUE(item(kPlainItem)->getFieldText(kImage).equals(u"pic1.png"));
    ASSERT_EQ(lib.unlock(DLString(u"pw")), 0);
    ASSERT_EQ(lib.saveAs(path("t.arch")), 0);

    ASSERT_EQ(lib.beginFormsEdit(), 0);
    ASSERT_EQ(lib.findField(kImage)->setType(Field::TYPE_TEXT), 0);
    EXPECT_EQ(item(kPlainItem)->findFieldValue(kImage)->getFileId(), 0);
    ASSERT_EQ(lib.cancelFormsEdit(), 0);
    EXPECT_EQ(item(kPlainItem)->findFieldValue(kImage)->getFileId(), picture);

    // Changed while the secret item is locked.
    ASSERT_EQ(lib.encryptPendingItems(false), 0);
    ASSERT_EQ(lib.beginFormsEdit(), 0);
    ASSERT_EQ(lib.findField(kImage)->setType(Field::TYPE_TEXT), 0);
    int err = 0;
    lib.commitFormsEdit(&err);
    ASSERT_EQ(lib.unlock(DLString(u"pw")), 0);
    ASSERT_EQ(lib.decryptItems(), 0);
    for (int id : {kPlainItem, kSecretItem}) {
        EXPECT_TRUE(item(id)->getFieldText(kImage).equals(u"pic1.png")) << id;
        EXPECT_EQ(item(id)->findFieldValue(kImage)->getFileId(), 0) << id;
    }
    ASSERT_EQ(lib.saveCurrent(), 0);
    DataLib reopened;
    ASSERT_EQ(reopened.open(path("t.arch")), 0);
    ASSERT_EQ(reopened.unlock(DLString(u"pw")), 0);
    ASSERT_EQ(reopened.decryptItems(), 0);
    for (int id : {kPlainItem, kSecretItem}) {
        EXPECT_TRUE(reopened.findItem(id)->getFieldText(kImage).equals(u"pic1.png")) << id;
        EXPECT_EQ(reopened.findItem(id)->findFieldValue(kImage)->getFileId(), 0) << id;
    }
    EXPECT_EQ(reopened.getFileCount(), 0) << "the pictures went with the save";
    reopened.clear();

    // A text value that names a picture record would read back as its id:
    // the save refuses it and leaves the archive as it was.
    const std::string before = readAll(dir / "t.arch");
    ASSERT_EQ(item(kPlainItem)->attachFieldFile(kText, 5, path("pic1.png")), 0);
    EXPECT_EQ(lib.saveCurrent(), DL_ERR_XML_PARSE);
    EXPECT_NE(lib.getError(lib.getErrorCount() - 1).description.view().find(u"file reference"),
              std::u16string_view::npos);
    EXPECT_EQ(readAll(dir / "t.arch"), before);
}
