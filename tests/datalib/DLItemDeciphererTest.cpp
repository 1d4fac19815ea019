// Unlocking many items: the byte work runs on worker threads for the items
// ahead, and every item must come out as the one-item path deciphers it, in
// order, with the same code for the same fault.
#include "DLItemDecipherer.h"
#include "ArchiveBuilder.h"
#include "DLCrypt.h"
#include "PlatformCpu.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <thread>

#include <string>
#include <utility>
#include <vector>

namespace {

struct Expected {
    int code;
    std::string plain;
};

DLBuffer textBuffer(const std::string& text) {
    return DLBuffer(static_cast<int>(text.size() + 1), text.c_str());
}

// What DLCrypt's own calls make of a job's Base64 text: the one-item path's
// layers.
Expected oneByOne(const DLString& password, const DLItemDecipherer::Job& job) {
    DLCrypt crypt;
    DLBuffer compressed, plain;
    int code = crypt.decryptFromBase64(password, textBuffer(job.cipherText.base64()), compressed);
    if (code == 0)
        code = crypt.uncompressBuffer(compressed, plain, job.originalSize);
    if (code != 0)
        return {code, ""};
    return {
        0, std::string(reinterpret_cast<const char*>(plain.getData()), static_cast<size_t>(plain.getSize()))};
}

// A cipher text as an archive gives it: the bytes where the text is
// canonical Base64, else the text itself.
DLCipherText read(const std::string& text) {
    return DLCipherText::fromBase64(text.data(), text.size());
}

// 300 jobs, some damaged in each way a stored item can be, every other one
// held as its text although it is canonical.
std::vector<DLItemDecipherer::Job> makeJobs(const DLString& password) {
    std::vector<DLItemDecipherer::Job> jobs;
    DLCrypt crypt;
    for (int i = 0; i < 300; ++i) {
        const std::string plain = "<item>" + std::string(static_cast<size_t>(i % 97), 'a' + i % 26) + "#" +
                                  std::to_string(i) + "</item>\n";
        DLBuffer compressed, cipher;
        EXPECT_EQ(crypt.compressBuffer(DLBuffer(static_cast<int>(plain.size()), plain.data()), compressed, 6),
                  0);
        EXPECT_EQ(crypt.encryptToBase64(password, compressed, cipher), 0);
        const std::string text(reinterpret_cast<const char*>(cipher.getData()));
        jobs.push_back({i % 2 ? DLCipherText::fromText(cipher) : read(text), static_cast<int>(plain.size())});
        EXPECT_EQ(jobs.back().cipherText.holdsBytes(), i % 2 == 0);
    }
    const std::string whole = jobs[8].cipherText.base64();
    jobs[3].cipherText = DLCipherText::fromText(textBuffer("QUJD"));          // deciphers to nothing: 28
    jobs[4].cipherText = read("QUJD");                                        // the same as bytes: 28
    jobs[5].cipherText = read(whole.substr(0, 4) + "\r\n" + whole.substr(4)); // a line break: read as text, 0
    jobs[6].cipherText = read(whole.substr(0, whole.size() - 4));             // cut short: 28
    jobs[7].cipherText = read(whole.substr(0, 8) + "!" + whole.substr(8));    // a stray byte, skipped: 0
    jobs[9].cipherText = read(whole.substr(0, 12) + "=" + whole.substr(12));  // '=' inside: 28
    jobs[64].originalSize = 10;                                               // too little room: 41
    jobs[65].originalSize = -1;                                               // 40
    jobs[130].cipherText = read("");                                          // 28
    jobs[131].cipherText = read("AAAAAAAAAAAAAAAAAAAAAA==");                  // one block, bad pad: 28
    jobs[132].cipherText = DLCipherText::fromText(textBuffer("AAAAAAAAAAAAAAAAAAAAAA==")); // 28
    // Streams damaged under a sound cipher: the check sum (with the exact
    // room and with one byte too little), a byte inside, and more room than
    // the stream fills.
    const auto damaged = [&](size_t i, size_t at, int size) {
        const std::string plain = "<item>" + std::string(200, 'q') + "</item>\n";
        DLBuffer compressed, cipher;
        EXPECT_EQ(crypt.compressBuffer(DLBuffer(static_cast<int>(plain.size()), plain.data()), compressed, 6),
                  0);
        if (at < static_cast<size_t>(compressed.getSize()))
            compressed.getData()[at] ^= 0x55;
        EXPECT_EQ(crypt.encryptToBase64(password, compressed, cipher), 0);
        jobs[i] = {read(reinterpret_cast<const char*>(cipher.getData())),
                   static_cast<int>(plain.size()) + size};
        return compressed.getSize();
    };
    const int n = damaged(66, SIZE_MAX, 0);
    damaged(67, static_cast<size_t>(n - 1), 0);
    damaged(68, static_cast<size_t>(n - 1), -1);
    damaged(69, static_cast<size_t>(n / 2), 0);
    damaged(70, SIZE_MAX, 300);
    for (int i : {5, 7})
        jobs[static_cast<size_t>(i)].originalSize = jobs[8].originalSize;
    jobs[299].originalSize = 1 << 30; // room is capped, still 0
    return jobs;
}

// What the one-item path makes of each job.
std::vector<Expected> oneByOne(const DLString& password, const std::vector<DLItemDecipherer::Job>& jobs) {
    std::vector<Expected> expected;
    for (const auto& job : jobs)
        expected.push_back(oneByOne(password, job));
    return expected;
}

// A result as take() gave it against the one-item path's.
void expectResult(const Expected& expected, int code, const unsigned char* text, int size) {
    EXPECT_EQ(code, expected.code);
    if (code == 0 && expected.code == 0)
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size)),
                  expected.plain);
}

TEST(DLItemDecipherer, EveryJobInOrderAsTheOneItemPathGivesIt) {
    const DLString password(u"pw");
    const std::vector<DLItemDecipherer::Job> jobs = makeJobs(password);
    const std::vector<Expected> expected = oneByOne(password, jobs);
    for (size_t i : {3, 4, 6, 9, 130, 131, 132})
        ASSERT_EQ(expected[i].code, DL_ERR_DECRYPT) << i;
    ASSERT_EQ(expected[64].code, DL_ERR_ZLIB);
    for (size_t i : {67, 68, 69})
        ASSERT_EQ(expected[i].code, DL_ERR_ZLIB) << i;
    for (size_t i : {66, 70})
        ASSERT_EQ(expected[i].code, 0) << i;
    ASSERT_EQ(expected[65].code, DL_ERR_NO_MEMORY);
    for (size_t i : {5, 7, 299})
        ASSERT_EQ(expected[i].code, 0) << i;
    EXPECT_EQ(expected[5].plain, expected[8].plain);
    EXPECT_EQ(expected[7].plain, expected[8].plain);
    for (size_t i : {5, 7, 9, 130})
        EXPECT_FALSE(jobs[i].cipherText.holdsBytes()) << i;
    for (size_t i : {4, 6, 131})
        EXPECT_TRUE(jobs[i].cipherText.holdsBytes()) << i;

    for (int workers : {0, 1, 3}) {
        SCOPED_TRACE(workers);
        DLItemDecipherer bytes(password, jobs, workers);
        EXPECT_LE(bytes.workerCount(), workers);
        ASSERT_LT(bytes.window(), jobs.size()); // later jobs are handed out as earlier ones go
        for (size_t i = 0; i < jobs.size(); ++i) {
            const unsigned char* text = nullptr;
            int size = -1;
            // A job whose slot still serves an earlier one is not given yet.
            if (i + bytes.window() < jobs.size())
                ASSERT_EQ(bytes.take(i + bytes.window(), &text, &size), DL_ERR_GENERAL) << i;
            const int code = bytes.take(i, &text, &size);
            ASSERT_EQ(code, expected[i].code) << i;
            SCOPED_TRACE(i);
            expectResult(expected[i], code, text, size);
            bytes.release(i);
            // Nor one released already: its slot serves a later job.
            ASSERT_EQ(bytes.take(i, &text, &size), DL_ERR_GENERAL) << i;
        }
    }
}

// The caller holds every text of the window at once, taken last first: the
// workers fill the other slots and find none free, and no slot is given to a
// later job while the text it holds is still taken. Also the counts around
// one window and a last window cut short.
TEST(DLItemDecipherer, TextsTakenAheadStayIntactUntilReleased) {
    const DLString password(u"pw");
    const std::vector<DLItemDecipherer::Job> all = makeJobs(password);
    const std::vector<Expected> expected = oneByOne(password, all);
    for (size_t count : {size_t(0), size_t(1), size_t(64), size_t(65), all.size()}) {
        for (int workers : {1, 3}) {
            SCOPED_TRACE(testing::Message() << count << " jobs, " << workers << " workers");
            DLItemDecipherer bytes(
                password, std::vector<DLItemDecipherer::Job>(all.begin(), all.begin() + count), workers);
            const unsigned char* text = nullptr;
            int size = 0;
            for (size_t from = 0; from < count; from += bytes.window()) {
                const size_t to = std::min(count, from + bytes.window());
                std::vector<std::pair<const unsigned char*, int>> held(to - from);
                std::vector<int> codes(to - from);
                for (size_t i = to; i-- > from;)
                    codes[i - from] = bytes.take(i, &held[i - from].first, &held[i - from].second);
                for (size_t i = from; i < to; ++i) {
                    SCOPED_TRACE(i);
                    expectResult(expected[i], codes[i - from], held[i - from].first, held[i - from].second);
                }
                for (size_t i = from; i < to; ++i)
                    bytes.release(i);
            }
            EXPECT_EQ(bytes.take(count, &text, &size), DL_ERR_GENERAL);
        }
    }
}

// A job released without being taken (a caller that skips an item): its
// slot goes to a later job only once no thread still works on it, and the
// later jobs come out whole.
TEST(DLItemDecipherer, AJobReleasedUntakenLeavesTheLaterJobsWhole) {
    const DLString password(u"pw");
    const std::vector<DLItemDecipherer::Job> jobs = makeJobs(password);
    const std::vector<Expected> expected = oneByOne(password, jobs);
    for (int workers : {1, 3}) {
        SCOPED_TRACE(workers);
        DLItemDecipherer bytes(password, jobs, workers);
        for (size_t i = 0; i < jobs.size(); ++i) {
            const unsigned char* text = nullptr;
            int size = 0;
            if (i % 3 == 0) {
                bytes.release(i);
                ASSERT_EQ(bytes.take(i, &text, &size), DL_ERR_GENERAL) << i;
                continue;
            }
            SCOPED_TRACE(i);
            const int code = bytes.take(i, &text, &size);
            expectResult(expected[i], code, text, size);
            bytes.release(i);
        }
    }
}

TEST(DLItemDecipherer, WithoutAPasswordEveryJobFailsAndStoppingEarlyWaitsForTheWorkers) {
    const std::vector<DLItemDecipherer::Job> jobs = makeJobs(DLString(u"pw"));
    {
        DLItemDecipherer bytes(DLString(), jobs, 2);
        const unsigned char* text = nullptr;
        int size = 0;
        for (size_t i : {0, 1, 2})
            EXPECT_EQ(bytes.take(i, &text, &size), DL_ERR_PASSWORD);
    }
    // The caller stops after a few items: the workers, still ahead, are
    // stopped and joined, and nothing is left running.
    for (size_t taken : {0, 1, 40}) {
        DLItemDecipherer bytes(DLString(u"pw"), jobs, 3);
        for (size_t i = 0; i < taken; ++i) {
            const unsigned char* text = nullptr;
            int size = 0;
            bytes.take(i, &text, &size);
            bytes.release(i);
        }
    }
}

// The archive's unlock with enough items for the workers: each damaged item
// stays locked with its own fault, the first fault is returned, and every
// other item holds its values.
TEST(DLItemDecipherer, DecryptItemsKeepsTheOrderAndTheFirstFault) {
    constexpr int kForm = 300000010, kText = 400000011, kSecret = 400000012, kCat = 100000020;
    constexpr int kItems = 400;
    DataLib lib;
    ASSERT_EQ(lib.newArchive(true, DLString(u"English (Default)"), 168, DLString(u"XMLFORMS")), 0);
    ArchiveBuilder b(lib);
    b.form(kForm, u"Card", {{kText, 1}, {kSecret, 2}});
    b.category(kCat, u"Secret", 0, kForm, 1);
    std::vector<std::u16string> texts;
    for (int i = 0; i < kItems; ++i) {
        texts.push_back(u"value " + std::u16string(static_cast<size_t>(i % 50), u'x') + u"\u00e9");
        const std::u16string name = u"Item " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
        b.item(200000001 + i, name.c_str(), kCat, kForm, {{kText, texts.back().c_str()}, {kSecret, u"p@ss"}});
    }
    ASSERT_EQ(lib.unlock(DLString(u"pw")), 0);
    ASSERT_EQ(lib.encryptPendingItems(false), 0);

    // Damaged after locking: a cipher text of another kind (28) late, and a
    // claimed size too small (41) earlier; the earlier one is returned.
    constexpr int kWrongCipher = 333, kShort = 97;
    lib.getItemAt(kWrongCipher)->setCipherText(read("QUJD"));
    lib.getItemAt(kShort)->setOriginalSize(10);

    ASSERT_EQ(lib.unlock(DLString(u"pw")), 0);
    EXPECT_EQ(lib.decryptItems(), DL_ERR_ZLIB);
    for (int i = 0; i < kItems; ++i) {
        const Item* item = lib.getItemAt(i);
        if (i == kWrongCipher || i == kShort) {
            EXPECT_EQ(item->getLockState(), Item::LOCK_LOCKED) << i;
            EXPECT_EQ(item->getFieldValueCount(), 0) << i;
            continue;
        }
        ASSERT_EQ(item->getLockState(), Item::LOCK_PENDING) << i;
        EXPECT_EQ(std::u16string(item->getFieldText(kText).view()), texts[static_cast<size_t>(i)]) << i;
        EXPECT_TRUE(item->getFieldText(kSecret).equals(u"p@ss")) << i;
        EXPECT_TRUE(item->getFieldText(kSecret).isSecret()) << i;
    }
    // The one-item path gives the same faults.
    EXPECT_EQ(lib.getItemAt(kWrongCipher)->decrypt(DLString(u"pw")), DL_ERR_DECRYPT);
    EXPECT_EQ(lib.getItemAt(kShort)->decrypt(DLString(u"pw")), DL_ERR_ZLIB);
}

// Items are read into records of no archive on the workers only when their
// text does not depend on the record: anything else is read again on the
// calling thread, so both roads give what the one-item path gives.
TEST(DLItemDecipherer, PlainTextsOfEveryShapeReadAsTheOneItemPathReadsThem) {
    constexpr int kForm = 300000010, kText = 400000011, kSecret = 400000012, kCat = 100000020;
    const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
    const std::string fonts = "<nameFont name=\"Arial\" size=\"12\" color=\"255\" effect=\"0\"/>"
                              "<valueFont name=\"Tahoma\" size=\"9\" color=\"0\" effect=\"1\"/>";
    struct Case {
        const char* what;
        std::string plain;
        int code;             // of decrypt
        const char16_t* text; // kText's value after it, null: none
        int icon;             // the record's icon after it
    };
    const std::vector<Case> cases = {
        {"usual",
         head + "<item>" + fonts +
             "<fields><field id=\"400000011\">a&amp;b&rnl;&nnl;c</field></fields></item>\n",
         0, u"a&b\r\nc", 2},
        {"attributes of the item element win over the record's",
         head + "<item icon=\"7\"><fields><field id=\"400000011\">i</field></fields></item>\n", 0, u"i", 7},
        {"an id of another record", head + "<item id=\"200000999\"><fields/></item>\n", DL_ERR_XML_PARSE,
         nullptr, 2},
        {"unclosed", head + "<item><fields><field id=\"400000011\">x</field>\n", DL_ERR_XML_PARSE, nullptr,
         2},
        {"a value twice: the second is dropped",
         head + "<item><fields><field id=\"400000011\">one</field><field "
                "id=\"400000011\">two</field></fields></item>\n",
         0, u"one", 2},
        {"no attributes on a value", head + "<item><fields><field>v</field></fields></item>\n",
         DL_ERR_XML_PARSE, nullptr, 2},
    };
    constexpr int kItems = 100; // enough for the workers
    for (bool many : {false, true}) {
        SCOPED_TRACE(many ? "decryptItems" : "Item::decrypt");
        DataLib lib;
        ASSERT_EQ(lib.newArchive(true, DLString(u"English (Default)"), 168, DLString(u"XMLFORMS")), 0);
        ArchiveBuilder b(lib);
        b.form(kForm, u"Card", {{kText, 1}, {kSecret, 2}});
        b.category(kCat, u"Secret", 0, kForm, 1);
        for (int i = 0; i < kItems; ++i)
            b.item(200000001 + i, u"Item", kCat, kForm, {{kSecret, u"s"}});
        ASSERT_EQ(lib.unlock(DLString(u"pw")), 0);
        ASSERT_EQ(lib.encryptPendingItems(false), 0);
        DLCrypt crypt;
        for (size_t c = 0; c < cases.size(); ++c) {
            const std::string& plain = cases[c].plain;
            DLBuffer compressed, cipher;
            ASSERT_EQ(
                crypt.compressBuffer(DLBuffer(static_cast<int>(plain.size()), plain.data()), compressed, 6),
                0);
            ASSERT_EQ(crypt.encrypt(DLString(u"pw"), compressed, cipher), 0);
            Item* item = lib.getItemAt(static_cast<int>(10 * c + 3));
            item->setCipherText(DLCipherText::fromBytes(cipher));
            item->setOriginalSize(static_cast<int>(plain.size()));
        }
        ASSERT_EQ(lib.unlock(DLString(u"pw")), 0);
        std::vector<int> codes(cases.size(), -1);
        if (many) {
            lib.decryptItems();
            for (size_t c = 0; c < cases.size(); ++c) {
                const Item* item = lib.getItemAt(static_cast<int>(10 * c + 3));
                codes[c] = item->getLockState() == Item::LOCK_PENDING ? 0 : DL_ERR_XML_PARSE;
            }
        } else {
            for (size_t c = 0; c < cases.size(); ++c)
                codes[c] = lib.getItemAt(static_cast<int>(10 * c + 3))->decrypt(DLString(u"pw"));
        }
        for (size_t c = 0; c < cases.size(); ++c) {
            SCOPED_TRACE(cases[c].what);
            Item* item = lib.getItemAt(static_cast<int>(10 * c + 3));
            EXPECT_EQ(codes[c], cases[c].code);
            EXPECT_EQ(item->getIcon(), cases[c].icon);
            if (!cases[c].text) {
                EXPECT_EQ(item->getLockState(), Item::LOCK_LOCKED);
                continue;
            }
            EXPECT_EQ(item->getId(), 200000001 + static_cast<int>(10 * c + 3));
            EXPECT_EQ(std::u16string(item->getFieldText(kText).view()), cases[c].text);
            EXPECT_TRUE(item->getFieldText(kText).isSecret());
        }
        EXPECT_TRUE(lib.getItemAt(3)->getValueFont().name.equals(u"Tahoma"));
        if (many) // an item that looks as new ones do: the archive's texts
            EXPECT_EQ(lib.getItemAt(0)->getValueFont().name.view().data(), lib.defaultFaceName.view().data());
        for (int i = 0; many && i < kItems; ++i) {
            if (i % 10 != 3 || i >= static_cast<int>(10 * cases.size()))
                EXPECT_TRUE(lib.getItemAt(i)->getFieldText(kSecret).equals(u"s")) << i;
        }
    }
}

} // namespace

TEST(DLItemDecipherer, WorkersFollowTheCoresTheProcessMayUse) {
    // A thread pinned to one core (as taskset pins a process) starts no
    // worker however many cores the machine has; with the process's cores
    // back, as many as they allow (at most four; none for one, as when the
    // tests themselves run pinned).
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    int first = 0;
    while (!CPU_ISSET(first, &all))
        ++first;
    std::thread([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        EXPECT_EQ(PlatformCpu::usableCores(), 1u);
        EXPECT_EQ(DLItemDecipherer::workersFor(10000), 0);
        ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
        const int cores = CPU_COUNT(&all);
        EXPECT_EQ(PlatformCpu::usableCores(), static_cast<unsigned>(cores));
        EXPECT_EQ(DLItemDecipherer::workersFor(10000), cores < 2 ? 0 : std::min(cores, 4));
    }).join();
}
