/*
 * Holds one entry's data on top of Form: a list of values keyed by field id, the ids of its form
 * and category in the owning archive, a lock state with cipher text, and the ids of attached
 * files. Values are made only for fields that the item's form has, and they are protected whenever
 * holdsSecrets is true. Every change calls markModified, and user-facing edits also call touch.
 * Locking and unlocking ask the owner for its password and for whether the item's stored files can
 * be encoded anew. Sizes and paths are worked out by looking up the form, the files and the chain
 * of categories through the owner.
 */
#include "Item.h"

#include "DataLib.h"
#include "PlatformFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

// Overrides the kind and starting icon that Form's constructor set.
Item::Item(DataLib* owner) : Form(owner) {
    m_kind = KIND_ITEM;
    m_icon = 2;
}

Item::~Item() = default;

// ------------------------------------------------------------------ values

DLString Item::getFieldText(int fieldId) const {
    // A missing value reads the same as an empty one.
    const FieldValue* value = findFieldValue(fieldId);
    return value ? value->getValue() : DLString();
}

// A linear search that returns the first value with that field id, or null.
FieldValue* Item::findFieldValue(int fieldId) const {
    for (FieldValue* value : m_fieldValues) {
        if (value->getFieldId() == fieldId)
            return value;
    }
    return nullptr;
}

namespace {
// The form's field with the id, recording nothing.
Field* fieldOf(const Form* form, int fieldId) {
    for (int i = 0; i < form->getFieldCount(); ++i) {
        if (form->getFieldAt(i)->getId() == fieldId)
            return form->getFieldAt(i);
    }
    return nullptr;
}
} // namespace

int Item::setFieldValue(int fieldId, const DLString& value) {
    // A locked item refuses edits before anything is looked up.
    if (m_lockState == LOCK_LOCKED)
        return fail(DL_ERR_ITEM_LOCKED);
    FieldValue* fieldValue = findFieldValue(fieldId);
    // A value is made only for a field the item's form has. With no owner, no form or no such
    // field, the owner's, getForm's or DL_ERR_NOT_FOUND code is returned.
    if (!fieldValue) {
        if (!m_owner)
            return fail(DL_ERR_NO_OWNER);
        int code = DL_OK;
        Form* form = getForm(&code);
        if (!form)
            return code;
        if (!fieldOf(form, fieldId))
            return fail(DL_ERR_NOT_FOUND);
        // The unique_ptr frees the new value if adopt throws; it is released only once the list
        // holds it.
        auto made = std::make_unique<FieldValue>(fieldId, DLString());
        m_fieldValues.adopt(made.get());
        fieldValue = made.release();
    }
    // In a secret-holding item, the text is stored only in its secret form.
    fieldValue->setValue(holdsSecrets() ? value.toSecret() : value);
    markModified();
    touch();
    return DL_OK;
}

int Item::addFieldValue(FieldValue* value) {
    // On any failure the caller still owns value; attachFieldFile deletes it in that case.
    if (!value)
        return fail(DL_ERR_GENERAL);
    if (findFieldValue(value->getFieldId()))
        return fail(DL_ERR_DUPLICATE_ID);
    // Protected before adopting, so the list never holds a secret item's value in plain form.
    if (holdsSecrets())
        value->protectValue();
    m_fieldValues.adopt(value);
    markModified();
    return DL_OK;
}

void Item::takeFieldValues(std::vector<FieldValue>& values) {
    if (values.empty())
        return;
    // Dropped in place: the first value of a field wins, as one by one.
    size_t kept = 0;
    // Keeps a value only if neither the item nor an earlier kept entry has its field id. Each drop
    // records DL_ERR_DUPLICATE_ID without stopping. For example, ids [5, 7, 5, 9] in an item that
    // already holds 9 leave [5, 7].
    for (size_t i = 0; i < values.size(); ++i) {
        const int fieldId = values[i].getFieldId();
        const auto earlier = values.begin() + static_cast<std::ptrdiff_t>(kept);
        if (findFieldValue(fieldId) || std::any_of(values.begin(), earlier, [fieldId](const FieldValue& v) {
                return v.getFieldId() == fieldId;
            })) {
            fail(DL_ERR_DUPLICATE_ID);
            continue;
        }
        if (i != kept)
            values[kept] = std::move(values[i]);
        ++kept;
    }
    values.resize(kept);
    if (holdsSecrets()) {
        for (FieldValue& value : values)
            value.protectValue();
    }
    m_fieldValues.takeAll(values);
    markModified();
}

// The list holds the item's own objects, not copies.
DLArray<FieldValue*> Item::getFieldValues() const {
    DLArray<FieldValue*> list;
    for (FieldValue* value : m_fieldValues)
        list.add(value);
    return list;
}

void Item::clearFieldValues() {
    valuesChanged();
    m_fieldValues.clear();
}

// The first pass only counts, so an item whose values all fit the form comes back false and
// unchanged.
bool Item::dropValuesOutside(const Form& form) {
    size_t keep = 0;
    for (const FieldValue* value : m_fieldValues)
        keep += form.hasField(value->getFieldId()) ? 1 : 0;
    if (keep == m_fieldValues.size())
        return false;
    // Copied (the texts are shared, not copied) into a new list of one block,
    // which replaces the old one only once it is made: out of memory leaves
    // the item with all its values.
    std::vector<FieldValue> kept;
    kept.reserve(keep);
    // For example, values for fields 1, 2 and 3 with a form of fields 1 and 3 keep two copies and
    // return true.
    for (const FieldValue* value : m_fieldValues) {
        if (form.hasField(value->getFieldId()))
            kept.push_back(*value);
    }
    FieldValueList fresh;
    fresh.takeAll(kept);
    valuesChanged();
    m_fieldValues = std::move(fresh);
    return true;
}

// -------------------------------------------------------------- references

int Item::setForm(int formId) {
    // The id is not checked here; a form missing from the owner shows later as DL_ERR_NO_FORMS
    // from getForm.
    m_formId = formId;
    markModified();
    return DL_OK;
}

int Item::setCategory(int categoryId) {
    m_categoryId = categoryId;
    markModified();
    // An item moved into a protected category is protected from now on, as
    // one added there is: marked for locking, so that the next save enciphers
    // it (and refuses to write it while the password is not held).
    if (m_lockState == LOCK_PLAIN && isStored() && inProtectedCategory())
        setEncrypted(LOCK_PENDING);
    return DL_OK;
}

bool Item::isStored() const {
    // An item counts as stored only if the owner's entry for its id is this very object, so a copy
    // with the same id does not count.
    return m_owner && m_owner->lookupItem(m_id) == this;
}

bool Item::inProtectedCategory() const {
    // A category that cannot be found counts as unprotected.
    const Category* category = m_owner ? m_owner->findCategory(m_categoryId) : nullptr;
    return category && category->getEncrypted() != Category::ENCRYPTED_NO;
}

// The code is optional; either way, fail records any error.
Form* Item::getForm(int* code) {
    int result = DL_OK;
    Form* form = nullptr;
    if (!m_owner)
        result = fail(DL_ERR_NO_OWNER);
    else if (!(form = m_owner->findForm(m_formId)))
        result = fail(DL_ERR_NO_FORMS);
    if (code)
        *code = result;
    return form;
}

Category* Item::getCategory(int* code) {
    int result = DL_OK;
    Category* category = nullptr;
    if (!m_owner)
        result = fail(DL_ERR_NO_OWNER);
    else if (!(category = m_owner->findCategory(m_categoryId)))
        result = fail(DL_ERR_NO_CATEGORY);
    if (code)
        *code = result;
    return category;
}

// ----------------------------------------------------------------- locking

int Item::setEncrypted(int state) {
    if (!m_owner)
        return fail(DL_ERR_NO_OWNER);
    int code = DL_OK;
    // An item directly under the archive's root (category 0) has no
    // category record, and can be protected like any other.
    if (m_categoryId != 0 && !getCategory(&code))
        return code;
    // Protecting or unprotecting has the next save encode the item's stored
    // attached files anew: refused while one of them does not read back from
    // the archive file, which would fail every save. (Marking for locking,
    // as a protected category does with whatever enters it, is not refused.)
    if ((state == LOCK_LOCKED || state == LOCK_PLAIN) && holdsSecrets() != (state == LOCK_LOCKED)) {
        const std::vector<int> switched = m_owner->filesSwitchedByProtection(*this, state == LOCK_LOCKED);
        code = switched.empty() ? DL_OK : m_owner->checkFilesReadable(switched);
        if (code != DL_OK)
            return fail(code,
                        DLString::format(u"The protection of the item \"%s\" cannot change", getName()));
    }
    switch (state) {
    case LOCK_LOCKED:
        // A lock request on a pending item leaves it pending and returns without marking it
        // modified.
        if (m_lockState == LOCK_PENDING)
            return DL_OK;
        // Once the archive holds locked items, the item is encrypted now with the owner's
        // password; otherwise it only becomes pending.
        if (m_owner->hasLockedItems()) {
            // The archive is locked: nothing can wait for the next lock.
            if (!m_owner->hasPassword())
                return fail(DL_ERR_PASSWORD);
            code = encrypt(m_owner->password);
            if (code != DL_OK)
                return fail(code);
        } else {
            state = LOCK_PENDING;
        }
        break;
    case LOCK_PENDING:
        // A pending request on an item that is already locked changes nothing.
        if (m_lockState == LOCK_LOCKED)
            return DL_OK;
        break;
    case LOCK_PLAIN:
        // Everything in a protected category is protected (the archive reader
        // makes it so): a stored item there cannot be made plain.
        if (m_lockState != LOCK_PLAIN && isStored() && inProtectedCategory())
            return fail(DL_ERR_GENERAL, DLString::format(u"The item \"%s\" is in a protected category "
                                                         u"and stays protected",
                                                         getName()));
        if (m_lockState == LOCK_LOCKED) {
            if (!m_owner->hasPassword())
                return fail(DL_ERR_PASSWORD);
            code = decrypt(m_owner->password);
            if (code != DL_OK)
                return fail(code);
            m_cipherText.release();
        } else if (m_lockState == LOCK_PENDING) {
            m_cipherText.release();
        }
        break;
    default:
        break;
    }
    // Values are protected whenever the final state holds secrets, including a newly pending item.
    m_lockState = state;
    if (holdsSecrets())
        protectValues();
    markModified();
    return DL_OK;
}

void Item::restorePictureNames() {
    for (FieldValue* value : m_fieldValues) {
        // Picture ids are nine digits from 500000000 on: a quick test first.
        const DLStringCompact& compact = value->compactValue();
        // Only values with no file that are nine units long and start with '5' are considered.
        if (value->getFileId() != 0 || compact.getLength() != 9 || compact.unitAt(0) != u'5')
            continue;
        const DLString text = compact.toString();
        const File* file = m_owner ? m_owner->lookupFile(text.toInt(10)) : nullptr;
        // The file must be a picture of this item and field with a name, and its id must print
        // back to the exact text. For example, "500000123" on field 7, with picture 500000123
        // named "cat.png" and field 7 now a text field, becomes "cat.png".
        if (!file || file->type != File::TYPE_PICTURE || file->itemID != m_id ||
            file->itemFieldID != value->getFieldId() || !DLString(file->getId()).equals(text) ||
            file->getName().isEmpty())
            continue;
        const Form* form = m_owner->findForm(m_formId);
        const Field* field = form ? fieldOf(form, value->getFieldId()) : nullptr;
        // An image field keeps the id text; only a field whose type has changed gets the name.
        if (field && field->getType() != Field::TYPE_IMAGE) {
            const DLString name = holdsSecrets() ? file->getName().toSecret() : file->getName();
            // Read while the forms are edited: a cancel makes the field an
            // image field again, and the value its picture's.
            if (m_owner->formsEditActive)
                m_owner->noteValueEmptied(m_id, value->getFieldId(), name, file->getId());
            value->setValue(name);
            valuesChanged();
        }
    }
}

void Item::protectValues() {
    for (const auto& value : m_fieldValues)
        value->protectValue();
}

int Item::setEncryptedData(const char* text) {
    static const char kEmpty[] = "";
    // A null text is read as an empty one.
    if (!text)
        text = kEmpty;
    // Kept in the archive's store beside the other items'.
    m_cipherText =
        DLCipherText::fromBase64(text, std::strlen(text), m_owner ? &m_owner->cipherStore : nullptr);
    // Any earlier m_keptTag is cleared along with the old cipher text.
    m_keptTag = 0;
    return DL_OK;
}

// ---------------------------------------------------------- attached files

bool Item::refersToFile(int fileId) const {
    // A file id of 0 never counts as a reference.
    if (fileId == 0)
        return false;
    if (getBackgroundImage() == fileId || getSoundId() == fileId ||
        (m_fileIds && m_fileIds->indexOf(fileId) >= 0))
        return true;
    return std::any_of(m_fieldValues.begin(), m_fieldValues.end(),
                       [fileId](const auto& v) { return v->getFileId() == fileId; });
}

// Appends each nonzero id once, but checks only against ids added by this call. For example,
// background 12 with files [12, 15] and a value linked to 15 appends 12 and 15.
void Item::collectFileIds(std::vector<int>& out) const {
    const size_t start = out.size();
    auto add = [&](int id) {
        if (id != 0 &&
            std::find(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(), id) == out.end())
            out.push_back(id);
    };
    add(getBackgroundImage());
    add(getSoundId());
    for (int id : getFiles())
        add(id);
    for (const auto& value : m_fieldValues)
        add(value->getFileId());
}

int Item::attachFieldFile(int fieldId, int fileType, const DLString& path) {
    if (!m_owner)
        return fail(DL_ERR_NO_OWNER);
    // Only picture and other files can be attached to a field.
    if (fileType != File::TYPE_PICTURE && fileType != File::TYPE_OTHER)
        return fail(DL_ERR_BAD_TYPE);
    // A locked item holds no values; a plain picture must not slip in.
    if (m_lockState == LOCK_LOCKED)
        return fail(DL_ERR_ITEM_LOCKED);
    // A missing value is made through addFieldValue, which also protects it in a secret-holding
    // item; it is deleted if adding fails.
    FieldValue* value = findFieldValue(fieldId);
    if (!value) {
        int code = DL_OK;
        Form* form = getForm(&code);
        if (!form)
            return code;
        if (!fieldOf(form, fieldId))
            return fail(DL_ERR_NOT_FOUND);
        value = new FieldValue(fieldId, DLString());
        code = addFieldValue(value);
        if (code != DL_OK) {
            delete value;
            return code;
        }
    }
    int64_t size = 0;
    if (!PlatformFile::fileSize(path.toUtf8(), size))
        return fail(DL_ERR_OPEN_FILE, path);
    if (size > kMaxFieldFileSize)
        return fail(DL_ERR_FILE_TOO_LARGE);
    // Any file the value already had is released before the new one is added.
    if (value->getFileId() != 0)
        releaseFile(value->getFileId());
    value->setValue(path.getFileName());
    // The owner returns either a new file id or an error code; anything below 100000 is passed
    // back as the code.
    const int id = m_owner->addFile(m_id, fieldId, path, fileType);
    if (id < 100000)
        return id;
    value->setFileId(id);
    // The text an opened archive shows: the record's name, else its id.
    if (const File* file = m_owner->lookupFile(id))
        value->setValue(file->getName().isEmpty() ? DLString(id) : file->getName());
    markModified();
    return DL_OK;
}

int Item::clearFieldFile(int fieldId) {
    if (!m_owner)
        return fail(DL_ERR_NO_OWNER);
    FieldValue* value = findFieldValue(fieldId);
    if (!value)
        return fail(DL_ERR_NOT_FOUND);
    const int fileId = value->getFileId();
    // Clear first, so that this value no longer counts as a reference.
    value->setValue(DLString());
    value->setFileId(0);
    if (fileId != 0)
        releaseFile(fileId);
    markModified();
    return DL_OK;
}

DLBuffer Item::getFieldFileData(int fieldId, int* code) {
    int result = DL_OK;
    // A value with no file passes id 0 to the owner.
    const FieldValue* value = findFieldValue(fieldId);
    if (!m_owner)
        result = fail(DL_ERR_NO_OWNER);
    else if (!value)
        result = fail(DL_ERR_NOT_FOUND);
    if (result != DL_OK) {
        if (code)
            *code = result;
        return DLBuffer();
    }
    return m_owner->getFileData(value->getFileId(), code);
}

KitImage* Item::getFileAsImage(int fieldId, int* code) {
    int result = DL_OK;
    // Unlike getFieldFileData, a missing value returns DL_ERR_NOT_FOUND without recording it.
    const FieldValue* value = findFieldValue(fieldId);
    if (!m_owner)
        result = fail(DL_ERR_NO_OWNER);
    else if (!value)
        result = DL_ERR_NOT_FOUND;
    if (result != DL_OK) {
        if (code)
            *code = result;
        return nullptr;
    }
    return m_owner->getFileAsImage(value->getFileId(), code);
}

int Item::addFile(const DLString& path) {
    if (!m_owner)
        return fail(DL_ERR_NO_OWNER);
    // Opening the file first turns an unreadable path into DL_ERR_OPEN_FILE with the path, before
    // the owner is asked to add it.
    FILE* probe = PlatformFile::open(path.toUtf8(), "r");
    if (!probe)
        return fail(DL_ERR_OPEN_FILE, path);
    std::fclose(probe);
    // Field id 0 marks a file attached to the item itself rather than to a field.
    const int id = m_owner->addFile(m_id, 0, path, File::TYPE_OTHER);
    if (id < 100000)
        return id;
    fileIds().add(id);
    markModified();
    touch();
    return DL_OK;
}

int Item::removeFile(int fileId) {
    // An id that is not listed returns DL_ERR_NOT_FOUND without recording it. Emptying the list
    // drops the array, so a null m_fileIds means no files.
    const int index = m_fileIds ? m_fileIds->indexOf(fileId) : -1;
    if (index < 0)
        return DL_ERR_NOT_FOUND;
    m_fileIds->removeAt(index);
    if (m_fileIds->isEmpty())
        m_fileIds.reset();
    markModified();
    touch();
    return DL_OK;
}

// ----------------------------------------------------------------- queries

DLArray<int>& Item::fileIds() {
    // The array is made on first use.
    if (!m_fileIds)
        m_fileIds = std::make_unique<DLArray<int>>();
    return *m_fileIds;
}

void Item::setFileIds(const DLArray<int>& ids) {
    // An empty list leaves no array at all, the same as removeFile does.
    if (ids.isEmpty())
        m_fileIds.reset();
    else
        fileIds() = ids;
}

int Item::countDataSize(int64_t& size) {
    // Stored however the count ends.
    struct Store {
        int64_t& size;
        int32_t& stored;
        // The Store destructor runs on every return, failures included, so m_dataSize ends up with
        // whatever size was reached, clamped to int32. For example, 3000000000 is stored as
        // INT32_MAX.
        ~Store() { stored = static_cast<int32_t>(std::clamp<int64_t>(size, INT32_MIN, INT32_MAX)); }
    } store{size, m_dataSize};
    size = 0;
    int code = DL_OK;
    Form* form = getForm(&code);
    if (!form)
        return fail(code);
    bool deciphered = false;
    if (m_lockState == LOCK_LOCKED) {
        // Without the password, a locked item's size is the size of its cipher text.
        if (!m_owner->hasPassword()) {
            size = m_cipherText.textSize();
            return DL_OK;
        }
        // With the password, the item is decrypted for the count and encrypted again below.
        if (decrypt(m_owner->password) != DL_OK)
            return fail(DL_ERR_DECRYPT);
        deciphered = true;
    }
    for (const auto& value : m_fieldValues) {
        const Field* field = fieldOf(form, value->getFieldId());
        // Values whose field is no longer in the form are not counted.
        if (!field)
            continue;
        switch (field->getType()) {
        case Field::TYPE_TEXT:
        case Field::TYPE_PASSWORD:
        case Field::TYPE_COMBOBOX:
        case Field::TYPE_RADIO:
            // Text-like values count their length, a checkbox counts 1, and an image counts its
            // text length plus the plain size of its file.
            size += value->getValueLength();
            break;
        case Field::TYPE_CHECKBOX:
            size += 1;
            break;
        case Field::TYPE_IMAGE: {
            size += value->getValueLength();
            if (const File* file = m_owner->lookupFile(value->getFileId()))
                size += file->plainSize;
            break;
        }
        default:
            break;
        }
    }
    if (deciphered && encrypt(m_owner->password) != DL_OK)
        return fail(DL_ERR_ENCRYPT);
    return DL_OK;
}

int Item::getStatistics(DLStatistics* out) {
    int64_t size = 0;
    // The size is counted, and m_dataSize updated, even when out is null.
    if (countDataSize(size) != DL_OK)
        return DL_ERR_GENERAL;
    if (!out)
        return fail(DL_ERR_NULL_OUTPUT);
    out->totalSize = size;
    // -1 marks counts that do not apply to a single item.
    out->items = -1;
    out->subcategories = -1;
    out->uses = -1;
    return DL_OK;
}

DLString Item::getPath() {
    if (!m_owner) {
        fail(DL_ERR_NO_OWNER);
        return DLString();
    }
    DLString path;
    int id = m_categoryId;
    // More steps than categories means the parents form a cycle.
    for (int steps = 0; steps <= m_owner->getCategoryCount(); ++steps) {
        const Category* category = m_owner->findCategory(id);
        if (!category)
            break;
        path = path.isEmpty() ? category->getName() : category->getName() + u"/" + path;
        id = category->getParent();
        if (id == 0)
            return path;
    }
    fail(DL_ERR_NO_CATEGORY);
    return DLString();
}

void Item::copyContentFrom(const Item& source) {
    // The values are copied as whole FieldValues, so the source keeps its own.
    copyAllButValuesFrom(source);
    m_fieldValues.clear();
    std::vector<FieldValue> copies;
    copies.reserve(source.m_fieldValues.size());
    for (const FieldValue* value : source.m_fieldValues)
        copies.push_back(*value);
    m_fieldValues.takeAll(copies);
}

void Item::moveContentFrom(Item& source) {
    copyAllButValuesFrom(source);
    // Moving leaves the source with a moved-from list of values.
    m_fieldValues = std::move(source.m_fieldValues);
}

void Item::copyAllButValuesFrom(const Item& source) {
    m_id = source.m_id;
    m_name = source.m_name;
    m_icon = source.m_icon;
    m_formId = source.m_formId;
    m_categoryId = source.m_categoryId;
    m_lockState = source.m_lockState;
    // The cipher text is cloned, so the two items do not share it.
    m_cipherText = source.m_cipherText.clone();
    m_keptTag = 0;
    // Everything of the look but the field display.
    const int fieldDisplay = getFieldDisplay();
    m_look = source.m_look;
    m_look.set(&FormLook::fieldDisplay, fieldDisplay);
}

void Item::copyLookFrom(const Form& source) {
    // Goes through the setters one by one rather than copying m_look.
    setIcon(source.getIcon());
    setSound(source.getSoundId());
    setPlacement(source.getPlacement());
    setBackgroundColor(source.getBackgroundColor());
    setBackgroundImage(source.getBackgroundImage());
    setFieldDisplay(source.getFieldDisplay());
    setNameFont(source.getNameFont());
    setValueFont(source.getValueFont());
}
