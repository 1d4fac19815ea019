#include "CNotifyListCtrl.h"

#include <QHeaderView>
#include <QKeyEvent>

CNotifyListCtrl::CNotifyListCtrl(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
}

void CNotifyListCtrl::scrollContentsBy(int dx, int dy) {
    QTreeWidget::scrollContentsBy(dx, dy);
    if (dx != 0) {
        header()->viewport()->update();
    }
    Q_EMIT listScrolled();
}

void CNotifyListCtrl::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Menu && !event->isAutoRepeat()) {
        Q_EMIT listContextKey();
    }
    QTreeWidget::keyReleaseEvent(event);
}
