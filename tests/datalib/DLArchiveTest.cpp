/*
 * Tests DLArchive's save and read paths against an independent reader of the archive format. A
 * save runs checkExists (only for a file saved before), setPath, createTempFile, writeHead,
 * writeData, writeFiles and commit in that order. The records it writes are folded back into the
 * entries so a later save can copy them byte for byte. Reading goes through open, readFileIndex,
 * readFileData and exportFile. Cases cover the layout, round trips with re-encoding and a password
 * change, damaged files, failures injected at each PlatformAtomicFile step through its hook, and
 * child processes killed mid-save.
 */
#include "DLArchive.h"
#include "DLError.h"
#include "File.h"
#include "IndependentArchiveReader.h"
#include "PlatformAtomicFile.h"
#include "PlatformMessagePump.h"
#include "XmlReader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

namespace {

// The same seed always gives the same bytes, so contents can be rebuilt and compared by id.
Bytes randomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& c : b)
        c = static_cast<unsigned char>(rng());
    return b;
}

// Half text, half noise: compresses, but not to nothing.
Bytes mixedBytes(size_t n, unsigned seed) {
    Bytes b = randomBytes(n, seed);
    // Every even index is overwritten with a letter that changes every 7 bytes: indices 0 to 6 get
    // 'a', 8 gets 'b', 14 gets 'c'. The odd bytes stay random.
    for (size_t i = 0; i < n; i += 2)
        b[i] = static_cast<unsigned char>('a' + (i / 7) % 26);
    return b;
}

void writeFile(const fs::path& p, const Bytes& b) {
    // The file is truncated, so writing a shorter damaged copy over an earlier one leaves none of
    // the old bytes behind.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

DLGrowableBuffer xmlText(const std::string& s) {
    DLGrowableBuffer g(10000, 10000);
    g.append(s.data(), static_cast<int>(s.size()));
    return g;
}

const std::string kXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<data><items/></data>";

class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The pid and the test name make the folder unique to this run and this test. remove_all
        // clears anything left by an earlier run that stopped before TearDown.
        dir = fs::temp_directory_path() / ("qv_archive_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        srcDir = dir / "src";
        fs::create_directories(srcDir);
        archDir = dir / "arch";
        fs::create_directories(archDir);
    }
    void TearDown() override {
        std::error_code ec;
        // Owner permissions are restored first, because one test leaves archDir read-only and
        // remove_all could not delete inside it. The error code keeps teardown from throwing.
        fs::permissions(archDir, fs::perms::owner_all, ec);
        fs::remove_all(dir, ec);
    }

    // A new attachment from disk.
    DLArchiveEntry newFile(int id, const Bytes& content, int encrypted = 0) {
        // The source file is named after the id, such as 600000001.bin. name holds just that file
        // name, which is what the progress callback reports, and originalName holds the full path
        // the writer reads from.
        const fs::path p = srcDir / (std::to_string(id) + ".bin");
        writeFile(p, content);
        DLArchiveEntry e;
        e.id = id;
        // State 1 marks a file the save must read from originalName. The round-trip test also uses
        // state 3, which the save drops, and stored() sets state 2.
        e.state = 1;
        e.encrypted = encrypted;
        e.plainSize = static_cast<int32_t>(content.size());
        e.name = DLString(p.filename().string().c_str());
        e.originalName = DLString(p.string().c_str());
        // Keyed by id so that verify and the round trips can compare decoded contents with what
        // was written.
        contents[id] = content;
        return e;
    }

    // The entry as the archive holds it after a successful save.
    static DLArchiveEntry stored(DLArchiveEntry e, const DLArchiveRecord& r) {
        e.state = 2;
        // Recording the encryption the record was written with lets the next save tell a changed
        // encryption apart from an unchanged one.
        e.storedEncryption = e.encrypted;
        e.storedSize = r.storedSize;
        e.plainSize = r.plainSize;
        e.plainChecksum = r.plainChecksum;
        e.storedChecksum = r.storedChecksum;
        e.dataOffset = r.dataOffset;
        return e;
    }

    // The whole save sequence; on success the entries become stored ones.
    int save(DLArchiveSettings s, const std::string& target, std::vector<DLArchiveEntry>& entries,
             const std::string& xml = kXml) {
        DLArchive ar(s);
        const fs::path t(target);
        int rc = DL_OK;
        // Archives never saved before skip the existence check for the old file.
        if (!s.neverSaved)
            rc = ar.checkExists(s.folder, s.fileName);
        if (rc == DL_OK)
            rc = ar.setPath(DLString(t.parent_path().string().c_str()),
                            DLString(t.filename().string().c_str()));
        if (rc == DL_OK)
            rc = ar.createTempFile();
        if (rc == DL_OK)
            rc = ar.writeHead();
        if (rc == DL_OK)
            rc = ar.writeData(xmlText(xml));
        std::vector<DLArchiveRecord> written;
        if (rc == DL_OK)
            rc = ar.writeFiles(entries, written);
        if (rc == DL_OK)
            rc = ar.commit();
        // On failure the entries are left as they were, so the caller's vector still describes the
        // old archive.
        if (rc != DL_OK)
            return rc;
        std::vector<DLArchiveEntry> kept;
        size_t w = 0;
        for (auto& e : entries) {
            // Entries in state 3 get no record, so w advances only for kept entries. The writer
            // must return records in entry order, which the id check confirms.
            if (e.state == 3)
                continue;
            EXPECT_EQ(written[w].id, e.id);
            kept.push_back(stored(e, written[w++]));
        }
        entries = kept;
        return DL_OK;
    }

    // The fixture's password and storedPassword are copied when this is called, so a test sets
    // them first.
    DLArchiveSettings at(const std::string& target, bool neverSaved = false) {
        DLArchiveSettings s;
        const fs::path t(target);
        s.folder = DLString(t.parent_path().string().c_str());
        s.fileName = DLString(t.filename().string().c_str());
        s.neverSaved = neverSaved;
        s.password = password;
        s.storedPassword = storedPassword;
        return s;
    }

    std::set<int> encipheredIds(const std::vector<DLArchiveEntry>& entries) {
        std::set<int> ids;
        for (const auto& e : entries)
            if (e.encrypted)
                ids.insert(e.id);
        return ids;
    }

    // Everything checked by the independent reader; contents must match.
    IndependentArchiveReader::Result
    verify(const std::string& path, const std::vector<DLArchiveEntry>& entries, const std::u16string& pw) {
        // The reader is told which ids are enciphered (any nonzero encrypted value) so it
        // deciphers only those, with pw.
        auto r = IndependentArchiveReader::readFile(path, encipheredIds(entries), pw);
        EXPECT_TRUE(r.ok()) << r.error;
        if (!r.ok())
            return r;
        EXPECT_EQ(r.records.size(), entries.size());
        for (size_t i = 0; i < r.records.size() && i < entries.size(); ++i) {
            EXPECT_EQ(r.records[i].id, entries[i].id);
            EXPECT_TRUE(r.records[i].content == contents[entries[i].id]) << "content of " << entries[i].id;
            if (entries[i].state == 2) {
                // For a stored entry the chunks start 135 bytes after the record's header offset,
                // and the stored size must agree with the reader's.
                EXPECT_EQ(r.records[i].headerOffset + 135, entries[i].dataOffset);
                EXPECT_EQ(r.records[i].storedSize, entries[i].storedSize);
            }
        }
        return r;
    }

    std::vector<std::string> folderListing(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir, srcDir, archDir;
    std::map<int, Bytes> contents;
    DLString password, storedPassword;
};

// ------------------------------------------------------------------ layout

TEST_F(ArchiveTest, LayoutGoldens) {
    struct Case {
        const char* what;
        size_t size;
        int encrypted;
        std::vector<int32_t> pieces;
        int32_t storedSize; // -1: not fixed
    };
    // Expected piece sizes: 120000 bytes split into 50000, 50000 and 20000. A content that fills
    // its last piece exactly (50000 or 100000) is followed by an empty piece. Empty content is one
    // piece of 0, stored in 12 bytes plain or 20 enciphered.
    const Case cases[] = {
        {"empty plain", 0, 0, {0}, 12},
        {"empty enciphered", 0, 1, {0}, 20},
        {"one piece short", 1234, 0, {1234}, -1},
        {"exactly one piece", 50000, 1, {50000, 0}, -1},
        {"two pieces", 100000, 0, {50000, 50000, 0}, -1},
        {"two and a bit", 120000, 2, {50000, 50000, 20000}, -1},
    };
    password = u"secret";
    std::vector<DLArchiveEntry> entries;
    int id = 600000001;
    for (const auto& c : cases)
        entries.push_back(newFile(id++, mixedBytes(c.size, static_cast<unsigned>(c.size)), c.encrypted));
    const std::string target = (archDir / "a.arch").string();
    ASSERT_EQ(save(at(target, true), target, entries), DL_OK);
    const auto r = verify(target, entries, u"secret");
    ASSERT_TRUE(r.ok());
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(r.records[i].pieceSizes, cases[i].pieces);
        if (cases[i].storedSize >= 0) {
            EXPECT_EQ(r.records[i].storedSize, cases[i].storedSize);
        }
        if (cases[i].size == 0) {
            // Empty content has an Adler-32 of 1, the checksum's starting value.
            EXPECT_EQ(r.records[i].plainChecksum, 1u);
        }
    }
    // Records follow the data block directly and nothing follows them.
    EXPECT_EQ(r.records[0].headerOffset, 281 + r.compressedSize);
}

TEST_F(ArchiveTest, ArchiveWithoutFilesIsHeaderAndDataBlock) {
    const std::string target = (archDir / "a.arch").string();
    std::vector<DLArchiveEntry> none;
    ASSERT_EQ(save(at(target, true), target, none), DL_OK);
    const auto r = verify(target, none, u"");
    // A file with no records is the header (281 bytes) plus the compressed data block, with
    // nothing after it.
    EXPECT_EQ(fs::file_size(target), 281u + static_cast<uintmax_t>(r.compressedSize));
    EXPECT_EQ(r.xml, kXml);
    // A new archive gets 0600.
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ArchiveTest, HeaderSumsAreTheSignedVariant) {
    // The escaped bytes are all above 0x7F. Summing them as signed chars therefore gives a
    // different checksum from zlib's adler32, and the file must hold the signed one.
    const std::string xml = "<data name=\"Gr\xc3\xbc\xc3\x9f\x65 \xe2\x82\xac\"/>";
    const std::string target = (archDir / "a.arch").string();
    std::vector<DLArchiveEntry> none;
    ASSERT_EQ(save(at(target, true), target, none, xml), DL_OK);
    const auto r = verify(target, none, u"");
    ASSERT_TRUE(r.ok());
    const auto* p = reinterpret_cast<const unsigned char*>(xml.data());
    // This first shows that the text really tells the two sums apart, so the next check means
    // something.
    EXPECT_NE(r.plainChecksum, static_cast<uint32_t>(adler32(1, p, static_cast<uInt>(xml.size()))));
    EXPECT_EQ(r.plainChecksum, IndependentArchiveReader::signedAdler(p, xml.size()));
    // A reader built without settings can still open a file that has no enciphered records.
    DLArchive reader;
    DLBuffer text;
    ASSERT_EQ(reader.open(DLString(target.c_str()), text), DL_OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.getData()), text.getSize()), xml);
}

// A data block of many read pieces: the text comes back whole, and a damaged
// block is reported by its checksum wherever the damage is, before anything
// inflate would say about it.
TEST_F(ArchiveTest, LargeDataBlockReadsBackAndItsChecksumComesFirst) {
    std::mt19937 rng(11);
    std::string value(300000, 'a');
    for (auto& ch : value)
        ch = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"[rng() % 62];
    const std::string xml = "<data name=\"" + value + "\"/>";
    const std::string target = (archDir / "large.arch").string();
    std::vector<DLArchiveEntry> none;
    ASSERT_EQ(save(at(target, true), target, none, xml), DL_OK);
    const Bytes good = IndependentArchiveReader::slurp(target);
    const size_t c = good.size() - 281;
    // More than three times 66624 bytes of compressed data, so the first-piece and last-piece
    // flips land in different reads.
    ASSERT_GT(c, 3u * 66624u); // several pieces of the reader
    struct Case {
        const char* what;
        std::function<void(Bytes&)> mutate;
        int code;
    };
    const std::vector<Case> cases = {
        {"intact", [](Bytes&) {}, DL_OK},
        {"flip in the first piece", [](Bytes& b) { b[281 + 100] ^= 0x10; }, DL_ERR_READ},
        {"flip in the last piece", [&](Bytes& b) { b[281 + c - 10] ^= 0x10; }, DL_ERR_READ},
        {"P smaller than the text",
         [](Bytes& b) {
             // Writes 100000 little-endian into the four bytes at offset 169. That is less than
             // the roughly 300012-byte text, so inflate fails and open reports DL_ERR_ZLIB rather
             // than a checksum error.
             for (int i = 0; i < 4; ++i)
                 b[169 + i] = static_cast<unsigned char>(100000 >> (8 * i));
         },
         DL_ERR_ZLIB},
    };
    const std::string bad = (archDir / "bad.arch").string();
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        Bytes b = good;
        tc.mutate(b);
        writeFile(bad, b);
        DLArchive reader;
        DLBuffer text;
        ASSERT_EQ(reader.open(DLString(bad.c_str()), text), tc.code);
        if (tc.code == DL_OK)
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.getData()), text.getSize()), xml);
        // Streamed to a parse while it is read: the same verdict, and the text.
        DLArchive streamer;
        std::string streamed;
        // The streaming overload hands a DLDataXmlStream to the callback, which pulls the text
        // 4000 bytes at a time until next stops returning XML_STREAM_MORE. open must give the same
        // code as the buffered open, and only an intact file ends in XML_STREAM_END.
        ASSERT_EQ(streamer.open(DLString(bad.c_str()),
                                [&](DLDataXmlStream& stream) {
                                    unsigned char buffer[4000];
                                    size_t got = 0;
                                    int rc = XML_STREAM_MORE;
                                    while (rc == XML_STREAM_MORE) {
                                        rc = DLDataXmlStream::next(buffer, sizeof buffer, &got, &stream);
                                        // Appended on every call, including the last, because the
                                        // final call can still carry bytes.
                                        streamed.append(reinterpret_cast<const char*>(buffer), got);
                                    }
                                    EXPECT_EQ(rc == XML_STREAM_END, tc.code == DL_OK);
                                }),
                  tc.code);
        if (tc.code == DL_OK)
            EXPECT_EQ(streamed, xml);
    }
}

// ------------------------------------------------------------------ round trips

TEST_F(ArchiveTest, SaveOpenDecodeAndResave) {
    password = u"pw\u00e9";
    // Encrypted values 0, 1 and 2 plus an empty enciphered file. encipheredIds treats both 1 and 2
    // as enciphered.
    std::vector<DLArchiveEntry> entries = {
        newFile(500000001, mixedBytes(130000, 1), 0),
        newFile(600000002, randomBytes(77777, 2), 1),
        newFile(600000003, mixedBytes(50000, 3), 2),
        newFile(600000004, Bytes(), 1),
    };
    const std::string target = (archDir / "a.arch").string();
    ASSERT_EQ(save(at(target, true), target, entries), DL_OK);
    verify(target, entries, password.view().data());

    // Reading: header, data block, index in any order, content.
    storedPassword = password;
    DLArchive reader(at(target));
    DLBuffer text;
    ASSERT_EQ(reader.open(DLString(target.c_str()), text), DL_OK);
    EXPECT_EQ(text.getSize(), static_cast<int>(kXml.size()));
    // The ids are asked for in an order other than the file's; the records come back in the order
    // asked.
    std::vector<int> ids = {600000004, 500000001, 600000003, 600000002};
    std::vector<DLArchiveRecord> records;
    ASSERT_EQ(reader.readFileIndex(ids, records), DL_OK);
    for (size_t i = 0; i < ids.size(); ++i) {
        const auto e = std::find_if(entries.begin(), entries.end(), [&](auto& x) { return x.id == ids[i]; });
        EXPECT_EQ(records[i].dataOffset, e->dataOffset);
        EXPECT_EQ(records[i].plainChecksum, e->plainChecksum);
        EXPECT_EQ(records[i].flag, 1);
    }
    for (const auto& e : entries) {
        int err = -1;
        DLBuffer b = reader.readFileData(e, err);
        ASSERT_EQ(err, DL_OK) << e.id;
        EXPECT_TRUE(Bytes(b.getData(), b.getData() + b.getSize()) == contents[e.id]) << e.id;
        const fs::path out = dir / ("export_" + std::to_string(e.id));
        // Each record is also exported to its own file, which must match the original bytes.
        ASSERT_EQ(reader.exportFile(e, DLString(out.string().c_str())), DL_OK);
        EXPECT_TRUE(IndependentArchiveReader::slurp(out.string()) == contents[e.id]);
    }

    // Second save: unchanged records are copied byte for byte, a record whose
    // enciphering changed is encoded again, a new one joins, a deleted one goes.
    const Bytes before = IndependentArchiveReader::slurp(target);
    entries[0].encrypted = 1; // plain -> enciphered: re-encoded
    entries[2].encrypted = 1; // 2 -> 1: copied unchanged
    entries[3].state = 3;     // deleted
    entries.push_back(newFile(500000005, mixedBytes(60000, 5), 0));
    // Record 1's old offset and size are kept to show the second save copied its 135 header bytes
    // and its chunks verbatim to the new offset.
    const int64_t oldOffset2 = entries[1].dataOffset;
    const int32_t oldStored2 = entries[1].storedSize;
    ASSERT_EQ(save(at(target), target, entries), DL_OK);
    // Four entries remain: one was deleted and one was added.
    ASSERT_EQ(entries.size(), 4u);
    const auto r = verify(target, entries, password.view().data());
    ASSERT_TRUE(r.ok());
    const Bytes after = IndependentArchiveReader::slurp(target);
    ASSERT_EQ(entries[1].storedSize, oldStored2);
    EXPECT_TRUE(std::equal(before.begin() + oldOffset2 - 135, before.begin() + oldOffset2 + oldStored2,
                           after.begin() + entries[1].dataOffset - 135));
    // The first chunk length of the newly enciphered record must be a multiple of 16, as the
    // hostile cases require of enciphered chunks.
    EXPECT_EQ(r.records[0].chunkLengths[0] % 16, 0); // now enciphered

    // reindexFiles reads back what the writer returned.
    std::vector<int> all;
    for (const auto& e : entries)
        all.push_back(e.id);
    DLArchive again(at(target));
    // reindexFiles reads the index of the saved file again; its offsets must equal those the
    // writer returned.
    ASSERT_EQ(again.reindexFiles(DLString(target.c_str()), all, records), DL_OK);
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(records[i].dataOffset, entries[i].dataOffset);
}

TEST_F(ArchiveTest, PasswordChangeReencodesEveryStoredFile) {
    password = u"old";
    std::vector<DLArchiveEntry> entries = {newFile(600000001, mixedBytes(70000, 1), 1),
                                           newFile(600000002, mixedBytes(10, 2), 0)};
    const std::string target = (archDir / "a.arch").string();
    ASSERT_EQ(save(at(target, true), target, entries), DL_OK);
    // The password changed while the archive was locked: the writer takes the
    // new one from newPassword and reads the old chunks with storedPassword.
    DLArchiveSettings s = at(target);
    s.password = DLString();
    s.newPassword = DLString(u"new");
    s.storedPassword = DLString(u"old");
    s.passwordChanged = true;
    // Only 600000001 is enciphered, so it is the record read with the new password. Reading it
    // with the old one must then fail.
    ASSERT_EQ(save(s, target, entries), DL_OK);
    verify(target, entries, u"new");
    EXPECT_FALSE(IndependentArchiveReader::readFile(target, {600000001}, u"old").ok());
}

TEST_F(ArchiveTest, EncipheringWithoutPasswordFailsTheRecord) {
    std::vector<DLArchiveEntry> entries = {newFile(600000001, mixedBytes(10, 1), 1)};
    const std::string target = (archDir / "a.arch").string();
    DLArchive ar(at(target, true));
    ASSERT_EQ(ar.setPath(DLString(archDir.string().c_str()), DLString(u"a.arch")), DL_OK);
    ASSERT_EQ(ar.createTempFile(), DL_OK);
    ASSERT_EQ(ar.writeHead(), DL_OK);
    ASSERT_EQ(ar.writeData(xmlText(kXml)), DL_OK);
    std::vector<DLArchiveRecord> written;
    // writeFiles returns a general code; the specific reason is somewhere in the error list, so
    // the whole list is searched.
    EXPECT_EQ(ar.writeFiles(entries, written), DL_ERR_GENERAL);
    bool saw59 = false;
    for (int i = 0; i < ar.getErrorCount(); ++i)
        saw59 |= ar.getError(i).code == DL_ERR_NO_FILE_PASSWORD;
    EXPECT_TRUE(saw59);
}

TEST_F(ArchiveTest, ProgressAndMessagePump) {
    struct Log {
        std::vector<std::pair<int, std::string>> calls;
        static int cb(void* ctx, int percent, DLString name) {
            static_cast<Log*>(ctx)->calls.emplace_back(percent, name.toUtf8());
            return 0;
        }
    };
    // Static so the captureless lambda below can count calls; it is reset because statics outlive
    // a single test.
    static int pumps = 0;
    pumps = 0;
    PlatformMessagePump::setHook([](void*) { ++pumps; });
    const std::string target = (archDir / "a.arch").string();

    // Nothing to write: one call with 100 and "".
    Log log;
    DLArchiveSettings s = at(target, true);
    s.progressCallback = &Log::cb;
    s.progressContext = &log;
    std::vector<DLArchiveEntry> none;
    ASSERT_EQ(save(s, target, none), DL_OK);
    ASSERT_EQ(log.calls.size(), 1u);
    // A save with nothing to write still reports once: 100 and an empty name.
    EXPECT_EQ(log.calls[0], std::make_pair(100, std::string()));

    // 120000 + 10 bytes: four chunks; the pump runs between the chunks of a
    // record, never after its last one.
    log.calls.clear();
    std::vector<DLArchiveEntry> entries = {newFile(600000001, mixedBytes(120000, 1)),
                                           newFile(600000002, mixedBytes(10, 2))};
    ASSERT_EQ(save(s, target, entries), DL_OK);
    // 120000 bytes make three chunks and 10 bytes one, four in all. The pump runs in the two gaps
    // inside the first record and not at all inside the second, so it runs twice.
    EXPECT_EQ(pumps, 2);
    ASSERT_FALSE(log.calls.empty());
    // Percentages must rise strictly from call to call.
    for (size_t i = 1; i < log.calls.size(); ++i)
        EXPECT_GT(log.calls[i].first, log.calls[i - 1].first);
    EXPECT_EQ(log.calls.back().first, 100);
    EXPECT_EQ(log.calls.back().second, "600000002.bin");
    PlatformMessagePump::setHook(nullptr);
}

TEST_F(ArchiveTest, ReadIntoMemoryLimitAndExportOfLargeFile) {
    std::vector<DLArchiveEntry> entries = {newFile(600000001, mixedBytes(500000, 1)),
                                           newFile(600000002, mixedBytes(500001, 2))};
    const std::string target = (archDir / "a.arch").string();
    ASSERT_EQ(save(at(target, true), target, entries), DL_OK);
    DLArchive reader(at(target));
    int err = -1;
    // 500000 bytes still come back in memory. One byte more, 500001, is refused with an empty
    // buffer and DL_ERR_FILE_TOO_LARGE.
    EXPECT_EQ(reader.readFileData(entries[0], err).getSize(), 500000);
    EXPECT_EQ(err, DL_OK);
    EXPECT_TRUE(reader.readFileData(entries[1], err).isEmpty());
    EXPECT_EQ(err, DL_ERR_FILE_TOO_LARGE);
    const fs::path out = dir / "big.bin";
    // Exporting to disk has no such limit, so the larger file still comes out whole.
    EXPECT_EQ(reader.exportFile(entries[1], DLString(out.string().c_str())), DL_OK);
    EXPECT_TRUE(IndependentArchiveReader::slurp(out.string()) == contents[600000002]);
    // Never onto the archive itself.
    const Bytes before = IndependentArchiveReader::slurp(target);
    // Exporting onto the archive's own path is refused, and the archive's bytes stay the same.
    EXPECT_EQ(reader.exportFile(entries[1], DLString(target.c_str())), DL_ERR_EXPORT);
    EXPECT_TRUE(IndependentArchiveReader::slurp(target) == before);
}

TEST_F(ArchiveTest, WrongKeyAndMissingKey) {
    password = u"right";
    std::vector<DLArchiveEntry> entries = {newFile(600000001, mixedBytes(70000, 1), 1)};
    const std::string target = (archDir / "a.arch").string();
    ASSERT_EQ(save(at(target, true), target, entries), DL_OK);
    for (const char16_t* pw : {u"wrong", u""}) {
        DLArchiveSettings s = at(target);
        s.storedPassword = DLString(pw);
        DLArchive reader(s);
        int err = -1;
        EXPECT_TRUE(reader.readFileData(entries[0], err).isEmpty());
        // A wrong or empty password either fails to decipher or yields bytes that fail to inflate.
        EXPECT_TRUE(err == DL_ERR_DECRYPT || err == DL_ERR_ZLIB) << err;
    }
}

TEST_F(ArchiveTest, FailedExportLeavesNothing) {
    std::vector<DLArchiveEntry> entries = {newFile(600000001, mixedBytes(120000, 1))};
    const std::string target = (archDir / "a.arch").string();
    ASSERT_EQ(save(at(target, true), target, entries), DL_OK);
    // Corrupt the last chunk: the export fails after writing some pieces.
    {
        std::fstream f(target, std::ios::in | std::ios::out | std::ios::binary);
        // Five bytes before the end lies in the last chunk of the only record, because records end
        // the file.
        f.seekp(-5, std::ios::end);
        f.put('\x55');
    }
    const fs::path out = dir / "out.bin";
    writeFile(out, Bytes{1, 2, 3});
    DLArchive reader(at(target));
    EXPECT_NE(reader.exportFile(entries[0], DLString(out.string().c_str())), DL_OK);
    // The existing out.bin keeps its three bytes, so a failed export replaces nothing.
    EXPECT_TRUE(IndependentArchiveReader::slurp(out.string()) == (Bytes{1, 2, 3}));
    // No temporary file is left beside out.bin.
    EXPECT_EQ(folderListing(dir).size(), 3u); // arch, src, out.bin
}

TEST_F(ArchiveTest, RecordReplacedSinceIndexIsRefused) {
    std::vector<DLArchiveEntry> entries = {newFile(600000001, mixedBytes(1000, 1)),
                                           newFile(600000002, mixedBytes(1000, 2))};
    const std::string target = (archDir / "a.arch").string();
    ASSERT_EQ(save(at(target, true), target, entries), DL_OK);
    DLArchiveEntry wrong = entries[0];
    // Pointing at another record's chunks must fail as DL_ERR_READ, while offset 0 fails as
    // DL_ERR_SEEK.
    wrong.dataOffset = entries[1].dataOffset; // another record's chunks
    DLArchive reader(at(target));
    int err = -1;
    reader.readFileData(wrong, err);
    EXPECT_EQ(err, DL_ERR_READ);
    wrong = entries[0];
    wrong.dataOffset = 0;
    reader.readFileData(wrong, err);
    EXPECT_EQ(err, DL_ERR_SEEK);
}

TEST_F(ArchiveTest, FileOfTwoGigabytesIsRefused) {
    const fs::path big = srcDir / "huge.bin";
    { std::ofstream(big).put('x'); }
    // 0x80000000 is 2^31 bytes, one more than the largest int32. The file is sparse, so it takes
    // next to no disk space.
    fs::resize_file(big, 0x80000000ull); // sparse
    DLArchiveEntry e;
    e.id = 600000001;
    e.state = 1;
    e.originalName = DLString(big.string().c_str());
    std::vector<DLArchiveEntry> entries = {e};
    const std::string target = (archDir / "a.arch").string();
    DLArchive ar(at(target, true));
    ASSERT_EQ(ar.setPath(DLString(archDir.string().c_str()), DLString(u"a.arch")), DL_OK);
    ASSERT_EQ(ar.createTempFile(), DL_OK);
    std::vector<DLArchiveRecord> written;
    EXPECT_EQ(ar.writeFiles(entries, written), DL_ERR_GENERAL);
    // The size check is the first error recorded.
    EXPECT_EQ(ar.getError(0).code, DL_ERR_FILE_TOO_LARGE);
}

// ------------------------------------------------------------------ hostile files

TEST_F(ArchiveTest, HostileFilesGetACode) {
    password = u"k";
    std::vector<DLArchiveEntry> entries = {newFile(600000001, mixedBytes(60000, 1), 0),
                                           newFile(600000002, mixedBytes(3000, 2), 1)};
    const std::string target = (archDir / "good.arch").string();
    ASSERT_EQ(save(at(target, true), target, entries), DL_OK);
    const Bytes good = IndependentArchiveReader::slurp(target);
    // The independent reader's layout gives the record header offsets and the data block size, so
    // each mutation can be aimed at a known field.
    const auto layout = IndependentArchiveReader::read(good, {600000002}, u"k");
    ASSERT_TRUE(layout.ok());
    const size_t rec0 = static_cast<size_t>(layout.records[0].headerOffset);
    const size_t rec1 = static_cast<size_t>(layout.records[1].headerOffset);
    const size_t c = static_cast<size_t>(layout.compressedSize);

    // Writes v little-endian: put32(b, 165, 0xFFFFFFF0) stores F0 FF FF FF at offsets 165 to 168.
    auto put32 = [](Bytes& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    // Where it fails: 0 open, 1 index, 2 decoding a file.
    struct Case {
        const char* what;
        std::function<void(Bytes&)> mutate;
        int stage;
        int code;
    };
    // Within a record the cases treat the first 18 bytes as its id (copying them makes a
    // duplicate), offset 18 as S, 22 as plainSize, 30 as a stored-sum byte, and 135 as the first
    // chunk length.
    const std::vector<Case> cases = {
        {"empty file", [](Bytes& b) { b.clear(); }, 0, DL_ERR_READ},
        {"shorter than the header", [](Bytes& b) { b.resize(200); }, 0, DL_ERR_READ},
        {"version 2", [](Bytes& b) { b[0] = 2; }, 0, DL_ERR_READ},
        {"C is 0", [&](Bytes& b) { put32(b, 165, 0); }, 0, DL_ERR_READ},
        {"P is 0", [&](Bytes& b) { put32(b, 169, 0); }, 0, DL_ERR_READ},
        {"C beyond the file", [&](Bytes& b) { put32(b, 165, 0x7FFFFFF0); }, 0, DL_ERR_READ},
        {"C negative", [&](Bytes& b) { put32(b, 165, 0xFFFFFFF0); }, 0, DL_ERR_READ},
        {"P is 2^31-1", [&](Bytes& b) { put32(b, 169, 0x7FFFFFFF); }, 0, DL_ERR_READ},
        {"P smaller than the text", [&](Bytes& b) { put32(b, 169, 10); }, 0, DL_ERR_ZLIB},
        {"compressed sum", [&](Bytes& b) { b[177] ^= 1; }, 0, DL_ERR_READ},
        {"plain sum", [&](Bytes& b) { b[173] ^= 1; }, 0, DL_ERR_READ},
        {"data block bit flip", [&](Bytes& b) { b[281 + c / 2] ^= 0x10; }, 0, DL_ERR_READ},
        {"unknown id", [&](Bytes& b) { b[rec0 + 16] = '9'; }, 1, DL_ERR_READ},
        {"id not digits", [&](Bytes& b) { b[rec0 + 2] = 'x'; }, 1, DL_ERR_READ},
        {"duplicate ids", [&](Bytes& b) { std::copy(&b[rec0], &b[rec0 + 18], &b[rec1]); }, 1, DL_ERR_READ},
        {"too few records", [&](Bytes& b) { b.resize(rec1 + 50); }, 1, DL_ERR_READ},
        {"S negative", [&](Bytes& b) { put32(b, rec0 + 18, 0xFFFFFFFF); }, 1, DL_ERR_READ},
        {"S beyond the file", [&](Bytes& b) { put32(b, rec1 + 18, 0x7FFFFFFF); }, 1, DL_ERR_READ},
        {"chunk length -4", [&](Bytes& b) { put32(b, rec0 + 135, 0xFFFFFFFC); }, 2, DL_ERR_READ},
        {"chunk length 0", [&](Bytes& b) { put32(b, rec0 + 135, 0); }, 2, DL_ERR_READ},
        {"chunk length 55008", [&](Bytes& b) { put32(b, rec0 + 135, 55008); }, 2, DL_ERR_READ},
        {"chunk length 2^31-1", [&](Bytes& b) { put32(b, rec0 + 135, 0x7FFFFFFF); }, 2, DL_ERR_READ},
        {"enciphered chunk not 16n", [&](Bytes& b) { put32(b, rec1 + 135, 17); }, 2, DL_ERR_READ},
        {"plainSize smaller than the content", [&](Bytes& b) { put32(b, rec0 + 22, 100); }, 2, DL_ERR_READ},
        {"plainSize larger than the content", [&](Bytes& b) { put32(b, rec0 + 22, 60001); }, 2, DL_ERR_READ},
        {"stored sum", [&](Bytes& b) { b[rec0 + 30] ^= 1; }, 2, DL_ERR_READ},
        {"chunk bit flip", [&](Bytes& b) { b[rec0 + 135 + 40] ^= 0x40; }, 2, -1},
    };
    const std::string bad = (archDir / "bad.arch").string();
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        Bytes b = good;
        tc.mutate(b);
        writeFile(bad, b);
        // Set before at(), which copies it into the reader's settings.
        storedPassword = u"k";
        DLArchive reader(at(bad));
        DLBuffer text;
        int rc = reader.open(DLString(bad.c_str()), text);
        if (tc.stage == 0) {
            EXPECT_EQ(rc, tc.code);
            continue;
        }
        ASSERT_EQ(rc, DL_OK);
        std::vector<DLArchiveRecord> records;
        rc = reader.readFileIndex({600000001, 600000002}, records);
        if (tc.stage == 1) {
            EXPECT_EQ(rc, tc.code);
            continue;
        }
        ASSERT_EQ(rc, DL_OK);
        // Decoding trusts the index, as DataLib does.
        int failures = 0;
        for (size_t i = 0; i < 2; ++i) {
            DLArchiveEntry e = stored(entries[i], records[i]);
            // stored() copies storedEncryption from encrypted, so it is set here by position: the
            // second record is the enciphered one.
            e.storedEncryption = i == 1 ? 1 : 0;
            int err = 0;
            reader.readFileData(e, err);
            const int exported = reader.exportFile(e, DLString((dir / "x.bin").string().c_str()));
            // Reading into memory and exporting must fail or succeed together.
            EXPECT_EQ(err == DL_OK, exported == DL_OK);
            if (err != DL_OK) {
                ++failures;
                if (tc.code >= 0) {
                    EXPECT_EQ(err, tc.code);
                }
            }
        }
        // Each mutation damages one record, so exactly one of the two fails to decode.
        EXPECT_EQ(failures, 1);
    }
}

// ------------------------------------------------------------------ failures while saving

struct FailAt {
    static inline int countdown = -1; // fail when it reaches 0
    static inline int calls = 0;
    // Counts every step except the folder sync. With countdown i, the (i+1)th counted step fails:
    // countdown 2 passes two calls (2 to 1, then 1 to 0) and fails the third. After that countdown
    // is -1 and nothing else fails.
    static bool hook(PlatformAtomicFile::Step step, void*) {
        if (step == PlatformAtomicFile::StepSyncFolder)
            return false; // not an error by design
        ++calls;
        return countdown >= 0 && countdown-- == 0;
    }
};

TEST_F(ArchiveTest, EveryFailedStepLeavesTheOldArchive) {
    password = u"pw";
    std::vector<DLArchiveEntry> entries = {newFile(600000001, mixedBytes(120000, 1), 1),
                                           newFile(600000002, mixedBytes(5000, 2), 0)};
    const std::string target = (archDir / "a.arch").string();
    ASSERT_EQ(save(at(target, true), target, entries), DL_OK);
    ::chmod(target.c_str(), 0640);
    const Bytes old = IndependentArchiveReader::slurp(target);
    const auto listing = folderListing(archDir);

    // The next save copies one record, re-encodes another and adds a third.
    std::vector<DLArchiveEntry> next = entries;
    next[1].encrypted = 1;
    next.push_back(newFile(500000003, mixedBytes(80000, 3), 0));
    storedPassword = password;

    FailAt::countdown = -1;
    FailAt::calls = 0;
    PlatformAtomicFile::setFailureHook(&FailAt::hook);
    {
        // A dry run on a copy with no failure set counts the hook calls, which gives the number of
        // failing points to try.
        std::vector<DLArchiveEntry> probe = next;
        const fs::path other = dir / "probe";
        fs::create_directories(other);
        fs::copy_file(target, other / "a.arch");
        ASSERT_EQ(save(at((other / "a.arch").string()), (other / "a.arch").string(), probe), DL_OK);
    }
    const int points = FailAt::calls;
    ASSERT_GT(points, 8);
    // Each attempt fails at a different step. The old bytes and the folder listing must be
    // unchanged, so no temporary file is left either.
    for (int i = 0; i < points; ++i) {
        SCOPED_TRACE("failing point " + std::to_string(i));
        FailAt::countdown = i;
        std::vector<DLArchiveEntry> attempt = next;
        EXPECT_NE(save(at(target), target, attempt), DL_OK);
        EXPECT_TRUE(IndependentArchiveReader::slurp(target) == old);
        EXPECT_EQ(folderListing(archDir), listing);
    }
    PlatformAtomicFile::setFailureHook(nullptr);

    // Then a save that works, keeping the replaced file's permissions.
    ASSERT_EQ(save(at(target), target, next), DL_OK);
    verify(target, next, u"pw");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(ArchiveTest, MissingSourceAndUnwritableFolder) {
    std::vector<DLArchiveEntry> entries = {newFile(600000001, mixedBytes(1000, 1))};
    const std::string target = (archDir / "a.arch").string();
    ASSERT_EQ(save(at(target, true), target, entries), DL_OK);
    const Bytes old = IndependentArchiveReader::slurp(target);

    std::vector<DLArchiveEntry> next = entries;
    next.push_back(newFile(600000002, mixedBytes(1000, 2)));
    // The source is removed after the entry was made, so writeFiles fails when it reads it.
    fs::remove(srcDir / "600000002.bin");
    std::vector<DLArchiveEntry> attempt = next;
    EXPECT_EQ(save(at(target), target, attempt), DL_ERR_GENERAL);
    EXPECT_TRUE(IndependentArchiveReader::slurp(target) == old);
    EXPECT_EQ(folderListing(archDir), std::vector<std::string>{"a.arch"});

    // A folder that cannot hold a new file: a path through a regular file,
    // and (where permissions apply) a read-only folder.
    const fs::path notFolder = dir / "plainfile";
    writeFile(notFolder, Bytes{1});
    attempt = entries;
    // A target folder that is really a regular file fails when the temporary file is created.
    EXPECT_EQ(save(at(target), (notFolder / "x.arch").string(), attempt), DL_ERR_TEMP_FILE);
    // Root ignores folder permissions, so the read-only case runs only for other users.
    if (geteuid() != 0) {
        fs::permissions(archDir, fs::perms::owner_read | fs::perms::owner_exec);
        attempt = entries;
        EXPECT_NE(save(at(target), target, attempt), DL_OK);
        fs::permissions(archDir, fs::perms::owner_all);
        EXPECT_TRUE(IndependentArchiveReader::slurp(target) == old);
    }
    // A new target that cannot be written leaves no empty file behind.
    attempt = entries;
    const std::string fresh = (archDir / "new.arch").string();
    // After the first save entries[0] is a stored record, so offset 0 makes copying it from the
    // old file fail.
    entries[0].dataOffset = 0; // forces a failure in the record
    attempt = entries;
    EXPECT_NE(save(at(target), fresh, attempt), DL_OK);
    EXPECT_FALSE(fs::exists(fresh));
}

// Failure hooks that a killed child runs: one records the steps of a save,
// the other stops the save at one of them, tells the parent and waits there
// for the kill.
struct SaveSteps {
    static inline std::vector<PlatformAtomicFile::Step> seen;
    static bool record(PlatformAtomicFile::Step step, void*) {
        seen.push_back(step);
        return false;
    }
    static inline int countdown = -1;
    static inline int pipeFd = -1;
    // Counts all steps, the folder sync included. When the count reaches zero it tells the parent
    // with 's' and then pauses forever, so the kill lands at exactly that step.
    static bool stop(PlatformAtomicFile::Step, void*) {
        if (countdown-- == 0) {
            const char c = 's';
            (void)!::write(pipeFd, &c, 1);
            for (;;)
                ::pause();
        }
        return false;
    }
};

TEST_F(ArchiveTest, KilledSavesLeaveOldOrNewArchive) {
    // Two versions of one archive, saved by a child process that is killed;
    // the file must always be one of them, whole. Half of the rounds stop the
    // child at a known step of its save and kill it there; the other half
    // kill it at a random moment while it saves over and over.
    password = u"pw";
    std::vector<DLArchiveEntry> a = {newFile(600000001, mixedBytes(400000, 1), 1)};
    std::vector<DLArchiveEntry> b = {newFile(600000002, mixedBytes(300000, 2), 0),
                                     newFile(600000003, randomBytes(200000, 3), 0)};
    const std::string target = (archDir / "a.arch").string();
    // Each save resets the entries to new ones with no offset and treats the archive as never
    // saved, so both versions are rebuilt from the sources and do not depend on the file already
    // there. The text ends in A or B to tell them apart.
    auto saveVersion = [&](bool second) {
        std::vector<DLArchiveEntry> entries = second ? b : a;
        for (auto& e : entries) {
            e.state = 1;
            e.dataOffset = 0;
        }
        return save(at(target, true), target, entries, kXml + (second ? "B" : "A"));
    };
    std::vector<PlatformAtomicFile::Step> steps[2]; // of saving A, of saving B
    Bytes versions[2];
    // Each version is saved once to record its steps and to keep its bytes as one of the two
    // allowed outcomes.
    for (int v = 0; v < 2; ++v) {
        SaveSteps::seen.clear();
        PlatformAtomicFile::setFailureHook(&SaveSteps::record);
        ASSERT_EQ(saveVersion(v == 1), DL_OK);
        PlatformAtomicFile::setFailureHook(nullptr);
        steps[v] = SaveSteps::seen;
        ASSERT_GT(steps[v].size(), 4u);
        // The folder sync must be the last step recorded, the only one after the rename.
        ASSERT_EQ(steps[v].back(), PlatformAtomicFile::StepSyncFolder);
        versions[v] = IndependentArchiveReader::slurp(target);
    }
    const Bytes& versionA = versions[0];
    const Bytes& versionB = versions[1];

    std::mt19937 rng(7);
    int stoppedWhileWriting = 0;
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // round % 4 runs stop-at-B, random, stop-at-A, random, so stopped rounds alternate between
        // the versions.
        const bool stopped = round % 2 == 0;
        const bool second = round % 4 < 2; // the version a stopped child saves
        const size_t stopStep = rng() % steps[second].size();
        const Bytes before = IndependentArchiveReader::slurp(target);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            if (stopped) {
                SaveSteps::countdown = static_cast<int>(stopStep);
                SaveSteps::pipeFd = fds[1];
                PlatformAtomicFile::setFailureHook(&SaveSteps::stop);
                saveVersion(second);
                // 'x' means the save finished without stopping; the parent then fails, since it
                // expects 's'.
                const char c = 'x'; // the save ran to its end without stopping
                (void)!::write(fds[1], &c, 1);
                ::_exit(1);
            }
            // In random rounds the child says 'g' and then saves A and B in turn until it is
            // killed.
            const char c = 'g';
            (void)!::write(fds[1], &c, 1);
            for (int i = 0;; ++i)
                saveVersion(i % 2);
        }
        ::close(fds[1]);
        // The parent waits for the child to reach its point, however slow
        // the machine; only then does the kill land.
        char c = 0;
        ssize_t got;
        // The read is retried when a signal interrupts it; it returns once the child has written
        // its byte.
        while ((got = ::read(fds[0], &c, 1)) < 0 && errno == EINTR) {
        }
        ::close(fds[0]);
        if (!stopped)
            usleep(rng() % 30000);
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        ASSERT_EQ(got, 1);
        ASSERT_EQ(c, stopped ? 's' : 'g');

        const Bytes now = IndependentArchiveReader::slurp(target);
        // Whatever the moment of the kill, the file must be one version byte for byte, and it must
        // open.
        ASSERT_TRUE(now == versionA || now == versionB);
        DLArchive reader;
        DLBuffer text;
        EXPECT_EQ(reader.open(DLString(target.c_str()), text), DL_OK);
        // Stray files are counted and removed so the next round starts from a clean folder.
        int strays = 0;
        for (const auto& name : folderListing(archDir))
            if (name != "a.arch") {
                ++strays;
                fs::remove(archDir / name);
            }
        if (stopped) {
            // Before the rename the old file stays and the new one lies
            // beside it (once created); after it the new file is in place.
            const PlatformAtomicFile::Step at = steps[second][stopStep];
            const bool renamed = at == PlatformAtomicFile::StepSyncFolder;
            EXPECT_TRUE(now == (renamed ? (second ? versionB : versionA) : before)) << "step " << stopStep;
            // A child stopped at StepCreate has not yet made its temporary file, so it leaves no
            // stray.
            EXPECT_EQ(strays, renamed || at == PlatformAtomicFile::StepCreate ? 0 : 1) << "step " << stopStep;
            if (at == PlatformAtomicFile::StepWrite)
                ++stoppedWhileWriting;
        }
    }
    // At least one stopped round must have landed during StepWrite, so the check covers a
    // half-written temporary file.
    EXPECT_GT(stoppedWhileWriting, 0);
}

} // namespace

namespace {
TEST_F(ArchiveTest, FileRecordsTakeTheWrittenValuesOnlyWhenAsked) {
    File file;
    file.setId(600000009);
    const Bytes content = mixedBytes(70000, 9);
    const fs::path src = srcDir / "pic.bin";
    writeFile(src, content);
    file.originalName = DLString(src.string().c_str());
    file.state = File::STATE_NEW;
    file.plainSize = static_cast<int32_t>(content.size());

    const std::string target = (archDir / "a.arch").string();
    // The entry is made from the File record; the writer works only on the entry.
    std::vector<DLArchiveEntry> entries = {DLArchive::entryOf(file)};
    DLArchive ar(at(target, true));
    ASSERT_EQ(ar.setPath(DLString(archDir.string().c_str()), DLString(u"a.arch")), DL_OK);
    ASSERT_EQ(ar.createTempFile(), DL_OK);
    ASSERT_EQ(ar.writeHead(), DL_OK);
    ASSERT_EQ(ar.writeData(xmlText(kXml)), DL_OK);
    std::vector<DLArchiveRecord> written;
    ASSERT_EQ(ar.writeFiles(entries, written), DL_OK);
    EXPECT_EQ(file.state, File::STATE_NEW); // the writer changes no record
    ASSERT_EQ(ar.commit(), DL_OK);
    // applyRecord is called after commit, so the File record takes the written offset and state
    // only once the file is in place.
    DLArchive::applyRecord(written[0], file);
    EXPECT_EQ(file.state, File::STATE_STORED);
    EXPECT_EQ(file.dataOffset, written[0].dataOffset);

    DLArchive reader(at(target));
    int err = -1;
    // A fresh entry from the updated File is enough to read the content back.
    DLBuffer b = reader.readFileData(DLArchive::entryOf(file), err);
    ASSERT_EQ(err, DL_OK);
    EXPECT_TRUE(Bytes(b.getData(), b.getData() + b.getSize()) == content);
}
} // namespace
