#include "DLBuffer.h"

#include "DLChecksum.h"
#include "DLError.h"
#include "DLUtf.h"
#include "PlatformAtomicFile.h"
#include "PlatformFile.h"
#include "PlatformSecure.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

DLBuffer::DLBuffer(int n, const void* bytes) {
    if (n <= 0)
        return;
    const auto* p = static_cast<const unsigned char*>(bytes);
    m_bytes = std::make_shared<Bytes>(p, p + n);
}

DLBuffer::DLBuffer(const DLString& text) {
    const int n = text.getLength();
    if (n <= 0)
        return;
    m_bytes = std::make_shared<Bytes>(static_cast<size_t>(n));
    const char16_t* s = text.getString();
    for (int i = 0; i < n; ++i) {
        const char16_t unit = s[i / 2];
        (*m_bytes)[static_cast<size_t>(i)] = static_cast<unsigned char>((i % 2) ? unit >> 8 : unit & 0xFF);
    }
}

DLBuffer::Bytes& DLBuffer::own() {
    if (m_view) {
        auto copy = std::make_shared<Bytes>(m_view, m_view + m_viewSize);
        m_view = nullptr;
        m_viewSize = 0;
        m_bytes = std::move(copy);
    } else if (m_bytes.use_count() > 1) {
        m_bytes = std::make_shared<Bytes>(*m_bytes);
    }
    return *m_bytes;
}

int DLBuffer::read(void* dst, int n, int offset) const {
    const int size = getSize();
    if (isEmpty() || !dst || n <= 0 || offset < 0 || offset >= size)
        return 0;
    const int count = n < size - offset ? n : size - offset;
    std::memcpy(dst, getData(offset), static_cast<size_t>(count));
    return count;
}

int DLBuffer::write(const void* src, int n, int offset) {
    const int size = getSize();
    if (isEmpty() || !src || n <= 0 || offset < 0 || offset >= size)
        return 0;
    const int count = n < size - offset ? n : size - offset;
    std::memcpy(own().data() + offset, src, static_cast<size_t>(count));
    return count;
}

void DLBuffer::setSize(int n) {
    release();
    if (n > 0)
        m_bytes = std::make_shared<Bytes>(static_cast<size_t>(n), static_cast<unsigned char>(0));
}

void DLBuffer::setSizeForOverwrite(int n) {
    release();
    if (n > 0)
        m_bytes = std::make_shared<Bytes>(static_cast<size_t>(n));
}

void DLBuffer::resize(int n) {
    resizeTo(n, true);
}

void DLBuffer::resizeForOverwrite(int n) {
    resizeTo(n, false);
}

void DLBuffer::resizeTo(int n, bool zeros) {
    if (m_view)
        own();
    if (!m_bytes) {
        if (zeros)
            setSize(n);
        else
            setSizeForOverwrite(n);
        return;
    }
    if (n <= 0) {
        release();
        return;
    }
    const size_t size = static_cast<size_t>(n);
    if (m_bytes.use_count() > 1) {
        const size_t keep = std::min(m_bytes->size(), size);
        auto fresh = std::make_shared<Bytes>(size);
        std::memcpy(fresh->data(), m_bytes->data(), keep);
        if (zeros)
            std::memset(fresh->data() + keep, 0, size - keep);
        m_bytes = std::move(fresh);
    } else if (zeros) {
        m_bytes->resize(size, 0);
    } else {
        m_bytes->resize(size);
    }
}

void DLBuffer::appendBytes(const void* src, int n) {
    if (!src || n <= 0)
        return;
    const int old = getSize();
    if (isEmpty())
        m_bytes = std::make_shared<Bytes>();
    auto& v = own();
    const auto* p = static_cast<const unsigned char*>(src);
    v.insert(v.end(), p, p + n);
    (void)old;
}

DLBuffer DLBuffer::clone() const {
    DLBuffer copy;
    if (!isEmpty())
        copy.m_bytes = std::make_shared<Bytes>(getData(), getData() + getSize());
    return copy;
}

DLString DLBuffer::toString() const {
    if (isEmpty())
        return {};
    const unsigned char* bytes = getData();
    const size_t units = static_cast<size_t>(getSize()) / 2;
    std::u16string text;
    text.reserve(units);
    for (size_t i = 0; i < units; ++i) {
        const char16_t u = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        if (u == 0)
            break;
        text.push_back(u);
    }
    return DLString::fromUtf16(text);
}

DLString DLBuffer::toUtf8String() const {
    if (isEmpty())
        return {};
    const char* p = reinterpret_cast<const char*>(getData());
    const size_t size = static_cast<size_t>(getSize());
    const void* zero = std::memchr(p, 0, size);
    const size_t n = zero ? static_cast<size_t>(static_cast<const char*>(zero) - p) : size;
    return DLString::fromUtf8(p, n);
}

int DLBuffer::saveToFile(const DLString& path) const {
    const std::string target = path.toUtf8();
    // Only a regular file is ever replaced: a device, a pipe or a folder of
    // that name is left alone.
    struct stat st;
    if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return -1;
    // Through a temporary file renamed into place: a failed write leaves an
    // existing file as it was and no half-written file behind.
    PlatformAtomicFile out;
    if (!out.create(target))
        return -1;
    const int size = getSize();
    if (size > 0 && !out.write(getData(), static_cast<size_t>(size)))
        return -1; // the temporary file goes with `out`
    return out.commit() ? 0 : -1;
}

int DLBuffer::appendFromFile(FILE* stream, int n) {
    if (!stream)
        return DL_ERR_READ;
    const int pieceSize = (n >= 1 && n <= 50000) ? n : 50000;
    std::vector<unsigned char> piece;
    try {
        piece.resize(static_cast<size_t>(pieceSize));
    } catch (const std::bad_alloc&) {
        return DL_ERR_NO_MEMORY;
    }
    if (n > 0) {
        int missing = n;
        while (missing > 0) {
            const size_t want = static_cast<size_t>(std::min(pieceSize, missing));
            const size_t got = std::fread(piece.data(), 1, want, stream);
            if (got != want)
                return DL_ERR_READ; // the short piece is dropped
            appendBytes(piece.data(), static_cast<int>(got));
            missing -= static_cast<int>(got);
        }
        return DL_OK;
    }
    for (;;) {
        const size_t got = std::fread(piece.data(), 1, piece.size(), stream);
        if (std::ferror(stream))
            return DL_ERR_READ; // a read error is not the end of the file
        appendBytes(piece.data(), static_cast<int>(got));
        if (got < piece.size())
            return DL_OK;
    }
}

unsigned int DLBuffer::adler32Signed() const {
    return isEmpty() ? 1u : DLChecksum::adler32Signed(getData(), static_cast<size_t>(getSize()));
}

void DLBuffer::wipe() {
    // A view (bytes of a shared store, never secret) is left alone, as is
    // storage another value shares.
    if (!m_view && m_bytes && m_bytes.use_count() == 1)
        PlatformSecure::wipe(m_bytes->data(), m_bytes->size());
}
