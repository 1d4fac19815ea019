// The forms manager with its choices and text-lines panels, and the owner-drawn
// combo box that chooses a field's type.

#include "GuiTest.h"

#include "ArchiveText.h"

#include "CComboEx.h"
#include "CFieldValuesDlg.h"
#include "CFormManagerDlg.h"
#include "CLabelEditList.h"
#include "CMainFrame.h"
#include "CMessageBox.h"
#include "CModalRunner.h"
#include "CPopupListBox.h"
#include "CQuorvaneApp.h"
#include "CQuorvaneDoc.h"
#include "CStrConv.h"
#include "CTextLinesDlg.h"
#include "CViewTree.h"
#include "DialogChecks.h"
#include "LabelEdit.h"
#include "LangText.h"
#include "TestRecords.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <vector>

namespace {

// ---------------------------------------------------------------- combo box

class ComboExTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        m_parent = std::make_unique<QWidget>();
        m_parent->resize(300, 200);
        m_combo = new CComboEx(m_parent.get());
        ASSERT_TRUE(m_combo->Create(m_parent.get(), 1234));
        for (const char* t : {"Text box", "Password", "Check box", "Combo box", "Image"}) {
            m_combo->AddString(QString::fromLatin1(t));
        }
        m_parent->show();
    }
    void TearDown() override {
        m_parent.reset();
        GuiTest::TearDown();
    }
    void Place(int y) {
        m_combo->setGeometry(10, y, 120, 18);
        m_combo->show();
        Flush();
    }
    void ClickButton() { QTest::mouseClick(m_combo, Qt::LeftButton, {}, m_combo->GetButtonRect().center()); }
    std::unique_ptr<QWidget> m_parent;
    CComboEx* m_combo = nullptr;
};

// Counts the mouse events that reach a widget.
class MouseCounter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease) {
            ++count;
        }
        return false;
    }
};

TEST_F(ComboExTest, ListHeightAndPlacement) {
    // The parent (in the forms manager a list's viewport) never sees the control's clicks.
    MouseCounter parentClicks;
    m_parent->installEventFilter(&parentClicks);
    const int itemHeight = m_combo->GetList()->sizeHintForRow(0);
    EXPECT_EQ(m_combo->GetListHeight(), itemHeight * 5 + 5);

    Place(10);
    ClickButton();
    EXPECT_TRUE(m_combo->IsListShown());
    EXPECT_FALSE(m_combo->IsListAbove());
    EXPECT_EQ(m_combo->GetList()->geometry(), QRect(10, 29, 120, m_combo->GetListHeight()));
    ClickButton(); // a click outside the list closes it without a pick
    EXPECT_FALSE(m_combo->IsListShown());

    Place(170); // no room below: the list opens above, reaching down to the control's top
    ClickButton();
    EXPECT_TRUE(m_combo->IsListAbove());
    EXPECT_EQ(m_combo->GetList()->geometry().bottom() + 1, 170);
    // Either way every row shows, without a scroll bar.
    for (const int y : {170, 10}) {
        Place(y);
        if (!m_combo->IsListShown()) {
            ClickButton();
        }
        Flush();
        QListWidget* list = m_combo->GetList();
        EXPECT_FALSE(list->verticalScrollBar()->isVisible()) << y;
        EXPECT_GE(list->viewport()->height(), list->visualItemRect(list->item(4)).bottom() + 1) << y;
        ClickButton();
    }
    EXPECT_EQ(parentClicks.count, 0);
    m_parent->removeEventFilter(&parentClicks);
}

TEST_F(ComboExTest, PickEscapeAndOutsideClick) {
    QSignalSpy picks(m_combo, &CComboEx::selChange);
    Place(10);
    m_combo->SelectString(QStringLiteral("Password"));

    // Escape in the open list: closed, no pick, text kept.
    ClickButton();
    QTest::keyClick(m_combo->GetList(), Qt::Key_Escape);
    EXPECT_FALSE(m_combo->IsListShown());
    EXPECT_EQ(picks.count(), 0);
    EXPECT_EQ(m_combo->GetText(), QStringLiteral("Password"));

    // The pointer over a row selects it; a click on a row of the open list picks it.
    ClickButton();
    QWidget* rows = m_combo->GetList()->viewport();
    const QRect item = m_combo->GetList()->visualItemRect(m_combo->GetList()->item(3));
    QTest::mouseMove(rows, m_combo->GetList()->visualItemRect(m_combo->GetList()->item(2)).center());
    EXPECT_EQ(m_combo->GetList()->currentRow(), 2);
    EXPECT_EQ(picks.count(), 0);
    QTest::mouseClick(rows, Qt::LeftButton, {}, item.center());
    EXPECT_FALSE(m_combo->IsListShown());
    ASSERT_EQ(picks.count(), 1);
    EXPECT_EQ(picks[0][0].toInt(), CComboEx::kNotifyId);
    EXPECT_EQ(m_combo->GetCurSel(), 3);
    EXPECT_EQ(m_combo->GetText(), QStringLiteral("Combo box"));

    // Enter in the list picks its current row.
    ClickButton();
    m_combo->GetList()->setCurrentRow(4);
    QTest::keyClick(m_combo->GetList(), Qt::Key_Return);
    EXPECT_EQ(picks.count(), 2);
    EXPECT_EQ(m_combo->GetCurSel(), 4);

    // Enter or Escape on the closed control hides it.
    m_combo->setFocus();
    QTest::keyClick(m_combo, Qt::Key_Escape);
    EXPECT_FALSE(m_combo->isVisible());
}

TEST_F(ComboExTest, SelectStringMatchesPrefixesWithoutCase) {
    const struct {
        const char* text;
        int selected;
    } cases[] = {{"check", 2}, {"Text box", 0}, {"IMAGE", 4}, {"", 1}, {"Radio", -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(m_combo->SelectString(QString::fromLatin1(c.text)), c.selected) << c.text;
        EXPECT_EQ(m_combo->GetCurSel(), c.selected) << c.text;
        EXPECT_EQ(m_combo->GetText(), QString::fromLatin1(c.text));
    }
}

// ------------------------------------------------------------ forms manager

class FormManagerTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        StoreReturningUserOptions();
        m_app = std::make_unique<CQuorvaneApp>();
        ASSERT_TRUE(m_app->InitInstance());
        Flush();
        DataLib& lib = Lib();
        // Only our own records: no categories, items or forms of the sample.
        for (Category* c : ToVector(lib.getChildCategories(0))) {
            lib.deleteObject(c->getId());
        }
        ASSERT_EQ(lib.beginFormsEdit(), 0);
        while (lib.getFormCount() > 0) {
            ASSERT_EQ(lib.deleteForm(lib.getFormAt(0)->getId()), 0);
        }
        int err = 0;
        lib.commitFormsEdit(&err);

        m_card = AddForm(u"Card");
        Form* card = lib.findForm(m_card);
        m_name = AddField(card, u"Name", Field::TYPE_TEXT);
        m_kind = AddField(card, u"Kind", Field::TYPE_RADIO);
        Field* kind = card->findField(m_kind);
        kind->addPredefinedValue(DLString(u"Gold"));
        kind->addPredefinedValue(DLString(u"Silver"));
        m_pin = AddField(card, u"Pin", Field::TYPE_PASSWORD);
        m_photo = AddField(card, u"Photo", Field::TYPE_IMAGE);
        m_note = AddField(card, u"Note", Field::TYPE_TEXT);
        card->findField(m_note)->setLinesShow(3);
        m_bank = AddForm(u"Bank");
        AddField(lib.findForm(m_bank), u"Account", Field::TYPE_TEXT);

        auto* c = new Category(&lib);
        m_category = lib.newId(DLObject::KIND_CATEGORY);
        c->setId(m_category);
        c->setName(DLString(u"Wallet"));
        c->setDefaultForm(m_card);
        c->setEncrypted(0, false);
        ASSERT_EQ(lib.addObject(c), 0);
        m_gold = AddItem(u"Gold card", u"Gold");
        m_silver = AddItem(u"Silver card", u"Silver");
        Doc().m_nCurrentId = m_gold;
        Doc().m_pTreeView->OnInitialUpdate();
        Flush();
        lib.modified = false;
        CMessageBox::Reset(); // the start-up's notice about the missing sample archive
    }
    void TearDown() override {
        m_dlg.reset();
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
    CQuorvaneDoc& Doc() { return *m_app->GetDoc(); }
    DataLib& Lib() { return Doc().m_dataLib; }
    int AddForm(const char16_t* name) {
        auto* f = new Form(&Lib());
        const int id = Lib().newId(DLObject::KIND_FORM);
        f->setId(id);
        f->setName(DLString(name));
        EXPECT_EQ(Lib().addObject(f), 0);
        return id;
    }
    int AddField(Form* form, const char16_t* name, int type) {
        auto* f = new Field(&Lib());
        const int id = Lib().newId(DLObject::KIND_FIELD);
        f->setId(id);
        f->setName(DLString(name));
        f->setType(type);
        form->appendField(f);
        return id;
    }
    int AddItem(const char16_t* name, const char16_t* kind) {
        auto* it = new Item(&Lib());
        const int id = Lib().newId(DLObject::KIND_ITEM);
        it->setId(id);
        it->setName(DLString(name));
        it->setForm(m_card);
        it->setCategory(m_category);
        it->setLockState(Item::LOCK_PLAIN);
        EXPECT_EQ(Lib().addObject(it), 0);
        it->setFieldValue(m_kind, DLString(kind));
        return id;
    }
    QString Value(int itemId, int fieldId) {
        return CStrConv::ToQ(Lib().findItem(itemId)->getFieldText(fieldId));
    }

    // Opens a saved archive whose items are locked, the Gold card current (its form opens the dialog).
    void ReopenLocked(const QString& path) {
        ASSERT_EQ(Lib().open(CStrConv::ToDL(path)), 0);
        ASSERT_TRUE(Lib().hasLockedItems());
        Doc().m_nCurrentId = m_gold;
        Doc().m_pTreeView->OnInitialUpdate();
        Flush();
        CMessageBox::Reset();
    }
    // A value as a fresh library reads it from the archive saved to path, deciphered with "pw1".
    QString SavedText(const QString& path, int itemId, int fieldId) {
        EXPECT_EQ(Lib().saveAs(CStrConv::ToDL(path)), 0);
        DataLib saved;
        EXPECT_EQ(saved.open(CStrConv::ToDL(path)), 0);
        EXPECT_EQ(saved.unlock(DLString(u"pw1")), 0);
        EXPECT_EQ(saved.decryptItems(), 0);
        const Item* item = saved.findItem(itemId);
        return item != nullptr ? CStrConv::ToQ(item->getFieldText(fieldId)) : QString();
    }
    // Opens the dialog modeless: the tests call its handlers and end it with OnOK or OnCancel.
    CFormManagerDlg& Open() {
        m_dlg = std::make_unique<CFormManagerDlg>(Lib(), m_app->GetFrame());
        m_pDlg = m_dlg.get();
        m_pDlg->Create();
        Flush();
        return *m_dlg;
    }
    QTreeWidget* Forms() { return m_pDlg->FormsList(); }
    QTreeWidget* Fields() { return m_pDlg->FieldsList(); }
    QStringList Column(QTreeWidget* list, int column) {
        QStringList t;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            t << list->topLevelItem(i)->text(column);
        }
        return t;
    }
    QPushButton* Button(const char* name) {
        return m_pDlg->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    void SelectFieldRow(int row) {
        Fields()->setCurrentItem(Fields()->topLevelItem(row));
        Flush();
    }
    // Types into the open label editor of a list and ends the edit with Enter or Escape.
    static void EndEdit(CLabelEditList* labels, const QString* text) {
        EndLabelEdit(labels, text);
        Flush();
    }
    CFieldValuesDlg* ValuesPanel() { return dynamic_cast<CFieldValuesDlg*>(m_pDlg->m_pPropertyPanel); }

    std::unique_ptr<CQuorvaneApp> m_app;
    std::unique_ptr<CFormManagerDlg> m_dlg;
    CFormManagerDlg* m_pDlg = nullptr; // the dialog the helpers work on
    int m_card = 0, m_bank = 0, m_category = 0;
    int m_name = 0, m_kind = 0, m_pin = 0, m_photo = 0, m_note = 0;
    int m_gold = 0, m_silver = 0;
};

TEST_F(FormManagerTest, OpensOnTheCurrentItemsFormWithoutChangingAnything) {
    CFormManagerDlg& dlg = Open();
    EXPECT_EQ(Column(Forms(), 0), QStringList({"Bank", "Card"}));
    EXPECT_EQ(Column(Forms(), 1), QStringList({"0", "2"}));
    EXPECT_EQ(dlg.m_nCurFormId, m_card);
    EXPECT_EQ(Column(Fields(), 0), QStringList({"Name", "Kind", "Pin", "Photo", "Note"}));
    EXPECT_EQ(Column(Fields(), 1),
              QStringList({"Text box", "Radio button", "Password", "Image", "Text box"}));
    EXPECT_EQ(Column(Fields(), 2), QStringList({"0", "2", "0", "0", "0"}));
    EXPECT_FALSE(Button("btn1052")->isEnabled()); // up at row 0
    EXPECT_TRUE(Button("btn1049")->isEnabled());

    // Panels by type: lines for text and password, choices for radio, none for image.
    const struct {
        int row;
        const char* panel;
    } cases[] = {{1, "CFieldValuesDlg"}, {2, "CTextLinesDlg"}, {3, nullptr}, {4, "CTextLinesDlg"}};
    for (const auto& c : cases) {
        SelectFieldRow(c.row);
        if (c.panel == nullptr) {
            EXPECT_EQ(dlg.m_pPropertyPanel, nullptr) << c.row;
        } else {
            ASSERT_NE(dlg.m_pPropertyPanel, nullptr) << c.row;
            EXPECT_EQ(dlg.m_pPropertyPanel->objectName(), QString::fromLatin1(c.panel));
        }
    }
    // A text field showing 3 lines opens the spin at 3.
    auto* lines = dynamic_cast<CTextLinesDlg*>(dlg.m_pPropertyPanel);
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->Spin()->value(), 3);
    EXPECT_FALSE(Lib().isModified());

    // A category opens on its default form; the root on the first row.
    dlg.OnCancel();
    Doc().m_nCurrentId = 0;
    Open();
    EXPECT_EQ(m_dlg->m_nCurFormId, m_bank);
    m_dlg->OnCancel();
}

TEST_F(FormManagerTest, ProposedNamesTakeTheSmallestFreeNumberWithoutCase) {
    AddForm(u"New Form1");
    AddForm(u"new form2");
    CFormManagerDlg& dlg = Open();
    dlg.OnAddForm();
    EXPECT_TRUE(dlg.m_bAddingForm);
    EXPECT_EQ(dlg.m_strNewName, QStringLiteral("New Form3"));
    EXPECT_FALSE(Button("btn1051")->isEnabled()); // no form exists yet
    // Escape while naming keeps the proposed name and makes the form.
    EndEdit(dlg.FormLabels(), nullptr);
    EXPECT_FALSE(dlg.m_bAddingForm);
    ASSERT_NE(dlg.m_nCurFormId, 0);
    EXPECT_EQ(CStrConv::ToQ(Lib().findForm(dlg.m_nCurFormId)->getName()), QStringLiteral("New Form3"));
    EXPECT_EQ(Fields()->topLevelItemCount(), 0);
    EXPECT_TRUE(Button("btn1051")->isEnabled());
    EXPECT_FALSE(Button("btn1050")->isEnabled());

    // Fields: New field1, then a typed name.
    dlg.OnAddField();
    EXPECT_EQ(dlg.m_strNewName, QStringLiteral("New field1"));
    const QString typed = QStringLiteral("Number");
    EndEdit(dlg.FieldLabels(), &typed);
    Form* form = Lib().findForm(dlg.m_nCurFormId);
    ASSERT_EQ(form->getFieldCount(), 1);
    EXPECT_EQ(CStrConv::ToQ(form->getFieldAt(0)->getName()), typed);
    EXPECT_EQ(form->getFieldAt(0)->getType(), Field::TYPE_TEXT);
    EXPECT_EQ(form->getFieldAt(0)->getLinesShow(), 1);
    EXPECT_EQ(Column(Fields(), 1), QStringList({"Text box"}));
    EXPECT_TRUE(Button("btn1050")->isEnabled());
    dlg.OnCancel();
}

TEST_F(FormManagerTest, EmptyNamesAreRefusedAndEditingRestarts) {
    CFormManagerDlg& dlg = Open();
    const QString empty;
    for (CLabelEditList* labels : {dlg.FormLabels(), dlg.FieldLabels()}) {
        CMessageBox::Reset();
        QTreeWidget* list = labels == dlg.FormLabels() ? Forms() : Fields();
        const int row = labels == dlg.FormLabels() ? dlg.m_nCurForm : dlg.m_nCurField;
        const QString before = list->topLevelItem(row)->text(0);
        labels->StartEdit(row);
        EndEdit(labels, &empty);
        ASSERT_EQ(CMessageBox::Log().size(), 1u);
        EXPECT_EQ(CMessageBox::Log()[0].text, QStringLiteral("Value is empty"));
        EXPECT_TRUE(labels->IsEditing());
        EXPECT_EQ(list->topLevelItem(row)->text(0), before);
        // The same name as another form or field is fine.
        const QString other = list->topLevelItem(row == 0 ? 1 : 0)->text(0);
        EndEdit(labels, &other);
        EXPECT_EQ(list->topLevelItem(row)->text(0), other);
    }
    EXPECT_EQ(CStrConv::ToQ(Lib().findForm(m_card)->getName()), QStringLiteral("Bank"));
    EXPECT_EQ(CStrConv::ToQ(Lib().findForm(m_card)->findField(m_name)->getName()), QStringLiteral("Kind"));
    dlg.OnCancel();
    EXPECT_EQ(CStrConv::ToQ(Lib().findForm(m_card)->getName()), QStringLiteral("Card"));
    EXPECT_FALSE(Lib().isModified());
}

TEST_F(FormManagerTest, FieldsAddMoveAndDeleteInPlace) {
    CFormManagerDlg& dlg = Open();
    SelectFieldRow(2);
    dlg.OnAddField();
    EndEdit(dlg.FieldLabels(), nullptr);
    Form* card = Lib().findForm(m_card);
    ASSERT_EQ(card->getFieldCount(), 6);
    EXPECT_EQ(CStrConv::ToQ(card->getFieldAt(3)->getName()), QStringLiteral("New field1"));
    EXPECT_EQ(dlg.m_nCurField, 3);
    EXPECT_EQ(Column(Fields(), 0), QStringList({"Name", "Kind", "Pin", "New field1", "Photo", "Note"}));

    // Moving carries the name, type, uses and id.
    SelectFieldRow(1);
    dlg.OnFieldUp();
    EXPECT_EQ(Column(Fields(), 0).mid(0, 2), QStringList({"Kind", "Name"}));
    EXPECT_EQ(Column(Fields(), 2).mid(0, 2), QStringList({"2", "0"}));
    EXPECT_EQ(card->getFieldAt(0)->getId(), m_kind);
    EXPECT_EQ(dlg.m_nCurField, 0);
    EXPECT_FALSE(Button("btn1052")->isEnabled());
    dlg.OnFieldDown();
    EXPECT_EQ(card->getFieldAt(1)->getId(), m_kind);

    // Deleting the last row makes the row above current; the question carries the uses.
    SelectFieldRow(5);
    CMessageBox::QueueAnswer(IDYES);
    dlg.OnDeleteField();
    EXPECT_EQ(
        CMessageBox::Log().back().text,
        QStringLiteral("Do you really want to delete the field ?\n\nField 'Note' is used in items 0 times"));
    EXPECT_EQ(dlg.m_nCurField, 4);
    EXPECT_EQ(dlg.m_nCurFieldId, m_photo);
    EXPECT_FALSE(Button("btn1049")->isEnabled());
    // No keeps the field.
    CMessageBox::QueueAnswer(IDNO);
    dlg.OnDeleteField();
    EXPECT_EQ(card->getFieldCount(), 5);
    dlg.OnCancel();
    EXPECT_EQ(Lib().findForm(m_card)->getFieldCount(), 5);
    EXPECT_EQ(Lib().findForm(m_card)->getFieldAt(4)->getId(), m_note);
}

TEST_F(FormManagerTest, DeletingTheOnlyFieldDisablesTheFieldButtons) {
    Doc().m_nCurrentId = 0; // opens on Bank, one field
    CFormManagerDlg& dlg = Open();
    ASSERT_EQ(dlg.m_nCurFormId, m_bank);
    CMessageBox::QueueAnswer(IDYES);
    dlg.OnDeleteField();
    EXPECT_EQ(Fields()->topLevelItemCount(), 0);
    EXPECT_EQ(dlg.m_nCurField, -1);
    for (const char* b : {"btn1050", "btn1052", "btn1049"}) {
        EXPECT_FALSE(Button(b)->isEnabled()) << b;
    }
    EXPECT_TRUE(Button("btn1051")->isEnabled());
    dlg.OnCancel();
}

TEST_F(FormManagerTest, TypeChooserAndContextMenuSetTheType) {
    CFormManagerDlg& dlg = Open();
    SelectFieldRow(0);
    // A click on the type cell shows the chooser over it with the cell's type.
    const QRect row = Fields()->visualItemRect(Fields()->topLevelItem(0));
    const int x = Fields()->header()->sectionViewportPosition(1) + 5;
    dlg.OnClickFields(QPoint(x, row.center().y()));
    CComboEx* combo = dlg.TypeCombo();
    EXPECT_TRUE(combo->isVisible());
    EXPECT_EQ(combo->GetCurSel(), 0);
    // Picking Combo box from its list.
    QTest::mouseClick(combo, Qt::LeftButton, {}, combo->GetButtonRect().center());
    combo->GetList()->setCurrentRow(3);
    QTest::keyClick(combo->GetList(), Qt::Key_Return);
    EXPECT_EQ(Lib().findForm(m_card)->findField(m_name)->getType(), Field::TYPE_COMBOBOX);
    EXPECT_EQ(Fields()->topLevelItem(0)->text(1), QStringLiteral("Combo box"));
    EXPECT_NE(ValuesPanel(), nullptr);

    // The context menu: the current type carries the bullet; RadioButton sets type 6.
    SelectFieldRow(2);
    std::unique_ptr<QMenu> menu(
        dlg.MakeFieldMenu(Fields()->visualItemRect(Fields()->topLevelItem(2)).center()));
    ASSERT_NE(menu, nullptr);
    QStringList checked;
    for (QAction* a : menu->actions()) {
        if (a->menu() != nullptr) {
            for (QAction* t : a->menu()->actions()) {
                if (t->isChecked()) {
                    checked << t->text();
                }
            }
        }
    }
    EXPECT_EQ(checked, QStringList({"Password"}));
    EXPECT_EQ(dlg.MakeFieldMenu(QPoint(5, Fields()->viewport()->height() - 2)), nullptr);
    dlg.OnMenuCommand(CFormManagerDlg::ID_TYPE_RADIOBUTTON);
    EXPECT_EQ(Lib().findForm(m_card)->findField(m_pin)->getType(), Field::TYPE_RADIO);
    EXPECT_NE(ValuesPanel(), nullptr);
    dlg.OnMenuCommand(CFormManagerDlg::ID_TYPE_CHECKBOX);
    EXPECT_EQ(dlg.m_pPropertyPanel, nullptr);
    dlg.OnCancel();
    EXPECT_EQ(Lib().findForm(m_card)->findField(m_name)->getType(), Field::TYPE_TEXT);
}

// Deleting the last form of an archive with categories is refused by the archive: the dialog says so
// and keeps the row, the form and its fields.
TEST_F(FormManagerTest, TheLastFormOfAnArchiveWithCategoriesStays) {
    CFormManagerDlg& dlg = Open();
    CMessageBox::QueueAnswer(IDYES);
    dlg.OnDeleteForm(); // Card
    ASSERT_EQ(dlg.m_nCurFormId, m_bank);
    CMessageBox::Reset();
    CMessageBox::QueueAnswer(IDYES);
    dlg.OnDeleteForm(); // Bank, the last one
    ASSERT_EQ(CMessageBox::Log().size(), 2u);
    EXPECT_EQ(CMessageBox::Log()[1].text, GetLangText(u"STR_ERROR_DELETE_FORM"));
    EXPECT_EQ(CMessageBox::Log()[1].text.left(26), QStringLiteral("The form cannot be deleted"));
    EXPECT_EQ(CMessageBox::Log()[1].caption, QStringLiteral("Quorvane"));
    EXPECT_EQ(Column(Forms(), 0), QStringList({"Bank"}));
    EXPECT_EQ(dlg.m_nCurFormId, m_bank);
    EXPECT_EQ(Column(Fields(), 0), QStringList({"Account"}));
    EXPECT_NE(dlg.m_pPropertyPanel, nullptr);
    EXPECT_TRUE(Button("btn1051")->isEnabled());
    dlg.OnOK();
    ASSERT_EQ(Lib().getFormCount(), 1);
    EXPECT_EQ(Lib().getFormAt(0)->getId(), m_bank);
}

// A form that is named (new or renamed) takes its place in the sorted list and stays the current one.
TEST_F(FormManagerTest, NamedFormsAreSortedIntoTheList) {
    CFormManagerDlg& dlg = Open();
    dlg.OnAddForm();
    const QString alpha = QStringLiteral("alpha");
    EndEdit(dlg.FormLabels(), &alpha);
    EXPECT_EQ(Column(Forms(), 0), QStringList({"alpha", "Bank", "Card"}));
    EXPECT_EQ(dlg.m_nCurForm, 0);
    EXPECT_EQ(Forms()->currentItem(), Forms()->topLevelItem(0));
    const int alphaId = dlg.m_nCurFormId;
    EXPECT_EQ(CStrConv::ToQ(Lib().findForm(alphaId)->getName()), alpha);

    const QString zebra = QStringLiteral("Zebra");
    dlg.FormLabels()->StartEdit(0);
    EndEdit(dlg.FormLabels(), &zebra);
    EXPECT_EQ(Column(Forms(), 0), QStringList({"Bank", "Card", "Zebra"}));
    EXPECT_EQ(dlg.m_nCurForm, 2);
    EXPECT_EQ(dlg.m_nCurFormId, alphaId);
    EXPECT_EQ(Forms()->topLevelItem(2)->data(0, Qt::UserRole).toInt(), alphaId);
    // The current row is the renamed form: deleting it deletes that form.
    CMessageBox::QueueAnswer(IDYES);
    dlg.OnDeleteForm();
    EXPECT_EQ(Column(Forms(), 0), QStringList({"Bank", "Card"}));
    EXPECT_EQ(Lib().getFormCount(), 2);
    dlg.OnCancel();
}

// The open type list keeps its keys (an arrow past either end must not reach the fields list under it)
// and closes on any press outside it, which then does nothing else.
TEST_F(FormManagerTest, TheOpenTypeListKeepsItsKeysAndClosesOnAnyClickOutside) {
    CFormManagerDlg& dlg = Open();
    SelectFieldRow(2); // Pin, a password field
    CComboEx* combo = dlg.TypeCombo();
    auto openList = [&] {
        const QRect row = Fields()->visualItemRect(Fields()->topLevelItem(2));
        dlg.OnClickFields(QPoint(Fields()->header()->sectionViewportPosition(1) + 5, row.center().y()));
        ASSERT_TRUE(combo->isVisible());
        QTest::mouseClick(combo, Qt::LeftButton, {}, combo->GetButtonRect().center());
        ASSERT_TRUE(combo->IsListShown());
    };
    openList();
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Up}) {
        for (int i = 0; i < 8; ++i) {
            QTest::keyClick(combo->GetList(), key);
        }
        EXPECT_TRUE(combo->IsListShown());
        EXPECT_EQ(combo->GetList()->currentRow(), key == Qt::Key_Down ? 5 : 0);
        EXPECT_EQ(dlg.m_nCurField, 2);
    }
    QTest::keyClick(combo->GetList(), Qt::Key_Down);
    QTest::keyClick(combo->GetList(), Qt::Key_Down);
    QTest::keyClick(combo->GetList(), Qt::Key_Return); // Check box
    EXPECT_EQ(Lib().findForm(m_card)->findField(m_pin)->getType(), Field::TYPE_CHECKBOX);
    // Escape hides the chooser and hands the focus back to the fields list, where the next Escape is the
    // dialog's.
    EXPECT_EQ(QApplication::focusWidget(), combo);
    QTest::keyClick(combo, Qt::Key_Escape);
    EXPECT_FALSE(combo->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), Fields());
    const QStringList types = {"Text box", "Radio button", "Check box", "Image", "Text box"};
    EXPECT_EQ(Column(Fields(), 1), types);

    // Presses outside: a label, the dialog's background, another row of the fields list.
    QSignalSpy picks(combo, &CComboEx::selChange);
    QWidget* label = dlg.findChild<QLabel*>(QStringLiteral("static1115"));
    ASSERT_NE(label, nullptr);
    const struct {
        QWidget* widget;
        QPoint at;
    } outside[] = {
        {label, QPoint(2, 2)},
        {&dlg, QPoint(1, dlg.height() - 2)},
        {Fields()->viewport(), Fields()->visualItemRect(Fields()->topLevelItem(0)).center()},
    };
    for (const auto& o : outside) {
        openList();
        // Through the window, as the pointer's presses come: Qt gives the focus before the widget sees
        // the press.
        QTest::mouseClick(dlg.windowHandle(), Qt::LeftButton, {}, o.widget->mapTo(&dlg, o.at));
        EXPECT_FALSE(combo->IsListShown()) << o.widget->objectName().toStdString();
        EXPECT_FALSE(combo->GetList()->isVisible());
        EXPECT_EQ(dlg.m_nCurField, 2);
    }
    EXPECT_EQ(picks.count(), 0);
    EXPECT_EQ(Column(Fields(), 1), types);

    // Hiding the chooser with its list open (the fields list scrolled) closes the list: a later Enter
    // picks nothing.
    openList();
    dlg.OnListScrolled();
    EXPECT_FALSE(combo->GetList()->isVisible());
    QTest::keyClick(combo->GetList(), Qt::Key_Return);
    EXPECT_EQ(picks.count(), 0);
    dlg.OnCancel();
}

// The number of lines is typed as well as stepped.
TEST_F(FormManagerTest, TextLinesTakeTypedDigits) {
    CFormManagerDlg& dlg = Open();
    SelectFieldRow(4);
    auto* lines = dynamic_cast<CTextLinesDlg*>(dlg.m_pPropertyPanel);
    ASSERT_NE(lines, nullptr);
    auto* edit = lines->Spin()->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("12"));
    EXPECT_EQ(Lib().findForm(m_card)->findField(m_note)->getLinesShow(), 12);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("x7"));
    EXPECT_EQ(Lib().findForm(m_card)->findField(m_note)->getLinesShow(), 7);
    dlg.OnCancel();
}

TEST_F(FormManagerTest, TextLinesStopAtOneAndFifty) {
    CFormManagerDlg& dlg = Open();
    SelectFieldRow(4);
    auto* lines = dynamic_cast<CTextLinesDlg*>(dlg.m_pPropertyPanel);
    ASSERT_NE(lines, nullptr);
    Field* note = Lib().findForm(m_card)->findField(m_note);
    lines->Spin()->setValue(50);
    lines->Spin()->stepUp();
    EXPECT_EQ(note->getLinesShow(), 50);
    lines->Spin()->setValue(2);
    lines->Spin()->stepDown();
    lines->Spin()->stepDown();
    EXPECT_EQ(note->getLinesShow(), 1);
    EXPECT_TRUE(Lib().isModified());
    dlg.OnCancel();
    EXPECT_EQ(Lib().findForm(m_card)->findField(m_note)->getLinesShow(), 3);
    EXPECT_FALSE(Lib().isModified());
}

// Escape in a property panel (the lines box, the choices list) is the forms manager's Cancel, as in
// the manager's own lists: the panel is a part of the dialog, not a dialog that swallows the key.
TEST_F(FormManagerTest, EscapeInAPropertyPanelCancelsTheFormsManager) {
    for (const int row : {4, 1}) {
        SCOPED_TRACE(row == 4 ? "text lines" : "choices");
        CFormManagerDlg& dlg = Open();
        SelectFieldRow(row);
        QWidget* focus = nullptr;
        if (auto* lines = dynamic_cast<CTextLinesDlg*>(dlg.m_pPropertyPanel)) {
            lines->Spin()->setValue(9);
            focus = lines->Spin();
        } else if (CFieldValuesDlg* values = ValuesPanel()) {
            // Escape in the label editor only ends the naming: the new row stays, the dialog stays open.
            values->OnAdd();
            EndEdit(values->Labels(), nullptr);
            EXPECT_TRUE(dlg.isVisible());
            EXPECT_EQ(Lib().findForm(m_card)->findField(m_kind)->getPredefinedValueCount(), 3);
            focus = values->List();
        }
        ASSERT_NE(focus, nullptr);
        ASSERT_TRUE(Lib().isModified());
        QTest::keyClick(focus, Qt::Key_Escape);
        Flush();
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), IDCANCEL);
        EXPECT_FALSE(Lib().isModified());
        EXPECT_EQ(Lib().findForm(m_card)->findField(m_note)->getLinesShow(), 3);
        EXPECT_EQ(Lib().findForm(m_card)->findField(m_kind)->getPredefinedValueCount(), 2);
    }
}

// Renaming and deleting choices of a radio field empties the item values that held them: kept on OK,
// given back on Cancel.
TEST_F(FormManagerTest, ChoiceChangesEmptyItemValuesUntilCancel) {
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        CFormManagerDlg& dlg = Open();
        SelectFieldRow(1);
        CFieldValuesDlg* panel = ValuesPanel();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(Column(panel->List(), 0), QStringList({"Gold", "Silver"}));
        // Rename Gold.
        panel->Labels()->StartEdit(0);
        const QString platinum = QStringLiteral("Platinum");
        EndEdit(panel->Labels(), &platinum);
        EXPECT_EQ(Value(m_gold, m_kind), QString());
        EXPECT_EQ(Value(m_silver, m_kind), QStringLiteral("Silver"));
        // Delete Silver (the last row): the row above becomes current.
        panel->List()->setCurrentItem(panel->List()->topLevelItem(1));
        CMessageBox::QueueAnswer(IDYES);
        panel->OnDelete();
        EXPECT_EQ(panel->m_nCurValue, 0);
        EXPECT_EQ(Value(m_silver, m_kind), QString());
        EXPECT_EQ(Column(Fields(), 2)[1], QStringLiteral("2")); // the uses cell is filled when the list is
        if (ok) {
            dlg.OnOK();
            EXPECT_EQ(Value(m_gold, m_kind), QString());
            Field* kind = Lib().findForm(m_card)->findField(m_kind);
            ASSERT_EQ(kind->getPredefinedValueCount(), 1);
            EXPECT_EQ(CStrConv::ToQ(kind->getPredefinedValues()[0]), platinum);
        } else {
            dlg.OnCancel();
            EXPECT_EQ(Value(m_gold, m_kind), QStringLiteral("Gold"));
            EXPECT_EQ(Value(m_silver, m_kind), QStringLiteral("Silver"));
            EXPECT_FALSE(Lib().isModified());
        }
    }
}

TEST_F(FormManagerTest, ChoicesProposeFreeTextsAndRefuseDuplicates) {
    CFormManagerDlg& dlg = Open();
    SelectFieldRow(1);
    CFieldValuesDlg* panel = ValuesPanel();
    ASSERT_NE(panel, nullptr);
    // Adding below the current row; a row "new value1" makes the next proposal New value2.
    panel->OnAdd();
    EXPECT_EQ(panel->m_strNewValue, QStringLiteral("New value1"));
    const QString lower = QStringLiteral("new value1");
    EndEdit(panel->Labels(), &lower);
    panel->OnAdd();
    EXPECT_EQ(panel->m_strNewValue, QStringLiteral("New value2"));
    EndEdit(panel->Labels(), nullptr);
    EXPECT_EQ(Column(panel->List(), 0), QStringList({"Gold", "new value1", "New value2", "Silver"}));

    // Another row's text in other case is refused; the row's own text in other case is taken.
    CMessageBox::Reset();
    panel->Labels()->StartEdit(0);
    const QString silver = QStringLiteral("SILVER");
    EndEdit(panel->Labels(), &silver);
    ASSERT_EQ(CMessageBox::Log().size(), 1u);
    EXPECT_EQ(CMessageBox::Log()[0].text, QStringLiteral("Entered text already exists"));
    EXPECT_TRUE(panel->Labels()->IsEditing());
    const QString gold = QStringLiteral("GOLD");
    EndEdit(panel->Labels(), &gold);
    EXPECT_EQ(panel->List()->topLevelItem(0)->text(0), gold);
    Field* kind = Lib().findForm(m_card)->findField(m_kind);
    EXPECT_EQ(kind->getPredefinedValueCount(), 4);
    EXPECT_EQ(kind->getLinesShowRaw(), 0);
    dlg.OnCancel();
}

TEST_F(FormManagerTest, AFieldWithoutChoicesOffersOnlyAdd) {
    Lib().findForm(m_card)->findField(m_pin)->setType(Field::TYPE_COMBOBOX);
    CFormManagerDlg& dlg = Open();
    SelectFieldRow(2);
    CFieldValuesDlg* panel = ValuesPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->m_nCurValue, -1);
    EXPECT_TRUE(panel->findChild<QPushButton*>(QStringLiteral("btn1051"))->isEnabled());
    for (const char* b : {"btn1050", "btn1053", "btn1049"}) {
        EXPECT_FALSE(panel->findChild<QPushButton*>(QString::fromLatin1(b))->isEnabled()) << b;
    }
    // The only row deleted: nothing left, buttons off again.
    panel->OnAdd();
    EndEdit(panel->Labels(), nullptr);
    CMessageBox::QueueAnswer(IDYES);
    panel->OnDelete();
    EXPECT_EQ(Lib().findForm(m_card)->findField(m_pin)->getPredefinedValueCount(), 0);
    EXPECT_FALSE(panel->findChild<QPushButton*>(QStringLiteral("btn1050"))->isEnabled());
    dlg.OnCancel();
}

// Through the command: the document looks its current item's records up again after both ends.
TEST_F(FormManagerTest, CancelRestoresEverythingAndOkDeletesTheFormsItems) {
    Doc().SelectItem(m_gold);
    CModalRunner::Queue([this](QDialog* d) {
        auto* dlg = static_cast<CFormManagerDlg*>(d);
        m_pDlg = dlg;
        CMessageBox::QueueAnswer(IDYES);
        dlg->OnDeleteForm(); // Card, used twice
        EXPECT_EQ(CMessageBox::Log().back().text,
                  QStringLiteral("Do you really want to delete form ?\n\n'Card' is used in item 2 times"));
        EXPECT_EQ(dlg->m_nCurFormId, m_bank);
        dlg->OnAddForm();
        EndEdit(dlg->FormLabels(), nullptr);
        SelectFieldRow(0);
        CMessageBox::QueueAnswer(IDYES);
        dlg->OnDeleteField();
        dlg->OnCancel();
        return IDCANCEL;
    });
    Doc().RunFormManager();
    EXPECT_EQ(CModalRunner::UnexpectedCount(), 0);
    ASSERT_EQ(Lib().getFormCount(), 2);
    EXPECT_EQ(Lib().findForm(m_card)->getFieldCount(), 5);
    EXPECT_EQ(Lib().findForm(m_bank)->getFieldCount(), 1);
    EXPECT_FALSE(Lib().isModified());
    EXPECT_EQ(Doc().CurrentForm(), Lib().findForm(m_card));
    EXPECT_EQ(Doc().CurrentItemFields().getCount(), 5);
    EXPECT_EQ(Lib().getItemCount(), 2);

    CModalRunner::Queue([](QDialog* d) {
        auto* dlg = static_cast<CFormManagerDlg*>(d);
        CMessageBox::QueueAnswer(IDYES);
        dlg->OnDeleteForm();
        dlg->OnOK();
        return IDOK;
    });
    ASSERT_NE(Doc().m_pTreeView->FindNodeById(m_gold), nullptr);
    Doc().RunFormManager();
    EXPECT_EQ(Lib().getItemCount(), 0);
    EXPECT_EQ(Doc().m_pTreeView->FindNodeById(m_gold), nullptr);
    EXPECT_EQ(Doc().m_pTreeView->FindNodeById(m_silver), nullptr);
    EXPECT_EQ(Lib().findCategory(m_category)->getDefaultForm(), m_bank);
    EXPECT_EQ(Doc().CurrentItem(), nullptr);
    EXPECT_EQ(Doc().CurrentForm(), nullptr);
    EXPECT_TRUE(Lib().isModified());
}

TEST_F(FormManagerTest, LockedItemsNeedThePasswordBeforeTheirFormGoes) {
    auto* locked = new Item(&Lib());
    locked->setId(Lib().newId(DLObject::KIND_ITEM));
    locked->setName(DLString(u"Locked card"));
    locked->setForm(m_card);
    locked->setCategory(m_category);
    locked->setLockState(Item::LOCK_LOCKED);
    locked->setEncryptedData("QUJD");
    ASSERT_EQ(Lib().addObject(locked), 0);
    ASSERT_TRUE(Lib().hasLockedItems());
    CFormManagerDlg& dlg = Open();
    // No, and Cancel in the password prompt, both keep the form without asking further.
    const size_t dialogsBefore = CModalRunner::Log().size();
    CMessageBox::QueueAnswer(IDNO);
    dlg.OnDeleteForm();
    EXPECT_EQ(CModalRunner::Log().size(), dialogsBefore);
    CMessageBox::QueueAnswer(IDYES);
    CModalRunner::Queue([](QDialog*) { return IDCANCEL; });
    dlg.OnDeleteForm();
    ASSERT_EQ(CMessageBox::Log().size(), 2u);
    EXPECT_TRUE(CMessageBox::Log()[0].text.startsWith(QStringLiteral("Form is used also in locked items")));
    EXPECT_EQ(CMessageBox::Log()[0].type, unsigned(MB_YESNO | MB_ICONEXCLAMATION));
    EXPECT_EQ(CModalRunner::Log().size(), dialogsBefore + 1); // the password prompt
    EXPECT_NE(Lib().findForm(m_card), nullptr);
    EXPECT_EQ(Forms()->topLevelItemCount(), 2);
    dlg.OnCancel();
    EXPECT_EQ(CModalRunner::UnexpectedCount(), 0);
}

// A field of a form that locked items use: its values in them are unknown
// until they are deciphered, so the password comes before the question
// (which would count them as 0) and No or Cancel keep the field.
TEST_F(FormManagerTest, LockedItemsNeedThePasswordBeforeAFieldOfTheirFormGoes) {
    const int safe = TestRecords::AddCategory(Lib(), u"Safe", 0, m_card, 1);
    TestRecords::AddItem(Lib(), u"Passport", safe, m_card, Item::LOCK_PLAIN, m_name, u"Locked name");
    ASSERT_EQ(Lib().unlock(DLString(u"pw1")), 0);
    const DLString file = CStrConv::ToDL(TempPath(QStringLiteral("locked.arch")));
    ASSERT_EQ(Lib().saveAs(file), 0);
    ASSERT_EQ(Lib().open(file), 0);
    ASSERT_TRUE(Lib().hasLockedItems());
    Doc().m_nCurrentId = m_gold; // the dialog opens on the Card form
    Doc().m_pTreeView->OnInitialUpdate();
    Flush();
    CMessageBox::Reset();

    struct Case {
        const char* what;
        int warning;       // the answer to "used also in locked items"
        const char* given; // the password typed into the prompt, or nullptr for Cancel
    };
    const Case cases[] = {{"No", IDNO, nullptr}, {"Cancel", IDYES, nullptr}, {"password", IDYES, "pw1"}};
    CFormManagerDlg& dlg = Open();
    ASSERT_EQ(dlg.m_nCurFormId, m_card);
    // How often the list says the field is used: a locked item's value counts
    // only once it is deciphered.
    const auto shownUses = [&] { return Fields()->topLevelItem(0)->text(2); };
    EXPECT_EQ(shownUses(), QStringLiteral("0"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMessageBox::Reset();
        SelectFieldRow(0);
        ASSERT_EQ(dlg.m_nCurFieldId, m_name);
        CMessageBox::QueueAnswer(c.warning);
        if (c.warning == IDYES) {
            const QString given = c.given != nullptr ? QString::fromLatin1(c.given) : QString();
            CModalRunner::Queue([given](QDialog* d) {
                if (given.isEmpty()) {
                    return int(IDCANCEL);
                }
                d->findChild<QLineEdit*>(QStringLiteral("edit1015"))->setText(given);
                d->findChild<QPushButton*>(QStringLiteral("ok"))->click();
                return d->result();
            });
        }
        const bool unlocks = c.given != nullptr;
        if (unlocks) {
            CMessageBox::QueueAnswer(IDNO); // the question itself
        }
        dlg.OnDeleteField();
        EXPECT_EQ(CModalRunner::PendingScripts(), 0);
        ASSERT_EQ(CMessageBox::Log().size(), unlocks ? 2u : 1u);
        EXPECT_TRUE(
            CMessageBox::Log()[0].text.startsWith(QStringLiteral("Form is used also in locked items")))
            << CMessageBox::Log()[0].text.toStdString();
        if (unlocks) {
            EXPECT_EQ(
                CMessageBox::Log()[1].text,
                QStringLiteral("Do you really want to delete the field ?\n\nField 'Name' is used in items 1 "
                               "times"));
        }
        EXPECT_TRUE(Lib().findForm(m_card)->hasField(m_name));
        EXPECT_EQ(shownUses(), unlocks ? QStringLiteral("1") : QStringLiteral("0"))
            << "the list counts anew once the password is given";
    }
    dlg.OnCancel();
    EXPECT_EQ(CModalRunner::UnexpectedCount(), 0);
}

// The values of a deleted field go with it on OK: they stay out of the
// saved file, and a form whose fields all went still saves and opens with
// its items.
TEST_F(FormManagerTest, DeletedFieldsTakeTheirValuesWithThemOnOk) {
    ASSERT_EQ(Lib().findItem(m_gold)->setFieldValue(m_name, DLString(u"Holder 77")), 0);
    const QString path = TempPath(QStringLiteral("fields.arch"));
    for (const int keep : {4, 0}) {
        SCOPED_TRACE(keep);
        CFormManagerDlg& dlg = Open();
        while (Fields()->topLevelItemCount() > keep) {
            SelectFieldRow(0);
            CMessageBox::QueueAnswer(IDYES);
            dlg.OnDeleteField();
        }
        dlg.OnOK();
        EXPECT_EQ(Lib().findItem(m_gold)->findFieldValue(m_name), nullptr);
        EXPECT_EQ(Lib().findItem(m_gold)->getFieldValueCount(), keep == 0 ? 0 : 1); // Kind
        ASSERT_EQ(Lib().saveAs(CStrConv::ToDL(path)), 0);
        EXPECT_EQ(DataXmlOf(path).find("Holder 77"), std::string::npos);
        DataLib saved;
        ASSERT_EQ(saved.open(CStrConv::ToDL(path)), 0);
        EXPECT_EQ(saved.getItemCount(), 2);
        EXPECT_EQ(saved.findForm(m_card)->getFieldCount(), keep);
        m_dlg.reset();
    }
}

// Items deciphered while the dialog is open (the password a deletion asks
// for) are read with the forms as edited so far: a pin in a field that is an
// image field by then is no picture and is emptied. Cancel gives it back.
TEST_F(FormManagerTest, CancelGivesBackWhatDecipheringEmptiedForAnEditedType) {
    const int safe = TestRecords::AddCategory(Lib(), u"Safe", 0, m_card, 1);
    const int locked =
        TestRecords::AddItem(Lib(), u"Passport", safe, m_card, Item::LOCK_PLAIN, m_pin, u"4711");
    ASSERT_EQ(Lib().unlock(DLString(u"pw1")), 0);
    const QString path = TempPath(QStringLiteral("locked.arch"));
    ASSERT_EQ(Lib().saveAs(CStrConv::ToDL(path)), 0);
    ReopenLocked(path);

    CFormManagerDlg& dlg = Open();
    SelectFieldRow(2);
    ASSERT_EQ(dlg.m_nCurFieldId, m_pin);
    dlg.OnMenuCommand(CFormManagerDlg::ID_TYPE_IMAGE);
    SelectFieldRow(0);
    CMessageBox::QueueAnswer(IDYES); // enter the password
    CModalRunner::Queue([](QDialog* d) {
        d->findChild<QLineEdit*>(QStringLiteral("edit1015"))->setText(QStringLiteral("pw1"));
        d->findChild<QPushButton*>(QStringLiteral("ok"))->click();
        return d->result();
    });
    CMessageBox::QueueAnswer(IDNO); // keep the field
    dlg.OnDeleteField();
    ASSERT_EQ(Lib().findItem(locked)->getLockState(), Item::LOCK_PENDING);
    EXPECT_EQ(Value(locked, m_pin), QString()) << "no picture of that number";
    dlg.OnCancel();
    EXPECT_EQ(Lib().findForm(m_card)->findField(m_pin)->getType(), Field::TYPE_PASSWORD);
    EXPECT_EQ(Value(locked, m_pin), QStringLiteral("4711"));
    EXPECT_EQ(SavedText(path, locked, m_pin), QStringLiteral("4711"));
}

// A plain and a locked item with the same small picture in the Photo field,
// saved with the password "pw1"; each case opens a copy of that file.
class FormManagerPictureTest : public FormManagerTest {
protected:
    void SetUp() override {
        FormManagerTest::SetUp();
        const int safe = TestRecords::AddCategory(Lib(), u"Safe", 0, m_card, 1);
        m_locked =
            TestRecords::AddItem(Lib(), u"Passport", safe, m_card, Item::LOCK_PLAIN, m_name, u"Locked name");
        QImage img(6, 4, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        const QString picture = TempPath(QStringLiteral("face.png"));
        ASSERT_TRUE(img.save(picture, "PNG"));
        QFile file(picture);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        m_picture = file.readAll();
        for (const int id : {m_gold, m_locked}) {
            ASSERT_EQ(
                Lib().findItem(id)->attachFieldFile(m_photo, File::TYPE_PICTURE, CStrConv::ToDL(picture)), 0);
        }
        ASSERT_EQ(Lib().unlock(DLString(u"pw1")), 0);
        m_start = TempPath(QStringLiteral("start.arch"));
        ASSERT_EQ(Lib().saveAs(CStrConv::ToDL(m_start)), 0);
    }
    // A copy of the saved archive, opened locked, with the dialog open on the Card form.
    QString OpenCopy() {
        const QString path = TempPath(QStringLiteral("case%1.arch").arg(++m_copies));
        EXPECT_TRUE(QFile::copy(m_start, path));
        ReopenLocked(path);
        Open();
        return path;
    }
    void SelectField(int fieldId) {
        for (int row = 0; row < Fields()->topLevelItemCount(); ++row) {
            if (Fields()->topLevelItem(row)->data(0, Qt::UserRole).toInt() == fieldId) {
                SelectFieldRow(row);
            }
        }
        ASSERT_EQ(m_pDlg->m_nCurFieldId, fieldId);
    }
    void SetPhotoType(int command) {
        SelectField(m_photo);
        m_pDlg->OnMenuCommand(command);
    }
    // Deletes a field, the password given first (which deciphers the locked
    // item); answer No keeps it.
    void DeleteWithPassword(int fieldId, int answer) {
        SelectField(fieldId);
        CMessageBox::QueueAnswer(IDYES); // enter the password
        CModalRunner::Queue([](QDialog* d) {
            d->findChild<QLineEdit*>(QStringLiteral("edit1015"))->setText(QStringLiteral("pw1"));
            d->findChild<QPushButton*>(QStringLiteral("ok"))->click();
            return d->result();
        });
        CMessageBox::QueueAnswer(answer);
        m_pDlg->OnDeleteField();
        ASSERT_EQ(Lib().findItem(m_locked)->getLockState(), Item::LOCK_PENDING);
    }
    // Both items show their picture (a locked one once deciphered), and so they do once saved to path
    // and read again.
    void ExpectPicturesKept(const QString& path) {
        EXPECT_EQ(Lib().findForm(m_card)->findField(m_photo)->getType(), Field::TYPE_IMAGE);
        for (const int id : {m_gold, m_locked}) {
            if (Lib().findItem(id)->getLockState() == Item::LOCK_LOCKED) {
                continue; // no values in memory
            }
            int code = -1;
            EXPECT_EQ(Lib().findItem(id)->getFieldFileData(m_photo, &code).getSize(), m_picture.size()) << id;
            EXPECT_EQ(code, 0) << id;
        }
        ASSERT_EQ(Lib().saveAs(CStrConv::ToDL(path)), 0);
        DataLib saved;
        ASSERT_EQ(saved.open(CStrConv::ToDL(path)), 0);
        ASSERT_EQ(saved.unlock(DLString(u"pw1")), 0);
        ASSERT_EQ(saved.decryptItems(), 0);
        for (const int id : {m_gold, m_locked}) {
            int code = -1;
            const DLBuffer data = saved.findItem(id)->getFieldFileData(m_photo, &code);
            EXPECT_EQ(code, 0) << id;
            EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(data.getData()), data.getSize()), m_picture)
                << id;
        }
    }

    using Step = std::function<void()>;
    Step ToText() {
        return [this] { SetPhotoType(CFormManagerDlg::ID_TYPE_TEXTBOX); };
    }
    Step Decipher() {
        return [this] { DeleteWithPassword(m_name, IDNO); };
    }
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // Each case on a copy of the saved archive, ended with OK or Cancel.
    void RunCases(const std::vector<Case>& cases, bool ok) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const QString path = OpenCopy();
            for (const Step& step : c.steps) {
                step();
            }
            if (ok) {
                m_pDlg->OnOK();
            } else {
                m_pDlg->OnCancel();
            }
            m_dlg.reset();
            EXPECT_EQ(CModalRunner::UnexpectedCount(), 0);
            ExpectPicturesKept(path);
        }
    }

    int m_locked = 0;
    int m_copies = 0;
    QByteArray m_picture;
    QString m_start;
};

// Whatever the dialog did to the image field before Cancel, every picture
// stays linked, also in a locked item deciphered meanwhile (the password a
// deletion asks for): it reads its values with the forms as edited, where
// its picture is a text field's name.
TEST_F(FormManagerPictureTest, CancelKeepsEveryPictureLinked) {
    const auto deletePhoto = [&] { DeleteWithPassword(m_photo, IDYES); };
    RunCases(
        {
            {"to text, then deciphered", {ToText(), Decipher()}},
            {"deciphered, then to text", {Decipher(), ToText()}},
            {"deleted", {deletePhoto}},
            {"to text, then deleted", {ToText(), deletePhoto}},
        },
        false);
}

// A field made text and then image again in one dialog holds the same
// pictures on OK, however the locked item was deciphered in between.
TEST_F(FormManagerPictureTest, TextAndBackToImageKeepsThePicturesOnOk) {
    const auto toImage = [&] { SetPhotoType(CFormManagerDlg::ID_TYPE_IMAGE); };
    RunCases(
        {
            {"locked throughout", {ToText(), toImage}},
            {"deciphered while text", {ToText(), Decipher(), toImage}},
            {"deciphered first", {Decipher(), ToText(), toImage}},
        },
        true);
}

// A picture field made text by an earlier OK: a locked item deciphered in a
// later dialog shows the picture's name as its text, and a Cancel of that
// dialog leaves it a plain text, which the user can then replace.
TEST_F(FormManagerPictureTest, AFormerPictureFieldKeepsWhatIsTypedAfterACancel) {
    const QString path = OpenCopy();
    ToText()();
    m_pDlg->OnOK();
    Open();
    Decipher()();
    m_pDlg->OnCancel();
    m_dlg.reset();
    EXPECT_EQ(Value(m_locked, m_photo), QStringLiteral("face.png"));
    ASSERT_EQ(Lib().findItem(m_locked)->setFieldValue(m_photo, DLString(u"typed over")), 0);
    EXPECT_EQ(SavedText(path, m_locked, m_photo), QStringLiteral("typed over"));
}

TEST_F(FormManagerTest, LaidOutInEnglishAndGerman) {
    for (const bool german : {false, true}) {
        LanguageScope lang(german);
        const QString suffix = german ? QStringLiteral("-de") : QStringLiteral("-en");
        CFormManagerDlg& dlg = Open();
        // One size whatever the panel: the choices (Kind), the text lines (Note), none (Photo). OK and
        // Cancel stay where they are.
        QRect okPlace;
        QSize dialogSize;
        for (const int row : {4, 1, 3}) {
            SelectFieldRow(row);
            const QRect ok(Button("ok")->mapTo(&dlg, QPoint(0, 0)), Button("ok")->size());
            if (okPlace.isNull()) {
                okPlace = ok;
                dialogSize = dlg.size();
            }
            EXPECT_EQ(ok, okPlace) << row;
            EXPECT_EQ(dlg.size(), dialogSize) << row;
        }
        for (const int row : {1, 4}) {
            SelectFieldRow(row);
            ASSERT_NE(dlg.m_pPropertyPanel, nullptr);
            ExpectNoCutText(&dlg);
            // Column headers keep their whole text.
            for (QTreeWidget* list : {Forms(), Fields()}) {
                for (int c = 0; c < list->columnCount(); ++c) {
                    const QString text = list->headerItem()->text(c);
                    EXPECT_GE(list->columnWidth(c), list->header()->fontMetrics().horizontalAdvance(text))
                        << text.toStdString();
                }
            }
            SaveShot(&dlg, QStringLiteral("form-manager-%1%2").arg(row == 1 ? "choices" : "lines", suffix));
        }
        EXPECT_EQ(dlg.windowTitle(), GetLangText(u"STR_CAPTION_FORMMANAGER"));
        dlg.OnCancel();
        m_dlg.reset();
    }
}

TEST_F(FormManagerTest, ArchiveWithoutFormsStillAddsOne) {
    ASSERT_EQ(Lib().beginFormsEdit(), 0);
    for (Category* c : ToVector(Lib().getChildCategories(0))) {
        Lib().deleteObject(c->getId());
    }
    while (Lib().getFormCount() > 0) {
        ASSERT_EQ(Lib().deleteForm(Lib().getFormAt(0)->getId()), 0);
    }
    int err = 0;
    Lib().commitFormsEdit(&err);
    CFormManagerDlg& dlg = Open();
    EXPECT_EQ(Forms()->topLevelItemCount(), 0);
    for (const char* b : {"btn1051", "btn1050", "btn1052", "btn1049"}) {
        EXPECT_FALSE(Button(b)->isEnabled()) << b;
    }
    dlg.OnDeleteForm(); // nothing current: nothing happens
    dlg.OnAddForm();
    EndEdit(dlg.FormLabels(), nullptr);
    EXPECT_EQ(Lib().getFormCount(), 1);
    EXPECT_TRUE(Button("btn1051")->isEnabled());
    dlg.OnOK();
    EXPECT_EQ(Lib().getFormCount(), 1);
}

} // namespace
