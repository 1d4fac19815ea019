#include "DLArray.h"
#include "DLBuffer.h"
#include "DLByteStore.h"
#include "DLErrorHolder.h"
#include "DLGrowableBuffer.h"
#include "DLIdIndex.h"
#include "DLStringMap.h"
#include "PlatformAtomicFile.h"
#include "PlatformHeapGrowth.h"
#include "PlatformThreadHeapGrowth.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

TEST(DLArray, CopiesAreIndependent) {
    DLArray<int> a;
    EXPECT_EQ(a.getCount(), 0);
    a.add(1);
    a.removeAt(0);
    EXPECT_EQ(a.getCount(), 0);
    a.add(1);
    a.add(2);
    DLArray<int> b = a;
    b.add(3);
    b[0] = 9;
    EXPECT_EQ(a.getCount(), 2);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(b.getCount(), 3);

    DLArray<DLString> s;
    s.add(DLString(u"x"));
    DLArray<DLString> t = s;
    t[0] = DLString(u"y");
    EXPECT_TRUE(s[0].equals(u"x"));
    s.setSize(2);
    EXPECT_TRUE(s[1].isNull());
}

namespace {
struct IdRecord {
    int id;
    int getId() const { return id; }
};
using IdList = std::vector<std::unique_ptr<IdRecord>>;
// The record a scan finds: the first with the id.
IdRecord* scanFor(const IdList& list, int id) {
    for (const auto& r : list) {
        if (r->id == id)
            return r.get();
    }
    return nullptr;
}
} // namespace

// The index answers as a scan of the list does, while records are appended
// between look-ups, after removals and id changes it is told of, and after a
// shrink it is not told of.
TEST(DLIdIndex, AnswersAsAScanDoes) {
    IdList list;
    DLIdIndex<IdRecord> index;
    std::vector<int> probes = {0, -1, 1, INT32_MIN, INT32_MAX, 99, 200000000};
    auto check = [&](const char* when) {
        for (int id : probes)
            ASSERT_EQ(index.find(list, id), scanFor(list, id)) << when << ", id " << id;
    };
    check("empty");
    // Ids as records have them (one after the other), spaced by powers of two
    // (one home slot for many under a poor hash), extremes and repeats.
    std::vector<int> ids;
    for (int i = 1; i <= 3000; ++i)
        ids.push_back(200000000 + i);
    for (int k = 0; k < 31; ++k)
        ids.push_back(1 << k);
    for (int i = 1; i <= 500; ++i)
        ids.push_back(i * 4096);
    ids.insert(ids.end(), {0, -1, INT32_MIN, INT32_MAX, 200000001, 4096, 0});
    for (size_t i = 0; i < ids.size(); ++i) {
        list.push_back(std::make_unique<IdRecord>(IdRecord{ids[i]}));
        if (i % 97 == 0) { // look-ups between appends
            probes.push_back(ids[i]);
            probes.push_back(ids[i] + 1);
            check("while appending");
        }
    }
    probes.insert(probes.end(), ids.begin(), ids.end());
    probes.push_back(200003001);
    check("all appended");
    EXPECT_EQ(index.find(list, 200000001), list[0].get()); // the first of equal ids

    list.erase(list.begin(), list.begin() + 10);
    index.invalidate();
    check("after a removal");
    list[5]->id = 123456789;
    list[6]->id = list[7]->id;
    index.invalidate();
    probes.push_back(123456789);
    check("after id changes");
    list.resize(100); // not told: the index sees the list got shorter
    check("after a shrink");
    list.clear();
    check("emptied");
}

TEST(DLStringMap, FirstKeyWinsAndCaseMatters) {
    DLStringMap map;
    map.add(DLString(u"K"), DLString(u"first"));
    map.add(DLString(u"K"), DLString(u"second"));
    map.add(DLString(u"Title"), DLString(u"t"));
    DLString out(u"unchanged");
    EXPECT_TRUE(map.find(DLString(u"K"), out));
    EXPECT_TRUE(out.equals(u"first"));
    out = DLString(u"unchanged");
    EXPECT_FALSE(map.find(DLString(u"TITLE"), out));
    EXPECT_TRUE(out.equals(u"unchanged"));
    DLStringMap copy = map;
    copy.add(DLString(u"New"), DLString(u"n"));
    EXPECT_FALSE(map.find(DLString(u"New"), out));
    EXPECT_EQ(map.getCount(), 3);
}

TEST(DLBuffer, ReadWriteClipAndShare) {
    std::vector<unsigned char> bytes(100);
    for (int i = 0; i < 100; ++i)
        bytes[i] = static_cast<unsigned char>(i);
    DLBuffer b(100, bytes.data());
    unsigned char out[10];
    EXPECT_EQ(b.read(out, 10, 95), 5);
    EXPECT_EQ(out[0], 95);
    EXPECT_EQ(b.read(out, 10, 100), 0);
    EXPECT_EQ(b.read(out, -1, 0), 0);
    EXPECT_EQ(b.read(out, 10, -5), 0);

    DLBuffer copy = b;
    copy.resize(3);
    EXPECT_EQ(b.getSize(), 100);
    EXPECT_EQ(copy.getSize(), 3);
    copy.write("\xAA", 1, 0);
    EXPECT_EQ(b.getData()[0], 0);
    DLBuffer c2 = b.clone();
    c2.appendBytes("z", 1);
    EXPECT_EQ(b.getSize(), 100);
    EXPECT_EQ(c2.getSize(), 101);
    EXPECT_TRUE(DLBuffer(0, nullptr).isEmpty());

    // A buffer made from a 6-character text holds its first 6 UTF-16LE bytes.
    DLBuffer fromText{DLString(u"abcdef")};
    ASSERT_EQ(fromText.getSize(), 6);
    EXPECT_EQ(0, memcmp(fromText.getData(), "a\0b\0c\0", 6));
    EXPECT_TRUE(DLBuffer(12, "a\0b\0c\0\0\0x\0y\0").toString().equals(u"abc"));
    EXPECT_TRUE(DLBuffer(5, "ab\0cd").toUtf8String().equals(u"ab"));
}

// Sizes on both sides of the 4 MiB where the storage is mapped: zeros where
// they are promised, the kept bytes kept, copies still shared until written.
TEST(DLBuffer, SizesZerosAndCopiesAcrossTheMappedSize) {
    const int mib = 1 << 20;
    const std::pair<int, int> steps[] = {
        {mib, 5 * mib}, {5 * mib, 9 * mib}, {9 * mib, mib}, {5 * mib, 4 * mib - 1}};
    for (const auto& [from, to] : steps) {
        SCOPED_TRACE(::testing::Message() << from << " -> " << to);
        DLBuffer b;
        b.setSizeForOverwrite(from);
        for (int i = 0; i < from; ++i)
            b.getData()[i] = static_cast<unsigned char>(i * 7 + 1);
        const DLBuffer shared = b;
        b.resize(to);
        ASSERT_EQ(b.getSize(), to);
        int wrong = 0;
        for (int i = 0; i < to; ++i)
            wrong += b.getData()[i] != (i < from ? static_cast<unsigned char>(i * 7 + 1) : 0);
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(shared.getSize(), from);
        EXPECT_EQ(shared.getData()[from - 1], static_cast<unsigned char>((from - 1) * 7 + 1));
        DLBuffer zeros;
        zeros.setSize(to);
        EXPECT_EQ(std::count(zeros.getData(), zeros.getData() + to, 0), to);
    }
}

// Buffers that view a shared store: read where they lie, written only after
// a copy of their own, alive after the store has moved on or been cleared.
TEST(DLByteStore, ViewsReadInPlaceCopyOnWriteAndOutliveTheStore) {
    std::vector<DLBuffer> views;
    std::vector<std::string> texts;
    {
        DLByteStore store;
        // Past the small blocks into the mapped ones, and one string larger
        // than a block.
        for (int i = 0; i < 3000; ++i) {
            texts.push_back(
                std::string(static_cast<size_t>(1 + (i * 131) % 2000), static_cast<char>('a' + i % 26)));
            views.push_back(store.add(texts.back().data(), static_cast<int>(texts.back().size())));
        }
        texts.push_back(std::string(DLByteStore::kLargeBlock + 5, 'L'));
        views.push_back(store.add(texts.back().data(), static_cast<int>(texts.back().size())));
        EXPECT_TRUE(store.add("x", 0).isEmpty());
        store.clear();
        views.push_back(store.add("after", 5));
        texts.push_back("after");
    }
    int wrong = 0;
    for (size_t i = 0; i < views.size(); ++i) {
        const DLBuffer& v = views[i];
        wrong += v.getSize() != static_cast<int>(texts[i].size()) ||
                 std::memcmp(v.getData(), texts[i].data(), texts[i].size()) != 0;
    }
    EXPECT_EQ(wrong, 0);

    DLBuffer& v = views[7];
    const DLBuffer copy = v;
    const unsigned char* inPlace = std::as_const(v).getData();
    EXPECT_EQ(copy.getData(), inPlace); // a copy views the same bytes
    v.wipe();                           // a view is never wiped
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy.getData()), 3), texts[7].substr(0, 3));
    ASSERT_EQ(v.write("#", 1, 0), 1); // written: now its own
    EXPECT_NE(std::as_const(v).getData(), inPlace);
    EXPECT_EQ(v.getData()[0], '#');
    EXPECT_EQ(copy.getData()[0], static_cast<unsigned char>(texts[7][0]));
    EXPECT_EQ(views[8].getData()[0], static_cast<unsigned char>(texts[8][0]));

    DLBuffer grown = views[9];
    grown.appendBytes("!", 1);
    EXPECT_EQ(grown.getSize(), static_cast<int>(texts[9].size()) + 1);
    EXPECT_EQ(views[9].getSize(), static_cast<int>(texts[9].size()));
    DLBuffer cut = views[10].clone();
    EXPECT_NE(cut.getData(), views[10].getData());
    cut.resize(1);
    EXPECT_EQ(cut.getSize(), 1);
    DLBuffer moved = std::move(views[11]);
    EXPECT_TRUE(views[11].isEmpty());
    EXPECT_EQ(moved.getSize(), static_cast<int>(texts[11].size()));
    moved.release();
    EXPECT_TRUE(moved.isEmpty());
    EXPECT_EQ(views.back().adler32Signed(), DLBuffer(5, "after").adler32Signed());
    EXPECT_TRUE(DLBuffer(views.back()).toUtf8String().equals(u"after"));
}

TEST(DLChecksum, SignedAdler32) {
    struct Case {
        std::vector<unsigned char> bytes;
        unsigned int sum;
    } cases[] = {
        {{}, 1u},
        {{0xFF}, 0u},
        {{0x80, 0x41}, 2359459u},
        {std::vector<unsigned char>(6000, 0xFF), 3721128291u},
        {{'a', 'b', 'c'}, 0x024d0127u},
    };
    for (const auto& c : cases) {
        DLBuffer b(static_cast<int>(c.bytes.size()), c.bytes.data());
        EXPECT_EQ(b.adler32Signed(), c.sum);
        DLGrowableBuffer g(10, 10);
        g.append(c.bytes.data(), static_cast<int>(c.bytes.size()));
        EXPECT_EQ(g.adler32Signed(), c.sum);
    }
    // Equal to zlib's for 7-bit data.
    std::mt19937 rng(7);
    std::vector<unsigned char> seven(20000);
    for (auto& x : seven)
        x = static_cast<unsigned char>(rng() & 0x7F);
    DLBuffer b(static_cast<int>(seven.size()), seven.data());
    EXPECT_EQ(b.adler32Signed(), adler32(1, seven.data(), static_cast<uInt>(seven.size())));
}

TEST(DLGrowableBuffer, GrowthRule) {
    DLGrowableBuffer g(10000, 10000);
    std::vector<unsigned char> bytes(30000, 'x');
    g.append(bytes.data(), 9999);
    EXPECT_EQ(g.getCapacity(), 10000);
    g.append(bytes.data(), 2);
    EXPECT_EQ(g.getCapacity(), 20000);
    g.append(bytes.data(), 30000); // larger than one step: every byte kept
    EXPECT_EQ(g.getSize(), 40001);
    EXPECT_GE(g.getCapacity(), 40001);
    const int cap = g.getCapacity();
    g.resize(g.getSize() - 1);
    EXPECT_EQ(g.getSize(), 40000);
    EXPECT_EQ(g.getCapacity(), cap);
    DLGrowableBuffer defaults(0, 0);
    EXPECT_EQ(defaults.getCapacity(), 10002);
    EXPECT_EQ(defaults.getGrowStep(), 10001);
    DLGrowableBuffer copy = g;
    copy.append("y", 1);
    EXPECT_EQ(g.getSize(), 40000);
}

// Stores past the size where they are mapped apart keep every
// byte through growth, reserved room, copies and cuts, secret or not.
TEST(DLGrowableBuffer, LargeStoresKeepEveryByte) {
    std::vector<unsigned char> piece(65536);
    for (size_t i = 0; i < piece.size(); ++i)
        piece[i] = static_cast<unsigned char>(i * 31 + 7);
    const size_t pieces = PlatformLargeBlock::kMapped / piece.size() + 3;
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        DLGrowableBuffer g(10000, 10000);
        if (variant == 1)
            g.reserveRoom(PlatformLargeBlock::kMapped * 2);
        if (variant == 2)
            g.setSecret();
        for (size_t k = 0; k < pieces; ++k) {
            g.append(piece.data(), static_cast<int>(piece.size()));
            if (k == pieces / 2)
                g.reserveRoom(PlatformLargeBlock::kMapped + 1); // from the heap to a mapped store
        }
        ASSERT_EQ(static_cast<size_t>(g.getSize()), pieces * piece.size());
        DLGrowableBuffer copy = g;
        copy.append("!", 1);
        g.resize(g.getSize() - 1);
        for (const DLGrowableBuffer* b : {&g, &copy}) {
            for (size_t k = 0; k < pieces; ++k) {
                const size_t n = k + 1 < pieces || b == &copy ? piece.size() : piece.size() - 1;
                ASSERT_EQ(std::memcmp(b->getData(static_cast<int>(k * piece.size())), piece.data(), n), 0)
                    << k;
            }
        }
        EXPECT_EQ(*copy.getData(copy.getSize() - 1), '!');
    }
}

TEST(PlatformLargeBlock, ReallocateKeepsTheBytesAcrossTheMappedSize) {
    const size_t mapped = PlatformLargeBlock::kMapped;
    // From the heap to a mapped block, to a larger one, back to the heap.
    const size_t sizes[] = {1000, mapped + 5, 3 * mapped, mapped - 1, 10};
    auto* p = static_cast<unsigned char*>(PlatformLargeBlock::allocate(sizes[0]));
    ASSERT_NE(p, nullptr);
    for (size_t i = 0; i < sizes[0]; ++i)
        p[i] = static_cast<unsigned char>(i);
    for (size_t k = 1; k < std::size(sizes); ++k) {
        auto* q = static_cast<unsigned char*>(PlatformLargeBlock::reallocate(p, sizes[k - 1], sizes[k]));
        ASSERT_NE(q, nullptr) << sizes[k];
        p = q;
        const size_t kept = std::min(sizes[0], sizes[k]);
        for (size_t i = 0; i < kept; ++i)
            ASSERT_EQ(p[i], static_cast<unsigned char>(i)) << sizes[k];
        p[sizes[k] - 1] = 1; // the whole block is there
    }
    PlatformLargeBlock::release(p, sizes[std::size(sizes) - 1]);
    EXPECT_EQ(PlatformLargeBlock::allocate(0), nullptr);
}

TEST(PlatformHeapGrowth, PrefaultLeavesEveryByteOfTheHeap) {
    // Small blocks well past the room asked for ahead (none, under and over
    // the least asked for, several MiB, and several asked for in steps as the
    // room before is used up), each filled before the next prefault; every
    // byte must read back, and the heap must serve blocks of every size
    // after.
    const struct {
        size_t expected, step;
    } cases[] = {{0, SIZE_MAX},
                 {size_t(1) << 20, SIZE_MAX},
                 {size_t(3) << 20, SIZE_MAX},
                 {size_t(9) << 20, SIZE_MAX},
                 {size_t(9) << 20, size_t(2) << 20},
                 {size_t(9) << 20, 1000}};
    for (const auto& [expected, step] : cases) {
        SCOPED_TRACE(::testing::Message() << expected << " in steps of " << step);
        // Moved in, as a parser takes it.
        PlatformHeapGrowth heap;
        heap = PlatformHeapGrowth(expected, step);
        std::vector<std::unique_ptr<unsigned char[]>> blocks;
        const size_t count = (expected + (size_t(2) << 20)) / 200;
        for (size_t b = 0; b < count; ++b) {
            heap.prefault();
            blocks.emplace_back(new unsigned char[200]);
            std::memset(blocks.back().get(), static_cast<int>(b & 0xFF), 200);
        }
        heap.prefault();
        for (size_t b = 0; b < count; ++b)
            ASSERT_TRUE(std::all_of(blocks[b].get(), blocks[b].get() + 200, [b](unsigned char c) {
                return c == (b & 0xFF);
            })) << b;
        std::vector<unsigned char> large(size_t(5) << 20, 7);
        EXPECT_EQ(large[large.size() - 1], 7);
    }
}

TEST(PlatformHeapGrowth, ReadyingAfterTheBlocksLeavesEveryByteOfTheHeap) {
    // Blocks of mixed sizes cut from free room inside the heap (a large
    // block given back first) and past it, some given back at once, each
    // filled after the pages after the blocks were readied; a block of no
    // heap (a mapping of its own) is passed too. Every byte must read back.
    std::unique_ptr<unsigned char[]>(new unsigned char[size_t(100) << 10]).reset();
    PlatformHeapGrowth heap;
    std::vector<unsigned char> apart(size_t(8) << 20, 1);
    heap.readyAfter(apart.data());
    std::vector<std::pair<std::unique_ptr<unsigned char[]>, size_t>> blocks;
    for (size_t b = 0; b < 20000; ++b) {
        const size_t size = 24 + (b * 53) % 900;
        blocks.emplace_back(new unsigned char[size], size);
        std::memset(blocks.back().first.get(), static_cast<int>(b & 0xFF), size);
        if (b % 5 == 2)
            std::unique_ptr<unsigned char[]>(new unsigned char[size * 3]).reset();
        heap.readyAfter(blocks.back().first.get());
    }
    for (size_t b = 0; b < blocks.size(); ++b) {
        const auto& [bytes, size] = blocks[b];
        ASSERT_TRUE(std::all_of(bytes.get(), bytes.get() + size, [b](unsigned char c) {
            return c == (b & 0xFF);
        })) << b;
    }
    EXPECT_TRUE(std::all_of(apart.begin(), apart.end(), [](unsigned char c) { return c == 1; }));
}

TEST(PlatformThreadHeapGrowth, ReadyingAheadLeavesEveryByteOfAThreadsHeap) {
    // On a second thread (a heap of its own): small blocks of mixed sizes,
    // some given back at once, each filled after the heap was readied past
    // it; every byte must read back, and large blocks still work after.
    std::thread([] {
        PlatformThreadHeapGrowth heap;
        std::vector<std::pair<std::unique_ptr<unsigned char[]>, size_t>> blocks;
        for (size_t b = 0; b < 20000; ++b) {
            const size_t size = 24 + (b * 37) % 400;
            blocks.emplace_back(new unsigned char[size], size);
            std::memset(blocks.back().first.get(), static_cast<int>(b & 0xFF), size);
            if (b % 7 == 3)
                std::unique_ptr<unsigned char[]>(new unsigned char[size * 2]).reset();
            heap.readyAhead(blocks.back().first.get());
        }
        for (size_t b = 0; b < blocks.size(); ++b) {
            const auto& [bytes, size] = blocks[b];
            ASSERT_TRUE(std::all_of(bytes.get(), bytes.get() + size, [b](unsigned char c) {
                return c == (b & 0xFF);
            })) << b;
        }
        std::vector<unsigned char> large(size_t(1) << 20, 7);
        EXPECT_EQ(large[large.size() - 1], 7);
    }).join();
}

class DLBufferFileTest : public ::testing::Test {
protected:
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qv_buf_" + std::to_string(::getpid()));
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path writeFile(const char* name, size_t size) {
        auto p = dir / name;
        std::vector<unsigned char> bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<unsigned char>(i * 7);
        FILE* f = fopen(p.c_str(), "wb");
        if (size)
            fwrite(bytes.data(), 1, size, f);
        fclose(f);
        return p;
    }
};

TEST_F(DLBufferFileTest, AppendFromFile) {
    struct Case {
        size_t fileSize;
        int n;
        int code;
        int appended;
    } cases[] = {
        {120000, 120000, 0, 120000},
        {60000, 120000, 47, 50000},
        {50000, 0, 0, 50000},
        {0, 0, 0, 0},
        {10, 5, 0, 5},
        {10, 11, 47, 0},
    };
    for (const auto& c : cases) {
        auto p = writeFile("in.bin", c.fileSize);
        FILE* f = fopen(p.c_str(), "rb");
        DLBuffer b;
        EXPECT_EQ(b.appendFromFile(f, c.n), c.code) << c.fileSize << " " << c.n;
        EXPECT_EQ(b.getSize(), c.appended);
        fclose(f);
    }
    // A stream that cannot be read is an error, not an empty file.
    auto p = writeFile("w.bin", 10);
    FILE* wo = fopen(p.c_str(), "wb");
    DLBuffer b;
    EXPECT_EQ(b.appendFromFile(wo, 0), 47);
    fclose(wo);
}

TEST_F(DLBufferFileTest, SaveToFile) {
    std::vector<unsigned char> bytes(25000, 'q');
    DLBuffer b(static_cast<int>(bytes.size()), bytes.data());
    const auto target = dir / "out.bin";
    EXPECT_EQ(b.saveToFile(DLString(target.c_str())), 0);
    EXPECT_EQ(std::filesystem::file_size(target), 25000u);
    EXPECT_EQ(b.saveToFile(DLString((dir / "missing" / "x").c_str())), -1);
}

bool failWrites(PlatformAtomicFile::Step step, void*) {
    return step == PlatformAtomicFile::StepWrite;
}

TEST_F(DLBufferFileTest, FailedSaveToFileTouchesNothingItDidNotCreate) {
    const DLBuffer b(5, "fresh");
    const auto existing = writeFile("old.bin", 10);
    const std::string before = [&] {
        std::ifstream in(existing, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    PlatformAtomicFile::setFailureHook(failWrites);
    EXPECT_EQ(b.saveToFile(DLString(existing.c_str())), -1);
    EXPECT_EQ(b.saveToFile(DLString((dir / "new.bin").c_str())), -1);
    PlatformAtomicFile::setFailureHook(nullptr);
    std::ifstream in(existing, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
    EXPECT_FALSE(std::filesystem::exists(dir / "new.bin"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1); // no temporary file left

    // A special file of that name (here a pipe) is refused and stays what it was.
    const auto pipe = dir / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(b.saveToFile(DLString(pipe.c_str())), -1);
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
}

// Small writes are gathered and large ones go straight to the file; patches
// with writeAt may land on either side or across. The file holds exactly the
// bytes written, in order, with the patches.
TEST_F(DLBufferFileTest, AtomicFileKeepsEveryByteWhateverTheWriteSizes) {
    struct Case {
        std::vector<size_t> writes;
        std::vector<std::pair<size_t, size_t>> patches; // offset from the end, length
    };
    const Case cases[] = {
        {{101, 24, 16384, 16384, 9000}, {{9000 + 16384 + 16384 + 24 + 101, 24}, {9010, 20}, {3, 3}}},
        {{5, 16383, 16384, 1, 65535, 65536, 70000, 2}, {{2, 2}, {70010, 30}, {70000 + 65536 + 65535 + 4, 8}}},
        {{100, 100, 100}, {{300, 300}}},
        {{40000}, {{40000, 1}, {1, 1}}},
        {{3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000,
          3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000},
         {{69000, 4000}, {6010, 20}, {100, 50}}},
    };
    std::mt19937 rng(5);
    int index = 0;
    for (const Case& c : cases) {
        const auto target = dir / ("atomic" + std::to_string(index++) + ".bin");
        PlatformAtomicFile file;
        ASSERT_TRUE(file.create(target.string()));
        std::vector<unsigned char> expected;
        for (size_t n : c.writes) {
            std::vector<unsigned char> bytes(n);
            for (auto& b : bytes)
                b = static_cast<unsigned char>(rng());
            ASSERT_TRUE(file.write(bytes.data(), n));
            expected.insert(expected.end(), bytes.begin(), bytes.end());
            ASSERT_EQ(file.tell(), static_cast<int64_t>(expected.size()));
        }
        for (auto [fromEnd, n] : c.patches) {
            const size_t at = expected.size() - fromEnd;
            std::vector<unsigned char> patch(n, static_cast<unsigned char>(0xA0 + n % 16));
            ASSERT_TRUE(file.writeAt(static_cast<int64_t>(at), patch.data(), n)) << at;
            std::copy(patch.begin(), patch.end(), expected.begin() + static_cast<std::ptrdiff_t>(at));
        }
        ASSERT_TRUE(file.commit());
        std::ifstream in(target, std::ios::binary);
        const std::vector<unsigned char> got{std::istreambuf_iterator<char>(in), {}};
        EXPECT_TRUE(got == expected) << "case " << index - 1 << ": " << got.size() << " bytes of "
                                     << expected.size();
    }
}

TEST(DLErrorHolder, RecordsAndCap) {
    DLErrorHolder h;
    EXPECT_EQ(h.clearErrors(), 0);
    EXPECT_EQ(h.fail(DL_ERR_NOT_FOUND), 4);
    EXPECT_EQ(h.fail(DL_ERR_ZLIB, DLString(u"ZLIB returned: -3")), 41);
    ASSERT_EQ(h.getErrorCount(), 2);
    EXPECT_TRUE(h.getError(0).file.equals(u"DLContainersTest.cpp"));
    EXPECT_GT(h.getError(0).line, 0);
    EXPECT_TRUE(h.getError(1).description.equals(u"ZLIB returned: -3"));
    EXPECT_EQ(h.clearErrors(), 2);
    EXPECT_EQ(h.clearErrors(), 0);
    for (int i = 0; i < 1000; ++i)
        h.fail(i);
    EXPECT_EQ(h.getErrorCount(), DLErrorHolder::kMaxRecords);
    EXPECT_EQ(h.getError(DLErrorHolder::kMaxRecords - 1).code, 999);
}
