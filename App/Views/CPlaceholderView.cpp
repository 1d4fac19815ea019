#include "CPlaceholderView.h"

CPlaceholderView::CPlaceholderView(const QString& name, QWidget* parent) : QLabel(parent), m_name(name) {
    setObjectName(name);
    setAlignment(Qt::AlignCenter);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
}
