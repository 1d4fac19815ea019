#pragma once
// One record of the archive: a form's look plus the values of a form's fields,
// a category, a lock state and attached files. The archive owns every item;
// an item owns its field values.
#include "DLArray.h"
#include "DLBuffer.h"
#include "DLCipherText.h"
#include "DLGrowableBuffer.h"
#include "FieldValue.h"
#include "Form.h"

#include <memory>
#include <vector>

class Category;
class DLItemDecipherer;
class XmlDataParser;
class KitImage;

class Item : public Form {
public:
    // Lock states.
    static constexpr int LOCK_NEW = -1;
    static constexpr int LOCK_PLAIN = 0;
    static constexpr int LOCK_LOCKED = 1;  // only cipher text in memory
    static constexpr int LOCK_PENDING = 2; // plain, enciphered at the next lock or save
    // Largest picture of an image field.
    static constexpr int kMaxFieldFileSize = 500000;

    explicit Item(DataLib* owner);
    ~Item() override;

    // --- values ---
    DLString getFieldText(int fieldId) const;
    FieldValue* findFieldValue(int fieldId) const;
    // 30 locked; creates the value when missing (37, 5, 4); modified; touched.
    int setFieldValue(int fieldId, const DLString& value);
    // 11 when the field already has a value (the caller keeps the object).
    int addFieldValue(FieldValue* value);
    // A new array of the value pointers in order (the item keeps ownership).
    DLArray<FieldValue*> getFieldValues() const;
    int getFieldValueCount() const { return static_cast<int>(m_fieldValues.size()); }
    const FieldValue* getFieldValueAt(int i) const { return m_fieldValues[static_cast<size_t>(i)]; }
    // A value of a field that is no longer an image field, written while it
    // still was one, holds its picture's id: it gets the picture's name back.
    void restorePictureNames();
    // Deletes every value (used by decipher/update and tests).
    void clearFieldValues();
    // Deletes the values of fields that `form` does not have (a field the
    // user deleted); whether any went. Throws bad_alloc with the values
    // untouched.
    bool dropValuesOutside(const Form& form);
    // addFieldValue for each of values (a reader's values, moved out of it,
    // which is left empty), held in one block: a value for a field that
    // already has one is dropped with 11 recorded.
    void takeFieldValues(std::vector<FieldValue>& values);
    // Items of encrypted categories hold their values as secret texts, which
    // are zeroed when given up; a value set on such an item becomes secret.
    bool holdsSecrets() const { return m_lockState == LOCK_PENDING || m_lockState == LOCK_LOCKED; }
    void protectValues();

    // --- references ---
    int getFormId() const { return m_formId; }
    int setForm(int formId);
    int getCategoryId() const { return m_categoryId; }
    // A stored plain item moved into a protected category is marked for locking.
    int setCategory(int categoryId);
    // Null with *code 37 or 5 (recorded); code may be null.
    Form* getForm(int* code);
    // Null with *code 37 or 1 (recorded); code may be null.
    Category* getCategory(int* code);

    // --- locking ---
    int getLockState() const { return m_lockState; }
    // Plain store without rules or modified mark (readers, the archive).
    void setLockState(int state) { m_lockState = state; }
    // Protecting (1) or unprotecting (0) is refused with the decode's code
    // while a stored attached file that the switch would have the next save
    // write anew does not read back (DataLib::checkFilesReadable); marking
    // for locking (2) never is.
    int setEncrypted(int state);
    int getOriginalSize() const { return m_originalSize; }
    void setOriginalSize(int size) { m_originalSize = size; }
    const DLCipherText& getCipherText() const { return m_cipherText; }
    void setCipherText(const DLCipherText& text) {
        m_cipherText = text;
        m_keptTag = 0;
    }
    // The NUL-terminated Base64 text becomes the cipher text (held as its
    // bytes where they give back the same text); 0.
    int setEncryptedData(const char* text);
    // Enciphering (ItemCrypt.cpp). A marked item keeps the cipher text it was
    // deciphered from (or last enciphered to) while nothing in it changes, as
    // long as the archive holds the same password: encrypt then locks it
    // without enciphering again, and a save writes that text as it is.
    int encrypt(const DLString& password);
    int decrypt(const DLString& password);
    // One item of many: its bytes deciphered as job `index` of `bytes`, its
    // values read with `reader`, both reused from item to item.
    // With a place (>= 0), the item's place in the archive file it was read
    // from: a kept cipher text is held there, not in memory.
    int decrypt(const DLString& password, DLItemDecipherer& bytes, size_t index, XmlDataParser& reader,
                int64_t place = -1);
    // Makes the kept cipher text current (enciphering only when it is not),
    // leaving the item marked with its values in place; 0 or the failure.
    int encipherKept(const DLString& password);
    // A kept cipher text held in the file gets the bytes fetched from it
    // (which the caller checked); its tag stays.
    void takeKeptBytes(DLCipherText bytes);
    // After a save: the current kept cipher text stands in the new file at
    // `place`, and is held there rather than in memory.
    void keepCipherTextInFile(uint32_t place);
    // Whether the item's data.xml element holds cipher text: locked, or
    // marked with a current kept cipher text.
    bool writesCipherText() const;
    // A locked item whose cipher text could not be deciphered under the
    // password the archive holds now (a damaged text): it stays locked, and
    // saves write its text as it was read.
    bool isUnreadable() const;
    // For code that changes a value through its pointer: the kept cipher
    // text no longer matches the values.
    void valuesChanged();
    // The plain XML that encrypt enciphers (ItemXml.cpp).
    DLGrowableBuffer buildPlainXml();
    // data.xml element (ItemXml.cpp); 37 without owner.
    int writeXml(DLXmlWriter* writer);

    // --- attached files ---
    int attachFieldFile(int fieldId, int fileType, const DLString& path);
    int clearFieldFile(int fieldId);
    DLBuffer getFieldFileData(int fieldId, int* code);
    KitImage* getFileAsImage(int fieldId, int* code);
    int addFile(const DLString& path);
    // A copy of the ids of the item's file list.
    DLArray<int> getFiles() const { return m_fileIds ? *m_fileIds : DLArray<int>(); }
    // Plain append/replace of the file list (readers, copy).
    void addFileId(int fileId) { fileIds().add(fileId); }
    void setFileIds(const DLArray<int>& ids);
    int removeFile(int fileId);
    // Whether the item refers to the attached-file record in any way (image
    // field value, file list, background picture, sound).
    bool refersToFile(int fileId) const;
    // Appends every attached-file id the item refers to (those refersToFile
    // answers for), each once, none of them 0.
    void collectFileIds(std::vector<int>& out) const;

    // --- queries ---
    // totalSize = data size of the values and pictures; 20 when the count
    // fails, 43 for a null out.
    int getStatistics(DLStatistics* out);
    int64_t getDataSize() const { return m_dataSize; }
    // "Outer/Inner" category path; "" when the owner or a category is missing.
    DLString getPath();

    // Replaces id, name, icon, form, category, lock state, cipher text (deep
    // copy), sound, background, fonts and the values (deep copies) by those
    // of source, without marking anything modified (updateItem).
    void copyContentFrom(const Item& source);
    // The same, taking the values themselves: source is left without values.
    void moveContentFrom(Item& source);
    // Takes the look of a form or item through the setters: icon, sound,
    // placement, background colour and picture, field display and both fonts.
    void copyLookFrom(const Form& source);

protected:
    void contentChanged() override { valuesChanged(); }

private:
    // Whether the archive holds this very item; whether its category is protected.
    bool isStored() const;
    bool inProtectedCategory() const;
    // The data size into size and m_dataSize; 0 or the failure.
    int countDataSize(int64_t& size);
    // The file list, made at its first id: most items have none.
    DLArray<int>& fileIds();
    void copyAllButValuesFrom(const Item& source);
    // Whether the kept cipher text is current under password.
    bool keptFor(const DLString& password) const;
    // Builds, compresses, enciphers and checks the plain XML into the cipher
    // text and original size, which change only on success; 0 or the failure.
    int makeCipherText(const DLString& password);
    // Records a deciphering failure; a locked item that the archive's own
    // password cannot open is noted as unreadable under that password.
    int failDeciphering(int code, const DLString& password);

    // The ints first: m_formId takes the rest of the form's last word.
    int m_formId = 0;
    int m_categoryId = 0;
    int m_lockState = LOCK_NEW;
    int m_originalSize = 0;
    // The last count of the data size, saturated at the int32 limits
    // (statistics take the whole count).
    int32_t m_dataSize = 0;
    DLCipherText m_cipherText;
    // The archive's tag of the key a marked item's kept cipher text was made
    // under; 0 when none is kept. For a locked item: the tag of the key under
    // which its cipher text could not be deciphered, 0 when none.
    uint64_t m_keptTag = 0;
    FieldValueList m_fieldValues;
    std::unique_ptr<DLArray<int>> m_fileIds;
};
