#include "CCmdTarget.h"

#include "CCmdUI.h"

CCmdTarget::~CCmdTarget() = default;

bool CCmdTarget::OnCmdMsg(int nID, int nCode, CCmdUI* pCmdUI) {
    return DispatchOwn(nID, nCode, pCmdUI);
}

void CCmdTarget::AddCommand(int nID, std::function<void()> handler) {
    m_table.push_back({nID, nID, [h = std::move(handler)](int) { h(); }, {}});
}

void CCmdTarget::AddCommandRange(int nFirst, int nLast, CommandHandler handler) {
    m_table.push_back({nFirst, nLast, std::move(handler), {}});
}

void CCmdTarget::AddUpdate(int nID, UpdateHandler handler) {
    m_table.push_back({nID, nID, {}, std::move(handler)});
}

void CCmdTarget::AddUpdateRange(int nFirst, int nLast, UpdateHandler handler) {
    m_table.push_back({nFirst, nLast, {}, std::move(handler)});
}

bool CCmdTarget::DispatchOwn(int nID, int nCode, CCmdUI* pCmdUI) {
    // Index loop: a handler may register further entries (the vector may grow).
    for (size_t i = 0; i < m_table.size(); ++i) {
        const Entry& e = m_table[i];
        if (nID < e.first || nID > e.last) {
            continue;
        }
        if (nCode == CN_UPDATE_COMMAND_UI) {
            if (!e.update || pCmdUI == nullptr) {
                continue;
            }
            // Copy: the handler may change the table or destroy this target's entry.
            UpdateHandler h = e.update;
            pCmdUI->m_bContinueRouting = false;
            h(pCmdUI);
            const bool accepted = !pCmdUI->m_bContinueRouting;
            pCmdUI->m_bContinueRouting = false;
            if (accepted) {
                return true;
            }
            // The first update entry of a target decides for it; continue-routing
            // hands the request on to the next target.
            return false;
        }
        if (!e.command) {
            continue;
        }
        if (nCode == CN_COMMAND_QUERY) {
            return true;
        }
        if (nCode == CN_COMMAND) {
            CommandHandler h = e.command;
            h(nID);
            return true;
        }
    }
    return false;
}
