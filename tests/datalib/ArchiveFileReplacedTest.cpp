// An open archive keeps the file it was opened from (or last saved to): when
// a second copy of the program saves over that file, or another program
// moves or deletes it, this copy's stored attached files are still read
// from its own file, so its Save and Save as write its version whole.
#include "DLArchive.h"
#include "DLError.h"
#include "PlatformAtomicFile.h"
#include "PlatformFile.h"
#include "TwoCategoryArchive.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

using namespace twocat;

std::string randomText(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(rng() % 5 == 0 ? rng() : 'a' + rng() % 7);
    return s;
}

int lastError(const DataLib& lib) {
    return lib.getErrorCount() > 0 ? lib.getError(lib.getErrorCount() - 1).code : 0;
}

std::string bytesOf(const DLBuffer& b) {
    return b.isEmpty() ? std::string() : std::string(reinterpret_cast<const char*>(b.getData()), b.getSize());
}

class ArchiveFileReplacedTest : public TwoCategoryArchiveTest {
protected:
    // A picture of the plain item and a file (two pieces long) of the
    // protected one, enciphered; saved as wallet.arch with password "pw".
    std::string picture = randomText(30000, 1), document = randomText(70000, 2);
    int pictureId = 0, documentId = 0;

    void SetUp() override {
        TwoCategoryArchiveTest::SetUp();
        ASSERT_EQ(lib.newArchive(true, DLString(u"English (Default)"), 168, DLString(u"XMLFORMS")), 0);
        addTwoCategories();
        writeAll(dir / "picture.png", picture);
        writeAll(dir / "document.txt", document);
        ASSERT_EQ(item(kPlainItem)->attachFieldFile(kImage, 5, path("picture.png")), 0);
        ASSERT_EQ(item(kSecretItem)->addFile(path("document.txt")), 0);
        pictureId = item(kPlainItem)->findFieldValue(kImage)->getFileId();
        std::vector<int> ids;
        item(kSecretItem)->collectFileIds(ids);
        ASSERT_EQ(ids.size(), 1u);
        documentId = ids[0];
        ASSERT_EQ(lib.unlock(DLString(u"pw")), 0);
        ASSERT_EQ(lib.saveAs(wallet()), 0);
        lib.clear();
        fs::remove(dir / "picture.png");
        fs::remove(dir / "document.txt");
    }

    DLString wallet() const { return path("wallet.arch"); }

    // Opens the wallet as a copy of the program would, unlocked, with `text`
    // typed into the plain item.
    static void openAndEdit(DataLib& copy, const DLString& file, const char16_t* text) {
        ASSERT_EQ(copy.open(file), 0);
        ASSERT_EQ(copy.unlock(DLString(u"pw")), 0);
        ASSERT_EQ(copy.findItem(kPlainItem)->setFieldValue(kText, DLString(text)), 0);
    }

    // The file at `file` opens with `text` in the plain item and both
    // attached files whole under password `pw`.
    void expectFileHolds(const DLString& file, const char16_t* text, const char16_t* pw) {
        DataLib reopened;
        ASSERT_EQ(reopened.open(file), 0);
        ASSERT_EQ(reopened.unlock(DLString(pw)), 0);
        EXPECT_TRUE(reopened.findItem(kPlainItem)->getFieldText(kText).equals(text));
        expectAttachedFilesWhole(reopened);
    }

    // The attached files read whole from the archive (unlocked first, as
    // the program asks before it shows a protected item's files).
    void expectAttachedFilesWhole(DataLib& copy) {
        ASSERT_EQ(copy.decryptItems(), 0);
        int err = -1;
        EXPECT_TRUE(bytesOf(copy.getFileData(pictureId, &err)) == picture);
        EXPECT_EQ(err, 0);
        EXPECT_TRUE(bytesOf(copy.getFileData(documentId, &err)) == document);
        EXPECT_EQ(err, 0);
        // Saved out to a file of its own, as the program opens one.
        const DLString out = path("out.txt");
        EXPECT_EQ(copy.exportFile(documentId, out), 0);
        EXPECT_TRUE(readAll(dir / "out.txt") == document);
        fs::remove(dir / "out.txt");
    }

    // Descriptors of this process open on files of the test's folder.
    size_t descriptorsIntoFolder() const {
        size_t n = 0;
        for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            const std::string target = fs::read_symlink(entry.path(), ec).string();
            if (!ec && target.rfind(dir.string() + "/", 0) == 0)
                ++n;
        }
        return n;
    }
};

// Copy B has the wallet open when the file under its name changes: another
// copy saves there (a new file renamed over it), it is moved away, or it is
// deleted. B still shows its attached files, and both its Save (over
// whatever is there now, as the program does once the user agreed) and its
// Save as write B's version whole; so does a save that must encode the
// stored files anew (a changed password).
TEST_F(ArchiveFileReplacedTest, SecondCopySavesItsVersionWholeAfterTheFileWasReplaced) {
    struct Case {
        const char* what;
        std::function<void()> change;
        bool saveAs;
        bool newPassword;
    };
    const auto anotherCopySaves = [this] {
        DataLib a;
        openAndEdit(a, wallet(), u"edited by copy A, a longer text");
        // A's file has its records at other offsets, and one more.
        writeAll(dir / "more.txt", randomText(5000, 3));
        ASSERT_EQ(a.findItem(kPlainItem)->addFile(path("more.txt")), 0);
        ASSERT_EQ(a.saveCurrent(), 0);
    };
    const auto moved = [this] { fs::rename(dir / "wallet.arch", dir / "moved.arch"); };
    const auto deleted = [this] { fs::remove(dir / "wallet.arch"); };
    const Case cases[] = {
        {"another copy saved, then Save", anotherCopySaves, false, false},
        {"another copy saved, then Save as", anotherCopySaves, true, false},
        {"another copy saved, new password, then Save", anotherCopySaves, false, true},
        {"moved away, then Save", moved, false, false},
        {"moved away, new password, then Save as", moved, true, true},
        {"deleted, then Save", deleted, false, true},
        {"deleted, then Save as", deleted, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::copy_file(dir / "wallet.arch", dir / "first.arch", fs::copy_options::overwrite_existing);
        DataLib b;
        openAndEdit(b, wallet(), u"B");
        c.change();
        expectAttachedFilesWhole(b);
        if (c.newPassword) {
            ASSERT_EQ(b.changePassword(DLString(u"pw"), DLString(u"pw2")), 0);
        }
        const DLString target = c.saveAs ? path("b.arch") : wallet();
        ASSERT_EQ(c.saveAs ? b.saveAs(target) : b.saveCurrent(), 0) << lastError(b);
        EXPECT_FALSE(b.isModified());
        expectFileHolds(target, u"B", c.newPassword ? u"pw2" : u"pw");
        // B's records now point into the file it wrote, which it reads.
        expectAttachedFilesWhole(b);
        b.clear();
        fs::remove(dir / "b.arch");
        fs::remove(dir / "moved.arch");
        fs::rename(dir / "first.arch", dir / "wallet.arch");
    }
}

// A file changed in place (the same file cut short or written over by
// another program) no longer holds the stored attached files where this copy
// read them: Save and Save as fail, nothing is written or left behind, and
// the edits stay unsaved in memory.
TEST_F(ArchiveFileReplacedTest, FileChangedInPlaceFailsTheSaveAndLosesNothing) {
    const std::string whole = readAll(dir / "wallet.arch");
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"cut short", whole.substr(0, whole.size() / 2)},
        {"written over with other bytes", randomText(whole.size(), 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataLib b;
        openAndEdit(b, wallet(), u"B");
        {
            // In place: the same file, as an editor that does not rename writes it.
            std::FILE* f = std::fopen((dir / "wallet.arch").c_str(), "r+b");
            ASSERT_NE(f, nullptr);
            ASSERT_EQ(::ftruncate(fileno(f), 0), 0);
            ASSERT_EQ(std::fwrite(c.bytes.data(), 1, c.bytes.size(), f), c.bytes.size());
            std::fclose(f);
        }
        EXPECT_NE(b.saveCurrent(), 0);
        EXPECT_NE(b.saveAs(path("b.arch")), 0);
        EXPECT_TRUE(b.isModified());
        EXPECT_TRUE(b.findItem(kPlainItem)->getFieldText(kText).equals(u"B"));
        EXPECT_EQ(readAll(dir / "wallet.arch"), c.bytes);
        EXPECT_FALSE(fs::exists(dir / "b.arch"));
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 1) << "a temporary file was left";
        b.clear();
        writeAll(dir / "wallet.arch", whole);
    }
}

// An archive holds one descriptor, read-only, of the file it opened or last
// saved, not inherited by programs it starts; New, another Open, a sample
// archive and clear let it go.
TEST_F(ArchiveFileReplacedTest, OneDescriptorPerOpenArchive) {
    const auto holds = [this](DataLib& copy, const DLString& file) {
        ASSERT_EQ(descriptorsIntoFolder(), 1u);
        const int fd = copy.archiveDescriptor();
        ASSERT_GE(fd, 0);
        EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
        EXPECT_EQ(::fcntl(fd, F_GETFL) & O_ACCMODE, O_RDONLY);
        struct stat held, named;
        ASSERT_EQ(::fstat(fd, &held), 0);
        ASSERT_EQ(::stat(file.toUtf8().c_str(), &named), 0);
        EXPECT_EQ(held.st_ino, named.st_ino);
    };
    ASSERT_EQ(descriptorsIntoFolder(), 0u);
    ASSERT_EQ(lib.open(wallet()), 0);
    holds(lib, wallet());
    ASSERT_EQ(lib.unlock(DLString(u"pw")), 0);
    ASSERT_EQ(lib.saveCurrent(), 0);
    holds(lib, wallet());
    ASSERT_EQ(lib.saveAs(path("copy.arch")), 0);
    holds(lib, path("copy.arch"));
    ASSERT_EQ(lib.open(wallet()), 0);
    holds(lib, wallet());
    ASSERT_EQ(lib.newArchive(true, DLString(u"English (Default)"), 168, DLString(u"XMLFORMS")), 0);
    EXPECT_EQ(lib.archiveDescriptor(), -1);
    EXPECT_EQ(descriptorsIntoFolder(), 0u);
    ASSERT_EQ(lib.open(DLString(DataLib::kSamplePath)), 0);
    EXPECT_EQ(lib.archiveDescriptor(), -1);
    ASSERT_EQ(lib.open(path("missing.arch")), DL_ERR_OPEN_FILE);
    EXPECT_EQ(lib.archiveDescriptor(), -1);
    {
        DataLib other;
        ASSERT_EQ(other.open(wallet()), 0);
        EXPECT_EQ(descriptorsIntoFolder(), 1u);
    }
    EXPECT_EQ(descriptorsIntoFolder(), 0u);
    ASSERT_EQ(lib.open(wallet()), 0);
    lib.clear();
    EXPECT_EQ(descriptorsIntoFolder(), 0u);
}

// The file a save leaves the archive reading is the one it wrote: a save
// whose rename fails keeps the file it read from, and a file that another
// program renames over the name just after the rename never stands in.
TEST_F(ArchiveFileReplacedTest, SaveHoldsTheFileItWroteWhateverTheNameNamesNext) {
    // Another copy's version of the wallet, its records at other offsets.
    DataLib a;
    openAndEdit(a, wallet(), u"edited by copy A, a longer text");
    writeAll(dir / "more.txt", randomText(5000, 3));
    ASSERT_EQ(a.findItem(kPlainItem)->addFile(path("more.txt")), 0);
    ASSERT_EQ(a.saveAs(path("other.arch")), 0);
    a.clear();
    fs::remove(dir / "more.txt");

    // At one step of the save, once: optionally does something, then fails it or not.
    struct Hook {
        PlatformAtomicFile::Step step;
        std::function<void()> act;
        bool fail;
        static bool at(PlatformAtomicFile::Step s, void* context) {
            auto& hook = *static_cast<Hook*>(context);
            if (s != hook.step)
                return false;
            if (const auto act = std::exchange(hook.act, nullptr))
                act();
            return hook.fail;
        }
    } hook;
    const auto holdsFile = [](const DataLib& copy, const fs::path& file) {
        struct stat held, named;
        ASSERT_EQ(::fstat(copy.archiveDescriptor(), &held), 0);
        ASSERT_EQ(::stat(file.c_str(), &named), 0);
        EXPECT_EQ(held.st_ino, named.st_ino);
    };

    {
        SCOPED_TRACE("the rename fails, then another copy saves over the wallet");
        DataLib b;
        openAndEdit(b, wallet(), u"B");
        fs::copy_file(dir / "wallet.arch", dir / "first.arch");
        hook = {PlatformAtomicFile::StepRename, nullptr, true};
        PlatformAtomicFile::setFailureHook(&Hook::at, &hook);
        EXPECT_NE(b.saveCurrent(), 0);
        PlatformAtomicFile::setFailureHook(nullptr);
        holdsFile(b, dir / "wallet.arch");
        EXPECT_EQ(descriptorsIntoFolder(), 1u);
        fs::copy_file(dir / "other.arch", dir / "next.arch");
        fs::rename(dir / "next.arch", dir / "wallet.arch");
        expectAttachedFilesWhole(b);
        ASSERT_EQ(b.saveCurrent(), 0) << lastError(b);
        expectFileHolds(wallet(), u"B", u"pw");
        b.clear();
        fs::rename(dir / "first.arch", dir / "wallet.arch");
    }
    {
        SCOPED_TRACE("another program renames a file over the name right after the rename");
        DataLib b;
        openAndEdit(b, wallet(), u"B");
        hook = {PlatformAtomicFile::StepSyncFolder,
                [this] {
                    fs::rename(dir / "wallet.arch", dir / "mine.arch");
                    fs::rename(dir / "other.arch", dir / "wallet.arch");
                },
                false};
        PlatformAtomicFile::setFailureHook(&Hook::at, &hook);
        ASSERT_EQ(b.saveCurrent(), 0) << lastError(b);
        PlatformAtomicFile::setFailureHook(nullptr);
        ASSERT_FALSE(fs::exists(dir / "other.arch")) << "the save never reached the folder's sync";
        holdsFile(b, dir / "mine.arch");
        expectAttachedFilesWhole(b);
        expectFileHolds(path("mine.arch"), u"B", u"pw");
    }
}

// Streams over one descriptor read with positions of their own and leave
// the descriptor's offset and the descriptor itself alone.
TEST(PlatformReadStreamTest, StreamsOverOneDescriptorKeepTheirOwnPositions) {
    std::string name = (fs::temp_directory_path() / "qv_read_stream_XXXXXX").string();
    const int fd = ::mkstemp(name.data());
    ASSERT_GE(fd, 0);
    ::unlink(name.c_str());
    const std::string text = "0123456789abcdef";
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ASSERT_EQ(::lseek(fd, 3, SEEK_SET), 3);
    EXPECT_EQ(PlatformFile::regularFileSize(fd), 16);

    std::FILE* one = PlatformFile::readStream(fd);
    std::FILE* two = PlatformFile::readStream(fd);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    char got[5] = {};
    ASSERT_EQ(std::fread(got, 1, 4, one), 4u);
    EXPECT_STREQ(got, "0123");
    ASSERT_EQ(::fseeko(two, 10, SEEK_SET), 0);
    ASSERT_EQ(std::fread(got, 1, 4, two), 4u);
    EXPECT_STREQ(got, "abcd");
    EXPECT_EQ(::ftello(two), 14);
    ASSERT_EQ(std::fread(got, 1, 4, one), 4u);
    EXPECT_STREQ(got, "4567");
    ASSERT_EQ(::fseeko(one, -2, SEEK_END), 0);
    EXPECT_EQ(std::fread(got, 1, 4, one), 2u) << "reads end at the file's end";
    EXPECT_TRUE(std::feof(one));
    EXPECT_NE(::fseeko(one, -1, SEEK_SET), 0);
    std::fclose(one);
    std::fclose(two);
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 3) << "the descriptor's offset moved";
    EXPECT_EQ(PlatformFile::regularFileSize(fd), 16) << "closed with the streams";
    ::close(fd);
    EXPECT_EQ(PlatformFile::readStream(-1), nullptr);
}

} // namespace
