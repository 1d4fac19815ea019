// DataLib's forms editing, built-in forms and forms files.
#include "DataLib.h"
#include "FormsParser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

class FormsEdit : public ::testing::Test {
protected:
    void SetUp() override {
        // Every FormsEdit test starts from the built-in forms resource. The cancel test shows that
        // this gives 40 forms.
        ASSERT_EQ(lib.loadFormsFromResource(168, DLString(u"XMLFORMS")), 0);
        // bank is the first built-in form and contact is the second. After bank is deleted,
        // contact becomes form 0, which makes it the default that categories fall back to.
        bank = lib.getFormAt(0)->getId();
        contact = lib.getFormAt(1)->getId();
    }

    // Creates a category whose default form is the given form, adds it, and returns its id. The id
    // is read before addObject so the caller still gets it after the library takes the object.
    int addCategory(int defaultForm) {
        auto* c = new Category(&lib);
        c->setId(lib.newId(DLObject::KIND_CATEGORY));
        c->setName(DLString(u"Category"));
        c->setDefaultForm(defaultForm);
        c->setEncrypted(Category::ENCRYPTED_NO, false);
        const int id = c->getId();
        EXPECT_EQ(lib.addObject(c), 0);
        return id;
    }
    // Creates an unencrypted item in the given category with the given form and returns its id. As
    // in addCategory, the id is taken before addObject.
    int addItem(int categoryId, int formId) {
        auto* item = new Item(&lib);
        item->setId(lib.newId(DLObject::KIND_ITEM));
        item->setName(DLString(u"Item"));
        item->setForm(formId);
        item->setCategory(categoryId);
        item->setEncrypted(Item::LOCK_PLAIN);
        const int id = item->getId();
        EXPECT_EQ(lib.addObject(item), 0);
        return id;
    }

    DataLib lib;
    int bank = 0;
    int contact = 0;
};

// cat and other have defaults bank and contact. item1 and item2 use bank in different categories,
// so both must go at commit whatever their category; kept uses contact and survives.
TEST_F(FormsEdit, CommitDeletesTheItemsOfDeletedFormsAndResetsDefaults) {
    const int cat = addCategory(bank);
    const int other = addCategory(contact);
    const int item1 = addItem(cat, bank);
    const int kept = addItem(cat, contact);
    const int item2 = addItem(other, bank);

    // Deletions are only accepted between beginFormsEdit and commit or cancel.
    ASSERT_EQ(lib.beginFormsEdit(), 0);
    // The first delete of bank succeeds. Deleting it again returns 4, and passing a category id
    // instead of a form id returns 8.
    EXPECT_EQ(lib.deleteForm(bank), 0);
    EXPECT_EQ(lib.deleteForm(bank), 4);
    EXPECT_EQ(lib.deleteForm(cat), 8);
    // Nothing happens to the items before the commit.
    EXPECT_EQ(lib.getItemCount(), 3);
    int err = -1;
    // The commit hands back the ids of the items it removed, here in creation order. Any error
    // goes through err.
    const DLArray<int> deleted = lib.commitFormsEdit(&err);
    EXPECT_EQ(err, 0);
    ASSERT_EQ(deleted.getCount(), 2);
    EXPECT_EQ(deleted[0], item1);
    EXPECT_EQ(deleted[1], item2);
    ASSERT_EQ(lib.getItemCount(), 1);
    EXPECT_EQ(lib.getItemAt(0)->getId(), kept);
    // One of the 40 built-in forms is gone.
    EXPECT_EQ(lib.getFormCount(), 39);
    // cat's default was bank, so it is reset to the first remaining form, contact. other already
    // used contact and keeps it.
    EXPECT_EQ(lib.findCategory(cat)->getDefaultForm(), contact);
    EXPECT_EQ(lib.findCategory(other)->getDefaultForm(), contact);
    EXPECT_TRUE(lib.isModified());
    EXPECT_EQ(lib.checkConsistency(), 0);

    // The next commit without deletions returns nothing.
    ASSERT_EQ(lib.beginFormsEdit(), 0);
    // A commit with no deleted forms removes no items.
    EXPECT_EQ(lib.commitFormsEdit(&err).getCount(), 0);
}

// A deleted field's values go with the commit; an item locked then holds
// them in its cipher text, and they go when it is read.
TEST_F(FormsEdit, DeletedFieldsTakeTheirValuesAtCommitAndWhenALockedItemIsRead) {
    // Both items use bank. One stays plain and one is locked before the edit, so the field's
    // values are held in two different ways.
    const int cat = addCategory(bank);
    const int plain = addItem(cat, bank), locked = addItem(cat, bank);
    Form* form = lib.findForm(bank);
    // Field 0 of bank is removed during the edit; field 1 must keep its value in both items.
    const int gone = form->getFieldAt(0)->getId(), kept = form->getFieldAt(1)->getId();
    for (const int id : {plain, locked}) {
        ASSERT_EQ(lib.findItem(id)->setFieldValue(gone, DLString(u"gone")), 0);
        ASSERT_EQ(lib.findItem(id)->setFieldValue(kept, DLString(u"kept")), 0);
    }
    ASSERT_EQ(lib.findItem(locked)->encrypt(DLString(u"pw")), 0);
    ASSERT_EQ(lib.beginFormsEdit(), 0);
    ASSERT_EQ(lib.findForm(bank)->removeField(gone), 0);
    int err = -1;
    lib.commitFormsEdit(&err);
    for (const int id : {plain, locked}) {
        Item* item = lib.findItem(id);
        if (id == locked) {
            // The locked item still carries the removed field in its cipher text until it is
            // deciphered, which is when that value is dropped.
            ASSERT_EQ(item->decrypt(DLString(u"pw")), 0);
        }
        EXPECT_EQ(item->findFieldValue(gone), nullptr) << id;
        EXPECT_EQ(item->getFieldText(kept), DLString(u"kept")) << id;
    }
}

TEST_F(FormsEdit, CancelRestoresFormsFieldsAndTheModifiedFlag) {
    // The flag is written directly so the test can check that cancel restores "not modified".
    lib.modified = false;
    ASSERT_EQ(lib.beginFormsEdit(), 0);
    // Once bank is gone, contact moves to index 0. The test then also removes one of contact's
    // fields and adds a new form, so cancel must undo three kinds of change.
    ASSERT_EQ(lib.deleteForm(bank), 0);
    Form* first = lib.getFormAt(0);
    ASSERT_EQ(first->getId(), contact);
    ASSERT_EQ(first->removeField(first->getFieldAt(0)->getId()), 0);
    auto* added = new Form(&lib);
    added->setId(lib.newId(DLObject::KIND_FORM));
    added->setName(DLString(u"Added"));
    const int addedId = added->getId();
    ASSERT_EQ(lib.addObject(added), 0);
    EXPECT_TRUE(lib.isModified());

    // Cancel puts back the forms as they were at begin, and the flag too.
    EXPECT_EQ(lib.cancelFormsEdit(), 0);
    EXPECT_FALSE(lib.isModified());
    ASSERT_EQ(lib.getFormCount(), 40);
    EXPECT_EQ(lib.getFormAt(0)->getId(), bank);
    // bank's 12 fields, including the password type of field 3, come back intact. So does
    // contact's 18th field, which was removed during the edit.
    EXPECT_EQ(lib.getFormAt(0)->getFieldCount(), 12);
    EXPECT_EQ(lib.getFormAt(0)->getFieldAt(3)->getType(), Field::TYPE_PASSWORD);
    EXPECT_EQ(lib.getFormAt(1)->getFieldCount(), 18);
    // Form 3 was never touched; its predefined values must survive the round trip through cancel.
    EXPECT_EQ(lib.getFormAt(3)->getFieldAt(0)->getPredefinedValueCount(), 2);
    EXPECT_EQ(lib.findForm(addedId), nullptr);

    // A modified archive stays modified after a cancel.
    ASSERT_EQ(lib.beginFormsEdit(), 0);
    lib.setModified();
    // A second begin while an edit is already open still returns 0. Because setModified ran before
    // it, the cancel is expected to leave the archive modified.
    ASSERT_EQ(lib.beginFormsEdit(), 0);
    EXPECT_EQ(lib.cancelFormsEdit(), 0);
    EXPECT_TRUE(lib.isModified());
    EXPECT_EQ(lib.getFormCount(), 40);
}

// Replacing the choices of a radio or fixed combo field empties the item values that lost their choice;
// a cancel gives those values back, a commit keeps them empty.
TEST_F(FormsEdit, EmptiedChoiceValuesComeBackOnCancelOnly) {
    Form* form = lib.findForm(contact);
    Field* radio = form->getFieldAt(0);
    Field* open = form->getFieldAt(1);
    // The radio field becomes a fixed choice list holding Mr and Ms. open is a combo box that
    // allows typed entries, so it keeps values that match no choice.
    radio->setType(Field::TYPE_RADIO);
    open->setType(Field::TYPE_COMBOBOX);
    open->setAllowInsert(true);
    radio->clearPredefinedValues();
    radio->addPredefinedValue(DLString(u"Mr"));
    radio->addPredefinedValue(DLString(u"Ms"));
    const int radioId = radio->getId();
    const int openId = open->getId();
    const int cat = addCategory(contact);
    const int a = addItem(cat, contact);
    const int b = addItem(cat, contact);
    lib.findItem(a)->setFieldValue(radioId, DLString(u"Mr"));
    lib.findItem(b)->setFieldValue(radioId, DLString(u"Ms"));
    lib.findItem(b)->setFieldValue(openId, DLString(u"free text"));
    // Set fixed dates so the cancel can be checked to restore form and field timestamps as well as
    // values.
    form->setDateCreated(1600000000);
    radio->setDateLastModified(1700000000);
    lib.modified = false;

    // Replaces Mr with Mister. Item a held "Mr" and loses it; b's "Ms" matches a choice and stays.
    // open has its choices cleared, yet "free text" stays because typed entries are allowed.
    auto renameMr = [&] {
        Field* f = lib.findForm(contact)->findField(radioId);
        f->clearPredefinedValues();
        f->addPredefinedValue(DLString(u"Mister"));
        f->addPredefinedValue(DLString(u"Ms"));
        EXPECT_EQ(f->dropValuesNotInChoices(), 0);
        Field* o = lib.findForm(contact)->findField(openId);
        o->clearPredefinedValues();
        EXPECT_EQ(o->dropValuesNotInChoices(), 0);
        EXPECT_EQ(lib.findItem(a)->getFieldText(radioId).toUtf8(), "");
        EXPECT_EQ(lib.findItem(b)->getFieldText(radioId).toUtf8(), "Ms");
        EXPECT_EQ(lib.findItem(b)->getFieldText(openId).toUtf8(), "free text");
    };

    ASSERT_EQ(lib.beginFormsEdit(), 0);
    renameMr();
    // Emptying the second choice too: the value of b goes, and a stays empty.
    Field* f = lib.findForm(contact)->findField(radioId);
    // With no choices left, b's "Ms" is dropped too.
    f->clearPredefinedValues();
    f->dropValuesNotInChoices();
    EXPECT_EQ(lib.findItem(b)->getFieldText(radioId).toUtf8(), "");
    EXPECT_TRUE(lib.isModified());
    // Cancel restores both values and the timestamps, and clears the modified flag again.
    EXPECT_EQ(lib.cancelFormsEdit(), 0);
    EXPECT_FALSE(lib.isModified());
    EXPECT_EQ(lib.findItem(a)->getFieldText(radioId).toUtf8(), "Mr");
    EXPECT_EQ(lib.findItem(b)->getFieldText(radioId).toUtf8(), "Ms");
    EXPECT_EQ(lib.findForm(contact)->getDateCreated(), 1600000000);
    EXPECT_EQ(lib.findForm(contact)->findField(radioId)->getDateLastModified(), 1700000000);

    ASSERT_EQ(lib.beginFormsEdit(), 0);
    renameMr();
    int err = -1;
    // After this commit, a's "Mr" is gone for good.
    lib.commitFormsEdit(&err);
    // Nothing noted in the committed edit comes back at a later cancel.
    ASSERT_EQ(lib.beginFormsEdit(), 0);
    // Cancelling the next, empty edit must not replay values that were noted during the already
    // committed one.
    EXPECT_EQ(lib.cancelFormsEdit(), 0);
    EXPECT_EQ(lib.findItem(a)->getFieldText(radioId).toUtf8(), "");
    EXPECT_EQ(lib.findItem(b)->getFieldText(radioId).toUtf8(), "Ms");
}

TEST_F(FormsEdit, RefusedDeletions) {
    // Outside an edit the items of the form would never go.
    EXPECT_EQ(lib.deleteForm(bank), 20);
    EXPECT_EQ(lib.getFormCount(), 40);
    // A cancel without a begin keeps the forms.
    EXPECT_EQ(lib.cancelFormsEdit(), 0);
    EXPECT_EQ(lib.getFormCount(), 40);

    // The last form of an archive with categories stays: without it the archive would not open again.
    addCategory(bank);
    ASSERT_EQ(lib.beginFormsEdit(), 0);
    // Deletes forms from the front until one is left. Each deletion succeeds because the edit is
    // open.
    while (lib.getFormCount() > 1)
        ASSERT_EQ(lib.deleteForm(lib.getFormAt(0)->getId()), 0);
    // Deleting the last form while a category exists returns 5.
    EXPECT_EQ(lib.deleteForm(lib.getFormAt(0)->getId()), 5);
    int err = -1;
    lib.commitFormsEdit(&err);
    // The category's default was bank, which was deleted, so it now points at the one remaining
    // form.
    EXPECT_EQ(lib.getCategoryAt(0)->getDefaultForm(), lib.getFormAt(0)->getId());
    EXPECT_EQ(lib.checkConsistency(), 0);
}

// Without categories the last form may go, and the commit removes no items because none exist.
TEST(FormsEditEmpty, LastFormOfAnArchiveWithoutCategoriesMayGo) {
    DataLib lib;
    ASSERT_EQ(lib.loadFormsFromResource(168, DLString(u"XMLFORMS")), 0);
    ASSERT_EQ(lib.beginFormsEdit(), 0);
    while (lib.getFormCount() > 0)
        ASSERT_EQ(lib.deleteForm(lib.getFormAt(0)->getId()), 0);
    int err = -1;
    EXPECT_EQ(lib.commitFormsEdit(&err).getCount(), 0);
    EXPECT_EQ(lib.getFormCount(), 0);
}

TEST(BuiltInForms, MissingResourceIsCode20WithoutARecord) {
    DataLib lib;
    // A wrong resource id or a wrong resource type name each returns 20. No error is recorded and
    // no forms are loaded.
    EXPECT_EQ(lib.loadFormsFromResource(169, DLString(u"XMLFORMS")), 20);
    EXPECT_EQ(lib.loadFormsFromResource(168, DLString(u"LanguageFile")), 20);
    EXPECT_EQ(lib.getErrorCount(), 0);
    EXPECT_EQ(lib.getFormCount(), 0);
}

class FormsFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        // A random suffix keeps folders from different runs or tests apart.
        dir = fs::temp_directory_path() / ("qv_forms_" + std::to_string(rd()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    void write(const std::string& name, const std::string& text) {
        // Binary mode writes "\r\n" and '\0' byte for byte, and the line-end and terminator tests
        // depend on that.
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    fs::path dir;
};

TEST_F(FormsFolder, ListsIfmFilesByNameWithTheirLanguageNames) {
    // Bank.ifm has no language element, so it is listed under its file stem. Deutsch.IFM is listed
    // under its language, and its upper-case extension still matches.
    write("Bank.ifm", "<data><forms><form name=\"Bank\"><field name=\"a\"/></form></forms></data>\n");
    write("Deutsch.IFM", "<data><language>Deutsch</language><forms/></data>");
    // This file cannot be read, yet it is still listed, under its stem "broken".
    write("broken.ifm", "<data><language>Never");
    // Only a final line end or terminator is dropped: this file's last '>' ends the language.
    write("short.ifm", "<data><language>Short</language>");
    // Neither the .txt file nor the folder named x.ifm is listed. That leaves four entries, in
    // name order.
    write("readme.txt", "<data><language>Text</language></data>");
    fs::create_directories(dir / "x.ifm");

    DataLib lib;
    const DLArray<DLFormsFileInfo> list = lib.listFormsFiles(DLString(dir.string().c_str()));
    ASSERT_EQ(list.getCount(), 4);
    const std::pair<const char*, const char*> expected[] = {
        {"Bank", "Bank.ifm"}, {"Deutsch", "Deutsch.IFM"}, {"broken", "broken.ifm"}, {"Short", "short.ifm"}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list[i].displayName.toUtf8(), expected[i].first);
        EXPECT_EQ(list[i].path.toUtf8(), (dir / expected[i].second).string());
    }
    // The failed readings are only recorded.
    EXPECT_EQ(lib.getErrorCount(), 2);
    EXPECT_EQ(lib.getError(0).code, 19);
    EXPECT_EQ(lib.getFormCount(), 0);

    // A missing path and a folder path each give an empty name and record code 33. A missing
    // folder lists nothing.
    EXPECT_TRUE(lib.readFormsFileName(DLString((dir / "none.ifm").string().c_str())).isEmpty());
    EXPECT_EQ(lib.getError(lib.getErrorCount() - 1).code, 33);
    EXPECT_TRUE(lib.readFormsFileName(DLString((dir / "x.ifm").string().c_str())).isEmpty());
    EXPECT_EQ(lib.getError(lib.getErrorCount() - 1).code, 33);
    EXPECT_EQ(lib.listFormsFiles(DLString((dir / "missing").string().c_str())).getCount(), 0);
}

TEST_F(FormsFolder, LoadFormsFromFileDropsOnlyATerminatorOrLineEnd) {
    const std::string doc = "<data><forms><form name=\"A\"><field name=\"a\"/></form></forms></data>";
    const std::pair<const char*, std::string> files[] = {
        {"plain.ifm", doc}, {"newline.ifm", doc + "\r\n"}, {"nul.ifm", doc + std::string(1, '\0')}};
    for (const auto& [name, text] : files) {
        SCOPED_TRACE(name);
        write(name, text);
        DataLib lib;
        EXPECT_EQ(lib.loadFormsFromFile(DLString((dir / name).string().c_str())), 0);
        EXPECT_EQ(lib.getFormCount(), 1);
    }
    DataLib lib;
    EXPECT_EQ(lib.loadFormsFromFile(DLString((dir / "missing.ifm").string().c_str())), 33);
    // A folder given as the file also returns 33.
    EXPECT_EQ(lib.loadFormsFromFile(DLString(dir.string().c_str())), 33);
    write("bad.ifm", "<data><forms><form name=\"A\"></forms></data>");
    // An unclosed form element returns 19 and leaves no forms behind.
    EXPECT_EQ(lib.loadFormsFromFile(DLString((dir / "bad.ifm").string().c_str())), 19);
    EXPECT_EQ(lib.getFormCount(), 0);
}

TEST(FormsFiles, ShippedSampleIsListedAndLoads) {
    // QV_SOURCE_DIR locates the source tree, so the test reads the sample forms folder that is
    // stored there.
    const std::string folder = std::string(QV_SOURCE_DIR) + "/runtime/Forms";
    DataLib lib;
    const DLArray<DLFormsFileInfo> list = lib.listFormsFiles(DLString(folder.c_str()));
    ASSERT_GE(list.getCount(), 1);
    int german = -1;
    for (int i = 0; i < list.getCount(); ++i) {
        if (list[i].displayName.toUtf8() == "Deutsch")
            german = i;
    }
    ASSERT_GE(german, 0);

    // The German file is read whole and handed straight to FormsParser, which skips
    // loadFormsFromFile.
    std::ifstream in(list[german].path.toUtf8(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    DLBuffer document(static_cast<int>(text.size()), text.data());
    FormsParser parser(&lib);
    ASSERT_EQ(parser.parseForms(&document), 0);
    EXPECT_EQ(lib.getFormCount(), 8);
    EXPECT_EQ(lib.getFormAt(0)->getName().toUtf8(), "Bankkonto");
    // The name font is compared on all four of its values.
    EXPECT_EQ(lib.getFormAt(0)->getNameFont(), DLFont(DLString(u"Arial"), 10, 8388608, 2));
    EXPECT_EQ(lib.getFormAt(0)->getFieldAt(5)->getPredefinedValueCount(), 4);
}

} // namespace
