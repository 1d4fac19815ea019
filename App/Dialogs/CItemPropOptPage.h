#pragma once
// Options page of the item properties: name, icon, background colour, label
// and value fonts (with their colours) and protection. The three buttons
// preview the item's look: the background button in the background colour,
// the font buttons with "<face> <size>" in their font and colour on it.
// Nothing reaches the item before OK or Apply, and only when something on
// the page changed.
//
// Controls (object names): "static1099" + "edit1003" name, "static1104" +
// "btn1058" background, "static1107" + "btn1072" label font, "static1108" +
// "btn1074" value font, "chk1071" protect (a CWrapCheckBox), "static1109" +
// "icon1008" icon.

#include "AfxTypes.h"
#include "CFontColorDlg.h"
#include "CPropertySheet.h"
#include "DLFont.h"
#include "LangText.h"

#include <QPointer>

class CColorPopupWnd;
class CQuorvaneDoc;
class CTipButton;
class CTipStatic;
class CWrapCheckBox;
class QLabel;
class QLineEdit;

class CItemPropOptPage : public CPropertyPage {
public:
    CItemPropOptPage(CQuorvaneDoc& doc, int itemId);
    ~CItemPropOptPage() override;

    bool OnInitDialog() override;
    bool OnKillActive() override;
    void OnOK() override;

    // State, for the sheet's tests.
    COLORREF GetBackground() const { return m_clrBackground; }
    const DLFont& GetLabelFont() const { return m_labelFont; }
    const DLFont& GetValueFont() const { return m_valueFont; }
    int GetIcon() const { return m_nIcon; }
    CColorPopupWnd* GetPopup() const;
    static QString FontCaption(const DLFont& font); // "<face> <size>"

private:
    void OnBackground();
    void OnFont(bool label);
    void OnProtect();
    void OnIcon();
    void Redraw();

    CQuorvaneDoc& m_doc;
    int m_nItemId;
    FontDlgTexts m_texts;
    DLFont m_labelFont;
    DLFont m_valueFont;
    COLORREF m_clrBackground = 0;
    int m_nIcon = 0;
    QPointer<CColorPopupWnd> m_popup;

    QLabel* m_pLblName;
    QLineEdit* m_pName;
    QLabel* m_pLblBackground;
    CTipButton* m_pBackground;
    QLabel* m_pLblLabelFont;
    CTipButton* m_pLabelFont;
    QLabel* m_pLblValueFont;
    CTipButton* m_pValueFont;
    CWrapCheckBox* m_pProtect;
    QLabel* m_pLblIcon;
    CTipStatic* m_pIcon;
};
