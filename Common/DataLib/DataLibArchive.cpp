// Which archive the object holds: new, open, save, save as.
#include "DLArchive.h"
#include "DLArchiveFormat.h"
#include "DLBackgroundDeflater.h"
#include "DLSourceTexts.h"
#include "DataLib.h"
#include "DataXmlPieces.h"
#include "FieldValue.h"
#include "File.h"
#include "Item.h"
#include "PlatformAtomicFile.h"
#include "PlatformFile.h"
#include "PlatformMessagePump.h"
#include "PlatformSecure.h"
#include "XmlDataParser.h"
#include "XmlReader.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <unordered_set>
#include <vector>

namespace {
// Sets a member for the scope and puts its empty value back when the scope
// ends, however it ends (a save's flag, the reader of its kept texts).
template <class T> class ScopedSet {
public:
    ScopedSet(T& at, T value) : m_at(at) { m_at = value; }
    ~ScopedSet() { m_at = T{}; }
    ScopedSet(const ScopedSet&) = delete;
    ScopedSet& operator=(const ScopedSet&) = delete;

private:
    T& m_at;
};

// A save killed half way (power loss, kill -9) leaves its temporary file
// beside the archive; nothing else ever removes it. One that nobody has
// written to for this long is no save still under way.
constexpr int64_t kLeftoverAgeSeconds = 10 * 60;

// A save builds and deflates data.xml in pieces of about this size.
constexpr size_t kDataXmlPiece = size_t(32) << 10;

// The most of a piece the check's reader is given at once. It asks for as
// much as its window holds; given a whole piece, it would fill (and touch)
// a window of twice the piece, where a slice keeps it near the slice.
constexpr size_t kReadSlice = size_t(16) << 10;

// The data.xml text on its way into the new file: each piece built goes to the
// deflater (all but the text's final line feed, which is not stored) and is
// then read from here by the check, an XmlReader_ParseStream source.
class DataXmlFeed {
public:
    DataXmlFeed(DataXmlPieces& pieces, DLBackgroundDeflater* deflater)
        : m_pieces(pieces), m_deflater(deflater) {}

    static int next(unsigned char* buffer, size_t size, size_t* got, void* source) {
        auto& self = *static_cast<DataXmlFeed*>(source);
        while (self.m_left == 0 && !self.m_pieces.complete())
            self.take();
        const size_t n = std::min({size, self.m_left, kReadSlice});
        if (n > 0)
            std::memcpy(buffer, self.m_at, n);
        self.m_at += n;
        self.m_left -= n;
        *got = n;
        return self.m_left == 0 && self.m_pieces.complete() ? XML_STREAM_END : XML_STREAM_MORE;
    }
    // Builds and hands over the rest of the text, which nothing reads.
    void takeRest() {
        while (!m_pieces.complete())
            take();
        m_left = 0;
    }
    // The bytes of text built.
    size_t built() const { return m_built; }

private:
    void take() {
        const DLGrowableBuffer& piece = m_pieces.next();
        const auto size = static_cast<size_t>(piece.getSize());
        m_at = piece.getData();
        m_left = size;
        m_built += size;
        // The stored text ends with the closing tag, without the line feed.
        if (m_deflater && size > 0)
            m_deflater->append(m_at, m_pieces.complete() ? size - 1 : size);
        // A large archive's text takes a while: the windows repaint between
        // its pieces.
        PlatformMessagePump::pump();
    }

    DataXmlPieces& m_pieces;
    DLBackgroundDeflater* const m_deflater;
    const unsigned char* m_at = nullptr;
    size_t m_left = 0;
    size_t m_built = 0;
};

void removeLeftoverTempFiles(const DLString& folder, const DLString& fileName) {
    PlatformAtomicFile::removeLeftovers(folder.toUtf8(), fileName.toUtf8(), kLeftoverAgeSeconds);
}

} // namespace

void DataLib::forgetPasswords() {
    password = DLString();
    forgetKeptCipherKey();
    newPassword = DLString();
    storedPassword = DLString();
    storedPasswordKnown = false;
    passwordHash = 0;
    passwordChanged = false;
    filesNeedReencoding = false;
    checkRecord.wipe();
    checkRecord.release();
    PlatformSecure::wipeStack(); // the round keys of the last enciphering or deciphering
}

int DataLib::newArchive(bool force, const DLString& formsFilePath, int resourceId,
                        const DLString& resourceType) {
    if (saveInProgress)
        return fail(DL_ERR_GENERAL);
    if (!force && modified)
        return fail(DL_ERR_MODIFIED);
    auto reset = [this] {
        clear();
        // One archive's key must never encipher another's files.
        forgetPasswords();
        clearErrors();
        neverSaved = true;
        partiallyRead = false;
        trackModifications = true;
    };
    reset();
    seedRandom(static_cast<uint32_t>(std::time(nullptr)));
    // A path that names no readable forms document selects the built-in forms.
    // So does a document that defines no form: an archive without forms can hold nothing.
    const int code = loadFormsFromFile(formsFilePath);
    if (code != DL_OK || formList.empty()) {
        reset();
        if (loadFormsFromResource(resourceId, resourceType) != DL_OK)
            return fail(DL_ERR_NO_FORMS_LOADED);
    }
    modified = false;
    return DL_OK;
}

int DataLib::open(const DLString& path) {
    if (saveInProgress)
        return fail(DL_ERR_GENERAL);
    clear();
    forgetPasswords();
    clearErrors();
    neverSaved = false;
    partiallyRead = false;
    seedRandom(static_cast<uint32_t>(std::time(nullptr)));
    folder = path.getFolder();
    fileName = path.getFileName();

    int code = DL_OK;
    if (path.equalsNoCase(DLString(kSamplePath))) {
        buildSampleData();
        // Built in memory, never read from a file: a save must ask for a name.
        neverSaved = true;
    } else {
        DLArchive reader(DLArchive::settingsOf(*this));
        // data.xml is parsed while a second thread reads and inflates it.
        int parsed = DL_OK;
        code = reader.open(path, [&](DLDataXmlStream& stream) {
            XmlDataParser parser(this);
            parsed = parser.parseArchive(stream);
        });
        // Stored attached files are read from the file read here from now
        // on, whatever is put under its name later (none when it failed).
        archiveFile.reset(reader.duplicateOpenFile());
        if (code != DL_OK) {
            // The block failed its checks: nothing read from it stays, as
            // when it is checked whole before anything is parsed.
            clear();
            forgetPasswords();
            clearErrors();
            folder = path.getFolder();
            fileName = path.getFileName();
        } else if (parsed != DL_OK) {
            // A data.xml that does not read is a damaged archive: 47, as any
            // other failed read of the archive file.
            code = DL_ERR_READ;
        }
        // The reader may stop with change tracking switched off.
        trackModifications = true;
        if (code == DL_OK)
            code = checkConsistency();
        if (code == DL_OK) {
            std::vector<int> ids;
            for (const auto& file : fileList)
                ids.push_back(file->getId());
            std::vector<DLArchiveRecord> records;
            code = reader.readFileIndex(ids, records);
            // The records before a damaged or missing one still say where
            // their files are: those files stay readable (and can be saved
            // elsewhere); the others have no data offset.
            for (size_t i = 0; i < records.size() && i < fileList.size(); ++i) {
                if (records[i].dataOffset > 0) {
                    DLArchive::applyRecord(records[i], *fileList[i]);
                    fileList[i]->storedEncryption = fileList[i]->encrypted;
                }
            }
        }
        if (code != DL_OK) {
            fail(code);
            partiallyRead = itemList.size() + categoryList.size() + formList.size() + fileList.size() > 0;
        }
        validateItems();
        // The store lets go of its last block: every block goes with the
        // last cipher text in it (unlocking gives them up).
        cipherStore.clear();
        if (!isAnythingEncrypted()) {
            checkRecord.wipe();
            checkRecord.release();
        }
        if (code == DL_OK)
            removeLeftoverTempFiles(folder, fileName);
    }
    trackModifications = true;
    modified = false;
    // The items are the file's, in its order, only when all of it was read.
    itemsInFileOrder = code == DL_OK && !neverSaved;
    return code;
}

int DataLib::validateItems() {
    for (const auto& item : itemList)
        validateItem(item.get());
    return DL_OK;
}

int DataLib::validateItem(Item* item) {
    if (!item)
        return fail(DL_ERR_NO_ITEMS);
    if (item->getLockState() == Item::LOCK_LOCKED)
        return DL_ERR_ITEM_LOCKED;
    Form* form = itemForm(item->getFormId());
    if (!form)
        return fail(DL_ERR_GENERAL, DLString(u"Item has no form!"));
    // Values of fields deleted while the item was locked; while the forms are
    // edited a cancel may bring the field back, and the commit drops them.
    if (!formsEditActive) {
        try {
            item->dropValuesOutside(*form);
        } catch (const std::bad_alloc&) {
            return fail(DL_ERR_NO_MEMORY);
        }
    }
    item->restorePictureNames();
    for (int i = 0; i < form->getFieldCount(); ++i) {
        const Field* field = form->getFieldAt(i);
        if (field->getType() != 5)
            continue;
        FieldValue* value = item->findFieldValue(field->getId());
        if (!value)
            continue;
        value->setFileId(value->getValue().toInt(10));
        if (value->getFileId() == 0)
            continue;
        if (const File* file = lookupFile(value->getFileId())) {
            // A record without a name of its own leaves the shown text alone.
            if (!file->getName().isEmpty())
                value->setValue(file->getName());
        } else {
            fail(DL_ERR_GENERAL, DLString(u"No file found for item field!"));
            // An item deciphered while the forms are edited is read with the
            // edited types: a cancel of the edit puts its text back.
            if (formsEditActive)
                noteValueEmptied(item->getId(), field->getId(), value->getValue());
            value->setValue(DLString());
            value->setFileId(0);
            item->valuesChanged();
        }
    }
    return DL_OK;
}

int DataLib::save(const DLString& targetFolder, const DLString& targetFileName) {
    bool sourceUnsound = false;
    const int code = saveOnce(targetFolder, targetFileName, sourceUnsound);
    if (!sourceUnsound)
        return code;
    // The file the kept cipher texts were read from did not read back sound
    // (changed or damaged since): nothing was replaced. Its texts are
    // forgotten and the items enciphered anew from their values; none is
    // taken from it again (a locked archive is unlocked for a save).
    forgetKeptTextsInFile();
    itemsInFileOrder = false;
    return saveOnce(targetFolder, targetFileName, sourceUnsound);
}

int DataLib::saveOnce(const DLString& targetFolder, const DLString& targetFileName, bool& sourceUnsound) {
    sourceUnsound = false;
    if (saveInProgress)
        return fail(DL_ERR_GENERAL);
    // Before the count of changes: protecting is part of this save.
    protectItemsOfProtectedCategories();
    const uint64_t changesBefore = changeCount;
    // Items marked for locking are never written in the clear: without the
    // password the caller must ask for it first.
    if (!hasPassword()) {
        for (const auto& item : itemList) {
            if (item->getLockState() == Item::LOCK_PENDING)
                return fail(DL_ERR_PASSWORD);
        }
    }

    int code = DL_OK;
    const bool enciphers = isAnythingEncrypted() && hasPassword();
    const bool wasLocked = enciphers && hasLockedItems();
    // Deciphering puts each item back through the records' own update, so
    // it runs before the busy flag is set.
    // An item whose cipher text cannot be deciphered stays locked and is
    // written as it was read; it does not keep everything else from a save.
    if (wasLocked && (code = decryptItems()) != DL_OK && hasLockedItems())
        return fail(code);
    // The progress callback runs while items are enciphered and the writer
    // lets timers run between chunks; nothing they reach may change, lock or
    // save the archive until the new file is in place.
    ScopedSet<bool> busy(saveInProgress, true);
    if (enciphers) {
        checkFiles(false);
        // Marked items are written as their kept cipher texts, made current
        // here: an item that did not change since it was deciphered or last
        // saved is not enciphered again, and an unlocked archive stays
        // unlocked without deciphering anything after the write.
        if ((code = encipherMarkedKept()) != DL_OK) {
            // Marked items are never written in the clear: nothing is saved.
            const DLString why = getErrorCount() > 0 ? getError(getErrorCount() - 1).description : DLString();
            if (wasLocked)
                lockKept();
            return fail(code, why);
        }
    } else {
        checkFiles(true);
    }
    PlatformMessagePump::pump();

    std::vector<DLArchiveEntry> entries;
    bool readsCurrentFile = false;
    const bool keyHeld = !password.isEmpty() || !newPassword.isEmpty();
    // The first failure of the file's making; a text that does not read back
    // is reported before it.
    int writeCode = DL_OK;
    for (const auto& file : fileList) {
        entries.push_back(DLArchive::entryOf(*file));
        readsCurrentFile = readsCurrentFile || file->state == File::STATE_STORED;
        // A record that must be enciphered anew needs the password: ask for
        // it before anything is written.
        const bool rewrite =
            file->state == File::STATE_NEW ||
            (file->state == File::STATE_STORED && ((file->encrypted == 0) != (file->storedEncryption == 0) ||
                                                   passwordChanged || filesNeedReencoding || neverSaved));
        if (!keyHeld && rewrite && file->encrypted != 0)
            writeCode = DL_ERR_PASSWORD;
    }
    std::vector<DLArchiveRecord> written;
    {
        DLArchive writer(DLArchive::settingsOf(*this));
        // Stored records are read through the descriptor of the file they
        // were indexed in; only without one must a file be at the path.
        if (writeCode == DL_OK && !neverSaved && readsCurrentFile && !archiveFile.isOpen())
            writeCode = writer.checkExists(folder, fileName);
        if (writeCode == DL_OK && (writeCode = writer.setPath(targetFolder, targetFileName)) == DL_OK &&
            (writeCode = writer.createTempFile()) == DL_OK)
            writeCode = writer.writeHead();

        // The text is built a piece at a time and never held whole: a second
        // thread deflates each piece into the new file while this one reads the
        // text back (the quick pass of the check). When that pass is not sure,
        // the full one runs on the text built again. The new file takes the old
        // one's place only after both the check and the writing succeeded.
        DLBackgroundDeflater deflater(DLArchiveFormat::kXmlLevel, kDataXmlPiece);
        const bool writing = writeCode == DL_OK;
        if (writing)
            writer.startData(deflater);
        // Kept cipher texts held in the old file are read from it as the
        // items are written.
        std::unique_ptr<DLSourceTexts> source;
        if (anyKeptInFile()) {
            source = std::make_unique<DLSourceTexts>(DLArchive::settingsOf(*this));
            source->start();
        }
        keptSourceFailure = DL_OK;
        ScopedSet<DLSourceTexts*> scope(keptSource, source.get());
        DataXmlPieces pieces(*this, kDataXmlPiece);
        DataXmlFeed feed(pieces, writing ? &deflater : nullptr);
        const bool quicklySure = !checkReadBackOnSave || readsBackQuickly(&DataXmlFeed::next, &feed);
        feed.takeRest();
        // The texts read from the old file count only when all of it read
        // back sound.
        if (source && source->finish() != DL_OK)
            sourceUnsound = true;
        if (writing) {
            deflater.finish();
            writeCode = writer.finishData(deflater);
        }
        int readBack = DL_OK;
        if (sourceUnsound)
            readBack = DL_ERR_READ;
        else if (keptSourceFailure != DL_OK)
            readBack = fail(keptSourceFailure);
        // Never replace an archive with one that would not open as it is now.
        else if (!quicklySure)
            readBack = checkReadBackFully(buildDataXml());
        if (wasLocked)
            lockKept(); // a locked archive stays locked
        if (readBack != DL_OK)
            return readBack;
        if (feed.built() == 0)
            return fail(DL_ERR_GENERAL);
        if (writeCode == DL_OK)
            writeCode = writer.writeFiles(entries, written);
        if (writeCode == DL_OK)
            writeCode = writer.commit();
        if (writeCode != DL_OK)
            return fail(writeCode);
        // The records' offsets are the new file's from here on: so is the
        // file they are read from (by its path when no descriptor was had).
        archiveFile.reset(writer.releaseWrittenFile());
    }
    // So are the kept cipher texts: each stands in it at its item's place.
    keepKeptTextsInFile();

    // The new file is in place: only now do the records take its state.
    std::unordered_set<int> erased;
    for (const auto& file : fileList) {
        if (file->state == File::STATE_DELETED)
            erased.insert(file->getId());
    }
    std::erase_if(fileList, [](const auto& file) { return file->state == File::STATE_DELETED; });
    invalidateFileIndex();
    if (!erased.empty()) {
        // A value that names a record no longer there is written empty from
        // now on: a cipher text kept with the record's id is stale.
        std::vector<int> ids;
        for (const auto& item : itemList) {
            ids.clear();
            item->collectFileIds(ids);
            if (std::any_of(ids.begin(), ids.end(), [&](int id) { return erased.count(id) != 0; }))
                item->valuesChanged();
        }
    }
    for (const auto& file : fileList)
        file->storedEncryption = file->encrypted;
    for (const DLArchiveRecord& record : written) {
        if (File* file = lookupFile(record.id))
            DLArchive::applyRecord(record, *file);
    }
    folder = targetFolder;
    fileName = targetFileName;
    removeLeftoverTempFiles(folder, fileName);
    if (!password.isEmpty())
        storedPassword = password;
    else if (!newPassword.isEmpty())
        storedPassword = newPassword;
    neverSaved = false;
    partiallyRead = false;
    if (changeCount == changesBefore)
        modified = false;
    return DL_OK;
}

void DataLib::protectItemsOfProtectedCategories() {
    for (const auto& item : itemList) {
        if (item->getLockState() != Item::LOCK_PLAIN)
            continue;
        const Category* category = findCategory(item->getCategoryId());
        if (category && category->getEncrypted() != Category::ENCRYPTED_NO)
            item->setEncrypted(Item::LOCK_PENDING);
    }
}

int DataLib::saveCurrent() {
    // A partly read archive is never saved over the file it came from.
    if (partiallyRead)
        return fail(DL_ERR_GENERAL);
    // The sample archive has no file of its own: it is saved with save as.
    if (folder.isEmpty() && fileName.equalsNoCase(DLString(kSamplePath)))
        return fail(DL_ERR_GENERAL, DLString(u"The sample archive must be saved under a name"));
    return save(folder, fileName);
}

int DataLib::saveAs(const DLString& path) {
    // Nor under another name of that file (a save as that picks it again).
    if (partiallyRead) {
        std::error_code ec;
        const auto read = PlatformFile::toPath(DLArchive::joinPath(folder, fileName).toUtf8());
        const auto target = PlatformFile::toPath(path.toUtf8());
        if (std::filesystem::exists(target, ec) && std::filesystem::equivalent(read, target, ec) && !ec)
            return fail(DL_ERR_GENERAL,
                        DLString(u"A partly read archive is never saved over the file it came from"));
    }
    return save(path.getFolder(), path.getFileName());
}

std::vector<int> DataLib::unreadFileIds() const {
    std::vector<int> ids;
    if (!partiallyRead)
        return ids;
    for (const auto& file : fileList) {
        // Never indexed (state 0), or indexed without an offset.
        if (file->state != File::STATE_NEW && file->state != File::STATE_DELETED && file->dataOffset <= 0)
            ids.push_back(file->getId());
    }
    return ids;
}

int DataLib::leaveOutUnreadFiles() {
    if (saveInProgress)
        return fail(DL_ERR_GENERAL);
    const std::vector<int> left = unreadFileIds();
    if (left.empty())
        return DL_OK;
    const std::unordered_set<int> gone(left.begin(), left.end());
    const auto drop = [&](Form& owner) {
        if (gone.count(owner.getSoundId()) != 0)
            owner.setSound(0);
        if (gone.count(owner.getBackgroundImage()) != 0)
            owner.setBackgroundImage(0);
    };
    for (const auto& form : formList)
        drop(*form);
    for (const auto& item : itemList) {
        for (int id : left)
            item->removeFile(id);
        // A locked item's values are cipher text: a picture value that names
        // a file no longer there is emptied when the item is deciphered.
        if (item->getLockState() == Item::LOCK_LOCKED)
            continue;
        drop(*item);
        const DLArray<FieldValue*> values = item->getFieldValues();
        for (int i = 0; i < values.getCount(); ++i) {
            FieldValue* value = values[i];
            if (gone.count(value->getFileId()) != 0) {
                value->setValue(DLString());
                value->setFileId(0);
                item->valuesChanged();
            }
        }
    }
    for (int id : left)
        lookupFile(id)->state = File::STATE_DELETED;
    setModified();
    return DL_OK;
}
