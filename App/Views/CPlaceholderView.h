#pragma once
// A pane that shows nothing but its name: stands in for a view class that is
// not part of the program yet, so that the frame can be built and routed.

#include "CView.h"

#include <QLabel>

class CPlaceholderView : public QLabel, public CView {
public:
    explicit CPlaceholderView(const QString& name, QWidget* parent = nullptr);
    const QString& Name() const { return m_name; }

private:
    QString m_name;
};
