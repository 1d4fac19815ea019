#pragma once
// A node of the category tree.
#include "DLArray.h"
#include "DLObject.h"
#include "DLStatistics.h"

#include <unordered_map>
#include <vector>

class DLXmlWriter;

class Category : public DLObject {
public:
    // Encrypted states.
    static constexpr int ENCRYPTED_UNSET = -1;
    static constexpr int ENCRYPTED_NO = 0;
    static constexpr int ENCRYPTED_YES = 1;

    explicit Category(DataLib* owner);
    ~Category() override;

    int getParent() const { return m_parentCategory; }
    // A stored category moved under a protected one becomes protected with
    // its items and subcategories (as one added there does).
    int setParent(int id);
    int getIcon() const { return m_icon; }
    int setIcon(int index);
    int getDefaultForm() const { return m_defaultForm; }
    int setDefaultForm(int id);
    int getEncrypted() const { return m_encrypted; }
    // state 1 or 2 protect, 0 plain; recursive also reaches the category's
    // items and (always) its subcategories. Failures of children are recorded
    // here and the walk goes on; the result is 0 (37 without owner; 20 when a
    // stored category inside a protected one is to become plain: it stays
    // protected).
    int setEncrypted(int state, bool recursive);

    // Sizes and counts of the whole subtree: 0; 43 for a null out (counted
    // anyway); 20 without owner.
    int getStatistics(DLStatistics* out);
    // out[i] as categories[i]->getStatistics gives it, the archive's items
    // looked at once for all of them (a list of many categories).
    static void getStatistics(const DLArray<Category*>& categories, std::vector<DLStatistics>& out);

    // data.xml element (written by the XML layer: CategoryXml.cpp).
    int writeXml(DLXmlWriter* writer);

private:
    bool isStored() const;
    bool hasProtectedParent() const;
    // Category id -> the listed categories (by index) whose walk reaches it.
    using Reached = std::unordered_map<int, std::vector<int>>;
    void walkCategories(int categoryId, int budget, int listed, Reached& reached, int& subcategories);

    int m_parentCategory = 0;
    int m_icon = 1;
    int m_encrypted = ENCRYPTED_UNSET;
    int m_defaultForm = 0;
    int64_t m_statTotalSize = 0;
    int m_statSubcategories = 0;
    int m_statItems = 0;
    bool m_walking = false; // guards the recursive walks against parent cycles
};
