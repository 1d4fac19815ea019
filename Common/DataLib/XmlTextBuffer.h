#pragma once
// XmlTextBuffer: a byte string with a 128-byte inline store, shared by the XML
// reader and its clients (both document readers accumulate character data in
// one). While `inlineUsed` is 1, `data` points at `inlineStore`; the first append
// that makes the text longer than 128 bytes moves it to the heap, whose
// allocation is always a multiple of `blockSize` and grows geometrically, so
// appending a long text piece by piece stays linear.
//
// The text is not NUL-terminated unless XmlTextBuffer_Terminate is called.
// The struct may be copied only while it is empty and inline (data is then
// re-pointed by XmlTextBuffer_Init).

#include <cstdint>

struct XmlTextBuffer {
    int32_t capacity;   // bytes the current store holds
    int32_t blockSize;  // heap allocations are multiples of this
    int32_t length;     // bytes of text
    int32_t inlineUsed; // 1 while data points at inlineStore
    int32_t secret;     // 1: every store is zeroed before it is given back
    unsigned char* data;
    unsigned char inlineStore[128];
};

// Length 0, not secret; initialSize up to 128 uses the inline store, a larger one allocates
// initialSize bytes (rounded up to blockSize) on the heap. Returns the data pointer,
// null when memory runs out. blockSize <= 0 means 256.
unsigned char* XmlTextBuffer_Init(XmlTextBuffer* buffer, int blockSize, int initialSize);
// Appends n bytes; returns the data pointer, null when memory runs out (the text is
// then unchanged).
unsigned char* XmlTextBuffer_Append(XmlTextBuffer* buffer, const unsigned char* bytes, int n);
// Appends one byte; same result.
unsigned char* XmlTextBuffer_AppendChar(XmlTextBuffer* buffer, unsigned char c);
// Sets the length (0 clears). On the heap the allocation is resized to n rounded up
// to blockSize (one block for 0); in the inline store n may not exceed 128.
// Bytes between the old and a larger new length are left as they are.
// Nonzero on success, 0 on failure.
int XmlTextBuffer_SetLength(XmlTextBuffer* buffer, int n);
// Length 0, keeping a heap store of up to `keep` bytes for the next text (a
// larger one shrinks as with SetLength 0); a secret text on the heap is zeroed
// first, one in the inline store when the buffer is freed.
// Nonzero on success, 0 on failure.
int XmlTextBuffer_Clear(XmlTextBuffer* buffer, int keep);
// Makes room for one byte more and writes a NUL after the text (length unchanged).
// Returns the data pointer, null when memory runs out.
unsigned char* XmlTextBuffer_Terminate(XmlTextBuffer* buffer);
// From now on the text is zeroed wherever it is given up: the old store when
// the text moves, and every store at Free.
void XmlTextBuffer_MarkSecret(XmlTextBuffer* buffer);
// Length and capacity 0, frees heap storage (data then points at the inline store).
void XmlTextBuffer_Free(XmlTextBuffer* buffer);
