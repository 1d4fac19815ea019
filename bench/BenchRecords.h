// The benchmarks' password records: one form of four text fields (user name,
// password, address, note), protected categories, and items spread over them
// in turn, each with a value in every field.
#pragma once

#include "DataLib.h"

namespace bench_records {

constexpr int kForm = 300000001, kUser = 400000001, kPassword = 400000002, kUrl = 400000003,
              kNote = 400000004;
constexpr int kFields[] = {kUser, kPassword, kUrl, kNote};
constexpr int kFirstCategory = 100000001, kFirstItem = 200000001;

// Adds the records; textOf(fieldId, i) gives item i's value of a field.
// 0, or the first code the archive refused a record with.
template <class TextOf> int fill(DataLib& lib, int items, int categories, TextOf textOf) {
    int first = 0;
    const auto add = [&](DLObject* record) {
        const int code = lib.addObject(record);
        if (first == 0)
            first = code;
    };
    auto* form = new Form(&lib);
    form->setId(kForm);
    form->setName(DLString(u"Record"));
    for (int fieldId : kFields) {
        auto* field = new Field(&lib);
        field->setId(fieldId);
        field->setName(DLString(u"Field"));
        field->setType(1);
        form->appendField(field);
    }
    add(form);
    for (int c = 0; c < categories; ++c) {
        auto* category = new Category(&lib);
        category->setId(kFirstCategory + c);
        category->setName(DLString(u"Category ") + DLString(c));
        category->setDefaultForm(kForm);
        category->setEncrypted(1, false);
        add(category);
    }
    for (int i = 0; i < items; ++i) {
        auto* item = new Item(&lib);
        item->setId(kFirstItem + i);
        item->setName(DLString(u"Account ") + DLString(i));
        item->setCategory(kFirstCategory + i % categories);
        item->setForm(kForm);
        item->setLockState(Item::LOCK_PLAIN);
        for (int fieldId : kFields)
            item->addFieldValue(new FieldValue(fieldId, textOf(fieldId, i)));
        add(item);
    }
    return first;
}

} // namespace bench_records
