#pragma once
// The skin engine. A skin file (".skf") is a Qt style sheet in UTF-8; loading
// one and activating it sets it as the application's style sheet, clearing
// removes it. The window calls (SkinWindow, SkinView, UpdateWindowSkin) have
// nothing to do: the application style sheet reaches every widget. Every call
// is harmless in any order; a missing or unreadable file loads nothing.
//
// A skin also names the colours of the tree and list rows, in a rule of its
// own that no widget matches (a dark skin needs dark rows, not only panes):
//
//     RowColors { background: #22262b; selection: #3a404a; category: #e3e6ea;
//                 item: #c9d1d9; encrypted: #ff9e80; }
//
// The program shows them in place of the options' colours while those keep
// their defaults (CQuorvaneDoc::ShownColor). Likewise the colours of the
// About box's links, which are drawn, not styled:
//
//     LinkColors { link: #8cc8ff; visited: #d0a8ff; hover: #ffc46b; }
//
// One engine lives for the run; g_pSkin points to it once the application
// object set it up (nullptr before).
//
//     g_pSkin->LoadSkinFile("Skins/Ocean.skf");  // '\' separators accepted
//     g_pSkin->ActivateSkin();
//     g_pSkin->Refresh(0);

#include <QColor>
#include <QHash>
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
    // A colour of the active skin's RowColors rule ("background", "selection",
    // "category", "item", "encrypted"); invalid when no skin is active or it
    // names none.
    QColor RowColor(const QString& name) const;
    // A colour of the active skin's LinkColors rule ("link", "visited",
    // "hover"); invalid as above.
    QColor LinkColor(const QString& name) const;
    // One line per call ("LoadSkinFile Skins/x.skf", "ActivateSkin", ...).
    const QStringList& GetCallLog() const { return m_log; }
    void ClearCallLog() { m_log.clear(); }

    // Gives a widget text and ground colours of its own that a skin's style
    // sheet does not override (a skin's rule for every label, say, would
    // otherwise paint a colour preview in the skin's colours): the palette
    // for code that reads it, and the widget's own style sheet, which wins
    // over the application's. The widget needs an object name.
    static void SetOwnColours(QWidget* widget, const QColor& text, const QColor& ground);

    // Largest skin file read (a style sheet is a few kilobytes).
    static constexpr qint64 kMaxSkinBytes = 1024 * 1024;

private:
    QString m_loadedPath;
    QString m_styleSheet;
    QHash<QString, QColor> m_rowColors;
    QHash<QString, QColor> m_linkColors;
    bool m_bActive = false;
    QStringList m_log;
};

extern CSkinDispatch* g_pSkin;
