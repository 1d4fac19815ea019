#include "CItemPropSndPage.h"

#include "CDialogLayout.h"
#include "CDialogUnits.h"
#include "CFileDialogSeam.h"
#include "CMessageBox.h"
#include "CQuorvaneDoc.h"
#include "CSoundPlayer.h"
#include "LangText.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CItemPropSndPage::CItemPropSndPage(CQuorvaneDoc& doc, int itemId) : m_doc(doc), m_nItemId(itemId) {
    setObjectName(QStringLiteral("CItemPropSndPage"));
    const CDialogUnits du(font());
    const auto named = [](QWidget* w, const char* name) { w->setObjectName(QString::fromLatin1(name)); };
    m_pGrpSound = new QGroupBox(QStringLiteral("Sound "), this);
    named(m_pGrpSound, "grp1101");
    m_pLblFile = new QLabel(QStringLiteral("Sound file :"), m_pGrpSound);
    named(m_pLblFile, "static1102");
    m_pFile = new QLineEdit(m_pGrpSound);
    named(m_pFile, "edit1080");
    m_pFile->setReadOnly(true);
    m_pInsert = new QPushButton(QStringLiteral("Insert Sound"), m_pGrpSound);
    named(m_pInsert, "btn1083");
    m_pRemove = new QPushButton(QStringLiteral("Remove Sound"), m_pGrpSound);
    named(m_pRemove, "btn1077");
    m_pGrpPreview = new QGroupBox(QStringLiteral("Preview "), this);
    named(m_pGrpPreview, "grp1103");
    m_pPlay = new QPushButton(QStringLiteral("Play"), m_pGrpPreview);
    named(m_pPlay, "btn1081");
    m_pStop = new QPushButton(QStringLiteral("Stop"), m_pGrpPreview);
    named(m_pStop, "btn1082");
    for (QPushButton* b : {m_pInsert, m_pRemove, m_pPlay, m_pStop}) {
        b->setAutoDefault(false);
        b->setMinimumSize(du.ToPixelsX(50), du.ToPixelsY(14));
    }
    auto* sound = new QGridLayout(m_pGrpSound);
    sound->addWidget(m_pLblFile, 0, 0, 1, 2);
    sound->addWidget(m_pFile, 1, 0, 1, 2);
    sound->addWidget(m_pInsert, 2, 0);
    sound->addWidget(m_pRemove, 2, 1);
    auto* preview = new QHBoxLayout(m_pGrpPreview);
    preview->addWidget(m_pPlay);
    preview->addWidget(m_pStop);
    auto* main = new QVBoxLayout;
    main->addWidget(m_pGrpSound);
    main->addWidget(m_pGrpPreview);
    main->addStretch(1);
    CDialogLayout::Install(this, main, du, 137, 87);

    connect(m_pInsert, &QPushButton::clicked, this, [this] { OnInsert(); });
    connect(m_pRemove, &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(m_pPlay, &QPushButton::clicked, this, [this] { OnPlay(); });
    connect(m_pStop, &QPushButton::clicked, this, [this] { OnStop(); });
}

void CItemPropSndPage::EnableSoundButtons(bool enable) {
    m_pRemove->setEnabled(enable);
    m_pPlay->setEnabled(enable);
    m_pStop->setEnabled(enable);
}

bool CItemPropSndPage::OnInitDialog() {
    m_pInsert->setText(GetLangText(u"ID_BTN_INS_SND"));
    m_pPlay->setText(GetLangText(u"ID_BTN_PLAY"));
    m_pRemove->setText(GetLangText(u"ID_BTN_REM_SND"));
    m_pStop->setText(GetLangText(u"ID_BTN_STOP"));
    m_pGrpPreview->setTitle(GetLangText(u"STR_GR_PREVIEW"));
    m_pGrpSound->setTitle(GetLangText(u"STR_GR_SOUND"));
    m_pLblFile->setText(GetLangText(u"STR_SOUNDNAME"));
    m_bNewFile = false;
    m_bRemoved = false;
    SetModified(false);
    Item* item = m_doc.m_dataLib.findItem(m_nItemId);
    int code = 4;
    const DLString name = item != nullptr ? item->getSoundName(&code) : DLString();
    if (item == nullptr || code != 0) {
        m_pFile->setText(GetLangText(u"STR_NONE"));
        EnableSoundButtons(false);
    } else {
        m_pFile->setText(QFileInfo(CStrConv::ToQ(name)).fileName());
        EnableSoundButtons(true);
    }
    return true;
}

void CItemPropSndPage::OnInsert() {
    CFileDialogSeam::Request request;
    request.filters = {QStringLiteral("Wav files (*.wav)")};
    QString path;
    if (!CFileDialogSeam::Run(request, this, path)) {
        return;
    }
    m_pFile->setText(QFileInfo(path).fileName());
    m_strPath = path;
    EnableSoundButtons(true);
    m_bNewFile = true;
    m_bRemoved = false;
    SetModified();
    OnPlay();
}

void CItemPropSndPage::OnRemove() {
    m_pFile->setText(GetLangText(u"STR_NONE"));
    m_strPath.clear();
    m_bNewFile = false;
    m_bRemoved = true;
    EnableSoundButtons(false);
    SetModified();
}

void CItemPropSndPage::OnPlay() {
    if (m_bNewFile) {
        CSoundPlayer::Instance().PlayFile(m_strPath);
    } else {
        m_doc.PlayItemSound(m_nItemId);
    }
}

void CItemPropSndPage::OnStop() {
    CSoundPlayer::Instance().Stop();
}

void CItemPropSndPage::OnOK() {
    if (!IsModified()) {
        return;
    }
    Item* item = m_doc.m_dataLib.findItem(m_nItemId);
    if (item == nullptr) {
        SetModified(false);
        return;
    }
    const auto refuse = [this] {
        CMessageBox::Show(this, GetLangText(u"STR_ERROR_INSWAV"), CMessageBox::AppTitle(), MB_OK);
    };
    if (!m_strPath.isEmpty()) {
        // The new sound goes in first: a refused file leaves the old one.
        int err = 0;
        const int fileId = m_doc.m_dataLib.addFileFromDisk(CStrConv::ToDL(m_strPath), &err);
        if (err != 0 || fileId <= 0) {
            refuse();
            return; // still marked changed
        }
        if (item->getSound() != 0) {
            item->removeSound();
        }
        if (item->setSound(fileId) != 0) {
            m_doc.m_dataLib.markFileDeleted(fileId);
            refuse();
            return;
        }
        m_strPath.clear();
        m_bNewFile = false;
    } else if (m_bRemoved && item->getSound() != 0) {
        item->removeSound();
    }
    m_bRemoved = false;
    SetModified(false);
}
