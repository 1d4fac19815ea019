#pragma once
// General page of the options sheet: language (previewed at once), picture
// resize, auto-save and auto-lock with their minutes, skin. OK and Apply
// write the options into the document, re-arm the timers, apply the skin and
// the language and save the options; Cancel brings back the language that
// was in force before a preview.
//
// Controls (object names): "grp1057", "static1009", "combo1008" language,
// "chk1010" picture resize, "grp1030", "chk1026", "static1031", "edit1028",
// "spin1029" auto-save; "grp1036", "chk1032", "static1035", "edit1033",
// "spin1034" auto-lock; "grp1075", "static1077", "combo1076" skin.

#include "CPropertySheet.h"
#include "DLLang.h"

class CUpDownCtrl;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

class CGeneralPropGenPage : public CPropertyPage {
public:
    static constexpr int kMinMinutes = 1;
    static constexpr int kMaxMinutes = 99;
    static constexpr int kBuiltInLanguageData = -2;

    explicit CGeneralPropGenPage(QWidget* parent = nullptr);
    ~CGeneralPropGenPage() override;

    bool OnInitDialog() override;
    bool OnKillActive() override;
    void OnOK() override;
    void OnCancel() override;

    // The whole sheet in the language in force (SetLabels here, the sheet's
    // own texts and its other page), then the skin's refresh.
    void SetTexts();
    // The labels, check boxes and group titles of this page.
    void SetLabels();
    // Loads the language of the selected entry (or, with restore, the one in
    // force at opening) into the document's and the global table. The rest
    // of the program keeps the language in force until OK.
    void PreviewLanguage(bool restore);
    bool IsChanged() const { return m_bChanged; }

    // The minutes an edit's text stands for: its leading digits, kept within
    // 1 to 99 (0 would arm a timer that never pauses).
    static int MinutesFromText(const QString& text);

private:
    void SetModifiedFlag();
    static void HoldFrameTexts(bool hold);
    void OnAutoLock(bool checked);
    bool RefuseEmptyMinutes(QLineEdit* edit, const char16_t* what, int minutes);
    void FillLanguages();
    void FillSkins();

    bool m_bInitDone = false;
    bool m_bChanged = false;
    // The language in force when the sheet opened or was last applied, and
    // whether a preview has replaced it since.
    DLLang m_langSnapshot;
    bool m_bPreviewed = false;

    QGroupBox* m_pGrpGeneral;
    QLabel* m_pLblLanguage;
    QComboBox* m_pLanguage;
    QCheckBox* m_pPicResize;
    QGroupBox* m_pGrpAutoSave;
    QCheckBox* m_pAutoSave;
    QLabel* m_pLblAutoSave;
    QLineEdit* m_pAutoSaveMinutes;
    CUpDownCtrl* m_pAutoSaveSpin;
    QGroupBox* m_pGrpAutoLock;
    QCheckBox* m_pAutoLock;
    QLabel* m_pLblAutoLock;
    QLineEdit* m_pAutoLockMinutes;
    CUpDownCtrl* m_pAutoLockSpin;
    QGroupBox* m_pGrpSkin;
    QLabel* m_pLblSkin;
    QComboBox* m_pSkin;
};
