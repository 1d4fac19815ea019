#pragma once
// Multi-column list that tells its owner when it was scrolled (listScrolled,
// once per scroll step, either direction) and when the context-menu key was
// released over it (listContextKey; pressing the key sends nothing).

#include <QTreeWidget>

class CNotifyListCtrl : public QTreeWidget {
    Q_OBJECT
public:
    explicit CNotifyListCtrl(QWidget* parent = nullptr);

Q_SIGNALS:
    void listScrolled();
    void listContextKey();

protected:
    void scrollContentsBy(int dx, int dy) override;
    void keyReleaseEvent(QKeyEvent* event) override;
};
