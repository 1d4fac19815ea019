#pragma once
// The options sheet: the General page and the Colours page.
//
//     CGeneralPropertiesSheet sheet(GetLangText(u"STR_CAPTION_OPTIONS"), frame, 0);
//     sheet.DoModal();

#include "CGeneralPropColorPage.h"
#include "CGeneralPropGenPage.h"
#include "CPropertySheet.h"

class CGeneralPropertiesSheet : public CPropertySheet {
public:
    CGeneralPropertiesSheet(const QString& caption, QWidget* parent = nullptr, int selectPage = 0);
    ~CGeneralPropertiesSheet() override;

    bool OnInitDialog() override;
    // The tab texts and the OK and Cancel buttons from the language table
    // (also while the General page previews a language). The language
    // files have no text for Apply: it keeps the built-in "&Apply".
    void SetSheetTexts();

    CGeneralPropGenPage m_pageGeneral;
    CGeneralPropColorPage m_pageColor;
};
