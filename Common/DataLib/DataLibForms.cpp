// DataLib: forms editing (the forms manager's transaction), the built-in forms and the forms files of a
// folder.
#include "DataLib.h"
#include "FormsParser.h"
#include "PlatformFile.h"
#include "PlatformResources.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>

namespace {

// Forms documents are small; anything larger is not one and is not read into memory.
constexpr int64_t kMaxFormsDocument = 64 * 1024 * 1024;

// Documents were stored with one byte too many: a terminator or a final line end. Only such a byte is
// dropped, so a user's file without a final line end keeps its last '>'.
void dropTrailingByte(DLBuffer& document) {
    const int size = document.getSize();
    if (size == 0)
        return;
    const unsigned char last = *document.getData(size - 1);
    if (last == 0 || last == ' ' || last == '\t' || last == '\r' || last == '\n')
        document.resize(size - 1);
}

// A backup copy carries the dates of the record it copies, so a cancel gives back the forms as they were.
void keepDates(const Form& original, Form& copy) {
    copy.setDateCreated(original.getDateCreated());
    copy.setDateLastModified(original.getDateLastModified());
    for (int i = 0; i < original.getFieldCount() && i < copy.getFieldCount(); ++i) {
        copy.getFieldAt(i)->setDateCreated(original.getFieldAt(i)->getDateCreated());
        copy.getFieldAt(i)->setDateLastModified(original.getFieldAt(i)->getDateLastModified());
    }
}

const Form* formWithId(const std::vector<std::unique_ptr<Form>>& forms, int id) {
    for (const auto& form : forms) {
        if (form->getId() == id)
            return form.get();
    }
    return nullptr;
}

bool isImageField(const Form* form, int fieldId) {
    for (int i = 0; form && i < form->getFieldCount(); ++i) {
        if (form->getFieldAt(i)->getId() == fieldId)
            return form->getFieldAt(i)->getType() == Field::TYPE_IMAGE;
    }
    return false;
}

} // namespace

int DataLib::beginFormsEdit() {
    if (saveInProgress)
        return fail(DL_ERR_GENERAL);
    deletedFormIds.release();
    formBackupList.clear();
    formsEditEmptiedValues.clear();
    std::vector<std::unique_ptr<Form>> backup;
    try {
        backup.reserve(formList.size());
        for (const auto& form : formList) {
            int code = DL_OK;
            std::unique_ptr<Form> copy(form->clone(&code));
            if (!copy || code != DL_OK)
                return fail(code != DL_OK ? code : DL_ERR_NO_MEMORY);
            keepDates(*form, *copy);
            backup.push_back(std::move(copy));
        }
    } catch (const std::bad_alloc&) {
        return fail(DL_ERR_NO_MEMORY);
    }
    formBackupList = std::move(backup);
    modifiedBeforeFormsEdit = modified;
    formsEditActive = true;
    return DL_OK;
}

int DataLib::deleteForm(int formId) {
    if (saveInProgress)
        return fail(DL_ERR_GENERAL);
    if (getIdType(formId) != DLObject::KIND_FORM)
        return fail(DL_ERR_WRONG_KIND);
    size_t index = 0;
    while (index < formList.size() && formList[index]->getId() != formId)
        ++index;
    if (index == formList.size())
        return fail(DL_ERR_NOT_FOUND);
    // Outside an edit nothing would ever delete the form's items.
    if (!formsEditActive)
        return fail(DL_ERR_GENERAL, DLString(u"deleteForm outside forms editing"));
    // An archive with categories but no form cannot be opened again.
    if (formList.size() == 1 && !categoryList.empty())
        return fail(DL_ERR_NO_FORMS, DLString(u"the last form of an archive with categories"));
    try {
        deletedFormIds.add(formId);
    } catch (const std::bad_alloc&) {
        return fail(DL_ERR_NO_MEMORY);
    }
    formList.erase(formList.begin() + static_cast<std::ptrdiff_t>(index));
    setModified();
    return DL_OK;
}

DLArray<int> DataLib::commitFormsEdit(int* err) {
    if (saveInProgress) {
        if (err)
            *err = fail(DL_ERR_GENERAL);
        return {};
    }
    DLArray<int> deletedItems;
    formBackupList.clear();
    formsEditActive = false;
    formsEditEmptiedValues.clear();
    if (deletedFormIds.getCount() > 0) {
        const int replacement = formList.empty() ? 0 : formList.front()->getId();
        for (const int formId : deletedFormIds) {
            for (size_t i = 0; i < itemList.size();) {
                if (itemList[i]->getFormId() == formId) {
                    deletedItems.add(itemList[i]->getId());
                    itemList.erase(itemList.begin() + static_cast<std::ptrdiff_t>(i));
                    invalidateItemIndex();
                } else {
                    ++i;
                }
            }
            for (const auto& category : categoryList) {
                if (category->getDefaultForm() == formId)
                    category->setDefaultForm(replacement);
            }
        }
        setModified();
        deletedFormIds.release();
    }
    // The values of the fields the user deleted (asked about the items that
    // fill them) go too, also those of items deciphered during the edit: left
    // in an item they would stay in every save, unseen, and with no field
    // left in its form the item would not read back. A locked item's go when
    // it is read.
    for (const auto& item : itemList) {
        const Form* form =
            item->getLockState() == Item::LOCK_LOCKED ? nullptr : formWithId(formList, item->getFormId());
        try {
            if (form)
                item->dropValuesOutside(*form);
        } catch (const std::bad_alloc&) {
            fail(DL_ERR_NO_MEMORY); // the item keeps them
        }
    }
    if (err)
        *err = DL_OK;
    return deletedItems;
}

int DataLib::cancelFormsEdit() {
    if (saveInProgress)
        return fail(DL_ERR_GENERAL);
    // Without a backup there is nothing to go back to: keep the forms.
    if (!formsEditActive)
        return DL_OK;
    formList.clear();
    formList = std::move(formBackupList);
    formBackupList.clear();
    formsEditActive = false;
    // Latest first, so a value emptied twice ends with the text it held before the edit.
    for (auto it = formsEditEmptiedValues.rbegin(); it != formsEditEmptiedValues.rend(); ++it) {
        Item* item = itemById(it->itemId);
        FieldValue* value = item ? item->findFieldValue(it->fieldId) : nullptr;
        if (value) {
            value->setValue(it->text);
            // Only an image field's value refers to a picture (a field that
            // was text before the edit already showed the picture's name).
            value->setFileId(isImageField(formWithId(formList, item->getFormId()), it->fieldId) ? it->fileId
                                                                                                : 0);
            item->valuesChanged();
        }
    }
    formsEditEmptiedValues.clear();
    if (!modifiedBeforeFormsEdit)
        modified = false;
    return DL_OK;
}

void DataLib::noteValueEmptied(int itemId, int fieldId, const DLString& text, int fileId) {
    formsEditEmptiedValues.push_back(EmptiedValue{itemId, fieldId, text, fileId});
}

int DataLib::loadFormsFromResource(int resourceId, const DLString& resourceType) {
    if (saveInProgress)
        return fail(DL_ERR_GENERAL);
    const DLString name = DLString::format(u"#%d", resourceId);
    const unsigned char* data = nullptr;
    size_t size = 0;
    if (!PlatformResources::find(resourceType.toUtf8(), name.toUtf8(), data, size) || size > INT32_MAX)
        return DL_ERR_GENERAL;
    try {
        DLBuffer document(static_cast<int>(size), data);
        dropTrailingByte(document);
        FormsParser parser(this);
        return parser.parseForms(&document);
    } catch (const std::bad_alloc&) {
        return fail(DL_ERR_NO_MEMORY);
    }
}

DLArray<DLFormsFileInfo> DataLib::listFormsFiles(const DLString& formsFolder) {
    DLArray<DLFormsFileInfo> result;
    const std::string folderUtf8 = formsFolder.toUtf8();
    for (const std::string& found : PlatformFile::listFiles(folderUtf8.empty() ? "." : folderUtf8, ".ifm")) {
        const std::u8string name8 = PlatformFile::toPath(found).filename().u8string();
        const DLString fileName =
            DLString::fromUtf8(reinterpret_cast<const char*>(name8.data()), name8.size());
        DLFormsFileInfo info;
        info.path = formsFolder.isEmpty() ? fileName : formsFolder + u"/" + fileName;
        info.displayName = readFormsFileName(info.path);
        if (info.displayName.isEmpty()) {
            const int dot = fileName.findNoCase(DLString(u".ifm"));
            if (dot >= 0)
                info.displayName = fileName.mid(0, dot);
        }
        result.add(info);
    }
    return result;
}

namespace {

// Reads a whole forms file into document, dropping its stored extra byte; 0, or the code to record.
int readFormsDocument(const DLString& path, DLBuffer& document) {
    const std::string utf8 = path.toUtf8();
    int64_t size = 0;
    if (!PlatformFile::fileSize(utf8, size))
        return DL_ERR_OPEN_FILE;
    if (size > kMaxFormsDocument)
        return DL_ERR_FILE_TOO_LARGE;
    FILE* file = PlatformFile::open(utf8, "rb");
    if (!file)
        return DL_ERR_OPEN_FILE;
    int code = DL_OK;
    try {
        code = document.appendFromFile(file, static_cast<int>(size));
    } catch (const std::bad_alloc&) {
        code = DL_ERR_NO_MEMORY;
    }
    std::fclose(file);
    if (code == DL_OK)
        dropTrailingByte(document);
    return code;
}

} // namespace

int DataLib::loadFormsFromFile(const DLString& path) {
    if (saveInProgress)
        return fail(DL_ERR_GENERAL);
    try {
        DLBuffer document;
        const int code = readFormsDocument(path, document);
        if (code != DL_OK)
            return fail(code == DL_ERR_NO_MEMORY ? code : DL_ERR_OPEN_FILE, path);
        FormsParser parser(this);
        return parser.parseForms(&document);
    } catch (const std::bad_alloc&) {
        return fail(DL_ERR_NO_MEMORY);
    }
}

DLString DataLib::readFormsFileName(const DLString& path) {
    try {
        DLBuffer document;
        const int code = readFormsDocument(path, document);
        if (code != DL_OK) {
            fail(code, path);
            return DLString();
        }
        DLString name;
        FormsParser parser(this);
        if (parser.readLanguageName(&document, &name) != DL_OK) {
            fail(DL_ERR_XML_PARSE, path);
            return DLString();
        }
        return name;
    } catch (const std::bad_alloc&) {
        fail(DL_ERR_NO_MEMORY);
        return DLString();
    }
}
