#pragma once
// The command-text table: each command id joined to its language key and the
// text of its shortcut. Menu entries, toolbar labels, status-bar texts and
// tooltips are all read through it.
//
//   GetMenuText(key)        language text + FindShortcut(key)
//   FindShortcut(key)       "\t" + the first row's shortcut for that key, or ""
//   ComposeCommandText(...) the label (kind 1), status text (2) or tooltip (3)
//                           of a command; CMainFrame::GetCommandText fills in
//                           the state the lock and password commands depend on.

#include <QString>

#include <span>

struct CommandTextRow {
    int id;
    const char16_t* key;
    const char16_t* shortcut; // empty for none
};

enum CommandTextKind : int { kCmdTextToolBar = 1, kCmdTextStatus = 2, kCmdTextTooltip = 3 };

// State of the two commands whose key follows the program's state.
struct CommandTextState {
    bool itemShown = false;      // the item panes are up
    bool passwordsShown = false; // the item view shows passwords
    bool anythingEncrypted = false;
    bool passwordHeld = false; // the archive holds the password (unlocked)
};

class CommandText {
public:
    // The 64 rows in table order (without the closing row of id 0).
    static std::span<const CommandTextRow> Rows();
    // The first row of the id; nullptr when there is none.
    static const CommandTextRow* FindRow(int id);
    static QString FindShortcut(const QString& key);
    static QString GetMenuText(const QString& key);
    // The menu text of command id read under key (a state's key): the key's
    // text with the shortcut of the id's default row, so that an entry keeps
    // its shortcut whichever label its state gives it.
    static QString MenuTextOf(int id, const QString& key);
    // The key a command's texts are read under (before the kind's suffix);
    // empty when the id has no row.
    static QString KeyFor(int id, const CommandTextState& state);
    static QString Compose(int id, int kind, const CommandTextState& state);
};

inline QString GetMenuText(const QString& key) {
    return CommandText::GetMenuText(key);
}
inline QString FindShortcut(const QString& key) {
    return CommandText::FindShortcut(key);
}
