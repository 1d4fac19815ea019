#pragma once
// A flat push button (the password dialogs' OK and Cancel): no frame until
// it is pressed. Fusion draws a flat button's focus nowhere, so a button
// reached with Tab looked like the others and Enter pressed a button the
// user could not see; this one draws the style's focus frame while it has
// the focus.

#include <QPushButton>

class CFlatButton : public QPushButton {
public:
    explicit CFlatButton(QWidget* parent = nullptr);
    explicit CFlatButton(const QString& text, QWidget* parent = nullptr);

    // Draws the style's focus frame over a flat button that has the focus;
    // flat buttons of other classes (the item panes' bars) call it too.
    static void PaintFocus(QPushButton& button);

protected:
    void paintEvent(QPaintEvent* e) override;
};
