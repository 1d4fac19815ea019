// Times deleting, copying and moving (paste and drop) a category that holds
// many items, through the document's commands with the real tree and list
// on the offscreen platform. Each figure is set against refilling the whole
// tree from the archive in the same run, and each size against a quarter of
// it: a step that touches the views once per record (or searches the tree per
// record) shows as a ratio growing with the size.
#include "CAppFolders.h"
#include "CMainFrame.h"
#include "CMessageBox.h"
#include "CModalRunner.h"
#include "COptions.h"
#include "CQuorvaneApp.h"
#include "CQuorvaneDoc.h"
#include "CResources.h"
#include "CSettingsStore.h"
#include "CViewTree.h"
#include "CommandIds.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {
using Clock = std::chrono::steady_clock;

double Time(const std::function<void()>& run) {
    const auto start = Clock::now();
    run();
    QCoreApplication::processEvents();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Program {
    std::unique_ptr<CQuorvaneApp> app;
    int form = 0;
    CQuorvaneDoc& Doc() { return *app->GetDoc(); }
    DataLib& Lib() { return Doc().m_dataLib; }
    CViewTree& Tree() { return *Doc().m_pTreeView; }

    int AddCategory(const char16_t* name, int parent) {
        auto* c = new Category(&Lib());
        const int id = Lib().newId(DLObject::KIND_CATEGORY);
        c->setId(id);
        c->setName(DLString(name));
        c->setParent(parent);
        c->setDefaultForm(form);
        c->setEncrypted(0, false);
        if (const int code = Lib().addObject(c); code != 0) {
            std::fprintf(stderr, "adding a category failed: %d\n", code);
            std::exit(1);
        }
        return id;
    }
    void AddItems(int category, int count) {
        for (int i = 0; i < count; ++i) {
            auto* it = new Item(&Lib());
            it->setId(Lib().newId(DLObject::KIND_ITEM));
            it->setName(DLString(u"Record ") + DLString(count - i));
            it->setForm(form);
            it->setCategory(category);
            it->setLockState(Item::LOCK_PLAIN);
            Lib().addObject(it);
        }
    }
    void Select(int id) {
        Doc().m_nFocusPane = kPaneTree;
        QTreeWidgetItem* n = Tree().FindNodeById(id);
        Tree().setCurrentItem(n);
        Tree().SetCurrentNode(n);
        QCoreApplication::processEvents();
    }
};

struct Figures {
    double refill, remove, copy, paste, drop;
};

Figures Run(int items) {
    Program p;
    p.app = std::make_unique<CQuorvaneApp>();
    p.app->InitInstance();
    QCoreApplication::processEvents();
    p.form = p.Lib().getFormAt(0)->getId();
    const int big = p.AddCategory(u"Big", 0);
    const int target = p.AddCategory(u"Target", 0);
    const int other = p.AddCategory(u"Other", 0);
    p.AddItems(big, items);
    Figures f{};
    f.refill = Time([&] { p.Tree().OnInitialUpdate(); });
    p.Tree().FindNodeById(big)->setExpanded(true);
    p.Select(big); // the list shows the big category
    // Copy with the command's paste path (archive copy, tree refresh, list refill).
    f.copy = Time([&] { p.Doc().DoPaste(big, target, 4, false); });
    // Cut and paste: one move in the archive and in the tree.
    f.paste = Time([&] { p.Doc().DoPaste(big, other, 3, false); });
    // A drop moves it back.
    f.drop = Time([&] { p.Doc().DoPaste(big, 0, 1, true); });
    // Delete through the command, answered Yes.
    p.Select(big);
    CMessageBox::QueueAnswer(IDYES);
    f.remove = Time([&] { p.Doc().OnEditDelete(); });
    p.app.reset();
    return f;
}
} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qapp(argc, argv);
    CResources::Init();
    QTemporaryDir tmp;
    CSettingsStore::SetPathOverride(tmp.filePath(QStringLiteral("Quorvane.ini")));
    QDir().mkpath(tmp.filePath(QStringLiteral("app")));
    CAppFolders::SetAppDir(tmp.filePath(QStringLiteral("app")));
    {
        COptions o;
        o.SetDefaultSettings(CAppFolders::AppDir());
        o.m_strOpenFile.clear();
        CSettingsStore store;
        o.SaveSettings(store, o.m_nViewTreeSize, o.m_rcWindow);
    }
    CMessageBox::SetScripted(true);
    CModalRunner::SetScripted(true);

    const int large = argc > 1 ? std::atoi(argv[1]) : 10000;
    const Figures small = Run(large / 4);
    const Figures big = Run(large);
    std::printf(
        "category of %d items (and of %d), seconds; ratio to refilling the whole tree; growth x%d size\n",
        large, large / 4, 4);
    auto row = [&](const char* name, double s, double b) {
        std::printf("  %-8s %8.3f s  (%6.3f s)   x%5.2f of refill   growth x%5.2f\n", name, b, s,
                    b / big.refill, s > 0 ? b / s : 0.0);
    };
    row("refill", small.refill, big.refill);
    row("delete", small.remove, big.remove);
    row("copy", small.copy, big.copy);
    row("paste", small.paste, big.paste);
    row("drop", small.drop, big.drop);
    return 0;
}
