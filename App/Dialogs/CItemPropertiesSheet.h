#pragma once
// The item properties: an Options page and a Sound page over one item,
// found by id whenever a page reads or writes it.
//
//     CItemPropertiesSheet sheet(doc, itemId, caption, parent);
//     sheet.DoModal();

#include "CItemPropOptPage.h"
#include "CItemPropSndPage.h"
#include "CPropertySheet.h"

class CItemPropertiesSheet : public CPropertySheet {
public:
    CItemPropertiesSheet(CQuorvaneDoc& doc, int itemId, const QString& caption, QWidget* parent = nullptr);

    ~CItemPropertiesSheet() override;
    bool OnInitDialog() override;

    CItemPropOptPage m_optPage;
    CItemPropSndPage m_sndPage;
};
