// The open archive's main road: passwords and locking, attached files, and
// new -> fill -> save -> open -> unlock round trips with failures injected.
#include "KitImage.h"
#include "PlatformAtomicFile.h"
#include "TwoCategoryArchive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace fs = std::filesystem;

namespace {

using namespace twocat;

// Gives the same bytes for the same seed. Each byte is the low eight bits of one Mersenne Twister
// output.
std::string randomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s)
        c = static_cast<char>(rng());
    return s;
}

class MainRoadTest : public TwoCategoryArchiveTest {
protected:
    // Clears any failure hook first so that a failed test cannot leave later saves failing.
    void TearDown() override {
        PlatformAtomicFile::setFailureHook(nullptr);
        TwoCategoryArchiveTest::TearDown();
    }
    // A plain and an encrypted category with one item each.
    void fill() { addTwoCategories(); }
};

TEST_F(MainRoadTest, PasswordTransitions) {
    fill();
    // The encrypted category's item starts pending: marked for enciphering, with its values still
    // readable.
    ASSERT_EQ(item(kSecretItem)->getLockState(), Item::LOCK_PENDING);
    EXPECT_EQ(lib.unlock(DLString()), 29);
    EXPECT_EQ(lib.unlock(DLString(u"abc")), 0); // the first password is taken
    // A second unlock while a password is held returns 55.
    EXPECT_EQ(lib.unlock(DLString(u"abc")), 55);
    // Enciphering locks the item and drops the held password.
    EXPECT_EQ(lib.encryptPendingItems(false), 0);
    EXPECT_FALSE(lib.hasPassword());
    ASSERT_EQ(item(kSecretItem)->getLockState(), Item::LOCK_LOCKED);
    // Kept so the test can show that failed unlocks leave the cipher text byte for byte unchanged.
    const DLCipherText cipher = item(kSecretItem)->getCipherText().clone();

    struct Attempt {
        const char16_t* password;
        int code;
    } wrong[] = {{u"", 29}, {u"abd", 29}, {u"b`d", 29} /* same Adler-32 as "abc" */};
    for (const auto& a : wrong) {
        EXPECT_EQ(lib.unlock(DLString(a.password)), a.code);
        EXPECT_FALSE(lib.hasPassword());
        EXPECT_EQ(item(kSecretItem)->getLockState(), Item::LOCK_LOCKED);
    }
    EXPECT_EQ(0, memcmp(cipher.getData(), item(kSecretItem)->getCipherText().getData(), cipher.getSize()));

    EXPECT_EQ(lib.unlock(DLString(u"abc")), 0);
    EXPECT_EQ(item(kSecretItem)->getLockState(), Item::LOCK_LOCKED); // until decryptItems
    EXPECT_EQ(lib.decryptItems(), 0);
    EXPECT_EQ(item(kSecretItem)->getLockState(), Item::LOCK_PENDING);
    EXPECT_TRUE(item(kSecretItem)->getFieldText(kPassword).equals(u"p@ss"));
}

TEST_F(MainRoadTest, PasswordsAndValuesOfEncryptedItemsAreSecret) {
    fill();
    // Strings read from an encrypted item are flagged secret, both before and after a new value is
    // set. Those from a plain item are not.
    EXPECT_TRUE(item(kSecretItem)->getFieldText(kText).isSecret());
    EXPECT_FALSE(item(kPlainItem)->getFieldText(kText).isSecret());
    ASSERT_EQ(item(kSecretItem)->setFieldValue(kText, DLString(u"typed")), 0);
    ASSERT_EQ(item(kPlainItem)->setFieldValue(kText, DLString(u"typed")), 0);
    EXPECT_TRUE(item(kSecretItem)->getFieldText(kText).isSecret());
    EXPECT_FALSE(item(kPlainItem)->getFieldText(kText).isSecret());

    ASSERT_EQ(lib.unlock(DLString(u"abc")), 0);
    // The held password, and after changePassword the stored one, carry the secret flag as well.
    EXPECT_TRUE(lib.password.isSecret());
    ASSERT_EQ(lib.encryptPendingItems(false), 0);
    ASSERT_EQ(lib.unlock(DLString(u"abc")), 0);
    ASSERT_EQ(lib.decryptItems(), 0);
    EXPECT_TRUE(item(kSecretItem)->getFieldText(kPassword).isSecret()); // read back from the cipher
    EXPECT_TRUE(item(kSecretItem)->getFieldText(kPassword).equals(u"p@ss"));
    ASSERT_EQ(lib.changePassword(DLString(u"abc"), DLString(u"new")), 0);
    EXPECT_TRUE(lib.password.isSecret());
    EXPECT_TRUE(lib.storedPassword.isSecret());

    // clear() forgets every password it holds.
    lib.newPassword = DLString(u"pending");
    ASSERT_EQ(lib.clear(), 0);
    EXPECT_TRUE(lib.password.isEmpty());
    EXPECT_TRUE(lib.newPassword.isEmpty());
    EXPECT_TRUE(lib.storedPassword.isEmpty());
    EXPECT_FALSE(lib.storedPasswordKnown);
}

TEST_F(MainRoadTest, ChangePasswordChecksTheOldOneExactly) {
    fill();
    ASSERT_EQ(lib.unlock(DLString(u"abc")), 0);
    ASSERT_EQ(lib.encryptPendingItems(false), 0);
    // Wrong, empty and hash-colliding old passwords change nothing.
    for (const char16_t* old : {u"abd", u"", u"b`d"}) {
        EXPECT_EQ(lib.changePassword(DLString(old), DLString(u"new")), 29);
        EXPECT_EQ(item(kSecretItem)->getLockState(), Item::LOCK_LOCKED);
    }
    EXPECT_EQ(lib.changePassword(DLString(u"abc"), DLString(u"new")), 0);
    // A successful change re-enciphers under the new password and drops it, so only "new" unlocks
    // afterwards.
    EXPECT_EQ(item(kSecretItem)->getLockState(), Item::LOCK_LOCKED); // locked again
    EXPECT_FALSE(lib.hasPassword());
    EXPECT_EQ(lib.unlock(DLString(u"abc")), 29);
    EXPECT_EQ(lib.unlock(DLString(u"new")), 0);
    EXPECT_EQ(lib.decryptItems(), 0);
    EXPECT_TRUE(item(kSecretItem)->getFieldText(kText).equals(u"secret text"));
    // Unlocked: the held password must be given exactly.
    EXPECT_EQ(lib.changePassword(DLString(u"b`d"), DLString(u"x")), 29);
    EXPECT_EQ(lib.changePassword(DLString(u"new"), DLString(u"x")), 0);
    EXPECT_TRUE(lib.hasPassword());
}

TEST_F(MainRoadTest, AttachedFileLimitsAndStates) {
    fill();
    struct Case {
        size_t size;
        int code;
    } cases[] = {{500000, 0}, {500001, 53}, {0, 0}, {100000, 0}};
    for (const auto& c : cases) {
        const fs::path p = dir / ("f" + std::to_string(c.size));
        writeAll(p, std::string(c.size, 'x'));
        int err = -1;
        const int id = lib.addFileFromDisk(DLString(p.c_str()), &err);
        EXPECT_EQ(err, c.code) << c.size;
        // The id is 0 exactly when err reports a failure.
        EXPECT_EQ(id == 0, c.code != 0);
        if (id) {
            const DLBuffer data = lib.getFileData(id, &err);
            EXPECT_EQ(err, 0);
            EXPECT_EQ(data.getSize(), static_cast<int>(c.size));
        }
    }
    int err = 0;
    EXPECT_EQ(lib.addFileFromDisk(path("missing"), &err), 0);
    EXPECT_EQ(err, 33);

    writeAll(dir / "note.txt", "not a picture");
    const int id = lib.addFile(kPlainItem, 0, path("note.txt"), 6);
    // The returned id is 600000000 or more. Its text content cannot be read as an image, which
    // gives 36.
    ASSERT_GT(id, 600000000 - 1);
    EXPECT_EQ(lib.getFileAsImage(id, &err), nullptr);
    EXPECT_EQ(err, 36);
    // Export onto its own source, also written in other letter case.
    EXPECT_EQ(lib.exportFile(id, path("note.txt")), 54);
    EXPECT_EQ(lib.exportFile(id, DLString((dir / "NOTE.TXT").c_str())), 54);
    EXPECT_EQ(lib.exportFile(id, path("copy.txt")), 0);
    EXPECT_EQ(readAll(dir / "copy.txt"), "not a picture");
    // Adding the same source again, with 7 this time, returns 34.
    EXPECT_EQ(lib.addFile(kPlainItem, 0, path("note.txt"), 7), 34);

    EXPECT_EQ(lib.markFileDeleted(id), 0);
    const int before = lib.getErrorCount();
    // A file marked deleted gives empty data and 48. Id 0 gives 4 without a record, so the error
    // count rises by one only.
    EXPECT_TRUE(lib.getFileData(id, &err).isEmpty());
    EXPECT_EQ(err, 48);
    lib.getFileData(0, &err);
    EXPECT_EQ(err, 4);
    EXPECT_EQ(lib.getErrorCount(), before + 1); // id 0 records nothing
}

struct Attachments {
    int listFile = 0, secretFile = 0, picture = 0;
    std::string listBytes, secretBytes, pictureBytes;
};

// Attaches one random 120000-byte file to the plain item, and a 100000-byte file plus a picture in
// the kImage field to the secret item. It returns their ids with the bytes to compare.
Attachments attach(DataLib& lib, const fs::path& dir) {
    Attachments a;
    a.listBytes = randomBytes(120000, 1);
    a.secretBytes = std::string(100000, 'z'); // a multiple of the chunk size
    a.pictureBytes = randomBytes(3000, 3);
    writeAll(dir / "list.bin", a.listBytes);
    writeAll(dir / "secret.bin", a.secretBytes);
    writeAll(dir / "picture.png", a.pictureBytes);
    EXPECT_EQ(lib.findItem(kPlainItem)->addFile(DLString((dir / "list.bin").c_str())), 0);
    EXPECT_EQ(lib.findItem(kSecretItem)->addFile(DLString((dir / "secret.bin").c_str())), 0);
    EXPECT_EQ(lib.findItem(kSecretItem)->attachFieldFile(kImage, 5, DLString((dir / "picture.png").c_str())),
              0);
    a.listFile = lib.findItem(kPlainItem)->getFiles()[0];
    a.secretFile = lib.findItem(kSecretItem)->getFiles()[0];
    a.picture = lib.findItem(kSecretItem)->findFieldValue(kImage)->getFileId();
    return a;
}

void expectContent(DataLib& lib, const Attachments& a) {
    int err = -1;
    // The plain item's file is checked on its own first. After that, all three files are compared
    // byte for byte.
    EXPECT_EQ(lib.getFileData(a.listFile, &err).getSize(), static_cast<int>(a.listBytes.size()));
    const struct {
        int id;
        const std::string* bytes;
    } files[] = {{a.listFile, &a.listBytes}, {a.secretFile, &a.secretBytes}, {a.picture, &a.pictureBytes}};
    for (const auto& f : files) {
        const DLBuffer data = lib.getFileData(f.id, &err);
        EXPECT_EQ(err, 0) << f.id;
        ASSERT_EQ(data.getSize(), static_cast<int>(f.bytes->size())) << f.id;
        EXPECT_EQ(0, memcmp(data.getData(), f.bytes->data(), f.bytes->size())) << f.id;
    }
}

TEST_F(MainRoadTest, NewSaveOpenUnlockLockRoundTrip) {
    // A new archive with the built-in forms has 40 of them and counts as new.
    ASSERT_EQ(lib.newArchive(true, DLString(u"English (Default)"), 168, DLString(u"XMLFORMS")), 0);
    EXPECT_EQ(lib.getFormCount(), 40);
    EXPECT_TRUE(lib.isNew());
    fill();
    const Attachments a = attach(lib, dir);
    // The password must be held before saving. Without it, the pending items cannot be enciphered
    // and the save fails, as SaveRefusesMarkedItemsWithoutPassword shows.
    ASSERT_EQ(lib.unlock(DLString(u"pw")), 0);
    const DLString archive = path("wallet.arch");
    ASSERT_EQ(lib.saveAs(archive), 0);
    EXPECT_FALSE(lib.isModified());
    EXPECT_FALSE(lib.isNew());
    // The save leaves the in-memory items unlocked and the files readable.
    EXPECT_EQ(item(kSecretItem)->getLockState(), Item::LOCK_PENDING); // still unlocked
    expectContent(lib, a);

    DataLib second;
    ASSERT_EQ(second.open(archive), 0);
    // A fresh open starts locked. The secret item's attached file is refused with 29 until the
    // password is given.
    EXPECT_EQ(second.findItem(kSecretItem)->getLockState(), Item::LOCK_LOCKED);
    int err = 0;
    second.getFileData(a.secretFile, &err);
    EXPECT_EQ(err, 29); // hidden while locked
    EXPECT_EQ(second.unlock(DLString(u"wrong")), 29);
    ASSERT_EQ(second.unlock(DLString(u"pw")), 0);
    ASSERT_EQ(second.decryptItems(), 0);
    EXPECT_TRUE(second.findItem(kSecretItem)->getFieldText(kPassword).equals(u"p@ss"));
    EXPECT_TRUE(second.findItem(kPlainItem)->getFieldText(kText).equals(u"visible"));
    expectContent(second, a);

    // Lock, save while locked, reopen: the check record and every byte survive.
    ASSERT_EQ(second.encryptPendingItems(false), 0);
    const DLString checkText = second.getPasswordCheckText();
    ASSERT_EQ(second.saveCurrent(), 0);
    DataLib third;
    ASSERT_EQ(third.open(archive), 0);
    EXPECT_TRUE(third.getPasswordCheckText().equals(checkText));
    ASSERT_EQ(third.unlock(DLString(u"pw")), 0);
    ASSERT_EQ(third.decryptItems(), 0);
    expectContent(third, a);
}

TEST_F(MainRoadTest, SaveRefusesMarkedItemsWithoutPassword) {
    ASSERT_EQ(lib.newArchive(true, DLString(u"English (Default)"), 168, DLString(u"XMLFORMS")), 0);
    fill();
    // Without a password the save returns 29, writes no file and leaves the item pending.
    EXPECT_EQ(lib.saveAs(path("x.arch")), 29);
    EXPECT_FALSE(fs::exists(dir / "x.arch"));
    EXPECT_EQ(item(kSecretItem)->getLockState(), Item::LOCK_PENDING);
}

// The hook fails only at the step that context points to. Each loop iteration passes the address
// of its own step and removes the hook before the next one.
bool failStep(PlatformAtomicFile::Step step, void* context) {
    return step == *static_cast<PlatformAtomicFile::Step*>(context);
}

TEST_F(MainRoadTest, FailedSaveLeavesArchiveAndRecordsAsTheyWere) {
    ASSERT_EQ(lib.newArchive(true, DLString(u"English (Default)"), 168, DLString(u"XMLFORMS")), 0);
    fill();
    const Attachments a = attach(lib, dir);
    ASSERT_EQ(lib.unlock(DLString(u"pw")), 0);
    const DLString archive = path("wallet.arch");
    ASSERT_EQ(lib.saveAs(archive), 0);
    const std::string saved = readAll(dir / "wallet.arch");
    const size_t filesInDir = std::distance(fs::directory_iterator(dir), fs::directory_iterator());

    // Unsaved changes: one new value and one new file. A failed save must keep both, and keep the
    // old file on disk.
    item(kPlainItem)->setFieldValue(kText, DLString(u"changed"));
    writeAll(dir / "more.bin", "more");
    ASSERT_EQ(item(kPlainItem)->addFile(DLString((dir / "more.bin").c_str())), 0);
    // Fails each save step in turn. After each failure the disk file, the folder's file count, the
    // modified flag, the pending lock, the new file's state and every attachment must all be as
    // they were.
    for (auto step : {PlatformAtomicFile::StepCreate, PlatformAtomicFile::StepWrite,
                      PlatformAtomicFile::StepSync, PlatformAtomicFile::StepRename}) {
        PlatformAtomicFile::setFailureHook(failStep, &step);
        EXPECT_NE(lib.saveCurrent(), 0) << step;
        PlatformAtomicFile::setFailureHook(nullptr);
        EXPECT_EQ(readAll(dir / "wallet.arch"), saved) << step;
        EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator())),
                  filesInDir + 1)
            << step; // only more.bin is new: no stray temporary file
        EXPECT_TRUE(lib.isModified());
        EXPECT_EQ(item(kSecretItem)->getLockState(), Item::LOCK_PENDING);
        EXPECT_EQ(lib.findFile(item(kPlainItem)->getFiles()[1], nullptr)->state, File::STATE_NEW);
        expectContent(lib, a);
    }
    // With the hook gone the same changes save, and a reopen sees both of them.
    ASSERT_EQ(lib.saveCurrent(), 0);
    DataLib reopened;
    ASSERT_EQ(reopened.open(archive), 0);
    EXPECT_TRUE(reopened.findItem(kPlainItem)->getFieldText(kText).equals(u"changed"));
    EXPECT_EQ(reopened.findItem(kPlainItem)->getFiles().getCount(), 2);
}

TEST_F(MainRoadTest, NewArchiveFromAFormsFileOrTheBuiltInForms) {
    writeAll(
        dir / "Bank.ifm",
        "<data><forms><form name=\"Account\"><field name=\"Number\" type=\"text\"/></form></forms></data>");
    writeAll(dir / "Broken.ifm", "<data><forms><form name=\"Account\">");
    writeAll(dir / "Empty.ifm", "<forms/>");
    struct Case {
        DLString path;
        int forms;
    } cases[] = {{path("Bank.ifm"), 1},
                 {path("Broken.ifm"), 40},
                 {path("Empty.ifm"), 40},
                 {DLString(u"English (Default)"), 40}};
    for (const auto& c : cases) {
        ASSERT_EQ(lib.newArchive(true, c.path, 168, DLString(u"XMLFORMS")), 0);
        EXPECT_EQ(lib.getFormCount(), c.forms) << c.path.toUtf8();
        // A fresh archive is new but not modified, whichever source its forms came from.
        EXPECT_FALSE(lib.isModified());
        EXPECT_TRUE(lib.isNew());
    }
    // A missing file together with resource id 999 leaves no forms to use and returns 56.
    EXPECT_EQ(lib.newArchive(true, path("missing.ifm"), 999, DLString(u"XMLFORMS")), 56);
}

TEST_F(MainRoadTest, OpenEdgeCases) {
    // A failed open returns 33 and leaves no items.
    EXPECT_EQ(lib.open(path("missing.arch")), 33);
    EXPECT_EQ(lib.getItemCount(), 0);
    // This name opens with one item. It is kept as the file name and the folder stays empty.
    EXPECT_EQ(lib.open(DLString(u"auto_generated_data")), 0);
    EXPECT_EQ(lib.getItemCount(), 1);
    EXPECT_FALSE(lib.isModified());
    EXPECT_TRUE(lib.fileName.equals(u"auto_generated_data"));
    EXPECT_TRUE(lib.folder.isEmpty());
    lib.setModified();
    // With the archive modified and false as the first argument, newArchive returns 52 and the
    // open item stays.
    EXPECT_EQ(lib.newArchive(false, DLString(u"English (Default)"), 168, DLString(u"XMLFORMS")), 52);
    EXPECT_EQ(lib.getItemCount(), 1);
}

} // namespace

// Deciphering and enciphering many items reports to the progress callback, so
// the application can repaint and show progress; a save reports its
// enciphering while it refuses every change to the records.
TEST_F(MainRoadTest, LockUnlockPasswordChangeAndSaveReportItemProgress) {
    fill();
    ArchiveBuilder b(lib);
    constexpr int kMany = 250;
    for (int i = 0; i < kMany; ++i)
        b.item(200001000 + i, u"Card", kSecretCat, kForm, {{kText, u"number"}, {kPassword, u"pin"}});
    struct Log {
        DataLib* lib;
        std::vector<int> percents;
        bool namesEmpty = true;
        int refused = 0;
    } log{&lib, {}, true, 0};
    lib.setProgressContext(&log);
    lib.setProgressCallback([](void* context, int percent, DLString name) {
        auto* l = static_cast<Log*>(context);
        l->percents.push_back(percent);
        l->namesEmpty = l->namesEmpty && name.isEmpty();
        // The delete is tried only while a save is running, because the && stops it otherwise.
        // Each refusal with code 20 is counted.
        l->refused += l->lib->saveInProgress && l->lib->deleteObject(kPlainItem) == 20 ? 1 : 0;
        return 0;
    });
    // One sweep: rising, ending at 100, at most one call per percent.
    const auto expectSweeps = [&](const char* what, int sweeps) {
        SCOPED_TRACE(what);
        EXPECT_TRUE(log.namesEmpty);
        int ends = 0;
        for (size_t i = 0; i < log.percents.size(); ++i) {
            EXPECT_GE(log.percents[i], 0);
            EXPECT_LE(log.percents[i], 100);
            if (log.percents[i] == 100) {
                ++ends;
            } else if (i + 1 < log.percents.size()) {
                EXPECT_LT(log.percents[i], log.percents[i + 1]);
            }
        }
        EXPECT_EQ(ends, sweeps);
        EXPECT_EQ(log.percents.empty() ? -1 : log.percents.back(), 100);
        EXPECT_LE(log.percents.size(), static_cast<size_t>(101 * sweeps));
        log.percents.clear();
    };
    ASSERT_EQ(lib.unlock(DLString(u"pw")), 0);
    ASSERT_EQ(lib.encryptPendingItems(false), 0);
    expectSweeps("lock", 1);
    ASSERT_EQ(lib.unlock(DLString(u"pw")), 0);
    ASSERT_EQ(lib.decryptItems(), 0);
    expectSweeps("unlock", 1);
    ASSERT_EQ(lib.encryptPendingItems(false), 0);
    // Enciphering again here is only a setup step, so its reports are thrown away.
    log.percents.clear();
    ASSERT_EQ(lib.changePassword(DLString(u"pw"), DLString(u"new")), 0);
    // Changing the password of a locked archive reports two sweeps.
    expectSweeps("password change of a locked archive", 2);
    ASSERT_EQ(lib.unlock(DLString(u"new")), 0);
    ASSERT_EQ(lib.decryptItems(), 0);
    log.percents.clear();
    ASSERT_EQ(lib.saveAs(path("many.arch")), 0);
    expectSweeps("save", 2); // enciphering, then writing (no files: one call)
    // At least one delete was refused during the save, and the item is still present afterwards.
    EXPECT_GT(log.refused, 0);
    EXPECT_NE(item(kPlainItem), nullptr);
    lib.setProgressCallback(nullptr);
    lib.setProgressContext(nullptr);
    // Without a callback nothing is reported and the work is the same.
    ASSERT_EQ(lib.encryptPendingItems(false), 0);
    EXPECT_TRUE(log.percents.empty());
    EXPECT_EQ(item(200001000)->getLockState(), Item::LOCK_LOCKED);
}
