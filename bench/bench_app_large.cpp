// The program with a large archive, on the path a user takes: start with the
// archive as the file to open (the real main window), unlock it with the
// toolbar command, open a category of a tenth of the items in the list, edit
// one item and save with the Save command. Each run is a fresh process, as
// is each run of the data library doing the same work without a window
// (open + unlock, then the same edit and save), so that peaks are the
// process's own. Rounds alternate the two and the medians are printed with
// the ratios and differences that matter:
//   - the tree shown (its first paint) after the program's process started;
//   - a category listed (selection to the list painted);
//   - the save against the data library's save of the same archive;
//   - the peak memory against the data library's for the same work.
// The platform is offscreen unless QT_QPA_PLATFORM says otherwise (run it
// with QT_QPA_PLATFORM=xcb under an X server to see the real thing).
//
//   bench_app_large [items=100000] [rounds=5] [categories=10]
//   bench_app_large --prepare FOLDER [items] [categories]
// The second form only makes the archives and options in FOLDER and prints
// the command of each side's run, to profile one of them alone.
#include "BenchRecords.h"
#include "CAppFolders.h"
#include "CMainFrame.h"
#include "CMessageBox.h"
#include "CModalRunner.h"
#include "CModeListCtrl.h"
#include "COptions.h"
#include "CQuorvaneApp.h"
#include "CQuorvaneDoc.h"
#include "CResources.h"
#include "CSettingsStore.h"
#include "CViewList.h"
#include "CViewTree.h"
#include "CommandIds.h"
#include "DataLib.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidgetItem>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {
using Clock = std::chrono::steady_clock;

using namespace bench_records;
const char16_t kPw[] = u"bench password";

// Nanoseconds on the monotonic clock, which every process of the machine shares.
long long Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}
double Since(long long ns) {
    return double(Now() - ns) * 1e-9;
}
// With QV_BENCH_MARKS set, the app's run prints when each phase begins (the
// monotonic clock in seconds, as perf record -k CLOCK_MONOTONIC stamps its
// samples), so that a profile can be cut by phase.
void Mark(const char* phase) {
    if (std::getenv("QV_BENCH_MARKS") != nullptr) {
        std::fprintf(stderr, "mark %-10s %.6f\n", phase, double(Now()) * 1e-9);
    }
}

double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The peak resident memory of this process so far, in KiB.
long OwnPeak() {
    FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    long kib = -1;
    while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "VmHWM: %ld", &kib) == 1) {
            break;
        }
    }
    if (status != nullptr) {
        std::fclose(status);
    }
    return kib;
}

void Check(int code, const char* what) {
    if (code != 0) {
        std::fprintf(stderr, "%s failed: %d\n", what, code);
        std::exit(1);
    }
}

DLString TextOf(int fieldId, int i) {
    const DLString n(i);
    switch (fieldId) {
    case kUser:
        return DLString(u"user") + n + u"@example.org";
    case kPassword:
        return DLString(u"Pw-") + DLString(i * 7919 % 1000003);
    case kUrl:
        return DLString(u"https://site") + DLString(i % 997) + u".example.org/login";
    default:
        return DLString(u"Created for the benchmark; a longer note text of entry ") + n;
    }
}

// items password records in categories encrypted categories, saved locked.
void MakeArchive(const fs::path& path, int items, int categories) {
    DataLib lib;
    Check(lib.newArchive(true, DLString(u"English (Default)"), 168, DLString(u"XMLFORMS")), "new");
    Check(fill(lib, items, categories, TextOf), "records");
    Check(lib.unlock(DLString(kPw)), "password");
    Check(lib.saveAs(DLString(path.c_str())), "save");
}

// The one edit both sides make before saving: a new note on the first item
// of the first category.
void EditOneItem(DataLib& lib, int round) {
    Item* item = lib.findItem(kFirstItem);
    if (item == nullptr || item->setFieldValue(kNote, DLString(u"Edited in round ") + DLString(round)) != 0) {
        std::fprintf(stderr, "the edit failed\n");
        std::exit(1);
    }
    lib.setModified();
}

// ------------------------------------------------------------ the two sides

// Figures one run prints on its one line, in this order.
struct LibRun {
    double unlocked, save, saveCpu;
    long peakUnlocked, peakSaved;
};
struct AppRun {
    double shown, unlock, list, save, saveCpu;
    long peakList, peakSaved;
    double startCpu, listCpu;
};

int RunLib(const char* archive, int round) {
    const long long start = Now();
    DataLib lib;
    Check(lib.open(DLString(archive)), "open");
    Check(lib.unlock(DLString(kPw)), "unlock");
    Check(lib.decryptItems(), "decrypt");
    LibRun r{};
    r.unlocked = Since(start);
    r.peakUnlocked = OwnPeak();
    EditOneItem(lib, round);
    const double cpu = CpuSeconds();
    const long long t = Now();
    Check(lib.saveCurrent(), "save");
    r.save = Since(t);
    r.saveCpu = CpuSeconds() - cpu;
    r.peakSaved = OwnPeak();
    std::printf("%f %f %f %ld %ld\n", r.unlocked, r.save, r.saveCpu, r.peakUnlocked, r.peakSaved);
    return 0;
}

// Runs events until the widget has painted once more (or a second passed).
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* w) : m_w(w) { w->installEventFilter(this); }
    ~PaintWatch() override {
        if (m_w != nullptr) {
            m_w->removeEventFilter(this);
        }
    }
    void Wait() {
        const long long until = Now() + 5'000'000'000LL;
        while (!m_painted && Now() < until) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        m_painted = false;
    }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            m_painted = true;
        }
        return false;
    }

private:
    QPointer<QWidget> m_w;
    bool m_painted = false;
};

int RunApp(int argc, char** argv, const char* folder, long long spawned, int round) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // As main() starts the program, with the options and the program folder
    // of this benchmark's own.
    Mark("start");
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    CSettingsStore::SetPathOverride(QString::fromUtf8(folder) + QStringLiteral("/Quorvane.ini"));
    CAppFolders::SetAppDir(QString::fromUtf8(folder) + QStringLiteral("/app"));
    CResources::Init();
    CMessageBox::SetScripted(true);
    CModalRunner::SetScripted(true);
    AppRun r{};
    Mark("init");
    CQuorvaneApp app;
    if (!app.InitInstance()) {
        return 1;
    }
    CQuorvaneDoc& doc = *app.GetDoc();
    CViewTree& tree = *doc.m_pTreeView;
    Mark("paint");
    {
        PaintWatch watch(tree.viewport());
        watch.Wait();
    }
    r.shown = Since(spawned);
    r.startCpu = CpuSeconds();
    if (doc.m_dataLib.getItemCount() == 0 || !doc.m_dataLib.hasLockedItems()) {
        std::fprintf(stderr, "the archive did not open locked\n");
        return 1;
    }

    // Unlock with the toolbar's command, the prompt answered.
    CModalRunner::Queue([](QDialog* d) {
        d->findChild<QLineEdit*>(QStringLiteral("edit1015"))->setText(QString::fromUtf16(kPw));
        d->findChild<QPushButton*>(QStringLiteral("ok"))->click();
        return d->result();
    });
    Mark("unlock");
    long long t = Now();
    g_pMainFrame->RunCommand(ID_MENU_VIEW_LOCKUNLOCKARCHIVE);
    QCoreApplication::processEvents();
    r.unlock = Since(t);
    if (doc.m_dataLib.hasLockedItems()) {
        std::fprintf(stderr, "the archive did not unlock\n");
        return 1;
    }

    // The first category in the list, chosen in the tree as a click does.
    QTreeWidgetItem* category = tree.FindNodeById(kFirstCategory);
    if (category == nullptr) {
        std::fprintf(stderr, "no node of the first category\n");
        return 1;
    }
    tree.setFocus();
    doc.m_nFocusPane = kPaneTree;
    QCoreApplication::processEvents();
    Mark("list");
    double cpu = CpuSeconds();
    t = Now();
    tree.setCurrentItem(category);
    auto* list = dynamic_cast<CViewList*>(g_pMainFrame->GetRightPane());
    if (list == nullptr) {
        std::fprintf(stderr, "the list is not shown\n");
        return 1;
    }
    {
        PaintWatch watch(list->List()->CurrentView()->viewport());
        watch.Wait();
    }
    r.list = Since(t);
    r.listCpu = CpuSeconds() - cpu;
    r.peakList = OwnPeak();

    EditOneItem(doc.m_dataLib, round);
    doc.SetModifiedFlag(true);
    Mark("save");
    cpu = CpuSeconds();
    t = Now();
    g_pMainFrame->RunCommand(ID_MENU_FILE_SAVE);
    QCoreApplication::processEvents();
    r.save = Since(t);
    r.saveCpu = CpuSeconds() - cpu;
    r.peakSaved = OwnPeak();
    if (doc.m_dataLib.isModified() || CMessageBox::UnexpectedCount() != 0 ||
        CModalRunner::UnexpectedCount() != 0) {
        std::fprintf(stderr, "the save did not go through\n");
        return 1;
    }
    Mark("end");
    std::printf("%f %f %f %f %f %ld %ld %f %f\n", r.shown, r.unlock, r.list, r.save, r.saveCpu, r.peakList,
                r.peakSaved, r.startCpu, r.listCpu);
    std::fflush(stdout);
    // Out at once, as closing a window of 100,000 nodes is not measured.
    std::_Exit(0);
}

// --------------------------------------------------------------- the rounds

// Runs this program with the arguments and returns its one line of output.
std::string RunChild(const char* self, const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) {
        return {};
    }
    std::vector<char*> argv{const_cast<char*>(self)};
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        execv(self, argv.data());
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buf[512];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) {
        out.append(buf, size_t(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "a run failed: %s %s\n", args[0].c_str(), out.c_str());
        std::exit(1);
    }
    return out;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0.0 : (n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

void StoreOptions(const fs::path& folder, const fs::path& archive) {
    CSettingsStore::SetPathOverride(QString::fromStdString((folder / "Quorvane.ini").string()));
    COptions o;
    o.SetDefaultSettings(QString::fromStdString((folder / "app").string()) + u'/');
    o.m_strOpenFile = QString::fromStdString(archive.string());
    CSettingsStore store;
    o.SaveSettings(store, o.m_nViewTreeSize, o.m_rcWindow);
    store.Sync();
}

double LoadAverage() {
    double load = 0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) {
            load = 0;
        }
        std::fclose(f);
    }
    return load;
}

// The two archives (the same bytes) and the program's options in folder.
void Prepare(const fs::path& dir, int items, int categories) {
    fs::create_directories(dir / "app");
    const long long t = Now();
    MakeArchive(dir / "lib.arch", items, categories);
    fs::copy_file(dir / "lib.arch", dir / "app.arch", fs::copy_options::overwrite_existing);
    std::printf("%d encrypted items in %d categories: archive of %.1f MB made in %.1f s\n", items, categories,
                double(fs::file_size(dir / "lib.arch")) / 1e6, Since(t));
    StoreOptions(dir, dir / "app.arch");
}
} // namespace

int main(int argc, char** argv) {
    // A run of one side, in the folder Prepare filled.
    if (argc > 3 && std::strcmp(argv[1], "--lib") == 0) {
        return RunLib((fs::path(argv[2]) / "lib.arch").c_str(), std::atoi(argv[3]));
    }
    if (argc > 4 && std::strcmp(argv[1], "--app") == 0) {
        return RunApp(1, argv, argv[2], std::atoll(argv[3]), std::atoi(argv[4]));
    }
    if (argc > 2 && std::strcmp(argv[1], "--prepare") == 0) {
        Prepare(argv[2], argc > 3 ? std::atoi(argv[3]) : 100000,
                std::max(1, argc > 4 ? std::atoi(argv[4]) : 10));
        std::printf("%s --lib %s 0\n%s --app %s 0 0\n", argv[0], argv[2], argv[0], argv[2]);
        return 0;
    }
    const int items = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = std::max(1, argc > 2 ? std::atoi(argv[2]) : 5);
    const int categories = std::max(1, argc > 3 ? std::atoi(argv[3]) : 10);
    char self[4096];
    const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0) {
        return 1;
    }
    self[len] = 0;

    char pattern[] = "/tmp/qv_bench_app_XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return 1;
    }
    const fs::path dir(pattern);
    Prepare(dir, items, categories);

    std::vector<double> load, shown, startCpu, unlock, list, listCpu, appSave, appSaveCpu, libSave,
        libSaveCpu, libUnlocked, saveRatio, saveCpuRatio, peakListDiff, peakSaveDiff;
    std::vector<double> peakList, peakSaved, libPeakUnlocked, libPeakSaved;
    for (int round = 0; round < rounds; ++round) {
        load.push_back(LoadAverage());
        LibRun l{};
        const std::string lo = RunChild(self, {"--lib", dir.string(), std::to_string(round)});
        std::sscanf(lo.c_str(), "%lf %lf %lf %ld %ld", &l.unlocked, &l.save, &l.saveCpu, &l.peakUnlocked,
                    &l.peakSaved);
        AppRun a{};
        const std::string ao =
            RunChild(self, {"--app", dir.string(), std::to_string(Now()), std::to_string(round)});
        std::sscanf(ao.c_str(), "%lf %lf %lf %lf %lf %ld %ld %lf %lf", &a.shown, &a.unlock, &a.list, &a.save,
                    &a.saveCpu, &a.peakList, &a.peakSaved, &a.startCpu, &a.listCpu);
        std::printf("round %d (load %.2f): tree %.3f s, unlock %.3f s, list %.3f s, save %.3f s (library "
                    "%.3f s), peaks %.1f / %.1f MB (library %.1f / %.1f MB)\n",
                    round + 1, load.back(), a.shown, a.unlock, a.list, a.save, l.save,
                    double(a.peakList) * 1024 / 1e6, double(a.peakSaved) * 1024 / 1e6,
                    double(l.peakUnlocked) * 1024 / 1e6, double(l.peakSaved) * 1024 / 1e6);
        std::fflush(stdout);
        shown.push_back(a.shown);
        startCpu.push_back(a.startCpu);
        unlock.push_back(a.unlock);
        list.push_back(a.list);
        listCpu.push_back(a.listCpu);
        appSave.push_back(a.save);
        appSaveCpu.push_back(a.saveCpu);
        libSave.push_back(l.save);
        libSaveCpu.push_back(l.saveCpu);
        libUnlocked.push_back(l.unlocked);
        saveRatio.push_back(l.save > 0 ? a.save / l.save : 0);
        saveCpuRatio.push_back(l.saveCpu > 0 ? a.saveCpu / l.saveCpu : 0);
        peakList.push_back(double(a.peakList) * 1024 / 1e6);
        peakSaved.push_back(double(a.peakSaved) * 1024 / 1e6);
        libPeakUnlocked.push_back(double(l.peakUnlocked) * 1024 / 1e6);
        libPeakSaved.push_back(double(l.peakSaved) * 1024 / 1e6);
        peakListDiff.push_back(double(a.peakList - l.peakUnlocked) * 1024 / 1e6);
        peakSaveDiff.push_back(double(a.peakSaved - l.peakSaved) * 1024 / 1e6);
    }
    fs::remove_all(dir);

    std::printf("\nmedians of %d rounds (load average %.2f to %.2f); goal in brackets\n", rounds,
                *std::min_element(load.begin(), load.end()), *std::max_element(load.begin(), load.end()));
    std::printf("  tree shown after start      %8.3f s   [0.5 s]  (processor time of the process %.3f s)\n",
                Median(shown), Median(startCpu));
    std::printf("  unlock (command)            %8.3f s            (library open + unlock %.3f s)\n",
                Median(unlock), Median(libUnlocked));
    std::printf("  category of %d listed   %8.3f s   [0.25 s] (processor time %.3f s)\n", items / categories,
                Median(list), Median(listCpu));
    std::printf("  save after one edit         %8.3f s   library %.3f s   ratio %.2f [1.5] (processor time "
                "%.3f s / %.3f s, ratio %.2f)\n",
                Median(appSave), Median(libSave), Median(saveRatio), Median(appSaveCpu), Median(libSaveCpu),
                Median(saveCpuRatio));
    std::printf("  peak with the list shown    %8.1f MB  library open + unlock %.1f MB   above it %.1f MB "
                "[40 MB]\n",
                Median(peakList), Median(libPeakUnlocked), Median(peakListDiff));
    std::printf("  peak after the save         %8.1f MB  library save %.1f MB            above it %.1f MB "
                "[40 MB]\n",
                Median(peakSaved), Median(libPeakSaved), Median(peakSaveDiff));
    return 0;
}
