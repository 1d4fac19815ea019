#pragma once
// Colours page of the options sheet: the six display colours and the two
// predefined item fonts, picked per entry of a list through the colour
// popup and the font dialog, with a preview. The page works on a copy; OK
// and Apply write it into the document, recolour the panes and save the
// options; Cancel drops it.
//
// Controls (object names): "list1025" entries, "grp1055", "static1056",
// "static1138" preview, "static1041", "btn1040" text colour, "static1043",
// "btn1042" background colour, "static1044", "btn1045" font, "btn3" reset.

#include "AfxTypes.h"
#include "CColorPopupWnd.h"
#include "COptions.h"
#include "CPropertySheet.h"
#include "LangText.h"

#include <QPointer>

class CTipButton;
class QGroupBox;
class QLabel;
class QListWidget;

class CGeneralPropColorPage : public CPropertyPage {
public:
    // Entry numbers (a row's item data).
    enum Entry : int {
        kBackground = 1,
        kTextEncrypted = 2,
        kTextItem = 3,
        kTextCategory = 4,
        kSelection = 5,
        kValueFont = 7,
        kLabelFont = 8,
        kItemBackground = 9
    };
    // Which swatch the open popup edits.
    enum PopupMode : int { kPopupBackground = 1, kPopupText = 2 };

    explicit CGeneralPropColorPage(QWidget* parent = nullptr);
    ~CGeneralPropColorPage() override;

    bool OnInitDialog() override;
    bool OnSetActive() override;
    void OnOK() override;

    // The labels, buttons, tooltips, list entries and the texts of the font
    // dialog and the colour popup in the language in force, the list as wide
    // as its longest entry. The sheet calls it whenever its texts change,
    // also before this page is first shown, so that the sheet is as wide as
    // this page needs from the start and keeps its size when the user turns
    // to this page. Activation fills the list again and selects its first
    // row.
    void SetTexts();

    // Selects the row of an entry, as a click would.
    void SelectEntry(int entry);
    int GetCurrentEntry() const { return m_nCurrent; }
    COLORREF GetTextSwatch() const { return m_clrTextSwatch; }
    COLORREF GetBackgroundSwatch() const { return m_clrBgSwatch; }
    QString GetPreviewText() const;
    CColorPopupWnd* GetPopup() const { return m_popup.data(); }
    bool IsChanged() const { return m_bChanged; }

    void OnBackgroundColor();
    void OnTextColor();
    void OnFont();
    void OnResetColors();

private:
    struct Colours {
        COLORREF background = 0;
        COLORREF selection = 0;
        COLORREF textEncrypted = 0;
        COLORREF textItem = 0;
        COLORREF textCategory = 0;
        COLORREF itemBackground = 0;
        COptions::Font value;
        COptions::Font label;
    };
    static Colours FromOptions(const COptions& o);

    void SetModifiedFlag();
    void FillList();
    void OnEntrySelected(int entry, bool enable);
    void OpenPopup(int mode);
    void ApplyColor(COLORREF colour, bool repaint);
    void ShowColours();
    COptions::Font* EntryFont();

    bool m_bChanged = false;
    Colours m_c;
    int m_nCurrent = kBackground;
    int m_nPopupMode = kPopupBackground;
    COLORREF m_clrTextSwatch = 0;
    COLORREF m_clrBgSwatch = 0;
    FontDlgTexts m_fontTexts;
    QPointer<CColorPopupWnd> m_popup;

    QListWidget* m_pList;
    QGroupBox* m_pGroup;
    QLabel* m_pLblPreview;
    QLabel* m_pPreview;
    QLabel* m_pLblText;
    CTipButton* m_pText;
    QLabel* m_pLblBg;
    CTipButton* m_pBg;
    QLabel* m_pLblFont;
    CTipButton* m_pFont;
    CTipButton* m_pReset;
};
