/*
 * Wraps a dialog's content layout in an outer grid whose cell minimums come from dialog units, and
 * builds a right-aligned row of buttons with minimum sizes in dialog units.
 */
#include "CDialogLayout.h"

#include "CDialogUnits.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QWidget>

namespace CDialogLayout {
void Install(QWidget* window, QLayout* content, const CDialogUnits& du, int cxDu, int cyDu) {
    auto* outer = new QGridLayout(window);
    const QMargins m = outer->contentsMargins();
    outer->addLayout(content, 0, 0);
    // The grid's own margins are taken off so the whole client area, margins included, comes to at
    // least cxDu by cyDu units, while larger content still widens the cell.
    outer->setColumnMinimumWidth(0, du.ToPixelsX(cxDu) - m.left() - m.right());
    outer->setRowMinimumHeight(0, du.ToPixelsY(cyDu) - m.top() - m.bottom());
}

QHBoxLayout* ButtonRow(const CDialogUnits& du, std::initializer_list<QPushButton*> buttons) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (QPushButton* b : buttons) {
        b->setMinimumSize(du.ToPixelsX(40), du.ToPixelsY(14));
        row->addWidget(b);
    }
    return row;
}
} // namespace CDialogLayout
