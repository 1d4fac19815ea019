// Times the open archive's main road on a generated archive of encrypted
// password records: fill, save, save again without a change, save after
// changing every item, open, unlock, lock, search and moving a plain category
// under a protected one. Each but the last is set against its
// raw parts measured in the same run (the archive writer writing the same
// bytes; deflate + encipher + Base64 of every item; read, inflate, parse and
// decipher; a plain scan of the same texts), by the clock and by processor
// time. The peak memory of open + unlock, and what a save after one edit adds
// to it, are measured in a fresh process of this program (--peak), and set
// against the UTF-8 size of the item texts; --memory <archive> [password]
// does that alone for any archive, and --open <archive> [rounds] times the
// open of a fresh process, as the program's start makes it.
#include "BenchRecords.h"
#include "DLArchive.h"
#include "DLByteStore.h"
#include "DLCrypt.h"
#include "DataLib.h"
#include "XmlReader.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Processor time of every thread of this process so far: a save deflates on
// a second thread while it builds the text, so its time on the clock is less
// than the work it does.
double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

using namespace bench_records;
const DLString kPw(u"bench password");

DLString textOf(int fieldId, int i, int round) {
    const DLString n(i), r(round);
    switch (fieldId) {
    case kUser:
        return DLString(u"user") + n + u"@example.org";
    case kPassword:
        return DLString(u"Pw-") + DLString(i * 7919 % 1000003) + u"-" + r;
    case kUrl:
        return DLString(u"https://site") + DLString(i % 997) + u".example.org/login";
    default:
        return i == 5000 ? DLString(u"the rare needle")
                         : DLString(u"Created for the benchmark; a longer note text of entry ") + n +
                               u", round " + r;
    }
}

void fill(DataLib& lib, int items, int categories) {
    bench_records::fill(lib, items, categories, [](int fieldId, int i) { return textOf(fieldId, i, 0); });
}

// The archive writer writing the data.xml text that the library builds, with
// no attached files: the bytes a save writes, without the records' work.
double writeSameBytes(DataLib& lib, const DLString& folder) {
    const DLGrowableBuffer built = lib.buildDataXml();
    DLGrowableBuffer text;
    text.append(built.getData(), built.getSize() - 1);
    std::vector<DLArchiveRecord> written;
    const auto t = Clock::now();
    DLArchive writer(DLArchive::settingsOf(lib));
    if (writer.setPath(folder, DLString(u"same.arch")) != 0 || writer.createTempFile() != 0 ||
        writer.writeHead() != 0 || writer.writeData(text) != 0 || writer.writeFiles({}, written) != 0 ||
        writer.commit() != 0)
        std::printf("writing the same bytes failed\n");
    return seconds(t);
}

// Deflate + encipher + Base64 of every item's plain text, as a save of
// changed items must do at least.
double encipherEvery(DataLib& lib) {
    std::vector<DLGrowableBuffer> plains;
    for (int i = 0; i < lib.getItemCount(); ++i)
        plains.push_back(lib.getItemAt(i)->buildPlainXml());
    const auto t = Clock::now();
    DLCrypt crypt;
    for (const DLGrowableBuffer& plain : plains) {
        DLBuffer compressed, cipher;
        crypt.compressXml(plain, compressed, 6);
        crypt.encryptToBase64(kPw, compressed, cipher);
    }
    return seconds(t);
}

// A figure of this process's /proc/self/status in KiB ("VmHWM:"), or -1.
long ownStatusKiB(const char* key) {
    FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    long kib = -1;
    const size_t keyLength = std::strlen(key);
    while (status && std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, key, keyLength) == 0 && std::sscanf(line + keyLength, "%ld", &kib) == 1)
            break;
    }
    if (status)
        std::fclose(status);
    return kib;
}

// The peak resident memory of this process so far, in KiB (VmHWM starts
// anew with each program run, unlike the rusage figure that a fork carries).
long ownPeak() {
    return ownStatusKiB("VmHWM:");
}

// KiB of this process's memory that files back (program and library code
// pages, read-only data) now: the part of the peak that no record holds.
long ownFilePages() {
    return ownStatusKiB("RssFile:");
}

// What a fresh process of this program measured with --peak.
struct Fresh {
    long base = -1;          // KiB of a bare start
    long peak = -1;          // KiB at the end of open + unlock
    long savePeak = -1;      // KiB at the end of the save (when asked)
    double seconds = 0;      // open + unlock on the clock
    double cpu = 0;          // and on every thread's processor time
    long long textBytes = 0; // UTF-8 bytes of the items' names and values
    long items = 0;
    long long cipherBytes = 0; // the cipher texts the items keep
    long filePages = -1;       // KiB of file-backed pages at the peak
};

// A fresh run of this program with --peak and the arguments.
Fresh peakOf(const char* self, const std::string& args) {
    const std::string command = "'" + std::string(self) + "' --peak " + args;
    Fresh f;
    FILE* out = popen(command.c_str(), "r");
    if (out) {
        if (std::fscanf(out, "%ld %lf %lf %lld %ld %lld %ld %ld", &f.peak, &f.seconds, &f.cpu, &f.textBytes,
                        &f.items, &f.cipherBytes, &f.filePages, &f.savePeak) < 7)
            f.peak = -1;
        pclose(out);
    }
    return f;
}

// The UTF-8 size of every item's name and values.
long long utf8TextBytes(DataLib& lib) {
    long long bytes = 0;
    for (int i = 0; i < lib.getItemCount(); ++i) {
        Item* item = lib.getItemAt(i);
        bytes += static_cast<long long>(item->getName().toUtf8().size());
        const DLArray<FieldValue*> values = item->getFieldValues();
        for (int k = 0; k < values.getCount(); ++k)
            bytes += static_cast<long long>(values[k]->getValue().toUtf8().size());
    }
    return bytes;
}

// The bytes of the cipher texts the items hold in memory (a locked item's,
// or the one a marked item was deciphered from, which a save writes back as
// it was, unless that one is held in the archive file instead).
long long cipherTextBytes(DataLib& lib) {
    long long bytes = 0;
    for (int i = 0; i < lib.getItemCount(); ++i) {
        const DLCipherText& text = lib.getItemAt(i)->getCipherText();
        bytes += text.isInSource() ? 0 : text.getSize();
    }
    return bytes;
}

double searchTime(DataLib& lib, const char16_t* text, int& found) {
    const auto t = Clock::now();
    DLArray<Item*> out;
    lib.search(DLString(text), &out);
    found = out.getCount();
    return seconds(t);
}

// The same texts (name and values) scanned directly, without the archive's look-ups.
double plainScan(const std::vector<DLString>& texts, const char16_t* needle, int& found) {
    const DLString n(needle);
    const auto t = Clock::now();
    found = 0;
    constexpr size_t kPerItem = std::size(kFields) + 1;
    for (size_t i = 0; i + kPerItem <= texts.size(); i += kPerItem) {
        for (size_t k = 0; k < kPerItem; ++k) {
            if (texts[i + k].findNoCase(n, 0) >= 0) {
                ++found;
                break;
            }
        }
    }
    return seconds(t);
}
// The memory goals: the peak of open + unlock (above a bare start) against
// 1.3 x the UTF-8 size of the item texts + 0.5 KiB per item, and what a save
// after one edit adds to it.
void printMemory(const Fresh& base, const Fresh& f) {
    if (f.peak < 0 || base.peak < 0) {
        std::printf("memory: the fresh process failed\n");
        return;
    }
    const double above = double(f.peak - base.peak) * 1024.0;
    const double allowed = 1.3 * double(f.textBytes) + 512.0 * double(f.items);
    std::printf("peak of open+unlock:  %8ld KiB above a bare start (%ld KiB); %ld items, item texts %.1f KiB "
                "of UTF-8; %.0f bytes per item above the texts\n",
                f.peak - base.peak, base.peak, f.items, double(f.textBytes) / 1024.0,
                f.items > 0 ? (above - double(f.textBytes)) / double(f.items) : 0.0);
    std::printf("  peak / (1.3 x texts + 0.5 KiB per item): %.2f (goal at most 1); peak / texts %.2f\n",
                allowed > 0 ? above / allowed : 0.0, f.textBytes > 0 ? above / double(f.textBytes) : 0.0);
    // What the peak holds besides the records' own structures: the kept
    // cipher texts, and the code and data pages of the program's files that
    // open + unlock touched (a bare start does not).
    const double cipherKiB = double(f.cipherBytes) / 1024.0;
    const long fileKiB = f.filePages >= 0 && base.filePages >= 0 ? f.filePages - base.filePages : 0;
    std::printf(
        "  of which: cipher texts in memory %.1f KiB (%.0f bytes per item), file-backed pages %ld KiB; the "
        "rest %.0f bytes per item above the texts\n",
        cipherKiB, f.items > 0 ? double(f.cipherBytes) / double(f.items) : 0.0, fileKiB,
        f.items > 0 ? (above - double(f.textBytes) - double(f.cipherBytes) - double(fileKiB) * 1024.0) /
                          double(f.items)
                    : 0.0);
    if (f.savePeak > 0)
        std::printf("  a save after one edit: peak %ld KiB, %.1f%% above open+unlock's (goal at most 20%%)\n",
                    f.savePeak - base.peak, 100.0 * double(f.savePeak - f.peak) / double(f.peak - base.peak));
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "--peak") {
        // Open + unlock only, for the peak memory and the time in a fresh
        // process ("-" starts and stops); then, with a target, a save as
        // the program makes it after one edit, for the peak it adds.
        // Prints: peak KiB, seconds, processor seconds, UTF-8 bytes of the
        // item texts, items[, peak KiB after the save].
        const DLString password = argc > 4 ? DLString(argv[4]) : kPw;
        const auto t = Clock::now();
        const double cpu = cpuSeconds();
        if (std::string(argv[2]) == "-") {
            const long peak = ownPeak(); // before anything else allocates
            std::printf("%ld %f %f 0 0 0 %ld\n", peak, seconds(t), cpuSeconds() - cpu, ownFilePages());
            return 0;
        }
        DataLib lib;
        if (lib.open(DLString(argv[2])) != 0 || lib.unlock(password) != 0 || lib.decryptItems() != 0)
            return 1;
        const double took = seconds(t), tookCpu = cpuSeconds() - cpu;
        const long peak = ownPeak(), filePages = ownFilePages();
        const long long text = utf8TextBytes(lib);
        std::printf("%ld %f %f %lld %d %lld %ld", peak, took, tookCpu, text, lib.getItemCount(),
                    cipherTextBytes(lib), filePages);
        if (argc > 3 && lib.getItemCount() > 0) {
            Item* item = lib.getItemAt(0);
            const DLArray<FieldValue*> values = item->getFieldValues();
            if (values.getCount() > 0)
                item->setFieldValue(values[0]->getFieldId(), values[0]->getValue() + u" (edited)");
            if (lib.saveAs(DLString(argv[3])) != 0)
                return 1;
            std::printf(" %ld", ownPeak());
        }
        std::printf("\n");
        return 0;
    }
    if (argc > 2 && std::string(argv[1]) == "--open-once") {
        // One open in a fresh process, as the program's start makes it.
        // Prints: seconds, processor seconds, minor page faults, peak KiB.
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        const auto t = Clock::now();
        const double cpu = cpuSeconds();
        DataLib lib;
        const int code = lib.open(DLString(argv[2]));
        const double took = seconds(t), tookCpu = cpuSeconds() - cpu;
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        std::printf("%f %f %ld %ld %d\n", took, tookCpu, after.ru_minflt - before.ru_minflt, ownPeak(), code);
        std::fflush(stdout);
        std::_Exit(code == 0 ? 0 : 1); // the archive's teardown is not measured
    }
    if (argc > 2 && std::string(argv[1]) == "--open") {
        // bench_datalib --open <archive> [rounds]: the open of a fresh
        // process (the program's start), medians of the rounds.
        const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
        std::vector<double> wall, cpu, faults, peak;
        for (int round = 0; round < rounds; ++round) {
            const std::string command = "'" + std::string(argv[0]) + "' --open-once '" + argv[2] + "'";
            FILE* out = popen(command.c_str(), "r");
            double w = 0, c = 0;
            long f = 0, p = 0;
            int code = -1;
            if (!out || std::fscanf(out, "%lf %lf %ld %ld %d", &w, &c, &f, &p, &code) != 5 || code != 0) {
                std::printf("the open failed (code %d)\n", code);
                return 1;
            }
            pclose(out);
            wall.push_back(w);
            cpu.push_back(c);
            faults.push_back(double(f));
            peak.push_back(double(p));
        }
        const auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
        };
        std::printf(
            "open in a fresh process: %.3f s  (processor time %.3f s, %.0f page faults, peak %.1f MB; "
            "medians of %d)\n",
            median(wall), median(cpu), median(faults), median(peak) * 1024 / 1e6, rounds);
        return 0;
    }
    if (argc > 2 && std::string(argv[1]) == "--memory") {
        // The memory goals on any archive: bench_datalib --memory <archive> [password]
        const std::string target = std::string(argv[2]) + ".saved";
        const Fresh base = peakOf(argv[0], "-");
        const Fresh f = peakOf(argv[0], "'" + std::string(argv[2]) + "' '" + target + "'" +
                                            (argc > 3 ? " '" + std::string(argv[3]) + "'" : std::string()));
        std::filesystem::remove(target);
        printMemory(base, f);
        return f.peak > 0 && f.savePeak > 0 ? 0 : 1;
    }
    const int items = argc > 1 ? std::atoi(argv[1]) : 10000;
    const auto dir = std::filesystem::temp_directory_path() / ("qv_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const DLString folder(dir.c_str());
    const DLString path((dir / "bench.arch").c_str());

    DataLib lib;
    auto t = Clock::now();
    lib.newArchive(true, DLString(u"English (Default)"), 168, DLString(u"XMLFORMS"));
    fill(lib, items, 200);
    std::printf("fill %d items:        %8.3f s\n", items, seconds(t));
    lib.unlock(kPw);
    t = Clock::now();
    const int saved = lib.saveAs(path);
    const double saveTime = seconds(t);
    std::printf("save (unlocked):      %8.3f s  (code %d, %lld bytes)\n", saveTime, saved,
                static_cast<long long>(std::filesystem::file_size(dir / "bench.arch")));

    // A save with no change against the archive writer writing the same
    // bytes (three turns each, the best of each side), then a save after
    // changing every item against its raw parts.
    {
        double unchanged = 1e30, same = 1e30, unchangedCpu = 1e30, sameCpu = 1e30;
        int again = 0;
        for (int turn = 0; turn < 3; ++turn) {
            double cpu = cpuSeconds();
            same = std::min(same, writeSameBytes(lib, folder));
            sameCpu = std::min(sameCpu, cpuSeconds() - cpu);
            cpu = cpuSeconds();
            t = Clock::now();
            again |= lib.saveCurrent();
            unchanged = std::min(unchanged, seconds(t));
            unchangedCpu = std::min(unchangedCpu, cpuSeconds() - cpu);
        }
        std::printf("save unchanged unlocked: %8.3f s  (code %d)  write the same bytes %8.3f s  ratio %.2f\n",
                    unchanged, again, same, same > 0 ? unchanged / same : 0.0);
        std::printf(
            "  processor time:     %8.3f s  write the same bytes %8.3f s (both threads; the text built "
            "beforehand for the latter)\n",
            unchangedCpu, sameCpu);
        for (int i = 0; i < lib.getItemCount(); ++i)
            lib.getItemAt(i)->setFieldValue(kNote, textOf(kNote, i, 1));
        t = Clock::now();
        const int changed = lib.saveCurrent();
        const double changedTime = seconds(t);
        const double enciphering = encipherEvery(lib);
        const double writing = writeSameBytes(lib, folder);
        std::printf("save after changing every item: %8.3f s  (code %d)  raw parts %8.3f s (encipher %.3f, "
                    "write %.3f)  ratio %.2f\n",
                    changedTime, changed, enciphering + writing, enciphering, writing,
                    enciphering + writing > 0 ? changedTime / (enciphering + writing) : 0.0);
    }
    {
        // The read-back check on the archive's data.xml text, and the full
        // parse alone. The quick pass decides alone for an archive like this
        // one; the full parse is what runs when it is not sure.
        const DLGrowableBuffer written = lib.buildDataXml();
        t = Clock::now();
        const int readBack = lib.checkReadBack(written);
        const double readBackTime = seconds(t);
        t = Clock::now();
        const int fully = lib.checkReadBackFully(written);
        const double fullTime = seconds(t);
        std::printf("  read-back check:    %8.3f s  (code %d; full parse %.3f s, code %d)\n", readBackTime,
                    readBack, fullTime, fully);
    }
    {
        // The same save with and without the check, turn about, best of each.
        const DLString other((dir / "other.arch").c_str());
        double with = 1e9, without = 1e9;
        for (int round = 0; round < 5; ++round) {
            for (bool check : {true, false}) {
                lib.checkReadBackOnSave = check;
                t = Clock::now();
                lib.saveAs(check ? path : other);
                (check ? with : without) = std::min(check ? with : without, seconds(t));
            }
        }
        lib.checkReadBackOnSave = true;
        std::printf("save with the check:  %8.3f s  without: %.3f s  (the check: %.1f%% of the save)\n", with,
                    without, 100.0 * (with - without) / without);
    }

    DataLib opened;
    t = Clock::now();
    double cpu = cpuSeconds();
    const int openCode = opened.open(path);
    const double openTime = seconds(t), openCpu = cpuSeconds() - cpu;
    t = Clock::now();
    cpu = cpuSeconds();
    opened.unlock(kPw);
    const int decrypted = opened.decryptItems();
    const double unlockTime = seconds(t), unlockCpu = cpuSeconds() - cpu;
    std::printf("open:                 %8.3f s  (code %d; processor time %.3f s)\n", openTime, openCode,
                openCpu);
    std::printf("unlock+decrypt:       %8.3f s  (code %d; processor time %.3f s)\n", unlockTime, decrypted,
                unlockCpu);

    // The raw parts of open + unlock on the same bytes: read and inflate the
    // data block, parse it with no handlers, decipher and inflate each item.
    std::vector<std::pair<DLBuffer, int>> ciphers;
    DLByteStore cipherTexts; // one after the other, as open once held them
    {
        DataLib locked;
        locked.open(path);
        for (int i = 0; i < locked.getItemCount(); ++i) {
            const Item* item = locked.getItemAt(i);
            if (item->getLockState() != Item::LOCK_LOCKED)
                continue;
            // As data.xml carries it: the raw parts include the Base64 decode.
            const std::string text = item->getCipherText().base64();
            ciphers.emplace_back(cipherTexts.add(text.c_str(), static_cast<int>(text.size()) + 1),
                                 item->getOriginalSize());
        }
    }
    t = Clock::now();
    cpu = cpuSeconds();
    DLArchive raw;
    DLBuffer text;
    raw.open(path, text);
    raw.close();
    const double inflateTime = seconds(t);
    t = Clock::now();
    XmlReader* reader = nullptr;
    XmlReader_Create(&reader);
    XmlReader_ParseBytes(reader, text.getData(), static_cast<size_t>(text.getSize()), nullptr);
    XmlReader_Free(reader);
    const double parseTime = seconds(t);
    t = Clock::now();
    DLCrypt crypt;
    for (const auto& [cipher, size] : ciphers) {
        DLBuffer plain, xml;
        crypt.decryptFromBase64(kPw, cipher, plain);
        crypt.uncompressBuffer(plain, xml, size);
    }
    const double decipherTime = seconds(t);
    const double rawSum = inflateTime + parseTime + decipherTime, rawCpu = cpuSeconds() - cpu;
    std::printf("raw parts:            %8.3f s  (inflate %.3f, parse %.3f, decipher %.3f; processor time "
                "%.3f s)\n",
                rawSum, inflateTime, parseTime, decipherTime, rawCpu);
    // Unlocking uses several threads where the raw parts run on one: the
    // ratio of processor time shows the overhead that the threads hide.
    std::printf("open+unlock / raw:    %8.2f  (processor time %.2f)\n",
                rawSum > 0 ? (openTime + unlockTime) / rawSum : 0.0,
                rawCpu > 0 ? (openCpu + unlockCpu) / rawCpu : 0.0);

    {
        const Fresh base = peakOf(argv[0], "-");
        const std::string saved = (dir / "saved.arch").string();
        const Fresh fresh = peakOf(argv[0], "'" + path.toUtf8() + "' '" + saved + "'");
        printMemory(base, fresh);
        std::printf("open+unlock in a fresh process: %8.3f s  / raw parts %.2f; processor time %.3f s / raw "
                    "parts %.2f\n",
                    fresh.seconds, rawSum > 0 ? fresh.seconds / rawSum : 0.0, fresh.cpu,
                    rawCpu > 0 ? fresh.cpu / rawCpu : 0.0);
    }

    t = Clock::now();
    const int locked = opened.encryptPendingItems(false);
    std::printf("lock:                 %8.3f s  (code %d)\n", seconds(t), locked);
    opened.unlock(kPw);
    opened.decryptItems();

    std::vector<DLString> texts;
    for (int i = 0; i < opened.getItemCount(); ++i) {
        texts.push_back(opened.getItemAt(i)->getName());
        for (int fieldId : kFields)
            texts.push_back(opened.getItemAt(i)->getFieldText(fieldId));
    }
    for (const char16_t* word : {u"NEEDLE", u"example"}) {
        int found = 0, scanned = 0;
        const double ours = searchTime(opened, word, found);
        const double raw = plainScan(texts, word, scanned);
        std::printf("search %-8s        %8.4f s  plain scan %8.4f s  ratio %.2f  (%d found)\n",
                    DLString(word).toUtf8().c_str(), ours, raw, raw > 0 ? ours / raw : 0.0, found);
    }
    {
        // A plain category of a tenth of the items moved under a protected
        // one, as a drop or a paste does: each of its items is marked for
        // locking.
        constexpr int kPlainCategory = kFirstCategory + 90000;
        auto* plain = new Category(&opened);
        plain->setId(kPlainCategory);
        plain->setName(DLString(u"Plain"));
        plain->setDefaultForm(kForm);
        plain->setEncrypted(Category::ENCRYPTED_NO, false);
        opened.addObject(plain);
        const int moved = items / 10;
        for (int i = 0; i < moved; ++i) {
            auto* item = new Item(&opened);
            item->setId(kFirstItem + items + i);
            item->setName(DLString(u"Moved ") + DLString(i));
            item->setCategory(kPlainCategory);
            item->setForm(kForm);
            item->setLockState(Item::LOCK_PLAIN);
            item->addFieldValue(new FieldValue(kNote, textOf(kNote, i, 0)));
            opened.addObject(item);
        }
        t = Clock::now();
        plain->setParent(kFirstCategory);
        const Item* last = opened.findItem(kFirstItem + items + moved - 1);
        std::printf("move a plain category of %d items under a protected one: %8.4f s  (protected %d, "
                    "last item's lock state %d)\n",
                    moved, seconds(t), plain->getEncrypted(), last ? last->getLockState() : -1);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
