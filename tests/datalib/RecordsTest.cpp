// Records: defaults, setters, forms and fields, items and their lock states.
#include "DataLib.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Fixed ids for the fixture's records; ids near these that no record has, such as 499999999 or
// 300000099, reach the not-found paths below.
constexpr int kForm = 300000001;
constexpr int kEmptyForm = 300000002;
constexpr int kText = 400000001;
constexpr int kPassword = 400000002;
constexpr int kCheck = 400000003;
constexpr int kCombo = 400000004;
constexpr int kImage = 400000005;
constexpr int kRadio = 400000006;
constexpr int kTop = 100000001;

// The field has no form yet; callers hand it to a form at once, and where addField refuses it the
// caller deletes it itself.
Field* makeField(DataLib* lib, int id, int type, const char16_t* name) {
    auto* field = new Field(lib);
    field->setId(id);
    field->setName(name);
    field->setType(type);
    return field;
}

// An archive with one form of six fields, an empty form and one plain category.
struct RecordsFixture : ::testing::Test {
    // form points at a record held by lib, so it is valid only while the fixture's archive lives.
    DataLib lib;
    Form* form = nullptr;

    // A fatal ASSERT here ends SetUp, and gtest then skips the test body, so no test runs against
    // a half-built archive.
    void SetUp() override {
        auto* f = new Form(&lib);
        f->setId(kForm);
        f->setName(u"Card");
        f->appendField(makeField(&lib, kText, Field::TYPE_TEXT, u"Text"));
        f->appendField(makeField(&lib, kPassword, Field::TYPE_PASSWORD, u"Pin"));
        f->appendField(makeField(&lib, kCheck, Field::TYPE_CHECKBOX, u"Check"));
        f->appendField(makeField(&lib, kCombo, Field::TYPE_COMBOBOX, u"Combo"));
        f->appendField(makeField(&lib, kImage, Field::TYPE_IMAGE, u"Image"));
        f->appendField(makeField(&lib, kRadio, Field::TYPE_RADIO, u"Radio"));
        ASSERT_EQ(lib.addObject(f), 0);
        form = f;
        auto* empty = new Form(&lib);
        empty->setId(kEmptyForm);
        empty->setName(u"Empty");
        ASSERT_EQ(lib.addObject(empty), 0);
        ASSERT_EQ(lib.addObject(makeCategory(kTop, 0, 0)), 0);
    }

    // Every category made here takes kForm as its default form and is not yet in lib; callers pass
    // it to addObject.
    Category* makeCategory(int id, int parent, int encrypted) {
        auto* c = new Category(&lib);
        c->setId(id);
        c->setName(u"Category");
        c->setParent(parent);
        c->setDefaultForm(kForm);
        c->setEncrypted(encrypted, false);
        return c;
    }

    // A locked item gets a four-character cipher text, which the statistics test counts as 5 bytes
    // with its NUL. EXPECT is used rather than ASSERT because gtest's ASSERT macros work only in
    // functions returning void.
    Item* addItem(int id, int category, int lock = 0) {
        auto* item = new Item(&lib);
        item->setId(id);
        item->setName(u"Item");
        item->setForm(kForm);
        item->setCategory(category);
        item->setLockState(lock);
        if (lock == Item::LOCK_LOCKED)
            item->setEncryptedData("QUJD");
        EXPECT_EQ(lib.addObject(item), 0);
        return item;
    }
};

// Lists field ids in display order, so a whole order is compared in one EXPECT_EQ.
std::vector<int> fieldOrder(const Form& form) {
    std::vector<int> ids;
    for (Field* f : form.getFields())
        ids.push_back(f->getId());
    return ids;
}

// Records made with an archive but never added to it already carry these values, so a change to
// any default shows here first.
TEST(RecordsDefaults, NewRecordsStartAsDocumented) {
    DataLib lib;
    Category category(&lib);
    EXPECT_EQ(category.getKind(), 1);
    EXPECT_EQ(category.getIcon(), 1);
    EXPECT_EQ(category.getParent(), 0);
    EXPECT_EQ(category.getEncrypted(), -1);
    EXPECT_EQ(category.getDateCreated(), -1);
    EXPECT_EQ(category.getDateLastModified(), -1);
    EXPECT_EQ(category.getDefaultForm(), 0);
    EXPECT_EQ(category.getId(), 0);

    Form form(&lib);
    EXPECT_EQ(form.getKind(), 3);
    EXPECT_EQ(form.getFieldDisplay(), 1);
    EXPECT_EQ(form.getBackgroundColor(), 0x00FFFFFF);
    EXPECT_EQ(form.getIcon(), 0);
    EXPECT_EQ(form.getSoundId(), 0);
    EXPECT_EQ(form.getBackgroundImage(), 0);
    EXPECT_EQ(form.getPlacement(), 0);
    // The two default fonts differ in colour and in the last argument, so swapping name and value
    // fonts would fail here.
    EXPECT_EQ(form.getNameFont(), DLFont(u"Arial", 12, 0xFF, 0));
    EXPECT_EQ(form.getValueFont(), DLFont(u"Arial", 12, 0xFF00, 1));
    EXPECT_EQ(form.getFieldCount(), 0);

    Field field(&lib);
    EXPECT_EQ(field.getKind(), 4);
    EXPECT_EQ(field.getLinesEdit(), 1);
    EXPECT_EQ(field.getLinesShow(), 3);
    EXPECT_TRUE(field.getHidingChar().equals(u"*"));
    EXPECT_TRUE(field.getAllowInsert());
    EXPECT_FALSE(field.getPutInNewLine());
    EXPECT_EQ(field.getPredefinedValueCount(), 0);
    EXPECT_EQ(field.getType(), 0);

    Item item(&lib);
    EXPECT_EQ(item.getKind(), 2);
    // A new item starts at -1, not LOCK_PLAIN; the setEncrypted table below gives -1 the same
    // results as 0.
    EXPECT_EQ(item.getLockState(), -1);
    EXPECT_EQ(item.getOriginalSize(), 0);
    EXPECT_EQ(item.getIcon(), 2);
    EXPECT_EQ(item.getFieldValueCount(), 0);
    EXPECT_TRUE(item.getCipherText().isEmpty());
    EXPECT_EQ(item.getFiles().getCount(), 0);
    EXPECT_EQ(item.getDateCreated(), -1);

    FieldValue value;
    EXPECT_EQ(value.getFieldId(), 0);
    EXPECT_EQ(value.getFileId(), 0);

    File file;
    EXPECT_EQ(file.getKind(), 6);
    EXPECT_EQ(file.getOwner(), nullptr);
    EXPECT_EQ(file.encrypted, 0);
    EXPECT_EQ(file.plainSize, 0);
    EXPECT_EQ(file.storedSize, 0);
    EXPECT_EQ(file.state, 0);
    EXPECT_EQ(file.dataOffset, 0);
    EXPECT_TRUE(file.originalName.isEmpty());
}

// A refused id (0 or below) returns 9 and a blank name returns 10. Either refusal keeps the old
// value and adds nothing to the error count, unlike a duplicate choice in FieldRules.
TEST(RecordsSetters, IdAndNameRefusalsChangeNothingAndRecordNothing) {
    DataLib lib;
    Category c(&lib);
    ASSERT_EQ(c.setId(100000005), 0);
    EXPECT_EQ(c.setId(0), 9);
    EXPECT_EQ(c.setId(-3), 9);
    EXPECT_EQ(c.getId(), 100000005);
    ASSERT_EQ(c.setName(u"Bank"), 0);
    for (const char16_t* blank : {u"", u" ", u"\t", u" \r\n \t"}) {
        EXPECT_EQ(c.setName(blank), 10);
        EXPECT_TRUE(c.getName().equals(u"Bank"));
    }
    // setNameOf copies another record's name; an unnamed source is refused with the same code as a
    // blank string.
    const Category unnamed(&lib);
    EXPECT_EQ(c.setNameOf(unnamed), 10);
    EXPECT_TRUE(c.getName().equals(u"Bank"));
    EXPECT_EQ(c.getErrorCount(), 0);
}

TEST(RecordsSetters, NamesAreKeptAsTheReaderGivesThemBack) {
    // Each pair is input and stored name. White-space runs fold to one space and the ends are
    // trimmed. Control characters and lone surrogates become U+FFFD, while a valid surrogate pair
    // and U+00A0 are kept.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"Bank", u"Bank"},
        {u"  Bank  ", u"Bank"},
        {u"My\t\tbank\r\ncards", u"My bank cards"},
        {u"a \n b", u"a b"},
        {u"a  b", u"a b"},
        {u"a b c", u"a b c"},
        {u"x\u001f", u"x\ufffd"},
        {u"x\xdbff", u"x\ufffd"}, // a high surrogate at the end
        {u"\xdc00x", u"\ufffdx"},
        {u"\u00a0x\u00a0", u"\u00a0x\u00a0"},                               // only XML white space counts
        {u"bell\u0007 \xd800 \U0001F511", u"bell\ufffd \ufffd \U0001F511"}, // as the writer stores them
    };
    DataLib lib;
    for (const auto& [given, kept] : cases) {
        Item item(&lib);
        Field field(&lib);
        ASSERT_EQ(item.setName(given), 0);
        ASSERT_EQ(field.setName(given), 0);
        EXPECT_TRUE(item.getName().equals(kept)) << item.getName().toUtf8();
        EXPECT_TRUE(field.getName().equals(kept));
        // Another record's name is taken as it is: it is normal already.
        Item copy(&lib);
        // The flag is cleared by hand each round, so isModified afterwards shows that setNameOf
        // itself marks the archive.
        lib.modified = false;
        ASSERT_EQ(copy.setNameOf(item), 0);
        EXPECT_TRUE(copy.getName().equals(kept));
        EXPECT_TRUE(lib.isModified());
    }
}

// setIcon right after setId is what first sets the flag. Setters run with tracking off leave it
// clear, and turning tracking on again affects only later setters.
TEST(RecordsSetters, EverySetterButSetIdMarksTheArchiveWhileTracking) {
    DataLib lib;
    Category c(&lib);
    c.setId(100000001);
    EXPECT_FALSE(lib.isModified());
    c.setIcon(4);
    EXPECT_TRUE(lib.isModified());

    lib.modified = false;
    lib.enableModifiedTracking(false);
    Field f(&lib);
    f.setType(2);
    f.setLinesShow(7);
    Form form(&lib);
    form.setNameFont(DLFont(u"Courier", 9, 0, 2));
    EXPECT_FALSE(lib.isModified());
    lib.enableModifiedTracking(true);
    form.setFieldDisplay(4);
    EXPECT_TRUE(lib.isModified());
}

// setType accepts 0 to 7 and returns 34 otherwise, keeping the last accepted type, here 7.
TEST(FieldRules, TypeLinesAndChoices) {
    DataLib lib;
    Field f(&lib);
    EXPECT_EQ(f.setType(0), 0);
    EXPECT_EQ(f.setType(7), 0);
    EXPECT_EQ(f.setType(8), 34);
    EXPECT_EQ(f.setType(-1), 34);
    EXPECT_EQ(f.getType(), 7);

    // A lines-shown value of 0 reads back as 1 for combo box and radio, but stays 0 for text and
    // password; any value above 0 is kept as given.
    struct Case {
        int type, linesShow, shown;
    } cases[] = {{Field::TYPE_COMBOBOX, 0, 1}, {Field::TYPE_RADIO, 0, 1},    {Field::TYPE_TEXT, 0, 0},
                 {Field::TYPE_PASSWORD, 0, 0}, {Field::TYPE_COMBOBOX, 4, 4}, {Field::TYPE_TEXT, 2, 2}};
    for (const Case& c : cases) {
        f.setType(c.type);
        f.setLinesShow(c.linesShow);
        EXPECT_EQ(f.getLinesShow(), c.shown) << c.type << "/" << c.linesShow;
    }

    // Errors are cleared so the counts that follow come only from addPredefinedValue. A duplicate
    // (39) is recorded; an empty value (15) returns its code without being recorded.
    f.clearErrors();
    EXPECT_EQ(f.addPredefinedValue(u"Value1"), 0);
    EXPECT_EQ(f.addPredefinedValue(u"value1"), 0); // other letter case is another choice
    EXPECT_EQ(f.getErrorCount(), 0);
    EXPECT_EQ(f.addPredefinedValue(u"Value1"), 39);
    EXPECT_EQ(f.getErrorCount(), 1);
    EXPECT_EQ(f.addPredefinedValue(DLString()), 15);
    EXPECT_EQ(f.getErrorCount(), 1);
    DLArray<DLString> choices = f.getPredefinedValues();
    ASSERT_EQ(choices.getCount(), 2);
    choices.add(u"outside"); // a copy: the field keeps its own list
    EXPECT_EQ(f.getPredefinedValueCount(), 2);
    EXPECT_EQ(f.clearPredefinedValues(), 0);
    EXPECT_EQ(f.getPredefinedValueCount(), 0);
}

// On a form with fields, id 0 or an unknown id gives nullptr and records no error. On a form with
// no fields, the same miss leaves last error code 6.
TEST_F(RecordsFixture, FindFieldAndHasField) {
    form->clearErrors();
    EXPECT_EQ(form->findField(0), nullptr);
    EXPECT_EQ(form->findField(499999999), nullptr);
    EXPECT_EQ(form->getErrorCount(), 0);
    EXPECT_EQ(form->findField(kCombo)->getType(), Field::TYPE_COMBOBOX);
    EXPECT_TRUE(form->hasField(kRadio));

    Form* empty = lib.findForm(kEmptyForm);
    EXPECT_EQ(empty->findField(kText), nullptr);
    EXPECT_EQ(empty->getLastErrorCode(), 6);
}

// Cases run in order against the same empty form, so the fifth meets the field the fourth added. A
// negative id in the table means a field with the absolute id and no name.
TEST_F(RecordsFixture, AddFieldCodes) {
    Form* empty = lib.findForm(kEmptyForm);
    Form loose(nullptr);
    struct Case {
        Form* target;
        int id;
        int code;
    } cases[] = {
        {&loose, 400000100, 37}, // no owner
        {empty, 0, 9},           // id below 1
        {empty, kText, 11},      // a field of another form has it
        {empty, 400000100, 0},   // fresh
        {empty, 400000100, 11},  // already in this form
        {empty, -400000101, 10}, // no name
    };
    for (const Case& c : cases) {
        auto* field = new Field(&lib); // id 0 until set
        field->setId(std::abs(c.id));
        if (c.id >= 0)
            field->setName(u"Probe");
        const int code = c.target->addField(field);
        EXPECT_EQ(code, c.code) << c.id;
        // A refused field stays the caller's, so only the one accepted field remains in the form,
        // hence the count of 1.
        if (code != 0)
            delete field;
    }
    EXPECT_EQ(empty->getFieldCount(), 1);
}

// Unlike findField, removeField reports 9 for id 0 and 4 for an unknown id; the fields left keep
// their old order.
TEST_F(RecordsFixture, RemoveField) {
    EXPECT_EQ(form->removeField(0), 9);
    EXPECT_EQ(form->removeField(499999999), 4);
    EXPECT_EQ(form->removeField(kCheck), 0);
    EXPECT_EQ(fieldOrder(*form), (std::vector<int>{kText, kPassword, kCombo, kImage, kRadio}));
}

// Each case builds a fresh form of A, B, C, D. moveFieldTo takes a 0-based place in the list
// without the moved field: D to 1 gives A D B C, and -5 becomes place 0. moveField takes 1 for one
// place earlier and 2 for one place later; at either end nothing moves and it still returns 0. An
// unknown id returns 4 with the order unchanged.
TEST(FormMoves, MoveFieldAndMoveFieldToOnFourFields) {
    enum { A = 400000011, B, C, D, X = 400000099 };
    struct Case {
        bool to; // moveFieldTo, else moveField
        int id, arg, code;
        std::vector<int> order;
    } cases[] = {
        {true, D, 1, 0, {A, D, B, C}},  {true, A, 2, 0, {B, A, C, D}},  {true, B, 1, 0, {A, B, C, D}},
        {true, C, -5, 0, {C, A, B, D}}, {true, A, 99, 0, {B, C, A, D}}, {true, X, 1, 4, {A, B, C, D}},
        {false, A, 1, 0, {A, B, C, D}}, {false, D, 2, 0, {A, B, C, D}}, {false, B, 1, 0, {B, A, C, D}},
        {false, C, 2, 0, {A, B, D, C}}, {false, X, 1, 4, {A, B, C, D}},
    };
    for (const Case& c : cases) {
        DataLib lib;
        Form form(&lib);
        for (int id : {A, B, C, D})
            form.appendField(makeField(&lib, id, Field::TYPE_TEXT, u"F"));
        lib.modified = false;
        const int code = c.to ? form.moveFieldTo(c.id, c.arg) : form.moveField(c.id, c.arg);
        EXPECT_EQ(code, c.code) << c.to << " " << c.id << " " << c.arg;
        EXPECT_EQ(fieldOrder(form), c.order) << c.to << " " << c.id << " " << c.arg;
    }
}

TEST_F(RecordsFixture, CloneOfAFormIsDeep) {
    form->setSound(600000001);
    form->setIcon(7);
    form->findField(kCombo)->addPredefinedValue(u"One");
    // code starts at -1 so the check for 0 proves clone wrote it.
    int code = -1;
    Form* copy = form->clone(&code);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(copy->getId(), kForm);
    EXPECT_TRUE(copy->getName().equals(u"Card"));
    EXPECT_EQ(copy->getIcon(), 7);
    EXPECT_EQ(copy->getSoundId(), 600000001);
    EXPECT_EQ(copy->getDateCreated(), -1);
    EXPECT_EQ(fieldOrder(*copy), fieldOrder(*form));
    // The copy's fields are new objects with their own choice lists, not pointers shared with the
    // original.
    EXPECT_NE(copy->findField(kCombo), form->findField(kCombo));
    EXPECT_EQ(copy->findField(kCombo)->getPredefinedValueCount(), 1);
    // Changing or deleting one leaves the other whole (ASan checks the frees).
    copy->findField(kCombo)->addPredefinedValue(u"Two");
    EXPECT_EQ(form->findField(kCombo)->getPredefinedValueCount(), 1);
    delete copy;
    EXPECT_EQ(form->findField(kCombo)->getPredefinedValueCount(), 1);
    EXPECT_TRUE(form->findField(kText)->getName().equals(u"Text"));
}

// Records of an archive share one look until one of them changes it: a
// change reaches that record alone, whichever member it is.
TEST(RecordsLook, AChangeReachesOnlyTheRecordChanged) {
    // Each case pairs one change with a check that it took, so the same steps run for every member
    // of the look.
    struct Case {
        const char* what;
        void (*change)(Form&);
        bool (*changed)(const Form&);
    };
    const Case cases[] = {
        {"sound", [](Form& f) { f.setSound(600000001); }, [](const Form& f) { return f.getSoundId() != 0; }},
        {"placement", [](Form& f) { f.setPlacement(3); },
         [](const Form& f) { return f.getPlacement() != 0; }},
        {"background colour", [](Form& f) { f.setBackgroundColor(0x123456); },
         [](const Form& f) { return f.getBackgroundColor() != 0x00FFFFFF; }},
        {"background picture", [](Form& f) { f.setBackgroundImage(600000002); },
         [](const Form& f) { return f.getBackgroundImage() != 0; }},
        {"field display", [](Form& f) { f.setFieldDisplay(Form::DISPLAY_ABOVE); },
         [](const Form& f) { return f.getFieldDisplay() != Form::DISPLAY_LEFT; }},
        {"name font", [](Form& f) { f.setNameFont(DLFont(u"Courier", 9, 0, 2)); },
         [](const Form& f) { return f.getNameFont() != DLFont(u"Arial", 12, 0xFF, 0); }},
        {"value font", [](Form& f) { f.setValueFont(DLFont(u"Arial", 13, 0xFF00, 1)); },
         [](const Form& f) { return f.getValueFont() != DLFont(u"Arial", 12, 0xFF00, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The archive is on the heap so lib.reset() can destroy it mid-case while records made on
        // it still live.
        auto lib = std::make_unique<DataLib>();
        Item a(lib.get()), b(lib.get());
        Form form(lib.get());
        // Items bind to Form&, so Item derives from Form and carries the same look. a and b start
        // out sharing; changing a must leave b and the separate form at the defaults.
        c.change(a);
        EXPECT_TRUE(c.changed(a));
        EXPECT_FALSE(c.changed(b));
        EXPECT_FALSE(c.changed(form));
        // A clone takes the look; a change to the clone leaves the original.
        c.change(form);
        std::unique_ptr<Form> copy(form.clone(nullptr));
        EXPECT_TRUE(c.changed(*copy));
        // The name font changes on the copy in every case, so this member alone shows the copy no
        // longer shares with form.
        copy->setNameFont(DLFont(u"Times", 8, 0, 0));
        EXPECT_NE(form.getNameFont(), copy->getNameFont());
        // The content of an item takes its look, all but the field display.
        b.setFieldDisplay(Form::DISPLAY_NONE);
        b.copyContentFrom(a);
        EXPECT_EQ(b.getFieldDisplay(), Form::DISPLAY_NONE);
        // In the field-display case b kept DISPLAY_NONE, so the changed check does not apply.
        if (std::string(c.what) != "field display") {
            EXPECT_TRUE(c.changed(b));
        }
        // The look outlives the archive it came from (ASan checks the frees).
        lib.reset();
        // A record with no archive still reads the default value font, so defaults do not depend
        // on a live archive.
        EXPECT_EQ(Item(nullptr).getValueFont(), DLFont(u"Arial", 12, 0xFF00, 1));
        EXPECT_TRUE(c.changed(a));
    }
}

// Both items hold a radio value, and a also holds a typed combo value. Cases run on the same items
// in order, each seeing the last one's result. The radio value "maybe" is emptied even with
// inserting allowed; "typed" stays while inserting is allowed and is emptied once it is not.
TEST_F(RecordsFixture, ReplacingChoicesEmptiesOnlyValuesThatMustBeChoices) {
    Item* a = addItem(200000001, kTop);
    Item* b = addItem(200000002, kTop);
    ASSERT_EQ(a->setFieldValue(kRadio, u"yes"), 0);
    ASSERT_EQ(b->setFieldValue(kRadio, u"maybe"), 0);
    ASSERT_EQ(a->setFieldValue(kCombo, u"typed"), 0);

    struct Case {
        int fieldId;
        bool allowInsert;
        const char16_t* keptA;
        const char16_t* keptB;
    } cases[] = {
        {kRadio, true, u"yes", u""},
        {kCombo, true, u"typed", u""},
        {kCombo, false, u"", u""},
    };
    for (const Case& c : cases) {
        Field* field = form->findField(c.fieldId);
        field->setAllowInsert(c.allowInsert);
        field->clearPredefinedValues();
        field->addPredefinedValue(u"yes");
        field->addPredefinedValue(u"no");
        EXPECT_EQ(field->dropValuesNotInChoices(), 0);
        EXPECT_TRUE(a->getFieldText(c.fieldId).equals(c.keptA)) << c.fieldId << c.allowInsert;
        EXPECT_TRUE(b->getFieldText(c.fieldId).equals(c.keptB)) << c.fieldId << c.allowInsert;
    }
}

TEST_F(RecordsFixture, FormAndFieldStatistics) {
    Item* a = addItem(200000001, kTop);
    addItem(200000002, kTop, Item::LOCK_LOCKED);
    Item* c = addItem(200000003, kTop);
    a->setFieldValue(kText, u"x");
    c->setFieldValue(kText, DLString());

    DLStatistics stats;
    // A form counts the items using it (uses 3) and the locked ones among them (1); totalSize,
    // items and subcategories stay -1. A null output gives 43.
    ASSERT_EQ(form->getStatistics(&stats), 0);
    EXPECT_EQ(stats.totalSize, -1);
    EXPECT_EQ(stats.items, -1);
    EXPECT_EQ(stats.subcategories, -1);
    EXPECT_EQ(stats.uses, 3);
    EXPECT_EQ(stats.lockedUses, 1);
    EXPECT_EQ(form->getStatistics(nullptr), 43);

    DLStatistics fieldStats;
    // Set beforehand to show that field statistics leave lockedUses as the caller gave it.
    fieldStats.lockedUses = 77;
    ASSERT_EQ(form->findField(kText)->getStatistics(&fieldStats), 0);
    EXPECT_EQ(fieldStats.uses, 1); // the empty value does not count
    EXPECT_EQ(fieldStats.lockedUses, 77);
    EXPECT_EQ(form->findField(kText)->getStatistics(nullptr), 43);
    Field loose(nullptr);
    // A field with no archive returns 37.
    EXPECT_EQ(loose.getStatistics(&fieldStats), 37);
}

TEST_F(RecordsFixture, ItemValues) {
    Item* item = addItem(200000001, kTop);
    // An unknown field id returns 4 and stores nothing; setting the same field twice replaces its
    // value, so the count stays 1.
    EXPECT_EQ(item->setFieldValue(499999999, u"x"), 4);
    EXPECT_EQ(item->getFieldValueCount(), 0);
    const int32_t before = item->getDateLastModified();
    EXPECT_EQ(item->setFieldValue(kText, u"abc"), 0);
    EXPECT_EQ(item->setFieldValue(kText, u"abcd"), 0);
    EXPECT_EQ(item->getFieldValueCount(), 1);
    EXPECT_TRUE(item->getFieldText(kText).equals(u"abcd"));
    EXPECT_TRUE(item->getFieldText(kCheck).isEmpty());
    // GE rather than GT, since both reads may fall on the same clock value.
    EXPECT_GE(item->getDateLastModified(), before);

    auto* twin = new FieldValue(kText, u"other");
    // A second value for a field that already has one is refused with 11.
    EXPECT_EQ(item->addFieldValue(twin), 11);
    delete twin; // refused: still the caller's

    // With the item's form id naming no form, setFieldValue returns 5; a locked item refuses with
    // 30 and gains no values.
    item->setForm(300000099);
    EXPECT_EQ(item->setFieldValue(kCombo, u"x"), 5);

    Item* locked = addItem(200000002, kTop, Item::LOCK_LOCKED);
    EXPECT_EQ(locked->setFieldValue(kText, u"x"), 30);
    EXPECT_EQ(locked->getFieldValueCount(), 0);
}

// Values read together share one block; values added later come on their
// own. A pointer to either kind stays valid while more values are added, and
// the order is the order they came in.
TEST_F(RecordsFixture, ValuesKeepTheirPlaceAsMoreAreAdded) {
    Item* item = addItem(200000001, kTop);
    std::vector<FieldValue> read;
    read.emplace_back(kText, u"text");
    read.emplace_back(kCheck, u"1");
    read.emplace_back(kText, u"second text"); // the first value of a field wins
    read.emplace_back(kCombo, u"combo");
    // takeFieldValues empties the vector it is given; the dropped duplicate leaves last error code
    // 11, and three values remain.
    item->takeFieldValues(read);
    EXPECT_TRUE(read.empty());
    EXPECT_EQ(item->getLastErrorCode(), 11);
    ASSERT_EQ(item->getFieldValueCount(), 3);
    FieldValue* text = item->findFieldValue(kText);
    FieldValue* combo = item->findFieldValue(kCombo);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(combo, nullptr);

    // One by one, past the room of the list of added values more than once.
    ASSERT_EQ(item->setFieldValue(kRadio, u"radio"), 0);
    FieldValue* radio = item->findFieldValue(kRadio);
    ASSERT_EQ(item->addFieldValue(new FieldValue(kImage, u"a.png", 500000001)), 0);
    ASSERT_EQ(item->setFieldValue(kPassword, u"pin"), 0);
    std::vector<FieldValue> late;
    // This batch keeps the unknown field's value and appends it last, but drops kCheck's "0", so
    // "1" stays, as the expected list shows.
    late.emplace_back(kCheck, u"0"); // the field has a value already
    late.emplace_back(499999999, u"a field the form does not have");
    item->takeFieldValues(late);
    // Editing replaces the text in place: kText keeps both its first place and its object.
    ASSERT_EQ(item->setFieldValue(kText, u"edited"), 0);

    EXPECT_EQ(item->findFieldValue(kText), text);
    EXPECT_EQ(item->findFieldValue(kCombo), combo);
    EXPECT_EQ(item->findFieldValue(kRadio), radio);
    EXPECT_TRUE(text->getValue().equals(u"edited"));
    EXPECT_TRUE(combo->getValue().equals(u"combo"));
    EXPECT_TRUE(radio->getValue().equals(u"radio"));
    const std::vector<std::pair<int, std::u16string>> expected = {
        {kText, u"edited"},
        {kCheck, u"1"},
        {kCombo, u"combo"},
        {kRadio, u"radio"},
        {kImage, u"a.png"},
        {kPassword, u"pin"},
        {499999999, u"a field the form does not have"}};
    // Copies values into plain pairs so items compare by order and content, not by pointer.
    auto listed = [](const Item& i) {
        std::vector<std::pair<int, std::u16string>> out;
        for (const FieldValue* v : i.getFieldValues())
            out.emplace_back(v->getFieldId(), std::u16string(v->getValue().view()));
        return out;
    };
    EXPECT_EQ(listed(*item), expected);
    EXPECT_EQ(item->findFieldValue(kImage)->getFileId(), 500000001);

    // A copy holds values of its own in the same order; a move takes these.
    Item copy(&lib);
    copy.copyContentFrom(*item);
    EXPECT_EQ(listed(copy), expected);
    // The copy's values are new objects, while the move hands over the very objects, so pointers
    // taken earlier now belong to moved.
    EXPECT_NE(copy.findFieldValue(kText), text);
    Item moved(&lib);
    moved.moveContentFrom(*item);
    EXPECT_EQ(item->getFieldValueCount(), 0);
    EXPECT_EQ(moved.findFieldValue(kText), text);
    EXPECT_EQ(moved.findFieldValue(kRadio), radio);
    EXPECT_EQ(listed(moved), expected);
    moved.clearFieldValues();
    EXPECT_EQ(moved.getFieldValueCount(), 0);
    EXPECT_EQ(moved.findFieldValue(kText), nullptr);
    // After the move emptied item, setting a value starts a fresh list holding just that value.
    ASSERT_EQ(item->setFieldValue(kText, u"again"), 0);
    EXPECT_EQ(listed(*item), (std::vector<std::pair<int, std::u16string>>{{kText, u"again"}}));
}

// Each row makes one setEncrypted call on a new item. Requests 1 and 2 both give state 2
// (LOCK_PENDING) on a plain item, and 0 gives 0 (LOCK_PLAIN). A locked item (1) refuses 0 with 29,
// and when another item of the archive is locked without a password, 1 is refused with 29 too.
TEST_F(RecordsFixture, ItemSetEncryptedTable) {
    struct Case {
        int initial;
        bool archiveLocked; // another item of the archive is locked
        bool havePassword;
        int requested;
        int code;
        int after;
        bool marksModified;
    } cases[] = {
        {0, false, false, 1, 0, 2, true}, // marked, even without a password
        {-1, false, false, 1, 0, 2, true},
        {2, false, false, 1, 0, 2, false}, // already marked: nothing changes
        {1, false, false, 2, 0, 1, false}, // locked stays locked
        {0, true, false, 1, 29, 0, false}, // archive locked, no password
        {1, true, false, 1, 29, 1, false}, // also for a locked item
        {0, false, false, 2, 0, 2, true},
        {2, false, false, 0, 0, 0, true},
        {-1, false, false, 0, 0, 0, true},
        {1, false, false, 0, 29, 1, false},
        {0, false, false, 5, 0, 5, true},
    };
    int next = 200000100;
    for (const Case& c : cases) {
        // addItem gets 0 in place of -1; the next line then sets the table's starting state on the
        // stored item.
        Item* item = addItem(next++, kTop, c.initial == -1 ? 0 : c.initial);
        item->setLockState(c.initial);
        Item* other = c.archiveLocked ? addItem(next++, kTop, Item::LOCK_LOCKED) : nullptr;
        // No row has a password; paths with one are covered by the next test.
        lib.password = c.havePassword ? DLString(u"pw") : DLString();
        lib.modified = false;
        EXPECT_EQ(item->setEncrypted(c.requested), c.code) << c.initial << "->" << c.requested;
        EXPECT_EQ(item->getLockState(), c.after) << c.initial << "->" << c.requested;
        EXPECT_EQ(lib.isModified(), c.marksModified) << c.initial << "->" << c.requested;
        // Going to state 0 from anything but locked leaves no cipher text.
        if (c.initial != 1 && c.after == 0) {
            EXPECT_TRUE(item->getCipherText().isEmpty());
        }
        // Each row removes its items, so a locked item from an archiveLocked row cannot make later
        // rows see a locked archive.
        lib.deleteObject(item->getId());
        if (other)
            lib.deleteObject(other->getId());
    }

    // A category id with no record makes setEncrypted return 1 and leaves the state at 0.
    Item* homeless = addItem(200000001, kTop);
    homeless->setCategory(100000099);
    EXPECT_EQ(homeless->setEncrypted(1), 1);
    EXPECT_EQ(homeless->getLockState(), 0);
    // The archive's root is no category record, but its items are protected
    // like any other.
    homeless->setCategory(0);
    EXPECT_EQ(homeless->setEncrypted(1), 0);
    EXPECT_EQ(homeless->getLockState(), Item::LOCK_PENDING);
    EXPECT_EQ(homeless->setEncrypted(0), 0);
    EXPECT_EQ(homeless->getLockState(), Item::LOCK_PLAIN);
    Item loose(nullptr);
    // An item with no archive returns 37.
    EXPECT_EQ(loose.setEncrypted(1), 37);
}

TEST_F(RecordsFixture, ItemSetEncryptedWhileTheArchiveIsLocked) {
    Item* locked = addItem(200000001, kTop);
    ASSERT_EQ(locked->setFieldValue(kText, u"abc"), 0);
    // Enciphered with "pw", the same password the archive is given below, so deciphering works.
    ASSERT_EQ(locked->encrypt(u"pw"), 0);
    ASSERT_EQ(locked->getLockState(), 1);
    // A deep copy of the cipher text, taken before the statistics call so its bytes can be
    // compared after.
    const DLCipherText cipher = locked->getCipherText().clone();
    Item* plain = addItem(200000002, kTop);
    ASSERT_EQ(plain->setFieldValue(kText, u"xyz"), 0);
    lib.password = u"pw";

    // Statistics decipher for the count and lock the item again, unchanged.
    DLStatistics stats;
    ASSERT_EQ(locked->getStatistics(&stats), 0);
    // 3 is the length of "abc", so the count came from the deciphered value.
    EXPECT_EQ(stats.totalSize, 3);
    EXPECT_EQ(locked->getLockState(), 1);
    ASSERT_EQ(locked->getCipherText().getSize(), cipher.getSize());
    EXPECT_EQ(std::memcmp(locked->getCipherText().getData(), cipher.getData(), cipher.getSize()), 0);

    // With a locked item in the archive, protecting enciphers at once.
    ASSERT_EQ(plain->setEncrypted(1), 0);
    EXPECT_EQ(plain->getLockState(), 1);
    EXPECT_EQ(plain->getFieldValueCount(), 0);
    EXPECT_FALSE(plain->getCipherText().isEmpty());

    // Making a locked item plain deciphers it.
    ASSERT_EQ(locked->setEncrypted(0), 0);
    EXPECT_EQ(locked->getLockState(), 0);
    EXPECT_TRUE(locked->getFieldText(kText).equals(u"abc"));
    EXPECT_TRUE(locked->getCipherText().isEmpty());

    // With a wrong password, making the item plain returns 28 and it stays locked.
    lib.password = u"wrong";
    EXPECT_EQ(plain->setEncrypted(0), 28);
    EXPECT_EQ(plain->getLockState(), 1);
}

TEST_F(RecordsFixture, ItemStatisticsCountValuesAndPictures) {
    Item* item = addItem(200000001, kTop);
    auto* picture = new File();
    picture->setId(500000001);
    picture->type = File::TYPE_PICTURE;
    picture->plainSize = 1000;
    ASSERT_EQ(lib.addObject(picture), 0);
    item->setFieldValue(kText, u"abc");
    item->setFieldValue(kCheck, u"1");
    item->setFieldValue(kImage, u"a.png");
    item->findFieldValue(kImage)->setFileId(500000001);
    item->addFieldValue(new FieldValue(499999999, u"gone")); // field the form no longer has

    DLStatistics stats;
    stats.lockedUses = 55;
    ASSERT_EQ(item->getStatistics(&stats), 0);
    // totalSize sums the value lengths 3, 1 and 5 with the plainSize of the file the image value
    // names, 1000. The value of a field the form lacks ("gone") adds nothing, and items and uses
    // stay -1.
    EXPECT_EQ(stats.totalSize, 3 + 1 + 5 + 1000);
    EXPECT_EQ(stats.items, -1);
    EXPECT_EQ(stats.uses, -1);
    EXPECT_EQ(stats.lockedUses, 55);
    EXPECT_EQ(item->getStatistics(nullptr), 43);

    // Locked without a password: the cipher text's bytes with its NUL.
    Item* locked = addItem(200000002, kTop, Item::LOCK_LOCKED);
    ASSERT_EQ(locked->getStatistics(&stats), 0);
    EXPECT_EQ(stats.totalSize, 5);

    item->setForm(300000099);
    // With the item's form gone, statistics return 20.
    EXPECT_EQ(item->getStatistics(&stats), 20);
}

TEST_F(RecordsFixture, CategoryStatisticsSumPastTwoGigabytes) {
    for (int i = 0; i < 2; ++i) {
        Item* item = addItem(200000001 + i, kTop);
        auto* picture = new File();
        picture->setId(500000001 + i);
        picture->type = File::TYPE_PICTURE;
        picture->plainSize = 2000000000;
        ASSERT_EQ(lib.addObject(picture), 0);
        item->setFieldValue(kImage, u"a.png");
        item->findFieldValue(kImage)->setFileId(500000001 + i);
    }
    DLStatistics stats;
    ASSERT_EQ(lib.findCategory(kTop)->getStatistics(&stats), 0);
    // Two pictures of 2000000000 bytes plus two five-character names give 4000000010, beyond a
    // 32-bit int, so the sum needs a 64-bit type.
    EXPECT_EQ(stats.totalSize, 2 * (2000000000LL + 5));
}

// The list's way (all its categories at once) gives each category what it
// gives alone: subtrees, the depth limit, a parent cycle, an unlocked and a
// locked item, a category listed twice; a list of another archive's or of no
// archive's categories is taken one by one.
TEST_F(RecordsFixture, CategoryStatisticsOfSeveralAtOnceAreEachOnesOwn) {
    constexpr int kA = 100000002, kA1 = 100000003, kB = 100000004, kX = 100000020, kY = 100000021;
    ASSERT_EQ(lib.addObject(makeCategory(kA, kTop, 0)), 0);
    ASSERT_EQ(lib.addObject(makeCategory(kA1, kA, 0)), 0);
    ASSERT_EQ(lib.addObject(makeCategory(kB, kTop, 0)), 0);
    // Seven levels below B: the walk stops at the sixth.
    int parent = kB;
    for (int level = 0; level < 7; ++level) {
        ASSERT_EQ(lib.addObject(makeCategory(100000010 + level, parent, 0)), 0);
        parent = 100000010 + level;
    }
    // X gets Y as its parent after Y was made under X, so the two are each other's parent.
    ASSERT_EQ(lib.addObject(makeCategory(kX, 0, 0)), 0);
    ASSERT_EQ(lib.addObject(makeCategory(kY, kX, 0)), 0);
    lib.findCategory(kX)->setParent(kY);
    int id = 200000001;
    // One item per listed category, with kA1 twice; 100000012 is the third level below B and
    // 100000016 the seventh, beyond the walk's limit.
    for (const int category : {kTop, kA, kA1, kA1, kB, 100000012, 100000016, kX, kY}) {
        Item* item = addItem(id, category);
        item->setFieldValue(kText, DLString(u"value ") + DLString(id));
        ++id;
    }
    // The locked item counts in items like the rest.
    addItem(id++, kA, Item::LOCK_LOCKED);

    DLArray<Category*> listed;
    // kA is listed twice; each listed place still gets its own entry.
    for (const int category : {kTop, kA, kB, kX, kY, kA})
        listed.add(lib.findCategory(category));
    std::vector<DLStatistics> together;
    Category::getStatistics(listed, together);
    ASSERT_EQ(together.size(), 6u);
    for (int i = 0; i < listed.getCount(); ++i) {
        DLStatistics alone;
        ASSERT_EQ(listed[i]->getStatistics(&alone), 0);
        SCOPED_TRACE(listed[i]->getId());
        EXPECT_EQ(together[static_cast<size_t>(i)].totalSize, alone.totalSize);
        EXPECT_EQ(together[static_cast<size_t>(i)].items, alone.items);
        EXPECT_EQ(together[static_cast<size_t>(i)].subcategories, alone.subcategories);
        // uses is -1 for every listed category.
        EXPECT_EQ(together[static_cast<size_t>(i)].uses, -1);
    }
    // Items down to the fourth level below B (the level below it is counted as
    // a subcategory, then the walk stops), none of the cycle's.
    EXPECT_EQ(together[0].items, 7);
    EXPECT_EQ(together[0].subcategories, 8);
    EXPECT_EQ(together[1].items, 4);
    EXPECT_GT(together[3].items, 2); // the cycle is walked round until the limit

    DataLib other;
    Category loose(nullptr);
    // This category belongs to another archive and has Top's id; it gets 0, not Top's 7, and the
    // one with no archive gets -1.
    auto* foreign = new Category(&other);
    foreign->setId(kTop);
    foreign->setName(u"Elsewhere");
    DLArray<Category*> mixed;
    mixed.add(lib.findCategory(kA));
    mixed.add(foreign);
    mixed.add(&loose);
    std::vector<DLStatistics> each;
    Category::getStatistics(mixed, each);
    ASSERT_EQ(each.size(), 3u);
    EXPECT_EQ(each[0].items, 4);
    EXPECT_EQ(each[1].items, 0);
    EXPECT_EQ(each[2].items, -1); // no archive: nothing counted
    delete foreign;
    // An empty list clears the output, which held three entries.
    Category::getStatistics(DLArray<Category*>(), each);
    EXPECT_TRUE(each.empty());
}

TEST_F(RecordsFixture, StoredRecordIdChangesKeepLookUpsRight) {
    Item* first = addItem(200000001, kTop);
    addItem(200000002, kTop);
    // Changing a stored item's id moves it in the archive's lookups. An id another record of the
    // same kind has returns 11 and keeps the old id, while re-setting a record's own id returns 0.
    ASSERT_EQ(first->setId(200000009), 0);
    EXPECT_EQ(lib.findItem(200000009), first);
    EXPECT_EQ(lib.findItem(200000001), nullptr);
    EXPECT_TRUE(lib.idExists(DLObject::KIND_ITEM, 200000009));
    EXPECT_FALSE(lib.idExists(DLObject::KIND_ITEM, 200000001));
    // A second record with the new id is refused, and so is taking another's id.
    auto* clash = new Item(&lib);
    clash->setId(200000009);
    clash->setName(u"Clash");
    clash->setForm(kForm);
    clash->setCategory(kTop);
    EXPECT_NE(lib.addObject(clash), 0);
    delete clash;
    EXPECT_EQ(first->setId(200000002), 11);
    EXPECT_EQ(first->getId(), 200000009);
    EXPECT_EQ(lib.findCategory(kTop)->setId(kTop), 0);
    EXPECT_EQ(lib.findForm(kEmptyForm)->setId(kForm), 11);
    // 0 confirms the archive's lookups still agree after the id changes.
    EXPECT_EQ(lib.checkConsistency(), 0);
}

TEST_F(RecordsFixture, ItemFileList) {
    Item* item = addItem(200000001, kTop);
    item->addFileId(600000001);
    item->addFileId(600000002);
    // An id not in the list returns 4 without counting an error.
    EXPECT_EQ(item->removeFile(600000003), 4);
    EXPECT_EQ(item->getErrorCount(), 0);
    EXPECT_EQ(item->removeFile(600000001), 0);
    ASSERT_EQ(item->getFiles().getCount(), 1);
    EXPECT_EQ(item->getFiles()[0], 600000002);
    // A path that does not exist returns 33.
    EXPECT_EQ(item->addFile(u"/nonexistent/quorvane/file.bin"), 33);
}

TEST_F(RecordsFixture, FieldFileOperationsWithoutValue) {
    Item* item = addItem(200000001, kTop);
    int code = -1;
    // With no value for the image field, clearing, reading data and reading an image all report 4,
    // and getFileAsImage records no error.
    EXPECT_EQ(item->clearFieldFile(kImage), 4);
    EXPECT_TRUE(item->getFieldFileData(kImage, &code).isEmpty());
    EXPECT_EQ(code, 4);
    item->clearErrors();
    EXPECT_EQ(item->getFileAsImage(kImage, &code), nullptr);
    EXPECT_EQ(code, 4);
    EXPECT_EQ(item->getErrorCount(), 0);
    // A second argument of 7 is refused with 34; 5 with a missing path gives 33.
    EXPECT_EQ(item->attachFieldFile(kImage, 7, u"/tmp/x.png"), 34);
    EXPECT_EQ(item->attachFieldFile(kImage, 5, u"/nonexistent/quorvane/x.png"), 33);
}

TEST_F(RecordsFixture, AttachFieldFileSizeLimit) {
    // Files of 500000 and 500001 bytes bracket the size limit; only their size matters.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "quorvane-records-attach";
    std::filesystem::create_directories(dir);
    auto writeFile = [&](const char* name, size_t size) {
        const std::filesystem::path path = dir / name;
        std::ofstream(path, std::ios::binary) << std::string(size, 'x');
        return DLString(path.string().c_str());
    };
    const DLString limit = writeFile("limit.png", 500000);
    const DLString over = writeFile("over.png", 500001);

    // The item already names a stored picture, so the test can see whether an attach replaces it.
    Item* item = addItem(200000001, kTop);
    auto* previous = new File();
    previous->setId(500000001);
    previous->type = File::TYPE_PICTURE;
    previous->state = File::STATE_STORED;
    ASSERT_EQ(lib.addObject(previous), 0);
    ASSERT_EQ(item->setFieldValue(kImage, u"old.png"), 0);
    item->findFieldValue(kImage)->setFileId(500000001);

    // Over the limit returns 53 and leaves the old text, its file id and the old file's state as
    // they were.
    EXPECT_EQ(item->attachFieldFile(kImage, 5, over), 53);
    EXPECT_TRUE(item->getFieldText(kImage).equals(u"old.png"));
    EXPECT_EQ(item->findFieldValue(kImage)->getFileId(), 500000001);
    EXPECT_EQ(previous->state, File::STATE_STORED);

    // Exactly the limit passes the size check.
    EXPECT_NE(item->attachFieldFile(kImage, 5, limit), 53);
    EXPECT_TRUE(item->getFieldText(kImage).equals(u"limit.png"));
    // A successful attach renames the value after the new file and marks the replaced file
    // deleted.
    EXPECT_EQ(previous->state, File::STATE_DELETED);
    std::filesystem::remove_all(dir);
}

TEST_F(RecordsFixture, ItemPath) {
    ASSERT_EQ(lib.addObject(makeCategory(100000002, 0, 0)), 0);
    Category* inner = makeCategory(100000004, 100000002, 0);
    inner->setName(u"Category2.1");
    ASSERT_EQ(lib.addObject(inner), 0);
    lib.findCategory(100000002)->setName(u"Category2");
    lib.findCategory(kTop)->setName(u"Category1");
    Item* deep = addItem(200000001, 100000004);
    Item* top = addItem(200000002, kTop);
    // getPath joins category names from the top down with "/".
    EXPECT_TRUE(deep->getPath().equals(u"Category2/Category2.1"));
    EXPECT_TRUE(top->getPath().equals(u"Category1"));
    top->setCategory(100000099);
    // An item in a category with no record gets an empty path and last error code 1.
    EXPECT_TRUE(top->getPath().isEmpty());
    EXPECT_EQ(top->getLastErrorCode(), 1);
}

} // namespace
