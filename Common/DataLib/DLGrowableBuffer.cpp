#include "DLGrowableBuffer.h"

#include "DLChecksum.h"
#include "PlatformSecure.h"

#include <climits>
#include <cstring>

DLGrowableBuffer::DLGrowableBuffer(int capacity, int step)
    : m_initialCapacity(capacity < 1 ? 10002 : capacity), m_growStep(step <= 0 ? 10001 : step),
      m_storage(std::make_shared<Storage>()) {
    m_storage->capacity = m_initialCapacity;
    m_storage->bytes.reserve(static_cast<size_t>(m_initialCapacity));
}

DLGrowableBuffer::Storage::Storage(const Storage& other)
    : size(other.size), capacity(other.capacity), secret(other.secret) {
    bytes.reserve(other.bytes.capacity());
    bytes = other.bytes;
}

DLGrowableBuffer::Storage::~Storage() {
    if (secret && bytes.capacity())
        PlatformSecure::wipe(bytes.data(), bytes.size());
}

// Room for n bytes; a secret buffer moves its bytes itself so that the block
// it leaves is zeroed first.
void DLGrowableBuffer::Storage::reserve(size_t n) {
    if (n <= bytes.capacity())
        return;
    if (!secret) {
        bytes.reserve(n);
        return;
    }
    Bytes grown;
    grown.reserve(n);
    grown.assign(bytes.begin(), bytes.end());
    PlatformSecure::wipe(bytes.data(), bytes.size());
    bytes.swap(grown);
}

void DLGrowableBuffer::setSecret() {
    own().secret = true;
}

DLGrowableBuffer::Storage& DLGrowableBuffer::own() {
    if (!m_storage)
        m_storage = std::make_shared<Storage>();
    else if (m_storage.use_count() > 1)
        m_storage = std::make_shared<Storage>(*m_storage);
    return *m_storage;
}

int DLGrowableBuffer::append(const void* bytes, int n) {
    if (!bytes || n <= 0)
        return 0;
    Storage& s = own();
    if (static_cast<long long>(s.size) + n > INT_MAX)
        throw std::bad_alloc();
    if (s.size + n > s.capacity) {
        long long grown = static_cast<long long>(s.capacity) + m_growStep + n / m_growStep;
        if (grown < s.size + n)
            grown = s.size + n; // one large append still keeps every byte
        s.capacity = grown > INT_MAX ? INT_MAX : static_cast<int>(grown);
    }
    const size_t need = s.bytes.size() + static_cast<size_t>(n);
    if (need > s.bytes.capacity())
        s.reserve(need > 2 * s.bytes.capacity() ? need : 2 * s.bytes.capacity());
    const auto* p = static_cast<const unsigned char*>(bytes);
    s.bytes.insert(s.bytes.end(), p, p + n);
    s.size += n;
    return n;
}

void DLGrowableBuffer::resize(int n) {
    if (n < 0)
        n = 0;
    Storage& s = own();
    if (s.size == 0) {
        s.bytes.clear();
        s.capacity = n;
        s.reserve(static_cast<size_t>(n));
    } else if (n < s.size) {
        if (s.secret)
            PlatformSecure::wipe(s.bytes.data() + n, static_cast<size_t>(s.size - n));
        s.size = n;
        s.bytes.resize(static_cast<size_t>(n));
    } else {
        s.capacity = n;
        s.reserve(static_cast<size_t>(n));
    }
}

void DLGrowableBuffer::reserveRoom(size_t n) {
    own().reserve(n);
}

unsigned int DLGrowableBuffer::adler32Signed() const {
    return m_storage ? DLChecksum::adler32Signed(m_storage->bytes.data(), m_storage->bytes.size()) : 1u;
}

void DLGrowableBuffer::wipe() {
    if (m_storage && m_storage.use_count() == 1 && !m_storage->bytes.empty())
        PlatformSecure::wipe(m_storage->bytes.data(), m_storage->bytes.size());
}
