// Locking and unlocking one item: cipher text layers, determinism, wrong
// passwords, and values that must survive.
#include "DataLib.h"
#include "DataXmlTestModel.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>

namespace {

using namespace DataXmlTestModel;

// The cipher text as data.xml carries it.
std::string cipherOf(const Item& item) {
    return item.getCipherText().base64();
}

std::map<int, std::u16string> valuesOf(const Item& item) {
    std::map<int, std::u16string> values;
    for (const FieldValue* v : item.getFieldValues())
        values[v->getFieldId()] = std::u16string(v->getValue().view());
    return values;
}

class ItemCrypt : public ::testing::Test {
protected:
    void SetUp() override { buildRichArchive(lib); }
    DataLib lib;
};

// zlib level 6 of the plain XML below, AES-256-CBC with the key "abc" followed
// by the bytes 0x23..0x3F and a zero vector, PKCS#7, Base64; made with Python's
// zlib and the openssl command line.
TEST(ItemCryptVector, KnownAnswer) {
    DataLib lib;
    addForm(lib, 300010000, u"F", {{400010010, 1}, {400010020, 1}});
    addCategory(lib, 100000001, u"C", 0, 300010000, 0);
    Item* item = addItem(lib, 200000001, u"I", 100000001, 300010000);
    ASSERT_EQ(item->setFieldValue(400010010, DLString(u"12")), 0);
    ASSERT_EQ(item->setFieldValue(400010020, DLString(u"")), 0);
    ASSERT_EQ(item->encrypt(DLString(u"abc")), 0);
    EXPECT_EQ(cipherOf(*item),
              std::string(
                  "9lxK+zT8mSWG7MctSxpVfCxgd/VRckDXgkbEoCkjEB66M57qZYoeqqZkhaE8F/olKQ82g+UHEbIIdi0eG+O8tE7Tvp"
                  "ELc/2U+GUFX5g1VWh7wZWYhIPP7DgCDUdKnbF98WSsm4gD1MtMvIm/TTbfBit5l2+Je4EG1Vvi6WmPAQnNPlw+HrP"
                  "PPkGOmvbK4bG8zB1pT+J5+kUV9lXS56NikMpLfmrYKezKYJz2GP+zV31lFISw8TFTqUDA9Qkke0X3BjGqEcswuPxsj"
                  "xGpugVtng=="));
    EXPECT_EQ(item->getOriginalSize(), 324); // the plain XML, its final LF included
    EXPECT_EQ(item->getLockState(), Item::LOCK_LOCKED);
    EXPECT_EQ(item->getFieldValueCount(), 0);
}

TEST_F(ItemCrypt, SameItemAndPasswordGiveTheSameCipherText) {
    Item* item = lib.findItem(kStyledItem);
    ASSERT_EQ(item->encrypt(DLString(u"pw")), 0);
    const std::string first = cipherOf(*item);
    ASSERT_EQ(item->decrypt(DLString(u"pw")), 0);
    ASSERT_EQ(item->encrypt(DLString(u"pw")), 0);
    EXPECT_EQ(cipherOf(*item), first);

    // The same item in another archive, too.
    DataLib other;
    buildRichArchive(other);
    Item* twin = other.findItem(kStyledItem);
    ASSERT_EQ(twin->encrypt(DLString(u"pw")), 0);
    EXPECT_EQ(cipherOf(*twin), first);
    ASSERT_EQ(twin->decrypt(DLString(u"pw")), 0);
    ASSERT_EQ(twin->encrypt(DLString(u"other")), 0);
    EXPECT_NE(cipherOf(*twin), first);
}

TEST_F(ItemCrypt, WrongPasswordChangesNothing) {
    Item* item = lib.findItem(kRichItem);
    ASSERT_EQ(item->encrypt(DLString(u"right")), 0);
    const std::string cipher = cipherOf(*item);
    const int size = item->getOriginalSize();
    EXPECT_EQ(item->decrypt(DLString(u"wrong")), DL_ERR_DECRYPT);
    EXPECT_EQ(item->getLastErrorCode(), DL_ERR_DECRYPT);
    EXPECT_EQ(item->decrypt(DLString()), DL_ERR_PASSWORD);
    EXPECT_EQ(cipherOf(*item), cipher);
    EXPECT_EQ(item->getLockState(), Item::LOCK_LOCKED);
    EXPECT_EQ(item->getOriginalSize(), size);
    EXPECT_EQ(item->getFieldValueCount(), 0);
    EXPECT_EQ(item->decrypt(DLString(u"right")), 0);
}

TEST_F(ItemCrypt, EmptyPasswordLeavesTheItemPlain) {
    Item* item = lib.findItem(kRichItem);
    const auto before = valuesOf(*item);
    EXPECT_EQ(item->encrypt(DLString()), DL_ERR_PASSWORD);
    EXPECT_EQ(item->getLockState(), Item::LOCK_PLAIN);
    EXPECT_EQ(valuesOf(*item), before);
    EXPECT_EQ(item->getOriginalSize(), 0);
}

TEST_F(ItemCrypt, LockedItemIsLeftAlone) {
    Item* item = lib.findItem(kLockedItem);
    EXPECT_EQ(item->encrypt(DLString(u"pw")), 0);
    EXPECT_EQ(cipherOf(*item), "QUJD");
    EXPECT_EQ(item->getOriginalSize(), 123);
}

TEST_F(ItemCrypt, WithoutOwner) {
    Item item(nullptr);
    EXPECT_EQ(item.encrypt(DLString(u"pw")), DL_ERR_NO_OWNER);
    EXPECT_EQ(item.decrypt(DLString(u"pw")), DL_ERR_NO_OWNER);
}

// Every value, font and background comes back through encrypt and decrypt.
TEST_F(ItemCrypt, RoundTripKeepsEverything) {
    for (int id : {kRichItem, kStyledItem, kMarkedItem}) {
        SCOPED_TRACE(id);
        Item* item = lib.findItem(id);
        DataLib reference;
        buildRichArchive(reference);
        const Item* original = reference.findItem(id);
        const int plainSize = item->buildPlainXml().getSize();

        ASSERT_EQ(item->encrypt(DLString(u"p\u00e4ss \U0001F511")), 0);
        EXPECT_EQ(item->getLockState(), Item::LOCK_LOCKED);
        EXPECT_EQ(item->getFieldValueCount(), 0);
        EXPECT_EQ(item->getOriginalSize(), plainSize);
        EXPECT_GT(item->getCipherText().getSize(), 1);

        ASSERT_EQ(item->decrypt(DLString(u"p\u00e4ss \U0001F511")), 0);
        EXPECT_EQ(item->getLockState(), Item::LOCK_PENDING);
        EXPECT_EQ(item->getCipherText().getSize(), 0);
        EXPECT_EQ(item->getOriginalSize(), plainSize);
        expectSameLook(*original, *item);
        EXPECT_TRUE(item->getName().equals(original->getName()));
        EXPECT_EQ(item->getFiles().getCount(), original->getFiles().getCount());

        auto expected = valuesOf(*original);
        if (id == kStyledItem)
            expected[400000007] = u"bell\uFFFD and \uFFFD"; // XML cannot hold these
        if (id == kRichItem) {
            // Image values are stored as their record's id; an id without a
            // record is stored empty.
            expected[400000006] = valuesOf(*item)[400000006];
            expected[400000007] = u"";
        }
        EXPECT_EQ(valuesOf(*item), expected);
    }
}

// "&rnl;" and "&nnl;" typed into a value read back as CR and LF, in a locked
// item as in the archive's own text: such an item locks like any other.
TEST_F(ItemCrypt, LineEndMarkersTypedIntoAValueFollowTheReadersRule) {
    Item* item = lib.findItem(kRichItem);
    ASSERT_EQ(item->setFieldValue(400000001, DLString(u"typed &rnl; and &nnl; here")), 0);
    ASSERT_EQ(item->encrypt(DLString(u"pw")), 0);
    EXPECT_EQ(item->getLockState(), Item::LOCK_LOCKED);
    ASSERT_EQ(item->decrypt(DLString(u"pw")), 0);
    EXPECT_TRUE(item->getFieldText(400000001).equals(u"typed \r and \n here"));
}

// originalSize comes from the document: a wrong one never makes decrypt
// allocate what it claims, and a short one fails cleanly.
TEST_F(ItemCrypt, OriginalSizeFromTheDocumentIsNotTrusted) {
    Item* item = lib.findItem(kRichItem);
    ASSERT_EQ(item->encrypt(DLString(u"pw")), 0);
    const std::string cipher = cipherOf(*item);
    const int size = item->getOriginalSize();

    item->setOriginalSize(10);
    EXPECT_EQ(item->decrypt(DLString(u"pw")), DL_ERR_ZLIB);
    EXPECT_EQ(item->getLockState(), Item::LOCK_LOCKED);
    EXPECT_EQ(cipherOf(*item), cipher);

    item->setOriginalSize(-5);
    EXPECT_NE(item->decrypt(DLString(u"pw")), 0);
    EXPECT_EQ(item->getLockState(), Item::LOCK_LOCKED);

    item->setOriginalSize(INT_MAX);
    EXPECT_EQ(item->decrypt(DLString(u"pw")), 0);
    EXPECT_EQ(item->getLockState(), Item::LOCK_PENDING);
    EXPECT_EQ(item->getOriginalSize(), INT_MAX);
    EXPECT_TRUE(item->getFieldText(400000001).equals(u"12\r\n34"));
    (void)size;
}

// Cipher text that deciphers but is not an item's text.
TEST_F(ItemCrypt, ForeignCipherTextFails) {
    Item* item = lib.findItem(kLockedItem); // "QUJD" is no AES cipher text
    EXPECT_EQ(item->decrypt(DLString(u"pw")), DL_ERR_DECRYPT);
    EXPECT_EQ(item->getLockState(), Item::LOCK_LOCKED);
}

} // namespace
