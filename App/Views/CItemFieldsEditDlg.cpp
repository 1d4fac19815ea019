#include "CItemFieldsEditDlg.h"

#include "CImageFieldBar.h"
#include "CQuorvaneDoc.h"
#include "CStrConv.h"
#include "CViewItem.h"
#include "Field.h"
#include "Item.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

#include <cmath>

namespace {

QString ShownText(const DLString& value) {
    QString t = CStrConv::ToQ(value);
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    return t;
}

// Multi-line values keep Windows line ends in the archive.
DLString StoredText(QString text) {
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return CStrConv::ToDL(text);
}

// Case folded for A to Z only.
bool EqualsNoCase(const QString& a, const QString& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x >= u'A' && x <= u'Z') {
            x = static_cast<char16_t>(x + 32);
        }
        if (y >= u'A' && y <= u'Z') {
            y = static_cast<char16_t>(y + 32);
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

} // namespace

CItemFieldsEditDlg::CItemFieldsEditDlg(CViewItem* view, QWidget* parent) : CFieldFormBase(view, parent) {
    setObjectName(QStringLiteral("CItemFieldsEditDlg"));
    if (g_pDoc != nullptr) {
        m_nItemId = g_pDoc->m_nCurrentItemId;
    }
    CreateFieldControls();
    InitDone();
    if (CQuorvaneDoc* doc = g_pDoc) {
        doc->m_pEditForm = this;
        doc->m_fnStoreItemEdits = [this] { SaveFieldValues(); };
        doc->m_pEditsOwner = m_pView;
    }
}

CItemFieldsEditDlg::~CItemFieldsEditDlg() {
    SaveFieldValues();
    CQuorvaneDoc* doc = g_pDoc;
    // A form whose view has left the document stored its values then; the
    // document's flag and callback may belong to a newer form by now.
    if (doc != nullptr && doc->m_pEditForm == this) {
        doc->m_bItemFieldsEdited = false;
        doc->m_pEditForm = nullptr;
        doc->m_fnStoreItemEdits = nullptr;
        doc->m_pEditsOwner = nullptr;
    }
    // The controls go with the form; nothing they send now is a change.
    if (m_pView != nullptr) {
        m_pView->m_bSettingTitle = true;
        for (RowControls& c : m_controls) {
            delete c.bar;
            delete c.value;
            delete c.label;
        }
        m_controls.clear();
        m_pView->m_bSettingTitle = false;
    }
}

void CItemFieldsEditDlg::CreateFieldControls() {
    CQuorvaneDoc* doc = g_pDoc;
    Item* item = doc != nullptr ? doc->m_dataLib.findItem(m_nItemId) : nullptr;
    if (item == nullptr || m_pView == nullptr) {
        return;
    }
    const DLArray<Field*> fields = CViewItem::FieldsOf(item);
    std::vector<FieldLayout::EditField> specs;
    for (int i = 0; i < fields.getCount(); ++i) {
        const Field* f = fields[i];
        FieldLayout::EditField s;
        s.type = f->getType();
        s.linesShow = f->getLinesShow();
        s.choices = s.type == FieldLayout::kRadio ? f->getPredefinedValueCount() : 0;
        specs.push_back(s);
        if (s.type == FieldLayout::kPassword) {
            m_pView->m_bHasPasswordField = true;
        }
    }
    m_rows = FieldLayout::BuildEditRows(specs, m_nPlacement, m_nLabelSize, m_nValueSize);
    m_pView->m_bSettingTitle = true;
    QButtonGroup* group = nullptr;
    for (const FieldLayout::Row& row : m_rows.rows) {
        const Field* field = fields[row.field];
        const int fid = field->getId();
        const QString text = ShownText(item->getFieldText(fid));
        RowControls c;
        c.fieldId = fid;
        c.type = field->getType();
        if (row.hasLabel) {
            auto* label = new QLabel(CStrConv::ToQ(field->getName()), Canvas());
            label->setObjectName(QStringLiteral("label32840"));
            label->setFont(m_labelFont);
            label->setPalette(RowPalette(m_clrLabel));
            label->setTextFormat(Qt::PlainText);
            c.label = label;
        }
        switch (row.kind) {
        case FieldLayout::ValueKind::Edit:
            if (row.lines < 2) {
                // A password is edited in clear, on one line or on several
                // like a text: the user asked to edit it.
                auto* edit = new QLineEdit(text, Canvas());
                edit->setCursorPosition(0);
                connect(edit, &QLineEdit::textChanged, this, [this, fid] { OnChange(fid); });
                c.value = edit;
            } else {
                auto* edit = new QPlainTextEdit(Canvas());
                // A small inner margin, so the row's lines fit without scrolling.
                edit->document()->setDocumentMargin(1);
                edit->setPlainText(text);
                edit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
                edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                edit->setTabChangesFocus(true);
                connect(edit, &QPlainTextEdit::textChanged, this, [this, fid] { OnChange(fid); });
                c.value = edit;
            }
            c.value->setObjectName(QStringLiteral("edit32834"));
            c.value->setFont(m_valueFont);
            break;
        case FieldLayout::ValueKind::Check: {
            auto* check = new QCheckBox(Canvas());
            check->setObjectName(QStringLiteral("check32835"));
            check->setChecked(text == QStringLiteral("1"));
            check->setPalette(ButtonPalette());
            connect(check, &QCheckBox::toggled, this, [this, fid] { OnChange(fid); });
            c.value = check;
            break;
        }
        case FieldLayout::ValueKind::Combo: {
            auto* combo = new QComboBox(Canvas());
            combo->setObjectName(QStringLiteral("combo32836"));
            combo->setFont(m_valueFont);
            const DLArray<DLString> choices = field->getPredefinedValues();
            int selected = -1;
            for (int i = 0; i < choices.getCount(); ++i) {
                const QString choice = CStrConv::ToQ(choices[i]);
                combo->addItem(choice);
                if (selected < 0 && EqualsNoCase(choice, text)) {
                    selected = i;
                }
            }
            combo->setCurrentIndex(selected);
            if (selected < 0) {
                // A value that is none of the choices (typed before the field
                // became a list, or left from choices since renamed) is still
                // the item's: the box shows it, greyed, until a choice is
                // picked, rather than an empty box that looks as if it had
                // gone. It is stored only when the user picks a choice.
                combo->setPlaceholderText(QString(text).replace(u'\n', u' '));
            }
            connect(combo, &QComboBox::currentIndexChanged, this, [this, fid] { OnChange(fid); });
            c.value = combo;
            break;
        }
        case FieldLayout::ValueKind::ImageName: {
            auto* edit = new QLineEdit(text, Canvas());
            edit->setObjectName(QStringLiteral("image32838"));
            edit->setReadOnly(true);
            edit->setFont(m_valueFont);
            c.value = edit;
            c.bar = new CImageFieldBar(fid, edit, Canvas());
            break;
        }
        case FieldLayout::ValueKind::Radio: {
            const QString choice = CStrConv::ToQ(field->getPredefinedValues()[row.choice]);
            auto* radio = new QRadioButton(choice, Canvas());
            radio->setObjectName(QStringLiteral("radio32837"));
            radio->setFont(m_valueFont);
            radio->setPalette(ButtonPalette());
            if (row.choice == 0) {
                // One exclusive group per field: the choices of one field
                // never clear another field's choice.
                group = new QButtonGroup(this);
            }
            group->addButton(radio);
            radio->setChecked(choice == text);
            connect(radio, &QRadioButton::toggled, this, [this, fid] { OnChange(fid); });
            c.value = radio;
            break;
        }
        default:
            break;
        }
        m_controls.push_back(c);
    }
    m_pView->m_bSettingTitle = false;
    // Multi-line boxes are as high as their lines in their font, with the
    // frame and margins the style (or skin) gives them, not the value size.
    bool rebuild = false;
    for (size_t i = 0; i < m_controls.size(); ++i) {
        if (const QWidget* bar = m_controls[i].bar) {
            // A picture row makes room for its buttons.
            specs[static_cast<size_t>(m_rows.rows[i].field)].barHeight = bar->childrenRect().bottom() + 1;
            rebuild = true;
        }
        if (auto* edit = qobject_cast<QPlainTextEdit*>(m_controls[i].value)) {
            edit->ensurePolished();
            const QMargins m = edit->contentsMargins();
            const int margin = static_cast<int>(std::ceil(edit->document()->documentMargin()));
            FieldLayout::EditField& s = specs[static_cast<size_t>(m_rows.rows[i].field)];
            const QString text = edit->toPlainText();
            s.lineHeight = TallestLine(text, edit->font());
            if (edit->document()->blockCount() > std::max(s.linesShow, 1)) {
                s.linesHeight = LinesHeight(text, edit->font(), 0, s.linesShow);
            }
            // The contents margins hold the frame.
            s.chrome = m.top() + m.bottom() + 2 * margin;
            rebuild = true;
        }
    }
    if (rebuild) {
        m_rows = FieldLayout::BuildEditRows(specs, m_nPlacement, m_nLabelSize, m_nValueSize);
    }
}

QWidget* CItemFieldsEditDlg::FirstFocusWidget() const {
    for (const RowControls& c : m_controls) {
        if (qobject_cast<QLineEdit*>(c.value) != nullptr ||
            qobject_cast<QPlainTextEdit*>(c.value) != nullptr) {
            return c.value;
        }
    }
    return nullptr;
}

void CItemFieldsEditDlg::OnChange(int fieldId) {
    if (m_pView == nullptr || m_pView->m_bSettingTitle || g_pDoc == nullptr || g_pDoc->m_pEditForm != this) {
        return;
    }
    m_changedFields.insert(fieldId);
    g_pDoc->m_bItemFieldsEdited = true;
}

void CItemFieldsEditDlg::SaveFieldValues() {
    CQuorvaneDoc* doc = g_pDoc;
    if (doc == nullptr || doc->m_pEditForm != this || !doc->m_bItemFieldsEdited) {
        return;
    }
    doc->m_bItemFieldsEdited = false;
    Item* item = doc->m_dataLib.findItem(m_nItemId);
    if (item != nullptr && item->getLockState() != Item::LOCK_LOCKED) {
        for (const RowControls& c : m_controls) {
            if (m_changedFields.count(c.fieldId) != 0) {
                GetControlValue(c, item);
            }
        }
    }
    m_changedFields.clear();
}

void CItemFieldsEditDlg::GetControlValue(const RowControls& row, Item* item) {
    QString value;
    switch (row.type) {
    case FieldLayout::kText:
    case FieldLayout::kPassword:
    case FieldLayout::kImage:
        if (auto* line = qobject_cast<QLineEdit*>(row.value)) {
            if (row.type == FieldLayout::kImage) {
                return; // the bar has stored the picture already
            }
            value = line->text();
        } else if (auto* text = qobject_cast<QPlainTextEdit*>(row.value)) {
            value = text->toPlainText();
        }
        break;
    case FieldLayout::kCombo:
        if (auto* combo = qobject_cast<QComboBox*>(row.value)) {
            value = combo->currentIndex() >= 0 ? combo->currentText() : QString();
        }
        break;
    case FieldLayout::kCheck:
        if (auto* check = qobject_cast<QCheckBox*>(row.value)) {
            value = check->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
        }
        break;
    case FieldLayout::kRadio: {
        auto* radio = qobject_cast<QRadioButton*>(row.value);
        if (radio == nullptr || !radio->isChecked()) {
            return;
        }
        value = radio->text();
        break;
    }
    default:
        return;
    }
    item->setFieldValue(row.fieldId, StoredText(value));
}

FieldLayout::Result CItemFieldsEditDlg::ComputeLayout(const FieldLayout::Geometry& g) {
    FieldLayout::Geometry withBar = g;
    for (const RowControls& c : m_controls) {
        if (c.bar != nullptr) {
            withBar.barWidth = c.bar->width();
            break;
        }
    }
    return FieldLayout::LayoutEdit(m_rows, withBar);
}

void CItemFieldsEditDlg::ApplyLayout(const FieldLayout::Result& r, bool) {
    for (size_t i = 0; i < m_controls.size() && i < r.rows.size(); ++i) {
        const FieldLayout::Placed& p = r.rows[i];
        const RowControls& c = m_controls[i];
        if (c.label != nullptr) {
            c.label->setGeometry(p.label.x, p.label.y, p.label.w, p.label.h);
        }
        if (c.value != nullptr) {
            c.value->setGeometry(p.value.x, p.value.y, p.value.w, p.value.h);
            if (qobject_cast<QCheckBox*>(c.value) != nullptr) {
                // The style's indicator may need more than the classic 13 x 13.
                c.value->resize(c.value->sizeHint().expandedTo(QSize(p.value.w, p.value.h)));
            }
        }
        if (c.bar != nullptr) {
            c.bar->move(p.bar.x, p.bar.y);
        }
    }
}
