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
        // then mapped blocks.
        size_t size = m_total < kSmallPart ? std::max(kFirstBlock, m_total) : kLargeBlock;
        size = std::max(size, n);
        DLSharedBytes* block = DLSharedBytes::make(size);
        if (m_block)
            m_block->release();
        m_block = block;
        m_used = 0;
        m_decided = 0;
        m_present = 0;
        m_total += size;
    }
    if (m_used + n > m_decided)
        decideParts(m_used + n);
    if (m_used + n > m_present && m_block->size() >= PlatformLargeBlock::kMapped) {
        // The pages the bytes are about to fill, and kAhead after them inside
        // the part whose pages are chosen, are made present in one call
        // rather than faulted one by one; no more than kAhead is made
        // present that the bytes may never fill.
        const size_t to = std::min(m_used + n + kAhead, m_decided);
        const size_t from = std::max(m_present, m_used);
        if (to > from)
            PlatformLargeBlock::makePresent(m_block->bytes() + from, to - from);
        m_present = std::max(to, m_used + n);
    }
    return m_block->bytes() + m_used;
}

void DLByteStore::decideParts(size_t end) {
    constexpr size_t kPart = PlatformLargeBlock::kLargePage;
    if (m_block->size() < PlatformLargeBlock::kMapped) {
        m_decided = m_block->size(); // from the heap: nothing to choose
        return;
    }
    // The forecast of all the bytes the source will have given, a little
    // short of the straight line (the source reads ahead of what is added).
    size_t forecast = 0;
    if (m_sourceDone && *m_sourceDone > 0 && m_sourceTotal > *m_sourceDone)
        forecast = static_cast<size_t>(static_cast<double>(m_kept) * static_cast<double>(m_sourceTotal) /
                                       static_cast<double>(*m_sourceDone));
    forecast -= forecast / 64;
    // A mapped block starts on a 2 MiB boundary, so its parts are whole
    // large pages, but for a last one that the block does not fill.
    while (m_decided < end) {
        const size_t partEnd = std::min(m_decided + kPart, m_block->size());
        const size_t filledBy = m_kept + (partEnd - m_used); // bytes added when it is full
        if (partEnd - m_decided == kPart && filledBy <= forecast)
            PlatformLargeBlock::useLargePages(m_block->bytes() + m_decided, kPart);
        m_decided = partEnd;
    }
}

DLSharedBytes* DLByteStore::keep(size_t k) {
    if (k == 0 || !m_block)
        return nullptr;
    m_used += k;
    m_kept += k;
    m_block->retain();
    return m_block;
}

void DLByteStore::clear() {
    if (m_block)
        m_block->release();
    m_block = nullptr;
    m_used = 0;
    m_decided = 0;
    m_present = 0;
    m_total = 0;
    m_kept = 0;
}
