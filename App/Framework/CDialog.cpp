#include "CDialog.h"

#include "CModalRunner.h"

#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>

#include <algorithm>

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

void CDialog::keyPressEvent(QKeyEvent* e) {
    // A panel embedded in another dialog is part of that dialog: Enter and
    // Escape go on to the dialog around it, as keys of its own controls do,
    // instead of ending here at the panel's (empty) OK and Cancel.
    if (!isWindow()) {
        e->ignore();
        return;
    }
    // Enter on a push button that has the focus presses that button, as on
    // any dialog frame. Buttons that are not auto-default (Cancel, Apply, the
    // picture buttons) hand the key on to here, and the dialog would press
    // its default button instead: Cancel with the focus would run OK.
    const bool enter =
        (e->key() == Qt::Key_Return && e->modifiers() == Qt::NoModifier) ||
        (e->key() == Qt::Key_Enter && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier);
    if (enter) {
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        if (focused != nullptr && focused->window() == this && focused->isVisible()) {
            if (focused->isEnabled()) {
                focused->click();
            }
            return;
        }
    }
    QDialog::keyPressEvent(e);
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

QSize CDialog::FrameSize() const {
    const int caption = CaptionWidth();
    const QLayout* l = layout();
    if (l == nullptr) {
        // Laid out by hand: the size the dialog set, widened for the caption.
        return {std::max(width(), caption), height()};
    }
    // Worked out from the layout alone, never from the window's current size:
    // the same content gives the same size however often it is asked, so a
    // layout request that a resize brings about (a wrapping label, a tab
    // page) changes nothing and the window settles.
    const QSize hint = l->totalSizeHint().expandedTo(l->totalMinimumSize());
    const int w = std::max(hint.width(), caption);
    const int h = l->hasHeightForWidth() ? std::max(l->totalHeightForWidth(w), l->totalMinimumSize().height())
                                         : hint.height();
    return {w, h};
}

void CDialog::FitFrame() {
    if (!isWindow() || m_bFitting) {
        return;
    }
    m_bFitting = true;
    QLayout* l = layout();
    if (l != nullptr) {
        // The window's size is set here only: a layout that also fixed it
        // (to its own size hint, narrower than the caption) would undo the
        // widening on every layout request and the two would take turns
        // for ever.
        l->setSizeConstraint(QLayout::SetNoConstraint);
    }
    const QSize target = FrameSize();
    if (minimumSize() != target || maximumSize() != target || size() != target) {
        setFixedSize(target);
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
