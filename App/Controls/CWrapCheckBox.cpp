#include "CWrapCheckBox.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

CWrapCheckBox::CWrapCheckBox(QWidget* parent) : QWidget(parent) {
    m_pBox = new QCheckBox(this);
    m_pLabel = new QLabel(this);
    m_pLabel->setWordWrap(true);
    m_pLabel->setBuddy(m_pBox);
    m_pLabel->installEventFilter(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pBox, 0, Qt::AlignTop);
    layout->addWidget(m_pLabel, 1);
}

void CWrapCheckBox::setText(const QString& text) {
    m_pLabel->setText(text);
}

QString CWrapCheckBox::text() const {
    return m_pLabel->text();
}

bool CWrapCheckBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pLabel && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && m_pBox->isEnabled()) {
        m_pBox->click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
