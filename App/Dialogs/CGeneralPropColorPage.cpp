/*
 * Edits the list-pane colours and the two item fonts on a private copy (m_c) taken from the
 * document in OnInitDialog, and writes it back only in OnOK. The list holds one row per entry,
 * with the entry id in its UserRole data. Selecting a row runs OnEntrySelected, which sets
 * m_nCurrent and the two swatch colours and enables the buttons that entry allows. The colour
 * popup and the font dialog change m_c and the swatches through ApplyColor and OnFont, and
 * ShowColours repaints from that state. Any change marks the page through SetModifiedFlag, and
 * OnOK commits only then.
 */
#include "CGeneralPropColorPage.h"

#include "CAppFolders.h"
#include "CColorPopupWnd.h"
#include "CColorRef.h"
#include "CFontColorDlg.h"
#include "CNameOrder.h"
#include "CQuorvaneDoc.h"
#include "CSkinDispatch.h"
#include "CTipButton.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Sets the object name and returns the same widget, so a control is created and named in one
// expression; PaintSwatch's style sheet selects its button by this name.
template <class T> T* Named(T* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The text swatch shown for entries that have no text colour of their own (the two background
// entries).
constexpr COLORREF kGrey = 0xC0C0C0;

// Pairs a language-text key with the entry id stored in the row's UserRole data.
struct EntryRow {
    const char16_t* key;
    int entry;
};
// In the order the rows are inserted; the list shows them sorted by text.
constexpr EntryRow kEntries[] = {
    {u"STR_COLOR_BACKGROUND", CGeneralPropColorPage::kBackground},
    {u"STR_COLOR_SELITEM", CGeneralPropColorPage::kSelection},
    {u"STR_COLOR_ENCRYPTED", CGeneralPropColorPage::kTextEncrypted},
    {u"STR_COLOR_NOTENCRYPTEDITM", CGeneralPropColorPage::kTextItem},
    {u"STR_COLOR_NOTENCRYPTEDCAT", CGeneralPropColorPage::kTextCategory},
    {u"STR_COLORFONT_ITEMVALUE", CGeneralPropColorPage::kValueFont},
    {u"STR_COLORFONT_ITEMFIELD", CGeneralPropColorPage::kLabelFont},
    {u"STR_COLOR_ITEMBG", CGeneralPropColorPage::kItemBackground},
};

// The font preview text: face, two spaces, then size, so a face "Arial" at size 10 shows as "Arial
// 10".
QString FontPreview(const COptions::Font& f) {
    return QStringLiteral("%1  %2").arg(f.face).arg(f.size);
}

// The selector names the button's object name, so the rule colours only that button and not its
// children.
void PaintSwatch(CTipButton* button, COLORREF colour) {
    button->setStyleSheet(QStringLiteral("QPushButton#%1 { background-color: %2; border: 1px inset gray; }")
                              .arg(button->objectName(), CColorRef::ToQColor(colour).name()));
}
} // namespace

// Builds the controls with fallback texts; SetTexts later replaces them with the language texts.
CGeneralPropColorPage::CGeneralPropColorPage(QWidget* parent) : CPropertyPage(parent) {
    setObjectName(QStringLiteral("CGeneralPropColorPage"));
    const CDialogUnits du = DialogUnits();
    m_pList = Named(new QListWidget(this), "list1025");
    m_pList->setViewMode(QListView::ListMode);
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->setMinimumSize(du.ToPixelsX(120), du.ToPixelsY(60));

    m_pGroup = Named(new QGroupBox(QStringLiteral("Font and Colors :"), this), "grp1055");
    m_pLblPreview = Named(new QLabel(QStringLiteral("Preview :"), m_pGroup), "static1056");
    m_pPreview = Named(new QLabel(m_pGroup), "static1138");
    m_pPreview->setAlignment(Qt::AlignCenter);
    m_pPreview->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_pPreview->setAutoFillBackground(true);
    m_pPreview->setMinimumSize(du.ToPixelsX(90), du.ToPixelsY(24));
    m_pLblText = Named(new QLabel(QStringLiteral("Color text :"), m_pGroup), "static1041");
    m_pText = Named(new CTipButton(m_pGroup), "btn1040");
    m_pLblBg = Named(new QLabel(QStringLiteral("Color backgroud :"), m_pGroup), "static1043");
    m_pBg = Named(new CTipButton(m_pGroup), "btn1042");
    m_pLblFont = Named(new QLabel(QStringLiteral("Select font :"), m_pGroup), "static1044");
    m_pFont = Named(new CTipButton(QStringLiteral("&Font"), m_pGroup), "btn1045");
    m_pReset = Named(new CTipButton(QStringLiteral("&Reset colors"), this), "btn3");
    // Neither swatch button may become the default, so Enter does not open a colour popup.
    for (CTipButton* b : {m_pText, m_pBg}) {
        b->setMinimumSize(du.ToPixelsX(28), du.ToPixelsY(12));
        b->setAutoDefault(false);
    }
    for (CTipButton* b : {m_pFont, m_pReset}) {
        b->SetArrowCursor();
        b->setAutoDefault(false);
        b->setMinimumWidth(du.ToPixelsX(50));
    }
    m_pLblText->setBuddy(m_pText);
    m_pLblBg->setBuddy(m_pBg);
    m_pLblFont->setBuddy(m_pFont);

    auto* grid = new QGridLayout(m_pGroup);
    grid->addWidget(m_pLblPreview, 0, 0, 1, 2);
    grid->addWidget(m_pPreview, 1, 0, 1, 2);
    grid->addWidget(m_pLblText, 2, 0);
    grid->addWidget(m_pText, 2, 1);
    grid->addWidget(m_pLblBg, 3, 0);
    grid->addWidget(m_pBg, 3, 1);
    grid->addWidget(m_pLblFont, 4, 0);
    grid->addWidget(m_pFont, 4, 1);
    grid->setRowStretch(5, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(m_pGroup, 1);
    right->addWidget(m_pReset, 0, Qt::AlignRight);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_pList, 1);
    layout->addLayout(right);

    // The row's UserRole data gives the entry id; a null item (no current row) is ignored.
    connect(m_pList, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item != nullptr) {
            OnEntrySelected(item->data(Qt::UserRole).toInt(), true);
        }
    });
    connect(m_pBg, &QPushButton::clicked, this, [this] { OnBackgroundColor(); });
    connect(m_pText, &QPushButton::clicked, this, [this] { OnTextColor(); });
    connect(m_pFont, &QPushButton::clicked, this, [this] { OnFont(); });
    connect(m_pReset, &QPushButton::clicked, this, [this] { OnResetColors(); });
}

// Cuts the popup's connections to this page, so none of its signals reach the page while it is
// being destroyed.
CGeneralPropColorPage::~CGeneralPropColorPage() {
    if (m_popup != nullptr) {
        m_popup->disconnect(this);
    }
}

// Copies the eight edited values; used both for the document's settings and for a fresh set of
// defaults.
CGeneralPropColorPage::Colours CGeneralPropColorPage::FromOptions(const COptions& o) {
    Colours c;
    c.background = o.m_clrBackGround;
    c.selection = o.m_clrBgSel;
    c.textEncrypted = o.m_clrTextEncrypt;
    c.textItem = o.m_clrTextItem;
    c.textCategory = o.m_clrTextCategory;
    c.itemBackground = o.m_clrPreddefItemBg;
    c.value = o.m_fontPreddefValue;
    c.label = o.m_fontPreddefField;
    return c;
}

// Sets both the sheet's modified state and m_bChanged, which OnOK checks before writing anything.
void CGeneralPropColorPage::SetModifiedFlag() {
    SetModified(true);
    m_bChanged = true;
}

// m_bChanged is cleared first, so the base class's initialisation does not leave the page counted
// as changed; m_c is then loaded from the document.
bool CGeneralPropColorPage::OnInitDialog() {
    m_bChanged = false;
    CPropertyPage::OnInitDialog();
    if (g_pSkin != nullptr) {
        for (QWidget* w : {static_cast<QWidget*>(m_pText), static_cast<QWidget*>(m_pBg),
                           static_cast<QWidget*>(m_pList), static_cast<QWidget*>(m_pPreview)}) {
            g_pSkin->SkinWindow(w, 1);
        }
    }
    m_c = FromOptions(*g_pDoc);
    ShowColours();
    return true;
}

// The list is rebuilt on each activation, so texts in a newly chosen language show, and the first
// row is selected.
bool CGeneralPropColorPage::OnSetActive() {
    FillList();
    return CPropertyPage::OnSetActive();
}

void CGeneralPropColorPage::SetTexts() {
    // The font dialog and the colour popup opened from here speak the
    // language in force too, also one previewed after this page was first
    // shown.
    GetFontDlgTexts(m_fontTexts);
    m_pFont->SetTooltipText(GetLangText(u"STR_TOOLTIP_CHOOSEFONT"));
    m_pReset->SetTooltipText(GetLangText(u"STR_TOOLTIP_RESETCOLORS"));
    m_pText->SetTooltipText(GetLangText(u"STR_TOOLTIP_CHOOSECOLORTEXT"));
    m_pBg->SetTooltipText(GetLangText(u"STR_TOOLTIP_CHOOSECOLORBG"));
    m_pReset->setText(GetLangText(u"ID_BTN_RESETCOLOR"));
    m_pFont->setText(GetLangText(u"ID_BTN_FONT"));
    m_pGroup->setTitle(GetLangText(u"ID_GROUPE_FONTCOLORS"));
    m_pLblText->setText(GetLangText(u"ID_STATIC_COLORTEXT"));
    m_pLblBg->setText(GetLangText(u"ID_STATIC_COLORBG"));
    m_pLblFont->setText(GetLangText(u"ID_STATIC_SELFONT"));
    m_pLblPreview->setText(GetLangText(u"ID_STATIC_PREVIEW"));
    // Without the blocker, clear() and each insertion could change the current item and run
    // OnEntrySelected part-way through; the current entry is kept by its id (0 when none) and
    // selected again once the list is rebuilt.
    const QSignalBlocker block(m_pList);
    const QListWidgetItem* current = m_pList->currentItem();
    const int currentEntry = current != nullptr ? current->data(Qt::UserRole).toInt() : 0;
    m_pList->clear();
    for (const EntryRow& row : kEntries) {
        const QString text = GetLangText(row.key);
        int at = 0;
        // Insertion sort: the walk passes every row that sorts before or equal to the new text, so
        // equal texts keep their table order; with rows "B","D", a new "C" goes in at 1.
        while (at < m_pList->count() && CNameOrder::Compare(m_pList->item(at)->text(), text) <= 0) {
            ++at;
        }
        auto* item = new QListWidgetItem(text);
        item->setData(Qt::UserRole, row.entry);
        m_pList->insertItem(at, item);
        if (row.entry == currentEntry) {
            m_pList->setCurrentItem(item);
        }
    }
    // Wide enough for the longest entry of the language in force.
    const int frame = 2 * m_pList->frameWidth() + m_pList->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    m_pList->setMinimumWidth(
        std::max(DialogUnits().ToPixelsX(120), m_pList->sizeHintForColumn(0) + frame + 8));
}

void CGeneralPropColorPage::FillList() {
    SetTexts();
    m_pList->setFocus();
    // setCurrentRow(0) emits nothing when row 0 is already current, so the entry is shown
    // explicitly; kEntries has eight rows, so item(0) always exists.
    m_pList->setCurrentRow(0);
    OnEntrySelected(m_pList->item(0)->data(Qt::UserRole).toInt(), true);
}

// Finds the row by entry id; the change of current row then runs OnEntrySelected. An unknown id
// leaves the selection as it was.
void CGeneralPropColorPage::SelectEntry(int entry) {
    for (int i = 0; i < m_pList->count(); ++i) {
        if (m_pList->item(i)->data(Qt::UserRole).toInt() == entry) {
            m_pList->setCurrentRow(i);
            return;
        }
    }
}

// A pointer into m_c for the two font entries, null for the others; callers must check it, as
// OnFont does.
COptions::Font* CGeneralPropColorPage::EntryFont() {
    return m_nCurrent == kValueFont ? &m_c.value : m_nCurrent == kLabelFont ? &m_c.label : nullptr;
}

// The swatches, preview text and enabled buttons of an entry; enable false
// sets only the swatches (after a reset).
void CGeneralPropColorPage::OnEntrySelected(int entry, bool enable) {
    // Text entries enable the text colour button, and background entries enable the background
    // one. Font entries enable the text colour and the font buttons, and show the font's colour on
    // the item background. kSelection shows the item text colour but keeps it disabled.
    m_nCurrent = entry;
    bool text = true;
    bool font = false;
    QString preview = GetLangText(u"STR_PREVIEW");
    switch (entry) {
    case kBackground:
        m_clrTextSwatch = kGrey;
        m_clrBgSwatch = m_c.background;
        text = false;
        preview.clear();
        break;
    case kTextEncrypted:
        m_clrTextSwatch = m_c.textEncrypted;
        m_clrBgSwatch = m_c.background;
        break;
    case kTextItem:
        m_clrTextSwatch = m_c.textItem;
        m_clrBgSwatch = m_c.background;
        break;
    case kTextCategory:
        m_clrTextSwatch = m_c.textCategory;
        m_clrBgSwatch = m_c.background;
        break;
    case kSelection:
        m_clrTextSwatch = m_c.textItem;
        m_clrBgSwatch = m_c.selection;
        text = false;
        break;
    case kValueFont:
    case kLabelFont:
        m_clrTextSwatch = EntryFont()->color;
        m_clrBgSwatch = m_c.itemBackground;
        font = true;
        preview = FontPreview(*EntryFont());
        break;
    // Also catches any id outside the listed ones.
    default: // kItemBackground
        m_clrTextSwatch = kGrey;
        m_clrBgSwatch = m_c.itemBackground;
        text = false;
        preview.clear();
        break;
    }
    // With enable false the buttons and preview text stay as they were; OnResetColors then sets a
    // font entry's preview itself.
    if (enable) {
        m_pLblText->setEnabled(text);
        m_pText->setEnabled(text);
        m_pLblBg->setEnabled(!text);
        m_pBg->setEnabled(!text);
        m_pLblFont->setEnabled(font);
        m_pFont->setEnabled(font);
        m_pPreview->setText(preview);
    }
    ShowColours();
}

QString CGeneralPropColorPage::GetPreviewText() const {
    return m_pPreview->text();
}

// Swatches, preview and the list drawn in the page's current colours.
void CGeneralPropColorPage::ShowColours() {
    PaintSwatch(m_pText, m_clrTextSwatch);
    PaintSwatch(m_pBg, m_clrBgSwatch);
    CSkinDispatch::SetOwnColours(m_pPreview, CColorRef::ToQColor(m_clrTextSwatch),
                                 CColorRef::ToQColor(m_clrBgSwatch));
    // The list previews the list pane: item text colour on the background.
    QPalette lp = m_pList->palette();
    lp.setColor(QPalette::Base, CColorRef::ToQColor(m_c.background));
    lp.setColor(QPalette::Text, CColorRef::ToQColor(m_c.textItem));
    m_pList->setPalette(lp);
}

void CGeneralPropColorPage::OnBackgroundColor() {
    OpenPopup(kPopupBackground);
}

void CGeneralPropColorPage::OnTextColor() {
    OpenPopup(kPopupText);
}

void CGeneralPropColorPage::OpenPopup(int mode) {
    // Only one popup at a time: while one is held, the button does nothing.
    if (m_popup != nullptr) {
        return;
    }
    // Remembered so that ApplyColor knows which swatch, and which field of m_c, the popup's
    // colours belong to.
    m_nPopupMode = mode;
    CTipButton* button = mode == kPopupBackground ? m_pBg : m_pText;
    const COLORREF start = mode == kPopupBackground ? m_clrBgSwatch : m_clrTextSwatch;
    // The popup's "automatic" colour is the entry's default.
    COptions defaults;
    defaults.SetDefaultSettings(CAppFolders::AppDir());
    const Colours d = FromOptions(defaults);
    // Stays the starting colour only for an id none of the cases names.
    COLORREF automatic = start;
    switch (m_nCurrent) {
    case kBackground:
        automatic = d.background;
        break;
    case kSelection:
        automatic = d.selection;
        break;
    case kTextEncrypted:
        automatic = d.textEncrypted;
        break;
    case kTextItem:
        automatic = d.textItem;
        break;
    case kTextCategory:
        automatic = d.textCategory;
        break;
    case kValueFont:
        automatic = d.value.color;
        break;
    case kLabelFont:
        automatic = d.label.color;
        break;
    case kItemBackground:
        automatic = d.itemBackground;
        break;
    default:
        break;
    }
    // The button's rectangle in screen coordinates, where the popup is placed.
    const QRect anchor(button->mapToGlobal(QPoint(0, 0)), button->size());
    m_popup = new CColorPopupWnd(anchor, start, automatic, this, m_fontTexts.text[1], m_fontTexts.text[2]);
    // selChange previews a colour live without marking the page; selEndOk applies and marks it;
    // selEndCancel applies the colour the popup reports, unmarked.
    connect(m_popup, &CColorPopupWnd::selChange, this, [this](COLORREF c) { ApplyColor(c, false); });
    connect(m_popup, &CColorPopupWnd::selEndOk, this, [this](COLORREF c) {
        SetModifiedFlag();
        ApplyColor(c, true);
    });
    connect(m_popup, &CColorPopupWnd::selEndCancel, this, [this](COLORREF c) { ApplyColor(c, true); });
}

void CGeneralPropColorPage::ApplyColor(COLORREF colour, bool repaint) {
    // Keeps the low 24 bits, so 0x01FF0000 becomes 0x00FF0000.
    colour &= 0x00FFFFFF;
    // A colour goes into m_c only when the entry owns that kind of colour; otherwise only the
    // swatch changes.
    if (m_nPopupMode == kPopupBackground) {
        m_clrBgSwatch = colour;
        switch (m_nCurrent) {
        case kBackground:
            m_c.background = colour;
            break;
        case kSelection:
            m_c.selection = colour;
            break;
        case kItemBackground:
            m_c.itemBackground = colour;
            break;
        default:
            break;
        }
    } else {
        m_clrTextSwatch = colour;
        switch (m_nCurrent) {
        case kTextEncrypted:
            m_c.textEncrypted = colour;
            break;
        case kTextItem:
            m_c.textItem = colour;
            break;
        case kTextCategory:
            m_c.textCategory = colour;
            break;
        case kValueFont:
            m_c.value.color = colour;
            break;
        case kLabelFont:
            m_c.label.color = colour;
            break;
        default:
            break;
        }
    }
    // The live preview (repaint false) recolours all the same: Qt repaints
    // what changed.
    (void)repaint;
    ShowColours();
}

void CGeneralPropColorPage::OnFont() {
    COptions::Font* font = EntryFont();
    if (font == nullptr) {
        return;
    }
    FontChoice choice;
    choice.face = font->face;
    choice.size = font->size;
    // Effect bits: 2 bold, 4 italic, 8 underline, 16 strikeout; bold with underline is 10.
    choice.bold = (font->effect & 2) != 0;
    choice.italic = (font->effect & 4) != 0;
    choice.underline = (font->effect & 8) != 0;
    choice.strikeout = (font->effect & 16) != 0;
    choice.colour = font->color;
    choice.background = m_c.itemBackground;
    CFontColorDlg dlg(choice, QString(), &m_fontTexts, this);
    // A cancelled dialog leaves the font and the page unchanged.
    if (dlg.DoModal() != IDOK) {
        return;
    }
    font->face = choice.face;
    font->size = choice.size;
    font->color = choice.colour & 0x00FFFFFF;
    // Rebuilt from the four flags only, so any other effect bit is dropped; an italic, struck-out
    // font gives 4 | 16 = 20.
    font->effect = (choice.bold ? 2 : 0) | (choice.italic ? 4 : 0) | (choice.underline ? 8 : 0) |
                   (choice.strikeout ? 16 : 0);
    m_pPreview->setText(FontPreview(*font));
    m_clrTextSwatch = font->color;
    ShowColours();
    SetModifiedFlag();
}

// Resets all eight values, not only the current entry's, to the application defaults.
void CGeneralPropColorPage::OnResetColors() {
    COptions defaults;
    defaults.SetDefaultSettings(CAppFolders::AppDir());
    m_c = FromOptions(defaults);
    OnEntrySelected(m_nCurrent, false);
    // The preview of a font entry names the default font.
    if (const COptions::Font* font = EntryFont()) {
        m_pPreview->setText(FontPreview(*font));
    }
    SetModifiedFlag();
}

// Does nothing unless something was changed; otherwise clears the flags, copies all eight values
// to the document, applies them to the views and saves the settings.
void CGeneralPropColorPage::OnOK() {
    if (!m_bChanged) {
        return;
    }
    m_bChanged = false;
    SetModified(false);
    CQuorvaneDoc* doc = g_pDoc;
    doc->m_clrBackGround = m_c.background;
    doc->m_clrBgSel = m_c.selection;
    doc->m_clrTextEncrypt = m_c.textEncrypted;
    doc->m_clrTextItem = m_c.textItem;
    doc->m_clrTextCategory = m_c.textCategory;
    doc->m_clrPreddefItemBg = m_c.itemBackground;
    doc->m_fontPreddefValue = m_c.value;
    doc->m_fontPreddefField = m_c.label;
    doc->ApplyViewColors();
    doc->SaveSettings();
}
