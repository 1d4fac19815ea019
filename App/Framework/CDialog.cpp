#include "CDialog.h"

#include "CModalRunner.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLayout>

CDialog::CDialog(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    // A dialog frame: title and close box, no minimise, maximise or help
    // buttons (a dialog that has no close box sets its own flags).
}

CDialog::~CDialog() = default;

void CDialog::EnsureInitialized() {
    if (!m_bInitialized) {
        m_bInitialized = true;
        OnInitDialog();
    }
}

int CDialog::DoModal() {
    EnsureInitialized();
    return CModalRunner::Run(this);
}

void CDialog::Create() {
    EnsureInitialized();
    show();
}

void CDialog::EndDialog(int nResult) {
    done(nResult);
}

bool CDialog::OnInitDialog() {
    return true;
}

void CDialog::OnOK() {
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

CDialogUnits CDialog::DialogUnits() const {
    return CDialogUnits(font());
}

void CDialog::accept() {
    OnOK();
}

void CDialog::reject() {
    OnCancel();
}

int CDialog::CaptionWidth() const {
    return CaptionWidthFor(font(), windowTitle());
}

int CDialog::CaptionWidthFor(const QFont& font, const QString& caption) {
    QFont bold = font;
    bold.setBold(true);
    // Window menu icon, the title's padding on either side and the frame's
    // buttons: some window managers show minimise and maximise boxes (inert
    // on a fixed-size window) beside the close box whatever the hints say.
    constexpr int kFrameButtons = 128;
    return QFontMetrics(bold).horizontalAdvance(caption) + kFrameButtons;
}

void CDialog::FitFrame() {
    if (!isWindow() || m_bFitting) {
        return;
    }
    m_bFitting = true;
    QLayout* l = layout();
    if (l != nullptr) {
        l->setSizeConstraint(QLayout::SetFixedSize);
        l->activate();
    }
    const int need = CaptionWidth();
    if (width() < need) {
        setFixedWidth(need);
    } else if (l == nullptr) {
        setFixedSize(size());
    }
    m_bFitting = false;
}

bool CDialog::event(QEvent* e) {
    const bool result = QDialog::event(e);
    // The layout has just set the size its content asks for (after a text
    // changed): widen it again for the caption where needed.
    if (e->type() == QEvent::LayoutRequest && isVisible()) {
        FitFrame();
    }
    return result;
}

void CDialog::showEvent(QShowEvent* e) {
    FitFrame();
    QDialog::showEvent(e);
}

void CDialog::changeEvent(QEvent* e) {
    QDialog::changeEvent(e);
    if (e->type() == QEvent::WindowTitleChange && isVisible()) {
        FitFrame();
    }
}
