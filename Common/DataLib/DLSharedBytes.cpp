#include "DLSharedBytes.h"

#include "PlatformLargeBlock.h"

#include <cstdlib>
#include <new>

namespace {
// The bytes of a small block follow its count, suitably aligned.
constexpr size_t kHead =
    (sizeof(DLSharedBytes) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
} // namespace

DLSharedBytes* DLSharedBytes::make(size_t n, bool mapped) {
    if (n == 0 || n > SIZE_MAX / 2)
        throw std::bad_alloc();
    if (!mapped && n < PlatformLargeBlock::kMapped) {
        void* at = std::malloc(kHead + n);
        if (!at)
            throw std::bad_alloc();
        return new (at) DLSharedBytes(static_cast<unsigned char*>(at) + kHead, n, false);
    }
    auto* bytes = static_cast<unsigned char*>(PlatformLargeBlock::allocateMapped(n));
    if (!bytes)
        throw std::bad_alloc();
    try {
        return new DLSharedBytes(bytes, n, true);
    } catch (const std::bad_alloc&) {
        PlatformLargeBlock::releaseMapped(bytes, n);
        throw;
    }
}

void DLSharedBytes::release() noexcept {
    if (m_refs.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (m_apart) {
        PlatformLargeBlock::releaseMapped(m_bytes, m_size);
        delete this;
    } else {
        this->~DLSharedBytes();
        std::free(this);
    }
}
