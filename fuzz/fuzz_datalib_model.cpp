// Drives the open archive through a sequence of operations read from the
// input, with the calls the program's commands make: add, rename with any
// text, delete, copy, move (an item's category, a category's parent), change
// values, attach and remove files, set and change the password, protect
// categories and items, change a field's type in a forms edit (kept or
// cancelled), lock, unlock, damage a locked item's cipher text, save and
// reopen. After every save that succeeds the archive is opened again and must
// give back the same records, values and attached file bytes; the one
// difference allowed is the reader's line-end rule ("&rnl;" and "&nnl;" typed
// into a value come back as CR and LF) and the writer's U+FFFD for characters
// no XML document can hold. Opened without the password, every item of a
// protected category must be cipher text: no value of one is ever written in
// the clear. A damaged cipher text never keeps the rest from being saved and
// is saved as it was.
#include "DataLib.h"
#include "ScratchFolder.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kForm = 300000001, kText = 400000001, kSecret = 400000002, kImage = 400000003;

// Reads the operations and their arguments from the input.
struct Input {
    const uint8_t* p;
    size_t n;
    bool empty() const { return n == 0; }
    int byte() {
        if (n == 0)
            return 0;
        --n;
        return *p++;
    }
    // Any UTF-16 text: a length, then units from byte pairs or single bytes.
    DLString text() {
        const int length = byte() % 12;
        std::u16string s;
        for (int i = 0; i < length && n > 0; ++i) {
            const int b = byte();
            if (b & 0x80)
                s.push_back(static_cast<char16_t>(((b & 0x7F) << 8) | byte()));
            else
                s.push_back(static_cast<char16_t>(b));
        }
        return DLString::fromUtf16(s);
    }
};

std::u16string expectedValue(const DLString& value) {
    // The writer stores what XML cannot hold as U+FFFD; the reader turns the
    // line-end markers into CR and LF.
    std::u16string s;
    const std::u16string_view v = value.view();
    for (size_t i = 0; i < v.size(); ++i) {
        const char16_t c = v[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < v.size() && v[i + 1] >= 0xDC00 && v[i + 1] <= 0xDFFF) {
            s.push_back(c);
            s.push_back(v[++i]);
        } else if ((c < 0x20 && c != 9 && c != 10 && c != 13) || c == 0xFFFE || c == 0xFFFF ||
                   (c >= 0xD800 && c <= 0xDFFF)) {
            s.push_back(0xFFFD);
        } else {
            s.push_back(c);
        }
    }
    const DLString read = DLString::fromUtf16(s)
                              .replace(DLString(u"&rnl;"), DLString(u"\r"))
                              .replace(DLString(u"&nnl;"), DLString(u"\n"));
    return std::u16string(read.view());
}

// What a reopened archive must show of the records.
struct Model {
    std::map<int, std::u16string> categories; // id -> name, parent, encrypted
    std::map<int, std::u16string> items;      // id -> name, category, form, files
    std::map<int, std::map<int, std::u16string>> values;
    std::map<int, std::u16string> forms;
    std::map<int, std::u16string> locked; // id -> cipher text of a locked item

    static std::u16string num(int v) { return std::u16string(DLString(v).view()); }

    // A locked item's cipher text, as its length and, held as bytes, those.
    static std::u16string cipher(const Item& item) {
        const DLCipherText& c = item.getCipherText();
        std::u16string s = num(c.textSize());
        if (c.holdsBytes()) {
            for (int i = 0; i < c.getSize(); ++i)
                s += num(c.getData()[i]) + u",";
        }
        return s;
    }

    // All that a locked item holds of its cipher text, in whichever form:
    // copies of one item hold the same.
    static std::u16string heldCipher(const Item& item) {
        const DLCipherText& c = item.getCipherText();
        std::u16string s = num(c.textSize()) + (c.holdsBytes() ? u"b" : u"t");
        for (int i = 0; i < c.getSize(); ++i)
            s += num(c.getData()[i]) + u",";
        return s;
    }

    // Values only of items whose values are in memory.
    static Model of(DataLib& lib, bool reopened) {
        Model m;
        for (Category* c : lib.getCategories())
            m.categories[c->getId()] = std::u16string(c->getName().view()) + u"|" + num(c->getParent()) +
                                       u"|" + num(c->getEncrypted() != 0);
        for (Item* item : lib.getItems()) {
            std::u16string files;
            for (int id : item->getFiles())
                files += num(id) + u",";
            m.items[item->getId()] = std::u16string(item->getName().view()) + u"|" +
                                     num(item->getCategoryId()) + u"|" + num(item->getFormId()) + u"|" +
                                     files;
            if (item->getLockState() == Item::LOCK_LOCKED) {
                m.locked[item->getId()] = cipher(*item);
                continue;
            }
            auto& values = m.values[item->getId()];
            for (FieldValue* v : item->getFieldValues())
                values[v->getFieldId()] =
                    reopened ? std::u16string(v->getValue().view()) : expectedValue(v->getValue());
        }
        for (Form* f : lib.getForms()) {
            std::u16string fields;
            for (Field* field : f->getFields())
                fields += num(field->getId()) + u":" + std::u16string(field->getName().view()) + u":" +
                          num(field->getType()) + u",";
            m.forms[f->getId()] = std::u16string(f->getName().view()) + u"|" + fields;
        }
        return m;
    }
};

void setUp(DataLib& lib) {
    lib.clear();
    lib.neverSaved = true; // a new archive: the first save names its file
    auto* form = new Form(&lib);
    form->setId(kForm);
    form->setName(DLString(u"Card"));
    const std::pair<int, int> fields[] = {{kText, 1}, {kSecret, 2}, {kImage, 5}};
    for (const auto& [id, type] : fields) {
        auto* field = new Field(&lib);
        field->setId(id);
        field->setName(DLString(u"F") + DLString(id));
        field->setType(type);
        form->appendField(field);
    }
    if (lib.addObject(form) != 0)
        delete form;
    lib.modified = false;
}

template <class T> T* pick(const DLArray<T*>& list, Input& in) {
    if (list.getCount() == 0)
        return nullptr;
    return list[in.byte() % list.getCount()];
}

// A field of the form that is (or is not) an image field; 0 when none is.
int pickField(DataLib& lib, Input& in, bool image) {
    DLArray<int> ids;
    for (Field* field : lib.getFormAt(0)->getFields()) {
        if ((field->getType() == Field::TYPE_IMAGE) == image)
            ids.add(field->getId());
    }
    return ids.getCount() == 0 ? 0 : ids[in.byte() % ids.getCount()];
}

// Opened without the password, every item of a protected category, and every
// item that was protected when saved, holds cipher text only.
bool nothingInTheClear(DataLib& saved, DataLib& reopened) {
    for (Item* item : reopened.getItems()) {
        const Category* category = reopened.findCategory(item->getCategoryId());
        const Item* before = saved.lookupItem(item->getId());
        const bool secret = (category && category->getEncrypted() != 0) ||
                            (before && before->getLockState() != Item::LOCK_PLAIN);
        if (secret && (item->getLockState() != Item::LOCK_LOCKED || item->getFieldValueCount() != 0))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    Input in{data, size};
    const std::string archive = scratch("fuzz_model-").path("a.arch");
    std::remove(archive.c_str());
    DataLib lib;
    setUp(lib);
    DLString password;      // the archive's password once one is set
    DLString savedPassword; // the one the file on disk has: a reopen goes back to it
    // The cipher texts spoilt, as Model::heldCipher shows them: a copy of such an
    // item (or of its category) holds the same text and cannot be read either.
    std::set<std::u16string> damaged;
    int nextId = 1;

    for (int step = 0; step < 64 && !in.empty(); ++step) {
        switch (in.byte() % 19) {
        case 0: { // add a category
            auto* c = new Category(&lib);
            c->setId(100000000 + nextId++);
            c->setName(in.text());
            Category* parent = pick(lib.getCategories(), in);
            c->setParent(parent && (in.byte() & 1) ? parent->getId() : 0);
            c->setDefaultForm(kForm);
            c->setEncrypted(in.byte() & 1, false);
            if (lib.addObject(c) != 0)
                delete c;
            break;
        }
        case 1: { // add an item
            Category* c = pick(lib.getCategories(), in);
            auto* item = new Item(&lib);
            item->setId(200000000 + nextId++);
            item->setName(in.text());
            // Now and then directly under the archive's root, which has no
            // category record.
            item->setCategory(c && (in.byte() & 3) != 0 ? c->getId() : 0);
            item->setForm(kForm);
            item->setLockState(Item::LOCK_PLAIN);
            // Typed into the first field, unless a forms edit made it an
            // image field: a picture is attached apart, never typed.
            const DLString typed = in.text();
            const Field* first = lib.getFormAt(0)->findField(kText);
            if (first && first->getType() != Field::TYPE_IMAGE)
                item->addFieldValue(new FieldValue(kText, typed));
            if (lib.addObject(item) != 0)
                delete item;
            break;
        }
        case 2: { // rename anything
            const DLString name = in.text();
            switch (in.byte() % 4) {
            case 0:
                if (Category* c = pick(lib.getCategories(), in))
                    c->setName(name);
                break;
            case 1:
                if (Item* i = pick(lib.getItems(), in))
                    i->setName(name);
                break;
            case 2:
                lib.getFormAt(0)->setName(name);
                break;
            default:
                lib.getFormAt(0)->getFieldAt(in.byte() % 3)->setName(name);
                break;
            }
            break;
        }
        case 3: { // delete
            if (in.byte() & 1) {
                if (Category* c = pick(lib.getCategories(), in))
                    lib.deleteObject(c->getId());
            } else if (Item* i = pick(lib.getItems(), in)) {
                lib.deleteObject(i->getId());
            }
            break;
        }
        case 4: { // copy, or move as a drop does
            Category* target = pick(lib.getCategories(), in);
            if (!target)
                break;
            const int how = in.byte();
            if (how & 1) {
                Category* c = pick(lib.getCategories(), in);
                if (!c)
                    break;
                if (!(how & 2))
                    lib.copyObject(c->getId(), target->getId());
                else if (!lib.isSameOrAncestor(c->getId(), target->getId()))
                    c->setParent(target->getId());
            } else if (Item* i = pick(lib.getItems(), in)) {
                if (!(how & 2))
                    lib.copyObject(i->getId(), target->getId());
                else
                    i->setCategory(target->getId());
            }
            break;
        }
        case 5: { // change a value (an image field's value is its picture)
            Item* i = pick(lib.getItems(), in);
            const int field = pickField(lib, in, false);
            if (i && field != 0)
                i->setFieldValue(field, in.text());
            break;
        }
        case 6: { // attach a file or a picture
            Item* i = pick(lib.getItems(), in);
            if (!i)
                break;
            const char* names[] = {"f0", "f1", "f2", "f3"};
            const std::string file = scratch("fuzz_model-").path(names[in.byte() % 4]);
            FILE* f = std::fopen(file.c_str(), "wb");
            if (!f)
                break;
            const int length = in.byte() * 7;
            for (int k = 0; k < length; ++k)
                std::fputc(k * 13 + length, f);
            std::fclose(f);
            const int field = pickField(lib, in, true);
            if ((in.byte() & 1) && field != 0)
                i->attachFieldFile(field, 5, DLString(file.c_str()));
            else
                i->addFile(DLString(file.c_str()));
            break;
        }
        case 7: { // remove a file or a picture
            Item* i = pick(lib.getItems(), in);
            if (!i)
                break;
            const DLArray<int> files = i->getFiles();
            const int field = pickField(lib, in, true);
            if ((in.byte() & 1) && field != 0)
                i->clearFieldFile(field);
            else if (files.getCount() > 0)
                i->removeFile(files[in.byte() % files.getCount()]);
            break;
        }
        case 8: { // mark a category for locking, or not
            if (Category* c = pick(lib.getCategories(), in))
                c->setEncrypted(in.byte() & 1, true);
            break;
        }
        case 9: { // give the password
            const DLString pw = password.isEmpty() ? in.text() : password;
            if (lib.unlock(pw) == 0 && password.isEmpty())
                password = pw;
            break;
        }
        case 10: { // change the password
            const DLString pw = in.text();
            if (!password.isEmpty() && lib.changePassword(password, pw) == 0)
                password = pw;
            break;
        }
        case 11: // lock
            lib.encryptPendingItems(in.byte() & 1);
            break;
        case 12: // unlock
            if (!password.isEmpty() && (lib.hasPassword() || lib.unlock(password) == 0))
                lib.decryptItems();
            break;
        case 13:
        case 14: { // save, and the archive must reopen as it was saved
            // The save's quick check never accepts what the full parse refuses.
            const DLGrowableBuffer written = lib.buildDataXml();
            if (lib.readsBackQuickly(written) && lib.checkReadBackFully(written) != 0)
                __builtin_trap();
            const int code = lib.isNew() ? lib.saveAs(DLString(archive.c_str())) : lib.saveCurrent();
            if (code == DL_ERR_XML_PARSE)
                __builtin_trap(); // the records held something that does not read back
            if (code == DL_ERR_DECRYPT)
                __builtin_trap(); // an item that cannot be deciphered kept the rest from the disk
            if (code != 0)
                break;
            savedPassword = password;
            DataLib reopened;
            if (reopened.open(DLString(archive.c_str())) != 0)
                __builtin_trap();
            if (!nothingInTheClear(lib, reopened))
                __builtin_trap(); // a value of a protected item was written in the clear
            if (!password.isEmpty() && reopened.isAnythingEncrypted()) {
                if (reopened.unlock(password) != 0)
                    __builtin_trap();
                // Only damaged cipher texts stay locked, and they were locked
                // when saved.
                if (reopened.decryptItems() != 0 && reopened.hasLockedItems())
                    __builtin_trap();
                for (int id : reopened.getUnreadableItemIds()) {
                    const Item* before = lib.lookupItem(id);
                    if (!before || before->getLockState() != Item::LOCK_LOCKED ||
                        damaged.count(Model::heldCipher(*before)) == 0)
                        __builtin_trap();
                }
            }
            const Model saved = Model::of(lib, false), read = Model::of(reopened, true);
            if (saved.categories != read.categories || saved.items != read.items || saved.forms != read.forms)
                __builtin_trap();
            // Locked in both: the same cipher text, as read and written again.
            for (const auto& [id, text] : read.locked) {
                const auto it = saved.locked.find(id);
                if (it != saved.locked.end() && it->second != text)
                    __builtin_trap();
            }
            for (const auto& [id, values] : saved.values) {
                const auto it = read.values.find(id);
                if (it == read.values.end() || it->second != values)
                    __builtin_trap();
            }
            for (File* file : reopened.getFileRecords()) {
                int errSaved = 0, errRead = 0;
                const DLBuffer a = lib.getFileData(file->getId(), &errSaved);
                const DLBuffer b = reopened.getFileData(file->getId(), &errRead);
                if (errSaved == 0 && errRead == 0 &&
                    (a.getSize() != b.getSize() ||
                     (a.getSize() > 0 && std::memcmp(a.getData(), b.getData(), a.getSize()) != 0)))
                    __builtin_trap();
            }
            break;
        }
        case 16: { // a field's type changed in the forms manager, kept or cancelled
            if (lib.beginFormsEdit() != 0)
                break;
            lib.getFormAt(0)->getFieldAt(in.byte() % 3)->setType(1 + in.byte() % 6);
            if (in.byte() & 1) {
                int err = 0;
                lib.commitFormsEdit(&err);
            } else {
                lib.cancelFormsEdit();
            }
            break;
        }
        case 17: // an item protected or made plain in its properties
            if (Item* i = pick(lib.getItems(), in))
                i->setEncrypted(in.byte() & 1 ? Item::LOCK_LOCKED : Item::LOCK_PLAIN);
            break;
        case 18: { // a locked item's cipher text damaged, as a disk error would
            Item* i = pick(lib.getItems(), in);
            if (!i || i->getLockState() != Item::LOCK_LOCKED)
                break;
            static const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
            std::string text;
            const int groups = 1 + in.byte() % 6;
            for (int k = 0; k < groups * 4; ++k)
                text.push_back(kBase64[in.byte() % 64]);
            i->setEncryptedData(text.c_str());
            damaged.insert(Model::heldCipher(*i));
            break;
        }
        default: { // reopen
            if (lib.isNew())
                break;
            lib.open(DLString(archive.c_str()));
            // A password change that was not saved is gone with the records.
            password = savedPassword;
            if (lib.getFormCount() == 0) {
                setUp(lib);
                password = savedPassword = DLString();
            }
            break;
        }
        }
    }
    return 0;
}
