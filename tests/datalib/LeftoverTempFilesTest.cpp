// A save that is killed half way leaves its temporary file beside the
// archive. The next open or save of an archive in that folder removes it, and
// nothing else: only the writer's own names, files of this user with mode
// 0600 that nobody wrote to for a while, never the archive itself.
#include "ArchiveBuilder.h"
#include "PlatformAtomicFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kForm = 300000010, kCategory = 100000010, kItem = 200000001;
constexpr int64_t kMinAge = 10 * 60; // what the library waits before a leftover counts as one

class LeftoverTempFilesTest : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qv_leftovers.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::set<std::string> listing() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.insert(e.path().filename().string());
        return names;
    }
    std::set<std::string> tempFiles() const {
        std::set<std::string> names;
        for (const std::string& n : listing())
            if (PlatformAtomicFile::isTempName(n))
                names.insert(n);
        return names;
    }
    // Nobody has written to the file for longer than the library waits.
    void age(const fs::path& p, int64_t seconds = kMinAge + 60) const {
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = std::time(nullptr) - seconds;
        times[0].tv_nsec = times[1].tv_nsec = 0;
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
    }
    void write(const fs::path& p, size_t size, mode_t mode = 0600) const {
        {
            std::ofstream out(p, std::ios::binary);
            out << std::string(size, 'x');
        }
        ASSERT_EQ(::chmod(p.c_str(), mode), 0);
    }

    // A child process saves lib and is killed at half of its attached
    // files' bytes, inside the writer.
    static void killSaveHalfWay(DataLib& lib, const DLString& path) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            static int pipeFd;
            pipeFd = fds[1];
            lib.setProgressCallback([](void*, int percent, DLString) {
                if (percent >= 50) {
                    const char c = 'h';
                    (void)!::write(pipeFd, &c, 1);
                    for (;;)
                        ::pause(); // the kill lands here, half way through
                }
                return 0;
            });
            lib.saveAs(path);
            const char c = 'x'; // the save ended without passing half way
            (void)!::write(pipeFd, &c, 1);
            ::_exit(1);
        }
        ::close(fds[1]);
        char c = 0;
        ssize_t got;
        while ((got = ::read(fds[0], &c, 1)) < 0 && errno == EINTR) {
        }
        ::close(fds[0]);
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        ASSERT_EQ(got, 1);
        ASSERT_EQ(c, 'h');
    }
};

TEST_F(LeftoverTempFilesTest, KilledSaveLeavesATemporaryFileThatTheNextOpenOrSaveRemoves) {
    // An archive with a large attached file (6 MB, not compressible).
    const fs::path big = dir / "big.bin";
    {
        std::mt19937 rng(5);
        std::string bytes(6 * 1024 * 1024, '\0');
        for (char& b : bytes)
            b = static_cast<char>(rng());
        std::ofstream(big, std::ios::binary) << bytes;
    }
    const DLString archive((dir / "a.arch").c_str());
    {
        DataLib lib;
        ASSERT_EQ(lib.newArchive(true, DLString(u"none"), 168, DLString(u"XMLFORMS")), 0);
        ArchiveBuilder b(lib);
        b.form(kForm, u"Card", {{400000011, 1}});
        b.category(kCategory, u"Files", 0, kForm);
        b.item(kItem, u"Holder", kCategory, kForm, {{400000011, u"x"}});
        ASSERT_EQ(lib.findItem(kItem)->addFile(DLString(big.c_str())), 0);
        ASSERT_EQ(lib.saveAs(archive), 0);
    }
    fs::remove(big);
    const auto archiveSize = fs::file_size(dir / "a.arch");

    for (const bool byOpen : {true, false}) {
        SCOPED_TRACE(byOpen ? "removed by open" : "removed by save");
        DataLib lib;
        ASSERT_EQ(lib.open(archive), 0);
        // A change, then a save that copies the stored file into the new one.
        lib.findItem(kItem)->setName(DLString(u"Renamed"));
        ASSERT_NO_FATAL_FAILURE(killSaveHalfWay(lib, archive));

        const std::set<std::string> left = tempFiles();
        ASSERT_EQ(left.size(), 1u) << "the killed save left its temporary file";
        const fs::path leftover = dir / *left.begin();
        EXPECT_GT(fs::file_size(leftover), 0u);
        EXPECT_EQ(fs::file_size(dir / "a.arch"), archiveSize) << "the archive is untouched";
        struct stat st;
        ASSERT_EQ(::lstat(leftover.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);

        // Just written: it may be another process's save still under way.
        DataLib other;
        ASSERT_EQ(other.open(archive), 0);
        EXPECT_TRUE(fs::exists(leftover));

        age(leftover);
        if (byOpen) {
            ASSERT_EQ(other.open(archive), 0);
        } else {
            other.findItem(kItem)->setName(DLString(u"Saved"));
            ASSERT_EQ(other.saveCurrent(), 0);
        }
        EXPECT_FALSE(fs::exists(leftover));
        EXPECT_EQ(listing(), std::set<std::string>{"a.arch"});
        DataLib check;
        EXPECT_EQ(check.open(archive), 0);
    }
}

TEST_F(LeftoverTempFilesTest, OnlyTheWritersOwnOldFilesOfThisUserGo) {
    struct Case {
        const char* name;
        const char* why;
        bool removed;
    };
    const Case cases[] = {
        {"arch.0123456789abcdef", "a leftover", true},
        {"arch.0123456789abcde", "15 digits", false},
        {"arch.0123456789abcdef0", "17 digits", false},
        {"arch.0123456789ABCDEF", "upper-case digits", false},
        {"arch.0123456789abcdeg", "not a hex digit", false},
        {"xarch.0123456789abcdef", "another prefix", false},
        {"Arch.0123456789abcdef", "another prefix's case", false},
        {"arch.1123456789abcdef", "mode 0644", false},
        {"arch.2123456789abcdef", "written to a minute ago", false},
        {"arch.3123456789abcdef", "a symbolic link", false},
        {"arch.4123456789abcdef", "a folder", false},
        {"arch.5123456789abcdef", "a second name of another file", false},
        {"arch.6123456789abcdef", "the archive itself", false},
        {"arch.7123456789abcdef", "another name of the archive", false},
        {"arch.8123456789abcdef", "another user's", false},
    };
    const fs::path target = dir / "target";
    write(target, 10);
    for (const Case& c : cases) {
        const fs::path p = dir / c.name;
        const std::string why = c.why;
        if (why == "a symbolic link") {
            fs::create_symlink(target, p);
        } else if (why == "a folder") {
            fs::create_directory(p);
            ::chmod(p.c_str(), 0600);
        } else if (why == "a second name of another file") {
            fs::create_hard_link(target, p);
        } else if (why == "another name of the archive") {
            fs::create_hard_link(dir / "arch.6123456789abcdef", p);
        } else {
            write(p, 100, why == "mode 0644" ? 0644 : 0600);
        }
        if (why == "another user's") {
            if (::geteuid() != 0)
                fs::remove(p); // only root can give a file away
            else
                ASSERT_EQ(::lchown(p.c_str(), 65534, 65534), 0);
        }
        if (fs::exists(fs::symlink_status(p)))
            age(p, why == "written to a minute ago" ? 60 : kMinAge + 60);
    }
    age(target);

    const std::set<std::string> before = listing();
    EXPECT_EQ(PlatformAtomicFile::removeLeftovers(dir.string(), "arch.6123456789abcdef", kMinAge), 1);
    for (const Case& c : cases) {
        if (before.count(c.name) == 0)
            continue;
        EXPECT_EQ(fs::exists(fs::symlink_status(dir / c.name)), !c.removed) << c.name << ": " << c.why;
    }
    EXPECT_TRUE(fs::exists(target));
    // A folder that cannot be read removes nothing and reports nothing.
    EXPECT_EQ(PlatformAtomicFile::removeLeftovers((dir / "missing").string(), "", kMinAge), 0);
}

} // namespace
