#include "CItemPropertiesSheet.h"

#include "LangText.h"

#include <QPushButton>

CItemPropertiesSheet::CItemPropertiesSheet(CQuorvaneDoc& doc, int itemId, const QString& caption,
                                           QWidget* parent)
    : CPropertySheet(caption, parent), m_optPage(doc, itemId), m_sndPage(doc, itemId) {
    setObjectName(QStringLiteral("CItemPropertiesSheet"));
    AddPage(&m_optPage, QStringLiteral("Options"));
    AddPage(&m_sndPage, QStringLiteral("Sound"));
}

CItemPropertiesSheet::~CItemPropertiesSheet() {
    DetachPages();
}

bool CItemPropertiesSheet::OnInitDialog() {
    // Like a standard sheet's, OK and Cancel answer to Enter and Escape and
    // leave every Alt+letter to the pages and to Apply.
    OKButton()->setText(GetLangText(u"ID_BTN_OK").remove(QLatin1Char('&')));
    CancelButton()->setText(GetLangText(u"ID_BTN_CANCEL").remove(QLatin1Char('&')));
    ApplyButton()->setText(GetLangText(u"ID_BTN_APPLY"));
    SetPageTitle(0, GetLangText(u"STR_CAPTION_OPTPROP"));
    SetPageTitle(1, GetLangText(u"STR_CAPTION_SNDPROP"));
    return CPropertySheet::OnInitDialog();
}
