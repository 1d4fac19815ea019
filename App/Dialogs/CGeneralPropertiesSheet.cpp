#include "CGeneralPropertiesSheet.h"

#include "LangText.h"

CGeneralPropertiesSheet::CGeneralPropertiesSheet(const QString& caption, QWidget* parent, int selectPage)
    : CPropertySheet(caption, parent, selectPage) {
    setObjectName(QStringLiteral("CGeneralPropertiesSheet"));
    AddPage(&m_pageGeneral, QString());
    AddPage(&m_pageColor, QString());
}

CGeneralPropertiesSheet::~CGeneralPropertiesSheet() {
    DetachPages();
}

bool CGeneralPropertiesSheet::OnInitDialog() {
    CPropertySheet::OnInitDialog();
    SetTabCaptions();
    return true;
}

void CGeneralPropertiesSheet::SetTabCaptions() {
    SetPageTitle(0, GetLangText(u"STR_CAPTION_GENERAL"));
    SetPageTitle(1, GetLangText(u"STR_CAPTION_COLOR"));
}
