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
    // The caption, the tab texts, the OK, Cancel and Apply buttons and both
    // pages' texts from the language table: at opening, before the sheet is
    // shown, so that it takes the size its largest page needs and keeps it
    // from page to page; and while the General page previews a language, so
    // that the whole open sheet shows it.
    void SetSheetTexts();

    CGeneralPropGenPage m_pageGeneral;
    CGeneralPropColorPage m_pageColor;
};
