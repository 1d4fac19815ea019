// The open archive: ids, look-ups, adding with validation, delete, copy,
// update, consistency and attached-file references.
#include "DataLib.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

namespace {

// The test ids sit in the bands the kind checks use: IdExistsPerKind finds kForm as kind 3, kImage
// as kind 4 and kTop as kind 1.
constexpr int kForm = 300000001;
// kEmptyForm has no fields, so an item that carries a field value under it is refused with
// DL_ERR_FORM_NO_FIELDS, while an item with no values passes.
constexpr int kEmptyForm = 300000002;
constexpr int kText = 400000001;
constexpr int kImage = 400000002;
constexpr int kTop = 100000001;

// Gives the tests the record lists, to build crowded archives quickly.
struct OpenArchive : DataLib {
    using DataLib::categoryList;
    using DataLib::fileList;
    using DataLib::itemList;
};

// Each test starts from the same archive: kForm with a text field and an image field, kEmptyForm
// with none, and the top category kTop under parent 0.
struct ArchiveFixture : ::testing::Test {
    OpenArchive lib;

    // The forms are added before the category because the category helper sets kForm as its
    // default form, and a category whose default form is unknown is refused with 17 (see
    // ValidateCategoryFirstFailingCodeWins).
    void SetUp() override {
        // Records are built with new and handed to addObject; once it returns 0 the archive holds
        // them, and a refused record stays with the caller, as
        // AddingSetsTimesAndFollowsEncryptedParents shows.
        auto* form = new Form(&lib);
        form->setId(kForm);
        form->setName(u"Card");
        auto* text = new Field(&lib);
        text->setId(kText);
        text->setName(u"Text");
        text->setType(Field::TYPE_TEXT);
        form->appendField(text);
        auto* image = new Field(&lib);
        image->setId(kImage);
        image->setName(u"Picture");
        image->setType(Field::TYPE_IMAGE);
        form->appendField(image);
        // An ASSERT inside SetUp only leaves SetUp, but gtest then skips the test body, so no test
        // runs on a half-built archive.
        ASSERT_EQ(lib.addObject(form), 0);
        auto* empty = new Form(&lib);
        empty->setId(kEmptyForm);
        empty->setName(u"Empty");
        ASSERT_EQ(lib.addObject(empty), 0);
        ASSERT_EQ(lib.addObject(category(kTop, 0)), 0);
    }

    // The name takes the last three digits of the id, so 100000005 becomes "C5"; the encryption
    // flag is set without recursion, so nothing else in the archive changes.
    Category* category(int id, int parent, int encrypted = 0) {
        auto* c = new Category(&lib);
        c->setId(id);
        c->setName(DLString::format(u"C%d", id % 1000));
        c->setParent(parent);
        c->setDefaultForm(kForm);
        c->setEncrypted(encrypted, false);
        return c;
    }

    // Only builds the item; the caller owns it until addObject accepts it.
    Item* item(int id, int categoryId, int lock = 0) {
        auto* i = new Item(&lib);
        i->setId(id);
        i->setName(u"Item");
        i->setForm(kForm);
        i->setCategory(categoryId);
        i->setLockState(lock);
        return i;
    }

    // Adds the item and expects success; an add that fails is reported by EXPECT without stopping
    // the test.
    Item* addItem(int id, int categoryId, int lock = 0) {
        Item* i = item(id, categoryId, lock);
        // A locked item is given cipher text before it is added, because validation checks the
        // lock state against cipher text (an item with lock 1 and no cipher text gets 13 in
        // ValidateItemFirstFailingCodeWins).
        if (lock == Item::LOCK_LOCKED)
            i->setEncryptedData("QUJD");
        EXPECT_EQ(lib.addObject(i), 0);
        return i;
    }

    File* addFileRecord(int id, int type) {
        // File records are built without an archive pointer, and their type and state are set as
        // plain fields.
        auto* f = new File();
        f->setId(id);
        f->type = type;
        f->state = File::STATE_NEW;
        EXPECT_EQ(lib.addObject(f), 0);
        return f;
    }

    // A chain of n categories below kTop, each with one item; returns the ids.
    std::vector<int> chain(int n) {
        // For n = 3 this builds kTop > 100000100 > 100000101 > 100000102 with items 200000100,
        // 200000101 and 200000102, one in each category.
        std::vector<int> ids;
        int parent = kTop;
        for (int i = 0; i < n; ++i) {
            const int id = 100000100 + i;
            EXPECT_EQ(lib.addObject(category(id, parent)), 0);
            addItem(200000100 + i, id);
            ids.push_back(id);
            // Each new category becomes the parent of the next, which gives a single line n levels
            // deep, not n siblings.
            parent = id;
        }
        return ids;
    }
};

// The kind is the hundred-million band: 100000000 to 199999999 give 1, and so on up to 4, while
// 5xx and 6xx ids, 0, ids below 100000000 and negative ids all give 0, even though newId and
// idExists take kinds 5 and 6.
TEST(DataLibIds, GetIdType) {
    struct Case {
        int id, kind;
    } cases[] = {{100000000, 1}, {199999999, 1}, {200000001, 2}, {300000000, 3}, {499999999, 4},
                 {500000001, 0}, {600000001, 0}, {0, 0},         {99999999, 0},  {-100000001, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(DataLib::getIdType(c.id), c.kind) << c.id;
}

// Items one after the other with different forms: each is checked against
// its own form, whichever form the item before it had.
TEST_F(ArchiveFixture, EachItemIsCheckedAgainstItsOwnForm) {
    // Every row changes the form, so a check that reused the previous item's form would get a row
    // wrong: an empty form with a value fails, the same form without a value passes, and an
    // unknown form fails with DL_ERR_NO_DEFAULT_FORM.
    const struct {
        int form;
        bool withValue;
        int result;
    } rows[] = {
        {kForm, true, 0},
        {kEmptyForm, true, DL_ERR_FORM_NO_FIELDS},
        {kForm, true, 0},
        {kEmptyForm, false, 0},
        {300000099, false, DL_ERR_NO_DEFAULT_FORM},
        {kForm, true, 0},
        {kEmptyForm, true, DL_ERR_FORM_NO_FIELDS},
    };
    int id = 200000100;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.form);
        // The unique_ptr deletes an item the archive refused; ++id gives each row a fresh id so no
        // row fails on a duplicate.
        auto added = std::unique_ptr<Item>(item(++id, kTop));
        if (row.withValue)
            ASSERT_EQ(added->setFieldValue(kText, u"x"), 0);
        // The value is set while the item still has kForm, and the form is swapped after that, so
        // the add has to check the value against the new form.
        added->setForm(row.form);
        EXPECT_EQ(lib.addObject(added.get()), row.result);
        if (row.result == 0)
            added.release(); // the archive's now
    }
}

// 10000 draws for each of kinds 1 to 6 must stay in [kind*100000000, kind*100000000+32767] and
// must not exist yet; the drawn ids are never added, so repeats among them are allowed.
TEST_F(ArchiveFixture, NewIdsStayInRangeAndAreFree) {
    for (int kind = 1; kind <= 6; ++kind) {
        for (int i = 0; i < 10000; ++i) {
            const int id = lib.newId(kind);
            ASSERT_GE(id, kind * 100000000);
            ASSERT_LE(id, kind * 100000000 + 32767);
            ASSERT_FALSE(lib.idExists(kind, id));
            // File ids (kinds 5 and 6) must print as exactly nine digits.
            if (kind >= 5) {
                ASSERT_EQ(DLString(id).getLength(), 9);
            }
        }
    }
    // Kinds outside 1 to 6 give 0 and not an id.
    EXPECT_EQ(lib.newId(0), 0);
    EXPECT_EQ(lib.newId(7), 0);
}

TEST_F(ArchiveFixture, NewIdOfAFullKindTerminates) {
    // Every picture id but one in use: newId finds the last one, then gives up.
    const int spare = 500000000 + 12345;
    // The file list is filled directly, without addObject's checks, so kIdRange records can be
    // made quickly.
    for (int n = 0; n < DataLib::kIdRange; ++n) {
        if (500000000 + n == spare)
            continue;
        auto f = std::make_unique<File>();
        f->setId(500000000 + n);
        f->type = File::TYPE_PICTURE;
        lib.fileList.push_back(std::move(f));
    }
    // With one picture id left free, newId must find that one, however far into the band it lies.
    EXPECT_EQ(lib.newId(5), spare);
    // Kind 6 looks in the same file list but draws from the 6xx band, so a full 5xx band does not
    // block it.
    const int other = lib.newId(6); // kind 6 shares the list, not the numbers
    EXPECT_GE(other, 600000000);
    EXPECT_LE(other, 600032767);
    auto last = std::make_unique<File>();
    last->setId(spare);
    lib.fileList.push_back(std::move(last));
    // With the whole band in use, newId returns 0 and does not loop forever.
    EXPECT_EQ(lib.newId(5), 0);
    // An add with the refused id fails with 9.
    auto* picture = new File();
    picture->setId(lib.newId(5));
    picture->type = File::TYPE_PICTURE;
    // The id newId returned is 0, and an add with id 0 is refused with 9, the same code validation
    // gives id 0; the test therefore deletes the picture itself.
    EXPECT_EQ(lib.addObject(picture), 9);
    delete picture;
}

TEST_F(ArchiveFixture, IdExistsPerKind) {
    addItem(200000001, kTop);
    addFileRecord(500000001, 5);
    EXPECT_TRUE(lib.idExists(1, kTop));
    EXPECT_TRUE(lib.idExists(2, 200000001));
    EXPECT_TRUE(lib.idExists(3, kForm));
    EXPECT_TRUE(lib.idExists(4, kImage));
    EXPECT_TRUE(lib.idExists(5, 500000001));
    // Kinds 5 and 6 both search the file list by id, so a 5xx file also counts as existing for
    // kind 6.
    EXPECT_TRUE(lib.idExists(6, 500000001)); // both kinds search one list
    EXPECT_FALSE(lib.idExists(7, kTop));
    // The kind chooses the list: kTop is a category, so it is not found among items.
    EXPECT_FALSE(lib.idExists(2, kTop));
}

TEST_F(ArchiveFixture, LookupsRecordWhatTheyMiss) {
    // On a fresh archive with no records, a missed item records code 2 and a missed form or field
    // records code 5.
    DataLib empty;
    EXPECT_EQ(empty.findItem(200000001), nullptr);
    EXPECT_EQ(empty.getLastErrorCode(), 2);
    EXPECT_EQ(empty.findForm(kForm), nullptr);
    EXPECT_EQ(empty.getLastErrorCode(), 5);
    EXPECT_EQ(empty.findField(kText), nullptr);
    EXPECT_EQ(empty.getLastErrorCode(), 5);

    addItem(200000001, kTop);
    // From here the filled fixture archive is used, and the error log is cleared so that the
    // counts below come only from these look-ups.
    lib.clearErrors();
    // A missed category records no error at all, while a missed item, form or field records 4.
    EXPECT_EQ(lib.findCategory(100000099), nullptr);
    EXPECT_EQ(lib.getErrorCount(), 0);
    EXPECT_EQ(lib.findItem(200000002), nullptr);
    EXPECT_EQ(lib.getLastErrorCode(), 4);
    EXPECT_EQ(lib.findForm(300000099), nullptr);
    EXPECT_EQ(lib.getLastErrorCode(), 4);
    EXPECT_EQ(lib.findField(400000099), nullptr);
    EXPECT_EQ(lib.getLastErrorCode(), 4);
    EXPECT_EQ(lib.findField(kImage)->getType(), Field::TYPE_IMAGE);
    int err = -1;
    lib.clearErrors();
    // findFile writes its code to the out-parameter; id 0 sets 4 without adding to the error log,
    // while an unknown real id adds one entry.
    EXPECT_EQ(lib.findFile(0, &err), nullptr);
    EXPECT_EQ(err, 4);
    EXPECT_EQ(lib.getErrorCount(), 0);
    EXPECT_EQ(lib.findFile(600000001, &err), nullptr);
    EXPECT_EQ(lib.getErrorCount(), 1);
}

// Validation stops at the first check that fails: id 0 gives 9, a duplicate id 11, an unknown
// parent 16, an unknown default form 17, encrypted -1 gives 31, and a missing name 10.
TEST_F(ArchiveFixture, ValidateCategoryFirstFailingCodeWins) {
    struct Case {
        int id, parent, form, encrypted, flags, code;
    } cases[] = {
        {0, 100000099, 0, -1, 1, 9},          {kTop, 100000099, 0, -1, 1, 11},
        {100000002, 100000099, 0, -1, 1, 16}, {100000002, 100000099, 0, -1, 9, 17}, // flag 8 skips the parent
        {100000002, 0, 300000099, -1, 1, 17}, {100000002, 0, kForm, -1, 1, 31},
        {100000002, kTop, kForm, 0, 1, 0},    {100000002, 100000099, kForm, 1, 8, 0},
        {-100000002, kTop, kForm, 0, 1, 10}, // no name (a negative id here: the same id, unnamed)
    };
    for (const Case& c : cases) {
        Category probe(&lib);
        // The absolute value lets the negative-id row test the name check on the same id, with the
        // name left unset.
        probe.setId(std::abs(c.id));
        if (c.id >= 0)
            probe.setName(u"Probe");
        probe.setParent(c.parent);
        probe.setDefaultForm(c.form);
        probe.setEncrypted(c.encrypted, false);
        // Confirms that setId(0) leaves id 0, so the first row really tests the zero-id check.
        if (c.id == 0) {
            ASSERT_EQ(probe.getId(), 0);
        }
        EXPECT_EQ(lib.validateObject(&probe, c.flags), c.code) << c.id << " " << c.parent;
    }
}

// The stored item 200000001 gives the duplicate-id row something to collide with.
TEST_F(ArchiveFixture, ValidateItemFirstFailingCodeWins) {
    addItem(200000001, kTop);
    struct Case {
        int id, category, form, lock;
        bool cipher, value;
        int code;
    } cases[] = {
        {0, 100000099, 300000099, 1, false, false, 9},
        {200000001, 100000099, 300000099, -1, false, false, 11},
        {200000002, 100000099, 300000099, 1, false, false, 13},
        {200000002, 100000099, 300000099, 1, true, false, 16},
        {200000002, 0, 300000099, -1, false, false, 17}, // category 0 passes
        {200000002, kTop, kForm, -1, false, false, 31},
        {200000002, kTop, kEmptyForm, 0, false, true, 32},
        {200000002, kTop, kForm, 0, false, true, 0},
        {200000002, 0, kForm, 2, false, false, 0},
        {-200000002, 0, kForm, 2, false, false, 10}, // no name
    };
    for (const Case& c : cases) {
        Item probe(&lib);
        probe.setId(std::abs(c.id));
        if (c.id >= 0)
            probe.setName(u"Probe");
        probe.setCategory(c.category);
        probe.setForm(c.form);
        probe.setLockState(c.lock);
        if (c.cipher)
            probe.setEncryptedData("QUJD");
        if (c.value)
            probe.addFieldValue(new FieldValue(kText, u"v"));
        EXPECT_EQ(lib.validateObject(&probe, 1), c.code) << c.id << " " << c.category << " " << c.form;
    }
}

// The file 500000001 makes the duplicate-file row collide.
TEST_F(ArchiveFixture, ValidateFormFileAndOtherKinds) {
    addFileRecord(500000001, 5);
    struct FormCase {
        int id, code;
        bool recorded;
    } forms[] = {
        {0, 9, true}, {kForm, 11, true}, {kText, 11, false}, {300000010, 0, false}, {-300000010, 10, true}};
    for (const FormCase& c : forms) {
        Form probe(&lib);
        probe.setId(std::abs(c.id));
        if (c.id >= 0)
            probe.setName(u"Probe");
        lib.clearErrors();
        EXPECT_EQ(lib.validateObject(&probe, 1), c.code) << c.id;
        EXPECT_EQ(lib.getErrorCount(), c.recorded ? 1 : 0) << c.id;
    }
    struct FileCase {
        int id, type, encrypted, code;
    } files[] = {{0, 5, -1, 9}, {500000001, 6, -1, 11}, {600000001, 6, -1, 31}, {600000001, 6, 1, 0}};
    for (const FileCase& c : files) {
        File probe;
        probe.setId(c.id);
        probe.type = c.type;
        probe.encrypted = c.encrypted;
        EXPECT_EQ(lib.validateObject(&probe, 1), c.code) << c.id;
    }
    // A bare DLObject matches none of the record kinds, so both validation and addObject refuse it
    // with 8, the same code a null pointer gets; bare lives on the stack, so the refusal matters.
    DLObject bare;
    bare.setId(100000050);
    EXPECT_EQ(lib.validateObject(&bare, 1), 8);
    EXPECT_EQ(lib.addObject(&bare), 8);
    EXPECT_EQ(lib.addObject(nullptr), 8);
}

TEST_F(ArchiveFixture, AddingSetsTimesAndFollowsEncryptedParents) {
    // A category added under an encrypted parent takes encrypted 1 even though it was built with
    // 0.
    ASSERT_EQ(lib.addObject(category(100000002, 0, 1)), 0);
    Category* inner = category(100000003, 100000002, 0);
    ASSERT_EQ(lib.addObject(inner), 0);
    EXPECT_EQ(inner->getEncrypted(), 1);
    // A record with no creation date is given one when added, and its modified date is set to the
    // same value.
    EXPECT_NE(inner->getDateCreated(), -1);
    EXPECT_EQ(inner->getDateLastModified(), inner->getDateCreated());

    // An item added to an encrypted category gets lock state 2, while one in a plain category
    // keeps 0.
    Item* marked = addItem(200000001, 100000003);
    EXPECT_EQ(marked->getLockState(), 2);
    Item* plain = item(200000002, kTop);
    // A creation date set before the add is kept, and the modified date copies it.
    plain->setDateCreated(1000);
    ASSERT_EQ(lib.addObject(plain), 0);
    EXPECT_EQ(plain->getLockState(), 0);
    EXPECT_EQ(plain->getDateCreated(), 1000);
    EXPECT_EQ(plain->getDateLastModified(), 1000);

    // The reader's way: a category before its parent.
    Category* refused = category(100000005, 100000004);
    // addObject checks the parent, so a category that comes before its parent is refused with 16.
    EXPECT_EQ(lib.addObject(refused), 16);
    delete refused; // a refused record stays with the caller
    Category* early = category(100000005, 100000004);
    // addCategory skips the parent check, so records can be loaded in any order; checkConsistency
    // reports 16 until the parent arrives and 0 afterwards.
    EXPECT_EQ(lib.addCategory(early), 0);
    EXPECT_EQ(lib.checkConsistency(), 16);
    ASSERT_EQ(lib.addCategory(category(100000004, 0)), 0);
    EXPECT_EQ(lib.checkConsistency(), 0);
    auto* notCategory = new Form(&lib);
    // A Form is passed through a Category pointer; addCategory looks at the record's real kind and
    // refuses it with 8, so the test frees it.
    EXPECT_EQ(lib.addCategory(reinterpret_cast<Category*>(static_cast<DLObject*>(notCategory))), 8);
    delete notCategory;
}

TEST_F(ArchiveFixture, QueriesKeepArchiveOrder) {
    ASSERT_EQ(lib.addObject(category(100000002, kTop)), 0);
    ASSERT_EQ(lib.addObject(category(100000003, 0, 1)), 0);
    ASSERT_EQ(lib.addObject(category(100000004, kTop)), 0);
    addItem(200000001, kTop);
    addItem(200000002, 100000003); // marked by its category
    addItem(200000003, kTop, Item::LOCK_LOCKED);

    // Both lists keep the order of adding: the top level holds kTop and then 100000003, and kTop's
    // children are 100000002 and then 100000004.
    const DLArray<Category*> tops = lib.getChildCategories(0);
    ASSERT_EQ(tops.getCount(), 2);
    EXPECT_EQ(tops[0]->getId(), kTop);
    EXPECT_EQ(tops[1]->getId(), 100000003);
    const DLArray<Category*> children = lib.getChildCategories(kTop);
    ASSERT_EQ(children.getCount(), 2);
    EXPECT_EQ(children[1]->getId(), 100000004);
    // kTop holds 200000001 and 200000003; 200000002 belongs to 100000003.
    EXPECT_EQ(lib.getCategoryItems(kTop).getCount(), 2);
    EXPECT_EQ(lib.getForms().getCount(), 2);

    // Encrypted item ids come first, in archive order (200000002 through its category and
    // 200000003 because it is locked), followed by encrypted category ids.
    const DLArray<int> encrypted = lib.getEncryptedItemIds();
    ASSERT_EQ(encrypted.getCount(), 3);
    EXPECT_EQ(encrypted[0], 200000002);
    EXPECT_EQ(encrypted[1], 200000003);
    EXPECT_EQ(encrypted[2], 100000003);

    lib.findItem(200000001)->setFieldValue(kText, u"a");
    lib.findItem(200000002)->setFieldValue(kText, u"b");
    int err = -1;
    // Values are gathered from the items in archive order, so "b" from 200000002 comes second.
    const DLArray<FieldValue*> values = lib.getFieldValues(kText, &err);
    EXPECT_EQ(err, 0);
    ASSERT_EQ(values.getCount(), 2);
    EXPECT_TRUE(values[1]->getValue().equals(u"b"));
    EXPECT_TRUE(lib.hasLockedItems());
    EXPECT_TRUE(lib.isAnythingEncrypted());
}

TEST_F(ArchiveFixture, DeletingACategoryRemovesItsWholeSubtree) {
    // chain(8) with kTop gives nine categories; deleting the first chain category takes all eight
    // chain categories and their eight items, which leaves kTop and item 200000001.
    const std::vector<int> ids = chain(8);
    addItem(200000001, kTop);
    ASSERT_EQ(lib.getCategoryCount(), 9);
    // The flag is cleared first, so isModified shows that the delete itself set it.
    lib.modified = false;
    ASSERT_EQ(lib.deleteObject(ids[0]), 0);
    EXPECT_TRUE(lib.isModified());
    EXPECT_EQ(lib.getCategoryCount(), 1);
    EXPECT_EQ(lib.getItemCount(), 1);
    EXPECT_EQ(lib.checkConsistency(), 0);

    // Deleting an unknown category or item id gives 4, while a file id or a form id cannot be
    // deleted this way and gives 8.
    EXPECT_EQ(lib.deleteObject(ids[0]), 4);
    EXPECT_EQ(lib.deleteObject(200000001), 0);
    EXPECT_EQ(lib.deleteObject(200000001), 4);
    EXPECT_EQ(lib.deleteObject(500000001), 8);
    EXPECT_EQ(lib.deleteObject(kForm), 8);
}

// Look-ups go through indexes: a delete followed by as many adds leaves the
// lists as long as before, and every look-up must still see the change.
TEST_F(ArchiveFixture, LookupsFollowDeletesAndAddsOfTheSameCount) {
    const int a = 100000002, b = 100000003, c = 100000004, d = 100000005;
    for (int id : {a, b})
        ASSERT_EQ(lib.addObject(category(id, kTop)), 0);
    addItem(200000001, a);
    addItem(200000002, b);
    ASSERT_NE(lib.findCategory(b), nullptr);
    ASSERT_NE(lib.findItem(200000002), nullptr);

    // Deleting a takes its item along, and the adds that follow bring both lists back to their
    // earlier lengths.
    ASSERT_EQ(lib.deleteObject(a), 0); // takes item 200000001 along
    ASSERT_EQ(lib.addObject(category(c, kTop)), 0);
    addItem(200000003, c);
    EXPECT_EQ(lib.findCategory(a), nullptr);
    EXPECT_EQ(lib.findItem(200000001), nullptr);
    ASSERT_NE(lib.findCategory(c), nullptr);
    EXPECT_EQ(lib.findCategory(c)->getId(), c);
    EXPECT_EQ(lib.findItem(200000003)->getCategoryId(), c);
    EXPECT_EQ(lib.findCategory(b)->getId(), b);

    ASSERT_EQ(lib.deleteObject(b), 0);
    ASSERT_EQ(lib.addObject(category(d, kTop)), 0);
    EXPECT_TRUE(lib.idExists(DLObject::KIND_CATEGORY, d));
    EXPECT_FALSE(lib.idExists(DLObject::KIND_CATEGORY, b));
    EXPECT_EQ(lib.checkConsistency(), 0);
}

// The second top category 100000002 is the copy target, so the copy can be picked out by its
// category.
TEST_F(ArchiveFixture, CopyItemMakesANewIdAndSharesFiles) {
    ASSERT_EQ(lib.addObject(category(100000002, 0)), 0);
    Item* source = addItem(200000001, kTop);
    source->setFieldValue(kText, u"secret");
    source->setFieldValue(kImage, u"a.png");
    // The image field points at file 500000001, and the item itself lists 600000001 and refers to
    // 600000002 and 600000003 as background and sound.
    source->findFieldValue(kImage)->setFileId(500000001);
    source->addFileId(600000001);
    source->setBackgroundImage(600000002);
    source->setSound(600000003);
    source->setIcon(9);

    // Copying an item to category 0 is refused with 4, the same code an unknown source gets.
    EXPECT_EQ(lib.copyObject(200000001, 0), 4);
    EXPECT_EQ(lib.copyObject(200000099, kTop), 4);
    ASSERT_EQ(lib.copyObject(200000001, 100000002), 0);
    const DLArray<Item*> copies = lib.getCategoryItems(100000002);
    ASSERT_EQ(copies.getCount(), 1);
    Item* copy = copies[0];
    // The copy gets a new id in the item band and its own FieldValue objects with the same text.
    EXPECT_NE(copy->getId(), source->getId());
    EXPECT_EQ(DataLib::getIdType(copy->getId()), 2);
    EXPECT_TRUE(copy->getFieldText(kText).equals(u"secret"));
    EXPECT_NE(copy->findFieldValue(kText), source->findFieldValue(kText));
    // File references are shared and not duplicated: the image field's file id and the item's file
    // list are copied, and so are sound, icon and form.
    EXPECT_EQ(copy->findFieldValue(kImage)->getFileId(), 500000001);
    ASSERT_EQ(copy->getFiles().getCount(), 1);
    EXPECT_EQ(copy->getFiles()[0], 600000001);
    // The background image is not carried over, and the copy in a plain category gets lock 0 and a
    // fresh creation date.
    EXPECT_EQ(copy->getBackgroundImage(), 0);
    EXPECT_EQ(copy->getSoundId(), 600000003);
    EXPECT_EQ(copy->getIcon(), 9);
    EXPECT_EQ(copy->getFormId(), kForm);
    EXPECT_EQ(copy->getLockState(), 0);
    EXPECT_NE(copy->getDateCreated(), -1);

    // A locked source: the cipher text is copied byte for byte, into a buffer of its own.
    Item* locked = addItem(200000002, kTop, Item::LOCK_LOCKED);
    ASSERT_EQ(lib.copyObject(200000002, 100000002), 0);
    Item* lockedCopy = lib.getCategoryItems(100000002)[1];
    // The cipher text has equal size but a different buffer address, so freeing one item cannot
    // free the other's data.
    EXPECT_EQ(lockedCopy->getLockState(), 1);
    ASSERT_EQ(lockedCopy->getCipherText().getSize(), locked->getCipherText().getSize());
    EXPECT_NE(lockedCopy->getCipherText().getData(), locked->getCipherText().getData());
}

TEST_F(ArchiveFixture, CopyCategoryCodesAndIntoItsOwnChild) {
    // ids[0] is A, ids[1] is B and ids[2] is C.
    const std::vector<int> ids = chain(3); // kTop > A > B > C, one item each
    // Copying a category into itself is refused with 57, and an unknown target or an unknown
    // source with 4.
    EXPECT_EQ(lib.copyObject(ids[0], ids[0]), 57);
    EXPECT_EQ(lib.copyObject(ids[0], 100000099), 4);
    EXPECT_EQ(lib.copyObject(100000099, 0), 4);

    // Into its own child: exactly one copy of the three levels.
    ASSERT_EQ(lib.copyObject(ids[0], ids[1]), 0);
    EXPECT_EQ(lib.getCategoryCount(), 4 + 3);
    EXPECT_EQ(lib.getItemCount(), 3 + 3);
    const DLArray<Category*> underB = lib.getChildCategories(ids[1]);
    ASSERT_EQ(underB.getCount(), 2);
    // The copy is added after B's existing child C, so it comes second.
    Category* copyA = underB[1];
    EXPECT_TRUE(copyA->getName().equals(lib.findCategory(ids[0])->getName()));
    const DLArray<Category*> underCopyA = lib.getChildCategories(copyA->getId());
    ASSERT_EQ(underCopyA.getCount(), 1);
    EXPECT_EQ(lib.getChildCategories(underCopyA[0]->getId()).getCount(), 1);
    EXPECT_EQ(lib.getCategoryItems(copyA->getId()).getCount(), 1);
    EXPECT_EQ(lib.checkConsistency(), 0);

    // A deep tree copies whole.
    const int before = lib.getCategoryCount();
    // Copying kTop to the top level copies every category below it, which doubles the count.
    ASSERT_EQ(lib.copyObject(kTop, 0), 0);
    EXPECT_EQ(lib.getCategoryCount(), 2 * before);
}

// A copy that would run out of item ids half-way is refused before it
// starts; one that fits is made whole.
TEST_F(ArchiveFixture, CopyCategoryIsWholeOrNothingWhenIdsRunShort) {
    // Every item id that newId draws but four is in use.
    for (int n = 0; n < DataLib::kIdRange - 4; ++n)
        lib.itemList.emplace_back(item(200000000 + n, kTop));
    constexpr int kFive = 100000002, kFour = 100000003;
    ASSERT_EQ(lib.addObject(category(kFive, kTop)), 0);
    ASSERT_EQ(lib.addObject(category(kFour, kTop)), 0);
    for (int i = 0; i < 9; ++i)
        addItem(200100000 + i, i < 5 ? kFive : kFour);
    const int categories = lib.getCategoryCount(), items = lib.getItemCount();

    // kFive's five items need five new ids and only four are free, so the copy fails with 9 and
    // nothing is added, not even the category.
    EXPECT_EQ(lib.copyObject(kFive, 0), 9);
    EXPECT_EQ(lib.getCategoryCount(), categories);
    EXPECT_EQ(lib.getItemCount(), items);

    // kFour's four items fit exactly, and the whole copy appears as a second top-level category.
    ASSERT_EQ(lib.copyObject(kFour, 0), 0);
    ASSERT_EQ(lib.getChildCategories(0).getCount(), 2);
    EXPECT_EQ(lib.getCategoryItems(lib.getChildCategories(0)[1]->getId()).getCount(), 4);
    EXPECT_EQ(lib.getItemCount(), items + 4);
}

TEST_F(ArchiveFixture, CopyIntoEncryptedCategoryIsEncrypted) {
    ASSERT_EQ(lib.addObject(category(100000002, 0, 1)), 0);
    ASSERT_EQ(lib.addObject(category(100000003, kTop)), 0);
    addItem(200000001, 100000003);
    // The copy follows its new parent: the category becomes encrypted 1 and its item gets lock 2,
    // although the source was plain.
    ASSERT_EQ(lib.copyObject(100000003, 100000002), 0);
    Category* copy = lib.getChildCategories(100000002)[0];
    EXPECT_EQ(copy->getEncrypted(), 1);
    EXPECT_EQ(lib.getCategoryItems(copy->getId())[0]->getLockState(), 2);
}

TEST_F(ArchiveFixture, UpdateItemCodesAndCopy) {
    Item* stored = addItem(200000001, kTop);
    stored->setFieldValue(kText, u"old");
    // Updating an item with the archive's own stored object gives 26.
    EXPECT_EQ(lib.updateItem(stored), 26);

    Item edited(&lib);
    edited.setId(200000099);
    // An unknown id gives 2; the stored item's id with lock 1 and no cipher text gives 22.
    EXPECT_EQ(lib.updateItem(&edited), 2);
    edited.setId(200000001);
    edited.setLockState(1);
    EXPECT_EQ(lib.updateItem(&edited), 22);
    // Locked with its cipher text: still no form that does not exist.
    ASSERT_EQ(edited.setEncryptedData("QUJDRA=="), 0);
    edited.setForm(300000099);
    // With lock 1 and cipher text, or lock 2 without it, an unknown form gives 5 in both cases;
    // with a known form an unknown category gives 1.
    EXPECT_EQ(lib.updateItem(&edited), 5);
    edited.setCipherText(DLCipherText());
    edited.setLockState(2);
    edited.setForm(300000099);
    EXPECT_EQ(lib.updateItem(&edited), 5);
    edited.setForm(kForm);
    edited.setCategory(100000099);
    EXPECT_EQ(lib.updateItem(&edited), 1);

    edited.setCategory(kTop);
    edited.setName(u"Renamed");
    edited.setValueFont(DLFont(u"Mono", 8, 3, 2));
    edited.addFieldValue(new FieldValue(kText, u"new"));
    edited.setFieldDisplay(4);
    // A file id added to the stored item shows that the update does not overwrite the file list.
    stored->addFileId(600000001);
    lib.modified = false;
    ASSERT_EQ(lib.updateItem(&edited), 0);
    // A successful update does not set the archive's modified flag.
    EXPECT_FALSE(lib.isModified());
    EXPECT_TRUE(stored->getName().equals(u"Renamed"));
    EXPECT_EQ(stored->getLockState(), 2);
    EXPECT_EQ(stored->getValueFont(), DLFont(u"Mono", 8, 3, 2));
    EXPECT_TRUE(stored->getFieldText(kText).equals(u"new"));
    // Field values are copied into new objects and not shared with the edited item.
    EXPECT_NE(stored->findFieldValue(kText), edited.findFieldValue(kText));
    EXPECT_EQ(stored->getFieldDisplay(), 1);     // not copied
    EXPECT_EQ(stored->getFiles().getCount(), 1); // kept
}

TEST_F(ArchiveFixture, CategoryStatisticsCountFiveLevelsDown) {
    // Seven categories are nested below kTop, each with one item.
    chain(7); // seven nested below kTop, each with one item
    const int first = 100000100;
    DLStatistics stats;
    // lockedUses starts at 99 so the test can show that getStatistics leaves it alone, while uses
    // is set to -1.
    stats.lockedUses = 99;
    Category* top = lib.findCategory(first);
    ASSERT_EQ(top->getStatistics(&stats), 0);
    // For this seven-deep chain the counts are 6 items and 6 subcategories, and exactly one error
    // with code 42 is logged on the category.
    EXPECT_EQ(stats.items, 6);
    EXPECT_EQ(stats.subcategories, 6);
    EXPECT_EQ(stats.uses, -1);
    EXPECT_EQ(stats.lockedUses, 99);
    int deep = 0;
    for (int i = 0; i < top->getErrorCount(); ++i)
        deep += top->getError(i).code == 42;
    EXPECT_EQ(deep, 1);
    // A null statistics pointer gives 43; a category with no archive gives 20.
    EXPECT_EQ(top->getStatistics(nullptr), 43);
    Category loose(nullptr);
    EXPECT_EQ(loose.getStatistics(&stats), 20);
}

TEST_F(ArchiveFixture, CategorySetEncryptedTable) {
    struct Case {
        int current, state;
        bool recursive;
        int stored, itemAfter, childAfter;
    } cases[] = {
        {0, 1, false, 1, 0, 0}, {0, 2, false, 1, 0, 0}, {0, 1, true, 1, 2, 1},   {0, 2, true, 1, 2, 1},
        {0, 0, true, 0, 0, 0},  {1, 0, false, 0, 2, 0}, {1, 0, true, 0, 0, 0},   {1, 1, true, 1, 2, 1},
        {-1, 1, true, 1, 0, 1}, {-1, 0, true, 0, 0, 0}, {-1, 1, false, 1, 0, 0}, {0, 5, false, 5, 0, 0},
    };
    int next = 0;
    for (const Case& c : cases) {
        // Every row uses fresh ids, so no row inherits the state of another.
        const int parentId = 100000200 + next;
        const int childId = 100000300 + next;
        const int itemId = 200000200 + next++;
        ASSERT_EQ(lib.addObject(category(parentId, 0, 0)), 0);
        ASSERT_EQ(lib.addObject(category(childId, parentId, 0)), 0);
        Item* i = addItem(itemId, parentId);
        Category* parent = lib.findCategory(parentId);
        // The encrypted starting state is set by hand without recursion, so the item's lock 2 has
        // to be set directly.
        if (c.current == 1) {
            parent->setEncrypted(1, false);
            i->setLockState(2);
        } else if (c.current == -1) {
            parent->setEncrypted(-1, false);
        }
        ASSERT_EQ(parent->getEncrypted(), c.current);
        EXPECT_EQ(parent->setEncrypted(c.state, c.recursive), 0);
        EXPECT_EQ(parent->getEncrypted(), c.stored) << c.current << "->" << c.state << " " << c.recursive;
        EXPECT_EQ(i->getLockState(), c.itemAfter) << c.current << "->" << c.state << " " << c.recursive;
        EXPECT_EQ(lib.findCategory(childId)->getEncrypted(), c.childAfter)
            << c.current << "->" << c.state << " " << c.recursive;
    }
    Category loose(nullptr);
    // A category with no archive returns 37 from setEncrypted.
    EXPECT_EQ(loose.setEncrypted(1, true), 37);
}

TEST_F(ArchiveFixture, ParentCyclesEndEveryWalk) {
    ASSERT_EQ(lib.addObject(category(100000002, kTop)), 0);
    ASSERT_EQ(lib.addObject(category(100000003, 100000002)), 0);
    addItem(200000001, 100000003);
    // Make a cycle kTop -> 3 -> 2 -> kTop.
    lib.findCategory(kTop)->setParent(100000003);

    Item* i = lib.findItem(200000001);
    // getPath gives an empty path when the walk up finds a cycle.
    EXPECT_TRUE(i->getPath().isEmpty());
    // The recursive encryption still reaches 100000002 and the item below 100000003, and it
    // returns.
    EXPECT_EQ(lib.findCategory(kTop)->setEncrypted(1, true), 0);
    EXPECT_EQ(lib.findCategory(100000002)->getEncrypted(), 1);
    EXPECT_EQ(i->getLockState(), 2);
    DLStatistics stats;
    EXPECT_EQ(lib.findCategory(kTop)->getStatistics(&stats), 0);
    EXPECT_TRUE(lib.isSameOrAncestor(kTop, 100000003));
    EXPECT_FALSE(lib.isSameOrAncestor(100000099, 100000003));
    ASSERT_EQ(lib.addObject(category(100000010, 0)), 0);
    // The copy takes each of the three cycle categories once, so the count goes from 4 to 7.
    EXPECT_EQ(lib.copyObject(kTop, 100000010), 0);
    EXPECT_EQ(lib.getCategoryCount(), 4 + 3);
    // 100000002 has 100000003 as child and kTop below that, so the delete removes all three and
    // leaves 100000010 and its three copies.
    EXPECT_EQ(lib.deleteObject(100000002), 0);
    EXPECT_EQ(lib.getCategoryCount(), 4);
}

TEST_F(ArchiveFixture, SameOrAncestor) {
    const std::vector<int> ids = chain(3);
    // A category counts as its own ancestor, and 0 counts as an ancestor of every category.
    EXPECT_TRUE(lib.isSameOrAncestor(ids[0], ids[0]));
    EXPECT_TRUE(lib.isSameOrAncestor(ids[0], ids[2]));
    EXPECT_TRUE(lib.isSameOrAncestor(kTop, ids[2]));
    EXPECT_FALSE(lib.isSameOrAncestor(ids[2], ids[0]));
    EXPECT_TRUE(lib.isSameOrAncestor(0, ids[1]));
}

TEST_F(ArchiveFixture, CheckConsistencyCodes) {
    EXPECT_EQ(lib.checkConsistency(), 0);
    // Each step adds a fault without undoing the one before, so the codes show precedence: an
    // unknown parent (16) outranks an unknown form (17), which outranks encrypted -1 (31).
    lib.findCategory(kTop)->setEncrypted(-1, false);
    EXPECT_EQ(lib.checkConsistency(), 31);
    lib.findCategory(kTop)->setDefaultForm(300000099);
    EXPECT_EQ(lib.checkConsistency(), 17);
    lib.findCategory(kTop)->setParent(100000099);
    EXPECT_EQ(lib.checkConsistency(), 16);
}

TEST_F(ArchiveFixture, SharedFilesAreDeletedOnlyWithTheirLastReference) {
    ASSERT_EQ(lib.addObject(category(100000002, 0)), 0);
    File* picture = addFileRecord(500000001, 5);
    Item* source = addItem(200000001, kTop);
    source->setFieldValue(kImage, u"a.png");
    source->findFieldValue(kImage)->setFileId(500000001);
    // The copy shares file 500000001 through its image field, so two items refer to it.
    ASSERT_EQ(lib.copyObject(200000001, 100000002), 0);
    Item* copy = lib.getCategoryItems(100000002)[0];

    const DLArray<int> refs = lib.getFileReferences(500000001);
    ASSERT_EQ(refs.getCount(), 2);
    // The source item is listed first because it comes first in archive order.
    EXPECT_EQ(refs[0], 200000001);

    // Clearing the field empties its text and file id, but the file stays new while the copy still
    // refers to it.
    ASSERT_EQ(source->clearFieldFile(kImage), 0);
    EXPECT_EQ(picture->state, File::STATE_NEW);
    EXPECT_TRUE(source->getFieldText(kImage).isEmpty());
    EXPECT_EQ(source->findFieldValue(kImage)->getFileId(), 0);
    ASSERT_EQ(copy->clearFieldFile(kImage), 0);
    // When the last reference goes, the file is marked deleted.
    EXPECT_EQ(picture->state, File::STATE_DELETED);

    // A form's sound goes only when no item uses it any more.
    File* sound = addFileRecord(600000001, 6);
    sound->setName(u"ding.wav");
    Form* form = lib.findForm(kForm);
    form->setSound(600000001);
    copy->setSound(600000001);
    int code = -1;
    // getSoundName gives the file's name and sets the out-code to 0.
    EXPECT_TRUE(form->getSoundName(&code).equals(u"ding.wav"));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(form->getSound(), 600000001);
    // The form drops its sound but the file stays new because the copied item still uses it; once
    // the item removes it, the file is marked deleted.
    EXPECT_EQ(form->removeSound(), 0);
    EXPECT_EQ(sound->state, File::STATE_NEW);
    EXPECT_EQ(form->getSound(), 0);
    EXPECT_EQ(copy->removeSound(), 0);
    EXPECT_EQ(sound->state, File::STATE_DELETED);
    // A second remove finds no sound and gives 4, the same code as marking an unknown file
    // deleted.
    EXPECT_EQ(copy->removeSound(), 4); // nothing left to remove
    EXPECT_EQ(lib.markFileDeleted(600000099), 4);
}

// A sound or background of no item is stored as its users are: enciphered
// when an encrypted item uses it, plain for plain items and forms.
TEST_F(ArchiveFixture, ItemLooksFollowTheirItemsEncryption) {
    struct Case {
        int lock; // -1: only the form uses the record
        bool background;
        int encrypted;
    } const cases[] = {
        {Item::LOCK_PLAIN, false, 0},
        {Item::LOCK_PENDING, false, 1},
        {Item::LOCK_PENDING, true, 1},
        {Item::LOCK_LOCKED, false, 1},
        {-1, false, 0},
        {-1, true, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        ++n;
        const int fileId = 600000000 + n;
        File* file = addFileRecord(fileId, 6);
        // Each file starts with the opposite of the expected flag, so a checkFiles that skipped
        // the assignment would fail the row.
        file->encrypted = c.encrypted ? 0 : 1; // the check must set it either way
        Form* user = lib.findForm(kForm);
        // For lock -1 only the form uses the file; otherwise a new item in kTop does.
        if (c.lock >= 0)
            user = addItem(200000000 + n, kTop, c.lock);
        if (c.background)
            user->setBackgroundImage(fileId);
        else
            user->setSound(fileId);
        // checkFiles(false) must keep each used file new and set its encrypted flag from its
        // users.
        ASSERT_EQ(lib.checkFiles(false), 0);
        EXPECT_EQ(file->state, File::STATE_NEW) << n;
        EXPECT_EQ(file->encrypted, c.encrypted) << n;
        // Both uses are cleared before the next row, so the form's sound cannot leak into the rows
        // that follow.
        user->setSound(0);
        user->setBackgroundImage(0);
    }
}

TEST_F(ArchiveFixture, ClearAndDestructionFreeEverything) {
    chain(4);
    addFileRecord(500000001, 5);
    lib.password = u"pw";
    lib.folder = u"/tmp";
    lib.modified = true;
    lib.neverSaved = true;
    // clear empties every list, resets the modified flag and empties the password and folder, but
    // leaves the never-saved flag set.
    EXPECT_EQ(lib.clear(), 0);
    EXPECT_EQ(lib.getCategoryCount(), 0);
    EXPECT_EQ(lib.getItemCount(), 0);
    EXPECT_EQ(lib.getFormCount(), 0);
    EXPECT_EQ(lib.getFileCount(), 0);
    EXPECT_FALSE(lib.isModified());
    EXPECT_TRUE(lib.password.isEmpty());
    EXPECT_TRUE(lib.folder.isEmpty());
    EXPECT_TRUE(lib.isNew()); // left as it was
    // A second archive is left full: its destructor frees the records (ASan checks).
    auto other = std::make_unique<DataLib>();
    auto* form = new Form(other.get());
    form->setId(kForm);
    form->setName(u"Form");
    ASSERT_EQ(other->addObject(form), 0);
}

} // namespace
