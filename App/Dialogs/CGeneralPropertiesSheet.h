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
    // The two tab texts from the language table.
    void SetTabCaptions();

    CGeneralPropGenPage m_pageGeneral;
    CGeneralPropColorPage m_pageColor;
};
