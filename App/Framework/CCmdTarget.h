#pragma once
// Command targets and their handler tables.
//
// Every object that can take a command (the frame, the splitters, each view,
// the document, the application) is a CCmdTarget. It keeps one table of
// entries {command id or id range -> command handler, update handler},
// registered once, usually in the constructor:
//
//     AddCommand(ID_MENU_FILE_SAVE, [this] { OnFileSave(); });
//     AddUpdate(ID_MENU_FILE_SAVE, [this](CCmdUI* ui) { OnUpdateFileSave(ui); });
//     AddUpdateRange(32919, 32922, [this](CCmdUI* ui) { ... ui->ContinueRouting(); });
//
// Routing: OnCmdMsg offers a command (nCode CN_COMMAND), an update request
// (CN_UPDATE_COMMAND_UI with the update object) or a handler query
// (CN_COMMAND_QUERY) to this target and returns true when it accepted.
// The base class looks in its own table only; classes that pass commands on
// override OnCmdMsg and chain, in the program's order:
//   frame  -> its splitter's panes row by row -> itself -> the application
//   view   -> itself -> its document
// An update handler that calls ui->ContinueRouting() does not accept, so the
// search goes on to the next target. An entry for which no target has a
// command handler is disabled after the update pass, whatever the update
// handlers did (see CCmdUI::DoUpdate).

#include "AfxTypes.h"

#include <functional>
#include <vector>

class CCmdUI;

class CCmdTarget {
public:
    using CommandHandler = std::function<void(int nID)>;
    using UpdateHandler = std::function<void(CCmdUI* pCmdUI)>;

    CCmdTarget() = default;
    virtual ~CCmdTarget();
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    // Offers one routing step. Overrides chain further targets and must pass
    // nCode and pCmdUI on unchanged.
    virtual bool OnCmdMsg(int nID, int nCode, CCmdUI* pCmdUI);

    // Registration. A later entry for the same id is found after an earlier one.
    void AddCommand(int nID, std::function<void()> handler);
    void AddCommandRange(int nFirst, int nLast, CommandHandler handler);
    void AddUpdate(int nID, UpdateHandler handler);
    void AddUpdateRange(int nFirst, int nLast, UpdateHandler handler);

protected:
    // Looks in this target's own table only (what the base OnCmdMsg does).
    bool DispatchOwn(int nID, int nCode, CCmdUI* pCmdUI);

private:
    struct Entry {
        int first;
        int last;
        CommandHandler command; // empty for update entries
        UpdateHandler update;   // empty for command entries
    };
    std::vector<Entry> m_table;
};
