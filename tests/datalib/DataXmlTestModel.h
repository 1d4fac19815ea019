/*
 * Builds in-memory archives for the writer tests. Each helper creates one record, fills it and
 * passes it to DataLib::addObject, and an EXPECT_EQ fails the running test if that call returns
 * nonzero. buildGoldenArchive lays down two forms, two categories, two items and four file records
 * with fixed ids and dates. buildRichArchive adds a styled item and a marked item on top of it, so
 * every golden record is also in the rich archive. Both builders clear lib.modified last.
 * expectSameLook and expectSameValues compare an item with its copy read back from the written
 * XML.
 */
#pragma once
// Archives with every kind of record, for the data.xml and item encryption
// tests.
#include "DataLib.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace DataXmlTestModel {

// The leading digit groups the ids: categories start with 1, items with 2 and forms with 3, and
// the helpers use 4 for fields and 5 or 6 for file records; tests look records up by these values.
constexpr int kForm = 300000001;
constexpr int kEmptyForm = 300000002;
constexpr int kBank = 100000001;
constexpr int kSafe = 100000002;
constexpr int kRichItem = 200000001;
constexpr int kLockedItem = 200000002;
constexpr int kMarkedItem = 200000003;
constexpr int kStyledItem = 200000004;

// Each pair is (field id, type), and fields are appended in list order; the field name is "Field "
// followed by DLString(fieldId). The form goes to addObject only after all its fields are
// attached.
inline Form* addForm(DataLib& lib, int id, const char16_t* name,
                     std::initializer_list<std::pair<int, int>> fields) {
    auto* form = new Form(&lib);
    form->setId(id);
    form->setName(DLString(name));
    for (const auto& [fieldId, type] : fields) {
        auto* field = new Field(&lib);
        field->setId(fieldId);
        field->setName(DLString(u"Field ") + DLString(fieldId));
        field->setType(type);
        form->appendField(field);
    }
    EXPECT_EQ(lib.addObject(form), 0);
    return form;
}

// The field is only appended to the form and is not handed to addObject itself, so the form must
// still be added afterwards, as addRichForm does after its last field. It returns the field so the
// caller can set further properties.
inline Field* addField(Form* form, int id, const char16_t* name, int type) {
    auto* field = new Field(form->getOwner());
    field->setId(id);
    field->setName(DLString(name));
    field->setType(type);
    form->appendField(field);
    return field;
}

// A parent of 0 is written as parentCategory="0", as Bank is in the golden; encrypted is written
// back as the category's encrypted attribute.
inline Category* addCategory(DataLib& lib, int id, const char16_t* name, int parent, int form,
                             int encrypted) {
    auto* category = new Category(&lib);
    category->setId(id);
    category->setName(DLString(name));
    category->setParent(parent);
    category->setDefaultForm(form);
    category->setEncrypted(encrypted, false);
    EXPECT_EQ(lib.addObject(category), 0);
    return category;
}

// A plain item (or locked, with the given cipher text).
inline Item* addItem(DataLib& lib, int id, const char16_t* name, int category, int form, int lockState = 0,
                     const char* cipherText = nullptr) {
    auto* item = new Item(&lib);
    item->setId(id);
    item->setName(DLString(name));
    item->setCategory(category);
    item->setForm(form);
    // The golden helpers use lockState 0 for plain items; RoundTripKeepsValues reads 1 back as
    // LOCK_LOCKED and 2 as LOCK_PENDING.
    item->setLockState(lockState);
    // Cipher text is set only when given; the golden writes such an item as a <data> element with
    // no <fields>.
    if (cipherText)
        item->setEncryptedData(cipherText);
    EXPECT_EQ(lib.addObject(item), 0);
    return item;
}

// Fields are set directly on the File object. A record left at STATE_NEW is written; one passed
// STATE_DELETED is left out of data.xml. The written name is the last part of originalName for
// either separator: "C:\\pics\\x.png" gives name="x.png" and "/home/u/ring.wav" gives "ring.wav".
inline File* addFile(DataLib& lib, int id, int type, const char16_t* path, int encrypted, int itemId,
                     int fieldId, int date, int state = File::STATE_NEW) {
    auto* file = new File();
    file->setId(id);
    file->originalName = DLString(path);
    file->type = type;
    file->encrypted = encrypted;
    file->itemID = itemId;
    file->itemFieldID = fieldId;
    file->dateCreated = date;
    file->state = state;
    EXPECT_EQ(lib.addObject(file), 0);
    return file;
}

// The form every test item follows: one field of each type, two choice lists.
inline Form* addRichForm(DataLib& lib) {
    auto* form = new Form(&lib);
    form->setId(kForm);
    // The &, < and > in the name must be escaped, giving "Bank &amp; Co &lt;1&gt;" in the golden.
    form->setName(DLString(u"Bank & Co <1>"));
    form->setIcon(5);
    form->setFieldDisplay(2);
    form->setBackgroundColor(12345);
    form->setBackgroundImage(600000009); // no such record: written as held
    form->setPlacement(1);
    form->setSound(600000001);
    form->setNameFont(DLFont(DLString(u"Times"), 10, 0, 2));
    form->setValueFont(DLFont(DLString(u"Courier New"), 9, 255, 6));
    // No properties are set here, yet the golden writes linesEdit="1" linesShow="3" for this type
    // 1 field.
    addField(form, 400000001, u"Number", 1);
    Field* pin = addField(form, 400000002, u"PIN", 2);
    pin->setHidingChar(DLString(u"#"));
    // These override the line counts written for type 2 fields, alongside the hiding character.
    pin->setLinesEdit(2);
    pin->setLinesShow(0);
    // The golden writes this type 3 field, like the type 5 Photo field, with no <properties>
    // element.
    addField(form, 400000003, u"Active", 3);
    Field* kind = addField(form, 400000004, u"Kind", 4);
    kind->addPredefinedValue(DLString(u"Visa"));
    kind->addPredefinedValue(DLString(u"M&M"));
    // With no predefined values the golden writes a self-closing <properties allowInsert="0"/>.
    Field* other = addField(form, 400000005, u"Other", 4);
    other->setAllowInsert(false);
    addField(form, 400000006, u"Photo", 5);
    Field* colour = addField(form, 400000007, u"Colour", 6);
    colour->setPutInNewLine(true);
    colour->addPredefinedValue(DLString(u"Red"));
    colour->addPredefinedValue(DLString(u"Blue"));
    // Left at its defaults, this field is written as putInNewLine="0" with no predefined values.
    addField(form, 400000008, u"Combo", 6);
    EXPECT_EQ(lib.addObject(form), 0);
    return form;
}

// Both dates are written as dateCreated and dateLastModified: setDates(bank, 1000, 2000) shows up
// as dateCreated="1000" dateLastModified="2000".
inline void setDates(DLObject* object, int created, int modified) {
    object->setDateCreated(created);
    object->setDateLastModified(modified);
}

// The archive whose data.xml the golden test spells out.
inline void buildGoldenArchive(DataLib& lib) {
    addRichForm(lib);
    // A form with no fields and untouched look, written as <fields/> with the default background
    // and Arial fonts seen in the golden.
    auto* empty = new Form(&lib);
    empty->setId(kEmptyForm);
    empty->setName(DLString(u"Empty"));
    EXPECT_EQ(lib.addObject(empty), 0);

    Category* bank = addCategory(lib, kBank, u"Bank", 0, kForm, 0);
    bank->setIcon(3);
    setDates(bank, 1000, 2000);
    // Safe keeps its default icon (written as "1"), is a child of Bank and is the encrypted
    // category.
    Category* safe = addCategory(lib, kSafe, u"Safe", kBank, kForm, 1);
    setDates(safe, 1100, 2100);

    Item* card = addItem(lib, kRichItem, u"Card", kBank, kForm);
    // The CR LF pair is written as &rnl;&nnl; in the golden.
    EXPECT_EQ(card->setFieldValue(400000001, DLString(u"12\r\n34")), 0);
    // Covers all five characters that the golden escapes as entities.
    EXPECT_EQ(card->setFieldValue(400000002, DLString(u"a&<>\"'b")), 0);
    EXPECT_EQ(card->setFieldValue(400000003, DLString(u"1")), 0);
    // A value with an attached file is written as the file id, 500000001, not as the name.
    EXPECT_EQ(card->addFieldValue(new FieldValue(400000006, DLString(u"x.png"), 500000001)), 0);
    // An image value whose record is gone is written empty.
    EXPECT_EQ(card->addFieldValue(new FieldValue(400000007, DLString(u"gone.png"), 500000077)), 0);
    // Added last, so it is written after the file-backed values: the golden order is 1, 2, 3, 6,
    // 7, 4, following insertion and not field id.
    EXPECT_EQ(card->setFieldValue(400000004, DLString()), 0);
    // Both ids are listed under the item's <files>, including 600000003, whose record is deleted
    // and left out of the top-level <files>.
    card->addFileId(600000002);
    card->addFileId(600000003);
    setDates(card, 1500, 1600);

    // The cipher text is kept as given and written unchanged inside <data>.
    Item* locked = addItem(lib, kLockedItem, u"Locked", kSafe, kForm, 1, "QUJD");
    locked->setOriginalSize(123);
    setDates(locked, 1500, 1600);

    addFile(lib, 500000001, 5, u"C:\\pics\\x.png", 0, kRichItem, 400000006, 1700);
    addFile(lib, 600000001, 6, u"/home/u/ring.wav", 0, 0, 0, 1800);
    addFile(lib, 600000002, 6, u"/home/u/doc.pdf", 1, kRichItem, 0, 1900);
    // Deleted record: the round trip test counts one file fewer after reading.
    addFile(lib, 600000003, 6, u"/home/u/old.txt", 0, kRichItem, 0, 2000, File::STATE_DELETED);
    // Clears the flag set by the additions, leaving the archive as if just saved.
    lib.modified = false;
}

// Every field type, fonts, backgrounds, files of both types, a locked and a
// marked item.
inline void buildRichArchive(DataLib& lib) {
    buildGoldenArchive(lib);
    // Values other than the golden's go to a styled item of their own.
    Item* styled = addItem(lib, kStyledItem, u"Styled \u00e9\u6f22 \U0001F600", kBank, kForm);
    // The quotes in the font name need attribute escaping, and the colour is a nonzero value with
    // distinct bytes.
    styled->setNameFont(DLFont(DLString(u"Fira \"Sans\""), 11, 0x123456, 30));
    styled->setValueFont(DLFont(DLString(u"Mono"), 8, 0, 0));
    styled->setBackgroundColor(0x00ABCDEF);
    // Points at the file record 600000001 made by the golden archive.
    styled->setBackgroundImage(600000001);
    styled->setPlacement(3);
    styled->setSound(600000001);
    styled->setFieldDisplay(4);
    styled->setIcon(17);
    // Leading and trailing spaces, whitespace-only text, a tab, line breaks and an empty value
    // must all read back unchanged; RoundTripKeepsValues checks each.
    EXPECT_EQ(styled->setFieldValue(400000001, DLString(u"  spaces around  ")), 0);
    EXPECT_EQ(styled->setFieldValue(400000002, DLString(u"   ")), 0);
    EXPECT_EQ(styled->setFieldValue(400000003, DLString(u"\t")), 0);
    EXPECT_EQ(styled->setFieldValue(400000004, DLString(u"tab\there \u00fc \U0001F600")), 0);
    EXPECT_EQ(styled->setFieldValue(400000005, DLString(u"\r\n\n\r")), 0);
    // U+0007 and U+001F cannot appear in XML and come back as U+FFFD.
    EXPECT_EQ(styled->setFieldValue(400000007, DLString(u"bell\x07 and \x1f")), 0);
    EXPECT_EQ(styled->setFieldValue(400000008, DLString(u"")), 0);
    setDates(styled, 3, 5);

    // The check value is stored opaquely and must appear unchanged in the <special pcr> attribute.
    lib.setPasswordCheck("luKiO9ezWgc5gP+ka2pSjA==");
    // lockState 2 with a plain value that needs escaping; after a round trip the state reads as
    // LOCK_PENDING.
    Item* marked = addItem(lib, kMarkedItem, u"Marked", kSafe, kForm, 2);
    EXPECT_EQ(marked->setFieldValue(400000001, DLString(u"secret & <b>")), 0);
    setDates(marked, 7, 8);
    lib.modified = false;
}

// It uses EXPECT, not ASSERT, so every differing property is reported; icon and fieldDisplay are
// not compared.
inline void expectSameLook(const Item& a, const Item& b) {
    EXPECT_EQ(a.getNameFont(), b.getNameFont());
    EXPECT_EQ(a.getValueFont(), b.getValueFont());
    EXPECT_EQ(a.getBackgroundColor(), b.getBackgroundColor());
    EXPECT_EQ(a.getBackgroundImage(), b.getBackgroundImage());
    EXPECT_EQ(a.getPlacement(), b.getPlacement());
    EXPECT_EQ(a.getSoundId(), b.getSoundId());
}

// ASSERT_EQ on the counts comes first so the loop can index vb with the indices of va; on failure
// it returns from this function only. Values are matched by position, so their order must survive
// the round trip.
inline void expectSameValues(const Item& a, const Item& b) {
    ASSERT_EQ(a.getFieldValueCount(), b.getFieldValueCount());
    const DLArray<FieldValue*> va = a.getFieldValues();
    const DLArray<FieldValue*> vb = b.getFieldValues();
    for (int i = 0; i < va.getCount(); ++i) {
        EXPECT_EQ(va[i]->getFieldId(), vb[i]->getFieldId());
        // A value with an attached file is stored as the record's id.
        if (va[i]->getFileId() == 0) {
            EXPECT_TRUE(va[i]->getValue().equals(vb[i]->getValue()))
                << "field " << va[i]->getFieldId() << ": " << va[i]->getValue().toUtf8() << " vs "
                << vb[i]->getValue().toUtf8();
        }
    }
}

} // namespace DataXmlTestModel
