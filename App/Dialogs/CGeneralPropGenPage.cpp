/*
 * Builds the General page of the options sheet and moves its values between the controls and the
 * global document g_pDoc. OnInitDialog fills the controls from the document and sets m_bInitDone
 * only at its end, so filling the controls never counts as an edit; later changes pass through
 * SetModifiedFlag. Choosing a language loads it into the document's table at once and resets the
 * texts of the whole sheet, while the main frame is told to hold its own texts. OK writes every
 * value back, re-arms both timers and applies the skin and the language; Cancel restores the
 * language table copied at opening, and OnKillActive keeps the page while a minutes edit is empty.
 */
#include "CGeneralPropGenPage.h"

#include "CAppFolders.h"
#include "CGeneralPropertiesSheet.h"
#include "CMainFrame.h"
#include "CMessageBox.h"
#include "CNameOrder.h"
#include "CQuorvaneDoc.h"
#include "CSkinDispatch.h"
#include "CStrConv.h"
#include "CUpDownCtrl.h"
#include "LangText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Sets the object name from a Latin-1 literal and returns the same pointer, so a widget can be
// created and named in one expression.
template <class T> T* Named(T* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Inserts an entry where a sorted drop-down list puts it; returns its index.
int InsertSorted(QComboBox* box, const QString& text, const QVariant& data = QVariant()) {
    // Linear scan that stops at the first entry CNameOrder::Compare ranks after the text; entries
    // that compare equal stay ahead of it, so inserting "B" into "A", "C" lands at index 1.
    int at = 0;
    while (at < box->count() && CNameOrder::Compare(box->itemText(at), text) <= 0) {
        ++at;
    }
    box->insertItem(at, text, data);
    return at;
}

// The first entry that begins with the text, ignoring case; -1 when none.
int FindPrefix(const QComboBox* box, const QString& text) {
    // The first case-insensitive prefix match wins; OnInitDialog passes the -1 for no match
    // straight to setCurrentIndex, which leaves the combo box with no selection.
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemText(i).startsWith(text, Qt::CaseInsensitive)) {
            return i;
        }
    }
    return -1;
}

// At most two characters and only digits, so 0 to 99 can be typed; the pattern also accepts an
// empty text, which OnKillActive refuses. The fixed width is three zeros plus both frame widths
// plus 8 pixels.
QLineEdit* MakeMinutesEdit(QWidget* parent, const char* name) {
    auto* edit = Named(new QLineEdit(parent), name);
    edit->setMaxLength(2);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    const int width = edit->fontMetrics().horizontalAdvance(QStringLiteral("000"));
    edit->setFixedWidth(width + 2 * edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 8);
    return edit;
}
} // namespace

CGeneralPropGenPage::CGeneralPropGenPage(QWidget* parent) : CPropertyPage(parent) {
    setObjectName(QStringLiteral("CGeneralPropGenPage"));
    const CDialogUnits du = DialogUnits();

    m_pGrpGeneral = Named(new QGroupBox(QStringLiteral("General :"), this), "grp1057");
    m_pLblLanguage = Named(new QLabel(QStringLiteral("La&nguage EN :"), m_pGrpGeneral), "static1009");
    m_pLanguage = Named(new QComboBox(m_pGrpGeneral), "combo1008");
    m_pLanguage->setMinimumWidth(du.ToPixelsX(110));
    m_pLblLanguage->setBuddy(m_pLanguage);
    m_pPicResize = Named(new QCheckBox(QStringLiteral("&Picture resize"), m_pGrpGeneral), "chk1010");
    auto* general = new QGridLayout(m_pGrpGeneral);
    general->addWidget(m_pLblLanguage, 0, 0);
    general->addWidget(m_pLanguage, 0, 1);
    general->addWidget(m_pPicResize, 1, 0, 1, 2);
    general->setColumnStretch(1, 1);

    // Builds one timer group from five object names in the order group, check box, label, edit,
    // spin, writing each widget into the member passed by reference; the spin drives the edit
    // within kMinMinutes to kMaxMinutes and takes the edit's height.
    auto makeTimerGroup = [this](QGroupBox*& group, QCheckBox*& check, QLabel*& label, QLineEdit*& edit,
                                 CUpDownCtrl*& spin, const char* const names[5]) {
        group = Named(new QGroupBox(this), names[0]);
        check = Named(new QCheckBox(group), names[1]);
        label = Named(new QLabel(group), names[2]);
        edit = MakeMinutesEdit(group, names[3]);
        spin = Named(new CUpDownCtrl(edit, group), names[4]);
        spin->SetRange(kMinMinutes, kMaxMinutes);
        spin->setFixedHeight(edit->sizeHint().height());
        label->setBuddy(edit);
        auto* row = new QHBoxLayout(group);
        row->addWidget(check);
        row->addStretch(1);
        row->addWidget(label);
        row->addWidget(edit);
        row->addWidget(spin);
    };
    static const char* const kSaveNames[5] = {"grp1030", "chk1026", "static1031", "edit1028", "spin1029"};
    static const char* const kLockNames[5] = {"grp1036", "chk1032", "static1035", "edit1033", "spin1034"};
    makeTimerGroup(m_pGrpAutoSave, m_pAutoSave, m_pLblAutoSave, m_pAutoSaveMinutes, m_pAutoSaveSpin,
                   kSaveNames);
    makeTimerGroup(m_pGrpAutoLock, m_pAutoLock, m_pLblAutoLock, m_pAutoLockMinutes, m_pAutoLockSpin,
                   kLockNames);

    m_pGrpSkin = Named(new QGroupBox(QStringLiteral("Skin :"), this), "grp1075");
    m_pLblSkin = Named(new QLabel(QStringLiteral("&Choose skin :"), m_pGrpSkin), "static1077");
    m_pSkin = Named(new QComboBox(m_pGrpSkin), "combo1076");
    m_pSkin->setMinimumWidth(du.ToPixelsX(110));
    m_pLblSkin->setBuddy(m_pSkin);
    auto* skin = new QHBoxLayout(m_pGrpSkin);
    skin->addWidget(m_pLblSkin);
    skin->addWidget(m_pSkin, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pGrpGeneral);
    layout->addWidget(m_pGrpAutoSave);
    layout->addWidget(m_pGrpAutoLock);
    layout->addWidget(m_pGrpSkin);
    layout->addStretch(1);

    // The preview runs before the edit is counted, so the sheet already shows the chosen language
    // when the page is marked modified.
    connect(m_pLanguage, &QComboBox::activated, this, [this] {
        PreviewLanguage(false);
        SetModifiedFlag();
    });
    connect(m_pSkin, &QComboBox::activated, this, [this] { SetModifiedFlag(); });
    connect(m_pPicResize, &QCheckBox::clicked, this, [this] { SetModifiedFlag(); });
    connect(m_pAutoSave, &QCheckBox::clicked, this, [this] { SetModifiedFlag(); });
    // Auto-lock goes through OnAutoLock, which can ask for the password and undo the click.
    connect(m_pAutoLock, &QCheckBox::clicked, this, [this](bool checked) { OnAutoLock(checked); });
    // textChanged also fires when OnInitDialog writes the document's minutes, which
    // SetModifiedFlag ignores until init is done.
    connect(m_pAutoSaveMinutes, &QLineEdit::textChanged, this, [this] { SetModifiedFlag(); });
    connect(m_pAutoLockMinutes, &QLineEdit::textChanged, this, [this] { SetModifiedFlag(); });
    connect(m_pAutoSaveSpin, &CUpDownCtrl::deltaPos, this, [this] { SetModifiedFlag(); });
    connect(m_pAutoLockSpin, &CUpDownCtrl::deltaPos, this, [this] { SetModifiedFlag(); });
}

CGeneralPropGenPage::~CGeneralPropGenPage() {
    // Releases the frame's hold so that a preview still showing when the page is destroyed does
    // not leave the frame's texts held.
    HoldFrameTexts(false);
}

void CGeneralPropGenPage::HoldFrameTexts(bool hold) {
    if (g_pMainFrame != nullptr) {
        g_pMainFrame->HoldLanguageTexts(hold);
    }
}

// Reads leading digits and stops at the first non-digit, then clamps: "07" gives 7, "5x" gives 5,
// "" or "0" gives 1. Once the value passes 99 the loop stops, so a long string cannot overflow;
// "1000" stops at 100 and clamps to 99.
int CGeneralPropGenPage::MinutesFromText(const QString& text) {
    int value = 0;
    for (QChar c : text) {
        if (!c.isDigit() || value > kMaxMinutes) {
            break;
        }
        value = value * 10 + c.digitValue();
    }
    return std::clamp(value, kMinMinutes, kMaxMinutes);
}

void CGeneralPropGenPage::SetModifiedFlag() {
    // Signals fired while OnInitDialog fills the controls are not user edits.
    if (!m_bInitDone) {
        return;
    }
    // Marks the page modified for the sheet; m_bChanged is what OnOK checks before writing
    // anything.
    SetModified(true);
    m_bChanged = true;
}

bool CGeneralPropGenPage::OnInitDialog() {
    CQuorvaneDoc* doc = g_pDoc;
    // Cleared before the base init and before any control is filled, so a fresh opening starts
    // with nothing to write.
    m_bChanged = false;
    CPropertyPage::OnInitDialog();
    // The texts are set before the lists are filled, so the built-in language's name is already
    // the one in force.
    SetTexts();
    m_pPicResize->setChecked(doc->m_bPicResize);
    m_pAutoLock->setChecked(doc->m_bAutoLock);
    m_pAutoSave->setChecked(doc->m_bAutoSave);
    m_pAutoLockMinutes->setText(QString::number(doc->m_nAutoLockMinutes));
    m_pAutoSaveMinutes->setText(QString::number(doc->m_nAutoSaveMinutes));
    // The list has to be filled before FindPrefix looks for the document's language name in it.
    FillLanguages();
    m_pLanguage->setCurrentIndex(FindPrefix(m_pLanguage, doc->m_strLanguageName));
    // The copy that PreviewLanguage(true) puts back on Cancel.
    m_langSnapshot = doc->m_lang;
    m_bPreviewed = false;
    // Auto-lock needs something to lock.
    m_pGrpAutoLock->setEnabled(doc->m_dataLib.isAnythingEncrypted());
    FillSkins();
    m_pSkin->setCurrentIndex(FindPrefix(m_pSkin, doc->m_strSkinName));
    // From here on, every signal of the page's controls counts as an edit.
    m_bInitDone = true;
    return true;
}

void CGeneralPropGenPage::FillLanguages() {
    const CQuorvaneDoc* doc = g_pDoc;
    m_pLanguage->clear();
    // The built-in language carries kBuiltInLanguageData (-2) as item data and each loaded
    // language its index into doc->m_languages, so PreviewLanguage can find the language after
    // sorting has reordered the rows.
    InsertSorted(m_pLanguage, COptions::DefaultLanguageName(), kBuiltInLanguageData);
    for (int i = 0; i < doc->m_languages.getCount(); ++i) {
        InsertSorted(m_pLanguage, CStrConv::ToQ(doc->m_languages[i].name), i);
    }
}

void CGeneralPropGenPage::FillSkins() {
    m_pSkin->clear();
    const QDir dir(CAppFolders::Skins());
    const QStringList files = dir.entryList({QStringLiteral("*.skf")}, QDir::Files, QDir::Name);
    for (const QString& file : files) {
        // Each skin name is its .skf file name without the four-character extension, so "Blue.skf"
        // becomes "Blue"; the no-skin entry is sorted in among them.
        InsertSorted(m_pSkin, file.left(file.size() - 4));
    }
    InsertSorted(m_pSkin, COptions::NoSkinName());
}

void CGeneralPropGenPage::SetLabels() {
    m_pGrpGeneral->setTitle(GetLangText(u"ID_GROUP_GENERAL"));
    m_pLblLanguage->setText(GetLangText(u"ID_STATIC_LANGUAGE"));
    m_pPicResize->setText(GetLangText(u"ID_CHK_PICRESIZE"));
    m_pGrpAutoSave->setTitle(GetLangText(u"ID_GROUP_AUTOSAVE"));
    m_pAutoSave->setText(GetLangText(u"ID_CHK_AUTOSAVE"));
    m_pLblAutoSave->setText(GetLangText(u"ID_STATIC_AUTOSAVE"));
    m_pGrpAutoLock->setTitle(GetLangText(u"ID_GROUP_AUTOLOCK"));
    m_pAutoLock->setText(GetLangText(u"ID_CHK_AUTOLOCK"));
    m_pLblAutoLock->setText(GetLangText(u"ID_STATIC_AUTOLOCK"));
    m_pGrpSkin->setTitle(GetLangText(u"ID_GROUP_SKIN"));
    m_pLblSkin->setText(GetLangText(u"ID_STATIC_CHOOSESKIN"));
}

void CGeneralPropGenPage::SetTexts() {
    // Inside the sheet, SetSheetTexts sets these labels together with the caption, the buttons,
    // the tabs and the other page; outside one only this page's labels are set.
    if (auto* sheet = dynamic_cast<CGeneralPropertiesSheet*>(GetSheet())) {
        sheet->SetSheetTexts();
    } else {
        SetLabels();
    }
    // The skin refresh follows the text changes so it covers the new texts.
    if (g_pSkin != nullptr) {
        g_pSkin->Refresh(0);
    }
}

void CGeneralPropGenPage::PreviewLanguage(bool restore) {
    CQuorvaneDoc* doc = g_pDoc;
    if (restore) {
        // Only a preview changed the tables; the snapshot is what was in force.
        if (!m_bPreviewed) {
            return;
        }
        doc->m_lang = m_langSnapshot;
        m_bPreviewed = false;
        HoldFrameTexts(false);
    } else {
        // No selection means nothing to preview.
        const int entry = m_pLanguage->currentIndex();
        if (entry < 0) {
            return;
        }
        const int data = m_pLanguage->itemData(entry).toInt();
        // Any item data that is not a valid index into m_languages, the built-in -2 included,
        // empties the document's table instead of loading a file.
        if (data == kBuiltInLanguageData || data < 0 || data >= doc->m_languages.getCount()) {
            doc->m_lang.clear();
        } else {
            const DLLanguageInfo& info = doc->m_languages[data];
            doc->m_lang.loadFile(info.path, info.name);
        }
        m_bPreviewed = true;
        // The preview is for this page: the frame shows the language in
        // force until OK applies the new one.
        HoldFrameTexts(true);
    }
    // Both branches end here: the document's table is copied to the global one and the whole
    // sheet's texts are set again from it.
    doc->CopyLanguageToGlobal();
    SetTexts();
}

void CGeneralPropGenPage::OnAutoLock(bool checked) {
    CQuorvaneDoc* doc = g_pDoc;
    // With locked items, changing auto-lock needs the password; when it is refused the box goes
    // back to its previous state with its signals blocked, and the click is not counted as an
    // edit.
    if (doc->m_dataLib.hasLockedItems() && doc->AskPassword() != IDOK) {
        const QSignalBlocker block(m_pAutoLock);
        m_pAutoLock->setChecked(!checked);
        return;
    }
    SetModifiedFlag();
}

// Returns false for any non-empty text. For an empty one it shows the error, writes back the
// minutes the document holds, selects them and returns true; focus is set from the event loop
// after this handling returns, and the QPointer guard skips that if the edit has been deleted by
// then.
bool CGeneralPropGenPage::RefuseEmptyMinutes(QLineEdit* edit, const char16_t* what, int minutes) {
    if (!edit->text().isEmpty()) {
        return false;
    }
    CMessageBox::Show(this, GetLangText(u"STR_ERROR_NOFILL") + QLatin1Char(' ') + GetLangText(what),
                      CMessageBox::AppTitle(), MB_OK | MB_ICONEXCLAMATION);
    edit->setText(QString::number(minutes));
    edit->setSelection(0, 3);
    QPointer<QLineEdit> guard(edit);
    QTimer::singleShot(0, edit, [guard] {
        if (guard != nullptr) {
            guard->setFocus();
        }
    });
    return true;
}

bool CGeneralPropGenPage::OnKillActive() {
    const CQuorvaneDoc* doc = g_pDoc;
    // The auto-save edit is checked first; with both empty only it is refused this time, since ||
    // stops at the first true.
    if (RefuseEmptyMinutes(m_pAutoSaveMinutes, u"STR_AUTOSAVE", doc->m_nAutoSaveMinutes) ||
        RefuseEmptyMinutes(m_pAutoLockMinutes, u"STR_AUTOLOCK", doc->m_nAutoLockMinutes)) {
        return false;
    }
    return CPropertyPage::OnKillActive();
}

void CGeneralPropGenPage::OnOK() {
    // Nothing is written unless an edit was counted after init; a language preview is counted too.
    if (!m_bChanged) {
        return;
    }
    m_bChanged = false;
    SetModified(false);
    CQuorvaneDoc* doc = g_pDoc;
    // Parsed through MinutesFromText, so "0" is stored as 1 and "123" cannot occur past the
    // two-character limit.
    doc->m_nAutoSaveMinutes = MinutesFromText(m_pAutoSaveMinutes->text());
    doc->m_nAutoLockMinutes = MinutesFromText(m_pAutoLockMinutes->text());
    doc->m_bAutoLock = m_pAutoLock->isChecked();
    // Each timer is re-armed right after its flag and minutes are set, so it starts with the new
    // values.
    doc->ArmAutoLockTimer();
    doc->m_bAutoSave = m_pAutoSave->isChecked();
    doc->ArmAutoSaveTimer();
    // An option naming a skin or a language that is gone keeps its value.
    if (m_pSkin->currentIndex() >= 0) {
        doc->m_strSkinName = m_pSkin->currentText();
        doc->ApplySkin();
    }
    doc->m_bPicResize = m_pPicResize->isChecked();
    if (m_pLanguage->currentIndex() >= 0) {
        doc->m_strLanguageName = m_pLanguage->currentText();
    }
    doc->SaveSettings();
    // The hold is released before ApplyLanguage so that the frame takes the new language too.
    HoldFrameTexts(false);
    doc->ApplyLanguage();
    // The snapshot now follows the applied language, so a later Cancel does not bring back the one
    // from opening.
    m_langSnapshot = doc->m_lang;
    m_bPreviewed = false;
}

void CGeneralPropGenPage::OnCancel() {
    // The skin refresh runs first, then the language is restored; the restore does nothing when no
    // preview happened.
    if (g_pSkin != nullptr) {
        g_pSkin->Refresh(0);
    }
    PreviewLanguage(true);
}
