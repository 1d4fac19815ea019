#include "CItemFieldsShowDlg.h"

#include "CMainFrame.h"
#include "CMessageBox.h"
#include "CPictureWnd.h"
#include "CQuorvaneDoc.h"
#include "CStrConv.h"
#include "CViewItem.h"
#include "Field.h"
#include "Item.h"
#include "KitImage.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextLayout>

#include <memory>

namespace {

// A check box that shows a value and cannot be toggled.
class CShownCheck : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    void nextCheckState() override {}
};

QString ShownText(const DLString& value) {
    QString t = CStrConv::ToQ(value);
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    return t;
}

} // namespace

CItemFieldsShowDlg::CItemFieldsShowDlg(CViewItem* view, QWidget* parent) : CFieldFormBase(view, parent) {
    setObjectName(QStringLiteral("CItemFieldsShowDlg"));
    CreateFieldControls();
    InitDone();
}

CItemFieldsShowDlg::~CItemFieldsShowDlg() {
    if (m_pView != nullptr) {
        m_pView->m_bHasPasswordField = false;
    }
}

int CItemFieldsShowDlg::CountLines(const QString& text, const QFont& font, int width) {
    int n = 0;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (const QString& para : text.split(u'\n')) {
        QTextLayout layout(para, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max(width, 1));
            ++n;
        }
        layout.endLayout();
    }
    return std::max(n, 1);
}

void CItemFieldsShowDlg::CreateFieldControls() {
    CQuorvaneDoc* doc = g_pDoc;
    Item* item = doc != nullptr ? doc->m_dataLib.findItem(doc->m_nCurrentItemId) : nullptr;
    if (item == nullptr || m_pView == nullptr) {
        return;
    }
    const bool showPasswords = m_pView->m_bShowPasswords;
    const DLArray<Field*> fields = CViewItem::FieldsOf(item);
    std::vector<FieldLayout::ShowField> specs;
    std::vector<QString> texts;
    std::vector<std::unique_ptr<KitImage>> pictures;
    for (int i = 0; i < fields.getCount(); ++i) {
        const Field* field = fields[i];
        FieldLayout::ShowField s;
        s.type = field->getType();
        const DLString value = item->getFieldText(field->getId());
        s.valueEmpty = value.isEmpty();
        s.passwordHidden = s.type == FieldLayout::kPassword && !showPasswords;
        s.linesShow = field->getLinesShow();
        if (s.type == FieldLayout::kPassword) {
            m_pView->m_bHasPasswordField = true;
        }
        std::unique_ptr<KitImage> picture;
        if (s.type == FieldLayout::kImage) {
            int code = 0;
            picture.reset(item->getFileAsImage(field->getId(), &code));
            if (picture && picture->isValid()) {
                s.pictureOk = true;
                s.pictureWidth = picture->getWidth();
                s.pictureHeight = picture->getHeight();
            } else {
                picture.reset();
                if (code != 4) {
                    CMessageBox::Show(
                        g_pMainFrame,
                        QStringLiteral("error during getFileAsImage. error number: %1").arg(code),
                        CMessageBox::AppTitle(), MB_OK);
                }
            }
        }
        specs.push_back(s);
        texts.push_back(s.passwordHidden ? QStringLiteral("*****") : ShownText(value));
        pictures.push_back(std::move(picture));
    }
    m_rows = FieldLayout::BuildShowRows(specs, m_nPlacement, m_nLabelSize, m_nValueSize);
    for (const FieldLayout::Row& row : m_rows.rows) {
        const auto i = static_cast<size_t>(row.field);
        RowControls c;
        c.text = texts[i];
        if (row.hasLabel) {
            auto* label = new QLabel(CStrConv::ToQ(fields[row.field]->getName()), Canvas());
            label->setObjectName(QStringLiteral("label32840"));
            label->setFont(m_labelFont);
            label->setPalette(RowPalette(m_clrLabel));
            label->setTextFormat(Qt::PlainText);
            c.label = label;
        }
        switch (row.kind) {
        case FieldLayout::ValueKind::Picture: {
            auto* picture = new CPictureWnd(std::move(pictures[i]), Canvas());
            c.value = picture;
            break;
        }
        case FieldLayout::ValueKind::Check: {
            auto* check = new CShownCheck(Canvas());
            check->setObjectName(QStringLiteral("check32835"));
            check->setChecked(texts[i] == QStringLiteral("1"));
            check->setPalette(ButtonPalette());
            c.value = check;
            break;
        }
        case FieldLayout::ValueKind::Edit: {
            const QFont& font = specs[i].passwordHidden ? m_hiddenFont : m_valueFont;
            if (row.lines == 1) {
                auto* edit = new QLineEdit(c.text, Canvas());
                edit->setReadOnly(true);
                edit->setFrame(false);
                edit->setTextMargins(0, 0, 0, 0);
                edit->setFont(font);
                edit->setPalette(RowPalette(m_clrValue));
                edit->setCursorPosition(0);
                c.value = edit;
            } else {
                auto* edit = new QPlainTextEdit(Canvas());
                edit->setReadOnly(true);
                edit->setFrameShape(QFrame::NoFrame);
                edit->document()->setDocumentMargin(0);
                edit->setFont(font);
                edit->setPalette(RowPalette(m_clrValue));
                edit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
                edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                edit->setPlainText(c.text);
                c.value = edit;
            }
            c.value->setObjectName(QStringLiteral("value32839"));
            break;
        }
        default:
            break;
        }
        m_controls.push_back(c);
    }
    // Multi-line values are as high as their lines as the box lays them out
    // (a pixel or so more than the font's height, more in a fallback font),
    // not the value size.
    bool rebuild = false;
    for (size_t i = 0; i < m_controls.size(); ++i) {
        if (auto* edit = qobject_cast<QPlainTextEdit*>(m_controls[i].value)) {
            edit->ensurePolished();
            specs[static_cast<size_t>(m_rows.rows[i].field)].lineHeight =
                TallestLine(m_controls[i].text, edit->font());
            rebuild = true;
        }
    }
    if (rebuild) {
        m_rows = FieldLayout::BuildShowRows(specs, m_nPlacement, m_nLabelSize, m_nValueSize);
    }
}

FieldLayout::Result CItemFieldsShowDlg::ComputeLayout(const FieldLayout::Geometry& g) {
    return FieldLayout::LayoutShow(
        m_rows, g,
        [this](int row, int width) {
            const RowControls& c = m_controls[static_cast<size_t>(row)];
            return CountLines(c.text, c.value != nullptr ? c.value->font() : m_valueFont, width);
        },
        [this](int row, int width, int lines) {
            // Asked for a box that scrolls: its bar takes a part of the width.
            const RowControls& c = m_controls[static_cast<size_t>(row)];
            auto* edit = qobject_cast<QPlainTextEdit*>(c.value);
            if (edit == nullptr) {
                return 0;
            }
            return LinesHeight(c.text, edit->font(), width - edit->verticalScrollBar()->sizeHint().width(),
                               lines);
        });
}

void CItemFieldsShowDlg::ApplyLayout(const FieldLayout::Result& r, bool) {
    for (size_t i = 0; i < m_controls.size() && i < r.rows.size(); ++i) {
        const FieldLayout::Placed& p = r.rows[i];
        if (QWidget* label = m_controls[i].label) {
            label->setGeometry(p.label.x, p.label.y, p.label.w, p.label.h);
        }
        if (QWidget* value = m_controls[i].value) {
            value->setGeometry(p.value.x, p.value.y, p.value.w, p.value.h);
            if (qobject_cast<QCheckBox*>(value) != nullptr) {
                // The style's indicator may need more than the classic 13 x 13.
                value->resize(value->sizeHint().expandedTo(QSize(p.value.w, p.value.h)));
            }
            if (auto* edit = qobject_cast<QPlainTextEdit*>(value)) {
                edit->setVerticalScrollBarPolicy(p.valueScroll ? Qt::ScrollBarAlwaysOn
                                                               : Qt::ScrollBarAlwaysOff);
            }
        }
    }
}
