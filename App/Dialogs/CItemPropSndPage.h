#pragma once
// Sound page of the item properties: the sound played when the item is
// shown. Insert chooses a wav file (and plays it), Remove drops the sound,
// Play and Stop preview. On OK or Apply a chosen file replaces the item's
// sound only once the archive accepted it; a refused file (missing, too
// large) is reported and the item keeps its old sound.
//
// Controls (object names): "grp1101", "static1102", "edit1080" (read-only),
// "btn1083" insert, "btn1077" remove, "grp1103", "btn1081" play,
// "btn1082" stop.

#include "CPropertySheet.h"

class CQuorvaneDoc;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CItemPropSndPage : public CPropertyPage {
public:
    CItemPropSndPage(CQuorvaneDoc& doc, int itemId);

    bool OnInitDialog() override;
    void OnOK() override;

    const QString& GetChosenPath() const { return m_strPath; }

private:
    void OnInsert();
    void OnRemove();
    void OnPlay();
    void OnStop();
    void EnableSoundButtons(bool enable);

    CQuorvaneDoc& m_doc;
    int m_nItemId;
    bool m_bNewFile = false;
    bool m_bRemoved = false;
    QString m_strPath;

    QGroupBox* m_pGrpSound;
    QLabel* m_pLblFile;
    QLineEdit* m_pFile;
    QPushButton* m_pInsert;
    QPushButton* m_pRemove;
    QGroupBox* m_pGrpPreview;
    QPushButton* m_pPlay;
    QPushButton* m_pStop;
};
