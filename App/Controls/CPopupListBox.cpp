#include "CPopupListBox.h"

#include "CComboEx.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

CPopupListBox::CPopupListBox(QWidget* parent) : QListWidget(parent) {
    setObjectName(QStringLiteral("CPopupListBox"));
    setFrameShape(QFrame::Box);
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

// Enter and Escape act on release; their presses stay here, away from the dialog's buttons.
void CPopupListBox::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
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
