#pragma once
// A check box whose text wraps onto several lines (a QCheckBox keeps its
// text on one line, which would force long sentences to widen a dialog).
// The box itself is Box(); a click on the text toggles it like a click on
// the box, and the text's mnemonic gives the box the focus.

#include <QWidget>

class QCheckBox;
class QLabel;

class CWrapCheckBox : public QWidget {
public:
    explicit CWrapCheckBox(QWidget* parent = nullptr);

    QCheckBox* Box() const { return m_pBox; }
    QLabel* Label() const { return m_pLabel; }
    void setText(const QString& text);
    QString text() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCheckBox* m_pBox;
    QLabel* m_pLabel;
};
