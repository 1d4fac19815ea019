#pragma once
// XmlArray: a growable array of fixed-size items shared by the XML reader and
// its clients (the attribute list a start-tag handler receives is one).
//
// Storage always holds a whole number of growth steps: growing to n items
// allocates the smallest multiple of growStep that is at least n, and every
// removal shrinks the storage to the smallest multiple that still holds the
// remaining items (one step when empty).

#include <cstdint>

struct XmlArray {
    int32_t count;    // items in use
    int32_t capacity; // items the storage holds
    int32_t growStep; // items added or removed per step (6 unless set)
    int32_t itemSize; // bytes per item
    unsigned char* items;
};

// Allocates the header and storage for initialCapacity items (6 when 0), growStep 6,
// count 0. Stores the array through out and returns it; null when memory runs out.
XmlArray* XmlArray_Create(XmlArray** out, int initialCapacity, int itemSize);
// Frees storage and header; a null array is ignored.
void XmlArray_Free(XmlArray* array);
// Address of item i; null when i < 0 or i >= count.
void* XmlArray_Get(XmlArray* array, int i);
// Appends one slot (grows when full) and copies itemSize bytes from item when it is
// not null. Returns the slot's address; null when memory runs out.
void* XmlArray_Append(XmlArray* array, const void* item);
// Removes item i, moving later items down, and shrinks the storage.
// 1 on success, 0 when i is out of range or memory runs out.
int XmlArray_Remove(XmlArray* array, int i);
// n > 0: storage for n items rounded up to growStep, count cut to n if larger;
// n == 0: count 0 and storage back to one step. 1 on success, 0 when memory runs out.
int XmlArray_Resize(XmlArray* array, int n);
