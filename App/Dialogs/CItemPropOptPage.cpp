/*
 * Item properties page: name, background colour, field and value fonts, protection and icon of the
 * item whose id it was given. OnInitDialog copies the item's values into members, and the colour
 * popup, the font dialog, the icon chooser and the protection box change only those copies, with
 * Redraw showing them on the buttons. OnOK compares each copy with the item, writes only those
 * that differ and then refreshes the views; OnKillActive refuses an empty name.
 */
#include "CItemPropOptPage.h"

#include "CChooseIconDlg.h"
#include "CColorPopupWnd.h"
#include "CColorRef.h"
#include "CDialogLayout.h"
#include "CMessageBox.h"
#include "CQuorvaneDoc.h"
#include "CSkinDispatch.h"
#include "CTipButton.h"
#include "CTipStatic.h"
#include "CUnreadableFilesMsg.h"
#include "CViewList.h"
#include "CWrapCheckBox.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
constexpr COLORREF Plain(COLORREF c) {
    // Masks off the top byte, so 0x01FF0000 becomes 0x00FF0000 and colours compare on their three
    // low bytes only.
    return c & 0x00FFFFFFu;
}

QFont ButtonFont(const DLFont& f) {
    // The caption is drawn at a fixed height so that every face fits the button.
    QFont font = CQuorvaneDoc::MakeItemFont(f);
    font.setPixelSize(16);
    return font;
}

// Each DLFont effect bit maps to one flag of the choice; the font colour is masked by Plain, and
// the background is the page's current background copy.
FontChoice ToChoice(const DLFont& f, COLORREF background) {
    FontChoice fc;
    fc.size = f.size;
    fc.bold = (f.effect & DLFont::kBold) != 0;
    fc.italic = (f.effect & DLFont::kItalic) != 0;
    fc.underline = (f.effect & DLFont::kUnderline) != 0;
    fc.strikeout = (f.effect & DLFont::kStrikeout) != 0;
    fc.face = CStrConv::ToQ(f.name);
    fc.colour = Plain(static_cast<COLORREF>(f.color));
    fc.background = background;
    return fc;
}

DLFont FromChoice(const FontChoice& fc) {
    // The inverse of ToChoice: the four flags are or-ed back into effect bits and the colour is
    // stored as an int after Plain.
    const int effect = (fc.bold ? DLFont::kBold : 0) | (fc.strikeout ? DLFont::kStrikeout : 0) |
                       (fc.underline ? DLFont::kUnderline : 0) | (fc.italic ? DLFont::kItalic : 0);
    return DLFont(CStrConv::ToDL(fc.face), fc.size, static_cast<int>(Plain(fc.colour)), effect);
}
} // namespace

CItemPropOptPage::CItemPropOptPage(CQuorvaneDoc& doc, int itemId) : m_doc(doc), m_nItemId(itemId) {
    setObjectName(QStringLiteral("CItemPropOptPage"));
    const CDialogUnits du(font());
    const auto named = [](QWidget* w, const char* name) { w->setObjectName(QString::fromLatin1(name)); };
    m_pLblName = new QLabel(QStringLiteral("Item &name"), this);
    named(m_pLblName, "static1099");
    m_pName = new QLineEdit(this);
    named(m_pName, "edit1003");
    m_pLblName->setBuddy(m_pName);
    m_pLblBackground = new QLabel(QStringLiteral("Background"), this);
    named(m_pLblBackground, "static1104");
    m_pBackground = new CTipButton(this);
    named(m_pBackground, "btn1058");
    m_pBackground->setMinimumSize(du.ToPixelsX(28), du.ToPixelsY(12));
    m_pLblLabelFont = new QLabel(QStringLiteral("Field"), this);
    named(m_pLblLabelFont, "static1107");
    m_pLabelFont = new CTipButton(this);
    named(m_pLabelFont, "btn1072");
    m_pLblValueFont = new QLabel(QStringLiteral("Value"), this);
    named(m_pLblValueFont, "static1108");
    m_pValueFont = new CTipButton(this);
    named(m_pValueFont, "btn1074");
    for (CTipButton* b : {m_pLabelFont, m_pValueFont}) {
        b->setMinimumSize(du.ToPixelsX(113), du.ToPixelsY(12));
    }
    // With autoDefault off, Enter does not press whichever of these buttons has focus.
    for (CTipButton* b : {m_pBackground, m_pLabelFont, m_pValueFont}) {
        b->setAutoDefault(false);
    }
    m_pProtect = new CWrapCheckBox(this);
    named(m_pProtect, "chk1071");
    m_pLblIcon = new QLabel(QStringLiteral("Icon"), this);
    named(m_pLblIcon, "static1109");
    m_pIcon = new CTipStatic(this);
    named(m_pIcon, "icon1008");
    // The style's own sunken frame: a plain sunken panel draws its right and bottom edges in the light
    // colour, which vanishes on the light ground of a property page.
    m_pIcon->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    m_pIcon->setFixedSize(du.ToPixelsX(20), du.ToPixelsY(20));
    m_pIcon->setAlignment(Qt::AlignCenter);
    // Tab focus makes the icon reachable from the keyboard; its clicked signal opens the icon
    // chooser.
    m_pIcon->setFocusPolicy(Qt::TabFocus);

    auto* grid = new QGridLayout;
    auto* looks = new QHBoxLayout;
    looks->addWidget(m_pBackground);
    looks->addStretch(1);
    looks->addWidget(m_pLblIcon);
    looks->addWidget(m_pIcon);
    grid->addWidget(m_pLblName, 0, 0);
    grid->addWidget(m_pName, 0, 1);
    grid->addWidget(m_pLblBackground, 1, 0);
    grid->addLayout(looks, 1, 1);
    grid->addWidget(m_pLblLabelFont, 2, 0);
    grid->addWidget(m_pLabelFont, 2, 1);
    grid->addWidget(m_pLblValueFont, 3, 0);
    grid->addWidget(m_pValueFont, 3, 1);
    grid->setColumnStretch(1, 1);
    auto* main = new QVBoxLayout;
    main->addLayout(grid);
    main->addWidget(m_pProtect);
    main->addStretch(1);
    CDialogLayout::Install(this, main, du, 166, 116);

    // Only textEdited counts, so setText in OnInitDialog does not mark the page.
    connect(m_pName, &QLineEdit::textEdited, this, [this] { SetModified(); });
    connect(m_pBackground, &QPushButton::clicked, this, [this] { OnBackground(); });
    connect(m_pLabelFont, &QPushButton::clicked, this, [this] { OnFont(true); });
    connect(m_pValueFont, &QPushButton::clicked, this, [this] { OnFont(false); });
    connect(m_pProtect->Box(), &QCheckBox::clicked, this, [this] { OnProtect(); });
    connect(m_pIcon, &CTipStatic::clicked, this, [this] { OnIcon(); });
}

CItemPropOptPage::~CItemPropOptPage() {
    // Its connections to this page are cut before it is deleted, so none of its signals can reach
    // this page's handlers during the deletion.
    if (m_popup) {
        m_popup->disconnect(this);
        delete m_popup.data();
    }
}

CColorPopupWnd* CItemPropOptPage::GetPopup() const {
    return m_popup.data();
}

QString CItemPropOptPage::FontCaption(const DLFont& font) {
    return QStringLiteral("%1 %2").arg(CStrConv::ToQ(font.name)).arg(font.size);
}

bool CItemPropOptPage::OnInitDialog() {
    m_pProtect->setText(GetLangText(u"ID_CHECK_CRYPTED"));
    m_pLblLabelFont->setText(GetLangText(u"STR_FONT_FIELD"));
    m_pLblValueFont->setText(GetLangText(u"STR_FONT_VALUE"));
    m_pLblBackground->setText(GetLangText(u"STR_CLR_BACKGROUND"));
    m_pLblIcon->setText(GetLangText(u"STR_ICON"));
    m_pLblName->setText(GetLangText(u"ID_STATIC_ITEMNAME"));
    // Fills the texts for the font dialog; entries 1 and 2 also label the colour popup.
    GetFontDlgTexts(m_texts);
    m_pBackground->SetTooltipText(GetLangText(u"STR_TOOLTIP_CHOOSECOLORBG"));
    m_pLabelFont->SetTooltipText(GetLangText(u"STR_TOOLTIP_CHOOSEFONTFIELD"));
    m_pValueFont->SetTooltipText(GetLangText(u"STR_TOOLTIP_CHOOSEFONTVALUE"));
    m_pIcon->SetTooltipText(GetLangText(u"STR_TOOLTIP_CHOOSEICON"));
    m_pIcon->SetHandCursor();
    if (g_pSkin != nullptr) {
        for (QWidget* w : {static_cast<QWidget*>(m_pBackground), static_cast<QWidget*>(m_pLabelFont),
                           static_cast<QWidget*>(m_pValueFont)}) {
            g_pSkin->SkinWindow(w, 1);
        }
    }
    // With no item for the id, the controls keep their defaults and nothing is loaded.
    Item* item = m_doc.m_dataLib.findItem(m_nItemId);
    if (item == nullptr) {
        return true;
    }
    m_pName->setText(CStrConv::ToQ(item->getName()));
    m_labelFont = item->getNameFont();
    m_valueFont = item->getValueFont();
    m_clrBackground = Plain(static_cast<COLORREF>(item->getBackgroundColor()));
    // Checked for every lock state other than LOCK_PLAIN.
    m_pProtect->Box()->setChecked(item->getLockState() != Item::LOCK_PLAIN);
    // The item's own category decides, wherever the sheet was opened from.
    const Category* category = m_doc.m_dataLib.findCategory(item->getCategoryId());
    // An item in an encrypted category cannot change its protection here, so the box is disabled.
    if (category != nullptr && category->getEncrypted() == Category::ENCRYPTED_YES) {
        m_pProtect->setEnabled(false);
    }
    m_nIcon = item->getIcon();
    m_pIcon->setPixmap(m_doc.GetIcon(m_nIcon).pixmap(16, 16));
    Redraw();
    // Loading does not count as an edit.
    SetModified(false);
    return true;
}

void CItemPropOptPage::Redraw() {
    const QString bg = CColorRef::ToQColor(m_clrBackground).name();
    // The object-name selector keeps the rule to this button only; the inset border shows the
    // swatch as a field.
    m_pBackground->setStyleSheet(
        QStringLiteral("QPushButton#btn1058 { background-color: %1; border: 1px inset gray; }").arg(bg));
    const struct {
        CTipButton* button;
        const DLFont& font;
    } fonts[] = {{m_pLabelFont, m_labelFont}, {m_pValueFont, m_valueFont}};
    for (const auto& f : fonts) {
        f.button->setFont(ButtonFont(f.font));
        f.button->setText(FontCaption(f.font));
        // Each font button shows its face and size (FontCaption gives e.g. "Arial 10") at 16
        // pixels, on the item background in the font's own colour.
        f.button->setStyleSheet(
            QStringLiteral("QPushButton#%1 { background-color: %2; color: %3; }")
                .arg(f.button->objectName(), bg,
                     CColorRef::ToQColor(Plain(static_cast<COLORREF>(f.font.color))).name()));
    }
}

void CItemPropOptPage::OnBackground() {
    // Only one popup at a time; the QPointer becomes null once the popup is destroyed, which
    // allows a new one.
    if (m_popup) {
        return;
    }
    const QPoint corner = m_pBackground->mapToGlobal(QPoint(0, 0));
    // The popup's top left corner goes left of the button, level with it.
    const QRect anchor(corner.x() - 150, corner.y(), 0, 0);
    // The popup's automatic colour is the palette's Base colour.
    const COLORREF automatic = CColorRef::FromQColor(palette().color(QPalette::Base));
    m_popup = new CColorPopupWnd(anchor, m_clrBackground, automatic, this, m_texts.text[1], m_texts.text[2]);
    const auto take = [this](COLORREF c) {
        m_clrBackground = Plain(c);
        Redraw();
    };
    // Live changes and a cancel update the copy and the swatch without marking the page; only
    // selEndOk marks it modified.
    connect(m_popup, &CColorPopupWnd::selChange, this, take);
    connect(m_popup, &CColorPopupWnd::selEndCancel, this, take);
    connect(m_popup, &CColorPopupWnd::selEndOk, this, [this, take](COLORREF c) {
        take(c);
        SetModified();
    });
}

void CItemPropOptPage::OnFont(bool label) {
    // A reference, so FromChoice writes straight into the copy of the chosen font.
    DLFont& font = label ? m_labelFont : m_valueFont;
    FontChoice fc = ToChoice(font, m_clrBackground);
    CFontColorDlg dlg(fc, QString(), &m_texts, this);
    // The dialog edits fc in place; on anything but IDOK it is dropped and the copy stays as it
    // was.
    if (dlg.DoModal() != IDOK) {
        return;
    }
    font = FromChoice(fc);
    Redraw();
    SetModified();
}

void CItemPropOptPage::OnProtect() {
    DataLib& lib = m_doc.m_dataLib;
    // Whichever way the box was clicked: with nothing encrypted a new password must be set first,
    // and with locked items and no password held the password is asked; a refusal leaves the box
    // unchecked and unmarked.
    if (!lib.isAnythingEncrypted()) {
        if (m_doc.AskNewPassword() != IDOK) {
            m_pProtect->Box()->setChecked(false);
            return;
        }
    } else if (!lib.hasPassword() && lib.hasLockedItems()) {
        if (m_doc.AskPassword() != IDOK) {
            m_pProtect->Box()->setChecked(false);
            return;
        }
    }
    SetModified();
}

void CItemPropOptPage::OnIcon() {
    CChooseIconDlg dlg(m_doc.m_imageListSmall, m_nIcon, this);
    if (dlg.DoModal() == IDOK) {
        // Icon index and preview change only when the chooser ends with IDOK.
        m_nIcon = dlg.m_nIcon;
        m_pIcon->setPixmap(m_doc.GetIcon(m_nIcon).pixmap(16, 16));
        SetModified();
    }
}

bool CItemPropOptPage::OnKillActive() {
    if (m_pName->text().isEmpty()) {
        CMessageBox::Show(this, GetLangText(u"STR_ITEMPROPERTIES_WARNING_ITEMNAME"), CMessageBox::AppTitle(),
                          MB_OK | MB_ICONEXCLAMATION);
        m_pName->setFocus();
        // Returning false keeps the page, with focus in the name edit.
        return false;
    }
    return true;
}

void CItemPropOptPage::OnOK() {
    // Nothing is written unless a control marked the page.
    if (!IsModified()) {
        return;
    }
    // Values typed into the item's edit form belong to the item first.
    if (m_doc.m_bItemFieldsEdited && m_doc.m_nCurrentItemId == m_nItemId && m_doc.m_fnStoreItemEdits) {
        m_doc.m_fnStoreItemEdits();
    }
    Item* item = m_doc.m_dataLib.findItem(m_nItemId);
    // The item is gone: the mark is cleared and nothing is written.
    if (item == nullptr) {
        SetModified(false);
        return;
    }
    // Each value is written only when it differs from the item's; the background is compared
    // through Plain, as it was loaded.
    if (item->getIcon() != m_nIcon) {
        item->setIcon(m_nIcon);
    }
    if (Plain(static_cast<COLORREF>(item->getBackgroundColor())) != m_clrBackground) {
        item->setBackgroundColor(static_cast<int>(m_clrBackground));
    }
    if (item->getNameFont() != m_labelFont) {
        item->setNameFont(m_labelFont);
    }
    if (item->getValueFont() != m_valueFont) {
        item->setValueFont(m_valueFont);
    }
    const bool protect = m_pProtect->Box()->isChecked();
    // A nonzero return from setEncrypted means the change was refused: the unreadable attached
    // files are reported and the box is set back to the item's actual state.
    if (protect != (item->getLockState() != Item::LOCK_PLAIN) &&
        item->setEncrypted(protect ? Item::LOCK_LOCKED : Item::LOCK_PLAIN) != 0) {
        // Refused (a damaged attached file would have every save fail): the
        // item keeps its protection, and the box shows it.
        CUnreadableFilesMsg::ShowIfAny(m_doc.m_dataLib, this);
        m_pProtect->Box()->setChecked(item->getLockState() != Item::LOCK_PLAIN);
    }
    const QString name = m_pName->text();
    if (CStrConv::ToQ(item->getName()) != name) {
        item->setName(CStrConv::ToDL(name));
    }
    // The hint carries the id, icon and name, so the views can show the new values;
    // RefreshEncryptedIds then follows a possible protection change.
    m_doc.SetUpdateHint(ViewUpdateHint::Changed, m_nItemId, m_nIcon, name, kObjItem, 0);
    m_doc.RefreshEncryptedIds();
    // The shown list is refilled where the user is (the same rows selected,
    // the same scroll position), as after a category's properties.
    CViewList* list = m_doc.m_pListView;
    m_doc.UpdateAllViews(list);
    if (list != nullptr) {
        // The list view is refreshed after the update so the same rows stay selected and the
        // scroll position is kept.
        list->Refresh();
    }
    SetModified(false);
}
