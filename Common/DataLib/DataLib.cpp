/*
 * Keeps the archive's categories, items, forms and attached-file records in owning lists, and is
 * the path through which they are looked up, given ids, validated, added, deleted, copied and
 * replaced. Ids are drawn at random inside a band of kIdRange numbers that begins at kind times
 * DLObject::kIdBase, so the kind can be read back from the id. Look-ups by id go through position
 * indexes, and any removal must invalidate them. Every call that changes records first refuses
 * while saveInProgress is set. setModified and changeCount let a save tell whether anything
 * changed while it ran.
 */
#include "DataLib.h"

#include <algorithm>
#include <ctime>
#include <new>
#include <unordered_set>

namespace {
// The range of kinds newId accepts; a kind outside 1..6 gets id 0.
constexpr int kMinKind = 1;
constexpr int kMaxKind = 6;
// Random draws before newId falls back to scanning for a free number.
constexpr int kMaxIdDraws = 64;

// Linear search in list order, so it finds the first record with the id. Callers use it where no
// index exists (forms) or to compare a stored pointer against a record.
template <class T> T* findById(const std::vector<std::unique_ptr<T>>& list, int id) {
    for (const auto& record : list) {
        if (record->getId() == id)
            return record.get();
    }
    return nullptr;
}

// Copies only the pointers. The records stay owned by the list and die with it, so the array must
// not outlive a deletion.
template <class T> DLArray<T*> snapshot(const std::vector<std::unique_ptr<T>>& list) {
    DLArray<T*> out;
    for (const auto& record : list)
        out.add(record.get());
    return out;
}
} // namespace

// The address is XORed into the time, so two instances created in the same second still draw
// different id sequences.
DataLib::DataLib() {
    m_random.seed(static_cast<uint32_t>(std::time(nullptr)) ^
                  static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)));
}

DataLib::~DataLib() {
    clear();
}

// The lists are emptied before their indexes are invalidated, so no index ever points past a
// list's end. Password, cipher-key and archive-file state are reset too, leaving the object as it
// was after construction.
int DataLib::clear() {
    // Nothing reached through the message pump changes records during a save.
    if (saveInProgress)
        return fail(DL_ERR_GENERAL);
    itemList.clear();
    invalidateItemIndex();
    cipherStore.clear();
    formList.clear();
    categoryList.clear();
    invalidateCategoryIndex();
    fileList.clear();
    invalidateFileIndex();
    formBackupList.clear();
    formsEditActive = false;
    formsEditEmptiedValues.clear();
    modified = false;
    storedPassword = DLString();
    passwordChanged = false;
    filesNeedReencoding = false;
    storedPasswordKnown = false;
    password = DLString();
    forgetKeptCipherKey();
    newPassword = DLString();
    fileName = DLString();
    folder = DLString();
    archiveFile.reset();
    passwordHash = 0;
    checkRecord.release();
    return DL_OK;
}

// ---------------------------------------------------------------- look-ups

void DataLib::invalidateItemIndex() const {
    m_itemIndex.invalidate();
    // The items after a removed one are no longer at their places in the file.
    itemsInFileOrder = false;
}

// A const look-up, though the index may rebuild itself, which is why the index members are
// mutable.
Item* DataLib::itemById(int id) const {
    return m_itemIndex.find(itemList, id);
}

Category* DataLib::findCategory(int id) const {
    return m_categoryIndex.find(categoryList, id);
}

// An empty list is reported as DL_ERR_NO_ITEMS rather than DL_ERR_NOT_FOUND, so callers can tell
// the two cases apart.
Item* DataLib::findItem(int id) {
    if (itemList.empty()) {
        fail(DL_ERR_NO_ITEMS);
        return nullptr;
    }
    Item* item = itemById(id);
    if (!item)
        fail(DL_ERR_NOT_FOUND);
    return item;
}

Form* DataLib::findForm(int id) {
    if (formList.empty()) {
        fail(DL_ERR_NO_FORMS);
        return nullptr;
    }
    Form* form = findById(formList, id);
    if (!form)
        fail(DL_ERR_NOT_FOUND);
    return form;
}

// m_itemFormAt caches the position of the last hit. The bounds test comes first because the form
// list can shrink between calls and leave a stale position. With a list of 10 forms and a cached
// position of 12, the check fails and the full scan runs.
Form* DataLib::itemForm(int id) const {
    if (m_itemFormAt < formList.size() && formList[m_itemFormAt]->getId() == id)
        return formList[m_itemFormAt].get();
    for (size_t i = 0; i < formList.size(); ++i) {
        if (formList[i]->getId() == id) {
            m_itemFormAt = i;
            return formList[i].get();
        }
    }
    return nullptr;
}

// Scans every field of every form in list order and returns the first id match. Field ids are not
// indexed, so the cost grows with the total number of fields.
Field* DataLib::findField(int id) {
    if (formList.empty()) {
        fail(DL_ERR_NO_FORMS);
        return nullptr;
    }
    for (const auto& form : formList) {
        for (int i = 0; i < form->getFieldCount(); ++i) {
            if (form->getFieldAt(i)->getId() == id)
                return form->getFieldAt(i);
        }
    }
    fail(DL_ERR_NOT_FOUND);
    return nullptr;
}

File* DataLib::lookupFile(int id) const {
    // Id 0 never reaches the index, because it marks "no file" in item values and form settings.
    return id == 0 ? nullptr : m_fileIndex.find(fileList, id);
}

// An id is kind times kIdBase plus its draw. For example, 2*kIdBase+123 divides to kind 2. Only
// kinds from KIND_CATEGORY to KIND_FIELD count; any other kind, and any id of 0 or below, gives 0.
int DataLib::getIdType(int id) {
    if (id <= 0)
        return 0;
    const int kind = id / DLObject::kIdBase;
    return (kind >= DLObject::KIND_CATEGORY && kind <= DLObject::KIND_FIELD) ? kind : 0;
}

int DataLib::drawRandom() {
    // Masking with 0x7FFF keeps the low 15 bits, which is exactly 0..kIdRange-1.
    return static_cast<int>(m_random() & 0x7FFF);
}

// Counts only ids inside the kind's band, because records read from a file may carry ids outside
// it. Every kind other than categories is counted over the items. The min clamp prevents an
// unsigned underflow; if 32760 items sit in the band, 8 ids are left.
size_t DataLib::idsLeft(int kind) const {
    const int base = kind * DLObject::kIdBase;
    const auto drawn = [base](int id) { return id >= base && id < base + kIdRange; };
    size_t used = 0;
    if (kind == DLObject::KIND_CATEGORY) {
        for (const auto& c : categoryList)
            used += drawn(c->getId());
    } else {
        for (const auto& item : itemList)
            used += drawn(item->getId());
    }
    return kIdRange - std::min(used, size_t(kIdRange));
}

// Random draws are cheap while the band is sparse. Each draw costs one idExists look-up, and after
// kMaxIdDraws collisions the whole band is mapped instead.
int DataLib::newId(int kind) {
    if (kind < kMinKind || kind > kMaxKind)
        return 0;
    const int base = kind * DLObject::kIdBase;
    for (int i = 0; i < kMaxIdDraws; ++i) {
        const int candidate = base + drawRandom();
        if (!idExists(kind, candidate))
            return candidate;
    }
    // Crowded: take the numbers in use in one pass and look for a free one
    // from a random start, instead of drawing forever.
    std::vector<bool> used(kIdRange, false);
    auto mark = [&](int id) {
        if (id >= base && id < base + kIdRange)
            used[static_cast<size_t>(id - base)] = true;
    };
    switch (kind) {
    case DLObject::KIND_CATEGORY:
        for (const auto& c : categoryList)
            mark(c->getId());
        break;
    case DLObject::KIND_ITEM:
        for (const auto& item : itemList)
            mark(item->getId());
        break;
    case DLObject::KIND_FORM:
        for (const auto& form : formList)
            mark(form->getId());
        break;
    case DLObject::KIND_FIELD:
        for (const auto& form : formList) {
            for (int i = 0; i < form->getFieldCount(); ++i)
                mark(form->getFieldAt(i)->getId());
        }
        break;
    default: // attached files: both kinds share one list
        for (const auto& file : fileList)
            mark(file->getId());
        break;
    }
    // The scan wraps with the modulo: from a start of 32767, step 1 gives offset 0. An id is found
    // if any slot is free, and 0 is returned only when all kIdRange slots are taken.
    const int start = drawRandom();
    for (int i = 0; i < kIdRange; ++i) {
        const int offset = (start + i) % kIdRange;
        if (!used[static_cast<size_t>(offset)])
            return base + offset;
    }
    return 0;
}

// Picture and file ids are both checked against the single file list, so the two kinds can never
// share an id.
bool DataLib::idExists(int kind, int id) const {
    switch (kind) {
    case DLObject::KIND_CATEGORY:
        return findCategory(id) != nullptr;
    case DLObject::KIND_ITEM:
        return itemById(id) != nullptr;
    case DLObject::KIND_FORM:
        return findById(formList, id) != nullptr;
    case DLObject::KIND_FIELD:
        return std::any_of(formList.begin(), formList.end(), [id](const auto& f) { return f->hasField(id); });
    case DLObject::KIND_PICTURE:
    case DLObject::KIND_FILE:
        return lookupFile(id) != nullptr;
    default:
        return false;
    }
}

// stored is true only if the list holds this very object under its old id. A record that is not
// yet added, such as a copy being built, or a field or file record, passes without a duplicate
// check. Only items have their index rebuilt, because their index is keyed by id and looked up
// most often.
int DataLib::recordIdChanging(const DLObject& record, int newId) {
    const int oldId = record.getId();
    bool stored = false;
    switch (record.getKind()) {
    case DLObject::KIND_CATEGORY:
        stored = findById(categoryList, oldId) == &record;
        break;
    case DLObject::KIND_ITEM:
        stored = itemById(oldId) == &record;
        break;
    case DLObject::KIND_FORM:
        stored = findById(formList, oldId) == &record;
        break;
    default:
        break;
    }
    if (!stored)
        return DL_OK;
    if (idExists(record.getKind(), newId))
        return DL_ERR_DUPLICATE_ID;
    if (record.getKind() == DLObject::KIND_ITEM)
        invalidateItemIndex(); // built again from the new id at the next look-up
    return DL_OK;
}

DLArray<Category*> DataLib::getChildCategories(int parentId) const {
    DLArray<Category*> out;
    for (const auto& category : categoryList) {
        if (category->getParent() == parentId)
            out.add(category.get());
    }
    return out;
}

DLArray<Item*> DataLib::getCategoryItems(int categoryId) const {
    DLArray<Item*> out;
    for (const auto& item : itemList) {
        if (item->getCategoryId() == categoryId)
            out.add(item.get());
    }
    return out;
}

DLArray<Form*> DataLib::getForms() const {
    return snapshot(formList);
}
DLArray<Category*> DataLib::getCategories() const {
    return snapshot(categoryList);
}
DLArray<Item*> DataLib::getItems() const {
    return snapshot(itemList);
}
DLArray<File*> DataLib::getFileRecords() const {
    return snapshot(fileList);
}

// Despite the name, the result also holds the ids of categories whose encryption is not
// ENCRYPTED_NO. getIdType tells the two kinds apart.
DLArray<int> DataLib::getEncryptedItemIds() const {
    DLArray<int> out;
    for (const auto& item : itemList) {
        if (item->getLockState() != Item::LOCK_PLAIN)
            out.add(item->getId());
    }
    for (const auto& category : categoryList) {
        if (category->getEncrypted() != Category::ENCRYPTED_NO)
            out.add(category->getId());
    }
    return out;
}

// Returns pointers into the items' own values, which stay valid only while those items exist. err
// is always set to DL_OK here.
DLArray<FieldValue*> DataLib::getFieldValues(int fieldId, int* err) const {
    DLArray<FieldValue*> out;
    for (const auto& item : itemList) {
        if (FieldValue* value = item->findFieldValue(fieldId))
            out.add(value);
    }
    if (err)
        *err = DL_OK;
    return out;
}

// The walk is limited to one more step than there are categories, so a parent cycle ends it. A
// missing category on the chain gives false. For the chain 3→2→1→0, asking whether 1 is an
// ancestor of 3 visits 3, 2, then 1 and returns true.
bool DataLib::isSameOrAncestor(int ancestorId, int categoryId) const {
    if (ancestorId == 0)
        return true; // the root holds everything
    int id = categoryId;
    for (size_t steps = 0; steps <= categoryList.size() && id != 0; ++steps) {
        if (id == ancestorId)
            return true;
        const Category* category = findCategory(id);
        if (!category)
            return false;
        id = category->getParent();
    }
    return false;
}

// ----------------------------------------------------------------- changes

void DataLib::setModified() {
    if (trackModifications) {
        modified = true;
        ++changeCount;
    }
}

// Each kind is checked in a fixed order, and the first failing rule decides the returned code.
// Passing DL_OK means the object can be appended without breaking look-ups.
int DataLib::validateObject(DLObject* obj, int flags) {
    if (!obj)
        return fail(DL_ERR_WRONG_KIND);
    const int id = obj->getId();
    if (auto* category = dynamic_cast<Category*>(obj)) {
        if (id <= 0)
            return fail(DL_ERR_BAD_ID);
        if (idExists(DLObject::KIND_CATEGORY, id))
            return fail(DL_ERR_DUPLICATE_ID);
        // Flag 8 lets data.xml list a child before its parent; checkConsistency later catches a
        // parent that never arrives.
        if (!(flags & 8) && category->getParent() != 0 && !findCategory(category->getParent()))
            return fail(DL_ERR_NO_PARENT);
        // The default form must already be in formList, so forms have to be added before the
        // categories that use them.
        if (!findById(formList, category->getDefaultForm()))
            return fail(DL_ERR_NO_DEFAULT_FORM);
        if (category->getEncrypted() == Category::ENCRYPTED_UNSET)
            return fail(DL_ERR_ENCRYPTED_UNSET);
        // A record without a name would not read back.
        if (category->nameRef().isEmpty())
            return fail(DL_ERR_EMPTY_NAME);
        return DL_OK;
    }
    if (auto* item = dynamic_cast<Item*>(obj))
        return validateItemRecord(item);
    if (auto* form = dynamic_cast<Form*>(obj)) {
        if (id <= 0)
            return fail(DL_ERR_BAD_ID);
        // A form id must be unique among both forms and fields, because findField and idExists
        // share no namespace check otherwise.
        if (idExists(DLObject::KIND_FORM, id))
            return fail(DL_ERR_DUPLICATE_ID);
        if (idExists(DLObject::KIND_FIELD, id))
            return DL_ERR_DUPLICATE_ID; // not recorded
        if (form->nameRef().isEmpty())
            return fail(DL_ERR_EMPTY_NAME);
        for (int i = 0; i < form->getFieldCount(); ++i) {
            if (form->getFieldAt(i)->nameRef().isEmpty())
                return fail(DL_ERR_EMPTY_NAME);
        }
        return DL_OK;
    }
    if (auto* file = dynamic_cast<File*>(obj)) {
        if (id <= 0)
            return fail(DL_ERR_BAD_ID);
        // The duplicate check runs only for the two attached-file types; its result then comes
        // from the shared file list.
        if ((file->type == File::TYPE_PICTURE || file->type == File::TYPE_OTHER) && idExists(file->type, id))
            return fail(DL_ERR_DUPLICATE_ID);
        // -1 is the unset value of a file's encryption. A record must be given a value before it
        // is added.
        if (file->encrypted == -1)
            return fail(DL_ERR_ENCRYPTED_UNSET);
        return DL_OK;
    }
    return fail(DL_ERR_WRONG_KIND);
}

// The checks run in this order: id, duplicate, cipher text of a locked item, parent category,
// form, then lock state. Because form look-ups go through itemForm's cached position, validating
// many items in a row with the same form is cheap.
int DataLib::validateItemRecord(const Item* item) {
    const int id = item->getId();
    if (id <= 0)
        return fail(DL_ERR_BAD_ID);
    if (idExists(DLObject::KIND_ITEM, id))
        return fail(DL_ERR_DUPLICATE_ID);
    if (item->getLockState() == Item::LOCK_LOCKED && item->getCipherText().isEmpty())
        return fail(DL_ERR_NO_CIPHER_TEXT);
    if (item->getCategoryId() != 0 && !findCategory(item->getCategoryId()))
        return fail(DL_ERR_NO_PARENT);
    const Form* form = itemForm(item->getFormId());
    if (!form)
        return fail(DL_ERR_NO_DEFAULT_FORM);
    if (item->getLockState() == Item::LOCK_NEW)
        return fail(DL_ERR_ENCRYPTED_UNSET);
    // Values with nowhere to belong are refused: an item that has values needs a form with fields.
    if (item->getFieldValueCount() > 0 && form->getFieldCount() == 0)
        return fail(DL_ERR_FORM_NO_FIELDS);
    if (item->nameRef().isEmpty())
        return fail(DL_ERR_EMPTY_NAME);
    return DL_OK;
}

namespace {
// -1 marks an unset date. The last-modified date defaults to the creation date, so a new record
// reads as unchanged since it was made.
void defaultTimes(DLObject* obj) {
    if (obj->getDateCreated() == -1)
        obj->setDateCreated(DLObject::currentTime());
    if (obj->getDateLastModified() == -1)
        obj->setDateLastModified(obj->getDateCreated());
}
} // namespace

// On DL_OK, categoryList takes ownership of c. On any failure, the caller still owns it. Only
// appending happens here, so the category index needs no invalidation.
int DataLib::addCategoryChecked(Category* c, int flags) {
    const int code = validateObject(c, flags);
    if (code != DL_OK)
        return code;
    defaultTimes(c);
    const Category* parent = findCategory(c->getParent());
    // A child added under a category whose encryption is anything but ENCRYPTED_NO takes
    // encryption state 2.
    if (parent && parent->getEncrypted() != Category::ENCRYPTED_NO)
        c->setEncrypted(2, true);
    categoryList.emplace_back(c);
    setModified();
    return DL_OK;
}

// Ownership follows the same rule as addCategoryChecked: the list takes the object only when DL_OK
// is returned.
int DataLib::addObject(DLObject* obj) {
    if (saveInProgress)
        return fail(DL_ERR_GENERAL);
    if (!obj)
        return fail(DL_ERR_WRONG_KIND);
    switch (obj->getKind()) {
    case DLObject::KIND_CATEGORY:
        if (auto* category = dynamic_cast<Category*>(obj))
            return addCategoryChecked(category, 1);
        break;
    case DLObject::KIND_ITEM:
        if (auto* item = dynamic_cast<Item*>(obj)) {
            const int code = validateItemRecord(item);
            if (code != DL_OK)
                return code;
            defaultTimes(item);
            const Category* category = findCategory(item->getCategoryId());
            // An item placed in an encrypted category is marked LOCK_PENDING, so the next locking
            // pass enciphers it.
            if (category && category->getEncrypted() != Category::ENCRYPTED_NO)
                item->setEncrypted(Item::LOCK_PENDING);
            itemList.emplace_back(item);
            setModified();
            return DL_OK;
        }
        break;
    case DLObject::KIND_FORM:
        // An Item also converts to Form, so it is refused on this path even if it reports
        // KIND_FORM.
        if (auto* form = dynamic_cast<Form*>(obj); form && !dynamic_cast<Item*>(obj)) {
            const int code = validateObject(form, 1);
            if (code != DL_OK)
                return code;
            formList.emplace_back(form);
            setModified();
            return DL_OK;
        }
        break;
    case DLObject::KIND_FILE:
        if (auto* file = dynamic_cast<File*>(obj)) {
            const int code = validateObject(file, 1);
            if (code != DL_OK)
                return code;
            fileList.emplace_back(file);
            setModified();
            return DL_OK;
        }
        break;
    default:
        break;
    }
    return fail(DL_ERR_WRONG_KIND);
}

// Flags 9 include 8, which skips the parent check; the reader calls this for each category in file
// order.
int DataLib::addCategory(Category* c) {
    if (saveInProgress)
        return fail(DL_ERR_GENERAL);
    if (!c || c->getKind() != DLObject::KIND_CATEGORY)
        return fail(DL_ERR_WRONG_KIND);
    return addCategoryChecked(c, 9);
}

// A breadth-first walk. ids grows while the loop runs, and seen drops any category already taken,
// so cycles and repeats end. Example: root 1 with children 2 and 3, and 2 with child 4, gives
// [1,2,3,4]. Each level rescans the whole list.
void DataLib::collectSubtree(int rootId, std::vector<int>& ids) const {
    ids.assign(1, rootId);
    std::unordered_set<int> seen{rootId};
    for (size_t i = 0; i < ids.size(); ++i) {
        for (const auto& category : categoryList) {
            if (category->getParent() == ids[i] && seen.insert(category->getId()).second)
                ids.push_back(category->getId());
        }
    }
}

int DataLib::deleteObject(int id) {
    if (saveInProgress)
        return fail(DL_ERR_GENERAL);
    // Only categories and items can be deleted here. Forms, fields and files reach the default
    // branch, since forms go through forms editing and files through markFileDeleted.
    switch (getIdType(id)) {
    case DLObject::KIND_CATEGORY: {
        if (!idExists(DLObject::KIND_CATEGORY, id))
            return fail(DL_ERR_NOT_FOUND);
        // The whole subtree goes, however deep; a parent cycle ends the walk.
        std::vector<int> subtree;
        collectSubtree(id, subtree);
        const std::unordered_set<int> doomed(subtree.begin(), subtree.end());
        std::erase_if(categoryList, [&](const auto& c) { return doomed.count(c->getId()) != 0; });
        // The unique_ptrs free every erased record, so any pointer handed out for these categories
        // or their items dangles from here on.
        std::erase_if(itemList, [&](const auto& item) { return doomed.count(item->getCategoryId()) != 0; });
        invalidateCategoryIndex();
        invalidateItemIndex();
        setModified();
        return DL_OK;
    }
    case DLObject::KIND_ITEM: {
        auto it = std::find_if(itemList.begin(), itemList.end(),
                               [id](const auto& item) { return item->getId() == id; });
        if (it == itemList.end())
            return fail(DL_ERR_NOT_FOUND);
        itemList.erase(it);
        invalidateItemIndex();
        setModified();
        return DL_OK;
    }
    default:
        return fail(DL_ERR_WRONG_KIND);
    }
}

int DataLib::copyObject(int sourceId, int targetCategoryId) {
    if (saveInProgress)
        return fail(DL_ERR_GENERAL);
    switch (getIdType(sourceId)) {
    case DLObject::KIND_CATEGORY: {
        // A category may be copied to the root (0), but an item needs an existing category,
        // because findCategory(0) is null.
        if (targetCategoryId != 0 && !findCategory(targetCategoryId))
            return fail(DL_ERR_NOT_FOUND);
        if (sourceId == targetCategoryId)
            return fail(DL_ERR_COPY_ONTO_SELF);
        Category* source = findCategory(sourceId);
        if (!source)
            return fail(DL_ERR_NOT_FOUND);
        return copyCategory(source, targetCategoryId);
    }
    case DLObject::KIND_ITEM: {
        if (!findCategory(targetCategoryId))
            return fail(DL_ERR_NOT_FOUND);
        Item* source = itemById(sourceId);
        if (!source)
            return fail(DL_ERR_NOT_FOUND);
        return copyItem(source, targetCategoryId);
    }
    default:
        return fail(DL_ERR_WRONG_KIND);
    }
}

// The copy gets a fresh id and current dates. A locked source passes its cipher text on, because
// its values cannot be read. Otherwise, each field value is duplicated.
int DataLib::copyItem(Item* source, int categoryId) {
    if (saveInProgress)
        return fail(DL_ERR_GENERAL);
    if (!source)
        return fail(DL_ERR_NOT_FOUND);
    auto copy = std::make_unique<Item>(this);
    copy->setCategory(categoryId);
    copy->setLockState(source->getLockState());
    copy->setForm(source->getFormId());
    copy->setOriginalSize(source->getOriginalSize());
    copy->setFieldDisplay(source->getFieldDisplay());
    copy->setPlacement(source->getPlacement());
    copy->setBackgroundColor(source->getBackgroundColor());
    copy->setSound(source->getSoundId());
    copy->setName(source->getName());
    copy->setIcon(source->getIcon());
    copy->setNameFont(source->getNameFont());
    copy->setValueFont(source->getValueFont());
    copy->setId(newId(DLObject::KIND_ITEM));
    const int32_t now = DLObject::currentTime();
    copy->setDateCreated(now);
    copy->setDateLastModified(now);
    if (source->getLockState() == Item::LOCK_LOCKED) {
        copy->setCipherText(source->getCipherText().clone());
    } else {
        for (const FieldValue* value : source->getFieldValues())
            copy->addFieldValue(new FieldValue(value->getFieldId(), value->getValue(), value->getFileId()));
    }
    // The copy shares the attached-file records of its source.
    copy->setFileIds(source->getFiles());
    // addObject validates and appends the copy. On failure, the unique_ptr frees it; after
    // success, release hands ownership to the list.
    const int code = addObject(copy.get());
    if (code != DL_OK)
        return fail(code);
    copy.release();
    setModified();
    return DL_OK;
}

// ids and originals are taken before any copying, so copying a category into its own subtree does
// not copy the new copies again.
int DataLib::copyCategory(Category* source, int parentId) {
    if (saveInProgress)
        return fail(DL_ERR_GENERAL);
    if (!source)
        return fail(DL_ERR_NOT_FOUND);
    // Take the subtree first so that copies made on the way (a copy into the
    // source's own subtree) are not copied again.
    std::vector<int> ids;
    collectSubtree(source->getId(), ids);
    const std::unordered_set<int> inTree(ids.begin(), ids.end());
    std::vector<int> originals; // in list order
    for (const auto& category : categoryList) {
        if (inTree.count(category->getId()))
            originals.push_back(category->getId());
    }
    // A copy that would run out of ids half-way is refused before it starts:
    // it is made whole or not at all.
    size_t items = 0;
    // Counts the items whose category is in the subtree; each will need one new item id.
    for (const auto& item : itemList)
        items += inTree.count(item->getCategoryId());
    // If the subtree holds 5 categories but only 3 category ids are left, the copy is refused
    // before anything is added.
    if (originals.size() > idsLeft(DLObject::KIND_CATEGORY) || items > idsLeft(DLObject::KIND_ITEM))
        return fail(DL_ERR_BAD_ID, DLString::format(u"No room for the ids of a copy of the category \"%s\"",
                                                    source->getName()));
    std::unordered_set<int> done;
    const int code = copyCategoryTree(source, parentId, originals, done);
    if (code != DL_OK)
        return code;
    setModified();
    return DL_OK;
}

// done holds the source ids already copied, so a category reachable twice is copied once. Children
// are copied in the order of originals, and each child's copy hangs under this copy's new id.
int DataLib::copyCategoryTree(Category* source, int parentId, const std::vector<int>& originals,
                              std::unordered_set<int>& done) {
    const int sourceId = source->getId();
    done.insert(sourceId);
    auto copy = std::make_unique<Category>(this);
    copy->setName(source->getName());
    copy->setIcon(source->getIcon());
    copy->setDefaultForm(source->getDefaultForm());
    copy->setEncrypted(source->getEncrypted(), false);
    copy->setParent(parentId);
    copy->setId(newId(DLObject::KIND_CATEGORY));
    const int32_t now = DLObject::currentTime();
    copy->setDateCreated(now);
    copy->setDateLastModified(now);
    const int newCategoryId = copy->getId();
    int code = addObject(copy.get());
    if (code != DL_OK)
        return fail(code);
    copy.release();
    for (int childId : originals) {
        Category* child = findCategory(childId);
        if (!child || child->getParent() != sourceId || done.count(childId))
            continue;
        code = copyCategoryTree(child, newCategoryId, originals, done);
        if (code != DL_OK)
            return code;
    }
    // The source's items are taken only after the child categories have been copied. Their copies
    // go to newCategoryId, never to sourceId, so no copy is picked up here.
    const DLArray<Item*> items = getCategoryItems(sourceId);
    for (Item* item : items) {
        code = copyItem(item, newCategoryId);
        if (code != DL_OK)
            return code;
    }
    return DL_OK;
}

// The stored item keeps its identity and place in the list, and only its content is replaced.
// Pointers to it therefore stay valid.
int DataLib::updateItem(Item* edited, bool takeValues) {
    if (saveInProgress)
        return fail(DL_ERR_GENERAL);
    if (!edited)
        return fail(DL_ERR_NO_ITEMS);
    Item* stored = itemById(edited->getId());
    if (!stored)
        return fail(DL_ERR_NO_ITEMS);
    // edited must be a separate object; moving or copying an item's content into itself is
    // refused.
    if (stored == edited)
        return fail(DL_ERR_UPDATE_SELF);
    // A locked item needs its cipher text first; every item needs its form
    // (looked up once), and one that is not locked its category too, unless
    // it lies directly under the archive's root (category 0).
    const bool locked = edited->getLockState() == Item::LOCK_LOCKED;
    if (locked && edited->getCipherText().isEmpty())
        return fail(DL_ERR_LOCKED_NO_CIPHER);
    if (!findById(formList, edited->getFormId()))
        return fail(DL_ERR_NO_FORMS);
    if (!locked && edited->getCategoryId() != 0 && !findCategory(edited->getCategoryId()))
        return fail(DL_ERR_NO_CATEGORY);
    if (takeValues)
        stored->moveContentFrom(*edited);
    else
        stored->copyContentFrom(*edited);
    return DL_OK;
}

// The same parent, form and encryption rules that validateObject applies, run over all categories
// after loading. Flag 8 skipped the parent check during reading, so that check is made here.
int DataLib::checkConsistency() {
    for (const auto& category : categoryList) {
        if (category->getParent() != 0 && !findCategory(category->getParent()))
            return fail(DL_ERR_NO_PARENT);
        if (!findById(formList, category->getDefaultForm()))
            return fail(DL_ERR_NO_DEFAULT_FORM);
        if (category->getEncrypted() == Category::ENCRYPTED_UNSET)
            return fail(DL_ERR_ENCRYPTED_UNSET);
    }
    return DL_OK;
}

// -------------------------------------------------------- encryption queries

DataLib::LockedItemsScan::LockedItemsScan(DataLib& lib) : m_lib(lib), m_outer(lib.m_lockedItemsScan) {
    if (m_outer < 0)
        lib.m_lockedItemsScan = lib.hasLockedItems() ? 1 : 0;
}

DataLib::LockedItemsScan::~LockedItemsScan() {
    m_lib.m_lockedItemsScan = m_outer;
}

// While a scan is alive, the cached 0 or 1 is returned without a pass over the items.
bool DataLib::hasLockedItems() const {
    if (m_lockedItemsScan >= 0)
        return m_lockedItemsScan != 0;
    // Items that the held password cannot decipher stay locked, but they do
    // not keep the archive locked.
    return std::any_of(itemList.begin(), itemList.end(), [](const auto& item) {
        return item->getLockState() == Item::LOCK_LOCKED && !item->isUnreadable();
    });
}

// Unlike hasLockedItems, unreadable items count here too.
bool DataLib::holdsCipherTextOnly() const {
    return std::any_of(itemList.begin(), itemList.end(),
                       [](const auto& item) { return item->getLockState() == Item::LOCK_LOCKED; });
}

DLArray<int> DataLib::getUnreadableItemIds() const {
    DLArray<int> out;
    for (const auto& item : itemList) {
        if (item->isUnreadable())
            out.add(item->getId());
    }
    return out;
}

// Pending items count, since a save will encipher them, as do categories with encryption value 1
// or 2.
bool DataLib::isAnythingEncrypted() const {
    const bool items = std::any_of(itemList.begin(), itemList.end(), [](const auto& item) {
        return item->getLockState() == Item::LOCK_LOCKED || item->getLockState() == Item::LOCK_PENDING;
    });
    return items || std::any_of(categoryList.begin(), categoryList.end(), [](const auto& c) {
               return c->getEncrypted() == 1 || c->getEncrypted() == 2;
           });
}

bool DataLib::hasEncryptedFiles() const {
    return std::any_of(fileList.begin(), fileList.end(),
                       [](const auto& file) { return file->encrypted == 1 || file->encrypted == 2; });
}

// ----------------------------------------------------------- attached files

File* DataLib::findFile(int id, int* err) {
    File* file = lookupFile(id);
    int code = DL_OK;
    if (!file)
        code = id == 0 ? DL_ERR_NOT_FOUND : fail(DL_ERR_NOT_FOUND, DLString(id));
    if (err)
        *err = code;
    return file;
}

// The record stays in fileList with STATE_DELETED, so pointers to it remain valid until a save
// purges it.
int DataLib::markFileDeleted(int id) {
    if (saveInProgress)
        return fail(DL_ERR_GENERAL);
    File* file = lookupFile(id);
    if (!file)
        return fail(DL_ERR_NOT_FOUND);
    file->state = File::STATE_DELETED;
    setModified();
    return DL_OK;
}

DLArray<int> DataLib::getFileReferences(int fileId) const {
    DLArray<int> out;
    for (const auto& item : itemList) {
        if (item->refersToFile(fileId))
            out.add(item->getId());
    }
    return out;
}

// except is compared with items and with forms alike, so it can exclude either kind from the
// search. A form counts as a reference when the file is its background image or its sound. Id 0 is
// never referenced.
bool DataLib::isFileReferenced(int fileId, const Form* except) const {
    if (fileId == 0)
        return false;
    for (const auto& item : itemList) {
        if (item.get() != except && item->refersToFile(fileId))
            return true;
    }
    return std::any_of(formList.begin(), formList.end(), [&](const auto& form) {
        return form.get() != except && (form->getBackgroundImage() == fileId || form->getSoundId() == fileId);
    });
}
