/*
 * Options sheet that holds the General and Colours pages as members and adds them as tabs 0 and 1,
 * the indexes SetSheetTexts uses for their titles. Every visible text is set from the language
 * table after the base init, and layouts are invalidated so sizes follow the new texts; the
 * destructor detaches both pages before the member pages are destroyed.
 */
#include "CGeneralPropertiesSheet.h"

#include "LangText.h"

#include <QPushButton>

CGeneralPropertiesSheet::CGeneralPropertiesSheet(const QString& caption, QWidget* parent, int selectPage)
    : CPropertySheet(caption, parent, selectPage) {
    setObjectName(QStringLiteral("CGeneralPropertiesSheet"));
    // Empty titles here; SetSheetTexts fills them from the language table.
    AddPage(&m_pageGeneral, QString());
    AddPage(&m_pageColor, QString());
}

CGeneralPropertiesSheet::~CGeneralPropertiesSheet() {
    DetachPages();
}

bool CGeneralPropertiesSheet::OnInitDialog() {
    CPropertySheet::OnInitDialog();
    SetSheetTexts();
    return true;
}

void CGeneralPropertiesSheet::SetSheetTexts() {
    setWindowTitle(GetLangText(u"STR_CAPTION_OPTIONS"));
    // Like a standard sheet's, OK and Cancel answer to Enter and Escape and
    // leave every Alt+letter to the pages and to Apply.
    OKButton()->setText(GetLangText(u"ID_BTN_OK").remove(QLatin1Char('&')));
    CancelButton()->setText(GetLangText(u"ID_BTN_CANCEL").remove(QLatin1Char('&')));
    ApplyButton()->setText(GetLangText(u"ID_BTN_APPLY"));
    SetPageTitle(0, GetLangText(u"STR_CAPTION_GENERAL"));
    SetPageTitle(1, GetLangText(u"STR_CAPTION_COLOR"));
    m_pageGeneral.SetLabels();
    m_pageColor.SetTexts();
    // Both pages' layouts are invalidated after their texts change, so their sizes are computed
    // again from the new strings.
    m_pageGeneral.InvalidateLayouts();
    m_pageColor.InvalidateLayouts();
}
