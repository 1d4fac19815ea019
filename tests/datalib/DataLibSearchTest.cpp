// Search over item values, and the sample archive.
#include "ArchiveBuilder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class SearchTest : public ::testing::Test {
protected:
    DataLib lib;
    void SetUp() override {
        ArchiveBuilder b(lib);
        b.form(
            300000010, u"All",
            {{400000011, 1}, {400000012, 2}, {400000013, 3}, {400000014, 4}, {400000015, 5}, {400000016, 6}});
        b.category(100000010, u"Top", 0, 300000010);
        b.item(200000001, u"text", 100000010, 300000010, {{400000011, u"xabcx"}});
        b.item(200000002, u"password", 100000010, 300000010, {{400000012, u"ABC"}});
        b.item(200000003, u"combo", 100000010, 300000010, {{400000014, u"zzABc"}});
        b.item(200000004, u"checkbox abc", 100000010, 300000010, {{400000013, u"abc"}});
        b.item(200000005, u"image", 100000010, 300000010, {{400000015, u"abc.png"}});
        b.item(200000006, u"radio", 100000010, 300000010, {{400000016, u"abc"}});
        b.item(200000007, u"twice", 100000010, 300000010, {{400000011, u"abc"}, {400000014, u"abc"}});
        b.item(200000008, u"accent", 100000010, 300000010, {{400000011, u"\u00C9t\u00C9"}});
    }
    std::vector<int> find(const char16_t* text) {
        DLArray<Item*> out;
        EXPECT_EQ(lib.search(DLString(text), &out), 0);
        std::vector<int> ids;
        for (Item* item : out)
            ids.push_back(item->getId());
        return ids;
    }
};

TEST_F(SearchTest, FindsTextPasswordAndComboValuesOnceInOrder) {
    EXPECT_EQ(find(u"ABC"), (std::vector<int>{200000001, 200000002, 200000003, 200000007}));
    EXPECT_EQ(find(u""), std::vector<int>{});
    EXPECT_EQ(find(u"missing"), std::vector<int>{});
    // Only ASCII letters fold: an accented capital does not match its small letter.
    EXPECT_EQ(find(u"\u00E9t\u00E9"), std::vector<int>{});
    EXPECT_EQ(find(u"\u00C9T\u00C9"), std::vector<int>{200000008});
}

TEST_F(SearchTest, AppendsWithoutClearingAndRefusesNullOutput) {
    DLArray<Item*> out;
    out.add(nullptr);
    EXPECT_EQ(lib.search(DLString(u"xabcx"), &out), 0);
    EXPECT_EQ(out.getCount(), 2);
    EXPECT_EQ(lib.search(DLString(u"x"), nullptr), 43);
}

TEST(SampleData, BuildsTheSampleArchive) {
    DataLib lib;
    EXPECT_EQ(lib.buildSampleData(), 0);
    ASSERT_EQ(lib.getFormCount(), 1);
    ASSERT_EQ(lib.getCategoryCount(), 5);
    ASSERT_EQ(lib.getItemCount(), 1);
    Form* form = lib.getFormAt(0);
    EXPECT_TRUE(form->getName().equals(u"Bank card"));
    ASSERT_EQ(form->getFieldCount(), 5);
    EXPECT_EQ(form->getFieldAt(1)->getLinesEdit(), 6);
    EXPECT_TRUE(form->getFieldAt(2)->getHidingChar().equals(u"$$$"));
    EXPECT_EQ(form->getFieldAt(4)->getPredefinedValueCount(), 3);
    const DLArray<Category*> children = lib.getChildCategories(100000002);
    ASSERT_EQ(children.getCount(), 2);
    EXPECT_TRUE(children[0]->getName().equals(u"Category2.1"));
    EXPECT_TRUE(children[1]->getName().equals(u"Category2.2"));
    Item* item = lib.getItemAt(0);
    EXPECT_EQ(item->getLockState(), -1);
    EXPECT_EQ(item->getDateCreated(), -1);
    EXPECT_EQ(lib.getCategoryAt(0)->getEncrypted(), -1);
    EXPECT_TRUE(item->getFieldText(400000003).equals(u"demonstr_kqvz"));
    EXPECT_EQ(item->getFieldText(400000002).getLength(), 18 * 5 - 1);
    EXPECT_TRUE(lib.isModified());
    DLArray<Item*> out;
    lib.search(DLString(u"KLMN"), &out);
    EXPECT_EQ(out.getCount(), 1);
}

} // namespace

namespace {
// Look-ups by id stay right while items are added, deleted and added again.
TEST(ItemLookUp, FollowsAddsAndDeletes) {
    DataLib lib;
    ArchiveBuilder b(lib);
    b.form(300000010, u"F", {{400000011, 1}});
    b.category(100000010, u"A", 0, 300000010);
    b.category(100000020, u"B", 0, 300000010);
    for (int i = 1; i <= 5; ++i)
        b.item(200000000 + i, u"item", i % 2 ? 100000010 : 100000020, 300000010, {});
    EXPECT_EQ(lib.deleteObject(200000002), 0);
    EXPECT_EQ(lib.findItem(200000002), nullptr);
    ASSERT_NE(lib.findItem(200000005), nullptr);
    EXPECT_EQ(lib.findItem(200000005)->getId(), 200000005);
    b.item(200000002, u"again", 100000010, 300000010, {});
    EXPECT_EQ(lib.findItem(200000002)->getName().toUtf8(), "again");
    // A duplicate id is still refused after the list changed.
    auto* dup = new Item(&lib);
    dup->setId(200000004);
    dup->setName(DLString(u"dup"));
    dup->setCategory(100000010);
    dup->setForm(300000010);
    dup->setLockState(Item::LOCK_PLAIN);
    EXPECT_EQ(lib.addObject(dup), 11);
    delete dup;
    EXPECT_EQ(lib.deleteObject(100000020), 0); // removes items 4 (and 2 was re-added under A)
    EXPECT_EQ(lib.findItem(200000004), nullptr);
    ASSERT_NE(lib.findItem(200000003), nullptr);
    EXPECT_EQ(lib.getItemCount(), 4);
    lib.clear();
    EXPECT_EQ(lib.findItem(200000003), nullptr);
}
} // namespace
