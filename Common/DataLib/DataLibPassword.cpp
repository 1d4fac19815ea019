// The archive password: check record, unlocking, locking, changing.
#include "DLBase64.h"
#include "DLCrypt.h"
#include "DLItemDecipherer.h"
#include "DLSourceTexts.h"
#include "DataLib.h"
#include "PlatformSecure.h"
#include "XmlDataParser.h"

#include <vector>

namespace {
// Whether the check record deciphers with pw to pw's own plain bytes.
bool checkRecordAccepts(const DLBuffer& record, const DLString& pw) {
    DLCrypt crypt;
    DLBuffer plain;
    if (crypt.decryptFromBase64(pw, record, plain) != DL_OK)
        return false;
    DLBuffer expected(pw);
    const bool same =
        plain.getSize() == expected.getSize() &&
        PlatformSecure::equal(plain.getData(), expected.getData(), static_cast<size_t>(plain.getSize()));
    plain.wipe();
    expected.wipe();
    return same;
}

// Reports a loop over many items to the progress callback (percent of the
// items done, no file name), at most once per percent: deciphering or
// enciphering thousands of items takes long enough that the application
// wants to repaint and move its progress bar meanwhile.
class ItemProgress {
public:
    ItemProgress(DLProgressCallback callback, void* context, size_t total)
        : callback(total > 0 ? callback : nullptr), context(context), total(total) {}
    void step() {
        if (!callback)
            return;
        ++done;
        const int percent = static_cast<int>(done * 100 / total);
        if (percent != last) {
            last = percent;
            callback(context, percent, DLString());
        }
    }

private:
    DLProgressCallback callback;
    void* context;
    size_t total, done = 0;
    int last = -1;
};

template <class List> size_t countInState(const List& items, int state) {
    size_t n = 0;
    for (const auto& item : items)
        n += item->getLockState() == state ? 1 : 0;
    return n;
}

// Exact, constant-time comparison of two passwords.
bool samePassword(const DLString& a, const DLString& b) {
    if (a.getLength() != b.getLength())
        return false;
    return PlatformSecure::equal(a.getString(), b.getString(),
                                 static_cast<size_t>(a.getLength()) * sizeof(char16_t));
}
} // namespace

int DataLib::verifyPassword(const DLString& pw) {
    if (pw.isEmpty())
        return fail(DL_ERR_PASSWORD);
    if (checkRecord.isEmpty())
        return DL_ERR_NO_CHECK_RECORD;
    if (!checkRecordAccepts(checkRecord, pw))
        return DL_ERR_PASSWORD;
    passwordHash = pw.getHash();
    return DL_OK;
}

int DataLib::unlock(const DLString& pw) {
    if (saveInProgress)
        return fail(DL_ERR_GENERAL);
    if (!isAnythingEncrypted()) {
        // Nothing protected: whatever password comes is the archive's from
        // now on, and one kept from an earlier change is no longer it.
        password = DLString();
        newPassword = DLString();
        passwordHash = 0;
        passwordChanged = false;
        checkRecord.wipe();
        checkRecord.release();
        if (hasEncryptedFiles())
            filesNeedReencoding = true;
    }
    if (hasPassword())
        return fail(DL_ERR_PASSWORD_SET);
    if (pw.isEmpty())
        return fail(DL_ERR_PASSWORD);
    // Whenever the archive has a check record, the password must match it:
    // otherwise a mistyped password would be taken and its files enciphered
    // under a key that differs from the one of the stored chunks.
    if (!checkRecord.isEmpty() || hasLockedItems()) {
        if (verifyPassword(pw) != DL_OK)
            return fail(DL_ERR_PASSWORD);
    } else {
        passwordHash = pw.getHash();
    }
    password = pw.toSecret();
    if (neverSaved || checkRecord.isEmpty())
        checkRecord = getPasswordCheckData();
    if (!storedPasswordKnown) {
        storedPassword = password;
        storedPasswordKnown = true;
    }
    return DL_OK;
}

int DataLib::decryptItems() {
    if (saveInProgress)
        return fail(DL_ERR_GENERAL);
    if (hasLockedItems() && password.isEmpty())
        return fail(DL_ERR_PASSWORD);
    // Carry on past an item that fails, so one damaged item does not keep the
    // others locked; the first failure is reported.
    int first = DL_OK;
    // An item already found unreadable under this password is not tried
    // again: it stays locked, as it was read.
    const auto toDecipher = [](const Item& item) {
        return item.getLockState() == Item::LOCK_LOCKED && !item.isUnreadable();
    };
    size_t count = 0;
    for (const auto& item : itemList)
        count += toDecipher(*item) ? 1 : 0;
    ItemProgress progress(progressCallback, progressContext, progressCallback ? count : 0);
    // The byte work of the items ahead runs on worker threads; reading the
    // values into the records stays here, item by item in order. The jobs
    // are handed over as the window moves (one cursor ahead of the other, over
    // items nothing else changes meanwhile), not listed all at once.
    auto ahead = itemList.begin();
    const auto nextLocked = [this, &toDecipher](auto& at) -> Item* {
        while (at != itemList.end() && !toDecipher(**at))
            ++at;
        return at != itemList.end() ? (at++)->get() : nullptr;
    };
    DLItemDecipherer bytes(
        password, count,
        [&](size_t) {
            const Item* item = nextLocked(ahead);
            return item ? DLItemDecipherer::Job{item->getCipherText(), item->getOriginalSize()}
                        : DLItemDecipherer::Job{};
        },
        DLItemDecipherer::workersFor(count));
    XmlDataParser reader(this);
    // Kept cipher texts stay in the file they were read from, where a save
    // or a lock reads them again: memory holds the values once.
    const bool inFile = itemsInFileOrder && !neverSaved;
    auto at = itemList.begin();
    for (size_t i = 0; i < count; ++i) {
        Item* item = nextLocked(at);
        if (!item)
            break;
        const int64_t place = inFile ? static_cast<int64_t>(at - itemList.begin()) - 1 : -1;
        const int code = item->decrypt(password, bytes, i, reader, place);
        if (code != DL_OK && first == DL_OK)
            first = code;
        progress.step();
    }
    return first == DL_OK ? DL_OK : fail(first);
}

int DataLib::encryptItemsMarked(std::vector<Item*>& enciphered) {
    return encipherEachMarked(false, &enciphered);
}

int DataLib::encipherMarkedKept() {
    return encipherEachMarked(true, nullptr);
}

int DataLib::encipherEachMarked(bool keepValues, std::vector<Item*>* enciphered) {
    // An item that cannot be enciphered stays plain and marked; the others
    // are enciphered all the same. The first failure is reported by name.
    int first = DL_OK;
    DLString firstName;
    ItemProgress progress(progressCallback, progressContext,
                          progressCallback ? countInState(itemList, Item::LOCK_PENDING) : 0);
    for (const auto& item : itemList) {
        if (item->getLockState() != Item::LOCK_PENDING)
            continue;
        if (password.isEmpty())
            return fail(DL_ERR_PASSWORD);
        const int code = keepValues ? item->encipherKept(password) : item->encrypt(password);
        if (code != DL_OK) {
            if (first == DL_OK) {
                first = code;
                firstName = item->getName();
            }
        } else if (enciphered) {
            enciphered->push_back(item.get());
        }
        progress.step();
    }
    if (first != DL_OK)
        return fail(first, DLString::format(u"Item \"%s\" could not be enciphered", firstName));
    return DL_OK;
}

void DataLib::lockKept() {
    // Chosen first: reading the kept texts back from the file may forget
    // some, which are then enciphered anew, and locked all the same.
    std::vector<Item*> kept;
    for (const auto& item : itemList) {
        if (item->getLockState() == Item::LOCK_PENDING && item->writesCipherText())
            kept.push_back(item.get());
    }
    for (Item* item : kept)
        item->encrypt(password);
}

namespace {
// The Base64 text's length for cipher bytes of this size.
size_t base64Length(int size) {
    return static_cast<size_t>(DLBase64::encodedSize(size)) - 1;
}

template <class List, class Fn> void forEachKeptInFile(const List& items, Fn fn) {
    for (const auto& item : items) {
        if (item->getLockState() == Item::LOCK_PENDING && item->getCipherText().isInSource())
            fn(*item);
    }
}
} // namespace

bool DataLib::anyKeptInFile() const {
    bool any = false;
    forEachKeptInFile(itemList, [&](const Item&) { any = true; });
    return any;
}

DLCipherText DataLib::keptTextFrom(DLSourceTexts* source, const Item& item) {
    const DLCipherText& kept = item.getCipherText();
    if (!source || !kept.isInSource())
        return {};
    try {
        if (!source->find(kept.sourcePlace(), item.getId(), base64Length(kept.getSize()), keptSourceText))
            return {};
        DLCipherText bytes = DLCipherText::fromBase64(keptSourceText.data(), keptSourceText.size());
        if (bytes.holdsBytes() && kept.sourceMatches(bytes.getData(), bytes.getSize()))
            return bytes;
    } catch (const std::bad_alloc&) {
    }
    return {};
}

void DataLib::fetchKeptTexts() {
    if (!anyKeptInFile())
        return;
    std::vector<std::pair<Item*, DLCipherText>> fetched;
    {
        DLSourceTexts source(DLArchive::settingsOf(*this));
        if (source.start()) {
            forEachKeptInFile(itemList, [&](Item& item) {
                DLCipherText bytes = keptTextFrom(&source, item);
                if (!bytes.isEmpty())
                    fetched.emplace_back(&item, std::move(bytes));
            });
        }
        // Only a file that read back whole and sound vouches for its texts;
        // one that does not is not taken for the items' file any more.
        if (source.finish() != DL_OK) {
            fetched.clear();
            itemsInFileOrder = false;
        }
    }
    for (auto& [item, bytes] : fetched)
        item->takeKeptBytes(std::move(bytes));
    forgetKeptTextsInFile();
}

void DataLib::forgetKeptTextsInFile() {
    forEachKeptInFile(itemList, [](Item& item) { item.valuesChanged(); });
}

void DataLib::keepKeptTextsInFile() {
    for (size_t i = 0; i < itemList.size() && i <= 0xffffffffu; ++i)
        itemList[i]->keepCipherTextInFile(static_cast<uint32_t>(i));
    itemsInFileOrder = true;
}

uint64_t DataLib::keptCipherTag(const DLString& key) {
    if (keptCipherGeneration == 0 || !samePassword(key, keptCipherKey)) {
        keptCipherKey = key.toSecret();
        ++keptCipherGeneration;
    }
    return keptCipherGeneration;
}

bool DataLib::keptCipherCurrent(uint64_t tag) const {
    return tag != 0 && tag == keptCipherGeneration && !password.isEmpty() &&
           samePassword(password, keptCipherKey);
}

void DataLib::forgetKeptCipherKey() {
    keptCipherKey = DLString();
    ++keptCipherGeneration;
}

void DataLib::restoreEnciphered(const std::vector<Item*>& enciphered, const DLString& key) {
    for (Item* item : enciphered) {
        if (item->getLockState() == Item::LOCK_LOCKED)
            item->decrypt(key);
    }
}

int DataLib::encryptPendingItems(bool keepPassword) {
    if (saveInProgress)
        return fail(DL_ERR_GENERAL);
    bool anyEncrypted = false;
    for (const auto& item : itemList)
        anyEncrypted = anyEncrypted || item->getLockState() != Item::LOCK_PLAIN;
    std::vector<Item*> enciphered;
    // One item that fails does not keep the others in the clear.
    const int code = encryptItemsMarked(enciphered);
    if (!keepPassword && anyEncrypted) {
        password = DLString();
        forgetKeptCipherKey();
        passwordHash = 0;
        passwordChanged = false;
        PlatformSecure::wipeStack(); // the round keys of the enciphering just done
    }
    return code;
}

int DataLib::changePassword(const DLString& oldPw, const DLString& newPw) {
    if (saveInProgress)
        return fail(DL_ERR_GENERAL);
    if (oldPw.isEmpty() || newPw.isEmpty())
        return fail(DL_ERR_PASSWORD);
    // An item that cannot be deciphered keeps its text under the old key,
    // which a new password would leave no way to read.
    for (const auto& item : itemList) {
        if (item->isUnreadable())
            return fail(DL_ERR_DECRYPT,
                        DLString::format(u"Item \"%s\" could not be deciphered", item->getName()));
    }
    // The old password is checked exactly: against the held password, or
    // against the check record when none is held (never by its hash alone).
    if (hasPassword()) {
        if (!samePassword(oldPw, password))
            return fail(DL_ERR_PASSWORD);
    } else if (verifyPassword(oldPw) != DL_OK) {
        return fail(DL_ERR_PASSWORD);
    }

    // What a failure must restore.
    const DLString heldBefore = password;
    const uint32_t hashBefore = passwordHash;
    const DLBuffer recordBefore = checkRecord;
    const bool changedBefore = passwordChanged, reencodeBefore = filesNeedReencoding;
    const DLString newBefore = newPassword;
    const bool storedKnownBefore = storedPasswordKnown;
    const DLString storedBefore = storedPassword;

    const DLString oldSecret = oldPw.toSecret(), newSecret = newPw.toSecret();
    if (!storedPasswordKnown) {
        storedPassword = oldSecret;
        storedPasswordKnown = true;
    }
    std::vector<Item*> wereLocked;
    for (const auto& item : itemList) {
        if (item->getLockState() == Item::LOCK_LOCKED)
            wereLocked.push_back(item.get());
    }
    password = oldSecret;
    auto rollBack = [&](int code) {
        // Items that were locked are locked again under the old password.
        for (Item* item : wereLocked) {
            if (item->getLockState() == Item::LOCK_PENDING)
                item->encrypt(oldPw);
        }
        password = heldBefore;
        passwordHash = hashBefore;
        checkRecord = recordBefore;
        passwordChanged = changedBefore;
        filesNeedReencoding = reencodeBefore;
        newPassword = newBefore;
        storedPasswordKnown = storedKnownBefore;
        storedPassword = storedBefore;
        return code;
    };
    // The next save encodes every stored attached file anew under the new
    // password (with the password held, or once any is enciphered): one that
    // no longer reads back from the archive file would fail every save.
    // Only the records that save writes count: one that nothing refers to
    // any more goes with it.
    if (wereLocked.empty() || hasEncryptedFiles()) {
        std::vector<int> written;
        checkFiles(!(isAnythingEncrypted() && wereLocked.empty()), &written);
        if (const int code = checkFilesReadable(written); code != DL_OK)
            return rollBack(code);
    }
    if (!wereLocked.empty()) {
        const int code = decryptItems();
        if (code != DL_OK)
            return rollBack(fail(code));
    }
    password = newSecret;
    passwordHash = newPw.getHash();
    passwordChanged = true;
    // The writer enciphers files with the kept password while locked: kept
    // from an earlier change it is the old one, so it goes or is this one.
    newPassword = DLString();
    if (hasEncryptedFiles()) {
        filesNeedReencoding = true;
        newPassword = newSecret;
    }
    checkRecord = getPasswordCheckData();
    if (!wereLocked.empty()) {
        std::vector<Item*> enciphered;
        const int code = encryptItemsMarked(enciphered);
        if (code != DL_OK) {
            restoreEnciphered(enciphered, newPw);
            return rollBack(code);
        }
        password = DLString();
        forgetKeptCipherKey();
        passwordHash = 0;
        passwordChanged = false;
    }
    setModified();
    return DL_OK;
}

DLBuffer DataLib::getPasswordCheckData() {
    if (password.isEmpty())
        return DLBuffer();
    DLCrypt crypt;
    DLBuffer plain(password), record;
    crypt.encryptToBase64(password, plain, record);
    plain.wipe();
    return record;
}

DLString DataLib::getPasswordCheckText() {
    // A record read from the file is written back unchanged while locked.
    if (password.isEmpty())
        return checkRecord.toUtf8String();
    return getPasswordCheckData().toUtf8String();
}

int DataLib::setPasswordCheck(const char* text) {
    if (!text || !*text)
        return DL_OK;
    const int n = static_cast<int>(std::char_traits<char>::length(text));
    checkRecord.setSize(n + 1);
    checkRecord.write(text, n, 0);
    checkRecord.getData()[n] = 0;
    return DL_OK;
}
