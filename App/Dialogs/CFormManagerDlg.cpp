/*
 * A modal dialog that edits the archive's forms and their fields. The upper list shows the forms
 * sorted by name with their use counts. The lower list shows the current form's fields in the
 * form's own order, with type and uses, beside a property panel for the current field. All changes
 * go to the library between beginFormsEdit in OnInitDialog and commitFormsEdit in OnOK or
 * cancelFormsEdit in OnCancel. A new form or field first appears as a row with id 0 and a
 * generated name, and is created only when its in-place name edit ends. The row and id pairs
 * m_nCurForm/m_nCurFormId and m_nCurField/m_nCurFieldId track the selection, and the flags
 * m_bAddingForm, m_bAddingField, m_bDeletingField and m_bClosed keep the selection handlers out
 * while rows change or after closing.
 */
#include "CFormManagerDlg.h"

#include "CComboEx.h"
#include "CFieldValuesDlg.h"
#include "CLabelEditList.h"
#include "CListToolButtons.h"
#include "CMainFrame.h"
#include "CMessageBox.h"
#include "CNotifyListCtrl.h"
#include "CQuorvaneDoc.h"
#include "CSkinDispatch.h"
#include "CStrConv.h"
#include "CTextLinesDlg.h"
#include "CViewTree.h"
#include "DataLib.h"
#include "LangText.h"

#include <QActionGroup>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

// Each row stores its form or field id under this role in column 0; id 0 marks a row whose object
// does not exist yet.
constexpr int kIdRole = Qt::UserRole;

struct TypeCommand {
    int command;
    int type;
};
// Maps the context menu's type commands to field type numbers. The order matches kTexts in
// MakeFieldMenu, which indexes both arrays together, so radio (type 6) is listed before image
// (type 5).
const TypeCommand kTypeCommands[6] = {
    {CFormManagerDlg::ID_TYPE_TEXTBOX, 1},     {CFormManagerDlg::ID_TYPE_PASSWORD, 2},
    {CFormManagerDlg::ID_TYPE_CHECKBOX, 3},    {CFormManagerDlg::ID_TYPE_COMBOBOX, 4},
    {CFormManagerDlg::ID_TYPE_RADIOBUTTON, 6}, {CFormManagerDlg::ID_TYPE_IMAGE, 5},
};

// A null item gives id 0, so a row past the end of a list reads as no object.
int RowId(const QTreeWidgetItem* item) {
    return item != nullptr ? item->data(0, kIdRole).toInt() : 0;
}

// Both lists get flat, single-selection rows. Their headers can be reordered but are not
// clickable, because the forms list keeps its own name order and the fields list keeps the form's
// order.
void MakeReportList(QTreeWidget* list) {
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setAllColumnsShowFocus(true);
    list->setUniformRowHeights(true);
    list->header()->setSectionsClickable(false);
    list->header()->setSectionsMovable(true);
    list->header()->setStretchLastSection(false);
}

} // namespace

// Types run from 1 to 6 and index keys at type - 1; for example, type 5 reads keys[4], the image
// text. Any other value gives a fixed English text instead of reading outside the array.
QString CFormManagerDlg::TypeName(int type) {
    static const char16_t* const keys[6] = {u"STR_TEXTBOX",  u"STR_PASSWORD", u"STR_CHECKBOX",
                                            u"STR_COMBOBOX", u"STR_IMAGE",    u"STR_RADIOBUTTON"};
    if (type < 1 || type > 6) {
        return QStringLiteral("Unknown");
    }
    return GetLangText(keys[type - 1]);
}

// Builds the controls and layouts only; texts, headers and data come in OnInitDialog. The object
// names let skins and tests find each control.
CFormManagerDlg::CFormManagerDlg(DataLib& lib, QWidget* parent) : CDialog(parent), m_lib(lib) {
    setObjectName(QStringLiteral("CFormManagerDlg"));
    const CDialogUnits du = DialogUnits();

    m_pFormsLabel = new QLabel(this);
    m_pFormsLabel->setObjectName(QStringLiteral("static1113"));
    m_pForms = new QTreeWidget(this);
    m_pForms->setObjectName(QStringLiteral("list1038"));
    MakeReportList(m_pForms);
    m_pForms->setColumnCount(2);
    m_pForms->setMinimumSize(du.ToPixelsX(200), du.ToPixelsY(70));
    m_pAddForm = new QPushButton(this);
    m_pAddForm->setObjectName(QStringLiteral("btn1039"));
    m_pDeleteForm = new QPushButton(this);
    m_pDeleteForm->setObjectName(QStringLiteral("btn1040"));
    m_pOK = new QPushButton(this);
    m_pOK->setObjectName(QStringLiteral("ok"));
    m_pCancel = new QPushButton(this);
    m_pCancel->setObjectName(QStringLiteral("cancel"));
    // None of these buttons becomes the default on focus, so Enter does not press whichever button
    // last had focus, for example while an in-place name edit ends.
    for (QPushButton* b : {m_pAddForm, m_pDeleteForm, m_pOK, m_pCancel}) {
        b->setAutoDefault(false);
    }

    m_pGroup = new QGroupBox(this);
    m_pGroup->setObjectName(QStringLiteral("group1053"));
    m_pFieldsLabel = new QLabel(m_pGroup);
    m_pFieldsLabel->setObjectName(QStringLiteral("static1115"));
    m_pFields = new CNotifyListCtrl(m_pGroup);
    m_pFields->setObjectName(QStringLiteral("list1043"));
    MakeReportList(m_pFields);
    m_pFields->setColumnCount(3);
    m_pFields->setMinimumSize(du.ToPixelsX(140), du.ToPixelsY(110));
    m_pAddField = CListToolButtons::Make(CListToolButtons::kAdd, u"ID_BTN_ADD", m_pGroup);
    m_pAddField->setObjectName(QStringLiteral("btn1051"));
    m_pDeleteField = CListToolButtons::Make(CListToolButtons::kDelete, u"ID_BTN_DEL", m_pGroup);
    m_pDeleteField->setObjectName(QStringLiteral("btn1050"));
    m_pUp = CListToolButtons::Make(CListToolButtons::kUp, u"ID_BTN_UP", m_pGroup);
    m_pUp->setObjectName(QStringLiteral("btn1052"));
    m_pDown = CListToolButtons::Make(CListToolButtons::kDown, u"ID_BTN_DOWN", m_pGroup);
    m_pDown->setObjectName(QStringLiteral("btn1049"));
    // The field buttons stay disabled until a form is current; ClearFieldList and
    // UpdateFieldButtons turn them on.
    for (CTipButton* b : {m_pAddField, m_pDeleteField, m_pUp, m_pDown}) {
        b->setEnabled(false);
    }
    m_pPanelLabel = new QLabel(m_pGroup);
    m_pPanelLabel->setObjectName(QStringLiteral("static1114"));
    m_pPanelArea = new QWidget(m_pGroup);
    m_pPanelArea->setObjectName(QStringLiteral("panelArea"));
    m_pPanelArea->setMinimumSize(du.ToPixelsX(110), du.ToPixelsY(100));
    m_pPanelLayout = new QVBoxLayout(m_pPanelArea);
    m_pPanelLayout->setContentsMargins(0, 0, 0, 0);

    // The type chooser is allocated here without an owner and is deleted in the destructor. It is
    // created on the field list's viewport so that OnClickFields can lay it over a type cell.
    m_pTypeCombo = new CComboEx;
    m_pTypeCombo->Create(m_pFields->viewport(), 1234);

    // Layout: forms on top, the fields part in the group box, OK and Cancel at the bottom.
    auto* formButtons = new QVBoxLayout;
    formButtons->addWidget(m_pAddForm);
    formButtons->addWidget(m_pDeleteForm);
    formButtons->addStretch(1);
    auto* formsRow = new QHBoxLayout;
    formsRow->addWidget(m_pForms, 1);
    formsRow->addLayout(formButtons);

    auto* fieldButtons = new QHBoxLayout;
    fieldButtons->setSpacing(2);
    for (CTipButton* b : {m_pAddField, m_pDeleteField, m_pUp, m_pDown}) {
        fieldButtons->addWidget(b);
    }
    fieldButtons->addStretch(1);
    auto* fieldsCol = new QVBoxLayout;
    fieldsCol->addWidget(m_pFieldsLabel);
    fieldsCol->addLayout(fieldButtons);
    fieldsCol->addWidget(m_pFields, 1);
    auto* panelCol = new QVBoxLayout;
    panelCol->addWidget(m_pPanelLabel);
    panelCol->addWidget(m_pPanelArea, 1);
    auto* groupRow = new QHBoxLayout(m_pGroup);
    groupRow->addLayout(fieldsCol, 3);
    groupRow->addLayout(panelCol, 2);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(m_pOK);
    bottom->addWidget(m_pCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pFormsLabel);
    layout->addLayout(formsRow, 2);
    layout->addWidget(m_pGroup, 3);
    layout->addLayout(bottom);

    // The end of an in-place edit is decided by OnEndLabelEditForms and OnEndLabelEditFields. A
    // null text means the edit produced no new text, which they accept only for a pending new row.
    m_pFormLabels = new CLabelEditList(m_pForms, this);
    m_pFormLabels->onEndEdit = [this](int row, const QString* text) {
        return OnEndLabelEditForms(row, text);
    };
    m_pFieldLabels = new CLabelEditList(m_pFields, this);
    m_pFieldLabels->onEndEdit = [this](int row, const QString* text) {
        return OnEndLabelEditFields(row, text);
    };
    // Every in-place editor takes the current skin, if one is loaded.
    auto skinEditor = [](QWidget* editor) {
        if (g_pSkin != nullptr) {
            g_pSkin->SkinWindow(editor, 0);
        }
    };
    m_pFormLabels->onBeginEdit = skinEditor;
    m_pFieldLabels->onBeginEdit = skinEditor;

    connect(m_pAddForm, &QPushButton::clicked, this, [this] { OnAddForm(); });
    connect(m_pDeleteForm, &QPushButton::clicked, this, [this] { OnDeleteForm(); });
    connect(m_pOK, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_pCancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(m_pAddField, &QPushButton::clicked, this, [this] { OnAddField(); });
    connect(m_pDeleteField, &QPushButton::clicked, this, [this] { OnDeleteField(); });
    connect(m_pUp, &QPushButton::clicked, this, [this] { OnFieldUp(); });
    connect(m_pDown, &QPushButton::clicked, this, [this] { OnFieldDown(); });
    // Only real rows are passed on; a null current item, as when the list is cleared, is ignored.
    connect(m_pForms, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item != nullptr) {
            OnFormRowChanged(m_pForms->indexOfTopLevelItem(item));
        }
    });
    connect(m_pFields, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item != nullptr) {
            OnFieldRowChanged(m_pFields->indexOfTopLevelItem(item));
        }
    });
    connect(m_pTypeCombo, &CComboEx::selChange, this, [this](int) { OnFieldTypeChange(); });
    connect(m_pFields, &CNotifyListCtrl::listScrolled, this, [this] { OnListScrolled(); });
    // The keyboard context menu opens under the current row at a small left inset and runs the
    // same commands as the mouse menu in eventFilter, but only when that row is selected.
    connect(m_pFields, &CNotifyListCtrl::listContextKey, this, [this] {
        QTreeWidgetItem* item = m_pFields->currentItem();
        if (item == nullptr || !item->isSelected()) {
            return;
        }
        const QRect r = m_pFields->visualItemRect(item);
        const QPoint at(10, r.y() + r.height());
        if (QMenu* menu = MakeFieldMenu(at)) {
            QAction* chosen = menu->exec(m_pFields->viewport()->mapToGlobal(at));
            // The action's data holds the command id; 0 means the menu was dismissed or the entry
            // carried no command.
            const int id = chosen != nullptr ? chosen->data().toInt() : 0;
            delete menu;
            if (id != 0) {
                OnMenuCommand(id);
            }
        }
    });
    // Left clicks and right clicks on the field list are taken in eventFilter, which places the
    // type chooser and shows the menu.
    m_pFields->viewport()->installEventFilter(this);
}

CFormManagerDlg::~CFormManagerDlg() {
    // m_bClosed is set first, so DestroyPanel skips FinishEditing and any late selection or edit
    // callbacks return at once.
    m_bClosed = true;
    DestroyPanel();
    delete m_pTypeCombo;
}

QTreeWidget* CFormManagerDlg::FieldsList() const {
    return m_pFields;
}

Form* CFormManagerDlg::CurForm() const {
    // The form is found by id rather than by row, because rows move when forms are renamed and
    // resorted; the lookup is skipped when the library has no forms.
    return m_nCurFormId != 0 && m_lib.getFormCount() > 0 ? m_lib.findForm(m_nCurFormId) : nullptr;
}

Field* CFormManagerDlg::CurField() const {
    // Null unless the current form exists and still holds the current field id; a placeholder row
    // has id 0 and so gives null.
    Form* form = CurForm();
    return form != nullptr && m_nCurFieldId != 0 && form->hasField(m_nCurFieldId)
               ? form->findField(m_nCurFieldId)
               : nullptr;
}

// Rewrites the uses columns of both lists from fresh statistics without firing change signals.
// PasswordForLockedUses calls it after the password makes locked items countable.
void CFormManagerDlg::RefreshUses() {
    {
        const QSignalBlocker block(m_pForms);
        for (int i = 0; i < m_pForms->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = m_pForms->topLevelItem(i);
            row->setText(1, FormUses(m_lib.findForm(RowId(row))));
        }
    }
    const Form* form = CurForm();
    if (form == nullptr) {
        return;
    }
    const QSignalBlocker block(m_pFields);
    for (int i = 0; i < m_pFields->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_pFields->topLevelItem(i);
        for (int k = 0; k < form->getFieldCount(); ++k) {
            // Rows are matched to fields by id, not by position.
            if (form->getFieldAt(k)->getId() == RowId(row)) {
                row->setText(2, FieldUses(form->getFieldAt(k)));
            }
        }
    }
}

QString CFormManagerDlg::FormUses(Form* form) const {
    DLStatistics stats;
    // A missing form or a failing statistics call shows 0.
    if (form == nullptr || form->getStatistics(&stats) != 0) {
        return QStringLiteral("0");
    }
    return QString::number(stats.uses);
}

void CFormManagerDlg::FitColumns() {
    // The usual widths, widened where a header or (for the type column) a type name needs more; the lists
    // are made wide enough to show every column.
    // A type cell also makes room for the chooser's arrow button.
    auto fit = [](QTreeWidget* list, int column, int width, const QStringList& cells) {
        const QFontMetrics header = list->header()->fontMetrics();
        // The width needed is the header text plus 16 px, or a cell text plus 24 px; for example,
        // a 70 px type name needs 94 px, so the type column becomes max(80, 94) = 94.
        int need = header.horizontalAdvance(list->headerItem()->text(column)) + 16;
        for (const QString& cell : cells) {
            need = std::max(need, list->fontMetrics().horizontalAdvance(cell) + 24);
        }
        list->setColumnWidth(column, std::max(width, need));
    };
    QStringList typeNames;
    for (int type = 1; type <= 6; ++type) {
        typeNames << TypeName(type);
    }
    fit(m_pForms, 0, 250, {});
    fit(m_pForms, 1, 110, {});
    fit(m_pFields, 0, 110, {});
    fit(m_pFields, 1, 80, typeNames);
    fit(m_pFields, 2, 40, {});
    for (QTreeWidget* list : {static_cast<QTreeWidget*>(m_pForms), static_cast<QTreeWidget*>(m_pFields)}) {
        // The minimum width is all columns plus both frame edges and a vertical scroll bar, so
        // every column still fits when the bar appears; a larger existing minimum is kept.
        int total = 2 * list->frameWidth() + list->verticalScrollBar()->sizeHint().width();
        for (int c = 0; c < list->columnCount(); ++c) {
            total += list->columnWidth(c);
        }
        list->setMinimumWidth(std::max(list->minimumWidth(), total));
    }
    // The number columns are right-aligned in the headers, as they are in the rows.
    m_pForms->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    m_pFields->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    m_pFields->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
}

// Sets the texts, opens the library's forms edit, fills the form list and chooses a starting form.
// beginFormsEdit here pairs with commitFormsEdit in OnOK or cancelFormsEdit in OnCancel.
bool CFormManagerDlg::OnInitDialog() {
    // No panel exists yet; DestroyPanel and OnOK test this pointer.
    m_pPropertyPanel = nullptr;
    setWindowTitle(GetLangText(u"STR_CAPTION_FORMMANAGER"));
    m_pFormsLabel->setText(GetLangText(u"STR_NAMEFORM"));
    m_pFieldsLabel->setText(GetLangText(u"STR_FIELDONFORM"));
    m_pPanelLabel->setText(GetLangText(u"STR_FIELDPROPERTIES"));
    m_pAddForm->setText(GetLangText(u"ID_BTN_FORMADD"));
    m_pDeleteForm->setText(GetLangText(u"ID_BTN_FORMDEL"));
    m_pOK->setText(GetLangText(u"ID_BTN_OK"));
    m_pCancel->setText(GetLangText(u"ID_BTN_CANCEL"));
    // At least the usual 50 x 14 units, and never less than the text asks for.
    const CDialogUnits du = DialogUnits();
    for (QPushButton* b : {m_pAddForm, m_pDeleteForm, m_pOK, m_pCancel}) {
        b->setMinimumSize(std::max(du.ToPixelsX(50), b->sizeHint().width()),
                          std::max(du.ToPixelsY(14), b->sizeHint().height()));
    }

    // -1 rows and 0 ids mean that nothing is current.
    m_bDeletingField = m_bAddingField = m_bAddingForm = false;
    m_nCurField = -1;
    m_nCurFieldId = 0;
    m_nCurForm = -1;
    m_nCurFormId = 0;

    m_lib.beginFormsEdit();

    m_pForms->setHeaderLabels({GetLangText(u"STR_FORM_NAME"), GetLangText(u"STR_FORM_USED")});
    m_pFields->setHeaderLabels(
        {GetLangText(u"STR_FIELD_NAME"), GetLangText(u"STR_FIELD_TYPE"), GetLangText(u"STR_FIELD_USED")});
    // Runs after the header labels are set, because FitColumns measures the header texts.
    FitColumns();
    FitPanelArea();
    // Combo entry i is type i + 1, which OnFieldTypeChange relies on.
    for (int type = 1; type <= 6; ++type) {
        m_pTypeCombo->AddString(TypeName(type));
    }

    {
        // Each row goes to its sorted place with signals blocked, so no form becomes current
        // during the fill; RefreshUses then fills the uses column.
        const QSignalBlocker block(m_pForms);
        for (Form* form : m_lib.getForms()) {
            InsertFormRowSorted(CStrConv::ToQ(form->getName()), form->getId());
        }
    }
    RefreshUses();

    if (m_pForms->topLevelItemCount() > 0) {
        // The form of the current object: an item's form, a category's default form, else the first.
        int formId = RowId(m_pForms->topLevelItem(0));
        // Without a document, id 0 is looked up; a kind that is neither item nor category keeps
        // the first row. If the chosen form id is in no row, nothing is selected and the field
        // list stays empty.
        const int currentId = g_pDoc != nullptr ? g_pDoc->m_nCurrentId : 0;
        const int kind = DataLib::getIdType(currentId);
        if (kind == DLObject::KIND_ITEM && m_lib.getItemCount() > 0) {
            if (Item* item = m_lib.findItem(currentId)) {
                formId = item->getFormId();
            }
        } else if (kind == DLObject::KIND_CATEGORY) {
            if (Category* category = m_lib.findCategory(currentId)) {
                formId = category->getDefaultForm();
            }
        }
        for (int i = 0; i < m_pForms->topLevelItemCount(); ++i) {
            if (RowId(m_pForms->topLevelItem(i)) == formId) {
                SelectForm(i);
                break;
            }
        }
    }
    adjustSize();
    m_pForms->setFocus();
    return true;
}

// The insert position comes after every row whose name is case-free less than or equal to text, so
// a new name goes after equal names. For example, rows A, b, C and text B give row 2.
int CFormManagerDlg::SortedFormRow(const QString& text) const {
    int row = 0;
    while (row < m_pForms->topLevelItemCount() &&
           m_pForms->topLevelItem(row)->text(0).compare(text, Qt::CaseInsensitive) <= 0) {
        ++row;
    }
    return row;
}

int CFormManagerDlg::InsertFormRowSorted(const QString& text, int id) {
    const int row = SortedFormRow(text);
    // The uses column starts empty; RefreshUses or the add path fills it. The row is editable for
    // in-place renaming.
    auto* item = new QTreeWidgetItem({text, QString()});
    item->setData(0, kIdRole, id);
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    m_pForms->insertTopLevelItem(row, item);
    return row;
}

// Moves a renamed row to its sorted place and keeps it current. m_nCurForm is updated because the
// row number changes. Signals are blocked, so taking and reinserting the current row does not
// refill the field list.
void CFormManagerDlg::SortFormRow(QTreeWidgetItem* item) {
    const QSignalBlocker block(m_pForms);
    m_pForms->takeTopLevelItem(m_pForms->indexOfTopLevelItem(item));
    m_nCurForm = SortedFormRow(item->text(0));
    m_pForms->insertTopLevelItem(m_nCurForm, item);
    m_pForms->setCurrentItem(item);
    item->setSelected(true);
    m_pForms->scrollToItem(item);
}

// Returns the first row whose name matches case-free, or -1; used to find a free generated name.
int CFormManagerDlg::FindRowNoCase(const QTreeWidget* list, const QString& text) {
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (list->topLevelItem(i)->text(0).compare(text, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

void CFormManagerDlg::SelectForm(int row) {
    QTreeWidgetItem* item = m_pForms->topLevelItem(row);
    if (item == nullptr) {
        return;
    }
    // Making an already current item current emits no signal, so the handler is called directly;
    // the field list is refilled either way.
    if (m_pForms->currentItem() == item) {
        OnFormRowChanged(row);
    } else {
        m_pForms->setCurrentItem(item);
    }
    item->setSelected(true);
    m_pForms->scrollToItem(item);
}

void CFormManagerDlg::OnFormRowChanged(int row) {
    // Ignored while a new form row is pending, since it has no form yet, and after closing.
    if (m_bAddingForm || m_bClosed) {
        return;
    }
    m_nCurForm = row;
    m_nCurFormId = RowId(m_pForms->topLevelItem(row));
    FillFieldList(m_nCurFormId);
    if (g_pSkin != nullptr) {
        g_pSkin->UpdateWindowSkin(m_pFields);
    }
}

// Resets to a form with no field chosen: add is on, the other buttons are off, the chooser is
// hidden and the panel is destroyed.
void CFormManagerDlg::ClearFieldList() {
    m_pAddField->setEnabled(true);
    m_pDeleteField->setEnabled(false);
    m_pUp->setEnabled(false);
    m_pDown->setEnabled(false);
    m_pTypeCombo->hide();
    {
        const QSignalBlocker block(m_pFields);
        m_pFields->clear();
    }
    m_nCurField = -1;
    m_nCurFieldId = 0;
    DestroyPanel();
}

QString CFormManagerDlg::FieldUses(const Field* field) {
    DLStatistics stats;
    // const_cast is needed because getStatistics is not const; a failing call counts as 0 uses.
    return QString::number(const_cast<Field*>(field)->getStatistics(&stats) == 0 ? stats.uses : 0);
}

void CFormManagerDlg::AddFieldRow(int row, const Field* field) {
    auto* item =
        new QTreeWidgetItem({CStrConv::ToQ(field->getName()), TypeName(field->getType()), FieldUses(field)});
    item->setData(0, kIdRole, field->getId());
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    // The insertion is made with signals blocked, so it runs no selection handler; FillFieldList
    // selects a row afterwards.
    const QSignalBlocker block(m_pFields);
    m_pFields->insertTopLevelItem(row, item);
}

// Rebuilds the list in the form's field order and selects the first field, which shows its panel.
// An unknown id or id 0 gives an empty list with only add enabled.
void CFormManagerDlg::FillFieldList(int formId) {
    ClearFieldList();
    Form* form = formId != 0 && m_lib.getFormCount() > 0 ? m_lib.findForm(formId) : nullptr;
    if (form != nullptr) {
        for (int i = 0; i < form->getFieldCount(); ++i) {
            AddFieldRow(i, form->getFieldAt(i));
        }
    }
    if (m_pFields->topLevelItemCount() > 0) {
        SelectField(0);
    } else {
        m_pDeleteField->setEnabled(false);
        m_pUp->setEnabled(false);
        m_pDown->setEnabled(false);
    }
}

void CFormManagerDlg::SelectField(int row) {
    QTreeWidgetItem* item = m_pFields->topLevelItem(row);
    if (item == nullptr) {
        return;
    }
    // Mirrors SelectForm, so OnFieldRowChanged runs whether or not the row was already current.
    if (m_pFields->currentItem() == item) {
        OnFieldRowChanged(row);
    } else {
        m_pFields->setCurrentItem(item);
    }
    item->setSelected(true);
    m_pFields->scrollToItem(item);
}

void CFormManagerDlg::OnFieldRowChanged(int row) {
    // Skipped during add and delete, which set the row state themselves, and after closing.
    if (m_bDeletingField || m_bAddingField || m_bClosed || row < 0) {
        return;
    }
    const int id = RowId(m_pFields->topLevelItem(row));
    // Both row and id are compared, because after a move or a deletion the same row can hold
    // another field; an exact repeat does not rebuild the panel.
    if (row == m_nCurField && id == m_nCurFieldId) {
        return;
    }
    m_nCurField = row;
    m_nCurFieldId = id;
    m_pTypeCombo->hide();
    UpdateFieldButtons();
    ShowPropertyPanel();
}

void CFormManagerDlg::UpdateFieldButtons() {
    // Up needs a row above and down needs a row below; for example, with 3 rows and row 2 current,
    // down is disabled because 2 < 2 fails.
    m_pUp->setEnabled(m_nCurField > 0);
    m_pDown->setEnabled(m_nCurField >= 0 && m_nCurField < m_pFields->topLevelItemCount() - 1);
    m_pDeleteField->setEnabled(m_nCurField >= 0);
}

void CFormManagerDlg::DestroyPanel() {
    if (m_pPropertyPanel == nullptr) {
        return;
    }
    // The panel is detached from m_pPropertyPanel first and deleted when the unique_ptr leaves
    // scope. A values panel first writes back its pending edits, unless the dialog has closed.
    std::unique_ptr<CDialog> panel(m_pPropertyPanel);
    m_pPropertyPanel = nullptr;
    if (auto* values = dynamic_cast<CFieldValuesDlg*>(panel.get()); values != nullptr && !m_bClosed) {
        values->FinishEditing();
    }
}

// The choices panel carries its own "Field properties" label; the dialog's label above the panel area
// says it already, in the same place for every panel.
void CFormManagerDlg::HideOwnLabel(CDialog* panel) {
    if (auto* label = panel->findChild<QLabel*>(QStringLiteral("static1114"))) {
        label->hide();
    }
}

// One size for every panel: the panel area is as large as the largest of them, so that the dialog keeps
// its size, and OK and Cancel their place, whichever field is current.
void CFormManagerDlg::FitPanelArea() {
    QSize need = m_pPanelArea->minimumSize();
    // These panels are built only to measure their size hints and are destroyed on return.
    CTextLinesDlg lines(m_pPanelArea);
    CFieldValuesDlg values(m_pPanelArea);
    // The label is hidden before measuring, as in ShowPropertyPanel, so the probe has the size of
    // the panel that is shown.
    HideOwnLabel(&values);
    for (CDialog* probe : {static_cast<CDialog*>(&lines), static_cast<CDialog*>(&values)}) {
        probe->OnInitDialog();
        probe->ensurePolished();
        need = need.expandedTo(probe->sizeHint());
    }
    m_pPanelArea->setMinimumSize(need);
}

// Text and password fields get CTextLinesDlg, combobox and radio fields get CFieldValuesDlg, and
// other types get no panel. The panel holds the Field pointer itself, so it must be destroyed
// before that field or its form is removed.
void CFormManagerDlg::ShowPropertyPanel() {
    DestroyPanel();
    Field* field = CurField();
    if (field == nullptr) {
        return;
    }
    switch (field->getType()) {
    case Field::TYPE_TEXT:
    case Field::TYPE_PASSWORD: {
        auto* panel = new CTextLinesDlg(m_pPanelArea);
        panel->m_pField = field;
        m_pPropertyPanel = panel;
        break;
    }
    case Field::TYPE_COMBOBOX:
    case Field::TYPE_RADIO: {
        auto* panel = new CFieldValuesDlg(m_pPanelArea);
        panel->m_pField = field;
        m_pPropertyPanel = panel;
        HideOwnLabel(panel);
        break;
    }
    default:
        return;
    }
    m_pPanelLayout->addWidget(m_pPropertyPanel);
    m_pPropertyPanel->Create();
}

// Ends any open name edits in both lists. An end handler that refuses an empty name sets
// m_bRefused, and the caller then stops its own action. Every action that changes rows calls this
// first.
bool CFormManagerDlg::CommitLabelEdits() {
    m_bRefused = false;
    m_pFormLabels->Commit();
    m_pFieldLabels->Commit();
    return !m_bRefused;
}

// Reopens the name edit on the current row: 1 means forms, anything else fields. The refusal paths
// post it through a zero timer, so it runs after the current edit has finished.
void CFormManagerDlg::OnStartLabelEdit(int which) {
    if (m_bClosed) {
        return;
    }
    if (which == 1) {
        m_pFormLabels->StartEdit(m_nCurForm);
    } else {
        m_pFieldLabels->StartEdit(m_nCurField);
    }
}

// ------------------------------------------------------------------ forms

void CFormManagerDlg::OnAddForm() {
    // Only one new form can be pending at a time.
    if (!CommitLabelEdits() || m_bAddingForm) {
        return;
    }
    m_pTypeCombo->hide();
    m_bAddingForm = true;
    const QString base = GetLangText(u"STR_NEWFORM");
    // Finds the first free numbered name, case-free; with rows named base1 and base2, n stops at
    // 3.
    int n = 1;
    while (FindRowNoCase(m_pForms, base + QString::number(n)) >= 0) {
        ++n;
    }
    m_strNewName = base + QString::number(n);
    // The row carries id 0; no Form exists until the name edit ends in OnEndLabelEditForms.
    const int row = InsertFormRowSorted(m_strNewName, 0);
    m_nCurForm = row;
    m_pForms->setCurrentItem(m_pForms->topLevelItem(row));
    m_pForms->setFocus();
    ClearFieldList();
    // Only the add button needs turning off here, since ClearFieldList just enabled it.
    m_pAddField->setEnabled(false); // no form exists until the name is taken
    m_pFormLabels->StartEdit(row);
}

// A null text ends a pending new form with the generated name, so the form is still created; for
// an existing form it changes nothing. An empty name is refused and the edit reopened.
bool CFormManagerDlg::OnEndLabelEditForms(int row, const QString* text) {
    if (m_bClosed) {
        return false;
    }
    QString entered;
    if (text == nullptr) {
        if (!m_bAddingForm) {
            return false;
        }
        entered = m_strNewName;
    } else {
        entered = *text;
    }
    m_nCurForm = row;
    if (entered.isEmpty()) {
        m_bRefused = true;
        CMessageBox::Show(this, GetLangText(u"STR_NOT_EMPTY"), CMessageBox::AppTitle(), MB_OK);
        QTimer::singleShot(0, this, [this] { OnStartLabelEdit(1); });
        return false;
    }
    QTreeWidgetItem* item = m_pForms->topLevelItem(row);
    if (item == nullptr) {
        return false;
    }
    if (m_bAddingForm) {
        m_bAddingForm = false;
        // The unique_ptr frees the form if addObject fails, and the placeholder row is then
        // removed; otherwise the form is released to the library.
        auto form = std::make_unique<Form>(&m_lib);
        const int id = m_lib.newId(DLObject::KIND_FORM);
        form->setId(id);
        form->setName(CStrConv::ToDL(entered));
        if (m_lib.addObject(form.get()) != 0) {
            delete m_pForms->takeTopLevelItem(row);
            m_nCurForm = -1;
            m_nCurFormId = 0;
            return false;
        }
        Form* added = form.release();
        item->setText(0, entered);
        item->setData(0, kIdRole, id);
        item->setText(1, FormUses(added));
        m_nCurFormId = id;
        // SortFormRow moves the row to its name's place and sets m_nCurForm; FillFieldList then
        // shows the new, empty form.
        SortFormRow(item);
        FillFieldList(id);
        return true;
    }
    // An existing form is renamed in the library if its id is found; the row is renamed and
    // resorted either way.
    if (Form* form = m_lib.getFormCount() > 0 ? m_lib.findForm(RowId(item)) : nullptr) {
        form->setName(CStrConv::ToDL(entered));
    }
    item->setText(0, entered);
    SortFormRow(item);
    return true;
}

// Returning false stops the caller. The action is allowed at once when the form has no uses in
// locked items, the library already has its password, or it holds no locked items. Otherwise the
// user must agree and give the password, and the uses are then recounted.
bool CFormManagerDlg::PasswordForLockedUses() {
    Form* form = CurForm();
    if (form == nullptr) {
        return false;
    }
    DLStatistics stats;
    form->getStatistics(&stats);
    if (stats.lockedUses <= 0 || m_lib.hasPassword() || !m_lib.hasLockedItems()) {
        return true;
    }
    if (CMessageBox::Show(this, GetLangText(u"STR_WARNING_ITEMUSEINENCRYPT"), CMessageBox::AppTitle(),
                          MB_YESNO | MB_ICONEXCLAMATION) != IDYES) {
        return false;
    }
    if (g_pDoc == nullptr || g_pDoc->AskPassword() != IDOK) {
        return false;
    }
    RefreshUses(); // the locked items' values count now
    return true;
}

void CFormManagerDlg::OnDeleteForm() {
    if (!CommitLabelEdits()) {
        return;
    }
    if (!PasswordForLockedUses()) {
        return;
    }
    Form* form = CurForm(); // looked up after the password prompt
    if (form == nullptr) {
        return;
    }
    DLStatistics stats;
    form->getStatistics(&stats);
    // The question shows the form's name and its use count.
    const QString question =
        GetLangFormat(QStringLiteral("STR_QUESTION_DEL_FORM_DEFINITION"),
                      CStrConv::ToDL(GetLangText(u"STR_QUESTION_DEL_FORM1")), form->getName(),
                      CStrConv::ToDL(GetLangText(u"STR_QUESTION_DEL_FORM2")), stats.uses,
                      CStrConv::ToDL(GetLangText(u"STR_QUESTION_DEL_FORM3")));
    if (CMessageBox::Show(g_pMainFrame, question, CMessageBox::AppTitle(), MB_YESNO | MB_ICONQUESTION) !=
        IDYES) {
        return;
    }
    // The panel works on a field of this form: it goes before the form does.
    DestroyPanel();
    if (m_lib.deleteForm(m_nCurFormId) != 0) {
        // Refused (an archive with categories keeps at least one form): the row stays and says why.
        CMessageBox::Show(this, GetLangText(u"STR_ERROR_DELETE_FORM"), CMessageBox::AppTitle(),
                          MB_OK | MB_ICONEXCLAMATION);
        // Rebuilds the panel destroyed just before, for the field that is still current.
        ShowPropertyPanel();
        return;
    }
    {
        const QSignalBlocker block(m_pForms);
        delete m_pForms->takeTopLevelItem(m_nCurForm);
    }
    const int count = m_pForms->topLevelItemCount();
    // With no forms left nothing can take fields, so add is disabled too.
    if (count == 0) {
        ClearFieldList();
        m_pAddField->setEnabled(false);
        m_nCurForm = -1;
        m_nCurFormId = 0;
        return;
    }
    // The same row index, capped at the new last row, is selected. The state is cleared first, so
    // the handler treats it as a new choice; for example, deleting row 4 of 5 selects the new row
    // 3.
    const int row = std::min(m_nCurForm, count - 1);
    m_nCurForm = -1;
    m_nCurFormId = 0;
    SelectForm(row);
}

// ----------------------------------------------------------------- fields

void CFormManagerDlg::OnAddField() {
    // Needs a current form and no pending new field.
    if (!CommitLabelEdits() || CurForm() == nullptr || m_bAddingField) {
        return;
    }
    m_pTypeCombo->hide();
    m_bAddingField = true;
    const QString base = GetLangText(u"STR_NEWFIELD");
    int n = 1;
    while (FindRowNoCase(m_pFields, base + QString::number(n)) >= 0) {
        ++n;
    }
    m_strNewName = base + QString::number(n);
    m_pFields->setFocus();
    // The new row goes below the current field, or to the top when none is chosen; for example,
    // with row 2 current it becomes row 3.
    const int row = m_nCurField < 0 ? 0 : m_nCurField + 1;
    // A placeholder with id 0 and empty type and uses. It is inserted and made current with
    // signals blocked, so OnFieldRowChanged shows no panel for it.
    auto* item = new QTreeWidgetItem({m_strNewName, QString(), QString()});
    item->setData(0, kIdRole, 0);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    {
        const QSignalBlocker block(m_pFields);
        m_pFields->insertTopLevelItem(row, item);
        m_pFields->setCurrentItem(item);
    }
    m_nCurField = row;
    m_nCurFieldId = 0;
    DestroyPanel();
    m_pFieldLabels->StartEdit(row);
}

// Null and empty texts are handled as in the form handler. A new field is created as a text field
// showing one line; it is added to the form and then moved to the row its placeholder holds, so
// the form's order matches the list.
bool CFormManagerDlg::OnEndLabelEditFields(int row, const QString* text) {
    if (m_bClosed) {
        return false;
    }
    QString entered;
    if (text == nullptr) {
        if (!m_bAddingField) {
            return false;
        }
        entered = m_strNewName;
    } else {
        entered = *text;
    }
    m_nCurField = row;
    if (entered.isEmpty()) {
        m_bRefused = true;
        CMessageBox::Show(this, GetLangText(u"STR_NOT_EMPTY"), CMessageBox::AppTitle(), MB_OK);
        QTimer::singleShot(0, this, [this] { OnStartLabelEdit(2); });
        return false;
    }
    QTreeWidgetItem* item = m_pFields->topLevelItem(row);
    Form* form = CurForm();
    if (item == nullptr || form == nullptr) {
        return false;
    }
    if (m_bAddingField) {
        m_bAddingField = false;
        auto field = std::make_unique<Field>(&m_lib);
        const int id = m_lib.newId(DLObject::KIND_FIELD);
        field->setId(id);
        field->setName(CStrConv::ToDL(entered));
        field->setType(Field::TYPE_TEXT);
        field->setLinesShow(1);
        // If the form refuses the field, the unique_ptr frees it and the placeholder row is
        // removed.
        if (form->addField(field.get()) != 0) {
            const QSignalBlocker block(m_pFields);
            delete m_pFields->takeTopLevelItem(row);
            m_nCurField = -1;
            m_nCurFieldId = 0;
            UpdateFieldButtons();
            return false;
        }
        field.release();
        form->moveFieldTo(id, row);
        item->setText(0, entered);
        item->setText(1, TypeName(Field::TYPE_TEXT));
        item->setText(2, QStringLiteral("0"));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        item->setData(0, kIdRole, id);
        m_nCurFieldId = id;
        {
            const QSignalBlocker block(m_pFields);
            m_pFields->setCurrentItem(item);
        }
        ShowPropertyPanel();
        UpdateFieldButtons();
        return true;
    }
    // For an existing field only the library name changes, and only if the form still holds the
    // id.
    const int id = RowId(item);
    if (id != 0 && form->hasField(id)) {
        form->findField(id)->setName(CStrConv::ToDL(entered));
    }
    return true;
}

void CFormManagerDlg::OnDeleteField() {
    if (!CommitLabelEdits()) {
        return;
    }
    if (CurField() == nullptr) {
        return;
    }
    // A locked item's values are unknown: the question could not count them,
    // and Yes would drop them unseen.
    if (!PasswordForLockedUses()) {
        return;
    }
    Form* form = CurForm();
    Field* field = CurField();
    if (form == nullptr || field == nullptr) {
        return;
    }
    // m_bDeletingField keeps OnFieldRowChanged out while rows are removed and reselected; it is
    // cleared on every path below, whether the question is confirmed or declined.
    m_bDeletingField = true;
    m_pTypeCombo->hide();
    DLStatistics stats;
    field->getStatistics(&stats);
    const QString question =
        GetLangFormat(QStringLiteral("STR_QUESTION_DEL_FIELD_DEFINTION"),
                      CStrConv::ToDL(GetLangText(u"STR_QUESTION_DEL_FIELD1")),
                      CStrConv::ToDL(GetLangText(u"STR_QUESTION_DEL_FIELD2")), field->getName(),
                      CStrConv::ToDL(GetLangText(u"STR_QUESTION_DEL_FIELD3")), stats.uses,
                      CStrConv::ToDL(GetLangText(u"STR_QUESTION_DEL_FIELD4")));
    if (CMessageBox::Show(g_pMainFrame, question, CMessageBox::AppTitle(), MB_YESNO | MB_ICONQUESTION) ==
        IDYES) {
        // The panel works on this field: it goes first.
        DestroyPanel();
        form->removeField(m_nCurFieldId);
        {
            const QSignalBlocker block(m_pFields);
            delete m_pFields->takeTopLevelItem(m_nCurField);
        }
        const int count = m_pFields->topLevelItemCount();
        if (count == 0) {
            m_nCurField = -1;
            m_nCurFieldId = 0;
            UpdateFieldButtons();
            m_bDeletingField = false;
            return;
        }
        // The next field takes the deleted row, or the new last row; for example, deleting the
        // last of 3 rows selects row 1.
        m_nCurField = std::min(m_nCurField, count - 1);
        QTreeWidgetItem* item = m_pFields->topLevelItem(m_nCurField);
        {
            const QSignalBlocker block(m_pFields);
            m_pFields->setCurrentItem(item);
            item->setSelected(true);
        }
        m_nCurFieldId = RowId(item);
        ShowPropertyPanel();
    }
    UpdateFieldButtons();
    m_bDeletingField = false;
}

// Swaps the texts and ids of the two rows instead of moving items, then moves the field one step
// in the form the same way. m_nCurFieldId still names the moved field, and only m_nCurField
// changes. A step that would leave the list does nothing.
void CFormManagerDlg::MoveField(int delta) {
    if (!CommitLabelEdits()) {
        return;
    }
    m_pTypeCombo->hide();
    const int other = m_nCurField + delta;
    Form* form = CurForm();
    if (form == nullptr || m_nCurField < 0 || other < 0 || other >= m_pFields->topLevelItemCount()) {
        return;
    }
    QTreeWidgetItem* a = m_pFields->topLevelItem(m_nCurField);
    QTreeWidgetItem* b = m_pFields->topLevelItem(other);
    for (int column = 0; column < 3; ++column) {
        const QString text = a->text(column);
        a->setText(column, b->text(column));
        b->setText(column, text);
    }
    const QVariant id = a->data(0, kIdRole);
    a->setData(0, kIdRole, b->data(0, kIdRole));
    b->setData(0, kIdRole, id);
    m_nCurField = other;
    {
        const QSignalBlocker block(m_pFields);
        m_pFields->setCurrentItem(b);
        b->setSelected(true);
    }
    m_pFields->scrollToItem(b);
    form->moveField(m_nCurFieldId, delta < 0 ? Form::MOVE_UP : Form::MOVE_DOWN);
    UpdateFieldButtons();
}

void CFormManagerDlg::OnFieldUp() {
    MoveField(-1);
}

void CFormManagerDlg::OnFieldDown() {
    MoveField(1);
}

void CFormManagerDlg::SetFieldType() {
    Field* field = CurField();
    // Only types 1 to 6 are set; the type cell is updated and the panel rebuilt for the new type.
    if (field == nullptr || m_nNewType < 1 || m_nNewType > 6) {
        return;
    }
    field->setType(m_nNewType);
    if (QTreeWidgetItem* item = m_pFields->topLevelItem(m_nCurField)) {
        item->setText(1, TypeName(m_nNewType));
    }
    ShowPropertyPanel();
}

void CFormManagerDlg::OnFieldTypeChange() {
    const int index = m_pTypeCombo->GetCurSel();
    if (index < 0) {
        return; // no type 0 by accident
    }
    // Entry 0 is type 1, matching the fill order in OnInitDialog.
    m_nNewType = index + 1;
    SetFieldType();
}

void CFormManagerDlg::OnListScrolled() {
    // The chooser sits at fixed viewport coordinates, so it is hidden whenever the list scrolls
    // instead of being left over another row.
    m_pTypeCombo->hide();
}

void CFormManagerDlg::OnClickFields(const QPoint& pos) {
    QTreeWidgetItem* item = m_pFields->itemAt(pos);
    // A click on empty space drops the field choice, the buttons and the panel.
    if (item == nullptr) {
        m_nCurField = -1;
        m_nCurFieldId = 0;
        m_pDeleteField->setEnabled(false);
        m_pDown->setEnabled(false);
        m_pUp->setEnabled(false);
        m_pTypeCombo->hide();
        DestroyPanel();
        m_pFields->clearSelection();
        return;
    }
    // Only the type column of a created field opens the chooser; a placeholder row (id 0) has no
    // field to change.
    if (m_pFields->columnAt(pos.x()) == 1 && RowId(item) != 0) {
        const QRect r = m_pFields->visualItemRect(item);
        QHeaderView* header = m_pFields->header();
        // The cell comes from the header section, so it follows moved or resized columns; it is
        // widened by one pixel to the right and upwards.
        const QRect cell(header->sectionViewportPosition(1), r.y(), header->sectionSize(1), r.height());
        m_pTypeCombo->setGeometry(cell.adjusted(0, -1, 1, 0));
        m_pTypeCombo->SelectString(item->text(1));
        m_pTypeCombo->show();
        m_pTypeCombo->raise();
        m_pTypeCombo->setFocus();
    } else {
        m_pTypeCombo->hide();
    }
}

// Returns null over empty space; otherwise returns a menu that the caller runs and deletes. The
// enabled states copy the buttons, and the current field's type is checked in one exclusive group.
QMenu* CFormManagerDlg::MakeFieldMenu(const QPoint& pos) {
    m_pTypeCombo->hide();
    if (m_pFields->itemAt(pos) == nullptr) {
        return nullptr;
    }
    auto* menu = new QMenu(this);
    auto add = [menu](QMenu* to, const QString& text, int id, bool enabled) {
        QAction* action = to->addAction(text);
        action->setData(id);
        action->setEnabled(enabled);
        return action;
    };
    add(menu, QStringLiteral("A&dd Field"), ID_ADDFIELD, m_pAddField->isEnabled());
    menu->addSeparator();
    add(menu, QStringLiteral("&Up"), ID_FIELDUP, m_pUp->isEnabled());
    add(menu, QStringLiteral("Do&wn"), ID_FIELDDOWN, m_pDown->isEnabled());
    menu->addSeparator();
    QMenu* types = menu->addMenu(QStringLiteral("Type"));
    auto* group = new QActionGroup(types);
    static const char* const kTexts[6] = {"TextBox",  "Password",    "CheckBox",
                                          "ComboBox", "RadioButton", "Image"};
    const Field* field = CurField();
    for (int i = 0; i < 6; ++i) {
        // kTexts and kTypeCommands are indexed together, so entry i carries that type's command.
        QAction* action = add(types, QString::fromLatin1(kTexts[i]), kTypeCommands[i].command, true);
        action->setCheckable(true);
        action->setActionGroup(group);
        action->setChecked(field != nullptr && field->getType() == kTypeCommands[i].type);
    }
    menu->addSeparator();
    add(menu, QStringLiteral("&Rename"), ID_RENAMEFIELD, true);
    menu->addSeparator();
    add(menu, QStringLiteral("De&lete"), ID_DELETEFIELD, m_pDeleteField->isEnabled());
    return menu;
}

// Fixed commands return at once, and anything else is looked up in kTypeCommands to set that type.
// Rename is posted, so the editor opens after the menu has closed.
void CFormManagerDlg::OnMenuCommand(int nId) {
    switch (nId) {
    case ID_ADDFIELD:
        OnAddField();
        return;
    case ID_FIELDUP:
        OnFieldUp();
        return;
    case ID_FIELDDOWN:
        OnFieldDown();
        return;
    case ID_DELETEFIELD:
        OnDeleteField();
        return;
    case ID_RENAMEFIELD:
        QTimer::singleShot(0, this, [this] { OnStartLabelEdit(2); });
        return;
    default:
        break;
    }
    for (const TypeCommand& c : kTypeCommands) {
        if (c.command == nId) {
            m_nNewType = c.type;
            SetFieldType();
        }
    }
}

// A left-button release goes to OnClickFields. Context menu events are consumed, so the list shows
// no menu of its own. All other events, and any after closing, go to the base filter.
bool CFormManagerDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pFields->viewport() && !m_bClosed) {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                OnClickFields(mouse->position().toPoint());
            }
        } else if (event->type() == QEvent::ContextMenu) {
            auto* menuEvent = static_cast<QContextMenuEvent*>(event);
            if (QMenu* menu = MakeFieldMenu(menuEvent->pos())) {
                QAction* chosen = menu->exec(menuEvent->globalPos());
                const int id = chosen != nullptr ? chosen->data().toInt() : 0;
                delete menu;
                if (id != 0) {
                    OnMenuCommand(id);
                }
            }
            return true;
        }
    }
    return CDialog::eventFilter(watched, event);
}

// ------------------------------------------------------------- OK, Cancel

void CFormManagerDlg::OnOK() {
    if (m_bClosed) {
        return;
    }
    // Pending values in the panel are written back before the name edits are committed; if a name
    // is refused, the dialog stays open.
    if (auto* values = dynamic_cast<CFieldValuesDlg*>(m_pPropertyPanel)) {
        values->FinishEditing();
    }
    if (!CommitLabelEdits()) {
        return;
    }
    // From here the dialog is closing: handlers are blocked, and the panel goes before the library
    // commits.
    m_bClosed = true;
    DestroyPanel();
    int err = 0;
    // commitFormsEdit returns the ids of objects it deleted; each matching node in the document's
    // tree view is deleted as well.
    const DLArray<int> deleted = m_lib.commitFormsEdit(&err);
    if (g_pDoc != nullptr && g_pDoc->m_pTreeView != nullptr) {
        for (const int id : deleted) {
            delete g_pDoc->m_pTreeView->FindNodeById(id);
        }
    }
    EndDialog(IDOK);
}

void CFormManagerDlg::OnCancel() {
    if (m_bClosed) {
        return;
    }
    // The flag is set first, so DestroyPanel skips FinishEditing; cancelFormsEdit then discards
    // every change made since beginFormsEdit.
    m_bClosed = true;
    DestroyPanel();
    m_lib.cancelFormsEdit();
    EndDialog(IDCANCEL);
}
