// XmlArray and XmlTextBuffer, and the glue that feeds the reader from a DLBuffer.

#include "DLXmlGlue.h"
#include "XmlArray.h"
#include "XmlTextBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// With an initial size of 0 the array starts at capacity 6 and grows by whole steps of 6, so the
// seventh append raises capacity to 12.
TEST(XmlArrayTest, GrowsAndShrinksInWholeSteps) {
    XmlArray* a = nullptr;
    ASSERT_EQ(XmlArray_Create(&a, 0, sizeof(int)), a);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->capacity, 6);
    EXPECT_EQ(a->growStep, 6);
    for (int i = 0; i < 7; ++i)
        ASSERT_NE(XmlArray_Append(a, &i), nullptr);
    EXPECT_EQ(a->count, 7);
    EXPECT_EQ(a->capacity, 12);
    // Both ends are bounds-checked: index 7 equals count and -1 is negative, so both give null.
    EXPECT_EQ(XmlArray_Get(a, 7), nullptr);
    EXPECT_EQ(XmlArray_Get(a, -1), nullptr);
    EXPECT_EQ(*static_cast<int*>(XmlArray_Get(a, 6)), 6);
    // After this removal count drops to 6, which fits one step, so capacity shrinks back to 6.
    ASSERT_EQ(XmlArray_Remove(a, 6), 1);
    EXPECT_EQ(a->capacity, 6);
    // Removal shifts the later items down, so slot 0 now holds the former slot 1, the value 1.
    ASSERT_EQ(XmlArray_Remove(a, 0), 1);
    EXPECT_EQ(*static_cast<int*>(XmlArray_Get(a, 0)), 1);
    // Two removals leave count 5, so index 5 is out of range and Remove refuses with 0.
    EXPECT_EQ(XmlArray_Remove(a, 5), 0);
    // Resizing to 13 rounds capacity up to a whole step, 18, without changing count; shrinking
    // sets count, and even 0 keeps one step of 6.
    ASSERT_EQ(XmlArray_Resize(a, 13), 1);
    EXPECT_EQ(a->capacity, 18);
    EXPECT_EQ(a->count, 5);
    ASSERT_EQ(XmlArray_Resize(a, 2), 1);
    EXPECT_EQ(a->count, 2);
    EXPECT_EQ(a->capacity, 6);
    ASSERT_EQ(XmlArray_Resize(a, 0), 1);
    EXPECT_EQ(a->count, 0);
    EXPECT_EQ(a->capacity, 6);
    // A null item leaves the slot as it is.
    EXPECT_NE(XmlArray_Append(a, nullptr), nullptr);
    EXPECT_EQ(a->count, 1);
    XmlArray_Free(a);
}

// Block size 256 and initial size 0 start the buffer in its inline store.
TEST(XmlTextBufferTest, MovesFromInlineStoreToHeap) {
    XmlTextBuffer b;
    ASSERT_NE(XmlTextBuffer_Init(&b, 256, 0), nullptr);
    EXPECT_EQ(b.inlineUsed, 1);
    EXPECT_EQ(b.data, b.inlineStore);
    const std::string part(100, 'x');
    XmlTextBuffer_Append(&b, reinterpret_cast<const unsigned char*>(part.data()), 100);
    EXPECT_EQ(b.inlineUsed, 1);
    EXPECT_EQ(XmlTextBuffer_SetLength(&b, 200), 0); // beyond the inline store
    XmlTextBuffer_AppendChar(&b, 'y');
    XmlTextBuffer_Append(&b, reinterpret_cast<const unsigned char*>(part.data()), 100);
    EXPECT_EQ(b.inlineUsed, 0);
    // The refused SetLength left the length at 100, so 100 + 1 + 100 bytes give 201.
    EXPECT_EQ(b.length, 201);
    EXPECT_EQ(b.capacity % 256, 0);
    // Terminate appends a terminating zero that the length does not count.
    ASSERT_NE(XmlTextBuffer_Terminate(&b), nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data)), part + "y" + part);
    EXPECT_EQ(b.length, 201);
    // Setting the length to 0 shrinks the heap store back to one block of 256.
    ASSERT_EQ(XmlTextBuffer_SetLength(&b, 0), 1);
    EXPECT_EQ(b.capacity, 256);
    XmlTextBuffer_Free(&b);
    EXPECT_EQ(b.length, 0);
    EXPECT_EQ(b.capacity, 0);
}

TEST(XmlTextBufferTest, LargeInitialSizeStartsOnHeapAndGrowthIsGeometric) {
    XmlTextBuffer b;
    ASSERT_NE(XmlTextBuffer_Init(&b, 64, 1000), nullptr);
    EXPECT_EQ(b.inlineUsed, 0);
    // An initial size of 1000 is more than the inline store holds, so the buffer starts on the
    // heap at 1000 rounded up to a multiple of 64.
    EXPECT_EQ(b.capacity, 1024);
    int reallocations = 0;
    int capacity = b.capacity;
    for (int i = 0; i < 1000000; ++i) {
        XmlTextBuffer_AppendChar(&b, 'a');
        if (b.capacity != capacity)
            ++reallocations, capacity = b.capacity;
    }
    // Fixed 64-byte steps would need about 15600 reallocations for a million bytes, so fewer than
    // 40 means capacity grows by a factor.
    EXPECT_LT(reallocations, 40);
    EXPECT_EQ(b.length, 1000000);
    XmlTextBuffer_Free(&b);
}

TEST(XmlTextBufferTest, ClearKeepsASmallStoreAndZeroesASecretText) {
    const std::string text(300, 's');
    for (const bool secret : {false, true}) {
        SCOPED_TRACE(secret ? "secret" : "plain");
        XmlTextBuffer b;
        ASSERT_NE(XmlTextBuffer_Init(&b, 256, 0), nullptr);
        if (secret)
            XmlTextBuffer_MarkSecret(&b);
        XmlTextBuffer_Append(&b, reinterpret_cast<const unsigned char*>(text.data()), 300);
        unsigned char* const store = b.data;
        const int capacity = b.capacity;
        // Asking to keep the current capacity reuses the same store. A buffer marked secret has
        // its old bytes overwritten, while a plain buffer leaves them as they were.
        ASSERT_EQ(XmlTextBuffer_Clear(&b, capacity), 1);
        EXPECT_EQ(b.length, 0);
        EXPECT_EQ(b.data, store);
        EXPECT_EQ(b.capacity, capacity);
        EXPECT_EQ(std::count(store, store + 300, 's'), secret ? 0 : 300);
        // A store larger than asked to keep shrinks to one block.
        XmlTextBuffer_Append(&b, reinterpret_cast<const unsigned char*>(text.data()), 300);
        ASSERT_EQ(XmlTextBuffer_Clear(&b, 256), 1);
        EXPECT_EQ(b.length, 0);
        EXPECT_EQ(b.capacity, 256);
        XmlTextBuffer_Free(&b);
    }
}

TEST(DLXmlGlueTest, ReadBufferFollowsThePosition) {
    DLBuffer source(10, "0123456789");
    source.setPosition(3);
    unsigned char out[8];
    int got = -1;
    // Starting at position 3, four bytes give "3456" and the result is 0 because bytes remain. A
    // request for 8 then gets only "789" and returns 1 at the end, and any later call gets 0
    // bytes.
    EXPECT_EQ(DLXmlReadBuffer(out, 4, &got, &source), 0);
    EXPECT_EQ(got, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), "3456");
    EXPECT_EQ(DLXmlReadBuffer(out, 8, &got, &source), 1);
    EXPECT_EQ(got, 3);
    EXPECT_EQ(source.getPosition(), 10);
    EXPECT_EQ(DLXmlReadBuffer(out, 8, &got, &source), 1);
    EXPECT_EQ(got, 0);
}

TEST(DLXmlGlueTest, ParsesABufferAndPrintsErrors) {
    XmlReader* reader = nullptr;
    ASSERT_TRUE(XmlReader_Create(&reader));
    reader->errorHandler = DLXmlPrintError;
    DLBuffer good(6, "xx<a/>");
    // Position 2 skips "xx", so the reader sees only "<a/>".
    good.setPosition(2); // the text is read from its current position
    EXPECT_EQ(XmlReader_Parse(reader, DLXmlReadBuffer, &good, nullptr), 1);

    DLBuffer bad(7, "<a></b>");
    testing::internal::CaptureStdout();
    EXPECT_EQ(XmlReader_Parse(reader, DLXmlReadBuffer, &bad, nullptr), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Parsing error: Expected 'a', found 'b'\nErrorLine: 1 ErrorColumn: 8\n");

    // A start handler that returns nonzero stops the parse. Parse then returns 0 with error code
    // 20 and prints only the position, column 5, just past "<a/>".
    reader->startElementHandler = [](void*, const char*, const char*, const char*, XmlArray*) { return 1; };
    DLBuffer stop(4, "<a/>");
    testing::internal::CaptureStdout();
    EXPECT_EQ(XmlReader_Parse(reader, DLXmlReadBuffer, &stop, nullptr), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ErrorLine: 1 ErrorColumn: 5\n");
    EXPECT_EQ(reader->errorCode, 20);
    XmlReader_Free(reader);
}

} // namespace
