#pragma once
// Lays a dialog (or property page) out from its content layout with a
// minimum client size given in dialog units. The minimum only adds to what
// the content asks for: a longer translation or a larger font still gets
// its room, where a fixed minimum size on the window would override it.
//
//     auto* content = new QVBoxLayout;   // no parent
//     ... fill content ...
//     CDialogLayout::Install(this, content, DialogUnits(), 178, 119);

#include <initializer_list>

class CDialogUnits;
class QHBoxLayout;
class QLayout;
class QPushButton;
class QWidget;

namespace CDialogLayout {
void Install(QWidget* window, QLayout* content, const CDialogUnits& du, int cxDu, int cyDu);
// A row of buttons on the right, each at least 40 x 14 dialog units and as
// wide as its text asks.
QHBoxLayout* ButtonRow(const CDialogUnits& du, std::initializer_list<QPushButton*> buttons);
} // namespace CDialogLayout
