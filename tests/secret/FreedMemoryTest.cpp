// Secrets must leave no copy in memory that is given back to the allocator.
// This program watches every freed block (it has its own view of free and
// operator delete, which is why it is a program of its own) while an archive
// goes through its whole life with a marker text in a value of an encrypted
// item and in the passwords.
#include "DLInflate.h"
#include "DLStringCompact.h"
#include "DLStringPack.h"
#include "DataLib.h"
#include "FieldValue.h"
#include "PlatformSecure.h"
#include "XmlDataParser.h"
#include "XmlReader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace fs = std::filesystem;

namespace {

// ASCII, so that its UTF-8 form is the same bytes; its UTF-16 form is
// watched for as well.
constexpr char kMarker[] = "zQ7marker-Vx3k9";
constexpr size_t kMarkerLength = sizeof kMarker - 1;
char16_t g_marker16[kMarkerLength];

std::atomic<bool> g_armed{false};
std::atomic<int> g_hits{0};
std::atomic<size_t> g_lastHitSize{0};
std::atomic<bool> g_report{true};
bool g_installed = false; // print where the first blocks were freed

bool holdsMarker(const void* block, size_t size) {
    if (!block || size < kMarkerLength)
        return false;
    if (memmem(block, size, kMarker, kMarkerLength))
        return true;
    return size >= sizeof g_marker16 && memmem(block, size, g_marker16, sizeof g_marker16);
}

void inspect(const void* block, size_t size);

} // namespace

#if defined(__SANITIZE_ADDRESS__)
#define QV_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_UNDER_ASAN 1
#endif
#endif

#if defined(QV_UNDER_ASAN)
// AddressSanitizer owns malloc and operator delete; it offers a hook that
// sees every block before it is released.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                         void (*freeHook)(const volatile void*));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* p);
extern "C" void __sanitizer_print_stack_trace();

namespace {
void freeHook(const volatile void* p) {
    if (p)
        inspect(const_cast<const void*>(p), __sanitizer_get_allocated_size(p));
}
void mallocHook(const volatile void*, size_t) {}
bool installWatch() {
    return __sanitizer_install_malloc_and_free_hooks(&mallocHook, &freeHook) != 0; // both are required
}
void printTrace() {
    __sanitizer_print_stack_trace();
}
} // namespace
#else
// Elsewhere free itself is replaced; libstdc++'s operator delete calls it.
namespace {
using FreeFn = void (*)(void*);
FreeFn realFree() {
    static FreeFn fn = reinterpret_cast<FreeFn>(dlsym(RTLD_NEXT, "free"));
    return fn;
}
bool installWatch() {
    return realFree() != nullptr;
}
void printTrace() {}
} // namespace

extern "C" void free(void* p) {
    if (!p)
        return;
    inspect(p, malloc_usable_size(p));
    if (FreeFn fn = realFree())
        fn(p);
}

extern "C" void* realloc(void* p, size_t n) {
    if (!p)
        return malloc(n);
    if (n == 0) {
        free(p);
        return nullptr;
    }
    // Always a new block, so the old one passes through free and is watched.
    void* q = malloc(n);
    if (!q)
        return nullptr;
    const size_t old = malloc_usable_size(p);
    std::memcpy(q, p, old < n ? old : n);
    free(p);
    return q;
}
#endif

namespace {

void inspect(const void* block, size_t size) {
    if (!g_armed.load(std::memory_order_relaxed) || !holdsMarker(block, size))
        return;
    if (g_hits.fetch_add(1) < 3 && g_report) {
        g_lastHitSize = size;
        std::fprintf(stderr, "freed block of %zu bytes still holds the marker:\n", size);
        printTrace();
    }
}

constexpr int kForm = 300000010, kText = 400000011, kNote = 400000012;
constexpr int kSecretCat = 100000020, kPlainCat = 100000010;
constexpr int kSecretItem = 200000002, kPlainItem = 200000001;

// Builds a secret text "<prefix><marker><suffix>" without any other copy.
DLString secretText(const char16_t* prefix, const char16_t* suffix) {
    char16_t buffer[128];
    size_t n = 0;
    for (const char16_t* p = prefix; *p; ++p)
        buffer[n++] = *p;
    for (char16_t c : g_marker16)
        buffer[n++] = c;
    for (const char16_t* p = suffix; *p; ++p)
        buffer[n++] = *p;
    DLString s = DLString::secret(std::u16string_view(buffer, n));
    std::memset(buffer, 0, sizeof buffer);
    return s;
}

// Copies of the marker in the process's writable memory right now, live or
// freed: what a core dump taken at this moment would hold. The watch's own
// UTF-16 copy and the scan's buffer are not counted.
struct MemoryScan {
    int utf8 = 0, utf16 = 0;
};
MemoryScan scanMemory() {
    constexpr size_t kChunk = 1 << 20, kOverlap = 64;
    auto* buffer = static_cast<unsigned char*>(
        ::mmap(nullptr, kChunk + kOverlap, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    MemoryScan found;
    if (buffer == MAP_FAILED) {
        ADD_FAILURE() << "no scan buffer";
        return found;
    }
    const uintptr_t own = reinterpret_cast<uintptr_t>(g_marker16);
    const uintptr_t scanBuffer = reinterpret_cast<uintptr_t>(buffer);
    const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (mem >= 0 && std::getline(maps, line)) {
        std::istringstream in(line);
        std::string range, perms;
        in >> range >> perms;
        const size_t dash = range.find('-');
        const uintptr_t begin = std::stoull(range.substr(0, dash), nullptr, 16);
        const uintptr_t end = std::stoull(range.substr(dash + 1), nullptr, 16);
        // Readable and writable; the sanitizer's shadow reservations (far
        // larger than anything the program writes) are left out.
        if (perms.size() < 2 || perms[0] != 'r' || perms[1] != 'w' || end - begin > (size_t(1) << 32) ||
            line.find("[vvar]") != std::string::npos || begin == scanBuffer)
            continue;
        for (uintptr_t at = begin; at < end; at += kChunk) {
            const size_t want = static_cast<size_t>(std::min<uintptr_t>(end - at, kChunk + kOverlap));
            const ssize_t got = ::pread(mem, buffer, want, static_cast<off_t>(at));
            if (got <= 0)
                break;
            const size_t counted =
                std::min<size_t>(static_cast<size_t>(got), kChunk); // matches starting here
            auto count = [&](const void* needle, size_t n, int& into) {
                const unsigned char* p = buffer;
                const unsigned char* limit = buffer + got;
                while (const void* hit = memmem(p, static_cast<size_t>(limit - p), needle, n)) {
                    const auto* h = static_cast<const unsigned char*>(hit);
                    if (static_cast<size_t>(h - buffer) >= counted)
                        break;
                    if (at + static_cast<uintptr_t>(h - buffer) != own)
                        ++into;
                    p = h + 1;
                }
            };
            count(kMarker, kMarkerLength, found.utf8);
            count(g_marker16, sizeof g_marker16, found.utf16);
        }
    }
    if (mem >= 0)
        ::close(mem);
    ::munmap(buffer, kChunk + kOverlap);
    return found;
}

class FreedMemoryTest : public ::testing::Test {
protected:
    fs::path dir;

    static void SetUpTestSuite() {
        for (size_t i = 0; i < kMarkerLength; ++i)
            g_marker16[i] = static_cast<char16_t>(kMarker[i]);
        g_installed = installWatch();
    }
    void SetUp() override {
        ASSERT_TRUE(g_installed);
        dir = fs::temp_directory_path() / ("qv_freed_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        g_hits = 0;
    }
    void TearDown() override {
        g_armed = false;
        fs::remove_all(dir);
    }

    static void fill(DataLib& lib, const DLString& secretValue) {
        auto* form = new Form(&lib);
        form->setId(kForm);
        form->setName(DLString(u"Card"));
        for (int id : {kText, kNote}) {
            auto* field = new Field(&lib);
            field->setId(id);
            field->setName(DLString(u"Field"));
            field->setType(1);
            form->appendField(field);
        }
        ASSERT_EQ(lib.addObject(form), 0);
        for (auto [id, encrypted] : {std::pair{kPlainCat, 0}, std::pair{kSecretCat, 1}}) {
            auto* c = new Category(&lib);
            c->setId(id);
            c->setName(DLString(u"Category"));
            c->setDefaultForm(kForm);
            c->setEncrypted(encrypted, false);
            ASSERT_EQ(lib.addObject(c), 0);
        }
        for (auto [id, category] : {std::pair{kPlainItem, kPlainCat}, std::pair{kSecretItem, kSecretCat}}) {
            auto* item = new Item(&lib);
            item->setId(id);
            item->setName(DLString(u"Item"));
            item->setCategory(category);
            item->setForm(kForm);
            item->setLockState(Item::LOCK_PLAIN);
            item->addFieldValue(new FieldValue(kNote, DLString(u"an ordinary note")));
            ASSERT_EQ(lib.addObject(item), 0);
        }
        // A long value with markup around the marker: it passes the escapes,
        // and grows every buffer on the way past its first size.
        DLString longValue = secretValue;
        for (int i = 0; i < 400; ++i)
            longValue += DLString(u" <line> & \"more\" text\r\n");
        ASSERT_EQ(lib.findItem(kSecretItem)->setFieldValue(kText, longValue), 0);
    }
};

TEST_F(FreedMemoryTest, SecretsAreWipedThroughTheArchiveLife) {
    const DLString archive((dir / "wallet.arch").c_str());
    g_armed = true;
    {
        const DLString password = secretText(u"pw-", u"");
        const DLString value = secretText(u"card ", u" end");
        const DLString edited = secretText(u"<edited> ", u" & done");
        const DLString newPassword = secretText(u"new-", u"!");

        DataLib lib;
        fill(lib, value);
        ASSERT_EQ(lib.unlock(password), 0);
        ASSERT_EQ(lib.findItem(kSecretItem)->setFieldValue(kNote, edited), 0);
        ASSERT_EQ(lib.encryptPendingItems(false), 0); // lock
        ASSERT_EQ(lib.findItem(kSecretItem)->getLockState(), Item::LOCK_LOCKED);
        ASSERT_EQ(lib.unlock(password), 0);
        ASSERT_EQ(lib.saveAs(archive), 0);
        ASSERT_EQ(lib.clear(), 0);

        DataLib reopened;
        ASSERT_EQ(reopened.open(archive), 0);
        ASSERT_EQ(reopened.unlock(password), 0);
        ASSERT_EQ(reopened.decryptItems(), 0);
        Item* item = reopened.findItem(kSecretItem);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->getFieldText(kNote).equals(edited));
        EXPECT_EQ(item->getFieldText(kText).find(value), 0);
        ASSERT_EQ(item->setFieldValue(kNote, value), 0);
        ASSERT_EQ(reopened.changePassword(password, newPassword), 0);
        ASSERT_EQ(reopened.saveCurrent(), 0);
        ASSERT_EQ(reopened.encryptPendingItems(false), 0);
        ASSERT_EQ(reopened.unlock(newPassword), 0);
        ASSERT_EQ(reopened.decryptItems(), 0);
        EXPECT_TRUE(reopened.findItem(kSecretItem)->getFieldText(kNote).equals(value));
        ASSERT_EQ(reopened.clear(), 0);
    }
    g_armed = false;
    EXPECT_EQ(g_hits.load(), 0) << "freed blocks held the marker; the last was " << g_lastHitSize.load()
                                << " bytes long";
}

// What a core dump would show at each step. After a lock (the command's and
// the auto-lock's, which both lock through encryptPendingItems) the values of
// the locked items are nowhere in memory, and the password lies in one place
// only: the password the archive file was enciphered with, which the library
// keeps for the enciphered attached files. After the archive is closed
// (another one opened or a new one made) it lies nowhere.
TEST_F(FreedMemoryTest, AfterALockOnlyTheFilesPasswordStaysAndAfterClosingNothing) {
    const DLString archive((dir / "wallet.arch").c_str());
    const fs::path attached = dir / "note.txt";
    std::ofstream(attached) << "an attached note";
    for (const bool byOpen : {true, false}) {
        SCOPED_TRACE(byOpen ? "closed by opening another archive" : "closed by a new archive");
        DataLib lib;
        {
            DataLib writer;
            fill(writer, DLString::secret(u"no marker"));
            ASSERT_EQ(writer.unlock(DLString(u"other")), 0);
            ASSERT_EQ(writer.saveAs(DLString((dir / "other.arch").c_str())), 0);
        }
        {
            // The test keeps no copy of its own: the library's are all there is.
            const DLString value = secretText(u"card ", u" end");
            fill(lib, value);
            ASSERT_EQ(lib.findItem(kSecretItem)->addFile(DLString(attached.c_str())), 0);
            ASSERT_EQ(lib.unlock(secretText(u"pw-", u"")), 0);
        }
        ASSERT_EQ(lib.saveAs(archive), 0);
        const MemoryScan unlocked = scanMemory();
        // The value is held one byte a unit (its ASCII bytes are its UTF-8 form).
        EXPECT_GE(unlocked.utf16 + unlocked.utf8, 2) << "unlocked: the password and the item's value";

        ASSERT_EQ(lib.encryptPendingItems(false), 0); // Ctrl+L and the auto-lock
        ASSERT_TRUE(lib.hasLockedItems());
        ASSERT_FALSE(lib.hasPassword());
        const MemoryScan locked = scanMemory();
        EXPECT_EQ(locked.utf16, 1) << "locked: only the archive file's password";
        EXPECT_EQ(locked.utf8, 0);
        EXPECT_TRUE(lib.storedPassword.getLength() > 0);

        if (byOpen)
            ASSERT_EQ(lib.open(DLString((dir / "other.arch").c_str())), 0);
        else
            ASSERT_EQ(lib.newArchive(true, DLString(u"none"), 168, DLString(u"XMLFORMS")), 0);
        const MemoryScan closed = scanMemory();
        EXPECT_EQ(closed.utf16, 0) << "closed: nothing";
        EXPECT_EQ(closed.utf8, 0);
    }
}

// Enough locked items for the unlock to decipher and read them on worker
// threads: what the workers hand over and what they drop is wiped too.
TEST_F(FreedMemoryTest, SecretsAreWipedWhenWorkersUnlockManyItems) {
    g_armed = true;
    {
        const DLString password = secretText(u"pw-", u"");
        const DLString value = secretText(u"card ", u" end");
        DataLib lib;
        fill(lib, value);
        for (int i = 0; i < 150; ++i) {
            auto* item = new Item(&lib);
            item->setId(kSecretItem + 1000 + i);
            item->setName(DLString(u"Item"));
            item->setCategory(kSecretCat);
            item->setForm(kForm);
            item->setLockState(Item::LOCK_PLAIN);
            item->addFieldValue(new FieldValue(kText, value));
            ASSERT_EQ(lib.addObject(item), 0);
        }
        ASSERT_EQ(lib.unlock(password), 0);
        ASSERT_EQ(lib.encryptPendingItems(false), 0); // lock
        ASSERT_EQ(lib.unlock(password), 0);
        ASSERT_EQ(lib.decryptItems(), 0);
        EXPECT_TRUE(lib.findItem(kSecretItem + 1100)->getFieldText(kText).equals(value));
        ASSERT_EQ(lib.clear(), 0);
    }
    g_armed = false;
    EXPECT_EQ(g_hits.load(), 0) << "freed blocks held the marker; the last was " << g_lastHitSize.load()
                                << " bytes long";
}

// Texts packed in one block: a secret pack is zeroed wherever its texts went
// (copies and tails outliving the record, a text replaced, the room grown and
// a text cut short); an ordinary pack is not, which shows the watch sees it.
// The decoder of long streams keeps the last text it wrote as its window,
// and a stream's last bytes of a piece: both are zeroed when it goes.
TEST_F(FreedMemoryTest, TheStreamDecodersWindowIsWipedWhenItGoes) {
    std::string text;
    for (int i = 0; text.size() < 50000; ++i)
        text += "<field id=\"" + std::to_string(400010010 + i) + "\">" + kMarker + "</field>\n";
    for (const int level : {0, 6}) {
        SCOPED_TRACE(level);
        uLongf size = compressBound(uLong(text.size()));
        std::vector<unsigned char> stream(size);
        ASSERT_EQ(compress2(stream.data(), &size, reinterpret_cast<const Bytef*>(text.data()),
                            uLong(text.size()), level),
                  Z_OK);
        std::vector<unsigned char> out(text.size());
        g_hits = 0;
        g_armed = true;
        {
            DLInflate::Stream decoder;
            // Two pieces, so that the first one's end is carried over.
            const size_t half = (size - 2) / 2;
            decoder.give(stream.data() + 2, half, false);
            size_t made = 0, total = 0;
            DLInflate::Stream::Result r;
            while ((r = decoder.decode(out.data() + total, out.size() - total, &made)) ==
                   DLInflate::Stream::Result::NeedInput) {
                total += made;
                decoder.give(stream.data() + 2 + half, size - 2 - half, true);
            }
            total += made;
            EXPECT_EQ(r, DLInflate::Stream::Result::End);
            EXPECT_TRUE(total == text.size() && std::memcmp(out.data(), text.data(), total) == 0);
        }
        g_armed = false;
        EXPECT_EQ(g_hits.load(), 0);
        PlatformSecure::wipe(out.data(), out.size());
    }
}

TEST_F(FreedMemoryTest, PackedTextsAreWipedWhenTheirBlockGoes) {
    for (const bool compact : {false, true}) {
        for (const bool secret : {true, false}) {
            SCOPED_TRACE(::testing::Message()
                         << (secret ? "secret" : "plain") << (compact ? " compact" : ""));
            g_report = secret;
            g_hits = 0;
            g_armed = true;
            {
                DLString copy, tail;
                DLStringCompact compactCopy;
                {
                    DLStringPack pack(secret);
                    std::vector<DLString> values;
                    std::vector<DLStringCompact> compacts;
                    values.reserve(4);
                    compacts.reserve(4);
                    // The inputs on the stack: only what the pack makes reaches the heap.
                    char input[6000];
                    auto text = [&](size_t spaces, const char* after) {
                        std::memset(input, ' ', spaces);
                        std::memcpy(input + spaces, kMarker, kMarkerLength);
                        const size_t n = std::strlen(after);
                        std::memcpy(input + spaces + kMarkerLength, after, n);
                        return std::string_view(input, spaces + kMarkerLength + n);
                    };
                    pack.addUtf8("before");
                    pack.addUtf8(text(0, " and more"));
                    pack.shortenLast(static_cast<int>(kMarkerLength) + 2);
                    pack.addUtf8(text(5000, "")); // grows the room
                    pack.addUtf8(text(0, "-cut"));
                    pack.shortenLast(3);
                    if (compact) {
                        // Held narrow; the UTF-16 values they give are copies of their own.
                        pack.sealCompact(
                            [&](size_t, DLStringCompact&& value) { compacts.push_back(std::move(value)); });
                        ASSERT_EQ(compacts.size(), 4u);
                        EXPECT_TRUE(compacts[1].isNarrow());
                        for (const DLStringCompact& value : compacts)
                            values.push_back(value.toString());
                        compactCopy = compacts[1];
                        compacts[1] = DLStringCompact(DLString(u"replaced"));
                    } else {
                        pack.seal([&](size_t, DLString&& value) { values.push_back(std::move(value)); });
                    }
                    ASSERT_EQ(values.size(), 4u);
                    copy = values[1];
                    tail = values[2].mid(4000);
                    values[1] = DLString(u"replaced");
                    pack.addUtf8(text(0, "")); // gathered and never sealed
                    std::memset(input, 0, sizeof input);
                }
                EXPECT_EQ(copy.getLength(), static_cast<int>(kMarkerLength) + 2);
                EXPECT_EQ(tail.getLength(), 1000 + static_cast<int>(kMarkerLength));
                EXPECT_EQ(compactCopy.getLength(), compact ? static_cast<int>(kMarkerLength) + 2 : 0);
            }
            g_armed = false;
            g_report = true;
            if (secret)
                EXPECT_EQ(g_hits.load(), 0) << "the last was " << g_lastHitSize.load() << " bytes long";
            else
                EXPECT_GT(g_hits.load(), 0);
        }
    }
}

// A reader of secret documents keeps its stores from one document to the
// next: after each one, every part of them it wrote (a text copied for its
// references, attribute names and values, element names, namespace names,
// comments, CDATA sections, processing instructions) is zeroed, also when a
// later document is shorter or one fails part way, so the stores hold no
// marker when the reader goes.
TEST_F(FreedMemoryTest, AReaderOfSecretDocumentsZeroesWhatItWroteOfEach) {
    g_armed = true;
    {
        XmlReader* reader = nullptr;
        ASSERT_TRUE(XmlReader_Create(&reader));
        reader->options |= XML_OPT_WIPE;
        reader->charactersHandler = [](void*, const char*, int) { return 0; };
        reader->commentHandler = [](void*, const char*, int) { return 0; };
        reader->startCDataHandler = [](void*) { return 0; };
        reader->processingInstructionHandler = [](void*, const char*, const char*) { return 0; };
        reader->startElementHandler = [](void*, const char*, const char*, const char*, XmlArray*) {
            return 0;
        };
        reader->endElementHandler = [](void*, const char*, const char*, const char*) { return 0; };
        // Each document on the stack, "@" standing for the marker.
        char document[2048];
        const auto parse = [&](std::string_view shape) {
            size_t n = 0;
            for (const char c : shape) {
                if (c == '@') {
                    std::memcpy(document + n, kMarker, kMarkerLength);
                    n += kMarkerLength;
                } else {
                    document[n++] = c;
                }
            }
            const int ok = XmlReader_ParseBytes(reader, document, n, nullptr);
            std::memset(document, 0, sizeof document);
            return ok;
        };
        EXPECT_TRUE(parse("<r a=\"x @ &amp; y\" @=\"1\"><p:@ xmlns:p=\"urn:@\" b=\"@\">"
                          "<t>a long text &amp; that runs on and on before @ and more of it</t><s>&lt;</s>"
                          "<!-- @ --><![CDATA[ @ ]]><?pi @ ?></p:@><t a=\"b\"/></r>"));
        EXPECT_TRUE(parse("<r>&lt;</r>"));
        EXPECT_FALSE(parse("<r><@ a=\"@\">text &amp; @ and then<!-- @ -- --></@></r>"));
        EXPECT_FALSE(parse("<r b=\"@ &bad\"/>"));
        EXPECT_TRUE(parse("<r/>"));
        XmlReader_Free(reader);
    }
    g_armed = false;
    EXPECT_EQ(g_hits.load(), 0) << "freed blocks held the marker; the last was " << g_lastHitSize.load()
                                << " bytes long";
}

// A deciphered item read by a detached parser as an unlock's workers read
// it: in the writer's layout read whole, read in part and then handed to the
// XML reader (a comment, a text cut short, something after the item, a long
// value that grows the text store), or stopped by a handler.
TEST_F(FreedMemoryTest, DetachedItemReadsWipeWhatTheyCopied) {
    g_armed = true;
    {
        XmlDataParser parser(nullptr);
        std::string document;
        document.reserve(300000); // never moved: each text is wiped where it was read
        const auto read = [&](std::string_view shape) {
            document.assign("<?xml version=\"1.0\" encoding=\"utf-8\"?>");
            for (const char c : shape) {
                if (c == '@')
                    document.append(kMarker, kMarkerLength);
                else if (c == '*')
                    document.append(100000, 'v');
                else
                    document.push_back(c);
            }
            std::unique_ptr<Item> item = parser.readDetachedItem(
                reinterpret_cast<const unsigned char*>(document.data()), static_cast<int>(document.size()));
            const bool read = item != nullptr;
            item.reset();
            PlatformSecure::wipe(document.data(), document.size());
            return read;
        };
        const std::string fields =
            "<item>\n\t<nameFont name=\"Arial\" size=\"1\"/>\n\t<fields>\n\t\t"
            "<field id=\"1\">a @ &amp; @&rnl;&nnl;</field>\n\t\t<field id=\"2\">@*@</field>";
        EXPECT_TRUE(read(fields + "</fields></item>\n"));
        EXPECT_TRUE(read(fields + "<!-- @ --></fields></item>\n"));
        EXPECT_FALSE(read(fields + "<field id=\"3\">@"));
        EXPECT_FALSE(read(fields + "</fields></item>@"));
        EXPECT_FALSE(read(fields + "</fields><fields><field/></fields></item>"));
    }
    g_armed = false;
    EXPECT_EQ(g_hits.load(), 0) << "freed blocks held the marker; the last was " << g_lastHitSize.load()
                                << " bytes long";
}

// The watch itself: a secret text is wiped, an ordinary one is not.
TEST_F(FreedMemoryTest, WatchSeesOrdinaryTextAndNotSecretText) {
    g_report = false;
    g_armed = true;
    { DLString s = secretText(u"", u""); }
    const int afterSecret = g_hits.load();
    { DLString s = DLString::fromUtf16(std::u16string_view(g_marker16, kMarkerLength)); }
    const int afterPlain = g_hits.load();
    g_armed = false;
    g_report = true;
    EXPECT_EQ(afterSecret, 0);
    EXPECT_EQ(afterPlain, 1);
}

} // namespace
