#pragma once
// Fixture of the record dialog tests: the whole program on the offscreen
// platform over an archive of our own (the shipped forms plus "Card"), with
// helpers to add categories and items and to select a tree node.

#include "GuiTest.h"

#include "CMainFrame.h"
#include "CMessageBox.h"
#include "CQuorvaneApp.h"
#include "CQuorvaneDoc.h"
#include "CViewTree.h"
#include "Form.h"
#include "TestRecords.h"

#include "CStrConv.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>

#include <memory>
#include <vector>

// A control of a dialog by its object name.
template <class T> T* Ctl(QWidget* dlg, const char* name) {
    T* w = dlg->template findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

class RecordDialogsTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        StoreReturningUserOptions();
        m_app = std::make_unique<CQuorvaneApp>();
        ASSERT_TRUE(m_app->InitInstance());
        Flush();
        DataLib& lib = Lib();
        m_form = new Form(&lib);
        m_form->setId(lib.newId(DLObject::KIND_FORM));
        m_form->setName(DLString(u"Card"));
        ASSERT_EQ(lib.addObject(m_form), 0);
        const DLArray<Category*> cats = lib.getChildCategories(0);
        std::vector<int> ids;
        for (int i = 0; i < cats.getCount(); ++i) {
            ids.push_back(cats[i]->getId());
        }
        for (int id : ids) {
            lib.deleteObject(id);
        }
        // Encrypted records below come with the archive's password held.
        lib.password = DLString(u"pw");
        Refill();
        CMessageBox::Reset(); // start-up's notes are not ours
    }
    void TearDown() override {
        m_app.reset();
        GuiTest::TearDown();
    }
    CQuorvaneDoc& Doc() { return *m_app->GetDoc(); }
    DataLib& Lib() { return Doc().m_dataLib; }
    CMainFrame& Frame() { return *m_app->GetFrame(); }
    CViewTree& Tree() { return *Doc().m_pTreeView; }
    void Refill() {
        Tree().OnInitialUpdate();
        Flush();
    }
    int AddCategory(const char16_t* name, int parent, int encrypted = 0, int icon = 5) {
        return TestRecords::AddCategory(Lib(), name, parent, m_form->getId(), encrypted, icon);
    }
    int AddItem(const char16_t* name, int category, int lock = 0) {
        return TestRecords::AddItem(Lib(), name, category, m_form->getId(), lock);
    }
    // Selects a node with the focus in the tree, as a click would.
    void Select(int id) {
        Refill();
        QTreeWidgetItem* n = Tree().FindNodeById(id);
        ASSERT_NE(n, nullptr);
        // The focus first, as a click gives it: the tree takes its node as
        // the current record only when it has the focus. (Whichever pane
        // the window's first focus went to, which varies with the machine's
        // load, would otherwise keep the record it had.)
        Doc().m_nFocusPane = kPaneTree;
        Tree().setCurrentItem(n);
        Tree().OnSelectionChanged(n);
        Flush();
    }
    // The forms' names in the order a sorted box shows them.
    QStringList SortedFormNames() {
        QStringList names;
        const DLArray<Form*> forms = Lib().getForms();
        for (int i = 0; i < forms.getCount(); ++i) {
            names << CStrConv::ToQ(forms[i]->getName());
        }
        std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        return names;
    }
    std::unique_ptr<CQuorvaneApp> m_app;
    Form* m_form = nullptr;
};
