/*
 * Edits a FontChoice through a face list built from the installed font families, an editable size
 * combo limited to kMinSize..kMaxSize, four style boxes, and a colour button that opens a
 * CColorPopupWnd. OnInitDialog loads the record into the controls with m_bUpdating set, which
 * keeps the change handlers quiet; after that, each change rebuilds the preview font through
 * UpdatePreview. m_previewColour follows the popup's live selection, while m_chosenColour changes
 * only when the popup ends with OK. OnOK checks the size and writes the controls and the chosen
 * colour back into the referenced record.
 */
#include "CFontColorDlg.h"

#include "CColorPopupWnd.h"
#include "CColorRef.h"
#include "CDialogLayout.h"
#include "CFontSample.h"
#include "CMessageBox.h"
#include "CSkinDispatch.h"
#include "CTipButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {
const QString kPreviewText = QStringLiteral("AaBb\u00C1\u00E1\u010C\u010D\u0160\u0161");

// Indexes into the caller's texts, and a missing table or an empty entry keeps the design text.
// Index 0 is the size error, 1 and 2 go to the colour popup, and 3 to 15 label the controls.
QString TextOr(const FontDlgTexts* texts, int index, const QString& design) {
    if (texts == nullptr || texts->text[index].isEmpty()) {
        return design;
    }
    return texts->text[index];
}

// The value of a decimal text; a text that is no number counts as 0.
int SizeValue(const QString& text) {
    // For example, " 12 " gives 12 and "1a" gives 0.
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    return ok ? v : 0;
}
} // namespace

const QStringList& CFontColorDlg::SizeList() {
    // These are the size presets shown in the combo. OnInitDialog selects the record's size when
    // it is one of them.
    static const QStringList sizes = {QStringLiteral("8"),  QStringLiteral("9"),  QStringLiteral("10"),
                                      QStringLiteral("11"), QStringLiteral("12"), QStringLiteral("14"),
                                      QStringLiteral("16"), QStringLiteral("18"), QStringLiteral("20"),
                                      QStringLiteral("24"), QStringLiteral("28"), QStringLiteral("36"),
                                      QStringLiteral("42"), QStringLiteral("50")};
    return sizes;
}

CFontColorDlg::CFontColorDlg(FontChoice& choice, const QString& caption, const FontDlgTexts* texts,
                             QWidget* parent)
    : CDialog(parent), m_choice(choice), m_strCaption(caption), m_pTexts(texts),
      m_previewColour(choice.colour & 0xFFFFFFu), m_chosenColour(choice.colour & 0xFFFFFFu),
      m_previewBackground(choice.background & 0xFFFFFFu) {
    setObjectName(QStringLiteral("CFontColorDlg"));
    const CDialogUnits du = DialogUnits();
    const auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };

    m_pGrpFont = new QGroupBox(QStringLiteral("Font"), this);
    named(m_pGrpFont, "grp1139");
    m_pLblName = new QLabel(QStringLiteral("Name"), m_pGrpFont);
    named(m_pLblName, "static1133");
    m_pFaces = new QListWidget(m_pGrpFont);
    named(m_pFaces, "list1130");
    m_pFaces->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_pFaces->setMinimumSize(du.ToPixelsX(110), du.ToPixelsY(90));
    m_pLblSize = new QLabel(QStringLiteral("Size"), m_pGrpFont);
    named(m_pLblSize, "static1134");
    m_pSize = new QComboBox(m_pGrpFont);
    named(m_pSize, "combo1126");
    m_pSize->setEditable(true);
    m_pSize->setInsertPolicy(QComboBox::NoInsert);
    // Limiting the text to two characters caps a typed size at 99.
    m_pSize->lineEdit()->setMaxLength(2);
    m_pSize->setMinimumWidth(du.ToPixelsX(40));
    m_pLblName->setBuddy(m_pFaces);
    m_pLblSize->setBuddy(m_pSize);
    auto* fontLayout = new QGridLayout(m_pGrpFont);
    fontLayout->addWidget(m_pLblName, 0, 0);
    fontLayout->addWidget(m_pLblSize, 0, 1);
    fontLayout->addWidget(m_pFaces, 1, 0, 2, 1);
    // The face list spans two rows and row 2 stretches, so the size combo sits at the top beside
    // the list.
    fontLayout->addWidget(m_pSize, 1, 1, Qt::AlignTop);
    fontLayout->setRowStretch(2, 1);

    m_pGrpStyles = new QGroupBox(QStringLiteral("Styles"), this);
    named(m_pGrpStyles, "grp1140");
    m_pBold = new QCheckBox(QStringLiteral("Bold"), m_pGrpStyles);
    named(m_pBold, "chk1127");
    m_pItalic = new QCheckBox(QStringLiteral("Italic"), m_pGrpStyles);
    named(m_pItalic, "chk1128");
    m_pUnderline = new QCheckBox(QStringLiteral("Underline"), m_pGrpStyles);
    named(m_pUnderline, "chk1131");
    m_pStrikeout = new QCheckBox(QStringLiteral("StrikeOut"), m_pGrpStyles);
    named(m_pStrikeout, "chk1132");
    auto* styleLayout = new QGridLayout(m_pGrpStyles);
    styleLayout->addWidget(m_pBold, 0, 0);
    styleLayout->addWidget(m_pItalic, 0, 1);
    styleLayout->addWidget(m_pUnderline, 1, 0);
    styleLayout->addWidget(m_pStrikeout, 1, 1);

    m_pGrpColor = new QGroupBox(QStringLiteral("Color"), this);
    named(m_pGrpColor, "grp1141");
    m_pLblColor = new QLabel(QStringLiteral("Choose color"), m_pGrpColor);
    named(m_pLblColor, "static1135");
    m_pColor = new CTipButton(m_pGrpColor);
    named(m_pColor, "btn1136");
    m_pColor->setMinimumSize(du.ToPixelsX(28), du.ToPixelsY(12));
    m_pColor->setAutoDefault(false);
    m_pLblColor->setBuddy(m_pColor);
    auto* colorLayout = new QHBoxLayout(m_pGrpColor);
    colorLayout->addWidget(m_pLblColor);
    colorLayout->addWidget(m_pColor);
    colorLayout->addStretch(1);

    m_pGrpPreview = new QGroupBox(QStringLiteral("Preview"), this);
    named(m_pGrpPreview, "grp1137");
    m_pPreview = new CFontSample(m_pGrpPreview);
    named(m_pPreview, "static1138");
    m_pPreview->setAlignment(Qt::AlignCenter);
    m_pPreview->setTextFormat(Qt::PlainText);
    m_pPreview->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_pPreview->setAutoFillBackground(true);
    m_pPreview->setMinimumSize(du.ToPixelsX(120), du.ToPixelsY(40));
    auto* previewLayout = new QVBoxLayout(m_pGrpPreview);
    previewLayout->addWidget(m_pPreview);

    m_pOK = new QPushButton(QStringLiteral("OK"), this);
    named(m_pOK, "ok");
    m_pOK->setDefault(true);
    m_pCancel = new QPushButton(QStringLiteral("Cancel"), this);
    named(m_pCancel, "cancel");
    m_pCancel->setAutoDefault(false);
    for (QPushButton* b : {m_pOK, m_pCancel}) {
        b->setMinimumSize(du.ToPixelsX(50), du.ToPixelsY(14));
    }

    auto* right = new QVBoxLayout;
    right->addWidget(m_pGrpStyles);
    right->addWidget(m_pGrpColor);
    right->addWidget(m_pGrpPreview, 1);
    auto* top = new QHBoxLayout;
    top->addWidget(m_pGrpFont, 1);
    top->addLayout(right, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_pOK);
    buttons->addWidget(m_pCancel);
    auto* main = new QVBoxLayout;
    main->addLayout(top, 1);
    main->addLayout(buttons);
    CDialogLayout::Install(this, main, du, 260, 160);

    // The selected entry is the face; the current one may only have the focus.
    connect(m_pFaces, &QListWidget::itemSelectionChanged, this, [this] {
        if (!m_bUpdating) {
            // m_bFaceTouched records that the user picked a face. Until then, a face that matched
            // the record only by prefix is not applied.
            m_bFaceTouched = true;
            UpdatePreview(kFaceOrStyle);
        }
    });
    connect(m_pSize, &QComboBox::activated, this, [this] {
        if (!m_bUpdating) {
            UpdatePreview(kSizeList);
        }
    });
    // A typed size updates the preview only while it is in range. Text outside the range waits for
    // OK, or for a face or style change, to report it.
    connect(m_pSize, &QComboBox::editTextChanged, this, [this] {
        if (!m_bUpdating && ValidateSize()) {
            UpdatePreview(kSizeEdit);
        }
    });
    for (QCheckBox* box : {m_pBold, m_pItalic, m_pUnderline, m_pStrikeout}) {
        connect(box, &QCheckBox::clicked, this, [this, box] { OnStyleClicked(box); });
    }
    connect(m_pColor, &QPushButton::clicked, this, [this] { OnChooseColor(); });
    connect(m_pOK, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_pCancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

CFontColorDlg::~CFontColorDlg() {
    // The popup is disconnected before it is deleted, so none of its handlers can run into this
    // dialog while it is being destroyed.
    if (m_popup) {
        m_popup->disconnect(this);
        delete m_popup.data();
    }
}

QStringList CFontColorDlg::FaceNames(const QStringList& families) {
    // A family installed by several foundries comes as "C059 [UKWN]", "C059 [urw]": a face name has no
    // foundry, and the system picks one for it.
    static const QRegularExpression foundry(QStringLiteral("\\s*\\[[^\\]]*\\]$"));
    QStringList faces;
    for (const QString& family : families) {
        // For example, "C059 [UKWN]" and "C059 [urw]" both become "C059", and removeDuplicates
        // keeps one of them.
        faces << QString(family).remove(foundry);
    }
    faces.removeDuplicates();
    faces.sort(Qt::CaseInsensitive);
    return faces;
}

int CFontColorDlg::FindFace(const QStringList& faces, const QString& face) {
    if (face.isEmpty()) {
        return -1;
    }
    for (int i = 0; i < faces.size(); ++i) {
        if (faces[i].compare(face, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    // This is reached only when no face matches exactly, ignoring case. The first face in sorted
    // order that starts with the name is then taken, so "Ari" finds the first face beginning with
    // "Ari".
    for (int i = 0; i < faces.size(); ++i) {
        if (faces[i].startsWith(face, Qt::CaseInsensitive)) {
            return i;
        }
    }
    return -1;
}

bool CFontColorDlg::OnInitDialog() {
    m_bUpdating = true;
    if (g_pSkin != nullptr) {
        g_pSkin->SkinWindow(m_pColor, 1);
        g_pSkin->SkinWindow(m_pPreview, 1);
    }
    // Qt shows the program's name in place of an empty title: a blank is a caption that shows nothing.
    setWindowTitle(m_strCaption.isEmpty() ? QStringLiteral(" ") : m_strCaption);
    m_pGrpFont->setTitle(TextOr(m_pTexts, 3, m_pGrpFont->title()));
    m_pGrpPreview->setTitle(TextOr(m_pTexts, 4, m_pGrpPreview->title()));
    m_pGrpStyles->setTitle(TextOr(m_pTexts, 5, m_pGrpStyles->title()));
    m_pGrpColor->setTitle(TextOr(m_pTexts, 6, m_pGrpColor->title()));
    m_pLblName->setText(TextOr(m_pTexts, 7, m_pLblName->text()));
    m_pLblSize->setText(TextOr(m_pTexts, 8, m_pLblSize->text()));
    m_pLblColor->setText(TextOr(m_pTexts, 9, m_pLblColor->text()));
    m_pOK->setText(TextOr(m_pTexts, 10, m_pOK->text()));
    m_pCancel->setText(TextOr(m_pTexts, 11, m_pCancel->text()));
    m_pBold->setText(TextOr(m_pTexts, 12, m_pBold->text()));
    m_pItalic->setText(TextOr(m_pTexts, 13, m_pItalic->text()));
    m_pUnderline->setText(TextOr(m_pTexts, 14, m_pUnderline->text()));
    m_pStrikeout->setText(TextOr(m_pTexts, 15, m_pStrikeout->text()));

    m_pSize->addItems(SizeList());
    const QString sizeText = QString::number(m_choice.size);
    const int sizeIndex = SizeList().indexOf(sizeText);
    // setCurrentIndex(-1) empties the choice, and the size is then set as edit text. A record size
    // of 13 shows "13" with no preset selected.
    m_pSize->setCurrentIndex(sizeIndex);
    if (sizeIndex < 0) {
        m_pSize->setEditText(sizeText);
    }
    m_pBold->setChecked(m_choice.bold);
    m_pItalic->setChecked(m_choice.italic);
    m_pUnderline->setChecked(m_choice.underline);
    m_pStrikeout->setChecked(m_choice.strikeout);

    const QStringList faces = FaceNames(QFontDatabase::families());
    m_pFaces->addItems(faces);
    const int faceIndex = FindFace(faces, m_choice.face);
    // m_bFaceExact is false for a prefix-only match, so the highlighted face is not applied until
    // the user picks one.
    m_bFaceExact = faceIndex >= 0 && faces[faceIndex].compare(m_choice.face, Qt::CaseInsensitive) == 0;
    if (faceIndex >= 0) {
        m_pFaces->setCurrentRow(faceIndex);
        m_pFaces->scrollToItem(m_pFaces->item(faceIndex));
    }

    m_pPreview->setText(kPreviewText);
    QFont font(m_choice.face);
    // The size is in pixels, with a minimum of 1 so that a zero or negative size still builds a
    // font.
    font.setPixelSize(std::max(1, m_choice.size));
    font.setBold(m_choice.bold);
    font.setItalic(m_choice.italic);
    font.setUnderline(m_choice.underline);
    font.setStrikeOut(m_choice.strikeout);
    m_pPreview->setFont(font);
    ApplyPreviewColours();
    m_bUpdating = false;
    return true;
}

QFont CFontColorDlg::GetPreviewFont() const {
    return m_pPreview->font();
}

CColorPopupWnd* CFontColorDlg::GetPopup() const {
    return m_popup.data();
}

QString CFontColorDlg::SelectedFace() const {
    const QList<QListWidgetItem*> selected = m_pFaces->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text();
}

bool CFontColorDlg::ValidateSize() const {
    const int v = SizeValue(m_pSize->currentText());
    return v >= kMinSize && v <= kMaxSize;
}

void CFontColorDlg::SizeError() {
    CMessageBox::Show(
        this, TextOr(m_pTexts, 0, QStringLiteral("Value is not in allowed range, \n\nplease try again !")),
        QStringLiteral("Font"), MB_OK | MB_ICONEXCLAMATION);
    m_pSize->setFocus();
}

bool CFontColorDlg::UpdatePreview(Source source) {
    QString face = SelectedFace();
    // Falls back to the record's face when nothing is selected, or when the selection is only a
    // prefix match the user has not touched.
    if (face.isEmpty() || (!m_bFaceTouched && !m_bFaceExact)) {
        face = m_choice.face; // the record's face is still the one in use
    }
    // Only face and style changes report a bad size here. The list path takes a preset, and the
    // edit path has already been checked by its caller.
    if (source == kFaceOrStyle && !ValidateSize()) {
        SizeError();
        return false;
    }
    const int size = SizeValue(m_pSize->currentText());
    QFont font(face);
    font.setPixelSize(std::max(1, size));
    font.setBold(m_pBold->isChecked());
    font.setItalic(m_pItalic->isChecked());
    font.setUnderline(m_pUnderline->isChecked());
    font.setStrikeOut(m_pStrikeout->isChecked());
    m_pPreview->setFont(font);
    m_pPreview->update();
    return true;
}

void CFontColorDlg::OnStyleClicked(QCheckBox* box) {
    // A refused update undoes the click with the box's signals blocked, so the box matches the
    // preview it failed to change.
    if (!UpdatePreview(kFaceOrStyle)) {
        const QSignalBlocker block(box);
        box->setChecked(!box->isChecked());
    }
}

void CFontColorDlg::ApplyPreviewColours() {
    CSkinDispatch::SetOwnColours(m_pPreview, CColorRef::ToQColor(m_previewColour),
                                 CColorRef::ToQColor(m_previewBackground));
    // The swatch is the button's face.
    m_pColor->setStyleSheet(
        QStringLiteral("QPushButton#btn1136 { background-color: %1; border: 1px inset gray; }")
            .arg(CColorRef::ToQColor(m_chosenColour).name()));
}

void CFontColorDlg::OnChooseColor() {
    // A second click while a popup is open does nothing.
    if (m_popup) {
        return;
    }
    const QRect anchor(m_pColor->mapToGlobal(QPoint(0, 0)), m_pColor->size());
    // The popup's automatic colour is the application's window text colour.
    const COLORREF automatic = CColorRef::FromQColor(QApplication::palette().color(QPalette::WindowText));
    m_popup = new CColorPopupWnd(anchor, m_chosenColour, automatic, this, TextOr(m_pTexts, 1, QString()),
                                 TextOr(m_pTexts, 2, QString()));
    connect(m_popup, &CColorPopupWnd::selChange, this, [this](COLORREF c) {
        m_previewColour = c;
        ApplyPreviewColours();
    });
    connect(m_popup, &CColorPopupWnd::selEndOk, this, [this](COLORREF c) {
        m_previewColour = c;
        m_chosenColour = c;
        ApplyPreviewColours();
    });
    // On cancel, the reported colour only goes to the preview; m_chosenColour keeps its earlier
    // value.
    connect(m_popup, &CColorPopupWnd::selEndCancel, this, [this](COLORREF c) {
        m_previewColour = c;
        ApplyPreviewColours();
    });
}

void CFontColorDlg::OnOK() {
    if (!ValidateSize()) {
        SizeError();
        return;
    }
    const QString face = SelectedFace();
    // Follows the same rule as UpdatePreview: an untouched prefix match keeps the record's face.
    if (!face.isEmpty() && (m_bFaceTouched || m_bFaceExact)) {
        m_choice.face = face;
    }
    m_choice.size = SizeValue(m_pSize->currentText());
    m_choice.bold = m_pBold->isChecked();
    m_choice.italic = m_pItalic->isChecked();
    m_choice.underline = m_pUnderline->isChecked();
    m_choice.strikeout = m_pStrikeout->isChecked();
    // The chosen colour is written back, not the preview colour.
    m_choice.colour = m_chosenColour;
    CDialog::OnOK();
}
