// Records: defaults, setters and the form/field operations.
#include "DataLib.h"

#include <gtest/gtest.h>

namespace {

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
    EXPECT_EQ(item.getLockState(), -1);
    EXPECT_EQ(item.getOriginalSize(), 0);
    EXPECT_EQ(item.getIcon(), 2);
    EXPECT_EQ(item.getFieldValueCount(), 0);
    EXPECT_TRUE(item.getCipherText().isEmpty());
    EXPECT_EQ(item.getFiles().getCount(), 0);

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

} // namespace
