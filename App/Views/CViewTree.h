#pragma once
// The left pane: the open archive as a tree of the root, categories (bold) and
// items, and the search nodes that Find adds at the top level. Its selection
// decides the right pane. It is the one view that reads the document's update
// record and follows the archive node by node.
//
// Node data (column 0): Qt::UserRole the object's id (0 the root, 100000 and
// above a search node); a search node also keeps its query (kQueryRole) and
// its list display mode (kModeRole), so neither is ever parsed back out of
// the label. Node pointers are not kept across a refill or a delete: callers
// keep ids and find the node again (FindNodeById).

#include "CView.h"

#include <QTreeWidget>

#include <unordered_set>

class CQuorvaneDoc;

class CViewTree : public QTreeWidget, public CView {
public:
    static constexpr int kIdRole = Qt::UserRole;
    static constexpr int kQueryRole = Qt::UserRole + 1;
    static constexpr int kModeRole = Qt::UserRole + 2;
    static constexpr int kFillDepth = 5;
    static constexpr int kRootImage = 49;
    static constexpr int kSearchImage = 1;

    explicit CViewTree(QWidget* parent = nullptr);
    ~CViewTree() override;

    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, long lHint, void* pHint) override;
    void OnDetach() override;
    // The root's new-archive name and the search nodes' labels.
    void OnLanguageChanged() override;
    // A search node's label: the language's search-result text and the query.
    static QString SearchNodeLabel(const QString& query);

    void FillCategory(QTreeWidgetItem* parent, int categoryId, bool onlyMissing, int depth);
    // Finds a node anywhere in the tree or under start. An item's node that
    // is not made yet (its category never opened) is made with its
    // siblings, so that every record the tree shows has a node to find.
    QTreeWidgetItem* FindNodeById(int id, QTreeWidgetItem* start = nullptr) const;
    // Makes the item nodes of a category node that has them pending (all
    // but skipId's), sorted in among its children.
    void FillPendingItems(QTreeWidgetItem* node, int skipId = 0);
    void SetCurrentNode(QTreeWidgetItem* node);
    void RestoreSelection();
    // A command selects node: it is the selection from now on (a context
    // menu's temporary selection ends) and the right pane follows it.
    void SelectByCommand(QTreeWidgetItem* node);
    QTreeWidgetItem* AddSearchResultNode(const QString& text);
    void CollapseLockedCategories();
    void RefreshCategory(int categoryId);
    // Moves the node of an id with its whole subtree under the node of
    // destId, sorted in, keeping which nodes are expanded. One move, however
    // many nodes the subtree holds. False when either node is missing or the
    // move would put the node into its own subtree.
    bool MoveNode(int id, int destId);
    QTreeWidgetItem* CopySubtree(QTreeWidgetItem* node, QTreeWidgetItem* newParent, QTreeWidgetItem* after);
    bool IsAncestor(QTreeWidgetItem* node, QTreeWidgetItem* possibleAncestor) const;
    // Categories before items, then names without case (ASCII folding); any
    // other pair equal. Negative, 0 or positive.
    static int CompareNodes(const QTreeWidgetItem* a, const QTreeWidgetItem* b);

    static int NodeId(const QTreeWidgetItem* node);
    // 0 root, 1 category, 2 item, 100000 search node.
    static int NodeType(const QTreeWidgetItem* node);

    // The selection handling (the control's notification runs it too).
    void OnSelectionChanged(QTreeWidgetItem* node);
    // Takes a node with its subtree out of the tree: the one way every
    // delete, cut and paste, drag or forms commit removes nodes. The tree's
    // selection (and a saved temporary one) inside the subtree moves to the
    // node's parent first; the root is never removed. False when there is
    // nothing to remove.
    bool RemoveNode(QTreeWidgetItem* node);
    bool RemoveNodeById(int id);
    // The context menu of a node, as a right-button press opens it.
    void OpenContextMenu(QTreeWidgetItem* node, const QPoint& global);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    CQuorvaneDoc* Doc() const;
    // A node outside the view: text, icon, id and bold state.
    QTreeWidgetItem* MakeNode(const QString& text, int icon, int id, bool bold) const;
    // FillCategory; with lazyItems, a category among those ids (the ones
    // holding items) gets its item nodes only when first needed.
    void FillNodes(QTreeWidgetItem* parent, int categoryId, bool onlyMissing, int depth,
                   const std::unordered_set<int>* lazyItems);
    // Nodes for the items of a category, those of present ids left out.
    void MakeItemNodes(int categoryId, const std::unordered_set<int>* present,
                       QList<QTreeWidgetItem*>& added);
    QTreeWidgetItem* FindMadeNode(int id, QTreeWidgetItem* start) const;
    // A category whose items all went before its item nodes were made
    // loses its branch button.
    void CheckPendingNodes();
    // Sorts the parent's children, with added nodes (outside the view) among them.
    void SortChildren(QTreeWidgetItem* parent, const QList<QTreeWidgetItem*>& added = {});
    bool IsLockedCategory(const QTreeWidgetItem* node) const;
    void OnNodeAdded();
    void OnNodeRenamed();
    void OnNodeDeleted();
    void OnItemExpanded(QTreeWidgetItem* node);
    void OnItemCollapsed(QTreeWidgetItem* node);
    void ClearNodePointers();

    bool m_bInGate = false;
};
