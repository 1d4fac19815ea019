#pragma once
// Owns an open descriptor, closed with the object. A descriptor keeps naming
// the file it was opened on when another file is renamed over its name, or
// it is moved or deleted.
#include <unistd.h>

class PlatformHeldFile {
public:
    PlatformHeldFile() = default;
    explicit PlatformHeldFile(int fd) : m_fd(fd) {}
    ~PlatformHeldFile() { reset(); }
    PlatformHeldFile(PlatformHeldFile&& other) noexcept : m_fd(other.release()) {}
    PlatformHeldFile& operator=(PlatformHeldFile&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    PlatformHeldFile(const PlatformHeldFile&) = delete;
    PlatformHeldFile& operator=(const PlatformHeldFile&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    // Closes the one held and holds fd (-1: none).
    void reset(int fd = -1) {
        if (m_fd >= 0 && m_fd != fd)
            ::close(m_fd);
        m_fd = fd;
    }
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd = -1;
};
