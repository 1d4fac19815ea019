#pragma once
// The program's own font chooser: face list, size box, four style boxes, a
// colour button (opening CColorPopupWnd) and a preview.
//
//     FontChoice fc{size, bold, italic, underline, strikeout, face, colour, background};
//     FontDlgTexts texts;
//     GetFontDlgTexts(texts);
//     CFontColorDlg dlg(fc, QString(), &texts, this);
//     if (dlg.DoModal() == IDOK) ... fc holds the choice (background untouched)
//
// Sizes are pixel heights, 8 to 50. A face that this system lacks is kept
// unless the user picks another one.
//
// Controls (object names): "list1130" faces, "combo1126" size, "chk1127"
// bold, "chk1128" italic, "chk1131" underline, "chk1132" strikeout,
// "btn1136" colour swatch, "static1138" preview, "ok", "cancel"; group boxes
// "grp1139", "grp1140", "grp1137", "grp1141"; labels "static1133",
// "static1134", "static1135".

#include "AfxTypes.h"
#include "CDialog.h"
#include "LangText.h"

#include <QPointer>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class CColorPopupWnd;
class CFontSample;
class CTipButton;

struct FontChoice {
    int size = 8;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
    QString face;
    COLORREF colour = 0;
    COLORREF background = 0xFFFFFF; // preview only, never written back
};

class CFontColorDlg : public CDialog {
public:
    static constexpr int kMinSize = 8;
    static constexpr int kMaxSize = 50;
    static const QStringList& SizeList();

    // choice and texts must outlive the dialog; texts may be null (design texts).
    CFontColorDlg(FontChoice& choice, const QString& caption, const FontDlgTexts* texts,
                  QWidget* parent = nullptr);
    ~CFontColorDlg() override;

    bool OnInitDialog() override;
    void OnOK() override;

    // The current state, for the caller's tests.
    COLORREF GetChosenColour() const { return m_chosenColour; }
    COLORREF GetPreviewColour() const { return m_previewColour; }
    QFont GetPreviewFont() const;
    CColorPopupWnd* GetPopup() const;
    bool ValidateSize() const;

    // The face names of the system's font families: one entry per family,
    // without foundry tags, sorted without case.
    static QStringList FaceNames(const QStringList& families);
    // Exact (case-free) match first, then the first entry that begins with
    // the face; -1 when none. faces must be sorted as the list shows them.
    static int FindFace(const QStringList& faces, const QString& face);

private:
    enum Source { kFaceOrStyle = 0, kSizeList = 1, kSizeEdit = 2 };
    bool UpdatePreview(Source source);
    QString SelectedFace() const;
    void ApplyPreviewColours();
    void OnStyleClicked(QCheckBox* box);
    void OnChooseColor();
    void SizeError();

    FontChoice& m_choice;
    QString m_strCaption;
    const FontDlgTexts* m_pTexts;
    COLORREF m_previewColour;
    COLORREF m_chosenColour;
    COLORREF m_previewBackground;
    bool m_bFaceExact = false; // the list's selection is the record's own face
    bool m_bFaceTouched = false;
    bool m_bUpdating = false;

    QGroupBox* m_pGrpFont;
    QGroupBox* m_pGrpStyles;
    QGroupBox* m_pGrpPreview;
    QGroupBox* m_pGrpColor;
    QLabel* m_pLblName;
    QLabel* m_pLblSize;
    QLabel* m_pLblColor;
    QListWidget* m_pFaces;
    QComboBox* m_pSize;
    QCheckBox* m_pBold;
    QCheckBox* m_pItalic;
    QCheckBox* m_pUnderline;
    QCheckBox* m_pStrikeout;
    CFontSample* m_pPreview;
    CTipButton* m_pColor;
    QPushButton* m_pOK;
    QPushButton* m_pCancel;
    QPointer<CColorPopupWnd> m_popup;
};
