#include "CPopupListBox.h"

#include "CComboEx.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

CPopupListBox::CPopupListBox(QWidget* parent) : QListWidget(parent) {
    setObjectName(QStringLiteral("CPopupListBox"));
    setFrameStyle(QFrame::Box | QFrame::Plain); // a one-pixel border, as the row height count allows for
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setMouseTracking(true);
}

void CPopupListBox::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    event->accept();
    if (owner != nullptr && index.isValid() && event->button() == Qt::LeftButton) {
        setCurrentRow(index.row());
        owner->OnPopupAccept();
    }
}

void CPopupListBox::mouseMoveEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (owner != nullptr && index.isValid()) {
        owner->OnPopupHot(index.row());
    }
    event->accept();
}

void CPopupListBox::focusOutEvent(QFocusEvent* event) {
    QListWidget::focusOutEvent(event);
    // A click on the owner moves the focus there first; the owner's press handling closes the list.
    if (owner != nullptr && QApplication::focusWidget() != owner) {
        owner->OnPopupKillFocus();
    }
}

// Enter and Escape act on release; their presses stay here, away from the dialog's buttons. Every
// other key stays here too: a list view passes on an arrow key that finds no row to move to (Down on
// the last row), and the list of fields under the popup would take it and move to another field.
void CPopupListBox::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Escape) {
        QListWidget::keyPressEvent(event);
    }
    event->accept();
}

void CPopupListBox::keyReleaseEvent(QKeyEvent* event) {
    if (owner != nullptr) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            owner->OnPopupAccept();
        } else if (event->key() == Qt::Key_Escape) {
            owner->OnPopupCancel();
        }
    }
    QListWidget::keyReleaseEvent(event);
}
