#include "DLByteStore.h"

#include "PlatformLargeBlock.h"

#include <algorithm>
#include <cstring>
#include <new>

DLBuffer DLByteStore::add(const void* bytes, int n) {
    if (n <= 0 || !bytes)
        return DLBuffer();
    const size_t need = static_cast<size_t>(n);
    unsigned char* at = room(need);
    std::memcpy(at, bytes, need);
    DLSharedBytes* block = keep(need);
    return DLBuffer(std::shared_ptr<const void>(
                        block,
                        [](const void* p) {
                            const_cast<DLSharedBytes*>(static_cast<const DLSharedBytes*>(p))->release();
                        }),
                    at, n);
}

unsigned char* DLByteStore::room(size_t n) {
    if (!m_block || m_block->size() - m_used < n) {
        // Doubling up to kSmallPart, so that a small archive holds little;
        // then blocks of one size.
        const bool small = m_total < kSmallPart;
        const size_t size = std::max(small ? std::max(kFirstBlock, m_total) : kLargeBlock, n);
        DLSharedBytes* block = DLSharedBytes::make(size, true);
        if (m_block)
            m_block->release();
        m_block = block;
        m_used = 0;
        m_present = 0;
        m_total += size;
    }
    if (m_used + n > m_present && m_block->isMapped()) {
        // The pages the bytes are about to fill, and kAhead after them inside
        // the block, are made present in one call rather than faulted one by
        // one; no more than kAhead is made present that the bytes may never
        // fill.
        const size_t to = std::min(m_used + n + kAhead, m_block->size());
        const size_t from = std::max(m_present, m_used);
        if (to > from)
            PlatformLargeBlock::makePresent(m_block->bytes() + from, to - from);
        m_present = std::max(to, m_used + n);
    }
    return m_block->bytes() + m_used;
}

DLSharedBytes* DLByteStore::keep(size_t k) {
    if (k == 0 || !m_block)
        return nullptr;
    m_used += k;
    m_block->retain();
    return m_block;
}

void DLByteStore::clear() {
    if (m_block)
        m_block->release();
    m_block = nullptr;
    m_used = 0;
    m_present = 0;
    m_total = 0;
}
