/*
 * Test helper that builds forms, categories and items on a DataLib and hands each to addObject,
 * recording a test failure when addObject returns nonzero but still returning the object so the
 * test carries on. It also has a static writer that produces an archive file holding any given
 * data.xml text through DLArchive's save steps. The builder keeps a reference to the library, so
 * the library must outlive it. Objects are created with new and passed to addObject; the helper
 * neither deletes nor keeps them.
 */
#pragma once
// Builds small archives through DataLib's public add operations.
#include "DLArchive.h"
#include "DataLib.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

class ArchiveBuilder {
public:
    explicit ArchiveBuilder(DataLib& lib) : m_lib(lib) {}

    // Field types: 1 text, 2 password, 3 check box, 4 combo box, 5 image, 6 radio.
    Form* form(int id, const char16_t* name, std::initializer_list<std::pair<int, int>> fields) {
        auto* f = new Form(&m_lib);
        f->setId(id);
        f->setName(DLString(name));
        for (const auto& [fieldId, type] : fields) {
            auto* field = new Field(&m_lib);
            field->setId(fieldId);
            // Each field's name comes from its id, so two fields of one form given the same id
            // also get the same name.
            field->setName(DLString(u"Field ") + DLString(fieldId));
            field->setType(type);
            f->appendField(field);
        }
        // EXPECT rather than ASSERT, so a failed add is reported and the caller still gets the
        // object back.
        EXPECT_EQ(m_lib.addObject(f), 0);
        return f;
    }

    // encrypted: 0 plain, 1 encrypted.
    Category* category(int id, const char16_t* name, int parent, int formId, int encrypted = 0) {
        auto* c = new Category(&m_lib);
        c->setId(id);
        c->setName(DLString(name));
        c->setParent(parent);
        c->setDefaultForm(formId);
        c->setEncrypted(encrypted, false);
        EXPECT_EQ(m_lib.addObject(c), 0);
        return c;
    }

    // Items of encrypted categories become marked for locking when added.
    Item* item(int id, const char16_t* name, int categoryId, int formId,
               std::initializer_list<std::pair<int, const char16_t*>> values) {
        auto* it = new Item(&m_lib);
        it->setId(id);
        it->setName(DLString(name));
        it->setCategory(categoryId);
        it->setForm(formId);
        // Every item starts as LOCK_PLAIN here; any other lock state comes from addObject.
        it->setLockState(Item::LOCK_PLAIN);
        for (const auto& [fieldId, text] : values)
            it->addFieldValue(new FieldValue(fieldId, DLString(text)));
        EXPECT_EQ(m_lib.addObject(it), 0);
        return it;
    }

    // An archive file dir/name, written by the library's archive writer,
    // whose data.xml is the given text.
    static void writeWithText(const std::string& dir, const char* name, const std::string& xml) {
        // The settings come from a fresh, empty DataLib rather than the builder's library, so
        // nothing from that library, such as a password, reaches this file.
        DataLib empty;
        DLArchive writer(DLArchive::settingsOf(empty));
        DLGrowableBuffer text;
        text.append(xml.data(), static_cast<int>(xml.size()));
        std::vector<DLArchiveRecord> written;
        // An ASSERT here leaves only this helper; the calling test goes on unless it checks for a
        // fatal failure.
        ASSERT_EQ(writer.setPath(DLString(dir.c_str()), DLString(name)), 0);
        ASSERT_EQ(writer.createTempFile(), 0);
        ASSERT_EQ(writer.writeHead(), 0);
        ASSERT_EQ(writer.writeData(text), 0);
        // An empty entry list gives no records, so the file holds only the header and the given
        // text.
        ASSERT_EQ(writer.writeFiles({}, written), 0);
        ASSERT_EQ(writer.commit(), 0);
    }

private:
    DataLib& m_lib;
};
