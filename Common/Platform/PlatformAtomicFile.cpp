/*
 * Replaces a file by writing the new content beside it and renaming it into place. Call create,
 * then write and writeAt, then commit or abandon; the destructor abandons, and so does create
 * before it starts. Writes gather in a 64 KiB buffer: m_used counts the bytes held there and
 * m_size the logical size, so flushed data is m_size - m_used. A process-wide hook can force any
 * disk step to fail. removeLeftovers deletes temporary files left by saves that never finished.
 */
#include "PlatformAtomicFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Small writes are gathered up to this many bytes; a write at least this
// large goes straight to the file (after what was gathered). The store is not
// cleared when it is made: only the pages that small writes reach are ever
// touched, so a save whose data comes in large pieces costs a page or two of
// it.
constexpr size_t kBufferSize = 64 * 1024;
// Only a name collision or an interrupted open moves on to a fresh random name; this caps those
// retries.
constexpr int kNameAttempts = 32;
constexpr char kTempPrefix[] = "arch.";
constexpr size_t kTempDigits = 16;

// setFailureHook stores the context before the hook, so a load that sees the new hook also sees
// its context.
std::atomic<PlatformAtomicFile::FailureHook> g_hook{nullptr};
std::atomic<void*> g_hookContext{nullptr};

// "a/b.txt" gives "a", "b.txt" gives ".", and "/b" gives "/".
std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// 16 hexadecimal digits from the kernel's generator, so that nobody can guess
// the name and plant a link there first (O_EXCL refuses one anyway).
bool randomSuffix(std::string& out) {
    unsigned char bytes[8];
    size_t got = 0;
    // getrandom can return fewer bytes than asked or be interrupted, so it loops until all 8 bytes
    // are filled.
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        got += static_cast<size_t>(n);
    }
    static const char digits[] = "0123456789abcdef";
    out.clear();
    for (unsigned char b : bytes) {
        // Each byte becomes two lower-case hex digits, high nibble first, giving the 16 characters
        // isTempName expects.
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return true;
}

bool writeAll(int fd, const unsigned char* p, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write that reports zero bytes is treated as failure instead of looping forever.
        if (w == 0)
            return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool pwriteAll(int fd, const unsigned char* p, size_t n, off_t offset) {
    while (n > 0) {
        // pwrite leaves the descriptor's offset alone, so later appends through writeAll continue
        // at the end.
        const ssize_t w = ::pwrite(fd, p, n, offset);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (w == 0)
            return false;
        p += w;
        n -= static_cast<size_t>(w);
        offset += w;
    }
    return true;
}

bool fsyncRetry(int fd) {
    // Only an interrupted fsync is retried; any other error is reported.
    while (::fsync(fd) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}
} // namespace

void PlatformAtomicFile::setFailureHook(FailureHook hook, void* context) {
    g_hookContext.store(context);
    g_hook.store(hook);
}

bool PlatformAtomicFile::hookSaysFail(Step step) {
    FailureHook hook = g_hook.load();
    return hook && hook(step, g_hookContext.load());
}

PlatformAtomicFile::PlatformAtomicFile() = default;

PlatformAtomicFile::~PlatformAtomicFile() {
    abandon();
}

bool PlatformAtomicFile::create(const std::string& targetPath) {
    // Drops any earlier temporary file, so one object can be reused for another save.
    abandon();
    if (targetPath.empty())
        return false;
    m_targetPath = targetPath;
    struct stat st;
    // canonical resolves every link, so the temporary file is made beside the real file and the
    // rename replaces that file while the link stays. If resolving fails, the path is kept as
    // given.
    if (::lstat(targetPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        std::error_code ec;
        const auto real = std::filesystem::canonical(std::filesystem::path(targetPath), ec);
        if (!ec)
            m_targetPath = real.string();
    }
    if (hookSaysFail(StepCreate))
        return false;
    const std::string folder = folderOf(m_targetPath);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string suffix;
        if (!randomSuffix(suffix))
            return false;
        std::string candidate = folder + "/" + kTempPrefix + suffix;
        // O_EXCL with O_NOFOLLOW refuses any existing name, link or not; mode 0600 is what
        // removeLeftovers later requires.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              S_IRUSR | S_IWUSR);
        if (fd >= 0) {
            m_fd = fd;
            m_tempPath = std::move(candidate);
            m_failed = false;
            m_used = 0;
            m_size = 0;
            // The buffer survives a failed save and is released only by a successful commit.
            if (!m_buffer)
                m_buffer.reset(new (std::nothrow) unsigned char[kBufferSize]);
            if (!m_buffer) {
                abandon();
                return false;
            }
            return true;
        }
        // EEXIST means the name was taken, so another random name is tried; any other error ends
        // create.
        if (errno != EEXIST && errno != EINTR)
            return false;
    }
    return false;
}

bool PlatformAtomicFile::fail() {
    // Once set, write, writeAt and commit all refuse until create is called again.
    m_failed = true;
    return false;
}

bool PlatformAtomicFile::flushBuffer() {
    if (m_used == 0)
        return true;
    if (!writeAll(m_fd, m_buffer.get(), m_used))
        return fail();
    m_used = 0;
    return true;
}

bool PlatformAtomicFile::write(const void* data, size_t n) {
    if (m_fd < 0 || m_failed)
        return false;
    if (hookSaysFail(StepWrite))
        return fail();
    const auto* p = static_cast<const unsigned char*>(data);
    // With 60 KiB buffered, a 10 KiB write flushes first and is then buffered; a write of 64 KiB
    // or more flushes and then goes straight to the file.
    if (m_used + n > kBufferSize || n >= kBufferSize) {
        if (!flushBuffer())
            return false;
        if (n >= kBufferSize) {
            if (!writeAll(m_fd, p, n))
                return fail();
            m_size += static_cast<int64_t>(n);
            return true;
        }
    }
    std::memcpy(m_buffer.get() + m_used, p, n);
    m_used += n;
    m_size += static_cast<int64_t>(n);
    return true;
}

bool PlatformAtomicFile::writeAt(int64_t offset, const void* data, size_t n) {
    // Only bytes already written may be overwritten: offset 10 with n = 5 needs m_size of at least
    // 15.
    if (m_fd < 0 || m_failed || offset < 0 || offset + static_cast<int64_t>(n) > m_size)
        return false;
    if (hookSaysFail(StepWrite))
        return fail();
    // For example, m_size 100 and m_used 30 give flushed 70; writeAt(60, 20 bytes) writes 10 bytes
    // on disk at 60 and the other 10 into the buffer at 0.
    const int64_t flushed = m_size - static_cast<int64_t>(m_used);
    const auto* p = static_cast<const unsigned char*>(data);
    // Bytes still in the buffer are patched there, the rest on disk.
    if (offset < flushed) {
        const size_t onDisk =
            static_cast<size_t>(std::min<int64_t>(flushed - offset, static_cast<int64_t>(n)));
        if (!pwriteAll(m_fd, p, onDisk, static_cast<off_t>(offset)))
            return fail();
        p += onDisk;
        n -= onDisk;
        offset += static_cast<int64_t>(onDisk);
    }
    if (n > 0)
        std::memcpy(m_buffer.get() + (offset - flushed), p, n);
    return true;
}

bool PlatformAtomicFile::commit(bool syncFolder) {
    if (m_fd < 0 || m_failed)
        return false;
    // Each later step runs only while ok is still true, so the first failure skips the rest.
    bool ok = !hookSaysFail(StepSync) && flushBuffer();
    // A replaced archive keeps its permission bits; a new one stays 0600.
    struct stat st;
    // stat follows links and copies all 07777 bits; when the target does not exist, the file stays
    // 0600.
    if (ok && ::stat(m_targetPath.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        ok = ::fchmod(m_fd, st.st_mode & 07777) == 0;
    ok = ok && fsyncRetry(m_fd);
    // The descriptor is closed even after an earlier failure, and a failed close fails the save.
    const int closed = ::close(m_fd);
    m_fd = -1;
    ok = ok && closed == 0;
    ok = ok && !hookSaysFail(StepRename) && ::rename(m_tempPath.c_str(), m_targetPath.c_str()) == 0;
    if (!ok) {
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
        m_failed = true;
        return false;
    }
    // The temporary name is now the target, so abandon and the destructor must not unlink it.
    m_tempPath.clear();
    // Make the rename itself durable. The new file is in place whatever this
    // returns, so a failure here cannot be reported as a failed save.
    if (syncFolder && !hookSaysFail(StepSyncFolder)) {
        const int dir = ::open(folderOf(m_targetPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            fsyncRetry(dir);
            ::close(dir);
        }
    }
    m_buffer.reset();
    return true;
}

void PlatformAtomicFile::abandon() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_tempPath.empty()) {
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
    m_used = 0;
    m_size = 0;
}

int PlatformAtomicFile::openForReading() const {
    // m_fd is -1 once commit or abandon has run, so this then returns -1.
    if (m_fd < 0 || m_tempPath.empty())
        return -1;
    const int fd = ::open(m_tempPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    // By its name, so the file must be the one this object writes.
    struct stat written, opened;
    // Device and inode of the written descriptor and of the one just opened must match; otherwise
    // the name now points elsewhere and the new descriptor is closed.
    if (fd >= 0 && (::fstat(m_fd, &written) != 0 || ::fstat(fd, &opened) != 0 ||
                    written.st_dev != opened.st_dev || written.st_ino != opened.st_ino)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool PlatformAtomicFile::isTempName(const std::string& name) {
    // sizeof counts the terminating null, so prefix is 5, and a matching name is 21 characters
    // long.
    const size_t prefix = sizeof kTempPrefix - 1;
    if (name.size() != prefix + kTempDigits || name.compare(0, prefix, kTempPrefix) != 0)
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix), name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

int PlatformAtomicFile::removeLeftovers(const std::string& folder, const std::string& keep,
                                        int64_t minAgeSeconds) {
    const std::string where = folder.empty() ? std::string(".") : folder;
    const int dir = ::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return 0;
    DIR* listing = ::fdopendir(dir);
    if (listing == nullptr) {
        ::close(dir);
        return 0;
    }
    // The kept file by its identity too: a hard link of it under a temporary
    // name is the same file.
    struct stat kept;
    // Flag 0 follows links, so keep's identity is that of the file it names.
    const bool haveKept = !keep.empty() && ::fstatat(dir, keep.c_str(), &kept, 0) == 0;
    const uid_t user = ::geteuid();
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    int removed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (!isTempName(name) || name == keep)
            continue;
        struct stat st;
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // Only a regular file of the effective user, mode exactly 0600, with a single link and
        // older than minAgeSeconds is removed; with 3600, a file changed ten minutes ago stays.
        if (!S_ISREG(st.st_mode) || st.st_uid != user || (st.st_mode & 07777) != (S_IRUSR | S_IWUSR) ||
            st.st_nlink != 1 || now - static_cast<int64_t>(st.st_mtime) < minAgeSeconds)
            continue;
        // A temporary name that is another link to the kept file is skipped.
        if (haveKept && st.st_dev == kept.st_dev && st.st_ino == kept.st_ino)
            continue;
        if (::unlinkat(dir, name.c_str(), 0) == 0)
            ++removed;
    }
    ::closedir(listing); // closes dir as well
    return removed;
}
