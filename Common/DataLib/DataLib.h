#pragma once
// The open archive: owns every category, form, item and attached-file record,
// makes ids, answers look-ups and is the only way records are added, copied,
// deleted or replaced. Pointers handed out stay valid until that record is
// deleted (deleteObject, clear, a forms commit or cancel, a save that purges
// attached-file records); arrays of pointers are snapshots.
//
// Operations are spread over several sources by topic:
//   DataLib.cpp          records, ids, look-ups, add/validate/delete/copy/update,
//                        consistency, modified flag, clear, encryption queries,
//                        findFile/markFileDeleted and file references
//   DataLibArchive.cpp   new, open, save, save as, validateItem(s), buildDataXml
//   DataLibPassword.cpp  passwords, locking, unlocking, the check record
//   DataLibFiles.cpp     attached files from disk and from the archive file
//   DataLibForms.cpp     forms editing, built-in forms, forms files
//   DataLibSearch.cpp    search and the sample archive
#include "Category.h"
#include "DLArray.h"
#include "DLBuffer.h"
#include "DLByteStore.h"
#include "DLErrorHolder.h"
#include "DLFormsFileInfo.h"
#include "DLGrowableBuffer.h"
#include "DLIdIndex.h"
#include "DLProgressCallback.h"
#include "DLString.h"
#include "Field.h"
#include "FieldValue.h"
#include "File.h"
#include "Form.h"
#include "Item.h"
#include "PlatformHeldFile.h"

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class DLLang;
class DLSourceTexts;
class KitImage;

class DataLib : public DLErrorHolder {
public:
    // Ids that the library makes draw 0..kIdRange-1 above kind x 100000000.
    static constexpr int kIdRange = 32768;
    // The path that open() turns into the sample archive.
    static constexpr const char16_t* kSamplePath = u"AUTO_GENERATED_DATA";

    DataLib();
    // Frees every record.
    ~DataLib() override;
    DataLib(const DataLib&) = delete;
    DataLib& operator=(const DataLib&) = delete;

    // ---------------------------------------------------------------- look-ups
    // Null without a record.
    Category* findCategory(int id) const;
    // Null; records 2 when there are no items, 4 when not found.
    Item* findItem(int id);
    // Null; records 5 when there are no forms, 4 when not found.
    Form* findForm(int id);
    // First field with the id over every form in order; records 5 / 4.
    Field* findField(int id);
    // Kind of the id when 1 to 4, else 0.
    static int getIdType(int id);
    // A new unused id of the kind; 0 when the kind is full or not 1..6.
    int newId(int kind);
    bool idExists(int kind, int id) const;
    // DLObject::setId's check before a record's id changes: 0, or 11 when the
    // record is a stored category, item or form and the new id is taken.
    int recordIdChanging(const DLObject& record, int newId);
    // Reseeds the id generator (open and new do it with the time).
    void seedRandom(uint32_t seed) { m_random.seed(seed); }
    // A draw from 0..32767 of the archive's generator (also for temp names).
    int drawRandom();

    DLArray<Category*> getChildCategories(int parentId) const;
    DLArray<Item*> getCategoryItems(int categoryId) const;
    DLArray<Form*> getForms() const;
    DLArray<int> getEncryptedItemIds() const;
    // Every item's value of that field, in item order (the items keep them).
    DLArray<FieldValue*> getFieldValues(int fieldId, int* err) const;
    // Snapshots of the record lists in their order.
    DLArray<Category*> getCategories() const;
    DLArray<Item*> getItems() const;
    DLArray<File*> getFileRecords() const;
    int getCategoryCount() const { return static_cast<int>(categoryList.size()); }
    int getItemCount() const { return static_cast<int>(itemList.size()); }
    int getFormCount() const { return static_cast<int>(formList.size()); }
    int getFileCount() const { return static_cast<int>(fileList.size()); }
    Category* getCategoryAt(int i) const { return categoryList[static_cast<size_t>(i)].get(); }
    Item* getItemAt(int i) const { return itemList[static_cast<size_t>(i)].get(); }
    Form* getFormAt(int i) const { return formList[static_cast<size_t>(i)].get(); }
    File* getFileAt(int i) const { return fileList[static_cast<size_t>(i)].get(); }

    // Whether ancestorId is categoryId itself or one of its ancestors (safe
    // against parent cycles). Moves of a category into its own subtree use it.
    bool isSameOrAncestor(int ancestorId, int categoryId) const;

    bool isModified() const { return modified; }
    bool isNew() const { return neverSaved; }
    // The descriptor of the archive file as it was opened or last saved
    // (-1 for none: a new or sample archive, or one that did not open):
    // saves and decodes read the stored attached files through it, so a
    // file that another program or a second copy of this one put under the
    // archive's name since never stands in for it.
    int archiveDescriptor() const { return archiveFile.fd(); }

    // ----------------------------------------------------------------- changes
    int addObject(DLObject* obj);
    // The data.xml reader's add: a category may come before its parent.
    int addCategory(Category* c);
    // flags 8 skips a category's parent check.
    int validateObject(DLObject* obj, int flags);
    // A category with its whole subtree and items, or one item.
    int deleteObject(int id);
    int copyObject(int sourceId, int targetCategoryId);
    int copyItem(Item* source, int categoryId);
    int copyCategory(Category* source, int parentId);
    // Replaces the stored item with the same id by the contents of edited;
    // with takeValues edited's values are moved over instead of copied.
    int updateItem(Item* edited, bool takeValues = false);
    int checkConsistency();
    void setModified();
    void enableModifiedTracking(bool on) { trackModifications = on; }
    bool isModifiedTrackingEnabled() const { return trackModifications; }
    void setLanguage(DLLang* table) { language = table; }
    DLLang* getLanguage() const { return language; }
    int setProgressCallback(DLProgressCallback callback) {
        progressCallback = callback;
        return 0;
    }
    int setProgressContext(void* context) {
        progressContext = context;
        return 0;
    }

    // ------------------------------------------ life cycle (DataLibArchive.cpp)
    // Frees every record and resets the archive state (DataLib.cpp).
    int clear();
    int newArchive(bool force, const DLString& formsFilePath, int resourceId, const DLString& resourceType);
    // Leaves change tracking on, whatever the reader did on the way.
    int open(const DLString& path);
    int save(const DLString& targetFolder, const DLString& targetFileName);
    int saveCurrent();
    int saveAs(const DLString& path);
    // After an open that read the archive only in part: the stored attached
    // files whose records were not read (their content cannot be had), in
    // list order; none after a whole read.
    std::vector<int> unreadFileIds() const;
    // Drops those files and every reference to them, so that a save as can
    // write what was read; the file read is never saved over (saveCurrent).
    int leaveOutUnreadFiles();
    int validateItems();
    int validateItem(Item* item);
    // The data.xml text, ending with a line feed.
    DLGrowableBuffer buildDataXml();
    // Reads data.xml text back with the archive's own parser and consistency
    // check and compares the result with the records (kinds, ids, names,
    // value counts, file ids): 0, or 19 with a description naming the first
    // record that does not read back (DataLibReadBack.cpp). save() makes the
    // same check, unless checkReadBackOnSave is off, on the text as it writes
    // it: the new file takes the old one's place only when it passes.
    int checkReadBack(const DLGrowableBuffer& text);
    // Its two passes: the quick one streams the text and says whether it
    // surely reads back as the records are; the full one parses it into
    // records (0 or 19 with the description).
    bool readsBackQuickly(const DLGrowableBuffer& text) const;
    int checkReadBackFully(const DLGrowableBuffer& text);
    // Only benchmarks turn it off, to measure what the check costs a save.
    bool checkReadBackOnSave = true;

    // ------------------------------------------- passwords (DataLibPassword.cpp)
    int unlock(const DLString& pw);
    int verifyPassword(const DLString& pw);
    // 0; 29 (a password empty or wrong); 28 for an item that cannot be
    // deciphered; the decode's code (47, 41, 28, ...) when a stored attached
    // file that the following saves must write anew does not read back
    // (marked, see checkFilesReadable). Nothing changes unless it is 0.
    int changePassword(const DLString& oldPw, const DLString& newPw);
    int encryptPendingItems(bool keepPassword);
    int decryptItems();
    DLString getPasswordCheckText();
    DLBuffer getPasswordCheckData();
    int setPasswordCheck(const char* text);
    // Cipher texts that marked items keep (see Item::encrypt): the tag of
    // those made under key, the same while the key is the same; a new key
    // gets a new tag. A tag is current while the held password is its key.
    uint64_t keptCipherTag(const DLString& key);
    bool keptCipherCurrent(uint64_t tag) const;
    // Encryption queries (DataLib.cpp).
    // Whether items are locked that the archive's password (when held) can
    // decipher: the archive is locked.
    bool hasLockedItems() const;
    // While one lives, hasLockedItems answers from a single scan. For a walk
    // that protects many items: none of them turns locked unless some item
    // already is, so the answer holds for the whole walk.
    class LockedItemsScan {
    public:
        explicit LockedItemsScan(DataLib& lib);
        ~LockedItemsScan();
        LockedItemsScan(const LockedItemsScan&) = delete;
        LockedItemsScan& operator=(const LockedItemsScan&) = delete;

    private:
        DataLib& m_lib;
        int m_outer;
    };
    // Whether any item is locked, those that cannot be deciphered included.
    bool holdsCipherTextOnly() const;
    // The locked items whose cipher text the held password could not
    // decipher (damaged): they stay locked, and saves keep their text as read.
    DLArray<int> getUnreadableItemIds() const;
    bool isAnythingEncrypted() const;
    bool hasPassword() const { return !password.isEmpty(); }
    bool isUnlocked() const { return passwordChanged; }
    bool needsFileReencoding() const { return filesNeedReencoding; }
    bool hasEncryptedFiles() const;

    // ------------------------------------------ attached files (DataLibFiles.cpp)
    // The new record's id, or 33/34.
    int addFile(int itemId, int itemFieldId, const DLString& path, int type);
    int addFileFromDisk(const DLString& path, int* err);
    // Null with *err 4 (id 0 records nothing) (DataLib.cpp).
    File* findFile(int id, int* err);
    // The record with the id or null, recording nothing (DataLib.cpp).
    File* lookupFile(int id) const;
    Item* lookupItem(int id) const { return itemById(id); }
    // State 3, modified; 4 when there is no such record (DataLib.cpp).
    int markFileDeleted(int id);
    DLBuffer getFileData(int id, int* err);
    int exportFile(int id, const DLString& targetPath);
    KitImage* getFileAsImage(int id, int* err);
    // Before a save: drops the records nothing refers to any more and gives
    // the others the encryption they are written with. With `written` it
    // changes nothing and lists the ids of the records the save would write.
    int checkFiles(bool keepEncrypted, std::vector<int>* written = nullptr);
    // The encryption a record of no item gets from the records that use it as
    // their sound or background (checkFiles).
    int looksEncryption(int fileId, bool anyLocked, int current) const;
    // A save copies a stored record as it lies, but one it must encode anew
    // (after a password change, or a change of protection that switches it
    // between plain and enciphered) is read back first, and a record damaged
    // in the archive file since it was written would fail every such save:
    // the steps that need it are refused while it does not read back.
    // checkFilesReadable decodes the stored records among `ids` and marks
    // those that do not read back (File::unreadable, every other mark is
    // cleared); 0, or the code of the first marked. A missing archive file
    // marks nothing (the save reports that itself).
    int checkFilesReadable(const std::vector<int>& ids);
    DLArray<int> getUnreadableFileIds() const;
    // The stored records that switching the item's protection to `protect`
    // has the next save encode anew.
    std::vector<int> filesSwitchedByProtection(const Item& item, bool protect) const;
    // The same for protecting or unprotecting a category with its items and
    // subcategories (Category::setEncrypted with recursive).
    std::vector<int> filesSwitchedByCategoryProtection(int categoryId, bool protect) const;
    // Whether protecting (or unprotecting) the item or category `id`, a
    // category with its items and subcategories, keeps every later save
    // possible: checkFilesReadable on the stored records the change switches
    // (DL_OK at once when it switches none).
    int checkProtectionChange(int id, bool protect);
    // Ids of the items that refer to the attached-file record (DataLib.cpp).
    DLArray<int> getFileReferences(int fileId) const;
    // Whether any item or form other than `except` refers to the record (DataLib.cpp).
    bool isFileReferenced(int fileId, const Form* except) const;

    // -------------------------------------------- forms editing (DataLibForms.cpp)
    int beginFormsEdit();
    int deleteForm(int formId);
    DLArray<int> commitFormsEdit(int* err);
    // Also puts back the item values that the edit emptied, and the forms' and fields' dates.
    int cancelFormsEdit();
    // Field::dropValuesNotInChoices, Field::setType and the reading of items report every value they
    // change while forms editing runs (the text and file reference it is to have again), so that a
    // cancel can put it back.
    void noteValueEmptied(int itemId, int fieldId, const DLString& text, int fileId = 0);
    int loadFormsFromResource(int resourceId, const DLString& resourceType);
    // Adds the forms of a forms file (newArchive's first choice): 0, 33 when the file cannot be opened
    // or read, or the forms reader's code.
    int loadFormsFromFile(const DLString& path);
    DLArray<DLFormsFileInfo> listFormsFiles(const DLString& formsFolder);
    DLString readFormsFileName(const DLString& path);

    // ------------------------------------------------ search (DataLibSearch.cpp)
    int search(const DLString& text, DLArray<Item*>* out);
    int buildSampleData();

    // ------------------------------------------------------------------ state
    // Read and written by the archive reader and writer, the password and
    // life-cycle operations.
    void* progressContext = nullptr;
    DLProgressCallback progressCallback = nullptr;
    DLBuffer checkRecord;
    bool passwordChanged = false;
    bool filesNeedReencoding = false;
    bool modified = false;
    bool modifiedBeforeFormsEdit = false;
    bool formsEditActive = false; // from beginFormsEdit to its commit or cancel
    DLArray<int> deletedFormIds;
    // Item values emptied while forms editing runs, in the order they were emptied.
    struct EmptiedValue {
        int itemId;
        int fieldId;
        DLString text;
        int fileId;
    };
    std::vector<EmptiedValue> formsEditEmptiedValues;
    DLString storedPassword;
    bool storedPasswordKnown = false;
    DLString password;
    // The face name every new form and item starts with, one text shared by
    // all of them.
    const DLString defaultFaceName{u"Arial"};
    // The look every new form and item starts with, shared until one changes.
    const FormLookRef defaultLook{defaultFaceName};
    // The cipher texts of the locked items read from the archive.
    DLByteStore cipherStore;
    // Whether the items from the first on are those of the archive file held
    // (archiveFile), in its order: from an open or a save until an item is
    // removed. An item's place in the list is then its place in the file, and
    // an unlocked item keeps its cipher text there rather than in memory.
    mutable bool itemsInFileOrder = false;
    // While a save writes data.xml: the file its kept cipher texts come from.
    DLSourceTexts* keptSource = nullptr;
    // The first failure to fetch or make a kept cipher text while a save wrote.
    int keptSourceFailure = 0;
    std::string keptSourceText; // the last one read
    // The kept cipher text an item holds in the file, read from source
    // (none: nothing is read) and checked against what the item holds; empty
    // when it is not there.
    DLCipherText keptTextFrom(DLSourceTexts* source, const Item& item);
    // Reads every kept cipher text held in the file into memory, as locking
    // needs them; an item whose text is not found there as it was (or whose
    // file does not read back sound) forgets it, and is enciphered anew.
    void fetchKeptTexts();
    // The key of the kept cipher texts and its tag (DataLibPassword.cpp).
    DLString keptCipherKey;
    uint64_t keptCipherGeneration = 0;
    DLString fileName;
    DLString folder;
    uint32_t passwordHash = 0;
    DLString newPassword;
    bool trackModifications = true;
    DLLang* language = nullptr;
    bool neverSaved = false;
    // Set while save() runs: the writer's message pump lets timers run, and
    // nothing they reach may change, lock or save the archive meanwhile.
    bool saveInProgress = false;
    // Counts changes, so a save clears the modified flag only when nothing
    // changed while it ran.
    uint64_t changeCount = 0;
    // The last open failed after reading part of the archive: saving over
    // that file would lose what was not read, so saveCurrent refuses.
    bool partiallyRead = false;

private:
    friend class DataXmlPieces;
    // The quick pass over the text as `next` delivers it (XmlReader_ParseStream's source).
    bool readsBackQuickly(int (*next)(unsigned char*, size_t, size_t*, void*), void* source) const;
    // Enciphers every item marked for locking, noting each one done (DataLibPassword.cpp).
    int encryptItemsMarked(std::vector<Item*>& enciphered);
    // Makes every marked item's kept cipher text current; the first failure
    // is reported by the item's name (DataLibPassword.cpp).
    int encipherMarkedKept();
    // Both: encrypt (values go) or encipherKept (values stay) on each marked item.
    int encipherEachMarked(bool keepValues, std::vector<Item*>* enciphered);
    // Locks every marked item whose kept cipher text is current.
    void lockKept();
    // One save; sourceUnsound when the file the kept cipher texts came from
    // did not read back sound (nothing was replaced then).
    int saveOnce(const DLString& targetFolder, const DLString& targetFileName, bool& sourceUnsound);
    // After a save: every current kept cipher text stands in the new file.
    void keepKeptTextsInFile();
    // Every kept cipher text held in the file is forgotten.
    void forgetKeptTextsInFile();
    // Whether any item keeps its cipher text in the file.
    bool anyKeptInFile() const;
    // Forgets the key of the kept cipher texts (they are stale from then on).
    void forgetKeptCipherKey();
    void restoreEnciphered(const std::vector<Item*>& enciphered, const DLString& key);
    // Whether the record belongs to an item whose values are cipher text now (DataLibFiles.cpp).
    bool isFileHiddenByLock(const File& file) const;
    // Forgets every password of the archive (DataLibArchive.cpp).
    void forgetPasswords();
    // Marks for locking every plain item of a protected category, however it
    // got there, so that none is written in the clear (DataLibArchive.cpp).
    void protectItemsOfProtectedCategories();
    // The item with the id through an index of positions: items are only
    // appended between look-ups, and every operation that removes items
    // calls invalidateItemIndex(). A hit is checked against the list.
    Item* itemById(int id) const;
    void invalidateItemIndex() const;
    // The same for categories and attached files.
    void invalidateCategoryIndex() const { m_categoryIndex.invalidate(); }
    void invalidateFileIndex() const { m_fileIndex.invalidate(); }
    void collectSubtree(int rootId, std::vector<int>& ids) const;
    // How many ids newId can still hand out for categories or items.
    size_t idsLeft(int kind) const;
    int addCategoryChecked(Category* c, int flags);
    // validateObject's checks of an item, for a caller that knows its type.
    int validateItemRecord(const Item* item);
    // The form with the id, for an item's checks. Form ids are unique in the
    // list (adding a form or changing its id refuses one in use), and most
    // items in a row have the same form: the last one found is tried first.
    Form* itemForm(int id) const;
    mutable size_t m_itemFormAt = 0;
    int copyCategoryTree(Category* source, int parentId, const std::vector<int>& originals,
                         std::unordered_set<int>& done);

protected:
    // Owned records, in the order in which they are written and searched.
    std::vector<std::unique_ptr<Item>> itemList;
    std::vector<std::unique_ptr<Form>> formList;
    std::vector<std::unique_ptr<Category>> categoryList;
    std::vector<std::unique_ptr<File>> fileList;
    // Copies of the forms while the forms manager edits them.
    std::vector<std::unique_ptr<Form>> formBackupList;

    std::mt19937 m_random;

private:
    // hasLockedItems' answer while a LockedItemsScan lives (1 or 0), else -1.
    int m_lockedItemsScan = -1;
    DLIdIndex<Item> m_itemIndex;
    // The size of the last whole data.xml text built, to reserve the next one's room.
    size_t m_lastDataXmlSize = 0;
    DLIdIndex<Category> m_categoryIndex;
    DLIdIndex<File> m_fileIndex;
    // See archiveDescriptor(); it goes with `folder` and `fileName`.
    PlatformHeldFile archiveFile;
};
