#include "DLByteStore.h"

#include "PlatformLargeBlock.h"

#include <algorithm>
#include <cstring>
#include <new>

struct DLByteStore::Block {
    explicit Block(size_t n) : bytes(static_cast<unsigned char*>(PlatformLargeBlock::allocate(n))), size(n) {
        if (!bytes)
            throw std::bad_alloc();
    }
    ~Block() { PlatformLargeBlock::release(bytes, size); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    unsigned char* bytes;
    size_t size;
};

DLBuffer DLByteStore::add(const void* bytes, int n) {
    if (n <= 0 || !bytes)
        return DLBuffer();
    const size_t need = static_cast<size_t>(n);
    if (!m_block || m_block->size - m_used < need) {
        // Doubling up to kSmallPart, so that a small archive holds little;
        // then blocks of large pages.
        size_t size = m_total < kSmallPart ? std::max(kFirstBlock, m_total) : kLargeBlock;
        size = std::max(size, need);
        m_block = std::make_shared<Block>(size);
        m_used = 0;
        m_total += size;
    }
    unsigned char* at = m_block->bytes + m_used;
    std::memcpy(at, bytes, need);
    m_used += need;
    return DLBuffer(std::shared_ptr<const void>(m_block, m_block->bytes), at, n);
}

void DLByteStore::clear() {
    m_block.reset();
    m_used = 0;
    m_total = 0;
}
