// Writes the sample archive a new user meets at the first start: a few
// categories with items of the built-in forms, nothing encrypted.
//
//     MakeSampleArchive <path of the .arch file to write>

#include "Category.h"
#include "DLFont.h"
#include "DataLib.h"
#include "Field.h"
#include "Form.h"
#include "Item.h"

#include <cstdio>
#include <string>

namespace {
constexpr int kBuiltInFormsId = 168;

DLString Utf8(const char* s) {
    return DLString::fromUtf8(s);
}

// Compares names exactly. If no form matches, it returns the library's first form, and it returns
// nullptr only when the library has no forms at all. A wrong name is therefore caught later, by
// AddItem's field check, rather than here.
Form* FindForm(DataLib& lib, const char* name) {
    const DLString wanted = Utf8(name);
    for (int i = 0; i < lib.getFormCount(); ++i) {
        if (lib.getFormAt(i)->getName().equals(wanted)) {
            return lib.getFormAt(i);
        }
    }
    return lib.getFormCount() > 0 ? lib.getFormAt(0) : nullptr;
}

// Returns the new category's id, or 0 if addObject reports a nonzero code. main treats 0 as
// failure, and it also passes 0 as the parent of the top-level categories.
int AddCategory(DataLib& lib, const char* name, int parent, int icon, Form* form) {
    auto* c = new Category(&lib);
    // The id is fetched into a local before setId because it is also the return value.
    const int id = lib.newId(DLObject::KIND_CATEGORY);
    c->setId(id);
    c->setName(Utf8(name));
    c->setParent(parent);
    c->setIcon(icon);
    c->setEncrypted(0, false);
    // A null form leaves the category with no default form set.
    if (form != nullptr) {
        c->setDefaultForm(form->getId());
    }
    return lib.addObject(c) == 0 ? id : 0;
}

// One field to fill, given as a UTF-8 field name and its UTF-8 value.
struct FieldValue {
    const char* field;
    const char* value;
};

// An item of the form with the named fields filled in. A field name that the
// form does not have fails, so that the sample cannot drift from the forms.
bool AddItem(DataLib& lib, const char* name, int category, Form* form, int icon,
             std::initializer_list<FieldValue> values) {
    // A null form comes from FindForm only when the archive holds no forms.
    if (form == nullptr) {
        return false;
    }
    auto* it = new Item(&lib);
    it->setId(lib.newId(DLObject::KIND_ITEM));
    it->setName(Utf8(name));
    it->setCategory(category);
    it->setForm(form->getId());
    it->setIcon(icon);
    it->setLockState(0);
    // What the program gives a new item with the default options.
    it->setNameFont(DLFont(Utf8("Arial Unicode MS"), 16, 0xA00000, 0));
    it->setValueFont(DLFont(Utf8("Arial Unicode MS"), 16, 0x400080, 0));
    it->setBackgroundColor(0xFDFDDF);
    const DLArray<Field*> fields = form->getFields();
    for (const FieldValue& value : values) {
        const DLString wanted = Utf8(value.field);
        bool found = false;
        // The search stops at the first field with a matching name. If a form had two fields with
        // the same name, only the first would be filled.
        for (int i = 0; i < fields.getCount() && !found; ++i) {
            if (fields[i]->getName().equals(wanted)) {
                it->setFieldValue(fields[i]->getId(), Utf8(value.value));
                found = true;
            }
        }
        if (!found) {
            std::fprintf(stderr, "form %s has no field %s\n", form->getName().toUtf8().c_str(), value.field);
            // The item has not been added to the library yet, so it is deleted here before
            // failing.
            delete it;
            return false;
        }
    }
    return lib.addObject(it) == 0;
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <archive to write>\n", argv[0]);
        return 2;
    }
    DataLib lib;
    // A nonzero return code means the new archive could not be made; the code is printed and the
    // tool exits with 1.
    if (const int code =
            lib.newArchive(true, DLString(u"English (Default)"), kBuiltInFormsId, DLString(u"XMLFORMS"));
        code != 0) {
        std::fprintf(stderr, "cannot make a new archive: %d\n", code);
        return 1;
    }
    // FindForm returns the first form for any name it does not find. AddItem's field check then
    // rejects the mismatched form.
    Form* bank = FindForm(lib, "Bank account");
    Form* card = FindForm(lib, "Credit Card");
    Form* contact = FindForm(lib, "Contact");
    Form* web = FindForm(lib, "Password");
    Form* passport = FindForm(lib, "Passport");
    Form* notes = FindForm(lib, "Notes");

    const int money = AddCategory(lib, "Money", 0, 3, bank);
    const int cards = AddCategory(lib, "Cards", money, 4, card);
    const int people = AddCategory(lib, "Contacts", 0, 6, contact);
    const int web_ = AddCategory(lib, "Web sites", 0, 8, web);
    // The `ok &&` chain short-circuits, so the first failed add skips all later ones. Any failure
    // leads to a single error message and exit code 1.
    bool ok = money != 0 && cards != 0 && people != 0 && web_ != 0;
    ok = ok && AddItem(lib, "Current account", money, bank, 3,
                       {{"Account name", "Household"},
                        {"Bank", "Example Bank"},
                        {"IBAN", "DE00 1234 5678 9012 3456 78"}});
    ok = ok && AddItem(lib, "Visa card", cards, card, 4,
                       {{"Number", "4111 1111 1111 1111"},
                        {"Expires", "12/2030"},
                        {"Card Holder", "Jane Example"},
                        {"Issuer", "Example Bank"}});
    ok = ok && AddItem(lib, "Jane Example", people, contact, 6,
                       {{"Name", "Jane"}, {"Surname", "Example"}, {"E-mail", "jane@example.org"}});
    ok = ok && AddItem(lib, "Mail account", web_, web, 8,
                       {{"Web Site", "https://mail.example.org"}, {"Username", "jane"}});
    // Category 0 is the same value main passes as the parent of the top-level categories.
    ok = ok && AddItem(lib, "Passport", 0, passport, 10,
                       {{"Number", "X0000000"}, {"Surname", "Example"}, {"Given Names", "Jane"}});
    ok = ok && AddItem(lib, "Read me", 0, notes, 12,
                       {{"Content", "Welcome. This sample shows categories and items; "
                                    "create your own archive with File > New."}});
    if (!ok) {
        std::fprintf(stderr, "cannot add the sample records\n");
        return 1;
    }
    // The archive is written only after every category and item was added. A nonzero code from
    // saveAs is reported with the target path.
    if (const int code = lib.saveAs(DLString::fromUtf8(argv[1])); code != 0) {
        std::fprintf(stderr, "cannot write %s: %d\n", argv[1], code);
        return 1;
    }
    return 0;
}
