#include "CDialogLayout.h"

#include "CDialogUnits.h"

#include <QGridLayout>
#include <QWidget>

namespace CDialogLayout {
void Install(QWidget* window, QLayout* content, const CDialogUnits& du, int cxDu, int cyDu) {
    auto* outer = new QGridLayout(window);
    const QMargins m = outer->contentsMargins();
    outer->addLayout(content, 0, 0);
    outer->setColumnMinimumWidth(0, du.ToPixelsX(cxDu) - m.left() - m.right());
    outer->setRowMinimumHeight(0, du.ToPixelsY(cyDu) - m.top() - m.bottom());
}
} // namespace CDialogLayout
