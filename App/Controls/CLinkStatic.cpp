#include "CLinkStatic.h"

#include "CColorRef.h"
#include "CMessageBox.h"
#include "CShellOpener.h"

#include <QMouseEvent>
#include <QPainter>

CLinkStatic::CLinkStatic(const QString& text, QWidget* parent) : QLabel(text, parent) {
    m_strURL = text;
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
    SetUnderlinedFont(false);
    setToolTip(m_strURL);
}

void CLinkStatic::SetURL(const QString& url) {
    m_strURL = url;
    setToolTip(url);
    if (text().isEmpty()) {
        setText(url);
    }
}

void CLinkStatic::SetUnderlinedFont(bool underline) {
    QFont f = font();
    if (f.underline() != underline) {
        f.setUnderline(underline);
        setFont(f);
    }
}

void CLinkStatic::SetUnderline(int mode) {
    if (mode != m_nUnderline) {
        SetUnderlinedFont(mode == 1 || (mode == -1 && m_bOverControl));
        update();
    }
    m_nUnderline = mode;
}

void CLinkStatic::SetVisited(bool visited) {
    m_bVisited = visited;
    update();
}

void CLinkStatic::SetLinkColour(COLORREF c) {
    m_linkColour = c;
    update();
}

void CLinkStatic::SetVisitedColour(COLORREF c) {
    m_visitedColour = c;
    update();
}

void CLinkStatic::SetHoverColour(COLORREF c) {
    m_hoverColour = c;
    update();
}

COLORREF CLinkStatic::CurrentColour() const {
    if (m_bOverControl) {
        return m_hoverColour;
    }
    return m_bVisited ? m_visitedColour : m_linkColour;
}

void CLinkStatic::Hover(bool over) {
    if (over == m_bOverControl) {
        return;
    }
    m_bOverControl = over;
    if (m_nUnderline == -1) {
        SetUnderlinedFont(over);
    }
    update();
}

void CLinkStatic::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    p.setPen(CColorRef::ToQColor(CurrentColour()));
    int flags = static_cast<int>(alignment());
    if (wordWrap()) {
        flags |= Qt::TextWordWrap;
    }
    p.drawText(contentsRect(), flags, text());
}

void CLinkStatic::enterEvent(QEnterEvent* event) {
    Hover(true);
    QLabel::enterEvent(event);
}

void CLinkStatic::mouseMoveEvent(QMouseEvent* event) {
    Hover(rect().contains(event->position().toPoint()));
    QLabel::mouseMoveEvent(event);
}

void CLinkStatic::leaveEvent(QEvent* event) {
    Hover(false);
    QLabel::leaveEvent(event);
}

void CLinkStatic::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_bPressed = true;
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void CLinkStatic::mouseReleaseEvent(QMouseEvent* event) {
    const bool wasPressed = m_bPressed;
    m_bPressed = false;
    if (event->button() == Qt::LeftButton && wasPressed && rect().contains(event->position().toPoint())) {
        event->accept();
        OnClicked();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void CLinkStatic::OnClicked() {
    Hover(false);
    const int result = GotoURL(m_strURL);
    if (result > 32) {
        SetVisited(true);
    } else {
        CMessageBox::MessageBeep(MB_ICONEXCLAMATION);
        ReportError(result);
    }
}

int CLinkStatic::GotoURL(const QString& url, int) {
    return CShellOpener::Open(url);
}

QString CLinkStatic::ErrorText(int code) {
    switch (code) {
    case 0:
        return QStringLiteral("The operating system is out\nof memory or resources.");
    case 2:
        return QStringLiteral("The specified file was not found.");
    case 3:
        return QStringLiteral("The specified path was not found.");
    case 5:
        return QStringLiteral("The operating system denied\naccess to the specified file.");
    case 8:
        return QStringLiteral("There was not enough memory to complete the operation.");
    case 11:
        return QStringLiteral("The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).");
    case 26:
        return QStringLiteral("A sharing violation occurred. ");
    case 27:
        return QStringLiteral("The filename association is\nincomplete or invalid.");
    case 28:
        return QStringLiteral("The DDE transaction could not\nbe completed because the request timed out.");
    case 29:
        return QStringLiteral("The DDE transaction failed.");
    case 30:
        return QStringLiteral(
            "The DDE transaction could not\nbe completed because other DDE transactions\nwere being "
            "processed.");
    case 31:
        return QStringLiteral("There is no application associated\nwith the given filename extension.");
    case 32:
        return QStringLiteral("The specified dynamic-link library was not found.");
    default:
        return QStringLiteral("Unknown Error (%1) occurred.").arg(code);
    }
}

void CLinkStatic::ReportError(int code) {
    CMessageBox::AfxMessageBox(QStringLiteral("Unable to open hyperlink:\n\n") + ErrorText(code),
                               MB_ICONEXCLAMATION | MB_OK);
}
