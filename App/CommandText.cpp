/*
 * Holds a fixed table joining command ids to language keys and shortcut texts, and builds menu,
 * toolbar, status-bar and tooltip text from it by linear search. Lookups go either by id, where
 * FindRow takes the first row of that id, or by key through FindShortcut. Every text comes from
 * GetLangText, with the shortcut appended after a tab for menus or in parentheses for status texts
 * and tooltips. KeyFor picks the key for the two state-dependent commands, and Compose reads all
 * its texts under that key.
 */
#include "CommandText.h"

#include "CommandIds.h"
#include "LangText.h"

namespace {
// Some ids recur: 32916 appears four times and 32894 three times. An id lookup always returns the
// first of these rows, so the shortcut and default key come from that row, and the later rows are
// reached only by key.
constexpr CommandTextRow kRows[] = {
    {32918, u"ID_MENU_VIEW_STATUS_BAR", u""},
    {32916, u"ID_MENU_VIEW_PROPERTIES", u"Alt+Enter"},
    {32916, u"ID_MENU_VIEW_PROPERTIES_CAT", u"Alt+Enter"},
    {32916, u"ID_MENU_VIEW_PROPERTIES_ITM", u"Alt+Enter"},
    {32916, u"ID_MENU_VIEW_PROPERTIES_ROOT", u"Alt+Enter"},
    {32894, u"ID_MENU_VIEW_LOCKARCHIVE", u"Ctrl+L"},
    {32894, u"ID_MENU_VIEW_UNLOCKARCHIVE", u"Ctrl+L"},
    {32894, u"ID_MENU_VIEW_LOCKUNLOCKARCHIVE", u"Ctrl+L"},
    {32893, u"ID_MENU_VIEW_SHOWHIDEPASSWORD", u"Ctrl+P"},
    {32903, u"ID_MENU_VIEW_SHOWPASSWORD", u""},
    {32905, u"ID_MENU_VIEW_HIDEPASSWORD", u""},
    {32771, u"ID_MENU_VIEW_ADDFILE", u"Ctrl+A"},
    {32895, u"ID_MENU_VIEW_VIEWITEM_FIELDABOVE", u""},
    {32896, u"ID_MENU_VIEW_VIEWITEM_FIELDLEFT", u""},
    {32897, u"ID_MENU_VIEW_VIEWITEM_FIELDRIGHT", u""},
    {32898, u"ID_MENU_VIEW_VIEWITEM_FIELDWITHOUT", u""},
    {32919, u"ID_MENU_VIEW_VIEWLIST_LARGEICON", u""},
    {32920, u"ID_MENU_VIEW_VIEWLIST_SMALLICON", u""},
    {32921, u"ID_MENU_VIEW_VIEWLIST_LIST", u""},
    {32922, u"ID_MENU_VIEW_VIEWLIST_DETAILS", u""},
    {32873, u"ID_MENU_VIEW_VIEWLIST", u""},
    {32876, u"ID_MENU_VIEW_VIEWITEM", u""},
    {32914, u"ID_MENU_VIEW_UPLEVEL", u"BackSpace"},
    {57665, u"ID_APP_EXIT", u"Alt+F4"},
    {32904, u"ID_MENU_FILE_NEWWALLET", u""},
    {32925, u"ID_MENU_FILE_NEWITEM", u"Ctrl+I"},
    {32926, u"ID_MENU_FILE_NEWCATEGORY", u"Ctrl+T"},
    {32930, u"ID_MENU_FILE_SAVE", u"Ctrl+S"},
    {32931, u"ID_MENU_FILE_SAVEAS", u""},
    {32832, u"ID_MENU_FILE_OPENWALLET", u""},
    {32908, u"ID_MENU_EDIT_CUT", u"Ctrl+X"},
    {32909, u"ID_MENU_EDIT_COPY", u"Ctrl+C"},
    {32910, u"ID_MENU_EDIT_PASTE", u"Ctrl+V"},
    {32912, u"ID_MENU_EDIT_FIND", u"Ctrl+F"},
    {32915, u"ID_MENU_EDIT_CLEAR", u"DEL"},
    {32932, u"ID_MENU_EDIT_EDITITEM", u"Ctrl+E"},
    {32892, u"ID_MENU_TOOLS_OPTIONS", u"Ctrl+O"},
    {32807, u"ID_MENU_TOOLS_FORMMANAGER", u"Ctrl+M"},
    {32776, u"ID_MENU_TOOLS_CHANGEPASSWORD", u""},
    {32928, u"ID_MENU_VIEWLIST_OPEN_ITEM", u"Enter"},
    {32929, u"ID_MENU_VIEWLIST_OPEN_CAT", u"Enter"},
    {32808, u"ID_MENU_LISTVAL_DEL", u""},
    {32809, u"ID_MENU_LISTVAL_UP", u""},
    {32810, u"ID_MENU_LISTVAL_DOWN", u""},
    {32815, u"ID_MENU_LISTVAL_ADD", u""},
    {32817, u"ID_MENU_LISTFORMS_ADDFORM", u""},
    {32818, u"ID_MENU_LISTFORMS_STATISTIC", u""},
    {32819, u"ID_MENU_LISTFORMS_DELETE", u""},
    {32820, u"ID_MENU_LISTFIELDS_TYPE", u""},
    {32924, u"ID_MENU_LISTFIELDS_ADD", u""},
    {32811, u"ID_MENU_LISTFIELDS_STATISTIC", u""},
    {32812, u"ID_MENU_LISTFIELDS_UP", u""},
    {32813, u"ID_MENU_LISTFIELDS_DOWN", u""},
    {32814, u"ID_MENU_LISTFIELDS_DEL", u""},
    {32821, u"ID_MENU_LISTFIELDS_TYPE_TEXTBOX", u""},
    {32822, u"ID_MENU_LISTFIELDS_TYPE_PASSWORD", u""},
    {32823, u"ID_MENU_LISTFIELDS_TYPE_CHECKBOX", u""},
    {32824, u"ID_MENU_LISTFIELDS_TYPE_COMBOBOX", u""},
    {32825, u"ID_MENU_LISTFIELDS_TYPE_RADIOBUTTON", u""},
    {32827, u"ID_MENU_LISTFIELDS_TYPE_IMAGE", u""},
    {32900, u"ID_MENU_HELP_USERSGUIDE", u"F1"},
    {32901, u"ID_MENU_HELP_ONLINESUPPORT", u""},
    {32902, u"ID_MENU_HELP_DEVELOPERSONTHEWEB", u""},
    {32923, u"ID_MENU_HELP_APPABOUT", u""},
};
// Keeps the table in step with the count of 64 rows that Rows() promises in its header.
static_assert(std::size(kRows) == 64);

// Wraps a NUL-terminated table string; fromUtf16 reads up to the terminator, so an empty shortcut
// gives an empty QString.
QString Q(const char16_t* s) {
    return QString::fromUtf16(s);
}
} // namespace

std::span<const CommandTextRow> CommandText::Rows() {
    return kRows;
}

// Scans in table order, so the earliest row of a repeated id wins; an id absent from the table
// yields nullptr, which every caller here checks.
const CommandTextRow* CommandText::FindRow(int id) {
    for (const CommandTextRow& row : kRows) {
        if (row.id == id) {
            return &row;
        }
    }
    return nullptr;
}

// Compares the whole key. A found row always gives at least the tab, so a key with an empty
// shortcut returns "\t" alone, and only an unknown key returns an empty string.
QString CommandText::FindShortcut(const QString& key) {
    for (const CommandTextRow& row : kRows) {
        if (key == Q(row.key)) {
            return QStringLiteral("\t") + Q(row.shortcut);
        }
    }
    return QString();
}

QString CommandText::GetMenuText(const QString& key) {
    return GetLangText(key) + FindShortcut(key);
}

QString CommandText::MenuTextOf(int id, const QString& key) {
    const CommandTextRow* row = FindRow(id);
    // *row->shortcut == 0 tests for an empty shortcut string. For example, id 32916 read under
    // ID_MENU_VIEW_PROPERTIES_CAT gives that key's text plus "\tAlt+Enter" from the id's first
    // row, while an id without a shortcut falls back to a lookup by key.
    if (row == nullptr || *row->shortcut == 0) {
        return GetMenuText(key);
    }
    return GetLangText(key) + QStringLiteral("\t") + Q(row->shortcut);
}

QString CommandText::KeyFor(int id, const CommandTextState& state) {
    const CommandTextRow* row = FindRow(id);
    if (row == nullptr) {
        return QString();
    }
    // The key follows the state rather than the row: with no item shown the combined key stands,
    // otherwise passwordsShown picks the SHOWPASSWORD key and its absence the HIDEPASSWORD key.
    if (id == ID_MENU_VIEW_SHOWHIDEPASSWORD) {
        if (!state.itemShown) {
            return QStringLiteral("ID_MENU_VIEW_SHOWHIDEPASSWORD");
        }
        return state.passwordsShown ? QStringLiteral("ID_MENU_VIEW_SHOWPASSWORD")
                                    : QStringLiteral("ID_MENU_VIEW_HIDEPASSWORD");
    }
    // Same pattern: with nothing encrypted the combined key stands, otherwise a held password
    // picks the UNLOCKARCHIVE key and no password the LOCKARCHIVE key.
    if (id == ID_MENU_VIEW_LOCKUNLOCKARCHIVE) {
        if (!state.anythingEncrypted) {
            return QStringLiteral("ID_MENU_VIEW_LOCKUNLOCKARCHIVE");
        }
        return state.passwordHeld ? QStringLiteral("ID_MENU_VIEW_UNLOCKARCHIVE")
                                  : QStringLiteral("ID_MENU_VIEW_LOCKARCHIVE");
    }
    return Q(row->key);
}

QString CommandText::Compose(int id, int kind, const CommandTextState& state) {
    const CommandTextRow* row = FindRow(id);
    if (row == nullptr) {
        return GetLangText(QString());
    }
    static const char16_t* const kSuffix[4] = {u"", u"_TB", u"_ST", u"_HINT"};
    // The range check keeps kind inside the suffix table; kind 0 or any other value reads the bare
    // key.
    const QString suffix = (kind >= 1 && kind <= 3) ? Q(kSuffix[kind]) : QString();
    QString text = GetLangText(KeyFor(id, state) + suffix);
    const QString shortcut = Q(row->shortcut);
    // Only status texts and tooltips carry the shortcut: id 32930 as a tooltip reads
    // ID_MENU_FILE_SAVE_HINT and appends " (Ctrl+S)", while its toolbar label, read under the _TB
    // suffix, gets none.
    if (!shortcut.isEmpty() && (kind == kCmdTextStatus || kind == kCmdTextTooltip)) {
        text += QStringLiteral(" (") + shortcut + QStringLiteral(")");
    }
    return text;
}
