#pragma once
// The skin engine. A skin file (".skf") is a Qt style sheet in UTF-8; loading
// one and activating it sets it as the application's style sheet, clearing
// removes it. The window calls (SkinWindow, SkinView, UpdateWindowSkin) have
// nothing to do: the application style sheet reaches every widget. Every call
// is harmless in any order; a missing or unreadable file loads nothing.
//
// One engine lives for the run; g_pSkin points to it once the application
// object set it up (nullptr before).
//
//     g_pSkin->LoadSkinFile("Skins/Ocean.skf");  // '\' separators accepted
//     g_pSkin->ActivateSkin();
//     g_pSkin->Refresh(0);

#include <QString>
#include <QStringList>

class QWidget;

class CSkinDispatch {
public:
    CSkinDispatch();
    ~CSkinDispatch();

    void SetStartMode(long mode);
    void Start(long value);
    void LoadSkinFile(const QString& path);
    void ActivateSkin();
    void ClearSkin();
    void Refresh(long value);
    void SkinWindow(QWidget* window, long flag);
    void SkinView(QWidget* view, long flag);
    void UpdateWindowSkin(QWidget* window);

    // State, for the program and tests.
    QString GetLoadedPath() const { return m_loadedPath; } // empty when the last load failed
    bool IsActive() const { return m_bActive; }
    QString GetStyleSheet() const { return m_styleSheet; }
    // One line per call ("LoadSkinFile Skins/x.skf", "ActivateSkin", ...).
    const QStringList& GetCallLog() const { return m_log; }
    void ClearCallLog() { m_log.clear(); }

    // Largest skin file read (a style sheet is a few kilobytes).
    static constexpr qint64 kMaxSkinBytes = 1024 * 1024;

private:
    QString m_loadedPath;
    QString m_styleSheet;
    bool m_bActive = false;
    QStringList m_log;
};

extern CSkinDispatch* g_pSkin;
