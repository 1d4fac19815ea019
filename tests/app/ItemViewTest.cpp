// The item panes: item view (lock gate, modes, placements, passwords, rename,
// add file), the read-only and edit field forms, the picture bar and picture
// window, and the attached-files view. Built on the real frame and document.

#include "GuiTest.h"

#include "CFileDialogSeam.h"
#include "CImageFieldBar.h"
#include "CItemFieldsEditDlg.h"
#include "CItemFieldsShowDlg.h"
#include "CMainFrame.h"
#include "CMessageBox.h"
#include "CModalRunner.h"
#include "CNotifyListCtrl.h"
#include "CPictureWnd.h"
#include "CProbeCmdUI.h"
#include "CQuorvaneApp.h"
#include "CQuorvaneDoc.h"
#include "CSoundPlayer.h"
#include "CStrConv.h"
#include "CTipButton.h"
#include "CViewItem.h"
#include "CViewItemFiles.h"
#include "CViewTree.h"
#include "CommandIds.h"
#include "Field.h"
#include "File.h"
#include "Form.h"
#include "Item.h"
#include "LangText.h"
#include "TestRecords.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextStream>
#include <QTreeWidgetItem>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace {

class ItemViewTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        StoreReturningUserOptions();
        m_app = std::make_unique<CQuorvaneApp>();
        ASSERT_TRUE(m_app->InitInstance());
        Flush();
        Frame().resize(1000, 700);
        DataLib& lib = Doc().m_dataLib;
        m_form = new Form(&lib);
        m_form->setId(lib.newId(DLObject::KIND_FORM));
        m_form->setName(DLString(u"Person"));
        m_form->setFieldDisplay(1);
        m_form->setNameFont(DLFont(DLString(u"DejaVu Sans"), 16, 0x000080, 0));
        m_form->setValueFont(DLFont(DLString(u"DejaVu Sans"), 16, 0, 0));
        m_text = AddField(u"Name", Field::TYPE_TEXT, 1);
        m_memo = AddField(u"Notes", Field::TYPE_TEXT, 3);
        m_pass = AddField(u"PIN", Field::TYPE_PASSWORD, 1);
        m_check = AddField(u"Active", Field::TYPE_CHECKBOX, 1);
        m_combo = AddField(u"Title", Field::TYPE_COMBOBOX, 1, {u"Mr", u"Mrs", u"Ms"});
        m_image = AddField(u"Photo", Field::TYPE_IMAGE, 1);
        m_radio = AddField(u"Size", Field::TYPE_RADIO, 1, {u"S", u"M", u"L"});
        m_radio2 = AddField(u"Colour", Field::TYPE_RADIO, 1, {u"Red", u"Blue"});
        ASSERT_EQ(lib.addObject(m_form), 0);
        for (Category* c : ToVector(lib.getChildCategories(0))) {
            lib.deleteObject(c->getId());
        }
        for (Item* it : ToVector(lib.getCategoryItems(0))) {
            lib.deleteObject(it->getId());
        }
        CSoundPlayer::ResetLog();
        CMessageBox::Reset(); // the start-up message about the missing sample archive
    }
    void TearDown() override {
        m_app.reset();
        GuiTest::TearDown();
    }
    template <class T> static std::vector<T> ToVector(const DLArray<T>& a) {
        std::vector<T> v;
        for (int i = 0; i < a.getCount(); ++i) {
            v.push_back(a[i]);
        }
        return v;
    }
    int AddField(const char16_t* name, int type, int lines,
                 std::initializer_list<const char16_t*> choices = {}) {
        DataLib& lib = Doc().m_dataLib;
        auto* f = new Field(&lib);
        const int id = lib.newId(DLObject::KIND_FIELD);
        f->setId(id);
        f->setName(DLString(name));
        f->setType(type);
        f->setLinesShow(lines);
        for (const char16_t* c : choices) {
            f->addPredefinedValue(DLString(c));
        }
        m_form->appendField(f);
        return id;
    }
    CQuorvaneDoc& Doc() { return *m_app->GetDoc(); }
    CMainFrame& Frame() { return *m_app->GetFrame(); }
    DataLib& Lib() { return Doc().m_dataLib; }
    Item* ItemOf(int id) { return Lib().findItem(id); }
    QString Value(int item, int field) { return CStrConv::ToQ(ItemOf(item)->getFieldText(field)); }

    int AddItem(const char16_t* name, std::initializer_list<std::pair<int, const char16_t*>> values = {},
                int category = 0) {
        auto* it = new Item(&Lib());
        const int id = Lib().newId(DLObject::KIND_ITEM);
        it->setId(id);
        it->setName(DLString(name));
        it->setForm(m_form->getId());
        it->setCategory(category);
        it->setLockState(Item::LOCK_PLAIN);
        it->copyLookFrom(*m_form);
        for (const auto& [field, value] : values) {
            it->setFieldValue(field, DLString(value));
        }
        EXPECT_EQ(Lib().addObject(it), 0);
        return id;
    }
    int AddCategory(const char16_t* name) {
        return TestRecords::AddCategory(Lib(), name, 0, m_form->getId());
    }
    // Shows the item as the tree does when the user selects it.
    CViewItem* Show(int id) {
        Doc().m_pTreeView->OnInitialUpdate();
        Flush();
        Doc().m_pTreeView->expandAll();
        SelectNode(id);
        return View();
    }
    // Selects a node of the tree as the user does, with the focus there.
    void SelectNode(int id) {
        QTreeWidgetItem* node = Doc().m_pTreeView->FindNodeById(id);
        ASSERT_NE(node, nullptr);
        Doc().m_nFocusPane = kPaneTree;
        Doc().m_pTreeView->setCurrentItem(node);
        Flush();
    }
    CViewItem* View() { return Doc().m_pViewItem; }
    CViewItemFiles* Files() { return Doc().m_pViewItemFiles; }
    void Cmd(int id) {
        Frame().OnCmdMsg(id, CN_COMMAND, nullptr);
        Flush();
    }
    std::unique_ptr<CProbeCmdUI> Probe(int id) {
        auto p = std::make_unique<CProbeCmdUI>(id);
        p->DoUpdate(&Frame(), true);
        return p;
    }
    template <class T> T* EditControl(int field, int nth = 0) {
        for (const auto& c : View()->EditDlg()->Controls()) {
            if (c.fieldId == field && nth-- == 0) {
                return qobject_cast<T*>(c.value);
            }
        }
        return nullptr;
    }
    // The read-only value control of a field (rows follow the fields in order).
    QWidget* ShownValue(int fieldIndex) {
        const auto& rows = View()->ShowDlg()->LayoutRows().rows;
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].field == fieldIndex) {
                return View()->ShowDlg()->Controls()[i].value;
            }
        }
        return nullptr;
    }
    // What the item panes show, for the message of a failed check.
    std::string Seen() {
        QString out;
        QTextStream t(&out);
        t << "\n  right pane: "
          << (Frame().GetRightPane() ? Frame().GetRightPane()->metaObject()->className() : "-")
          << ", item view " << View() << ", focus pane " << Doc().m_nFocusPane << ", item shown "
          << Doc().m_bItemShown << ", item locked " << Doc().m_bItemLocked << ", password image "
          << Frame().PasswordButtonImage() << ", modal "
          << (QApplication::activeModalWidget() ? QApplication::activeModalWidget()->metaObject()->className()
                                                : "-")
          << ", focus " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "-");
        if (View() == nullptr) {
            return out.toStdString();
        }
        t << "\n  edit mode " << View()->m_bEditMode << ", show passwords " << View()->m_bShowPasswords
          << ", has password field " << View()->m_bHasPasswordField << ", show form " << View()->ShowDlg()
          << ", edit form " << View()->EditDlg();
        if (View()->ShowDlg() != nullptr) {
            for (const auto& c : View()->ShowDlg()->Controls()) {
                t << "\n  row '" << c.text << "': ";
                if (QWidget* v = c.value) {
                    const QRect g = v->geometry();
                    const QPoint centre = v->mapTo(v->window(), v->rect().center());
                    QWidget* under = v->window()->childAt(centre);
                    t << v->metaObject()->className() << " " << g.x() << "," << g.y() << " " << g.width()
                      << "x" << g.height() << " visible " << v->isVisible() << " under its centre "
                      << (under ? under->metaObject()->className() : "-");
                    if (auto* e = qobject_cast<QLineEdit*>(v)) {
                        t << " text '" << e->text() << "'";
                    } else if (auto* b = qobject_cast<QCheckBox*>(v)) {
                        t << " checked " << b->isChecked();
                    }
                }
            }
        }
        return out.toStdString();
    }
    QString WriteFile(const QString& name, const QByteArray& bytes) {
        const QString path = TempPath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QString WritePicture(const QString& name, int w, int h) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        const QString path = TempPath(name);
        EXPECT_TRUE(img.save(path, "PNG"));
        return path;
    }
    static void SaveArtifact(QWidget* w, const QString& name) {
        QDir().mkpath(QStringLiteral(QV_ARTIFACT_DIR));
        w->grab().save(QStringLiteral(QV_ARTIFACT_DIR "/") + name);
    }

    std::unique_ptr<CQuorvaneApp> m_app;
    Form* m_form = nullptr;
    int m_text = 0, m_memo = 0, m_pass = 0, m_check = 0, m_combo = 0, m_image = 0, m_radio = 0, m_radio2 = 0;
};

TEST_F(ItemViewTest, EachPlacementLaysOutItsColumnsAndIsStoredWithTheItem) {
    const int id = AddItem(u"Jane", {{m_text, u"Jane Doe"},
                                     {m_memo, u"first line\r\nsecond line"},
                                     {m_pass, u"1234"},
                                     {m_check, u"1"},
                                     {m_combo, u"Mrs"},
                                     {m_radio, u"M"}});
    const QString picture = WritePicture(QStringLiteral("p.png"), 120, 80);
    ASSERT_EQ(ItemOf(id)->attachFieldFile(m_image, File::TYPE_PICTURE, CStrConv::ToDL(picture)), 0);
    CViewItem* view = Show(id);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->ShowDlg(), nullptr);
    EXPECT_EQ(view->TitleStatic()->text(), QStringLiteral("Jane"));
    EXPECT_FALSE(view->LockNotice()->isVisible());
    struct Case {
        int command;
        int placement;
    } cases[] = {{ID_MENU_VIEW_VIEWITEM_FIELDLEFT, 1},
                 {ID_MENU_VIEW_VIEWITEM_FIELDRIGHT, 2},
                 {ID_MENU_VIEW_VIEWITEM_FIELDWITHOUT, 3},
                 {ID_MENU_VIEW_VIEWITEM_FIELDABOVE, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.placement);
        Lib().modified = false;
        Cmd(c.command);
        EXPECT_EQ(ItemOf(id)->getFieldDisplay(), c.placement);
        EXPECT_TRUE(Lib().isModified());
        EXPECT_TRUE(Probe(c.command)->m_nCheck == 1);
        CItemFieldsShowDlg* form = view->ShowDlg();
        ASSERT_NE(form, nullptr);
        const auto& rows = form->Controls();
        // Text, memo, password, check, picture, radio (the empty second radio
        // keeps an empty row except without labels).
        ASSERT_EQ(rows.size(), c.placement == 3 ? 7U : 8U);
        for (const auto& row : rows) {
            if (c.placement == 3) {
                EXPECT_EQ(row.label, nullptr);
                continue;
            }
            ASSERT_NE(row.label, nullptr);
            if (row.value == nullptr) {
                continue;
            }
            const QRect l = row.label->geometry();
            const QRect v = row.value->geometry();
            switch (c.placement) {
            case 1:
                EXPECT_LT(l.right(), v.left());
                break;
            case 2:
                EXPECT_LT(v.right(), l.left());
                break;
            case 4:
                EXPECT_GE(v.top(), l.bottom());
                break;
            }
        }
        // Two lines of the memo are shown whole, so the rows below move down by one line.
        auto* memo = qobject_cast<QPlainTextEdit*>(rows[1].value);
        ASSERT_NE(memo, nullptr);
        EXPECT_EQ(memo->height(), 2 * CFieldFormBase::TallestLine(rows[1].text, memo->font()));
        SaveArtifact(view, QStringLiteral("item-placement-%1.png").arg(c.placement));
        Cmd(ID_MENU_EDIT_EDITITEM);
        ASSERT_NE(view->EditDlg(), nullptr);
        SaveArtifact(view, QStringLiteral("item-edit-placement-%1.png").arg(c.placement));
        Cmd(ID_MENU_EDIT_EDITITEM);
    }
}

TEST_F(ItemViewTest, ShownValuesPasswordsAndCheckBoxes) {
    const int id = AddItem(u"x", {{m_text, u"plain"}, {m_pass, u"secret"}, {m_check, u"yes"}});
    CViewItem* view = Show(id);
    ASSERT_NE(view, nullptr) << Seen();
    auto* pass = qobject_cast<QLineEdit*>(ShownValue(2));
    ASSERT_NE(pass, nullptr) << Seen();
    EXPECT_EQ(pass->text(), QStringLiteral("*****")) << Seen();
    auto* check = qobject_cast<QCheckBox*>(ShownValue(3));
    ASSERT_NE(check, nullptr) << Seen();
    EXPECT_FALSE(check->isChecked()) << Seen(); // only "1" is checked
    QTest::mouseClick(check, Qt::LeftButton);
    EXPECT_FALSE(check->isChecked()) << Seen(); // and the user cannot toggle it

    auto probe = Probe(ID_MENU_VIEW_SHOWHIDEPASSWORD);
    EXPECT_TRUE(probe->m_bEnabled) << Seen();
    EXPECT_EQ(probe->m_nCheck, 0) << Seen();
    // The entry names what it would do.
    EXPECT_TRUE(probe->m_strText.startsWith(QStringLiteral("Show pa&ssword")))
        << probe->m_strText.toStdString() << Seen();
    Cmd(ID_MENU_VIEW_SHOWHIDEPASSWORD);
    ASSERT_NE(qobject_cast<QLineEdit*>(ShownValue(2)), nullptr) << Seen();
    EXPECT_EQ(qobject_cast<QLineEdit*>(ShownValue(2))->text(), QStringLiteral("secret")) << Seen();
    probe = Probe(ID_MENU_VIEW_SHOWHIDEPASSWORD);
    EXPECT_EQ(probe->m_nCheck, 1) << Seen();
    EXPECT_TRUE(probe->m_strText.startsWith(QStringLiteral("Hide pa&ssword")))
        << probe->m_strText.toStdString() << Seen();
    EXPECT_EQ(Frame().PasswordButtonImage(), 11) << Seen();

    // Edit mode: every password is edited in clear, on one line or on
    // several, whether passwords were shown or hidden before; there is
    // nothing to show or hide, so the command is disabled and does nothing.
    auto* multiPass = m_form->findField(m_pass);
    for (const int lines : {1, 3}) {
        for (const bool shownBefore : {true, false}) {
            SCOPED_TRACE(testing::Message() << "lines " << lines << " shown before " << shownBefore);
            multiPass->setLinesShow(lines);
            if (view->m_bShowPasswords != shownBefore) {
                Cmd(ID_MENU_VIEW_SHOWHIDEPASSWORD);
            }
            Cmd(ID_MENU_EDIT_EDITITEM);
            ASSERT_NE(view->EditDlg(), nullptr);
            if (lines == 1) {
                auto* edit = EditControl<QLineEdit>(m_pass);
                ASSERT_NE(edit, nullptr);
                EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
                EXPECT_EQ(edit->text(), QStringLiteral("secret"));
            } else {
                auto* edit = EditControl<QPlainTextEdit>(m_pass);
                ASSERT_NE(edit, nullptr);
                EXPECT_EQ(edit->toPlainText(), QStringLiteral("secret"));
            }
            auto editProbe = Probe(ID_MENU_VIEW_SHOWHIDEPASSWORD);
            EXPECT_FALSE(editProbe->m_bEnabled) << Seen();
            EXPECT_EQ(editProbe->m_nCheck, 0) << Seen();
            view->OnShowHidePasswords(); // a shortcut that got through
            EXPECT_EQ(view->m_bShowPasswords, shownBefore);
            Cmd(ID_MENU_EDIT_EDITITEM);
            EXPECT_EQ(view->ShowDlg() != nullptr, true);
        }
    }
    multiPass->setLinesShow(1);
    Cmd(ID_MENU_VIEW_SHOWHIDEPASSWORD);
    ASSERT_TRUE(view->m_bShowPasswords);

    // Locking the item hides the passwords again.
    ItemOf(id)->setLockState(Item::LOCK_LOCKED);
    Doc().UpdateAllViews(nullptr);
    Flush();
    EXPECT_FALSE(view->m_bShowPasswords) << Seen();
    EXPECT_TRUE(view->LockNotice()->isVisible()) << Seen();
    EXPECT_FALSE(Probe(ID_MENU_EDIT_EDITITEM)->m_bEnabled) << Seen();
    EXPECT_FALSE(Probe(ID_MENU_VIEW_SHOWHIDEPASSWORD)->m_bEnabled) << Seen();
    EXPECT_FALSE(Probe(ID_MENU_VIEW_ADDFILE)->m_bEnabled) << Seen();
}

TEST_F(ItemViewTest, EditFormStoresOnlyWhatTheUserChanged) {
    const int id =
        AddItem(u"x", {{m_text, u"old"}, {m_memo, u"l1\r\nl2"}, {m_combo, u"Dr"}, {m_radio, u"XL"}});
    CViewItem* view = Show(id);
    ASSERT_NE(view, nullptr);
    ItemOf(id)->setDateLastModified(1);
    Lib().modified = false;

    // Into edit mode and out again without typing: nothing is written.
    Cmd(ID_MENU_EDIT_EDITITEM);
    ASSERT_NE(view->EditDlg(), nullptr);
    EXPECT_EQ(Probe(ID_MENU_EDIT_EDITITEM)->m_nCheck, 1);
    EXPECT_FALSE(Doc().m_bItemFieldsEdited);
    Cmd(ID_MENU_EDIT_EDITITEM);
    EXPECT_EQ(view->EditDlg(), nullptr);
    EXPECT_FALSE(Lib().isModified());
    EXPECT_EQ(ItemOf(id)->getDateLastModified(), 1);
    EXPECT_EQ(Value(id, m_combo), QStringLiteral("Dr"));
    EXPECT_EQ(Value(id, m_radio), QStringLiteral("XL"));

    // Typed text goes in when edit mode ends; the memo keeps CRLF line ends.
    Cmd(ID_MENU_EDIT_EDITITEM);
    EXPECT_EQ(EditControl<QComboBox>(m_combo)->currentIndex(), -1);
    QTest::keyClick(EditControl<QLineEdit>(m_text), Qt::Key_End);
    QTest::keyClicks(EditControl<QLineEdit>(m_text), QStringLiteral("er"));
    EXPECT_TRUE(Doc().m_bItemFieldsEdited);
    EditControl<QPlainTextEdit>(m_memo)->setPlainText(QStringLiteral("a\nb"));
    Cmd(ID_MENU_EDIT_EDITITEM);
    EXPECT_EQ(Value(id, m_text), QStringLiteral("older"));
    EXPECT_EQ(Value(id, m_memo), QStringLiteral("a\r\nb"));
    EXPECT_EQ(Value(id, m_combo), QStringLiteral("Dr")); // untouched, not emptied
    EXPECT_FALSE(Doc().m_bItemFieldsEdited);

    // The document asks for pending edits (before a save): stored at once.
    Cmd(ID_MENU_EDIT_EDITITEM);
    QTest::keyClick(EditControl<QLineEdit>(m_text), Qt::Key_End);
    QTest::keyClicks(EditControl<QLineEdit>(m_text), QStringLiteral("!"));
    ASSERT_TRUE(static_cast<bool>(Doc().m_fnStoreItemEdits));
    Doc().m_fnStoreItemEdits();
    EXPECT_EQ(Value(id, m_text), QStringLiteral("older!"));
    EXPECT_FALSE(Doc().m_bItemFieldsEdited);

    // An item deleted under the form is skipped when the form goes.
    QTest::keyClicks(EditControl<QLineEdit>(m_text), QStringLiteral("?"));
    Lib().deleteObject(id);
    view->DestroyForms();
    EXPECT_EQ(Doc().m_pEditForm, nullptr);
    EXPECT_FALSE(static_cast<bool>(Doc().m_fnStoreItemEdits));
}

TEST_F(ItemViewTest, EveryPathThatTakesTheEditFormDownStoresWhatWasTyped) {
    // The item lives in category A beside category B; each path starts with
    // text typed into the shown item's edit form and ends with the item
    // holding it (or, for a delete, gone without a write into freed memory).
    struct Ids {
        int item, a, b, sibling;
    };
    struct Case {
        const char* path;
        std::function<void(const Ids&)> run;
        bool itemStays;
    };
    const QString saved = TempPath(QStringLiteral("edits.arch"));
    const Case cases[] = {
        {"another item selected", [this](const Ids& i) { SelectNode(i.sibling); }, true},
        {"its category selected", [this](const Ids& i) { SelectNode(i.a); }, true},
        {"up one level", [this](const Ids&) { Cmd(ID_MENU_VIEW_UPLEVEL); }, true},
        {"a search node added",
         [this](const Ids&) { Doc().m_pTreeView->AddSearchResultNode(QStringLiteral("typed")); }, true},
        {"paste moves the item", [this](const Ids& i) { Doc().DoPaste(i.item, i.b, 3, false); }, true},
        {"drop moves the item", [this](const Ids& i) { Doc().DoPaste(i.item, i.b, 1, true); }, true},
        {"paste moves its category", [this](const Ids& i) { Doc().DoPaste(i.a, i.b, 3, false); }, true},
        {"drop moves its category", [this](const Ids& i) { Doc().DoPaste(i.a, i.b, 1, true); }, true},
        {"placement changed", [this](const Ids&) { Cmd(ID_MENU_VIEW_VIEWITEM_FIELDABOVE); }, true},
        {"language applied", [this](const Ids&) { Doc().ApplyLanguage(); }, true},
        {"forms manager cancelled",
         [this](const Ids&) {
             CModalRunner::Queue([](QDialog*) { return static_cast<int>(IDCANCEL); });
             Cmd(ID_MENU_TOOLS_FORMMANAGER);
         },
         true},
        {"saved",
         [this, saved](const Ids&) {
             CFileDialogSeam::QueueAnswer(saved);
             Cmd(ID_MENU_FILE_SAVEAS);
         },
         true},
        {"its category deleted",
         [this](const Ids& i) {
             CMessageBox::QueueAnswer(IDYES);
             Doc().m_nCurrentId = i.a;
             Doc().m_nCurrentType = kObjCategory;
             Doc().m_nFocusPane = kPaneList;
             Cmd(ID_MENU_EDIT_CLEAR);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const int a = AddCategory(u"A");
        const int b = AddCategory(u"B");
        const int id = AddItem(u"typed", {{m_text, u"old"}}, a);
        const int sibling = AddItem(u"sibling", {}, a);
        Doc().m_bOpenItemInEdit = true;
        CViewItem* view = Show(id);
        ASSERT_NE(view, nullptr);
        ASSERT_NE(view->EditDlg(), nullptr);
        QTest::keyClick(EditControl<QLineEdit>(m_text), Qt::Key_End);
        QTest::keyClicks(EditControl<QLineEdit>(m_text), QStringLiteral(" new"));
        ASSERT_TRUE(Doc().m_bItemFieldsEdited);
        c.run({id, a, b, sibling});
        Flush();
        if (View() != nullptr && View()->EditDlg() != nullptr) {
            // The form stayed: leaving edit mode stores it.
            Cmd(ID_MENU_EDIT_EDITITEM);
        }
        EXPECT_FALSE(Doc().m_bItemFieldsEdited);
        if (c.itemStays) {
            ASSERT_NE(ItemOf(id), nullptr);
            EXPECT_EQ(Value(id, m_text), QStringLiteral("old new"));
        } else {
            EXPECT_EQ(Lib().findItem(id), nullptr);
        }
        EXPECT_EQ(CMessageBox::PendingAnswers(), 0);
        CMessageBox::Reset();
    }
}

TEST_F(ItemViewTest, ACopyMadeWhileTheFormHoldsTypedTextTakesThatText) {
    // The item, or its category, is copied by Paste or by a drop with Ctrl
    // held while text typed into the shown item's edit form is not stored
    // yet: the copy holds what the form shows, like the original.
    struct Case {
        const char* path;
        int op;
        bool byDrop;
        bool wholeCategory;
    };
    const Case cases[] = {
        {"paste copies the item", 4, false, false},
        {"drop copies the item", 2, true, false},
        {"paste copies its category", 4, false, true},
        {"drop copies its category", 2, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const int a = AddCategory(u"A");
        const int b = AddCategory(u"B");
        const int id = AddItem(u"typed", {{m_text, u"old"}}, a);
        Doc().m_bOpenItemInEdit = true;
        ASSERT_NE(Show(id), nullptr);
        QTest::keyClick(EditControl<QLineEdit>(m_text), Qt::Key_End);
        QTest::keyClicks(EditControl<QLineEdit>(m_text), QStringLiteral(" new"));
        ASSERT_TRUE(Doc().m_bItemFieldsEdited);
        ASSERT_TRUE(Doc().DoPaste(c.wholeCategory ? a : id, b, c.op, c.byDrop));
        Flush();
        int copyCategory = b;
        if (c.wholeCategory) {
            const std::vector<Category*> copied = ToVector(Lib().getChildCategories(b));
            ASSERT_EQ(copied.size(), 1u);
            copyCategory = copied[0]->getId();
        }
        const std::vector<Item*> copies = ToVector(Lib().getCategoryItems(copyCategory));
        ASSERT_EQ(copies.size(), 1u);
        ASSERT_NE(copies[0]->getId(), id);
        EXPECT_EQ(Value(copies[0]->getId(), m_text), QStringLiteral("old new"));
        if (View() != nullptr && View()->EditDlg() != nullptr) {
            Cmd(ID_MENU_EDIT_EDITITEM);
        }
        EXPECT_EQ(Value(id, m_text), QStringLiteral("old new"));
    }
}

TEST_F(ItemViewTest, ComboAndRadioChoices) {
    // A value that is none of the choices selects none, but the box still
    // shows it (greyed) instead of looking empty.
    struct Case {
        const char16_t* stored;
        int comboIndex;
        const char16_t* shown;
    } cases[] = {{u"Mr", 0, u"Mr"}, {u"mrs", 1, u"Mrs"}, {u"Ms", 2, u"Ms"},          {u"Mrs ", -1, u"Mrs "},
                 {u"", -1, u""},    {u"Dr", -1, u"Dr"},  {u"l1\r\nl2", -1, u"l1 l2"}};
    for (const Case& c : cases) {
        const int id = AddItem(u"c", {{m_combo, c.stored}, {m_radio, u"M"}, {m_radio2, u"Blue"}});
        Doc().m_bOpenItemInEdit = true;
        CViewItem* view = Show(id);
        ASSERT_NE(view, nullptr);
        ASSERT_NE(view->EditDlg(), nullptr);
        const QComboBox* combo = EditControl<QComboBox>(m_combo);
        const std::string name = QString::fromUtf16(c.stored).toStdString();
        EXPECT_EQ(combo->currentIndex(), c.comboIndex) << name;
        EXPECT_EQ(
            (combo->currentIndex() >= 0 ? combo->currentText() : combo->placeholderText()).toStdString(),
            QString::fromUtf16(c.shown).toStdString())
            << name;
    }
    // Two radio fields are two groups: a choice in one leaves the other.
    const int id = AddItem(u"r", {{m_radio, u"M"}, {m_radio2, u"Blue"}});
    Doc().m_bOpenItemInEdit = true;
    CViewItem* view = Show(id);
    EXPECT_TRUE(EditControl<QRadioButton>(m_radio, 1)->isChecked());
    EXPECT_TRUE(EditControl<QRadioButton>(m_radio2, 1)->isChecked());
    EditControl<QRadioButton>(m_radio, 2)->click();
    EXPECT_TRUE(EditControl<QRadioButton>(m_radio2, 1)->isChecked());
    EXPECT_FALSE(EditControl<QRadioButton>(m_radio, 1)->isChecked());
    EditControl<QComboBox>(m_combo)->setCurrentIndex(2);
    view->OnEditToggle();
    EXPECT_EQ(Value(id, m_radio), QStringLiteral("L"));
    EXPECT_EQ(Value(id, m_radio2), QStringLiteral("Blue"));
    EXPECT_EQ(Value(id, m_combo), QStringLiteral("Ms"));
}

TEST_F(ItemViewTest, PictureBarAttachesRefusesAndDeletes) {
    const QString small = WritePicture(QStringLiteral("small.png"), 400, 300);
    const int id = AddItem(u"p");
    ASSERT_EQ(ItemOf(id)->attachFieldFile(m_image, File::TYPE_PICTURE, CStrConv::ToDL(small)), 0);
    Doc().m_bPicResize = true;
    CViewItem* view = Show(id);
    ASSERT_NE(view, nullptr);
    view->resize(220, 600); // value column narrower than the picture
    Flush();
    auto* picture = dynamic_cast<CPictureWnd*>(ShownValue(5));
    ASSERT_NE(picture, nullptr);
    const int column = view->ShowDlg()->LastLayout().columns.valueWidth;
    ASSERT_LT(column, 400);
    EXPECT_EQ(picture->width(), column);
    EXPECT_EQ(picture->height(), static_cast<int>(300 / (400.0 / column)));
    picture->grab();
    const int scaled = picture->ScaleCount();
    picture->grab();
    picture->grab();
    EXPECT_EQ(picture->ScaleCount(), scaled); // scaled once per size, not per paint

    Cmd(ID_MENU_EDIT_EDITITEM);
    CImageFieldBar* bar = nullptr;
    for (const auto& c : view->EditDlg()->Controls()) {
        if (c.bar != nullptr) {
            bar = c.bar;
        }
    }
    ASSERT_NE(bar, nullptr);
    auto* name = EditControl<QLineEdit>(m_image);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("small.png"));
    EXPECT_EQ(view->EditDlg()->FirstFocusWidget(), EditControl<QLineEdit>(m_text));
    EXPECT_TRUE(bar->SaveAsButton()->isEnabled());
    EXPECT_TRUE(bar->DeleteButton()->isEnabled());

    // Files that cannot be a picture of the field are refused with one
    // message; the old picture stays.
    QByteArray truncated;
    {
        QFile f(small);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        truncated = f.read(200);
    }
    const struct {
        const char* file;
        QByteArray bytes;
    } refused[] = {{"big.png", QByteArray(500001, 'x')},
                   {"notes.txt.png", QByteArray("not a picture\n")},
                   {"empty.jpg", QByteArray()},
                   {"cut.png", truncated}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.file);
        CMessageBox::Reset();
        CFileDialogSeam::QueueAnswer(WriteFile(QString::fromLatin1(r.file), r.bytes));
        bar->OnAdd();
        ASSERT_EQ(CMessageBox::Log().size(), 1U);
        EXPECT_EQ(CMessageBox::Log()[0].text, QStringLiteral("Cannot open file"));
        EXPECT_EQ(name->text(), QStringLiteral("small.png"));
        int code = -1;
        EXPECT_EQ(ItemOf(id)->getFieldFileData(m_image, &code).getSize(), QFile(small).size());
    }
    CMessageBox::Reset();

    // Save as writes the picture's bytes.
    const QString out = TempPath(QStringLiteral("out.png"));
    CFileDialogSeam::QueueAnswer(out);
    bar->OnSaveAs();
    EXPECT_EQ(QFile(out).size(), QFile(small).size());
    EXPECT_EQ(CFileDialogSeam::Log().back().initialPath, QStringLiteral("small.png"));
    EXPECT_TRUE(CMessageBox::Log().empty());
    // A path that cannot be written (below a regular file, as a full disk
    // fails a write) is reported, and nothing is written.
    const QString blocked = WriteFile(QStringLiteral("plain"), QByteArray("x")) + QStringLiteral("/out.png");
    CFileDialogSeam::QueueAnswer(blocked);
    bar->OnSaveAs();
    ASSERT_EQ(CMessageBox::Log().size(), 1U);
    EXPECT_EQ(CMessageBox::Log()[0].text, GetLangText(u"STR_ERROR_SAVEAS"));
    EXPECT_FALSE(QFileInfo::exists(blocked));
    CMessageBox::Reset();

    // The stored name comes from the archive and may be any text: it offers
    // a file name only, never the folder the dialog opens in.
    FieldValue* value = ItemOf(id)->findFieldValue(m_image);
    ASSERT_NE(value, nullptr);
    File* record = Lib().lookupFile(value->getFileId());
    ASSERT_NE(record, nullptr);
    const struct {
        const char16_t* stored;
        const char* offered;
    } names[] = {{u"/home/u/.bashrc", ".bashrc"},
                 {u"C:\\Users\\u\\photo.png", "photo.png"},
                 {u"../../.ssh/authorized_keys", "authorized_keys"},
                 {u"/etc/..", ""}};
    for (const auto& n : names) {
        // The record's name and the value that shows it, as an open reads them.
        ASSERT_EQ(record->setName(DLString(n.stored)), 0);
        value->setValue(DLString(n.stored));
        Cmd(ID_MENU_EDIT_EDITITEM);
        Cmd(ID_MENU_EDIT_EDITITEM); // the edit form again, with the new name
        bar = nullptr;
        for (const auto& c : view->EditDlg()->Controls()) {
            if (c.bar != nullptr) {
                bar = c.bar;
            }
        }
        ASSERT_NE(bar, nullptr);
        ASSERT_EQ(EditControl<QLineEdit>(m_image)->text(), QString::fromStdU16String(n.stored));
        CFileDialogSeam::QueueAnswer(std::nullopt);
        bar->OnSaveAs();
        EXPECT_EQ(CFileDialogSeam::Log().back().initialPath, QString::fromLatin1(n.offered));
        EXPECT_EQ(CFileDialogSeam::StartFolder(CFileDialogSeam::Log().back().initialPath),
                  CFileDialogSeam::StartFolder(QString()));
    }
    name = EditControl<QLineEdit>(m_image);

    CMessageBox::QueueAnswer(IDYES);
    bar->OnDelete();
    EXPECT_TRUE(name->text().isEmpty());
    EXPECT_FALSE(bar->SaveAsButton()->isEnabled());
    EXPECT_FALSE(bar->DeleteButton()->isEnabled());
    EXPECT_TRUE(Value(id, m_image).isEmpty());
    CFileDialogSeam::QueueAnswer(small);
    bar->OnAdd();
    EXPECT_TRUE(bar->DeleteButton()->isEnabled());
    EXPECT_EQ(name->text(), QStringLiteral("small.png"));
}

TEST_F(ItemViewTest, EditBoxesShowTheirLinesAndThePictureBarStaysLeftOfTheScrollBar) {
    // A 3-line note in a 16-pixel font, and a picture field, in a pane too
    // short for the form: the note shows its three lines whole, and the
    // picture bar's buttons end left of the form's vertical scroll bar.
    const int id = AddItem(u"long", {{m_memo, u"one\r\ntwo\r\nthree"}});
    const QString picture = WritePicture(QStringLiteral("p.png"), 40, 30);
    ASSERT_EQ(ItemOf(id)->attachFieldFile(m_image, File::TYPE_PICTURE, CStrConv::ToDL(picture)), 0);
    Doc().m_bOpenItemInEdit = true;
    CViewItem* view = Show(id);
    ASSERT_NE(view, nullptr);
    for (const int height : {700, 160}) {
        SCOPED_TRACE(height);
        view->resize(520, height);
        Flush();
        CItemFieldsEditDlg* form = view->EditDlg();
        ASSERT_NE(form, nullptr);
        auto* memo = EditControl<QPlainTextEdit>(m_memo);
        ASSERT_NE(memo, nullptr);
        QTextCursor end(memo->document());
        end.movePosition(QTextCursor::End);
        EXPECT_EQ(memo->verticalScrollBar()->value(), 0);
        EXPECT_LE(memo->cursorRect(end).bottom(), memo->viewport()->height())
            << "box " << memo->height() << ", viewport " << memo->viewport()->height();
        // The next row starts below the note's box.
        const QWidget* next = EditControl<QLineEdit>(m_pass);
        ASSERT_NE(next, nullptr);
        EXPECT_GT(next->y(), memo->geometry().bottom());

        CImageFieldBar* bar = nullptr;
        for (const auto& c : form->Controls()) {
            bar = c.bar != nullptr ? c.bar : bar;
        }
        ASSERT_NE(bar, nullptr);
        const QRect del(bar->DeleteButton()->mapTo(form, QPoint(0, 0)), bar->DeleteButton()->size());
        const QRect name(EditControl<QLineEdit>(m_image)->mapTo(form, QPoint(0, 0)),
                         EditControl<QLineEdit>(m_image)->size());
        const int right = form->VBar()->isVisibleTo(form) ? form->VBar()->x() : form->width();
        EXPECT_EQ(form->VBar()->isVisibleTo(form), height == 160);
        EXPECT_LE(del.right(), right - 1) << "delete button ends at " << del.right() << ", bar at " << right;
        // The bar ends inside the value column, whatever its width.
        const FieldLayout::Columns& col = form->LastLayout().columns;
        EXPECT_LE(bar->mapTo(form, QPoint(bar->width(), 0)).x(), col.valueX + col.valueWidth)
            << "bar " << bar->width() << " wide";
        EXPECT_LT(name.right(), bar->mapTo(form, QPoint(0, 0)).x());
    }
}

TEST_F(ItemViewTest, NotesShowTheirLinesWholeShownAndEdited) {
    // The note field shows 3 lines. A note of up to 3 lines is shown whole
    // (without a bar when read-only); a longer one shows its first 3 lines
    // whole and a bar.
    // A line in a script the value font lacks is drawn in a fallback font,
    // whose lines can be taller than the value font's.
    struct Case {
        const char16_t* note;
        int lines; // lines of the note
        bool scroll;
    } cases[] = {
        {u"one\r\ntwo\r\nthree", 3, false},
        {u"one\r\n\x65E5\x672C\x8A9E \x4E2D\x6587 cafe\r\nthree", 3, false},
        {u"one\r\ntwo", 2, false},
        {u"one\r\ntwo\r\nthree\r\nfour\r\nfive", 5, true},
        {u"\x65E5\x672C\r\n\x4E2D\x6587\r\n\x8A9E\r\nfour", 4, true},
        // Lines of two heights: the box is as high as the three it shows.
        {u"\x65E5\x672C\x8A9E\r\ntwo\r\nthree\r\nfour", 4, true},
        {u"one\r\ntwo\r\nthree\r\n\x65E5\x672C\x8A9E", 4, true},
    };
    for (const bool edit : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(QString::fromUtf16(c.note).toStdString() + (edit ? " (edited)" : " (shown)"));
            const int id = AddItem(u"note", {{m_memo, c.note}, {m_pass, u"1234"}});
            Doc().m_bOpenItemInEdit = edit;
            CViewItem* view = Show(id);
            ASSERT_NE(view, nullptr);
            view->resize(520, 700);
            Flush();
            auto* memo =
                qobject_cast<QPlainTextEdit*>(edit ? EditControl<QPlainTextEdit>(m_memo) : ShownValue(1));
            ASSERT_NE(memo, nullptr) << Seen();
            EXPECT_EQ(memo->verticalScrollBar()->value(), 0);
            if (!edit) {
                EXPECT_EQ(memo->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn, c.scroll);
            }
            // The last line the box shows ends inside it.
            const QTextBlock last = memo->document()->findBlockByNumber(std::min(c.lines, 3) - 1);
            const QRect lastLine = memo->cursorRect(QTextCursor(last));
            EXPECT_LE(lastLine.bottom(), memo->viewport()->height())
                << "line " << lastLine.top() << ".." << lastLine.bottom() << ", viewport "
                << memo->viewport()->height();
            if (c.scroll) {
                // No part of the next line shows: it starts where the box's
                // text ends.
                const QTextBlock hidden = memo->document()->findBlockByNumber(3);
                const int margin = static_cast<int>(std::ceil(memo->document()->documentMargin()));
                EXPECT_EQ(memo->cursorRect(QTextCursor(hidden)).top() + margin, memo->viewport()->height());
            }
            // The next row starts below the note's box.
            const QWidget* next =
                edit ? static_cast<QWidget*>(EditControl<QLineEdit>(m_pass)) : ShownValue(2);
            ASSERT_NE(next, nullptr);
            EXPECT_GT(next->y(), memo->geometry().bottom());
        }
    }
}

TEST_F(ItemViewTest, LockGate) {
    const QString wav = WriteFile(QStringLiteral("s.wav"), QByteArray("RIFF....WAVE", 12));
    const QString doc = WriteFile(QStringLiteral("a.txt"), QByteArray("abc"));
    enum Prompt { None, Cancel, Unlock };
    struct Case {
        int lockState;
        bool passwordHeld;
        bool otherLocked; // another item of the archive is locked
        Prompt prompt;
        bool shown;
    } cases[] = {
        {Item::LOCK_PLAIN, false, false, None, true},
        {Item::LOCK_PLAIN, false, true, None, true},
        // Marked for locking: still plain, so shown whatever the archive holds.
        {Item::LOCK_PENDING, false, false, None, true},
        {Item::LOCK_PENDING, false, true, None, true},
        {Item::LOCK_PENDING, true, false, None, true},
        {Item::LOCK_PENDING, true, true, None, true},
        {Item::LOCK_LOCKED, false, false, Cancel, false},
        {Item::LOCK_LOCKED, false, false, Unlock, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "lock " << c.lockState << " pw " << c.passwordHeld << " other "
                                        << c.otherLocked << " prompt " << c.prompt);
        for (Item* it : ToVector(Lib().getCategoryItems(0))) {
            Lib().deleteObject(it->getId());
        }
        const int id = AddItem(u"gated", {{m_text, u"v"}});
        ASSERT_EQ(ItemOf(id)->addFile(CStrConv::ToDL(doc)), 0);
        ASSERT_EQ(ItemOf(id)->addFile(CStrConv::ToDL(wav)), 0);
        ItemOf(id)->setSound(ToVector(ItemOf(id)->getFiles()).back());
        if (c.otherLocked) {
            const int other = AddItem(u"other");
            ItemOf(other)->setLockState(Item::LOCK_LOCKED);
        }
        ItemOf(id)->setLockState(c.lockState);
        Lib().password = c.passwordHeld ? DLString(u"pw") : DLString();
        // Select something else first so the item's panes are made fresh.
        Doc().m_pTreeView->OnInitialUpdate();
        Flush();
        if (c.prompt != None) {
            CModalRunner::Queue([this, id, c](QDialog*) {
                if (c.prompt == Cancel) {
                    return static_cast<int>(IDCANCEL);
                }
                for (Item* it : ToVector(Lib().getCategoryItems(0))) {
                    it->setLockState(it->getLockState() == Item::LOCK_LOCKED ? Item::LOCK_PENDING
                                                                             : it->getLockState());
                }
                Lib().password = DLString(u"pw");
                return static_cast<int>(IDOK);
            });
        }
        CSoundPlayer::ResetLog();
        const size_t dialogsBefore = CModalRunner::Log().size();
        CViewItem* view = Show(id);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(CModalRunner::Log().size() - dialogsBefore, c.prompt == None ? 0U : 1U);
        EXPECT_EQ(CModalRunner::PendingScripts(), 0);
        EXPECT_EQ(view->LockNotice()->isVisibleTo(view), !c.shown);
        EXPECT_EQ(Doc().m_bItemLocked, !c.shown);
        EXPECT_EQ(view->ShowDlg() != nullptr, c.shown);
        ASSERT_NE(Files(), nullptr);
        EXPECT_EQ(Files()->List()->topLevelItemCount(), c.shown ? 2 : 0);
        EXPECT_EQ(Files()->isEnabled(), c.shown);
        const auto played =
            std::count_if(CSoundPlayer::Log().begin(), CSoundPlayer::Log().end(),
                          [](const auto& r) { return r.kind == CSoundPlayer::Request::Memory; });
        EXPECT_EQ(played, c.shown ? 1 : 0);
    }
}

TEST_F(ItemViewTest, FilesViewRowsRemovalAndLock) {
    const int id = AddItem(u"f");
    const QString names[] = {QStringLiteral("b.txt"), QStringLiteral("C.txt"), QStringLiteral("a.txt"),
                             QStringLiteral("empty.txt")};
    for (const QString& n : names) {
        const QString path =
            WriteFile(n, n == QStringLiteral("empty.txt") ? QByteArray() : QByteArray("data"));
        ASSERT_EQ(ItemOf(id)->addFile(CStrConv::ToDL(path)), 0);
    }
    CViewItem* view = Show(id);
    ASSERT_NE(view, nullptr);
    CViewItemFiles* files = Files();
    ASSERT_NE(files, nullptr);
    CNotifyListCtrl* list = files->List();
    QStringList shown;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        shown << list->topLevelItem(i)->text(0);
    }
    EXPECT_EQ(shown, (QStringList{"a.txt", "b.txt", "C.txt", "empty.txt"}));
    // Added since the last save: stored size 0, so the ratio is 0.00; an
    // empty file too, not a division by zero.
    EXPECT_EQ(list->topLevelItem(0)->text(4), QStringLiteral("0.00"));
    EXPECT_EQ(list->topLevelItem(3)->text(4), QStringLiteral("0.00"));
    EXPECT_EQ(CViewItemFiles::RatioText(50, 200), QStringLiteral("25.00"));
    EXPECT_EQ(list->headerItem()->text(4), QStringLiteral("Ratio %"));
    EXPECT_GT(Frame().m_nFilesPaneHeight, 0);
    // Row 0 is selected from the start.
    EXPECT_EQ(files->SelectedFileId(), list->topLevelItem(0)->data(0, Qt::UserRole).toInt());
    EXPECT_TRUE(files->RemoveButton()->isEnabled());

    // Removing the last row selects the new last row.
    list->setCurrentItem(list->topLevelItem(3));
    CMessageBox::QueueAnswer(IDYES);
    files->OnRemove();
    EXPECT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->currentItem(), list->topLevelItem(2));
    EXPECT_EQ(ItemOf(id)->getFiles().getCount(), 3);
    // Until the only row went: nothing selected, save as and remove disabled.
    while (list->topLevelItemCount() > 0) {
        CMessageBox::QueueAnswer(IDYES);
        files->OnRemove();
    }
    EXPECT_EQ(files->SelectedFileId(), 0);
    EXPECT_FALSE(files->RemoveButton()->isEnabled());
    EXPECT_FALSE(files->SaveAsButton()->isEnabled());
    EXPECT_TRUE(files->AddButton()->isEnabled());
    files->OnSaveAs(); // no row: no dialog
    EXPECT_EQ(CFileDialogSeam::UnexpectedCount(), 0);
    EXPECT_TRUE(CFileDialogSeam::Log().empty());

    // Add through the item view's command; a failure names the path.
    CFileDialogSeam::QueueAnswer(TempPath(QStringLiteral("missing.txt")));
    Cmd(ID_MENU_VIEW_ADDFILE);
    ASSERT_FALSE(CMessageBox::Log().empty());
    // "%s %s %s": the three parts joined by spaces.
    EXPECT_EQ(CMessageBox::Log().back().text, QStringLiteral("Error adding file : \" ") +
                                                  TempPath(QStringLiteral("missing.txt")) +
                                                  QStringLiteral(" \"\n to the archive."));
    CFileDialogSeam::QueueAnswer(WriteFile(QStringLiteral("z.txt"), "z"));
    Cmd(ID_MENU_VIEW_ADDFILE);
    EXPECT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(2), QStringLiteral("0"));
    // A save knows the stored size: the pane shows it at once.
    CFileDialogSeam::QueueAnswer(TempPath(QStringLiteral("files.arch")));
    Cmd(ID_MENU_FILE_SAVEAS);
    ASSERT_FALSE(Lib().isModified());
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_NE(list->topLevelItem(0)->text(2), QStringLiteral("0"));

    // Export of the selected row.
    const QString out = TempPath(QStringLiteral("exported.txt"));
    CFileDialogSeam::QueueAnswer(out);
    files->OnSaveAs();
    EXPECT_EQ(CFileDialogSeam::Log().back().initialPath, QStringLiteral("z.txt"));
    EXPECT_TRUE(QFile::exists(out));

    // Locked: nothing listed, everything disabled.
    ItemOf(id)->setLockState(Item::LOCK_LOCKED);
    Doc().UpdateAllViews(nullptr);
    Flush();
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_FALSE(files->AddButton()->isEnabled());
    EXPECT_FALSE(files->RemoveButton()->isEnabled());
    EXPECT_FALSE(list->isEnabled());
}

TEST_F(ItemViewTest, TitleRenamesAndNewItemOpensInEditMode) {
    const int id = AddItem(u"Old");
    Doc().m_bOpenItemInEdit = true;
    CViewItem* view = Show(id);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->TitleEdit(), nullptr);
    EXPECT_FALSE(Doc().m_bOpenItemInEdit);
    QTreeWidgetItem* node = Doc().m_pTreeView->FindNodeById(id);
    view->TitleEdit()->setText(QStringLiteral("New"));
    EXPECT_EQ(CStrConv::ToQ(ItemOf(id)->getName()), QStringLiteral("New"));
    EXPECT_EQ(node->text(0), QStringLiteral("New"));
    // An empty name is refused: the tree shows the stored name.
    view->TitleEdit()->clear();
    EXPECT_EQ(CStrConv::ToQ(ItemOf(id)->getName()), QStringLiteral("New"));
    EXPECT_EQ(node->text(0), QStringLiteral("New"));
    // The next item opens in view mode.
    const int other = AddItem(u"Next");
    Show(other);
    EXPECT_NE(View()->ShowDlg(), nullptr);
    EXPECT_EQ(View()->EditDlg(), nullptr);
}

// A name wider than the title is shown from its start, cut with an
// ellipsis at its end (centred, it lost both ends); the title edit shows
// its start too. A name that fits stays centred and whole.
TEST_F(ItemViewTest, ALongTitleShowsItsStart) {
    const QString name = QStringLiteral("Anfang ") + QString(120, u'x') + QStringLiteral(" Ende");
    const int id = AddItem(reinterpret_cast<const char16_t*>(name.utf16()));
    CViewItem* view = Show(id);
    ASSERT_NE(view, nullptr);
    view->resize(400, 500);
    Flush();
    CItemTitleLabel* title = view->TitleStatic();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), name); // the name itself is whole
    const QString shown = title->ShownText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Anfang xxx"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(QFontMetrics(title->font()).horizontalAdvance(shown), title->contentsRect().width());
    // It draws just that, from its left edge.
    auto* drawnAs = new QLabel(shown, view);
    drawnAs->setFont(title->font());
    drawnAs->setStyleSheet(title->styleSheet());
    drawnAs->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    drawnAs->setGeometry(title->geometry());
    EXPECT_TRUE(title->grab().toImage() == drawnAs->grab().toImage()) << "the title draws more than that";
    delete drawnAs;
    // Wide enough, the whole name shows (centred as before).
    view->resize(4000, 500);
    Flush();
    EXPECT_EQ(title->ShownText().toStdString(), name.toStdString());

    view->resize(400, 500);
    Cmd(ID_MENU_EDIT_EDITITEM);
    ASSERT_NE(view->TitleEdit(), nullptr);
    EXPECT_EQ(view->TitleEdit()->text().toStdString(), name.toStdString());
    EXPECT_EQ(view->TitleEdit()->cursorPosition(), 0);
}

// An item first shown locked and then unlocked elsewhere (a dialog that
// asked for the password, such as the forms manager's) measures its labels
// when it is shown: the label column is not left at its bare margin.
TEST_F(ItemViewTest, ItemShownLockedThenUnlockedElsewhereMeasuresItsLabels) {
    const int id = AddItem(u"late", {{m_text, u"v"}});
    ItemOf(id)->setLockState(Item::LOCK_LOCKED);
    Lib().password = DLString();
    Doc().m_pTreeView->OnInitialUpdate();
    Flush();
    CModalRunner::Queue([](QDialog*) { return static_cast<int>(IDCANCEL); });
    CViewItem* view = Show(id);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->LockNotice()->isVisibleTo(view));
    EXPECT_EQ(CModalRunner::PendingScripts(), 0);

    ItemOf(id)->setLockState(Item::LOCK_PENDING);
    Lib().password = DLString(u"pw");
    Doc().UpdateAllViews(nullptr);
    Flush();
    view = View();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->ShowDlg(), nullptr);
    EXPECT_GT(view->m_nLabelWidth, 15) << "the labels were measured";
}

TEST_F(ItemViewTest, ItemWithoutFieldsAndNarrowForm) {
    auto* empty = new Form(&Lib());
    empty->setId(Lib().newId(DLObject::KIND_FORM));
    empty->setName(DLString(u"Empty"));
    ASSERT_EQ(Lib().addObject(empty), 0);
    const int id = AddItem(u"e");
    ItemOf(id)->setForm(empty->getId());
    CViewItem* view = Show(id);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->m_nLabelWidth, 15);
    EXPECT_TRUE(view->ShowDlg()->Controls().empty());
    EXPECT_EQ(view->ShowDlg()->LayoutRows().contentHeight, 30);
    EXPECT_FALSE(Probe(ID_MENU_VIEW_SHOWHIDEPASSWORD)->m_bEnabled);

    // A form narrower than 300 pixels scrolls sideways.
    const int wide = AddItem(u"w", {{m_text, u"t"}});
    view = Show(wide);
    view->resize(200, 400);
    Flush();
    EXPECT_EQ(view->ShowDlg()->LastLayout().columns.layoutWidth, 300);
    EXPECT_TRUE(view->ShowDlg()->HBar()->isVisibleTo(view->ShowDlg()));
    view->ShowDlg()->ScrollRequest(false, FieldLayout::ScrollRequest::Bottom);
    const int h = view->ShowDlg()->HPos();
    EXPECT_GT(h, 0);
    const QWidget* label = view->ShowDlg()->Controls()[0].label;
    EXPECT_EQ(label->x(), 5 - h);
    // A new layout keeps the scrolled position.
    view->resize(210, 400);
    Flush();
    EXPECT_EQ(label->x(), 5 - view->ShowDlg()->HPos());
}

} // namespace
