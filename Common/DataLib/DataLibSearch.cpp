// Text search over the items' values, and the sample archive.
#include "DataLib.h"

#include <vector>

namespace {
// Check boxes, pictures and radio buttons hold no searchable text.
bool isSearchable(int fieldType) {
    return fieldType != 3 && fieldType != 5 && fieldType != 6;
}
} // namespace

// Matching items are appended to `out`, which is never cleared first. An item matches when the
// text occurs, ignoring case, in the compact value of any searchable field of its form. For
// example, "ABC" matches the sample item through its "abcd" value.
int DataLib::search(const DLString& text, DLArray<Item*>* out) {
    if (!out)
        return fail(DL_ERR_NULL_OUTPUT);
    // Empty text finds nothing and leaves `out` as it was.
    if (text.isEmpty())
        return DL_OK;
    // Items of one form follow each other: keep the last form's searchable fields.
    int lastFormId = 0;
    std::vector<int> fieldIds;
    for (const auto& item : itemList) {
        if (item->getLockState() == Item::LOCK_LOCKED || item->getFieldValueCount() == 0)
            continue; // a locked item holds no values
        // The zero check forces a form load for the first item. It also forces one after any item
        // whose form id is 0. Items of the same form reuse the field list already built.
        if (item->getFormId() != lastFormId || lastFormId == 0) {
            Form* form = item->getForm(nullptr);
            // When the form is missing, the item is skipped and `lastFormId` and `fieldIds` keep
            // the previous form's state.
            if (!form)
                continue;
            lastFormId = item->getFormId();
            // The list is cleared so that the previous form's field ids do not get checked against
            // this item.
            fieldIds.clear();
            for (int i = 0; i < form->getFieldCount(); ++i) {
                if (isSearchable(form->getFieldAt(i)->getType()))
                    fieldIds.push_back(form->getFieldAt(i)->getId());
            }
        }
        // The fields are tried in the form's field order. The break adds each item at most once,
        // however many of its fields match.
        for (int fieldId : fieldIds) {
            const FieldValue* value = item->findFieldValue(fieldId);
            if (value && value->compactValue().findNoCase(text, 0) >= 0) {
                out->add(item.get());
                break;
            }
        }
    }
    return DL_OK;
}

// One form, five categories and one item are appended to whatever the lists already hold. The form
// id 300000001 is referenced by every category's default form and by the item's form.
int DataLib::buildSampleData() {
    auto form = std::make_unique<Form>(this);
    form->setId(300000001);
    form->setName(DLString(u"Bank card"));
    struct FieldRow {
        int id, type, linesEdit, linesShow;
    };
    const FieldRow fields[] = {
        {400000001, 1, 1, 3},   {400000002, 1, 6, 0},   {400000003, 2, -1, -1},
        {400000004, 3, -1, -1}, {400000005, 4, -1, -1},
    };
    for (const FieldRow& row : fields) {
        auto field = std::make_unique<Field>(this);
        field->setId(row.id);
        field->setType(row.type);
        // A negative `linesEdit` leaves both line counts at the Field's defaults.
        if (row.linesEdit >= 0) {
            field->setLinesEdit(row.linesEdit);
            field->setLinesShow(row.linesShow);
        }
        // This replaces the Field's default hiding character.
        if (row.type == 2)
            field->setHidingChar(DLString(u"$$$"));
        if (row.type == 4) {
            field->setAllowInsert(true);
            for (const char16_t* choice : {u"Value1", u"Value2", u"Value3"})
                field->addPredefinedValue(DLString(choice));
        }
        // The form takes ownership of the released pointer.
        form->appendField(field.release());
    }
    formList.push_back(std::move(form));

    struct CategoryRow {
        int id;
        const char16_t* name;
        int parent;
    };
    // Parent 0 marks a top-level category. Category2.1 and Category2.2 sit under 100000002, which
    // is listed before them.
    const CategoryRow categories[] = {
        {100000001, u"Category1", 0},           {100000002, u"Category2", 0},
        {100000003, u"Category3", 0},           {100000004, u"Category2.1", 100000002},
        {100000005, u"Category2.2", 100000002},
    };
    for (const CategoryRow& row : categories) {
        auto category = std::make_unique<Category>(this);
        category->setId(row.id);
        category->setName(DLString(row.name));
        category->setParent(row.parent);
        category->setIcon(1);
        category->setDefaultForm(300000001);
        categoryList.push_back(std::move(category));
    }

    auto item = std::make_unique<Item>(this);
    item->setId(200000001);
    item->setName(DLString(u"Item1"));
    item->setCategory(100000001);
    item->setForm(300000001);
    item->setIcon(2);
    // Keys are the field ids above. The "1" belongs to field 400000004, whose type 3 makes search
    // skip it.
    const std::pair<int, const char16_t*> values[] = {
        {400000001, u"abcd"},
        {400000002,
         u"efgh ijkl mnop qrst uvwx yzab cdef ghij klmn opqr stuv wxyz abcd efgh ijkl mnop qrst uvwx"},
        {400000003, u"demonstr_kqvz"},
        {400000004, u"1"},
        {400000005, u"Value1"},
    };
    for (const auto& [fieldId, text] : values)
        item->addFieldValue(new FieldValue(fieldId, DLString(text)));
    itemList.push_back(std::move(item));

    // The sample data counts as unsaved changes.
    setModified();
    return DL_OK;
}
