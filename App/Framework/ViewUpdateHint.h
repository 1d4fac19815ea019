#pragma once
// The view update record: what the last change was, for the tree view.
// The code that made a change fills it (Set) and then updates the views; the
// tree view reads it and sets it back to kind 7 (Nothing) after each update.
// Kinds 3 and 4 are read like 0; kind 6 is never sent.

#include <QString>

#include <cstdint>

struct ViewUpdateHint {
    enum Kind : std::uint8_t {
        Refresh = 0, // show the current node's contents again
        Added = 1,   // object added under parentId (name, icon, type given)
        Changed = 2, // object's text or icon changed
        Deleted = 5, // object deleted
        Nothing = 7, // nothing to do
    };

    std::uint8_t kind = Nothing;
    int id = 0;
    int parentId = 0;
    int icon = -1;
    int type = -1;
    QString name;

    // Arguments in the order the document's SetUpdateHint takes them.
    void Set(int nKind, int nId, int nIcon, const QString& strName, int nType, int nParentId) {
        kind = static_cast<std::uint8_t>(nKind);
        id = nId;
        icon = nIcon;
        name = strName;
        type = nType;
        parentId = nParentId;
    }
};
