#pragma once
// The right pane for an encrypted category while the archive holds locked
// data: one centred notice. The notice keeps the size of its template (a long
// language text is cut at its width) and is centred again on every resize.

#include "CView.h"

#include <QWidget>

class QLabel;

class CViewCategoryLock : public QWidget, public CView {
public:
    explicit CViewCategoryLock(QWidget* parent = nullptr);
    void OnInitialUpdate() override;
    void OnLanguageChanged() override;
    QLabel* Notice() const { return m_pStatic; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Centre();
    QLabel* m_pStatic;
};
