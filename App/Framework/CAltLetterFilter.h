#pragma once
// Alt with a letter is a mnemonic or nothing: it never types its letter.
// Qt hands an Alt+letter that no mnemonic took (a disabled control's, or a
// letter no control has) to the focused edit as text, so Alt+P meant for a
// greyed-out check box would replace a selected name with "p". Installed on
// the application, the filter drops such key presses before an edit sees
// them. AltGr characters (@, €, {) come without the Alt modifier and pass.

#include <QObject>

class CAltLetterFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
};
