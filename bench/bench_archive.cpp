// Saving, opening, re-encoding and exporting an archive of 10,000 items with
// about 200 MB of attached files (half in encrypted items; half of the bytes
// compress, half are random), against the raw pipeline measured in the same
// run on the same bytes: file read, zlib compress2/uncompress at the same
// levels, OpenSSL AES-256-CBC, file write with the same fsyncs. Prints each
// phase's throughput, the ratio ours / raw, and the phase's peak resident
// memory (which must not grow with the attachments: everything streams).
#include "DLArchive.h"
#include "DLChecksum.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<unsigned char>;

namespace {

// kItems sizes data.xml and kFiles the attachments; kPiece is the 50,000-byte piece that the raw
// pipeline reads, compresses and enciphers at a time, and also the copy buffer of phase 3.
constexpr int kItems = 10000;
constexpr int kFiles = 400;
constexpr size_t kPiece = 50000;

// Peak resident memory since the last reset, in MB (Linux: VmHWM, reset by
// writing 5 to clear_refs).
void resetPeak() {
    // If clear_refs cannot be opened, nothing is reset, and peakMb then reports the high-water
    // mark since the process began, so a phase peak can only look larger.
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}
// Scans every line of /proc/self/status and keeps the number after VmHWM:, in kB. With no such
// line or no file it returns 0; 'VmHWM:   20480 kB' gives 20.0.
double peakMb() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    double kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kb = std::atof(line + 6);
    std::fclose(f);
    return kb / 1024.0;
}
// Same scan as peakMb but for VmRSS, the resident size now rather than the peak; it gives the base
// figures, not the phase peaks.
double currentMb() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    double kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmRSS:", 6) == 0)
            kb = std::atof(line + 6);
    std::fclose(f);
    return kb / 1024.0;
}

// Both fields start at 1e30 so that the first measured round always replaces them under std::min
// in measure.
struct Time {
    double wall = 1e30;
    double cpu = 1e30;
};

// User plus system CPU time of the whole process, so work on any of its threads counts.
double cpuSeconds() {
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs work once and returns its elapsed steady-clock time and the CPU time the process spent
// during it.
Time seconds(const std::function<void()>& work) {
    const auto t = Clock::now();
    const double c = cpuSeconds();
    work();
    return {std::chrono::duration<double>(Clock::now() - t).count(), cpuSeconds() - c};
}

// The machine may be shared: both sides run in turns, three times, and each
// keeps its best wall and CPU time.
void measure(const std::function<void()>& ours, const std::function<void()>& raw, Time& bestOurs,
             Time& bestRaw, double& peak, int rounds = 3) {
    for (int i = 0; i < rounds; ++i) {
        // Only our side is tracked: the reset comes before ours and the reading right after it, so
        // the raw side's memory never enters peak.
        resetPeak();
        const Time o = seconds(ours);
        peak = std::max(peak, peakMb());
        const Time r = seconds(raw);
        // Wall and CPU minima are taken independently, so the best wall time and the best CPU time
        // may come from different rounds.
        bestOurs = {std::min(bestOurs.wall, o.wall), std::min(bestOurs.cpu, o.cpu)};
        bestRaw = {std::min(bestRaw.wall, r.wall), std::min(bestRaw.cpu, r.cpu)};
    }
}

// Fills exactly n bytes from a xorshift state seeded per file, so every run writes the same files;
// compressible output is whole words from the table, random output the eight bytes of each state.
void fill(Bytes& b, size_t n, uint64_t seed, bool compressible) {
    b.resize(n);
    // Adding 1 keeps the state nonzero for seed 0 (x becomes 1); a zero state would stay zero
    // under the shifts below.
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    static const char* words[] = {"account ", "balance ",    "transfer ", "Quorvane ", "policy ",
                                  "number ",  "2024-05-01 ", "card ",     "expiry ",   "holder "};
    size_t i = 0;
    while (i < n) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        if (compressible) {
            const char* w = words[x % 10];
            // The check on i cuts the last word short, so the buffer ends at exactly n bytes.
            for (size_t k = 0; w[k] && i < n; ++k)
                b[i++] = static_cast<unsigned char>(w[k]);
        } else {
            for (int k = 0; k < 8 && i < n; ++k)
                b[i++] = static_cast<unsigned char>(x >> (8 * k));
        }
    }
}

// Builds data.xml from kItems item elements, each with an id counting up from 300000000 and two
// values, so its size grows linearly with kItems.
std::string dataXml() {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<data><items>";
    for (int i = 0; i < kItems; ++i)
        s += "<item id=\"" + std::to_string(300000000 + i) + "\" name=\"Item number " + std::to_string(i) +
             "\" form=\"100000001\"><value field=\"1\">Some text of the item " + std::to_string(i * 7) +
             "</value><value field=\"2\">another value</value></item>";
    s += "</items></data>";
    return s;
}

// Flushes stdio's buffer before fsync so that the bytes are in the kernel when synced; returns
// false if either the sync or the close fails.
bool syncAndClose(FILE* f) {
    std::fflush(f);
    const bool ok = fsync(fileno(f)) == 0;
    return std::fclose(f) == 0 && ok;
}

// AES-256-CBC with a zero vector and PKCS#7, one chunk.
int aesChunk(EVP_CIPHER_CTX* ctx, const unsigned char* key, bool enc, const unsigned char* in, int n,
             unsigned char* out) {
    // The vector is zeroed and the cipher set up again on each call, so every chunk is enciphered
    // on its own and can be deciphered without the chunks before it.
    unsigned char iv[16] = {};
    int a = 0, b = 0;
    if (enc) {
        EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key, iv);
        EVP_EncryptUpdate(ctx, out, &a, in, n);
        EVP_EncryptFinal_ex(ctx, out + a, &b);
    } else {
        EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key, iv);
        EVP_DecryptUpdate(ctx, out, &a, in, n);
        EVP_DecryptFinal_ex(ctx, out + a, &b);
    }
    // Enciphering adds PKCS#7 padding: 50,000 input bytes, a whole number of blocks, give 50,016
    // output bytes.
    return a + b;
}

// The reference pipeline: one cipher context, a fixed key and buffers that are reused, so the
// timed loops allocate nothing.
struct Raw {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    unsigned char key[32];
    // zipped leaves room above kPiece for deflate growth on random pieces, and cipher one AES
    // block more; decode reuses cipher for the chunk it reads and zipped for the deciphered one.
    Bytes piece = Bytes(kPiece), zipped = Bytes(55100), cipher = Bytes(55200), plain = Bytes(kPiece);
    Raw() {
        for (int i = 0; i < 32; ++i)
            key[i] = static_cast<unsigned char>(i + 0x20);
    }
    ~Raw() { EVP_CIPHER_CTX_free(ctx); }

    // Pieces of a file -> deflate level 1 -> AES when enciphered -> one output file.
    void encodeFile(const std::string& src, bool enc, FILE* out) {
        FILE* in = std::fopen(src.c_str(), "rb");
        for (;;) {
            // A file whose size is a multiple of kPiece ends with a read of 0 bytes, which still
            // writes one chunk before the loop stops.
            const size_t n = std::fread(piece.data(), 1, kPiece, in);
            uLongf z = zipped.size();
            compress2(zipped.data(), &z, piece.data(), n, 1);
            const unsigned char* w = zipped.data();
            int len = static_cast<int>(z);
            if (enc) {
                len = aesChunk(ctx, key, true, zipped.data(), len, cipher.data());
                w = cipher.data();
            }
            // Each chunk is prefixed with its length as a native 4-byte int, which decode reads
            // back the same way.
            std::fwrite(&len, 4, 1, out);
            std::fwrite(w, 1, static_cast<size_t>(len), out);
            if (n < kPiece)
                break;
        }
        std::fclose(in);
    }
    // Chunks of one record -> AES -> inflate -> callback.
    void decode(FILE* in, int64_t stored, bool enc,
                const std::function<void(const unsigned char*, size_t)>& out) {
        // stored counts the 4-byte prefixes as well as the chunk bytes, as rawEncodeAll measures
        // it, so it reaches 0 right after the record's last chunk.
        while (stored > 0) {
            int len = 0;
            std::fread(&len, 4, 1, in);
            std::fread(cipher.data(), 1, static_cast<size_t>(len), in);
            stored -= 4 + len;
            const unsigned char* z = cipher.data();
            int zl = len;
            if (enc) {
                zl = aesChunk(ctx, key, false, cipher.data(), len, zipped.data());
                z = zipped.data();
            }
            // n starts at the buffer size and uncompress sets it to the bytes produced; no chunk
            // holds more than kPiece plain bytes.
            uLongf n = kPiece;
            uncompress(plain.data(), &n, z, static_cast<uLong>(zl));
            out(plain.data(), n);
        }
    }
};

// Both sides are divided into the same byte count; each ratio is raw time over ours, so above 1
// means ours is faster. Ours 2 s and raw 1 s on 200 MB give 100 and 200 MB/s and a ratio of 0.50.
void line(const char* phase, double bytes, const Time& ours, const Time& raw, double peak) {
    std::printf("%-32s %7.1f MB/s  raw %7.1f MB/s  ratio %.2f | CPU %7.1f / %7.1f MB/s  ratio %.2f | peak "
                "RSS %5.1f MB\n",
                phase, bytes / ours.wall / 1e6, bytes / raw.wall / 1e6, raw.wall / ours.wall,
                bytes / ours.cpu / 1e6, bytes / raw.cpu / 1e6, raw.cpu / ours.cpu, peak);
}

} // namespace

int main(int argc, char** argv) {
    // An optional first argument picks the working folder; it is emptied first and removed again
    // at the end.
    const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "qv_bench_archive";
    fs::remove_all(dir);
    fs::create_directories(dir / "src");
    fs::create_directories(dir / "export");

    // Attachments: 400 files of 100 KB to 900 KB (about 200 MB), every other
    // one in an encrypted item, every other pair random.
    std::vector<DLArchiveEntry> entries;
    double totalBytes = 0;
    {
        // b is reused for every file, so only the current file's bytes are held at once.
        Bytes b;
        std::mt19937 rng(5);
        for (int i = 0; i < kFiles; ++i) {
            // Sizes run from 100,000 to 900,000 bytes. Files 0 and 1 are compressible, 2 and 3
            // random, 4 and 5 compressible again, and each odd index is encrypted.
            const size_t n = 100000 + (rng() % 800001);
            fill(b, n, static_cast<uint64_t>(i), (i / 2) % 2 == 0);
            const std::string p = (dir / "src" / (std::string("f") + std::to_string(i))).string();
            std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), n);
            DLArchiveEntry e;
            e.id = 600000000 + i;
            // Every save from disk starts from state 1; save sets state 2 and the stored fields
            // once the record is written.
            e.state = 1;
            e.encrypted = i % 2;
            e.plainSize = static_cast<int32_t>(n);
            e.name = DLString((std::string("f") + std::to_string(i)).c_str());
            e.originalName = DLString(p.c_str());
            entries.push_back(e);
            totalBytes += static_cast<double>(n);
        }
    }
    const std::string xml = dataXml();
    DLGrowableBuffer text(10000, 10000);
    // rawWriteHead compresses the same xml.size() - 1 bytes, so both sides handle the same data
    // block.
    text.append(xml.data(), static_cast<int>(xml.size()) - 1);
    const std::string archive = (dir / "a.arch").string();
    std::printf("archive: %d items (data.xml %.1f MB), %d attached files, %.1f MB; base RSS %.1f MB\n",
                kItems, xml.size() / 1e6, kFiles, totalBytes / 1e6, currentMb());

    DLArchiveSettings settings;
    settings.folder = DLString(dir.string().c_str());
    settings.fileName = DLString(u"a.arch");
    settings.password = DLString(u"benchmark");
    // Equal passwords are the unchanged case that phase 3 uses; phase 4 sets the two apart.
    settings.storedPassword = settings.password;

    // The archive file as last saved, held open as the library holds it:
    // stored records are read through it.
    PlatformHeldFile held;
    // Takes settings by value so that each phase can pass its own; each step runs only while rc is
    // 0, so the first failing step skips the rest and the program exits.
    auto save = [&](DLArchiveSettings s, std::vector<DLArchiveEntry>& list) {
        DLArchive ar(s);
        std::vector<DLArchiveRecord> written;
        int rc = ar.setPath(s.folder, s.fileName);
        rc = rc ? rc : ar.createTempFile();
        rc = rc ? rc : ar.writeHead();
        rc = rc ? rc : ar.writeData(text);
        rc = rc ? rc : ar.writeFiles(list, written);
        rc = rc ? rc : ar.commit();
        if (rc != 0) {
            std::fprintf(stderr, "save failed: %d\n", rc);
            std::exit(1);
        }
        // Holding the committed file replaces the previously held one, and its descriptor goes
        // into the shared settings that every later DLArchive built from them uses.
        held.reset(ar.releaseWrittenFile());
        settings.archiveFd = held.fd();
        // written is read by index against list, so each record is paired with the entry at the
        // same position.
        for (size_t i = 0; i < list.size(); ++i) {
            auto& e = list[i];
            e.state = 2;
            e.storedEncryption = e.encrypted;
            e.storedSize = written[i].storedSize;
            e.plainSize = written[i].plainSize;
            e.plainChecksum = written[i].plainChecksum;
            e.storedChecksum = written[i].storedChecksum;
            e.dataOffset = written[i].dataOffset;
        }
    };
    Raw raw;
    // The raw pipeline keeps its own file and offsets (its key is not the archive's).
    struct RawRecord {
        int64_t offset = 0;
        int64_t stored = 0;
        bool enc = false;
    };
    std::vector<RawRecord> rawRecords(entries.size());
    const std::string rawPath = (dir / "raw.bin").string();
    const std::string rawPath2 = (dir / "raw2.bin").string();
    // Writes the data block at zlib level 6 into a buffer of compressBound size, so compress2
    // always has room.
    auto rawWriteHead = [&](FILE* out) {
        uLongf z = compressBound(xml.size());
        Bytes block(z);
        compress2(block.data(), &z, reinterpret_cast<const unsigned char*>(xml.data()), xml.size() - 1, 6);
        std::fwrite(block.data(), 1, z, out);
    };
    // Builds one complete raw file: the data block, then for each entry a 135-byte placeholder and
    // the record that one writes. rawRecords is replaced only at the end, so one can still read
    // the previous offsets meanwhile.
    auto rawEncodeAll = [&](const std::function<void(size_t, FILE*)>& one, const std::string& target) {
        FILE* out = std::fopen(target.c_str(), "wb");
        rawWriteHead(out);
        std::vector<RawRecord> next(entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            // The bytes only fill the room; offset is taken after them, so each header lies at
            // offset - 135, the layout the open phase assumes for the archive's records.
            std::fwrite(raw.piece.data(), 1, 135, out); // the record header's room
            next[i].offset = ftello(out);
            next[i].enc = entries[i].encrypted != 0;
            one(i, out);
            next[i].stored = ftello(out) - next[i].offset;
        }
        syncAndClose(out);
        rawRecords = next;
    };
    // Entries as they were before any save, all in state 1; phase 1 restores them each round so
    // that every round reads all attachments from disk again.
    const std::vector<DLArchiveEntry> fresh = entries;
    Time ours, rawTime;
    double peak = 0;

    // 1. Save: every attachment from disk.
    DLArchiveSettings first = settings;
    // neverSaved is set only in this copy; the later phases use settings, which carries the
    // descriptor of the last saved file.
    first.neverSaved = true;
    measure(
        [&] {
            entries = fresh;
            save(first, entries);
        },
        [&] {
            rawEncodeAll(
                [&](size_t i, FILE* out) {
                    raw.encodeFile(fresh[i].originalName.toUtf8(), fresh[i].encrypted, out);
                },
                rawPath);
        },
        ours, rawTime, peak);
    line("save (from disk)", totalBytes, ours, rawTime, peak);

    // 2. Open: header, data block, index.
    std::vector<int> ids;
    for (const auto& e : entries)
        ids.push_back(e.id);
    // Times and peak are reset for each phase, since measure only ever lowers a Time and raises
    // peak.
    ours = rawTime = Time();
    peak = 0;
    measure(
        [&] {
            DLArchive ar(settings);
            DLBuffer t;
            std::vector<DLArchiveRecord> records;
            if (ar.open(DLString(archive.c_str()), t) != 0 || ar.readFileIndex(ids, records) != 0)
                std::exit(2);
        },
        [&] {
            // The raw open reads a fixed-size header, takes the compressed and plain sizes of the
            // data block from it, inflates the block and reads each record's 135-byte header.
            FILE* in = std::fopen(archive.c_str(), "rb");
            unsigned char h[281];
            std::fread(h, 1, 281, in);
            int32_t c, p;
            std::memcpy(&c, h + 165, 4);
            std::memcpy(&p, h + 169, 4);
            Bytes block(static_cast<size_t>(c)), plain(static_cast<size_t>(p));
            std::fread(block.data(), 1, block.size(), in);
            uLongf n = plain.size();
            uncompress(plain.data(), &n, block.data(), block.size());
            for (const auto& e : entries) {
                unsigned char rh[135];
                fseeko(in, e.dataOffset - 135, SEEK_SET);
                std::fread(rh, 1, 135, in);
            }
            std::fclose(in);
        },
        ours, rawTime, peak, 20);
    // Throughput here is over the size of data.xml, not of the attachments.
    line("open (header, data.xml, index)", static_cast<double>(xml.size()), ours, rawTime, peak);

    // 3. Save again, nothing changed: records are copied.
    ours = rawTime = Time();
    peak = 0;
    // The entries already carry state 2 and stored fields from the last save; the raw side copies
    // raw.bin to raw2.bin in kPiece blocks.
    measure([&] { save(settings, entries); },
            [&] {
                FILE* in = std::fopen(rawPath.c_str(), "rb");
                FILE* out = std::fopen(rawPath2.c_str(), "wb");
                Bytes b(kPiece);
                size_t n;
                while ((n = std::fread(b.data(), 1, b.size(), in)) > 0)
                    std::fwrite(b.data(), 1, n, out);
                std::fclose(in);
                syncAndClose(out);
            },
            ours, rawTime, peak);
    line("save (unchanged records copied)", totalBytes, ours, rawTime, peak);

    // 4. Save after a password change: every record decoded and encoded again.
    DLString current = settings.password, next = DLString(u"changed");
    ours = rawTime = Time();
    peak = 0;
    measure(
        [&] {
            DLArchiveSettings s = settings;
            s.password = next;
            // storedPassword is the password the records were last written with, password the one
            // they get now.
            s.storedPassword = current;
            s.passwordChanged = true;
            save(s, entries);
            std::swap(current, next);
        },
        [&] {
            FILE* in = std::fopen(rawPath.c_str(), "rb");
            // A copy of the old offsets, since rawEncodeAll replaces rawRecords once the new file
            // is complete.
            const std::vector<RawRecord> old = rawRecords;
            rawEncodeAll(
                [&](size_t i, FILE* out) {
                    fseeko(in, old[i].offset, SEEK_SET);
                    raw.decode(in, old[i].stored, old[i].enc, [&](const unsigned char* p, size_t n) {
                        uLongf z = raw.zipped.size();
                        // Each deciphered and inflated piece is deflated and enciphered again with
                        // the same framing as encodeFile.
                        compress2(raw.zipped.data(), &z, p, n, 1);
                        int len = static_cast<int>(z);
                        const unsigned char* w = raw.zipped.data();
                        if (old[i].enc) {
                            len = aesChunk(raw.ctx, raw.key, true, raw.zipped.data(), len, raw.cipher.data());
                            w = raw.cipher.data();
                        }
                        std::fwrite(&len, 4, 1, out);
                        std::fwrite(w, 1, static_cast<size_t>(len), out);
                    });
                },
                rawPath2);
            std::fclose(in);
            // The rename comes after in is closed, so the next round reads the re-encoded file
            // under rawPath.
            fs::rename(rawPath2, rawPath);
        },
        ours, rawTime, peak);
    line("save (all records re-encoded)", totalBytes, ours, rawTime, peak);
    // After the three rounds current holds changed, the password the archive was last saved with,
    // which the export phase needs.
    settings.password = current;
    settings.storedPassword = current;

    // 5. Export every attachment (each export is written, fsynced and renamed).
    ours = rawTime = Time();
    peak = 0;
    measure(
        [&] {
            // One DLArchive serves all exports of a round and reads through the held file via
            // settings.archiveFd.
            DLArchive ar(settings);
            for (const auto& e : entries) {
                const std::string out = (dir / "export" / std::to_string(e.id)).string();
                if (ar.exportFile(e, DLString(out.c_str())) != 0)
                    std::exit(3);
            }
        },
        [&] {
            FILE* in = std::fopen(rawPath.c_str(), "rb");
            for (size_t i = 0; i < rawRecords.size(); ++i) {
                // Each raw export goes to its own file and is synced before closing; this side
                // does no rename.
                FILE* out = std::fopen(
                    (dir / "export" / (std::string("raw") + std::to_string(i))).string().c_str(), "wb");
                fseeko(in, rawRecords[i].offset, SEEK_SET);
                raw.decode(in, rawRecords[i].stored, rawRecords[i].enc,
                           [&](const unsigned char* p, size_t n) { std::fwrite(p, 1, n, out); });
                syncAndClose(out);
            }
            std::fclose(in);
        },
        ours, rawTime, peak);
    line("export every file", totalBytes, ours, rawTime, peak);

    // Memory with one attachment 8x the largest: the peak must not follow it.
    {
        Bytes big;
        // 7,200,000 random bytes, eight times the largest attachment size of 900,000.
        fill(big, 8 * 900000, 99, false);
        const std::string p = (dir / "src" / "big").string();
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(big.data()), big.size());
        // Releasing the vector before the baseline keeps its 7.2 MB out of both the base and the
        // peak.
        big = Bytes();
        std::vector<DLArchiveEntry> one(1);
        one[0].id = 600009999;
        one[0].state = 1;
        one[0].originalName = DLString(p.c_str());
        // Built from first, so neverSaved is set and the result is written as big.arch instead of
        // over a.arch.
        DLArchiveSettings s = first;
        s.fileName = DLString(u"big.arch");
        const double baseline = currentMb();
        resetPeak();
        save(s, one);
        std::printf("one 7.2 MB attachment: peak RSS %.1f MB over a base of %.1f MB\n", peakMb(), baseline);
    }
    fs::remove_all(dir);
    return 0;
}
