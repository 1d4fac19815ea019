#include "Category.h"

#include "DataLib.h"

#include <optional>

Category::Category(DataLib* owner) : DLObject(owner, KIND_CATEGORY) {}

Category::~Category() = default;

bool Category::isStored() const {
    return m_owner && m_owner->findCategory(m_id) == this;
}

bool Category::hasProtectedParent() const {
    const Category* parent = m_owner ? m_owner->findCategory(m_parentCategory) : nullptr;
    return parent && parent != this && parent->getEncrypted() != ENCRYPTED_NO;
}

int Category::setParent(int id) {
    m_parentCategory = id;
    markModified();
    // The archive reader protects a category that it reads under a protected
    // one, as adding it there does: a stored category moved under one is
    // protected now, with its items and subcategories, so that what is saved
    // opens again as it was.
    if (m_encrypted != ENCRYPTED_YES && isStored() && hasProtectedParent())
        setEncrypted(ENCRYPTED_YES, true);
    return DL_OK;
}

int Category::setIcon(int index) {
    m_icon = index;
    markModified();
    return DL_OK;
}

int Category::setDefaultForm(int id) {
    m_defaultForm = id;
    markModified();
    return DL_OK;
}

int Category::setEncrypted(int state, bool recursive) {
    if (!m_owner)
        return fail(DL_ERR_NO_OWNER);
    // A category met again during its own walk sits on a parent cycle.
    if (m_walking)
        return DL_OK;
    const int value = (state == 1 || state == 2) ? ENCRYPTED_YES : state;
    // Everything under a protected category is protected (the archive reader
    // makes it so): a stored category inside one cannot be made plain.
    if (value == ENCRYPTED_NO && m_encrypted != ENCRYPTED_NO && isStored() && hasProtectedParent())
        return fail(DL_ERR_GENERAL, DLString::format(u"The category \"%s\" is inside a protected category "
                                                     u"and stays protected",
                                                     getName()));
    m_walking = true;
    const bool switches = (m_encrypted == ENCRYPTED_NO && value == ENCRYPTED_YES) ||
                          (m_encrypted == ENCRYPTED_YES && value == ENCRYPTED_NO);
    // The own value first, so that the subcategories see it.
    m_encrypted = value;
    if (recursive) {
        // Each item asks whether the archive is locked: once for the walk, not
        // a scan of every item per item. (Only protecting asks.)
        std::optional<DataLib::LockedItemsScan> scan;
        if (value == ENCRYPTED_YES)
            scan.emplace(*m_owner);
        if (switches) {
            const DLArray<Item*> items = m_owner->getCategoryItems(m_id);
            for (Item* item : items) {
                const int code = item->setEncrypted(value);
                if (code != DL_OK)
                    fail(code);
                // An item that cannot be locked now (a locked archive without
                // its password) is marked for locking all the same: it never
                // stays plain under a protected category.
                if (code != DL_OK && value == ENCRYPTED_YES && item->getLockState() == Item::LOCK_PLAIN)
                    item->setEncrypted(Item::LOCK_PENDING);
            }
        }
        const DLArray<Category*> children = m_owner->getChildCategories(m_id);
        for (Category* child : children) {
            if (child == this)
                continue;
            const int code = child->setEncrypted(value, true);
            if (code != DL_OK)
                fail(code);
        }
    }
    m_walking = false;
    markModified();
    return DL_OK;
}

void Category::walkCategories(int categoryId, int budget, int listed, Reached& reached, int& subcategories) {
    if (budget < 0) {
        fail(DL_ERR_TOO_DEEP);
        return;
    }
    reached[categoryId].push_back(listed);
    const DLArray<Category*> children = m_owner->getChildCategories(categoryId);
    for (Category* child : children) {
        walkCategories(child->getId(), budget - 1, listed, reached, subcategories);
        ++subcategories;
    }
}

void Category::getStatistics(const DLArray<Category*>& categories, std::vector<DLStatistics>& out) {
    const auto n = static_cast<size_t>(categories.getCount());
    out.assign(n, DLStatistics{});
    if (n == 0)
        return;
    DataLib* owner = categories[0]->m_owner;
    for (Category* c : categories) {
        if (!c->m_owner || c->m_owner != owner) {
            // Not all of one archive: each on its own.
            for (size_t i = 0; i < n; ++i)
                categories[static_cast<int>(i)]->getStatistics(&out[i]);
            return;
        }
    }
    // Which of the listed categories reach each category of their subtrees,
    // once a visit (a parent cycle is walked until the depth budget ends it):
    // the items are then looked at once for all of them, not once a category.
    Reached reached;
    for (size_t i = 0; i < n; ++i) {
        Category* c = categories[static_cast<int>(i)];
        out[i].totalSize = 0;
        out[i].items = 0;
        out[i].subcategories = 0;
        // The depth budget also ends the walk on a parent cycle.
        c->walkCategories(c->m_id, 5, static_cast<int>(i), reached, out[i].subcategories);
    }
    for (int k = 0; k < owner->getItemCount() && !reached.empty(); ++k) {
        Item* item = owner->getItemAt(k);
        const auto at = reached.find(item->getCategoryId());
        if (at == reached.end())
            continue;
        for (const int i : at->second) {
            DLStatistics stats;
            if (item->getStatistics(&stats) == DL_OK)
                out[static_cast<size_t>(i)].totalSize += stats.totalSize;
            ++out[static_cast<size_t>(i)].items;
        }
    }
    for (size_t i = 0; i < n; ++i) {
        Category* c = categories[static_cast<int>(i)];
        c->m_statTotalSize = out[i].totalSize;
        c->m_statItems = out[i].items;
        c->m_statSubcategories = out[i].subcategories;
    }
}

int Category::getStatistics(DLStatistics* out) {
    if (!m_owner) {
        fail(DL_ERR_NO_OWNER);
        return DL_ERR_GENERAL;
    }
    DLArray<Category*> one;
    one.add(this);
    std::vector<DLStatistics> stats;
    getStatistics(one, stats);
    if (!out)
        return fail(DL_ERR_NULL_OUTPUT);
    out->totalSize = stats[0].totalSize;
    out->items = stats[0].items;
    out->subcategories = stats[0].subcategories;
    out->uses = -1;
    return DL_OK;
}
