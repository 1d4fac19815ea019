#include "CComboEx.h"

#include "CPopupListBox.h"
#include "CSkinDispatch.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

CComboEx::CComboEx(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CComboEx"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setMouseTracking(true);
    // A click gives the focus to the control itself (never to the list under it) before the press
    // arrives; the open list ignores losing the focus to its owner.
    setFocusPolicy(Qt::StrongFocus);
    QWidget::hide();
}

CComboEx::~CComboEx() {
    // The list belongs to our parent; it goes with us.
    delete list;
}

bool CComboEx::Create(QWidget* parent, int nId) {
    setParent(parent);
    setProperty("controlId", nId);
    setGeometry(QRect());
    hide();
    delete list;
    list = new CPopupListBox(parent);
    list->owner = this;
    list->setGeometry(0, 0, 0, 0);
    list->hide();
    if (g_pSkin != nullptr) {
        g_pSkin->SkinWindow(list, 0);
    }
    font = parent != nullptr ? parent->font() : QWidget::font();
    setFont(font);
    list->setFont(font);
    return true;
}

int CComboEx::ItemHeight() const {
    if (list == nullptr || list->count() == 0) {
        return 0;
    }
    return list->sizeHintForRow(0);
}

int CComboEx::AddString(const QString& itemText) {
    if (list == nullptr) {
        return -1;
    }
    list->addItem(itemText);
    listHeight = ItemHeight() * list->count() + 5;
    return list->count() - 1;
}

int CComboEx::SelectString(const QString& newText) {
    text = newText;
    selected = -1;
    const int count = list != nullptr ? list->count() : 0;
    for (int step = 1; step <= count; ++step) {
        const int i = step % count;
        if (list->item(i)->text().startsWith(newText, Qt::CaseInsensitive)) {
            selected = i;
            break;
        }
    }
    if (list != nullptr) {
        list->setCurrentRow(selected);
    }
    update();
    return selected;
}

void CComboEx::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (width() == 0 || height() == 0) {
        return;
    }
    clientRect = rect();
    innerRect = clientRect.adjusted(1, 1, -1, -1);
    textRect = innerRect.adjusted(0, 0, -17, 0);
    // The button's left edge is 16 pixels left of the inner area's right edge.
    const int innerRight = innerRect.x() + innerRect.width();
    buttonRect = QRect(innerRight - 16, innerRect.y(), 16, innerRect.height());
}

void CComboEx::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().brush(QPalette::Base));
    p.setPen(QPen(frameBrush, 1));
    p.drawRect(clientRect.adjusted(0, 0, -1, -1));
    p.setFont(font);
    p.setPen(palette().color(QPalette::Text));
    p.drawText(textRect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);

    const bool pushed = buttonPressed && buttonHot;
    const QRect& b = buttonRect;
    const int left = b.x();
    const int top = b.y();
    const int right = b.x() + b.width(); // exclusive edges, as the drawing is described
    const int bottom = b.y() + b.height();
    const QPalette& pal = palette();
    p.fillRect(b, pal.color(QPalette::Button));
    if (pushed) {
        p.setPen(pal.color(QPalette::Dark));
        p.drawRect(b.adjusted(0, 0, -1, -1));
    } else {
        p.setPen(Qt::white);
        p.drawLine(right - 2, top + 1, left + 1, top + 1);
        p.drawLine(left + 1, top + 1, left + 1, bottom - 2);
        p.setPen(pal.color(QPalette::Dark));
        p.drawLine(left + 1, bottom - 2, right - 2, bottom - 2);
        p.drawLine(right - 2, bottom - 2, right - 2, top);
    }
    int x = left + (right - left) / 2;
    int y = top + (bottom - top) / 2;
    if (pushed) {
        ++x;
        ++y;
    }
    p.setPen(Qt::black);
    p.drawLine(x - 4, y - 1, x + 2, y - 1);
    p.drawLine(x - 3, y, x + 1, y);
    p.drawLine(x - 2, y + 1, x, y + 1);
    p.drawPoint(x - 1, y + 2);
}

void CComboEx::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Hidden as an in-place editor (its row went away, the list scrolled): the open list goes too,
    // without a pick, so that a later Enter cannot change another row.
    if (listShown) {
        CloseList();
    }
    // The focus goes back to the list the control edits, not on along the focus chain (under a window
    // manager it got lost there, and Escape no longer reached the dialog).
    if (hasFocus()) {
        for (QWidget* w = parentWidget(); w != nullptr && !w->isWindow(); w = w->parentWidget()) {
            if (w->focusPolicy() != Qt::NoFocus) {
                w->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
    }
}

namespace {
// The widget a mouse event is for: the receiver itself, or for an event that reaches a window first
// (before Qt picks the widget under the pointer and moves the focus to it) the child under the point.
QWidget* MouseTarget(QObject* watched, const QMouseEvent* event) {
    if (auto* widget = qobject_cast<QWidget*>(watched)) {
        return widget;
    }
    auto* window = qobject_cast<QWindow*>(watched);
    if (window == nullptr) {
        return nullptr;
    }
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->windowHandle() == window) {
            QWidget* child = top->childAt(event->position().toPoint());
            return child != nullptr ? child : top;
        }
    }
    return nullptr;
}
} // namespace

// While the list is open, a press anywhere outside it closes it and does nothing else, as a control
// that captures the mouse would: labels and the dialog's background take no focus, so the list's
// losing the focus does not cover them, and a press on another control must not move the focus there
// first. The press and its release are kept from their window.
bool CComboEx::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
        type != QEvent::MouseButtonRelease) {
        return QWidget::eventFilter(watched, event);
    }
    QWidget* target = MouseTarget(watched, static_cast<QMouseEvent*>(event));
    if (target == nullptr) {
        return false;
    }
    if (type == QEvent::MouseButtonRelease) {
        if (!swallowRelease) {
            return false;
        }
        swallowRelease = false;
        if (!listShown) {
            qApp->removeEventFilter(this);
        }
        return true;
    }
    if (!listShown || (list != nullptr && (target == list || list->isAncestorOf(target)))) {
        return false;
    }
    swallowRelease = true;
    CloseList();
    buttonPressed = false;
    buttonHot = true;
    update(buttonRect);
    return true;
}

void CComboEx::OpenList() {
    if (list == nullptr || parentWidget() == nullptr) {
        return;
    }
    buttonPressed = true;
    listShown = true;
    update(buttonRect);
    // The rows' height as the list draws them now: its style and font may have changed since the
    // strings were added (a skin, the first polish), and a list short of a few pixels shows a scroll bar.
    list->ensurePolished();
    listHeight = ItemHeight() * list->count() + 5;
    const QRect r = geometry(); // in the parent's client coordinates
    const int parentHeight = parentWidget()->height();
    const int bottom = r.y() + r.height();
    if (bottom + 1 + listHeight < parentHeight) {
        list->setGeometry(r.x(), bottom + 1, r.width(), listHeight);
        listAbove = false;
    } else {
        const int listTop = r.y() + 2 - listHeight;
        list->setGeometry(r.x(), listTop, r.width(), r.y() - listTop);
        listAbove = true;
    }
    lastHot = -1;
    list->setCurrentRow(selected);
    list->show();
    list->raise();
    list->setFocus(Qt::PopupFocusReason);
    qApp->installEventFilter(this);
}

void CComboEx::CloseList() {
    listShown = false;
    if (!swallowRelease) {
        qApp->removeEventFilter(this);
    }
    if (list != nullptr) {
        list->hide();
    }
    if (isVisible()) {
        setFocus(Qt::PopupFocusReason);
    }
}

void CComboEx::TakeSelection(int index) {
    if (list == nullptr || index < 0 || index >= list->count()) {
        return;
    }
    selected = index;
    text = list->item(index)->text();
    update();
    emit selChange(kNotifyId);
}

void CComboEx::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    if (!listShown) {
        if (!buttonRect.contains(pos) && !textRect.contains(pos)) {
            event->accept();
            return;
        }
        OpenList();
        return;
    }
    // A press on the control while the list is open closes it (a pick is a click in the list itself).
    CloseList();
}

// The second press of a double click has already come as a press: the extra event would open the list
// again.
void CComboEx::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}

// Mouse events end here: the parent (a list's viewport) must not take them for its own clicks.
void CComboEx::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    buttonPressed = false;
    buttonHot = true;
    update(buttonRect);
}

void CComboEx::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (buttonPressed) {
        const bool hot = buttonRect.contains(pos);
        if (hot != buttonHot) {
            buttonHot = hot;
            update(buttonRect);
        }
    }
    event->accept();
}

// Enter and Escape act on release; their presses must not reach the dialog (its default button or its
// Cancel). No key goes on to the parent either: the list of fields under the control would move to
// another field while the control still edits this one.
void CComboEx::keyPressEvent(QKeyEvent* event) {
    event->accept();
}

void CComboEx::keyReleaseEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        hide();
    } else if (key == Qt::Key_Down && !listShown) {
        OpenList();
    }
    QWidget::keyReleaseEvent(event);
}

void CComboEx::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    if (!listShown) {
        hide();
    }
}

void CComboEx::OnPopupKillFocus() {
    if (listShown) {
        CloseList();
    }
}

void CComboEx::OnPopupCancel() {
    CloseList();
}

void CComboEx::OnPopupHot(int row) {
    if (list == nullptr || row < 0 || row == lastHot) {
        return;
    }
    lastHot = row;
    list->setCurrentRow(row);
    if (g_pSkin != nullptr) {
        g_pSkin->UpdateWindowSkin(list);
    }
}

void CComboEx::OnPopupAccept() {
    if (!listShown) {
        return;
    }
    const int row = list != nullptr ? list->currentRow() : -1;
    CloseList();
    TakeSelection(row);
}
