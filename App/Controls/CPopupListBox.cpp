#include "CPopupListBox.h"

#include "CComboEx.h"

#include <QKeyEvent>

CPopupListBox::CPopupListBox(QWidget* parent) : QListWidget(parent) {
    setObjectName(QStringLiteral("CPopupListBox"));
    setFrameShape(QFrame::Box);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
}

void CPopupListBox::focusOutEvent(QFocusEvent* event) {
    QListWidget::focusOutEvent(event);
    if (owner != nullptr) {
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
