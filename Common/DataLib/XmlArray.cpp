/*
 * A growable array of fixed-size items held as raw bytes in one malloc'd block. XmlArray_Create
 * sets the item size and a growth step of 6. Append, Remove and Resize then change the capacity
 * through setStorage, each rounding it to a multiple of the step. setStorage refuses sizes outside
 * int32 range. XmlArray_Free releases the block and the array itself.
 */
#include "XmlArray.h"

#include <cstdlib>
#include <cstring>

namespace {

// Smallest multiple of step that holds n items (at least one step).
int64_t roundToStep(int64_t n, int64_t step) {
    // An empty count still gets one step, so capacity never reaches zero; n=7 with step 6 gives
    // 12.
    if (n <= 0)
        return step;
    return (n + step - 1) / step * step;
}

bool setStorage(XmlArray* array, int64_t items) {
    const int64_t bytes = items * array->itemSize;
    // Zero items or an overflowing product gives bytes <= 0 and is refused; on refusal or a failed
    // realloc the old block and capacity stay.
    if (items > INT32_MAX || bytes <= 0 || bytes > INT32_MAX)
        return false;
    void* p = std::realloc(array->items, static_cast<size_t>(bytes));
    if (!p)
        return false;
    array->items = static_cast<unsigned char*>(p);
    array->capacity = static_cast<int32_t>(items);
    return true;
}

} // namespace

XmlArray* XmlArray_Create(XmlArray** out, int initialCapacity, int itemSize) {
    if (out)
        *out = nullptr;
    if (itemSize <= 0 || initialCapacity < 0)
        return nullptr;
    auto* array = static_cast<XmlArray*>(std::calloc(1, sizeof(XmlArray)));
    if (!array)
        return nullptr;
    array->growStep = 6;
    array->itemSize = itemSize;
    // An initial capacity of 0 becomes 6; any other is used unrounded. calloc left count at zero.
    if (!setStorage(array, initialCapacity == 0 ? 6 : initialCapacity)) {
        std::free(array);
        return nullptr;
    }
    if (out)
        *out = array;
    return array;
}

void XmlArray_Free(XmlArray* array) {
    if (!array)
        return;
    std::free(array->items);
    std::free(array);
}

void* XmlArray_Get(XmlArray* array, int i) {
    if (!array || i < 0 || i >= array->count)
        return nullptr;
    return array->items + static_cast<size_t>(i) * array->itemSize;
}

void* XmlArray_Append(XmlArray* array, const void* item) {
    if (!array)
        return nullptr;
    if (array->count >= array->capacity) {
        const int64_t step = array->growStep > 0 ? array->growStep : 6;
        // A full array of 6 grows to 12.
        if (!setStorage(array, roundToStep(int64_t(array->count) + 1, step)))
            return nullptr;
    }
    unsigned char* slot = array->items + static_cast<size_t>(array->count) * array->itemSize;
    // With a null item the slot is left for the caller to fill through the returned pointer.
    if (item)
        std::memcpy(slot, item, array->itemSize);
    array->count++;
    return slot;
}

int XmlArray_Remove(XmlArray* array, int i) {
    if (!array || i < 0 || i >= array->count)
        return 0;
    const size_t size = array->itemSize;
    std::memmove(array->items + i * size, array->items + (i + 1) * size, (array->count - i - 1) * size);
    array->count--;
    const int64_t step = array->growStep > 0 ? array->growStep : 6;
    // Capacity follows the count down: removing the 7th item with step 6 shrinks 12 to 6.
    const int64_t want = roundToStep(array->count, step);
    if (want != array->capacity && !setStorage(array, want))
        return 0;
    return 1;
}

int XmlArray_Resize(XmlArray* array, int n) {
    if (!array || n < 0)
        return 0;
    const int64_t step = array->growStep > 0 ? array->growStep : 6;
    if (!setStorage(array, roundToStep(n, step)))
        return 0;
    // Only truncates: a larger n adds capacity but no items.
    if (array->count > n)
        array->count = n;
    return 1;
}
