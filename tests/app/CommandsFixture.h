#pragma once
// A running program on a new, empty archive (no options sheet, no message at
// start), with helpers that add records and select tree nodes. Used by the
// command and drag-and-drop tests.

#include "GuiTest.h"

#include "CAppFolders.h"
#include "CMainFrame.h"
#include "CModalRunner.h"
#include "CModeListCtrl.h"
#include "COptions.h"
#include "CQuorvaneApp.h"
#include "CQuorvaneDoc.h"
#include "CSettingsStore.h"
#include "CViewList.h"
#include "CViewTree.h"
#include "Field.h"
#include "Form.h"
#include "TestRecords.h"

#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <initializer_list>
#include <memory>

class CommandsTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        COptions o;
        o.SetDefaultSettings(CAppFolders::AppDir());
        o.m_strOpenFile.clear();
        {
            CSettingsStore store;
            o.SaveSettings(store, o.m_nViewTreeSize, o.m_rcWindow);
        }
        m_app = std::make_unique<CQuorvaneApp>();
        ASSERT_TRUE(m_app->InitInstance());
        Flush();
        ASSERT_GT(Lib().getFormCount(), 0);
        m_nForm = Lib().getFormAt(0)->getId();
    }
    void TearDown() override {
        m_app.reset();
        GuiTest::TearDown();
    }

    // The first text field of the archive's first form.
    int TextField() {
        const Form* form = Lib().findForm(m_nForm);
        for (int i = 0; form != nullptr && i < form->getFieldCount(); ++i) {
            if (form->getFieldAt(i)->getType() == Field::TYPE_TEXT) {
                return form->getFieldAt(i)->getId();
            }
        }
        ADD_FAILURE() << "no text field";
        return 0;
    }
    // A script for the archive's password prompt: OK with pw, or Cancel when
    // pw is empty; `came` is called when the prompt came. Any other dialog
    // fails the test and is cancelled.
    static CModalRunner::Script PasswordPrompt(const QString& pw, std::function<void()> came = {}) {
        return [pw, came](QDialog* d) {
            auto* edit = d->findChild<QLineEdit*>("edit1015");
            if (edit == nullptr) {
                ADD_FAILURE() << "not the password prompt but " << d->metaObject()->className();
                return int(IDCANCEL);
            }
            if (came) {
                came();
            }
            if (pw.isEmpty()) {
                d->findChild<QPushButton*>("cancel")->click();
                return d->result();
            }
            edit->setText(pw);
            d->findChild<QPushButton*>("ok")->click();
            return d->result();
        };
    }

    CQuorvaneDoc& Doc() { return *m_app->GetDoc(); }
    DataLib& Lib() { return Doc().m_dataLib; }
    CMainFrame& Frame() { return *m_app->GetFrame(); }
    CViewTree& Tree() { return *Doc().m_pTreeView; }
    CViewList* ListPane() { return dynamic_cast<CViewList*>(Frame().GetRightPane()); }

    // Types `typed` over the text of a field's control; a box of several
    // lines gets a second line, which `typed` then holds as it is stored
    // (CR LF between the lines). False when the control takes no text.
    static bool TypeInto(QWidget* control, QString& typed) {
        if (auto* line = qobject_cast<QLineEdit*>(control)) {
            line->selectAll();
            QTest::keyClicks(line, typed);
        } else if (auto* lines = qobject_cast<QPlainTextEdit*>(control)) {
            lines->selectAll();
            QTest::keyClicks(lines, typed);
            QTest::keyClick(lines, Qt::Key_Return);
            QTest::keyClicks(lines, QStringLiteral("second line"));
            typed += QStringLiteral("\r\nsecond line");
        } else {
            return false;
        }
        return true;
    }

    // A seeded walk: for each seed a new archive of the built-in forms,
    // which `ready` fills (and resets the walk's model), then `walk(seed)`
    // takes the steps. Items open in edit mode; the first failure ends it.
    template <class Ready, class Walk>
    void WalkEachSeed(std::initializer_list<unsigned> seeds, Ready ready, Walk walk) {
        Doc().m_bOpenItemInEdit = true;
        for (const unsigned seed : seeds) {
            SCOPED_TRACE(testing::Message() << "seed " << seed);
            Lib().clear();
            ASSERT_EQ(Lib().newArchive(true, DLString(u"English (Default)"), 168, DLString(u"XMLFORMS")), 0);
            ready();
            if (HasFatalFailure()) {
                return;
            }
            walk(seed);
            if (HasFailure()) {
                return;
            }
        }
    }

    int AddCategory(const char16_t* name, int parent, int encrypted = 0) {
        return TestRecords::AddCategory(Lib(), name, parent, m_nForm, encrypted);
    }
    int AddItem(const char16_t* name, int category) {
        return TestRecords::AddItem(Lib(), name, category, m_nForm);
    }
    // Rebuilds the tree from the archive and selects the root.
    void Refill() {
        Tree().OnInitialUpdate();
        Select(0);
    }
    // Selects the node of an id in the tree, with the focus in the tree.
    void Select(int id) {
        QTreeWidgetItem* n = Tree().FindNodeById(id);
        ASSERT_NE(n, nullptr) << id;
        Doc().m_nFocusPane = kPaneTree;
        Tree().setCurrentItem(n);
        Tree().SetCurrentNode(n);
        Flush();
    }
    // Selects a row of the list (the list then has the focus).
    void SelectInList(int id) {
        CViewList* list = ListPane();
        ASSERT_NE(list, nullptr);
        Doc().m_nFocusPane = kPaneList;
        const int row = list->FindItemById(id);
        ASSERT_GE(row, 0) << id;
        list->List()->SelectRow(row);
        list->SetCurrentItem(row);
    }
    int ParentOf(int id) {
        if (const Category* c = Lib().findCategory(id)) {
            return c->getParent();
        }
        const Item* it = Lib().getItemCount() > 0 ? Lib().findItem(id) : nullptr;
        return it != nullptr ? it->getCategoryId() : -1;
    }
    int CountNamed(const char16_t* name, int parent) {
        int n = 0;
        const DLArray<Category*> cats = Lib().getChildCategories(parent);
        for (int i = 0; i < cats.getCount(); ++i) {
            n += cats[i]->getName() == DLString(name) ? 1 : 0;
        }
        const DLArray<Item*> items = Lib().getCategoryItems(parent);
        for (int i = 0; i < items.getCount(); ++i) {
            n += items[i]->getName() == DLString(name) ? 1 : 0;
        }
        return n;
    }
    // The tree's parent node id of an object's node (-1 without a node).
    int TreeParentOf(int id) {
        QTreeWidgetItem* n = Tree().FindNodeById(id);
        return n == nullptr || n->parent() == nullptr ? -1 : CViewTree::NodeId(n->parent());
    }

    std::unique_ptr<CQuorvaneApp> m_app;
    int m_nForm = 0;
};
