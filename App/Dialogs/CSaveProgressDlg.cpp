#include "CSaveProgressDlg.h"

#include "DataLib.h"

#include <QLabel>
#include <QProgressBar>
#include <QScreen>

#include <algorithm>

CSaveProgressDlg::CSaveProgressDlg(DataLib& lib, QWidget* parent, const QString& text)
    : CDialog(parent), m_lib(lib) {
    setObjectName(QStringLiteral("CSaveProgressDlg"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    const CDialogUnits du = DialogUnits();
    setFixedSize(du.ToPixelsX(186), du.ToPixelsY(36));
    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("static1006"));
    label->setGeometry(du.MapDialogRect(7, 7, 162, 8));
    m_pProgress = new QProgressBar(this);
    m_pProgress->setObjectName(QStringLiteral("progress1005"));
    m_pProgress->setRange(0, 100);
    m_pProgress->setValue(0);
    m_pProgress->setTextVisible(false);
    m_pProgress->setGeometry(du.MapDialogRect(7, 21, 172, 8));
}

CSaveProgressDlg::~CSaveProgressDlg() {
    if (m_lib.progressContext == m_pProgress) {
        m_lib.setProgressContext(nullptr);
    }
}

bool CSaveProgressDlg::OnInitDialog() {
    const QWidget* owner = parentWidget();
    const QRect area = owner != nullptr ? owner->frameGeometry()
                                        : (screen() != nullptr ? screen()->availableGeometry() : QRect());
    if (area.isValid()) {
        move(area.center() - rect().center());
    }
    m_lib.setProgressContext(m_pProgress);
    return true;
}

int CSaveProgressDlg::ProgressCallback(void* context, int percent, DLString) {
    if (auto* bar = static_cast<QProgressBar*>(context)) {
        bar->setValue(std::clamp(percent, 0, 100));
    }
    return 0;
}
