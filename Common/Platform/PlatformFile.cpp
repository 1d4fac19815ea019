/*
 * Wraps file operations on UTF-8 paths. std::filesystem calls take error codes, so failures come
 * back as false or empty instead of exceptions. listFiles returns the matching regular files of
 * one folder sorted by name. readStream builds a read-only FILE over a descriptor that reads with
 * pread from its own position, so the descriptor's offset never moves; the cookie struct and
 * functions in the anonymous namespace serve it alone.
 */
#include "PlatformFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {
// Only A to Z are folded, and other bytes must match exactly; "Photo.PCX" matches ".pcx".
bool endsWithNoCase(const std::string& name, std::string_view suffix) {
    if (name.size() < suffix.size())
        return false;
    const size_t off = name.size() - suffix.size();
    for (size_t i = 0; i < suffix.size(); ++i) {
        char a = name[off + i], b = suffix[i];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a + 32);
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b + 32);
        if (a != b)
            return false;
    }
    return true;
}

// The position of one readStream; the descriptor is not its own.
struct PreadCookie {
    int fd;
    off64_t position;
};

ssize_t preadCookieRead(void* cookie, char* buffer, size_t size) {
    auto* c = static_cast<PreadCookie*>(cookie);
    for (;;) {
        // An interrupted read is retried; the position advances only by bytes read, and 0 means
        // end of file.
        const ssize_t n = ::pread(c->fd, buffer, size, c->position);
        if (n < 0 && errno == EINTR)
            continue;
        if (n > 0)
            c->position += n;
        return n;
    }
}

int preadCookieSeek(void* cookie, off64_t* offset, int whence) {
    auto* c = static_cast<PreadCookie*>(cookie);
    off64_t base = 0;
    if (whence == SEEK_CUR) {
        base = c->position;
    } else if (whence == SEEK_END) {
        // SEEK_END measures from the file's current size.
        struct stat st;
        if (::fstat(c->fd, &st) != 0)
            return -1;
        base = st.st_size;
    } else if (whence != SEEK_SET) {
        errno = EINVAL;
        return -1;
    }
    // Results below zero or past INT64_MAX are refused: base 10 with offset -20 gives EINVAL.
    if ((*offset < 0 && base + *offset < 0) || (*offset > 0 && base > INT64_MAX - *offset)) {
        errno = EINVAL;
        return -1;
    }
    c->position = base + *offset;
    *offset = c->position;
    return 0;
}

int preadCookieClose(void* cookie) {
    // Only the cookie is freed; the descriptor stays open for the caller to close.
    delete static_cast<PreadCookie*>(cookie);
    return 0;
}
} // namespace

std::filesystem::path PlatformFile::toPath(const std::string& utf8) {
    // The bytes go through u8string so the path is taken as UTF-8 rather than in the locale's
    // encoding.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

FILE* PlatformFile::open(const std::string& utf8Path, const char* mode) {
    if (utf8Path.empty())
        return nullptr;
    return std::fopen(utf8Path.c_str(), mode);
}

bool PlatformFile::fileSize(const std::string& utf8Path, int64_t& size) {
    std::error_code ec;
    const auto p = toPath(utf8Path);
    // is_regular_file follows links; a missing path or a folder gives false.
    if (!std::filesystem::is_regular_file(p, ec))
        return false;
    const auto n = std::filesystem::file_size(p, ec);
    if (ec)
        return false;
    size = static_cast<int64_t>(n);
    return true;
}

bool PlatformFile::remove(const std::string& utf8Path) {
    std::error_code ec;
    // A path that does not exist gives false, as does an error.
    return std::filesystem::remove(toPath(utf8Path), ec);
}

bool PlatformFile::exists(const std::string& utf8Path) {
    std::error_code ec;
    return std::filesystem::exists(toPath(utf8Path), ec);
}

std::vector<std::string> PlatformFile::listFiles(const std::string& folderUtf8, std::string_view suffix) {
    std::vector<std::pair<std::string, std::string>> found; // name, path
    std::error_code ec;
    // Iteration stops at the first error; files found before it are still returned.
    for (std::filesystem::directory_iterator it(toPath(folderUtf8), ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code typeEc;
        if (!it->is_regular_file(typeEc))
            continue;
        const std::u8string name8 = it->path().filename().u8string();
        const std::string name(name8.begin(), name8.end());
        if (!endsWithNoCase(name, suffix))
            continue;
        const std::u8string path8 = it->path().u8string();
        found.emplace_back(name, std::string(path8.begin(), path8.end()));
    }
    // Pairs sort by name first, so the order is the byte order of the file names, upper case
    // before lower case.
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    paths.reserve(found.size());
    for (auto& f : found)
        paths.push_back(std::move(f.second));
    return paths;
}

FILE* PlatformFile::readStream(int fd) {
    if (fd < 0)
        return nullptr;
    auto* cookie = new (std::nothrow) PreadCookie{fd, 0};
    if (cookie == nullptr)
        return nullptr;
    // With no write function the stream is read-only; the close handler frees the cookie.
    const cookie_io_functions_t io{preadCookieRead, nullptr, preadCookieSeek, preadCookieClose};
    FILE* f = ::fopencookie(cookie, "rb", io);
    // The close handler never runs when fopencookie fails, so the cookie is freed here.
    if (f == nullptr)
        delete cookie;
    return f;
}

int64_t PlatformFile::regularFileSize(int fd) {
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return static_cast<int64_t>(st.st_size);
}

int PlatformFile::duplicate(int fd) {
    // F_DUPFD_CLOEXEC takes the lowest free descriptor and sets close-on-exec in the same call.
    return fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}
