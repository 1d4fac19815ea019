#include "CViewTree.h"

#include "CItemDropTarget.h"
#include "CMainFrame.h"
#include "CModeListCtrl.h"
#include "CNameOrder.h"
#include "CQuorvaneDoc.h"
#include "CRowColorDelegate.h"
#include "CSkinDispatch.h"
#include "CStrConv.h"
#include "CTreeNode.h"
#include "CViewCategoryLock.h"
#include "CViewList.h"
#include "CViewSearchResult.h"
#include "CommandIds.h"
#include "LangText.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace {
QColor ColorOf(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}
} // namespace

CViewTree::CViewTree(QWidget* parent) : QTreeWidget(parent) {
    setObjectName(QStringLiteral("CViewTree"));
    setColumnCount(1);
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::StrongFocus);
    setExpandsOnDoubleClick(true);
    setIconSize(QSize(16, 16));
    setItemDelegate(new CRowColorDelegate(CRowColorDelegate::Target::Tree, this));
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
        if (current != nullptr) {
            // The view can make a node current without selecting it (the
            // first focus, Ctrl with the arrow keys); the right pane follows
            // the current node, so the highlight follows it too.
            if (!current->isSelected()) {
                selectionModel()->select(indexFromItem(current),
                                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            }
            OnSelectionChanged(current);
        }
    });
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* n) { OnItemExpanded(n); });
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* n) { OnItemCollapsed(n); });
    new CItemDropTarget(this);
}

CViewTree::~CViewTree() {
    CViewTree::OnDetach();
}

void CViewTree::OnDetach() {
    if (g_pDoc != nullptr) {
        if (g_pDoc->m_pTreeView == this) {
            g_pDoc->m_pTreeView = nullptr;
        }
        if (g_pDoc->m_pTreeCtrl == this) {
            g_pDoc->m_pTreeCtrl = nullptr;
            ClearNodePointers();
        }
    }
}

CQuorvaneDoc* CViewTree::Doc() const {
    return g_pDoc;
}

int CViewTree::NodeId(const QTreeWidgetItem* node) {
    return node != nullptr ? node->data(0, kIdRole).toInt() : 0;
}

int CViewTree::NodeType(const QTreeWidgetItem* node) {
    const int id = NodeId(node);
    if (id >= kObjSearchNode && id < DLObject::kIdBase) {
        return kObjSearchNode;
    }
    const int kind = DataLib::getIdType(id);
    if (kind >= 1 && kind <= 4) {
        return kind;
    }
    return id < kObjSearchNode ? kObjRoot : kObjSearchNode;
}

void CViewTree::ClearNodePointers() {
    if (CQuorvaneDoc* doc = Doc()) {
        doc->m_bHasTreeNode = false;
        doc->m_nSavedTreeId = -1;
    }
}

// ------------------------------------------------------------------ filling

void CViewTree::OnInitialUpdate() {
    CQuorvaneDoc* doc = Doc();
    if (doc == nullptr) {
        return;
    }
    if (g_pSkin != nullptr && doc->m_strSkinName != COptions::NoSkinName()) {
        g_pSkin->SkinView(this, 1);
    }
    doc->m_pTreeView = this;
    doc->m_pTreeCtrl = this;
    if (g_pMainFrame != nullptr) {
        QFont bold = font();
        bold.setWeight(QFont::Bold);
        g_pMainFrame->m_fontTreeBold = bold;
    }
    CRowColorDelegate::SetPaneBackground(this, ColorOf(doc->ShownColor(&COptions::m_clrBackGround)));

    // Every node goes: no pointer to an old node may survive.
    ClearNodePointers();
    doc->m_bTempTreeSelection = false;
    const QSignalBlocker block(this);
    clear();
    QString title = doc->GetArchiveTitle();
    if (title.isEmpty()) {
        title = GetLangText(u"STR_NEW_WALLET");
    }
    // The root and everything under it are made before they enter the view,
    // which then takes them in at once (node by node, the view would follow
    // each insertion, text and icon). Categories get their item nodes when
    // they are first opened or looked into: with many thousands of items,
    // making them all would hold up the window and its memory for nodes
    // nobody has seen yet.
    std::unordered_set<int> holdingItems;
    for (int i = 0; i < doc->m_dataLib.getItemCount(); ++i) {
        holdingItems.insert(doc->m_dataLib.getItemAt(i)->getCategoryId());
    }
    QTreeWidgetItem* root = MakeNode(title, kRootImage, 0, false);
    FillNodes(root, 0, false, kFillDepth, &holdingItems);
    addTopLevelItem(root);
    root->setExpanded(true);
    doc->SetUpdateHint(ViewUpdateHint::Nothing, 0, -1, QString(), -1, 0);
    CView::OnInitialUpdate();
}

QTreeWidgetItem* CViewTree::MakeNode(const QString& text, int icon, int id, bool bold) const {
    CQuorvaneDoc* doc = Doc();
    auto* node = new CTreeNode(text, doc != nullptr ? doc->GetIcon(icon) : QIcon(), doc != nullptr, id);
    if (bold) {
        QFont f = font();
        f.setWeight(QFont::Bold);
        node->setFont(0, f);
    }
    return node;
}

namespace {
int CompareTypeAndText(int ta, const QString& a, int tb, const QString& b) {
    const bool aRecord = ta == kObjCategory || ta == kObjItem;
    const bool bRecord = tb == kObjCategory || tb == kObjItem;
    if (!aRecord || !bRecord) {
        return 0;
    }
    if (ta != tb) {
        return ta == kObjCategory ? -1 : 1;
    }
    return CNameOrder::Compare(a, b);
}
} // namespace

int CViewTree::CompareNodes(const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
    // The node's text is the record's name (renames update both).
    return CompareTypeAndText(NodeType(a), a->text(0), NodeType(b), b->text(0));
}

void CViewTree::SortChildren(QTreeWidgetItem* parent, const QList<QTreeWidgetItem*>& added) {
    if (parent == nullptr) {
        return;
    }
    if (parent->childCount() + added.size() < 2) {
        parent->addChildren(added);
        return;
    }
    // The view forgets the expanded state of nodes taken out: keep it (a
    // node outside the view has none). Items are leaves, whose state shows
    // nowhere; asking the view for each of them costs a search among its
    // siblings, which for thousands of items in a category adds up.
    std::vector<QTreeWidgetItem*> open;
    std::vector<QTreeWidgetItem*> stack;
    if (parent->treeWidget() != nullptr) {
        for (int i = 0; i < parent->childCount(); ++i) {
            stack.push_back(parent->child(i));
        }
    }
    while (!stack.empty()) {
        QTreeWidgetItem* n = stack.back();
        stack.pop_back();
        if (NodeType(n) == kObjItem) {
            continue;
        }
        if (n->isExpanded()) {
            open.push_back(n);
        }
        for (int i = 0; i < n->childCount(); ++i) {
            stack.push_back(n->child(i));
        }
    }
    const bool expanded = parent->isExpanded();
    const QSignalBlocker block(this);
    QTreeWidgetItem* current = currentItem();
    QList<QTreeWidgetItem*> kids = parent->takeChildren();
    kids += added;
    // Each node's type and text read once, not at every comparison.
    struct Key {
        int type;
        QString text;
        QTreeWidgetItem* node;
    };
    std::vector<Key> keys;
    keys.reserve(static_cast<size_t>(kids.size()));
    for (QTreeWidgetItem* n : kids) {
        keys.push_back({NodeType(n), n->text(0), n});
    }
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        return CompareTypeAndText(a.type, a.text, b.type, b.text) < 0;
    });
    for (size_t i = 0; i < keys.size(); ++i) {
        kids[static_cast<qsizetype>(i)] = keys[i].node;
    }
    parent->addChildren(kids);
    for (QTreeWidgetItem* n : open) {
        n->setExpanded(true);
    }
    if (current != nullptr && current != currentItem()) {
        setCurrentItem(current);
    }
    parent->setExpanded(expanded);
}

void CViewTree::FillCategory(QTreeWidgetItem* parent, int categoryId, bool onlyMissing, int depth) {
    FillNodes(parent, categoryId, onlyMissing, depth, nullptr);
}

namespace {
CTreeNode* PendingNode(QTreeWidgetItem* node) {
    auto* n = node != nullptr && node->type() == QTreeWidgetItem::UserType ? static_cast<CTreeNode*>(node)
                                                                           : nullptr;
    return n != nullptr && n->ItemsPending() ? n : nullptr;
}
} // namespace

void CViewTree::FillNodes(QTreeWidgetItem* parent, int categoryId, bool onlyMissing, int depth,
                          const std::unordered_set<int>* lazyItems) {
    CQuorvaneDoc* doc = Doc();
    if (depth < 0 || doc == nullptr || parent == nullptr) {
        return;
    }
    // Pending item nodes are missing ones: some may have come in since.
    CTreeNode* pending = PendingNode(parent);
    if (pending != nullptr) {
        onlyMissing = true;
    }
    // A record's node can only sit under its parent's node: the parent's
    // children are all that need looking at (a whole-tree search per record
    // made refilling a category of thousands of items quadratic).
    std::unordered_set<int> present;
    if (onlyMissing) {
        for (int i = 0; i < parent->childCount(); ++i) {
            present.insert(NodeId(parent->child(i)));
        }
    }
    // New nodes are made (with their subtrees) outside the view and go in
    // with one sort: the order the per-insert sorts would give.
    QList<QTreeWidgetItem*> added;
    const DLArray<Category*> cats = doc->m_dataLib.getChildCategories(categoryId);
    for (int i = 0; i < cats.getCount(); ++i) {
        const Category* c = cats[i];
        if (onlyMissing && present.count(c->getId()) != 0) {
            continue;
        }
        QTreeWidgetItem* node = MakeNode(CStrConv::ToQ(c->getName()), c->getIcon(), c->getId(), true);
        FillNodes(node, c->getId(), onlyMissing, depth - 1, lazyItems);
        added.append(node);
    }
    if (lazyItems != nullptr && categoryId != 0) {
        // A node of MakeNode's, not in the view yet.
        if (lazyItems->count(categoryId) != 0) {
            static_cast<CTreeNode*>(parent)->SetItemsPending(true);
        }
    } else {
        if (pending != nullptr) {
            pending->SetItemsPending(false);
        }
        MakeItemNodes(categoryId, onlyMissing ? &present : nullptr, added);
    }
    if (!added.isEmpty()) {
        SortChildren(parent, added);
    }
}

void CViewTree::MakeItemNodes(int categoryId, const std::unordered_set<int>* present,
                              QList<QTreeWidgetItem*>& added) {
    const DLArray<Item*> items = Doc()->m_dataLib.getCategoryItems(categoryId);
    added.reserve(added.size() + items.getCount());
    for (int i = 0; i < items.getCount(); ++i) {
        const Item* it = items[i];
        if (present != nullptr && present->count(it->getId()) != 0) {
            continue;
        }
        added.append(MakeNode(CStrConv::ToQ(it->getName()), it->getIcon(), it->getId(), false));
    }
}

void CViewTree::FillPendingItems(QTreeWidgetItem* node, int skipId) {
    CTreeNode* pending = PendingNode(node);
    if (pending == nullptr || Doc() == nullptr) {
        return;
    }
    pending->SetItemsPending(false);
    // Nodes that came in meanwhile (an added item, a moved one) stay.
    std::unordered_set<int> present{skipId};
    for (int i = 0; i < node->childCount(); ++i) {
        present.insert(NodeId(node->child(i)));
    }
    QList<QTreeWidgetItem*> added;
    MakeItemNodes(NodeId(node), &present, added);
    if (!added.isEmpty()) {
        SortChildren(node, added);
    }
}

void CViewTree::CheckPendingNodes() {
    CQuorvaneDoc* doc = Doc();
    if (doc == nullptr) {
        return;
    }
    // Categories come before items among a node's children: the walk stops
    // at the first item.
    std::unordered_set<int> waiting;
    std::vector<CTreeNode*> pending;
    std::vector<QTreeWidgetItem*> stack;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        stack.push_back(topLevelItem(i));
    }
    while (!stack.empty()) {
        QTreeWidgetItem* n = stack.back();
        stack.pop_back();
        if (CTreeNode* p = PendingNode(n)) {
            pending.push_back(p);
            waiting.insert(NodeId(p));
        }
        for (int i = 0; i < n->childCount() && NodeType(n->child(i)) != kObjItem; ++i) {
            stack.push_back(n->child(i));
        }
    }
    for (int i = 0; i < doc->m_dataLib.getItemCount() && !waiting.empty(); ++i) {
        waiting.erase(doc->m_dataLib.getItemAt(i)->getCategoryId());
    }
    for (CTreeNode* p : pending) {
        if (waiting.count(NodeId(p)) != 0) {
            p->SetItemsPending(false);
        }
    }
}

QTreeWidgetItem* CViewTree::FindNodeById(int id, QTreeWidgetItem* start) const {
    if (QTreeWidgetItem* n = FindMadeNode(id, start)) {
        return n;
    }
    CQuorvaneDoc* doc = Doc();
    if (doc == nullptr || DataLib::getIdType(id) != kObjItem || doc->m_dataLib.getItemCount() == 0) {
        return nullptr;
    }
    const Item* item = doc->m_dataLib.findItem(id);
    QTreeWidgetItem* category = item != nullptr ? FindMadeNode(item->getCategoryId(), start) : nullptr;
    if (PendingNode(category) == nullptr) {
        return nullptr;
    }
    const_cast<CViewTree*>(this)->FillPendingItems(category);
    for (int i = 0; i < category->childCount(); ++i) {
        if (NodeId(category->child(i)) == id) {
            return category->child(i);
        }
    }
    return nullptr;
}

QTreeWidgetItem* CViewTree::FindMadeNode(int id, QTreeWidgetItem* start) const {
    if (start == nullptr) {
        // Top-level siblings of the root are the search nodes.
        for (int i = 0; i < topLevelItemCount(); ++i) {
            if (QTreeWidgetItem* n = FindMadeNode(id, topLevelItem(i))) {
                return n;
            }
        }
        return nullptr;
    }
    // Depth first: the node, then its subtree.
    std::vector<QTreeWidgetItem*> stack{start};
    while (!stack.empty()) {
        QTreeWidgetItem* n = stack.back();
        stack.pop_back();
        if (NodeId(n) == id) {
            return n;
        }
        for (int i = n->childCount() - 1; i >= 0; --i) {
            stack.push_back(n->child(i));
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------- selection

void CViewTree::SetCurrentNode(QTreeWidgetItem* node) {
    CQuorvaneDoc* doc = Doc();
    if (doc == nullptr || node == nullptr) {
        return;
    }
    doc->m_strTreeNodeText = node->text(0);
    doc->m_bHasTreeNode = true;
    doc->m_nTreeId = NodeId(node);
    const bool treeFocused = doc->m_nFocusPane == kPaneTree;
    if (treeFocused) {
        doc->m_nCurrentId = doc->m_nTreeId;
        doc->m_strCurrentName = doc->m_strTreeNodeText;
    } else if (doc->m_nFocusPane == kPaneList && doc->m_pListView != nullptr) {
        const int row = doc->m_pListView->SelectedRow();
        doc->m_nCurrentId = doc->m_pListView->List()->RowId(row);
        doc->m_strCurrentName = doc->m_pListView->List()->RowText(row);
    }
    doc->m_nTreeType = NodeType(node);
    if (treeFocused) {
        doc->m_nCurrentType = doc->m_nTreeType;
    }
    QTreeWidgetItem* parent = node->parent();
    doc->m_strTreeParentText = parent != nullptr ? parent->text(0) : QString();
    doc->m_nTreeParentId = parent != nullptr ? NodeId(parent) : 0;
}

bool CViewTree::IsLockedCategory(const QTreeWidgetItem* node) const {
    CQuorvaneDoc* doc = Doc();
    if (doc == nullptr || NodeType(node) != kObjCategory) {
        return false;
    }
    const Category* c = doc->m_dataLib.findCategory(NodeId(node));
    return c != nullptr && c->getEncrypted() != 0 && doc->m_dataLib.hasLockedItems();
}

void CViewTree::OnSelectionChanged(QTreeWidgetItem* node) {
    CQuorvaneDoc* doc = Doc();
    if (doc == nullptr || node == nullptr || doc->m_bTempTreeSelection) {
        return;
    }
    SetCurrentNode(node);
    if (g_pMainFrame == nullptr) {
        return;
    }
    const int type = NodeType(node);
    if (type == kObjSearchNode) {
        g_pMainFrame->ShowSearchResultView();
        return;
    }
    if (type == kObjItem) {
        g_pMainFrame->ShowItemPanes();
        return;
    }
    if (IsLockedCategory(node)) {
        // Posted, as the frame may be in the middle of a pane change; shown
        // only when that node is still the selection.
        const int id = NodeId(node);
        QPointer<CViewTree> self(this);
        QTimer::singleShot(0, this, [self, id] {
            CLibProgress::RunWhenIdle(self, [self, id] {
                if (self && g_pMainFrame != nullptr && NodeId(self->currentItem()) == id) {
                    g_pMainFrame->ShowCategoryLockView();
                }
            });
        });
        return;
    }
    if (dynamic_cast<CViewList*>(g_pMainFrame->GetRightPane()) == nullptr) {
        g_pMainFrame->ShowListView();
    }
    doc->UpdateAllViews(this);
}

void CViewTree::SelectByCommand(QTreeWidgetItem* node) {
    CQuorvaneDoc* doc = Doc();
    const bool wasTemporary = doc != nullptr && doc->m_bTempTreeSelection;
    if (doc != nullptr) {
        doc->m_bTempTreeSelection = false;
        doc->m_nSavedTreeId = -1;
    }
    if (currentItem() == node && wasTemporary) {
        OnSelectionChanged(node); // no change of node, but the pane showed another
        return;
    }
    setCurrentItem(node);
}

void CViewTree::RestoreSelection() {
    CQuorvaneDoc* doc = Doc();
    if (doc == nullptr) {
        return;
    }
    doc->m_bTempTreeSelection = false;
    QTreeWidgetItem* saved = doc->SavedTreeItem();
    doc->m_nSavedTreeId = -1;
    if (saved != nullptr) {
        setCurrentItem(saved);
        if (currentItem() == saved) {
            SetCurrentNode(saved);
        }
    }
}

// ------------------------------------------------------------------ updates

void CViewTree::OnUpdate(CView*, long, void*) {
    CQuorvaneDoc* doc = Doc();
    if (doc == nullptr) {
        return;
    }
    switch (doc->m_updateHint.kind) {
    case ViewUpdateHint::Added:
        OnNodeAdded();
        break;
    case ViewUpdateHint::Changed:
        OnNodeRenamed();
        break;
    case ViewUpdateHint::Deleted:
        OnNodeDeleted();
        break;
    case ViewUpdateHint::Nothing:
        break;
    case 6:
        if (QTreeWidgetItem* n = FindNodeById(doc->m_nTreeId); n != nullptr && doc->m_bHasTreeNode) {
            setCurrentItem(n);
            n->setExpanded(true);
        }
        [[fallthrough]];
    default:
        if (doc->m_bHasTreeNode) {
            if (QTreeWidgetItem* n = FindNodeById(doc->m_nTreeId)) {
                OnSelectionChanged(n);
            }
        }
        doc->RefreshEncryptedIds();
        break;
    }
    CheckPendingNodes();
    doc->SetUpdateHint(ViewUpdateHint::Nothing, 0, -1, QString(), -1, 0);
}

void CViewTree::OnNodeAdded() {
    CQuorvaneDoc* doc = Doc();
    const ViewUpdateHint h = doc->m_updateHint;
    QTreeWidgetItem* parent = FindNodeById(h.parentId);
    if (parent == nullptr) {
        return;
    }
    const bool category = DataLib::getIdType(h.id) == kObjCategory;
    QTreeWidgetItem* node = MakeNode(h.name, h.icon, h.id, category);
    FillPendingItems(parent, h.id);
    SortChildren(parent, {node});
    if (QTreeWidgetItem* open = FindNodeById(doc->m_nTreeId)) {
        open->setExpanded(true);
    }
    if (doc->m_bTempTreeSelection) {
        doc->m_bTempTreeSelection = false;
        doc->m_nSavedTreeId = -1;
    }
    if (!category) {
        doc->m_bOpenItemInEdit = true;
    }
    setCurrentItem(node);
    doc->RefreshEncryptedIds();
}

void CViewTree::OnNodeRenamed() {
    CQuorvaneDoc* doc = Doc();
    const ViewUpdateHint h = doc->m_updateHint;
    if (QTreeWidgetItem* node = FindNodeById(h.id)) {
        if (h.icon != -1) {
            node->setIcon(0, doc->GetIcon(h.icon));
        }
        if (!h.name.isEmpty()) {
            node->setText(0, h.name);
        }
    }
    if (doc->m_bTempTreeSelection) {
        RestoreSelection();
    }
}

void CViewTree::OnNodeDeleted() {
    CQuorvaneDoc* doc = Doc();
    const ViewUpdateHint h = doc->m_updateHint;
    QTreeWidgetItem* victim = nullptr;
    if (doc->m_nFocusPane == kPaneTree) {
        victim = FindNodeById(doc->m_nTreeId);
        if (doc->m_bTempTreeSelection) {
            RestoreSelection();
        } else {
            QTreeWidgetItem* parent = victim != nullptr ? victim->parent() : nullptr;
            setCurrentItem(parent != nullptr ? parent : topLevelItem(0));
        }
    } else {
        victim = FindNodeById(h.id);
    }
    RemoveNode(victim);
    doc->RefreshEncryptedIds();
}

bool CViewTree::RemoveNode(QTreeWidgetItem* node) {
    if (node == nullptr || node == topLevelItem(0) || node->treeWidget() != this) {
        return false;
    }
    CQuorvaneDoc* doc = Doc();
    auto inside = [this, node](const QTreeWidgetItem* n) {
        return n != nullptr && (n == node || IsAncestor(const_cast<QTreeWidgetItem*>(n), node));
    };
    if (doc != nullptr && inside(doc->SavedTreeItem())) {
        doc->m_nSavedTreeId = -1;
        doc->m_bTempTreeSelection = false;
    }
    // The selection leaves the subtree first, so that the right pane follows
    // a node that stays.
    if (inside(currentItem())) {
        QTreeWidgetItem* parent = node->parent();
        if (doc != nullptr) {
            doc->m_bTempTreeSelection = false;
        }
        setCurrentItem(parent != nullptr ? parent : topLevelItem(0));
    }
    const bool selectionInside = doc != nullptr && doc->m_bHasTreeNode && inside(doc->TreeItem());
    delete node;
    if (doc != nullptr) {
        if (selectionInside || !doc->m_bHasTreeNode) {
            if (QTreeWidgetItem* cur = currentItem()) {
                SetCurrentNode(cur);
            } else {
                doc->m_bHasTreeNode = false;
            }
        }
        if (FindNodeById(doc->m_nListParentId) == nullptr) {
            doc->m_nListParentId = doc->m_nTreeId;
        }
    }
    return true;
}

bool CViewTree::RemoveNodeById(int id) {
    return RemoveNode(FindNodeById(id));
}

// ---------------------------------------------------------------- expanding

void CViewTree::OnItemCollapsed(QTreeWidgetItem* node) {
    if (node == topLevelItem(0)) {
        node->setExpanded(true); // the root always stays open
    }
}

void CViewTree::OnItemExpanded(QTreeWidgetItem* node) {
    FillPendingItems(node);
    CQuorvaneDoc* doc = Doc();
    if (m_bInGate || doc == nullptr || !IsLockedCategory(node)) {
        return;
    }
    // The view has no "about to expand": every way of opening a node (the
    // branch button, a double click, the keys, a call) ends here, before the
    // next paint. Close the node again at once, so that nothing of a locked
    // category shows behind the password prompt, and open it only after the
    // right password.
    m_bInGate = true;
    const int id = NodeId(node);
    node->setExpanded(false);
    const bool unlocked = doc->AskPassword() == IDOK;
    // The dialog may have changed the tree: find the node again.
    if (QTreeWidgetItem* again = FindNodeById(id); again != nullptr && unlocked) {
        again->setExpanded(true);
        if (doc->m_nCurrentId == id || doc->m_nTreeId == id) {
            // Rebuild the right pane, which showed the lock notice.
            setCurrentItem(nullptr);
            setCurrentItem(again);
        }
    }
    m_bInGate = false;
}

void CViewTree::CollapseLockedCategories() {
    CQuorvaneDoc* doc = Doc();
    if (doc == nullptr) {
        return;
    }
    auto encryptedCategory = [doc](const QTreeWidgetItem* n) {
        if (NodeType(n) != kObjCategory) {
            return false;
        }
        const Category* c = doc->m_dataLib.findCategory(NodeId(n));
        return c != nullptr && c->getEncrypted() != 0;
    };
    QTreeWidgetItem* sel = currentItem();
    QTreeWidgetItem* cat = nullptr;
    if (sel != nullptr && NodeType(sel) == kObjItem && doc->IsObjectEncrypted(NodeId(sel))) {
        cat = sel->parent();
    } else if (sel != nullptr && NodeType(sel) == kObjCategory) {
        cat = sel;
    }
    if (cat != nullptr && encryptedCategory(cat)) {
        while (cat->parent() != nullptr && encryptedCategory(cat->parent())) {
            cat = cat->parent();
        }
        m_bInGate = true;
        cat->setExpanded(false);
        m_bInGate = false;
        // Collapsing leaves the widget's current node on the hidden child;
        // the right pane follows the current node, so move it as well.
        if (currentItem() != cat) {
            setCurrentItem(cat);
        }
        SetCurrentNode(cat);
    }
    std::vector<QTreeWidgetItem*> stack;
    if (QTreeWidgetItem* root = topLevelItem(0)) {
        stack.push_back(root);
    }
    while (!stack.empty()) {
        QTreeWidgetItem* n = stack.back();
        stack.pop_back();
        if (encryptedCategory(n)) {
            n->setExpanded(false);
            continue;
        }
        // Items are leaves: asking the view about each of thousands of them
        // costs a search among its siblings.
        if (NodeType(n) != kObjItem && n->isExpanded()) {
            for (int i = 0; i < n->childCount(); ++i) {
                stack.push_back(n->child(i));
            }
        }
    }
}

// ------------------------------------------------------------- other calls

QTreeWidgetItem* CViewTree::AddSearchResultNode(const QString& text) {
    CQuorvaneDoc* doc = Doc();
    if (doc == nullptr) {
        return nullptr;
    }
    setFocus();
    doc->m_nFocusPane = kPaneTree;
    auto* node = new QTreeWidgetItem(this);
    node->setText(0, SearchNodeLabel(text));
    node->setIcon(0, doc->GetIcon(kSearchImage));
    node->setData(0, kIdRole, kObjSearchNode + doc->m_nSearchCount);
    node->setData(0, kQueryRole, text);
    node->setData(0, kModeRole, 1); // details until the user picks another
    ++doc->m_nSearchCount;
    SelectByCommand(node);
    scrollToItem(node, QAbstractItemView::PositionAtTop);
    return node;
}

QString CViewTree::SearchNodeLabel(const QString& query) {
    return QStringLiteral("%1 '%2'").arg(GetLangText(u"STR_SEARCHRESULT"), query);
}

void CViewTree::OnLanguageChanged() {
    CQuorvaneDoc* doc = Doc();
    if (doc == nullptr) {
        return;
    }
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* node = topLevelItem(i);
        if (NodeType(node) == kObjSearchNode) {
            node->setText(0, SearchNodeLabel(node->data(0, kQueryRole).toString()));
        } else if (i == 0 && doc->GetArchiveTitle().isEmpty()) {
            node->setText(0, GetLangText(u"STR_NEW_WALLET"));
        }
    }
    // The document keeps the selected node's text.
    if (QTreeWidgetItem* cur = currentItem(); cur != nullptr && cur->parent() == nullptr) {
        SetCurrentNode(cur);
    }
}

void CViewTree::RefreshCategory(int categoryId) {
    CQuorvaneDoc* doc = Doc();
    QTreeWidgetItem* node = FindNodeById(categoryId);
    if (doc == nullptr || node == nullptr) {
        return;
    }
    FillCategory(node, categoryId, true, kFillDepth);
}

bool CViewTree::MoveNode(int id, int destId) {
    QTreeWidgetItem* node = FindNodeById(id);
    QTreeWidgetItem* dest = FindNodeById(destId);
    QTreeWidgetItem* parent = node != nullptr ? node->parent() : nullptr;
    if (parent == nullptr || dest == nullptr || dest == node || IsAncestor(dest, node)) {
        CheckPendingNodes();
        return false;
    }
    FillPendingItems(dest, id);
    std::vector<QTreeWidgetItem*> open;
    std::vector<QTreeWidgetItem*> stack{node};
    while (!stack.empty()) {
        QTreeWidgetItem* n = stack.back();
        stack.pop_back();
        if (NodeType(n) != kObjItem && n->isExpanded()) { // items are leaves
            open.push_back(n);
            for (int i = 0; i < n->childCount(); ++i) {
                stack.push_back(n->child(i));
            }
        }
    }
    {
        const QSignalBlocker block(this);
        parent->takeChild(parent->indexOfChild(node));
        dest->addChild(node);
        for (QTreeWidgetItem* n : open) {
            n->setExpanded(true);
        }
    }
    SortChildren(dest);
    CheckPendingNodes();
    return true;
}

QTreeWidgetItem* CViewTree::CopySubtree(QTreeWidgetItem* node, QTreeWidgetItem* newParent,
                                        QTreeWidgetItem* after) {
    if (node == nullptr || newParent == nullptr) {
        return nullptr;
    }
    FillPendingItems(node);
    auto* copy = new QTreeWidgetItem();
    copy->setText(0, node->text(0));
    copy->setIcon(0, node->icon(0));
    copy->setData(0, kIdRole, node->data(0, kIdRole));
    copy->setFont(0, node->font(0));
    const int at = after != nullptr ? newParent->indexOfChild(after) + 1 : newParent->childCount();
    newParent->insertChild(at > 0 ? at : newParent->childCount(), copy);
    SortChildren(newParent);
    for (int i = 0; i < node->childCount(); ++i) {
        CopySubtree(node->child(i), copy, nullptr);
    }
    return copy;
}

bool CViewTree::IsAncestor(QTreeWidgetItem* node, QTreeWidgetItem* possibleAncestor) const {
    if (node == nullptr || node->parent() == nullptr) {
        return false; // the root (or a top-level search node)
    }
    for (QTreeWidgetItem* p = node->parent(); p != nullptr; p = p->parent()) {
        if (p == possibleAncestor) {
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------- input and focus

void CViewTree::focusInEvent(QFocusEvent* event) {
    QTreeWidget::focusInEvent(event);
    if (CQuorvaneDoc* doc = Doc()) {
        doc->m_nFocusPane = kPaneTree;
        SetCurrentNode(currentItem());
    }
}

void CViewTree::mousePressEvent(QMouseEvent* event) {
    CQuorvaneDoc* doc = Doc();
    if (doc != nullptr && doc->m_bTempTreeSelection && event->button() == Qt::LeftButton) {
        RestoreSelection(); // a click ends a temporary selection
    }
    QTreeWidgetItem* before = currentItem();
    if (event->button() != Qt::RightButton) {
        QTreeWidget::mousePressEvent(event);
        return;
    }
    QTreeWidgetItem* node = itemAt(event->position().toPoint());
    if (node == nullptr || doc == nullptr) {
        return;
    }
    if (node != before) {
        doc->m_bTempTreeSelection = true;
        doc->m_nSavedTreeId = before != nullptr ? NodeId(before) : -1;
        setCurrentItem(node);
        SetCurrentNode(node);
    }
    OpenContextMenu(node, event->globalPosition().toPoint());
}

void CViewTree::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() == QContextMenuEvent::Mouse) {
        return; // the right-button press opened it
    }
    QTreeWidgetItem* node = currentItem();
    if (node == nullptr) {
        return;
    }
    const QRect r = visualItemRect(node);
    OpenContextMenu(node, viewport()->mapToGlobal(QPoint(r.left(), r.bottom() - 2)));
}

void CViewTree::OpenContextMenu(QTreeWidgetItem*, const QPoint& global) {
    if (g_pMainFrame == nullptr) {
        return;
    }
    QMenu* menu = g_pMainFrame->CreateContextMenu(CMainFrame::kContextMenus, 0);
    g_pMainFrame->TrackPopupMenu(menu, global);
}

void CViewTree::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        if (g_pMainFrame != nullptr) {
            g_pMainFrame->RunCommand(ID_MENU_EDIT_CLEAR);
        }
        return;
    }
    QTreeWidget::keyPressEvent(event);
}
