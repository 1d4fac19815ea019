#include "CImageFieldBar.h"

#include "CDialogUnits.h"
#include "CFileDlg.h"
#include "CMainFrame.h"
#include "CMessageBox.h"
#include "CQuorvaneDoc.h"
#include "CStrConv.h"
#include "CTipButton.h"
#include "Field.h"
#include "File.h"
#include "ImageKit.h"
#include "Item.h"
#include "LangText.h"

#include <QFile>
#include <QLineEdit>
#include <QStyle>

namespace {

// Whether the file at path is a picture the item form can show. Files the
// archive refuses anyway (unreadable, above its picture limit) are left to
// the attach, which says so; only a file small enough is read and decoded.
bool IsShowablePicture(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > Item::kMaxFieldFileSize) {
        return true;
    }
    const QByteArray bytes = file.readAll();
    std::unique_ptr<KitImage> picture;
    return ImageKit::decode(reinterpret_cast<const unsigned char*>(bytes.constData()),
                            static_cast<size_t>(bytes.size()), picture) == ImageKit::kOk;
}

Item* CurrentItem() {
    if (g_pDoc == nullptr) {
        return nullptr;
    }
    Item* item = g_pDoc->m_dataLib.findItem(g_pDoc->m_nCurrentItemId);
    return item != nullptr && item->getLockState() != Item::LOCK_LOCKED ? item : nullptr;
}

} // namespace

CImageFieldBar::CImageFieldBar(int fieldId, QLineEdit* nameEdit, QWidget* parent)
    : QWidget(parent), m_nFieldId(fieldId), m_pNameEdit(nameEdit) {
    setObjectName(QStringLiteral("ImageFieldBar292"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    setFont(f);
    const CDialogUnits du(f);
    const QSize button(du.ToPixelsX(13), du.ToPixelsY(12));
    struct Def {
        CTipButton** slot;
        int x;
        const char* name;
        QStyle::StandardPixmap icon;
        const char* tip;
    } defs[] = {
        {&m_pAdd, 0, "button1061", QStyle::SP_DialogOpenButton, "Add new pictures to field"},
        {&m_pSaveAs, 17, "button1062", QStyle::SP_DialogSaveButton, "Save as pictures"},
        {&m_pDelete, 34, "button1063", QStyle::SP_TrashIcon, "Delete file from field"},
    };
    for (const Def& d : defs) {
        auto* b = new CTipButton(this);
        b->setObjectName(QLatin1String(d.name));
        b->setFlat(true);
        b->setIcon(style()->standardIcon(d.icon, nullptr, b));
        b->setGeometry(du.ToPixelsX(d.x), 0, button.width(), button.height());
        b->SetTooltipText(QLatin1String(d.tip));
        *d.slot = b;
    }
    resize(du.ToPixelsX(47), du.ToPixelsY(14));
    connect(m_pAdd, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(m_pSaveAs, &QPushButton::clicked, this, [this] { OnSaveAs(); });
    connect(m_pDelete, &QPushButton::clicked, this, [this] { OnDelete(); });
    UpdateButtons(m_pNameEdit != nullptr && !m_pNameEdit->text().isEmpty());
}

void CImageFieldBar::UpdateButtons(bool bHasPicture) {
    m_pSaveAs->setEnabled(bHasPicture);
    m_pDelete->setEnabled(bHasPicture);
}

void CImageFieldBar::OnAdd() {
    CQuorvaneDoc* doc = g_pDoc;
    if (doc == nullptr) {
        return;
    }
    CFileDlg dlg;
    if (!dlg.OpenFile(QString(),
                      u"All pictures\0*.jpeg;*.jpg;*.png;*.tiff;*.bmp;*.jbg\0"
                      u"jpeg files(*.jpg; *.jpeg)\0*.jpg;*.jpeg\0png files(*.png)\0*.png\0"
                      u"tiff files(*.tiff)\0*.tiff\0bmp files(*.bmp)\0*.bmp\0jbig files(*.jbg)\0*.jbg\0",
                      this)) {
        return;
    }
    const QString path = dlg.GetPathName();
    Item* item = CurrentItem();
    if (item == nullptr) {
        return;
    }
    // A file that is no picture (a text file under any name) is refused like
    // one that cannot be opened: attached, it would show as an empty row and
    // an error at every showing of the item. The field keeps its picture.
    if (!IsShowablePicture(path)) {
        CMessageBox::Show(g_pMainFrame, GetLangText(u"STR_ERROR_OPEN_FILE"), CMessageBox::AppTitle(), MB_OK);
        return;
    }
    if (Field* field = doc->m_dataLib.findField(m_nFieldId)) {
        field->setLinesShow(0);
    }
    if (item->attachFieldFile(m_nFieldId, File::TYPE_PICTURE, CStrConv::ToDL(path)) == 0) {
        if (m_pNameEdit != nullptr) {
            m_pNameEdit->setText(CFileDlg::BaseName(path));
        }
        doc->m_bItemFieldsEdited = true;
        UpdateButtons(true);
    } else {
        CMessageBox::Show(g_pMainFrame, GetLangText(u"STR_ERROR_OPEN_FILE"), CMessageBox::AppTitle(), MB_OK);
    }
}

void CImageFieldBar::OnSaveAs() {
    CFileDlg dlg;
    // The name is the archive's: it offers a file name, never a folder.
    const QString initial = m_pNameEdit != nullptr ? CFileDlg::BaseName(m_pNameEdit->text()) : QString();
    if (!dlg.SaveFile(initial, u"All files (*.*)\0*.*\0", this)) {
        return;
    }
    Item* item = CurrentItem();
    if (item == nullptr) {
        return;
    }
    int code = 0;
    const DLBuffer data = item->getFieldFileData(m_nFieldId, &code);
    // A picture that cannot be read writes no file (not an empty one).
    if (code != 0) {
        CMessageBox::Show(g_pMainFrame, GetLangText(u"STR_ERROR_SAVEAS"), CMessageBox::AppTitle(),
                          MB_ICONEXCLAMATION);
        return;
    }
    // Nor is a file that could not be written (a full disk) passed over in silence.
    if (data.saveToFile(CStrConv::ToDL(dlg.GetPathName())) != 0) {
        CMessageBox::Show(g_pMainFrame, GetLangText(u"STR_ERROR_SAVEAS"), CMessageBox::AppTitle(),
                          MB_ICONEXCLAMATION);
    }
}

void CImageFieldBar::OnDelete() {
    if (CMessageBox::Show(g_pMainFrame, GetLangText(u"STR_QUESTION_DEL_FILE"), CMessageBox::AppTitle(),
                          MB_YESNO | MB_ICONEXCLAMATION) != IDYES) {
        return;
    }
    Item* item = CurrentItem();
    if (item == nullptr) {
        return;
    }
    item->clearFieldFile(m_nFieldId);
    if (m_pNameEdit != nullptr) {
        m_pNameEdit->clear();
    }
    UpdateButtons(false);
}
