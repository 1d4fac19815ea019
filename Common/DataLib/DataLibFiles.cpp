// Attached files of the open archive: records made from disk files, their
// content from disk or from the archive file, export, pictures, and the check
// before a save that drops records nothing refers to.
#include "DLArchive.h"
#include "DataLib.h"
#include "ImageKit.h"
#include "KitImage.h"
#include "PlatformAtomicFile.h"
#include "PlatformFile.h"

#include <climits>
#include <ctime>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {
constexpr int kMaxWholeFile = 500000;
constexpr int kPiece = 50000;

bool samePathNoCase(const DLString& a, const DLString& b) {
    return a.equalsNoCase(b);
}

// Whether two paths name the same existing file (links and ".." resolved).
bool sameFile(const DLString& a, const DLString& b) {
    std::error_code ec;
    const auto pa = PlatformFile::toPath(a.toUtf8()), pb = PlatformFile::toPath(b.toUtf8());
    return std::filesystem::exists(pa, ec) && std::filesystem::exists(pb, ec) &&
           std::filesystem::equivalent(pa, pb, ec) && !ec;
}

// Copies a disk file through a temporary file renamed into place; 0 or 33/40/46.
int copyDiskFile(const std::string& source, const std::string& target) {
    FILE* in = PlatformFile::open(source, "rb");
    if (!in)
        return DL_ERR_OPEN_FILE;
    PlatformAtomicFile out;
    if (!out.create(target)) {
        std::fclose(in);
        return DL_ERR_OPEN_FILE;
    }
    std::vector<unsigned char> piece(kPiece);
    int code = DL_OK;
    for (;;) {
        const size_t got = std::fread(piece.data(), 1, piece.size(), in);
        if (got > 0 && !out.write(piece.data(), got)) {
            code = DL_ERR_WRITE;
            break;
        }
        if (got < piece.size()) {
            if (std::ferror(in))
                code = DL_ERR_READ;
            break;
        }
    }
    std::fclose(in);
    if (code == DL_OK && !out.commit())
        code = DL_ERR_WRITE;
    return code;
}
} // namespace

int DataLib::addFile(int itemId, int itemFieldId, const DLString& path, int type) {
    if (saveInProgress)
        return fail(DL_ERR_GENERAL);
    int64_t size = 0;
    if (!PlatformFile::fileSize(path.toUtf8(), size))
        return fail(DL_ERR_OPEN_FILE, path);
    if (type != File::TYPE_PICTURE && type != File::TYPE_OTHER)
        return fail(DL_ERR_BAD_TYPE);
    // Sizes are 32-bit in the archive format.
    if (size > INT_MAX)
        return fail(DL_ERR_FILE_TOO_LARGE);
    const int id = newId(type);
    if (id == 0)
        return fail(DL_ERR_BAD_ID);
    auto file = std::make_unique<File>();
    file->setId(id);
    file->originalName = path;
    // The name that the archive writes for the record and that reopens.
    file->setName(path.getFileName());
    file->itemID = itemId;
    file->type = type;
    file->state = File::STATE_NEW;
    file->itemFieldID = itemFieldId;
    file->plainSize = static_cast<int32_t>(size);
    file->dateCreated = static_cast<int32_t>(std::time(nullptr));
    fileList.push_back(std::move(file));
    setModified();
    return id;
}

int DataLib::addFileFromDisk(const DLString& path, int* err) {
    int code = DL_OK;
    int64_t size = 0;
    int id = 0;
    if (saveInProgress)
        code = fail(DL_ERR_GENERAL);
    else if (!PlatformFile::fileSize(path.toUtf8(), size))
        code = fail(DL_ERR_OPEN_FILE, path);
    else if (size > kMaxWholeFile)
        code = fail(DL_ERR_FILE_TOO_LARGE);
    else if ((id = newId(File::TYPE_OTHER)) == 0)
        code = fail(DL_ERR_BAD_ID);
    if (err)
        *err = code;
    if (code != DL_OK)
        return 0;
    auto file = std::make_unique<File>();
    file->setId(id);
    file->originalName = path;
    file->type = File::TYPE_OTHER;
    file->state = File::STATE_NEW;
    file->setName(path.getFileName());
    file->dateCreated = static_cast<int32_t>(std::time(nullptr));
    fileList.push_back(std::move(file));
    setModified();
    return id;
}

bool DataLib::isFileHiddenByLock(const File& file) const {
    if (file.itemID == 0)
        return false;
    const Item* item = itemById(file.itemID);
    return item && item->getLockState() == Item::LOCK_LOCKED;
}

DLBuffer DataLib::getFileData(int id, int* err) {
    int code = DL_OK;
    DLBuffer data;
    File* file = findFile(id, &code);
    if (file) {
        if (isFileHiddenByLock(*file)) {
            code = fail(DL_ERR_PASSWORD); // the archive must be unlocked first
        } else if (file->state == File::STATE_NEW) {
            int64_t size = 0;
            if (!PlatformFile::fileSize(file->originalName.toUtf8(), size)) {
                code = fail(DL_ERR_OPEN_FILE, file->originalName);
            } else if (size > kMaxWholeFile) {
                code = fail(DL_ERR_FILE_TOO_LARGE);
            } else if (FILE* in = PlatformFile::open(file->originalName.toUtf8(), "rb")) {
                code = data.appendFromFile(in, 0);
                std::fclose(in);
                if (code != DL_OK) {
                    data.release();
                    code = fail(code);
                }
            } else {
                fail(DL_ERR_OPEN_FILE, file->originalName);
                code = DL_ERR_NOT_FOUND;
            }
        } else if (file->state == File::STATE_STORED) {
            DLArchive reader(DLArchive::settingsOf(*this));
            data = reader.readFileData(DLArchive::entryOf(*file), code);
            if (code != DL_OK) {
                data.release();
                fail(code);
            }
        } else if (file->state == File::STATE_DELETED) {
            code = fail(DL_ERR_FILE_STATE);
        } else {
            code = DL_ERR_GENERAL;
        }
    }
    if (err)
        *err = code;
    return data;
}

int DataLib::exportFile(int id, const DLString& targetPath) {
    int code = DL_OK;
    File* file = findFile(id, &code);
    if (!file)
        return code;
    if (isFileHiddenByLock(*file))
        return fail(DL_ERR_PASSWORD);
    // Never write over the archive itself or over the file the content comes from.
    const DLString archivePath = DLArchive::joinPath(folder, fileName);
    if (sameFile(targetPath, archivePath) ||
        (file->state == File::STATE_NEW &&
         (samePathNoCase(targetPath, file->originalName) || sameFile(targetPath, file->originalName))))
        return fail(DL_ERR_EXPORT);
    switch (file->state) {
    case File::STATE_NEW:
        code = copyDiskFile(file->originalName.toUtf8(), targetPath.toUtf8());
        return code == DL_OK ? DL_OK : fail(code, code == DL_ERR_OPEN_FILE ? targetPath : DLString());
    case File::STATE_STORED: {
        DLArchive exporter(DLArchive::settingsOf(*this));
        code = exporter.exportFile(DLArchive::entryOf(*file), targetPath);
        return code == DL_OK ? DL_OK : fail(code);
    }
    case File::STATE_DELETED:
        return fail(DL_ERR_FILE_STATE);
    default:
        return fail(DL_ERR_GENERAL);
    }
}

KitImage* DataLib::getFileAsImage(int id, int* err) {
    int code = DL_OK;
    const DLBuffer data = getFileData(id, &code);
    std::unique_ptr<KitImage> image;
    if (code == DL_OK && ImageKit::decode(data.getData(), static_cast<size_t>(data.getSize()), image) != 0)
        code = DL_ERR_IMAGE_DECODE;
    if (err)
        *err = code;
    return code == DL_OK ? image.release() : nullptr;
}

int DataLib::looksEncryption(int fileId, bool anyLocked, int current) const {
    // An item's sound or background picture is enciphered with the item, so
    // an encrypted item never has its look stored in the clear; forms' and
    // plain items' looks are plain. While items are locked their references
    // may not be readable: a record no readable record claims keeps its state.
    int encrypted = -1;
    for (const auto& item : itemList) {
        if (item->getSoundId() != fileId && item->getBackgroundImage() != fileId)
            continue;
        const int lock = item->getLockState();
        if (lock == Item::LOCK_LOCKED || lock == Item::LOCK_PENDING)
            return 1;
        encrypted = 0;
    }
    for (const auto& form : formList) {
        if (form->getSoundId() == fileId || form->getBackgroundImage() == fileId)
            encrypted = 0;
    }
    if (encrypted < 0)
        return anyLocked ? current : 0;
    return encrypted;
}

int DataLib::checkFiles(bool keepEncrypted, std::vector<int>* written) {
    const bool anyLocked = holdsCipherTextOnly();
    const bool anythingEncrypted = isAnythingEncrypted();
    // Who refers to which record, in item order, from one pass over the items
    // and forms instead of asking every item about every record.
    std::unordered_map<int, std::vector<Item*>> referrersOf;
    std::vector<int> ids;
    for (const auto& item : itemList) {
        ids.clear();
        item->collectFileIds(ids);
        for (int id : ids)
            referrersOf[id].push_back(item.get());
    }
    std::unordered_set<int> formFiles;
    for (const auto& form : formList) {
        formFiles.insert(form->getBackgroundImage());
        formFiles.insert(form->getSoundId());
    }
    static const std::vector<Item*> kNobody;
    auto referrersTo = [&](int id) -> const std::vector<Item*>& {
        const auto it = referrersOf.find(id);
        return it == referrersOf.end() ? kNobody : it->second;
    };
    // Whether the save writes the record; it is dropped otherwise. With
    // `written` nothing changes: the ids of the records kept are listed.
    const auto keeps = [&](File* file) {
        const bool keepTest = keepEncrypted && file->encrypted != 0;
        auto drop = [&](const char16_t* why) {
            if (written)
                return false;
            file->state = File::STATE_DELETED;
            addError(DL_ERR_GENERAL, DLString(why), DLString("DataLibFiles.cpp"), __LINE__);
            return false;
        };
        const int id = file->getId();
        if (file->itemID == 0) {
            // A background picture or sound of a form or an item. While items
            // are locked their looks are cipher text: keep what cannot be seen.
            const bool referenced = id != 0 && (!referrersTo(id).empty() || formFiles.count(id) != 0);
            if (!referenced && !keepTest && !anyLocked)
                return drop(u"Form for file doesn't exist!");
            if (!written && (file->state == File::STATE_NEW || file->state == File::STATE_STORED))
                file->encrypted = looksEncryption(id, anyLocked, file->encrypted);
            return true;
        }
        // The items that refer to the record: its own and any copies sharing it.
        const std::vector<Item*>& referrers = referrersTo(id);
        Item* owner = itemById(file->itemID);
        if (!owner) {
            if (keepEncrypted && file->encrypted != 0 && anythingEncrypted)
                return true;
            if (referrers.empty())
                return drop(u"Item for file doesn't exist!");
            owner = referrers.front();
        }
        if (owner->getLockState() != Item::LOCK_LOCKED && !keepTest && referrers.empty()) {
            // The owner's values are readable and nothing refers to the record.
            const Field* field = nullptr;
            for (const auto& form : formList) {
                for (int i = 0; i < form->getFieldCount() && !field; ++i) {
                    if (form->getFieldAt(i)->getId() == file->itemFieldID)
                        field = form->getFieldAt(i);
                }
                if (field)
                    break;
            }
            return drop(field ? u"Item for file doesn't exist!" : u"Form for file doesn't exist!");
        }
        if (!written && (file->state == File::STATE_NEW || file->state == File::STATE_STORED)) {
            // Copies share records: a record that a plain item shows is
            // readable through it anyway, so it is enciphered only when every
            // item that refers to it is encrypted.
            int encrypted = 1;
            for (Item* item : referrers.empty() ? std::vector<Item*>{owner} : referrers) {
                if (item->getLockState() != Item::LOCK_LOCKED && item->getLockState() != Item::LOCK_PENDING)
                    encrypted = 0;
            }
            file->encrypted = encrypted;
        }
        return true;
    };
    for (const auto& owned : fileList) {
        if (owned->state != File::STATE_DELETED && keeps(owned.get()) && written)
            written->push_back(owned->getId());
    }
    return DL_OK;
}

int DataLib::checkFilesReadable(const std::vector<int>& ids) {
    std::vector<DLArchiveEntry> entries;
    for (const auto& file : fileList)
        file->unreadable = false;
    for (int id : ids) {
        const File* file = lookupFile(id);
        if (file && file->state == File::STATE_STORED)
            entries.push_back(DLArchive::entryOf(*file));
    }
    if (entries.empty())
        return DL_OK;
    DLArchive reader(DLArchive::settingsOf(*this));
    std::vector<int> unreadable;
    const int code = reader.checkReadable(entries, unreadable);
    if (unreadable.empty())
        return DL_OK;
    for (int id : unreadable)
        lookupFile(id)->unreadable = true;
    const File* first = lookupFile(unreadable.front());
    return fail(code, DLString::format(u"Attached file \"%s\" does not read back", first->getName()));
}

DLArray<int> DataLib::getUnreadableFileIds() const {
    DLArray<int> ids;
    for (const auto& file : fileList) {
        if (file->unreadable)
            ids.add(file->getId());
    }
    return ids;
}

std::vector<int> DataLib::filesSwitchedByProtection(const Item& item, bool protect) const {
    // A record the item no longer refers to follows the items that do (or
    // goes with the next save).
    std::vector<int> ids;
    item.collectFileIds(ids);
    const auto isProtected = [this](int itemId) {
        const Item* other = itemById(itemId);
        return other && other->holdsSecrets();
    };
    std::vector<int> switched;
    for (int id : ids) {
        const File* file = lookupFile(id);
        if (!file || file->state != File::STATE_STORED)
            continue;
        // As the save decides (checkFiles): an item's look is enciphered when
        // any item using it is protected, any other record only when every
        // item referring to it is.
        bool enciphered = protect;
        for (int other : getFileReferences(id)) {
            if (other == item.getId())
                continue;
            if (file->itemID == 0)
                enciphered = enciphered || isProtected(other);
            else
                enciphered = enciphered && isProtected(other);
        }
        if (enciphered != (file->storedEncryption != 0))
            switched.push_back(id);
    }
    return switched;
}

int DataLib::checkProtectionChange(int id, bool protect) {
    const Item* item = getIdType(id) == DLObject::KIND_ITEM ? itemById(id) : nullptr;
    const std::vector<int> switched =
        item ? filesSwitchedByProtection(*item, protect) : filesSwitchedByCategoryProtection(id, protect);
    return switched.empty() ? DL_OK : checkFilesReadable(switched);
}

std::vector<int> DataLib::filesSwitchedByCategoryProtection(int categoryId, bool protect) const {
    std::vector<int> categories;
    collectSubtree(categoryId, categories);
    const std::unordered_set<int> subtree(categories.begin(), categories.end());
    std::unordered_set<int> seen;
    std::vector<int> switched;
    for (const auto& item : itemList) {
        if (subtree.count(item->getCategoryId()) == 0 || item->holdsSecrets() == protect)
            continue;
        for (int id : filesSwitchedByProtection(*item, protect)) {
            if (seen.insert(id).second)
                switched.push_back(id);
        }
    }
    return switched;
}
