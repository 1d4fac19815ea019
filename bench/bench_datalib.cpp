// Times the open archive's main road on a generated archive: fill, save,
// open, unlock, lock and search, with search set against a plain scan of
// the same texts measured in the same run.
#include "DLArchive.h"
#include "DLCrypt.h"
#include "DataLib.h"
#include "XmlReader.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

constexpr int kForm = 300000001, kText = 400000001, kNote = 400000002;

void fill(DataLib& lib, int items, int categories) {
    auto* form = new Form(&lib);
    form->setId(kForm);
    form->setName(DLString(u"Record"));
    for (int fieldId : {kText, kNote}) {
        auto* field = new Field(&lib);
        field->setId(fieldId);
        field->setName(DLString(u"Field"));
        field->setType(1);
        form->appendField(field);
    }
    lib.addObject(form);
    for (int c = 0; c < categories; ++c) {
        auto* category = new Category(&lib);
        category->setId(100000001 + c);
        category->setName(DLString(u"Category ") + DLString(c));
        category->setDefaultForm(kForm);
        category->setEncrypted(c % 2, false); // half of them encrypted
        lib.addObject(category);
    }
    for (int i = 0; i < items; ++i) {
        auto* item = new Item(&lib);
        item->setId(200000001 + i);
        item->setName(DLString(u"Item ") + DLString(i));
        item->setCategory(100000001 + i % categories);
        item->setForm(kForm);
        item->setLockState(Item::LOCK_PLAIN);
        item->addFieldValue(new FieldValue(kText, DLString(u"account common value ") + DLString(i)));
        item->addFieldValue(new FieldValue(kNote, i == items / 2 ? DLString(u"the rare needle")
                                                                 : DLString(u"a longer note text")));
        lib.addObject(item);
    }
}

double searchTime(DataLib& lib, const char16_t* text, int& found) {
    const auto t = Clock::now();
    DLArray<Item*> out;
    lib.search(DLString(text), &out);
    found = out.getCount();
    return seconds(t);
}

// The same texts scanned directly, without the archive's look-ups.
double plainScan(const std::vector<DLString>& texts, const char16_t* needle, int& found) {
    const DLString n(needle);
    const auto t = Clock::now();
    found = 0;
    for (size_t i = 0; i < texts.size(); i += 2) {
        if (texts[i].findNoCase(n, 0) >= 0 || texts[i + 1].findNoCase(n, 0) >= 0)
            ++found;
    }
    return seconds(t);
}
} // namespace

int main(int argc, char** argv) {
    const int items = argc > 1 ? std::atoi(argv[1]) : 10000;
    const auto dir = std::filesystem::temp_directory_path() / ("qv_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const DLString path((dir / "bench.arch").c_str());

    DataLib lib;
    auto t = Clock::now();
    lib.newArchive(true, DLString(u"English (Default)"), 168, DLString(u"XMLFORMS"));
    fill(lib, items, 200);
    std::printf("fill %d items:        %8.3f s\n", items, seconds(t));
    lib.unlock(DLString(u"bench password"));
    t = Clock::now();
    const int saved = lib.saveAs(path);
    const double saveTime = seconds(t);
    std::printf("save (unlocked):      %8.3f s  (code %d, %lld bytes)\n", saveTime, saved,
                static_cast<long long>(std::filesystem::file_size(dir / "bench.arch")));
    {
        // The read-back check that the save made, on the text it wrote: the
        // marked items locked, as the save had them.
        lib.encryptPendingItems(true);
        const DLGrowableBuffer written = lib.buildDataXml();
        t = Clock::now();
        const int readBack = lib.checkReadBack(written);
        const double readBackTime = seconds(t);
        lib.decryptItems();
        std::printf("  of which read-back: %8.3f s  (code %d, %.1f%% of the save)\n", readBackTime, readBack,
                    100.0 * readBackTime / saveTime);
    }

    DataLib opened;
    t = Clock::now();
    const int openCode = opened.open(path);
    const double openTime = seconds(t);
    t = Clock::now();
    opened.unlock(DLString(u"bench password"));
    const int decrypted = opened.decryptItems();
    const double unlockTime = seconds(t);
    std::printf("open:                 %8.3f s  (code %d)\n", openTime, openCode);
    std::printf("unlock+decrypt:       %8.3f s  (code %d)\n", unlockTime, decrypted);

    // The raw parts of open + unlock on the same bytes: read and inflate the
    // data block, parse it with no handlers, decipher and inflate each item.
    std::vector<std::pair<DLBuffer, int>> ciphers;
    {
        DataLib locked;
        locked.open(path);
        for (int i = 0; i < locked.getItemCount(); ++i) {
            const Item* item = locked.getItemAt(i);
            if (item->getLockState() == Item::LOCK_LOCKED)
                ciphers.emplace_back(item->getCipherText(), item->getOriginalSize());
        }
    }
    t = Clock::now();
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
        crypt.decryptFromBase64(DLString(u"bench password"), cipher, plain);
        crypt.uncompressBuffer(plain, xml, size);
    }
    const double decipherTime = seconds(t);
    const double rawSum = inflateTime + parseTime + decipherTime;
    std::printf("raw parts:            %8.3f s  (inflate %.3f, parse %.3f, decipher %.3f)\n", rawSum,
                inflateTime, parseTime, decipherTime);
    std::printf("open+unlock / raw:    %8.2f\n", rawSum > 0 ? (openTime + unlockTime) / rawSum : 0.0);

    t = Clock::now();
    const int locked = opened.encryptPendingItems(false);
    std::printf("lock:                 %8.3f s  (code %d)\n", seconds(t), locked);
    opened.unlock(DLString(u"bench password"));
    opened.decryptItems();

    std::vector<DLString> texts;
    for (int i = 0; i < opened.getItemCount(); ++i) {
        texts.push_back(opened.getItemAt(i)->getFieldText(kText));
        texts.push_back(opened.getItemAt(i)->getFieldText(kNote));
    }
    for (const char16_t* word : {u"NEEDLE", u"common"}) {
        int found = 0, scanned = 0;
        const double ours = searchTime(opened, word, found);
        const double raw = plainScan(texts, word, scanned);
        std::printf("search %-8s        %8.4f s  plain scan %8.4f s  ratio %.2f  (%d found)\n",
                    DLString(word).toUtf8().c_str(), ours, raw, raw > 0 ? ours / raw : 0.0, found);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
