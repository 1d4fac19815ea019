#pragma once
// A label that behaves like a link: link colour, hover colour and underline
// while the mouse is over it, visited colour once followed, its target as
// tooltip, a hand cursor, and a click that opens the target through the shell
// opener (web, mail or file URLs only; nothing is ever run as a command).
//
// Underline modes: -1 only while hovered (the default), 0 never, 1 always.
// A label made with a text and no URL takes the text as its target.
// GotoURL is also used on its own (help commands) and returns the shell
// opener's result (above 32: opened).

#include "AfxTypes.h"

#include <QLabel>

class CLinkStatic : public QLabel {
public:
    explicit CLinkStatic(const QString& text = QString(), QWidget* parent = nullptr);

    void SetURL(const QString& url);
    QString GetURL() const { return m_strURL; }
    void SetUnderline(int mode);
    int GetUnderline() const { return m_nUnderline; }
    void SetVisited(bool visited = true);
    bool GetVisited() const { return m_bVisited; }
    void SetLinkColour(COLORREF c);
    void SetVisitedColour(COLORREF c);
    void SetHoverColour(COLORREF c);

    // State as drawn now.
    COLORREF CurrentColour() const;
    bool IsUnderlined() const { return font().underline(); }
    bool IsOverControl() const { return m_bOverControl; }

    // A click: opens the target; success marks the label visited, failure
    // beeps and shows the error box.
    void OnClicked();

    static int GotoURL(const QString& url, int showCommand = 5);
    static QString ErrorText(int code);
    static void ReportError(int code);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void SetUnderlinedFont(bool underline);
    void Hover(bool over);

    COLORREF m_linkColour = 0x00EE0000;
    COLORREF m_visitedColour = 0x008B1A55;
    COLORREF m_hoverColour = 0x000000FF;
    bool m_bOverControl = false;
    bool m_bVisited = false;
    int m_nUnderline = -1;
    bool m_bPressed = false;
    QString m_strURL;
};
