#pragma once
// The read-only field form of the item view: one row per field of the
// current item's form, a label with the field's name and a read-only control
// with the value, in the document's label placement. Built once per display
// from the item; only positions change afterwards.

#include "CFieldFormBase.h"

#include <QString>

#include <vector>

class CItemFieldsShowDlg : public CFieldFormBase {
public:
    CItemFieldsShowDlg(CViewItem* view, QWidget* parent);
    ~CItemFieldsShowDlg() override;

    struct RowControls {
        QWidget* label = nullptr;
        QWidget* value = nullptr;
        QString text; // the shown value, line ends as "\n"
    };
    const std::vector<RowControls>& Controls() const { return m_controls; }

    // Wrapped lines of a text in a font at a width (at least 1).
    static int CountLines(const QString& text, const QFont& font, int width);

protected:
    FieldLayout::Result ComputeLayout(const FieldLayout::Geometry& g) override;
    void ApplyLayout(const FieldLayout::Result& r, bool first) override;

private:
    void CreateFieldControls();
    std::vector<RowControls> m_controls;
};
