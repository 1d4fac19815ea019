#pragma once
// Adding categories and items to an open archive the way the program does,
// for the fixtures of the application tests.

#include "Category.h"
#include "DataLib.h"
#include "Item.h"

#include <gtest/gtest.h>

namespace TestRecords {

// A category with a fresh id; icon -1 keeps the constructor's.
inline int AddCategory(DataLib& lib, const char16_t* name, int parent, int form, int encrypted = 0,
                       int icon = -1) {
    auto* c = new Category(&lib);
    const int id = lib.newId(DLObject::KIND_CATEGORY);
    c->setId(id);
    c->setName(DLString(name));
    c->setParent(parent);
    if (icon >= 0) {
        c->setIcon(icon);
    }
    c->setDefaultForm(form);
    c->setEncrypted(encrypted, false);
    EXPECT_EQ(lib.addObject(c), 0);
    return id;
}

// An item with a fresh id; a locked one carries a stand-in cipher text, the
// others get value in field (when field is not 0).
inline int AddItem(DataLib& lib, const char16_t* name, int category, int form, int lock = Item::LOCK_PLAIN,
                   int field = 0, const char16_t* value = u"") {
    auto* it = new Item(&lib);
    const int id = lib.newId(DLObject::KIND_ITEM);
    it->setId(id);
    it->setName(DLString(name));
    it->setForm(form);
    it->setCategory(category);
    it->setLockState(lock);
    if (lock == Item::LOCK_LOCKED) {
        it->setEncryptedData("QUJD");
    } else if (field != 0) {
        it->setFieldValue(field, DLString(value));
    }
    EXPECT_EQ(lib.addObject(it), 0);
    return id;
}

} // namespace TestRecords
