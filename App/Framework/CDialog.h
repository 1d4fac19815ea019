#pragma once
// Dialog base in the framework's shape:
//
//     class CPasswordDlg : public CDialog {
//         bool OnInitDialog() override;  // fill controls, language texts
//         void OnOK() override;          // validate, then CDialog::OnOK()
//     };
//     if (dlg.DoModal() == IDOK) ...
//
// DoModal runs OnInitDialog once and then the dialog through CModalRunner
// (scripted in tests). Enter/OK reach OnOK, Escape/close/Cancel reach
// OnCancel; both end with EndDialog(result), and DoModal returns that result.
// A modeless dialog calls Create() instead (OnInitDialog, then show).
// DialogUnits() converts the template's dialog units with this dialog's font.
//
// A dialog window has a fixed size, as a dialog frame has: the size its
// layout asks for (a dialog laid out by hand keeps the size it set), at
// least as wide as its caption needs, and it follows when texts change
// (language switch). A window manager then gives it no resize handle and
// no maximise button.

#include "AfxTypes.h"
#include "CDialogUnits.h"

#include <QDialog>

class CDialog : public QDialog {
public:
    explicit CDialog(QWidget* parent = nullptr);
    ~CDialog() override;

    int DoModal();
    void Create();
    void EndDialog(int nResult);

    virtual bool OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

    CDialogUnits DialogUnits() const;

    // The width the window needs for its caption in the title bar: the text
    // in the bold title font plus the frame's icon and close box.
    int CaptionWidth() const;
    // The same for any window with this font and caption (a message box).
    static int CaptionWidthFor(const QFont& font, const QString& caption);

    void accept() override;
    void reject() override;

protected:
    void EnsureInitialized();
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    // The fixed size of the window: its layout's size hint (the height that
    // width asks for, with wrapping texts), at least as wide as the caption.
    QSize FrameSize() const;
    void FitFrame();

    bool m_bInitialized = false;
    bool m_bFitting = false;
};
