#pragma once
// Drop-down colour chooser under (or above) a colour button: a grid of 40
// named colours, an optional text cell on top for a default colour and an
// optional text cell at the bottom that opens the colour dialog.
//
//     auto* popup = new CColorPopupWnd(button->rect().translated(button->mapToGlobal(QPoint())),
//                                      current, automatic, this, texts[1], texts[2]);
//     connect(popup, &CColorPopupWnd::selChange, this, ...);     // live preview
//     connect(popup, &CColorPopupWnd::selEndOk, this, ...);      // accepted colour
//     connect(popup, &CColorPopupWnd::selEndCancel, this, ...);  // the opening colour
//
// Connect right after construction: the popup is shown at once but reports
// only on user input. It ends exactly once, with selEndOk or selEndCancel,
// and then deletes itself (deleteLater); do not use it after the ending.
// Every colour it reports is a plain 0x00BBGGRR value.
//
// Cells are numbered 0..39 for colours, kCustomCell and kDefaultCell for the
// two text cells, kNoCell for none.

#include "AfxTypes.h"

#include <QRect>
#include <QString>
#include <QWidget>

class CColorPopupWnd : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColourCount = 40;
    static constexpr int kColumns = 8;
    static constexpr int kRows = 5;
    static constexpr int kCellSize = 18;
    static constexpr int kMargin = 2;
    static constexpr int kNoCell = -1;
    static constexpr int kCustomCell = -2;
    static constexpr int kDefaultCell = -3;

    struct NamedColour {
        COLORREF colour;
        const char* name;
    };
    static const NamedColour kPopupColors[kColourCount];

    // anchor: the colour button's rectangle in screen coordinates. The popup
    // opens below it, or above it when there is no room below, and is kept
    // on the screen. An empty text leaves that text cell out.
    CColorPopupWnd(const QRect& anchor, COLORREF colour, COLORREF defaultColour, QWidget* owner,
                   const QString& defaultText, const QString& customText);
    ~CColorPopupWnd() override;

    int GetCurrent() const { return m_nCurrent; }
    int GetChosen() const { return m_nChosen; }
    COLORREF GetColour() const { return m_colour; }
    bool HasDefaultCell() const { return !m_strDefaultText.isEmpty(); }
    bool HasCustomCell() const { return !m_strCustomText.isEmpty(); }
    bool IsEnded() const { return m_bEnded; }
    // Client rectangle of a cell (empty for kNoCell or a missing text cell).
    QRect CellRect(int cell) const;
    // The cell at a client point, kNoCell when none.
    int CellAt(const QPoint& pos) const;
    // The cell that a key press moves to from a cell (pure, for the table).
    int NextCell(int from, int key) const;

    // Ends the popup as the user would: accept the current cell or cancel.
    void Accept();
    void Cancel();

Q_SIGNALS:
    void selChange(COLORREF colour);
    void selEndOk(COLORREF colour);
    void selEndCancel(COLORREF colour);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void Layout(const QRect& anchor);
    void ChangeCurrent(int cell);
    void End(bool accept);
    void DrawCell(class QPainter& p, int cell) const;
    static int LastCell() { return kColourCount - 1; }

    QString m_strDefaultText;
    QString m_strCustomText;
    QRect m_rcDefault;
    QRect m_rcCustom;
    int m_nGridTop = kMargin;
    int m_nCurrent = kNoCell;
    int m_nChosen = kNoCell;
    COLORREF m_initialColour;
    COLORREF m_colour;
    COLORREF m_defaultColour;
    bool m_bEnded = false;
    bool m_bInColourDialog = false;
};
