#pragma once
// Two small arrow buttons beside a digits-only edit (the buddy) that step
// the number in the edit within a range; the Up and Down keys in the edit
// step it too. An edit that holds no number steps from the range's low end.
// deltaPos is emitted for every step, after the edit holds the new number.

#include <QWidget>

class QLineEdit;
class QToolButton;

class CUpDownCtrl : public QWidget {
    Q_OBJECT
public:
    CUpDownCtrl(QLineEdit* buddy, QWidget* parent = nullptr);

    void SetRange(int lower, int upper);
    QLineEdit* GetBuddy() const { return m_pBuddy; }
    // Steps as one click would (+1 up, -1 down).
    void Step(int delta);

Q_SIGNALS:
    void deltaPos(int delta);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_pBuddy;
    QToolButton* m_pUp;
    QToolButton* m_pDown;
    int m_nLower = 0;
    int m_nUpper = 100;
};
