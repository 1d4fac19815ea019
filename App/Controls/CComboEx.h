#pragma once
// A drop-down list drawn by the program: a framed text area with a small
// arrow button and a CPopupListBox that opens below the control, or above it
// when there is no room below inside the parent. Used as an in-place editor:
// its owner places and shows it; it hides itself on Enter, on Escape and on
// losing the focus while the list is closed.
//
//     m_typeCombo.Create(list->viewport(), 1234);
//     m_typeCombo.AddString(...);
//     connect(&m_typeCombo, &CComboEx::selChange, ...);   // a pick from the list
//
// A pick (a click on a row of the open list or Enter in it) emits selChange
// with the fixed notification id 1045, whatever the control's own id is;
// Escape, a click anywhere outside the list (the click does nothing else),
// the list losing the focus or the control being hidden close it without
// one. Keys never reach the parent. The pointer over the open list selects
// the row under it.

#include <QBrush>
#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

class CPopupListBox;

class CComboEx : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNotifyId = 1045;

    explicit CComboEx(QWidget* parent = nullptr);
    ~CComboEx() override;

    // Makes the control a hidden child of parent with an empty rectangle (the
    // caller places it) and its list a hidden child of the same parent.
    bool Create(QWidget* parent, int nId);
    // Appends; the new item's index.
    int AddString(const QString& text);
    // Shows text; selects the first item that begins with it, ignoring case,
    // searching from the second item round to the first; -1 when none does.
    int SelectString(const QString& text);
    int GetCurSel() const { return selected; }
    QString GetText() const { return text; }
    int GetListHeight() const { return listHeight; }
    bool IsListShown() const { return listShown; }
    bool IsListAbove() const { return listAbove; }
    CPopupListBox* GetList() const { return list; }
    QRect GetButtonRect() const { return buttonRect; }
    QRect GetTextRect() const { return textRect; }

    // From the list.
    void OnPopupKillFocus();
    void OnPopupCancel();
    void OnPopupAccept();
    // The pointer moved over a row of the open list: it becomes the list's selection.
    void OnPopupHot(int row);

Q_SIGNALS:
    void selChange(int nNotifyId);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OpenList();
    void CloseList();
    void TakeSelection(int index);
    int ItemHeight() const;

    bool listAbove = false;
    int listHeight = 5;
    int lastHot = -1;
    QFont font;
    QBrush frameBrush{Qt::black};
    QString text;
    int selected = 0;
    bool listShown = false;
    bool buttonHot = true;
    bool buttonPressed = false;
    bool swallowRelease = false; // the press that closed the list came from outside it
    QRect textRect, buttonRect, innerRect, clientRect;
    CPopupListBox* list = nullptr;
};
