#include "CTextLinesDlg.h"

#include "Field.h"
#include "LangText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

CTextLinesDlg::CTextLinesDlg(QWidget* parent) : CDialog(parent) {
    setObjectName(QStringLiteral("CTextLinesDlg"));
    setWindowFlags(Qt::Widget);
    const CDialogUnits du = DialogUnits();
    m_pLabel = new QLabel(this);
    m_pLabel->setObjectName(QStringLiteral("static1116"));
    m_pSpin = new QSpinBox(this);
    m_pSpin->setObjectName(QStringLiteral("spin1051"));
    m_pSpin->setRange(1, 50);
    m_pSpin->setAlignment(Qt::AlignRight);
    m_pSpin->setMinimumWidth(du.ToPixelsX(36));
    auto* row = new QHBoxLayout;
    row->addWidget(m_pLabel);
    row->addWidget(m_pSpin);
    row->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(row);
    layout->addStretch(1);
    connect(m_pSpin, &QSpinBox::valueChanged, this, [this](int value) { OnDeltaPosLines(value); });
}

CTextLinesDlg::~CTextLinesDlg() = default;

bool CTextLinesDlg::OnInitDialog() {
    m_pLabel->setText(GetLangText(u"STR_TEXTLINES"));
    if (m_pField != nullptr) {
        const QSignalBlocker block(m_pSpin);
        m_pSpin->setValue(m_pField->getLinesShow());
    }
    return false;
}

void CTextLinesDlg::OnDeltaPosLines(int value) {
    if (m_pField != nullptr) {
        m_pField->setLinesShow(std::clamp(value, 1, 50));
    }
}
