#pragma once
// A node of the category tree that keeps its label, icon and id (column 0)
// in members of its own. A plain QTreeWidgetItem keeps each of them in lists
// of variants, about 400 bytes a node with its text, which a tree of 100,000
// items feels; this one takes about 250. Every other role and column is kept
// by the base class as before, and a change still reaches the view.

#include <QIcon>
#include <QString>
#include <QTreeWidgetItem>

class CTreeNode : public QTreeWidgetItem {
public:
    // No icon is kept when hasIcon is false (as when setIcon was never called).
    CTreeNode(const QString& text, const QIcon& icon, bool hasIcon, int id);

    QVariant data(int column, int role) const override;
    void setData(int column, int role, const QVariant& value) override;

    // A category node whose item nodes are not made yet (the tree makes them
    // when they are first needed). It shows the branch button meanwhile.
    bool ItemsPending() const { return m_bItemsPending; }
    void SetItemsPending(bool pending);

private:
    QString m_text;
    QIcon m_icon;
    int m_id;
    bool m_bHasIcon;
    bool m_bItemsPending = false;
};
