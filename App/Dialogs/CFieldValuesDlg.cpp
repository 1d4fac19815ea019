/*
 * Edits a field's list of choices in a single-column tree whose rows are renamed in place through
 * CLabelEditList. The add, delete and move buttons each first commit any open label edit, and they
 * stop when that text is refused. m_nCurValue follows the current row through OnCurrentRow, and
 * StoreValues writes every accepted change back to m_pField. A refused text (empty, or equal to
 * another row ignoring case) shows a message, and the editor is then reopened on the same row once
 * control returns to the event loop.
 */
#include "CFieldValuesDlg.h"

#include "CLabelEditList.h"
#include "CListToolButtons.h"
#include "CMainFrame.h"
#include "CMessageBox.h"
#include "CSkinDispatch.h"
#include "CStrConv.h"
#include "Field.h"
#include "LangText.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

CFieldValuesDlg::CFieldValuesDlg(QWidget* parent) : CDialog(parent) {
    setObjectName(QStringLiteral("CFieldValuesDlg"));
    // Qt::Widget makes this an embedded child panel rather than a top-level window.
    setWindowFlags(Qt::Widget);
    const CDialogUnits du = DialogUnits();
    m_pLabel = new QLabel(this);
    m_pLabel->setObjectName(QStringLiteral("static1114"));
    m_pAdd = CListToolButtons::Make(CListToolButtons::kAdd, u"ID_BTN_ADD", this);
    m_pAdd->setObjectName(QStringLiteral("btn1051"));
    m_pDelete = CListToolButtons::Make(CListToolButtons::kDelete, u"ID_BTN_DEL", this);
    m_pDelete->setObjectName(QStringLiteral("btn1050"));
    m_pUp = CListToolButtons::Make(CListToolButtons::kUp, u"ID_BTN_UP", this);
    m_pUp->setObjectName(QStringLiteral("btn1053"));
    m_pDown = CListToolButtons::Make(CListToolButtons::kDown, u"ID_BTN_DOWN", this);
    m_pDown->setObjectName(QStringLiteral("btn1049"));
    // No row is current yet, so only Add starts enabled. OnCurrentRow enables the other buttons
    // once a row is selected.
    m_pDelete->setEnabled(false);
    m_pUp->setEnabled(false);
    m_pDown->setEnabled(false);
    m_pList = new QTreeWidget(this);
    m_pList->setObjectName(QStringLiteral("list1052"));
    m_pList->setRootIsDecorated(false);
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->setAllColumnsShowFocus(true);
    m_pList->setColumnCount(1);
    m_pList->header()->setSectionsClickable(false);
    m_pList->header()->setStretchLastSection(true);
    m_pList->setMinimumSize(du.ToPixelsX(100), du.ToPixelsY(60));
    m_pLabels = new CLabelEditList(m_pList, this);
    // OnEndLabelEdit treats a null text as an edit that ended with nothing typed. That case only
    // matters while a new row is being added.
    m_pLabels->onEndEdit = [this](int row, const QString* text) { return OnEndLabelEdit(row, text); };
    m_pLabels->onBeginEdit = [](QWidget* editor) {
        if (g_pSkin != nullptr) {
            g_pSkin->SkinWindow(editor, 0);
        }
    };

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    for (QWidget* b : {static_cast<QWidget*>(m_pAdd), static_cast<QWidget*>(m_pDelete),
                       static_cast<QWidget*>(m_pUp), static_cast<QWidget*>(m_pDown)}) {
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pLabel);
    layout->addLayout(buttons);
    layout->addWidget(m_pList, 1);

    connect(m_pAdd, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(m_pDelete, &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(m_pUp, &QPushButton::clicked, this, [this] { OnUp(); });
    connect(m_pDown, &QPushButton::clicked, this, [this] { OnDown(); });
    // Only non-null items report a row, so when the list empties, m_nCurValue is kept up to date
    // by the callers instead.
    connect(m_pList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item != nullptr) {
            OnCurrentRow(m_pList->indexOfTopLevelItem(item));
        }
    });
}

CFieldValuesDlg::~CFieldValuesDlg() = default;

bool CFieldValuesDlg::OnInitDialog() {
    m_pLabel->setText(GetLangText(u"STR_FIELDPROPERTIES"));
    m_pList->setHeaderLabels({GetLangText(u"ID_HEADER_COMBOPROP")});
    if (m_pField != nullptr) {
        for (const DLString& choice : m_pField->getPredefinedValues()) {
            auto* item = new QTreeWidgetItem(m_pList, {CStrConv::ToQ(choice)});
            item->setFlags(item->flags() | Qt::ItemIsEditable);
        }
    }
    if (m_pList->topLevelItemCount() > 0) {
        SelectRow(0);
    } else {
        // -1 means there is no current row. OnAdd then inserts at row 0, and Delete, Up and Down
        // return without changing anything.
        m_nCurValue = -1;
    }
    m_bAdding = false;
    return false;
}

void CFieldValuesDlg::SelectRow(int row) {
    QTreeWidgetItem* item = m_pList->topLevelItem(row);
    if (item == nullptr) {
        return;
    }
    m_pList->setCurrentItem(item);
    item->setSelected(true);
    m_pList->scrollToItem(item);
    // This is called directly as well, because setCurrentItem emits no change signal when the item
    // is already current, and the button states still have to follow the new row count.
    OnCurrentRow(row);
}

void CFieldValuesDlg::OnCurrentRow(int row) {
    m_nCurValue = row;
    m_pUp->setEnabled(row > 0);
    // Down is enabled only when a row follows. With 3 rows, row 2 gives 2 < 2, which is false.
    m_pDown->setEnabled(row < m_pList->topLevelItemCount() - 1);
    m_pDelete->setEnabled(true);
}

int CFieldValuesDlg::FindRowNoCase(const QString& text) const {
    for (int i = 0; i < m_pList->topLevelItemCount(); ++i) {
        if (m_pList->topLevelItem(i)->text(0).compare(text, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

void CFieldValuesDlg::OnAdd() {
    // m_bAdding blocks a second Add while the name of the new row is still being edited.
    if (!CommitEdit() || m_bAdding) {
        return;
    }
    m_bAdding = true;
    const QString base = GetLangText(u"STR_NEWVALUE");
    // Finds the first free numbered name, ignoring case. If base B already has rows B1 and b2, n
    // stops at 3 and the new row is B3.
    int n = 1;
    while (FindRowNoCase(base + QString::number(n)) >= 0) {
        ++n;
    }
    m_strNewValue = base + QString::number(n);
    // The new row goes directly below the current one, or first when there is no current row.
    const int row = m_nCurValue < 0 ? 0 : m_nCurValue + 1;
    auto* item = new QTreeWidgetItem({m_strNewValue});
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    m_pList->insertTopLevelItem(row, item);
    SelectRow(row);
    m_pList->setFocus();
    m_pLabels->StartEdit(row);
}

bool CFieldValuesDlg::OnEndLabelEdit(int row, const QString* text) {
    QString entered;
    // A null text with no add in progress is a plain cancel and changes nothing. During an add,
    // the generated name is kept as if the user had typed it.
    if (text == nullptr) {
        if (!m_bAdding) {
            return false;
        }
        entered = m_strNewValue;
    } else {
        entered = *text;
    }
    m_nCurValue = row;
    if (entered.isEmpty()) {
        // m_bRefused lets CommitEdit report the refusal. The zero-delay timer reopens the editor
        // only after the current edit has finished closing.
        m_bRefused = true;
        CMessageBox::Show(this, GetLangText(u"STR_NOT_EMPTY"), CMessageBox::AppTitle(), MB_OK);
        QTimer::singleShot(0, this, [this] { OnStartLabelEdit(); });
        return false;
    }
    // Another row with the text in any letter case; the row may take its own text in other case.
    for (int i = 0; i < m_pList->topLevelItemCount(); ++i) {
        if (i != row && m_pList->topLevelItem(i)->text(0).compare(entered, Qt::CaseInsensitive) == 0) {
            m_bRefused = true;
            CMessageBox::Show(g_pMainFrame, GetLangText(u"STR_TEXT_EXIST"), CMessageBox::AppTitle(), MB_OK);
            QTimer::singleShot(0, this, [this] { OnStartLabelEdit(); });
            return false;
        }
    }
    // Only an accepted text reaches the item and the field. Clearing m_bAdding here is what lets
    // Add run again.
    if (QTreeWidgetItem* item = m_pList->topLevelItem(row)) {
        item->setText(0, entered);
    }
    StoreValues();
    m_bAdding = false;
    return true;
}

void CFieldValuesDlg::OnStartLabelEdit() {
    m_pLabels->StartEdit(m_nCurValue);
}

void CFieldValuesDlg::OnDelete() {
    if (!CommitEdit()) {
        return;
    }
    if (m_nCurValue < 0 || m_nCurValue >= m_pList->topLevelItemCount()) {
        return;
    }
    if (CMessageBox::Show(g_pMainFrame, GetLangText(u"STR_QUESTION_DELETE"), CMessageBox::AppTitle(),
                          MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return;
    }
    // The row is detached and deleted, and the selection moves to the row that took its place or
    // to the new last row. Deleting row 4 of 5 leaves row 3 current.
    delete m_pList->takeTopLevelItem(m_nCurValue);
    const int count = m_pList->topLevelItemCount();
    if (m_nCurValue >= count) {
        m_nCurValue = count - 1;
    }
    if (m_nCurValue >= 0) {
        SelectRow(m_nCurValue);
    }
    StoreValues();
    // With the list empty, m_nCurValue is -1 and all three row buttons are switched off.
    if (count == 0) {
        m_pDelete->setEnabled(false);
        m_pDown->setEnabled(false);
        m_pUp->setEnabled(false);
    }
}

void CFieldValuesDlg::Move(int delta) {
    if (!CommitEdit()) {
        return;
    }
    const int other = m_nCurValue + delta;
    if (m_nCurValue < 0 || other < 0 || other >= m_pList->topLevelItemCount()) {
        return;
    }
    // Only the texts are swapped; the items stay where they are. The selection then follows the
    // moved text to row other.
    QTreeWidgetItem* a = m_pList->topLevelItem(m_nCurValue);
    QTreeWidgetItem* b = m_pList->topLevelItem(other);
    const QString text = a->text(0);
    a->setText(0, b->text(0));
    b->setText(0, text);
    SelectRow(other);
    StoreValues();
}

void CFieldValuesDlg::OnUp() {
    Move(-1);
}

void CFieldValuesDlg::OnDown() {
    Move(1);
}

bool CFieldValuesDlg::CommitEdit() {
    // OnEndLabelEdit sets m_bRefused while Commit runs if the open edit's text is refused.
    m_bRefused = false;
    m_pLabels->Commit();
    return !m_bRefused;
}

void CFieldValuesDlg::FinishEditing() {
    m_pLabels->Commit();
}

void CFieldValuesDlg::StoreValues() {
    if (m_pField == nullptr) {
        return;
    }
    // The field's choices are replaced by the rows in their current order, and
    // dropValuesNotInChoices then runs against the new list.
    m_pField->setLinesShow(0);
    m_pField->clearPredefinedValues();
    for (int i = 0; i < m_pList->topLevelItemCount(); ++i) {
        m_pField->addPredefinedValue(CStrConv::ToDL(m_pList->topLevelItem(i)->text(0)));
    }
    m_pField->dropValuesNotInChoices();
}
