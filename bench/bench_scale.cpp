// Whether saving, opening and exporting grow with their input and no faster:
// an archive of 1,000 items with 100 attached files, then one of 100,000
// items with 10,000 files (the same mix, 100 times as much). Prints each
// phase's time at both sizes and the large time over 100 x the small one;
// a ratio near 1 (or below: fixed costs spread thinner) means linear.
#include "DataLib.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// kForm and kText are the ids of the one form and its one text field; every item's form and its
// single field value must carry these same two ids.
constexpr int kForm = 300000001, kText = 400000001;

// Seconds from t to now on the steady clock, which wall-clock changes do not move.
double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Wall-clock seconds for each phase of one run; main prints each phase at both sizes.
struct Phases {
    double fill = 0, save = 0, open = 0, resave = 0, exportAll = 0;
};

// Any nonzero result code from the library ends the whole benchmark with status 1, so a failed
// step can never show up as a fast time.
void check(int code, const char* what) {
    if (code != 0) {
        std::fprintf(stderr, "%s failed: %d\n", what, code);
        std::exit(1);
    }
}

// items items in 100 categories, one attached file for every tenth item.
Phases run(const fs::path& dir, int items) {
    // There is one source file per ten items, so 1,000 items give 100 files, f0.txt to f99.txt.
    // Item i, for i = 0, 10, ..., 990, attaches file i / 10.
    const int files = items / 10;
    fs::create_directories(dir / "src");
    fs::create_directories(dir / "export");
    std::vector<std::string> sources;
    for (int i = 0; i < files; ++i) {
        sources.push_back((dir / "src" / ("f" + std::to_string(i) + ".txt")).string());
        std::ofstream(sources.back()) << "attachment number " << i << " with a line of text\n";
    }
    Phases p;
    const DLString path((dir / "scale.arch").c_str());
    {
        DataLib lib;
        // The fill time includes creating the archive as well as adding all the objects.
        auto t = Clock::now();
        check(lib.newArchive(true, DLString(u"English (Default)"), 168, DLString(u"XMLFORMS")), "new");
        auto* form = new Form(&lib);
        form->setId(kForm);
        form->setName(DLString(u"Record"));
        auto* field = new Field(&lib);
        field->setId(kText);
        field->setName(DLString(u"Text"));
        field->setType(1);
        form->appendField(field);
        check(lib.addObject(form), "form");
        // Category ids run from 100000001 to 100000100, and item i goes to 100000001 + i % 100, so
        // every category gets the same share of items.
        for (int c = 0; c < 100; ++c) {
            auto* category = new Category(&lib);
            category->setId(100000001 + c);
            category->setName(DLString(u"Category ") + DLString(c));
            category->setDefaultForm(kForm);
            category->setEncrypted(0, false);
            check(lib.addObject(category), "category");
        }
        for (int i = 0; i < items; ++i) {
            auto* item = new Item(&lib);
            item->setId(200000001 + i);
            item->setName(DLString(u"Item ") + DLString(i));
            item->setCategory(100000001 + i % 100);
            item->setForm(kForm);
            item->setLockState(Item::LOCK_PLAIN);
            item->addFieldValue(new FieldValue(kText, DLString(u"account value ") + DLString(i)));
            check(lib.addObject(item), "item");
            if (i % 10 == 0)
                check(item->addFile(DLString(sources[size_t(i / 10)].c_str())), "attach");
        }
        p.fill = since(t);
        t = Clock::now();
        check(lib.saveAs(path), "save");
        p.save = since(t);
    }
    DataLib lib;
    auto t = Clock::now();
    check(lib.open(path), "open");
    p.open = since(t);
    // A change to one item, so that the save writes data.xml and copies records.
    lib.getItemAt(0)->setName(DLString(u"Renamed"));
    lib.setModified();
    t = Clock::now();
    check(lib.saveCurrent(), "save again");
    p.resave = since(t);
    t = Clock::now();
    // Each attached file is exported under its own id into export/, and all of them are timed
    // together as one phase.
    for (int i = 0; i < lib.getFileCount(); ++i) {
        const int id = lib.getFileAt(i)->getId();
        check(lib.exportFile(id, DLString((dir / "export" / std::to_string(id)).c_str())), "export");
    }
    p.exportAll = since(t);
    fs::remove_all(dir);
    return p;
}

} // namespace

int main(int argc, char** argv) {
    // The large size comes from the first argument, or 100,000 without one. The small size is a
    // hundredth of it, so an argument of 1000 runs 10 and 1000 items.
    const int large = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int small = large / 100;
    // The process id in the directory name keeps runs that happen at the same time from sharing
    // files.
    const fs::path dir = fs::temp_directory_path() / ("qv_bench_scale_" + std::to_string(::getpid()));
    const Phases a = run(dir / "small", small);
    const Phases b = run(dir / "large", large);
    fs::remove_all(dir);
    std::printf("%-22s %10s %10s %12s\n", "phase", "small s", "large s", "large/100xsmall");
    auto line = [](const char* what, double s, double l) {
        // The ratio is l / (100 s): for example small 0.02 s and large 2.5 s give 2.5 / 2.0 =
        // 1.25. A small time of zero prints 0.00 rather than dividing by zero.
        std::printf("%-22s %10.3f %10.3f %12.2f\n", what, s, l, s > 0 ? l / (100 * s) : 0.0);
    };
    std::printf("small: %d items, %d files; large: %d items, %d files\n", small, small / 10, large,
                large / 10);
    line("fill", a.fill, b.fill);
    line("save (new)", a.save, b.save);
    line("open", a.open, b.open);
    line("save (one change)", a.resave, b.resave);
    line("export every file", a.exportAll, b.exportAll);
    return 0;
}
