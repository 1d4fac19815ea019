// Writes the sample archive a new user meets at the first start: a few
// categories with items of the built-in forms, nothing encrypted.
//
//     MakeSampleArchive <path of the .arch file to write>

#include "Category.h"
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

Form* FindForm(DataLib& lib, const char* name) {
    const DLString wanted = Utf8(name);
    for (int i = 0; i < lib.getFormCount(); ++i) {
        if (lib.getFormAt(i)->getName().equals(wanted)) {
            return lib.getFormAt(i);
        }
    }
    return lib.getFormCount() > 0 ? lib.getFormAt(0) : nullptr;
}

int AddCategory(DataLib& lib, const char* name, int parent, int icon, Form* form) {
    auto* c = new Category(&lib);
    const int id = lib.newId(DLObject::KIND_CATEGORY);
    c->setId(id);
    c->setName(Utf8(name));
    c->setParent(parent);
    c->setIcon(icon);
    c->setEncrypted(0, false);
    if (form != nullptr) {
        c->setDefaultForm(form->getId());
    }
    return lib.addObject(c) == 0 ? id : 0;
}

// An item of the form with its first text fields filled from values.
bool AddItem(DataLib& lib, const char* name, int category, Form* form, int icon,
             std::initializer_list<const char*> values) {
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
    const DLArray<Field*> fields = form->getFields();
    auto value = values.begin();
    for (int i = 0; i < fields.getCount() && value != values.end(); ++i) {
        if (fields[i]->getType() == Field::TYPE_TEXT) {
            it->setFieldValue(fields[i]->getId(), Utf8(*value++));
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
    if (const int code =
            lib.newArchive(true, DLString(u"English (Default)"), kBuiltInFormsId, DLString(u"XMLFORMS"));
        code != 0) {
        std::fprintf(stderr, "cannot make a new archive: %d\n", code);
        return 1;
    }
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
    bool ok = money != 0 && cards != 0 && people != 0 && web_ != 0;
    ok = ok &&
         AddItem(lib, "Current account", money, bank, 3, {"Example Bank", "DE00 1234 5678 9012 3456 78"});
    ok = ok && AddItem(lib, "Visa card", cards, card, 4, {"Example Bank", "4111 1111 1111 1111"});
    ok = ok && AddItem(lib, "Jane Example", people, contact, 6, {"Jane", "Example"});
    ok = ok && AddItem(lib, "Mail account", web_, web, 8, {"mail.example.org", "jane"});
    ok = ok && AddItem(lib, "Passport", 0, passport, 10, {"X0000000"});
    ok = ok &&
         AddItem(
             lib, "Read me", 0, notes, 12,
             {"Welcome. This sample shows categories and items; create your own archive with File > New."});
    if (!ok) {
        std::fprintf(stderr, "cannot add the sample records\n");
        return 1;
    }
    if (const int code = lib.saveAs(DLString::fromUtf8(argv[1])); code != 0) {
        std::fprintf(stderr, "cannot write %s: %d\n", argv[1], code);
        return 1;
    }
    return 0;
}
