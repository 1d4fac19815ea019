// Locking one item: its plain XML, compressed (zlib level 6), enciphered
// (AES-256-CBC, the archive's key rule, zero vector, PKCS#7) and held as
// those bytes, which data.xml carries as Base64 text. No salt and no random
// value: the same item and password always give the same cipher text.
#include "DLCrypt.h"
#include "DLItemDecipherer.h"
#include "DataLib.h"
#include "Item.h"
#include "XmlDataParser.h"

#include <cstring>

namespace {

bool sameBytes(const DLGrowableBuffer& a, const DLBuffer& b) {
    return a.getSize() == b.getSize() &&
           (a.getSize() == 0 || std::memcmp(a.getData(), b.getData(), static_cast<size_t>(a.getSize())) == 0);
}

// 0 when the cipher bytes decipher and inflate to exactly the plain XML
// that was enciphered; else 27. The bytes are what decrypt() reads, so the
// item reads back as the writer's own document of it would.
int checkCipherText(const DLBuffer& cipher, int originalSize, const DLString& password,
                    const DLGrowableBuffer& plain) {
    DLCrypt crypt;
    DLBuffer compressed;
    DLBuffer text;
    int code = crypt.decrypt(password, cipher, compressed);
    if (code == 0)
        code = crypt.uncompressBuffer(compressed, text, originalSize);
    compressed.wipe();
    const bool same = code == 0 && sameBytes(plain, text);
    text.wipe();
    return same ? 0 : DL_ERR_ENCRYPT;
}

bool sameLook(const FormLook& a, const FormLook& b) {
    return a.sound == b.sound && a.placement == b.placement && a.backgroundColor == b.backgroundColor &&
           a.backgroundImage == b.backgroundImage && a.fieldDisplay == b.fieldDisplay &&
           a.nameFont == b.nameFont && a.valueFont == b.valueFont;
}

} // namespace

bool Item::keptFor(const DLString& password) const {
    return m_lockState == LOCK_PENDING && m_keptTag != 0 && m_owner &&
           m_owner->keptCipherCurrent(m_keptTag) && password.equals(m_owner->password);
}

bool Item::writesCipherText() const {
    return m_lockState == LOCK_LOCKED || (m_lockState == LOCK_PENDING && m_keptTag != 0 && m_owner &&
                                          m_owner->keptCipherCurrent(m_keptTag));
}

void Item::valuesChanged() {
    if (m_lockState == LOCK_LOCKED)
        return; // the cipher text is all the item holds
    m_keptTag = 0;
    m_cipherText.release();
}

int Item::makeCipherText(const DLString& password) {
    DLGrowableBuffer plain = buildPlainXml();
    DLCrypt crypt;
    DLBuffer compressed;
    int code = crypt.compressXml(plain, compressed, 6);
    if (code != 0) {
        plain.wipe();
        return code; // recorded by the conversion service
    }
    // Held as the cipher bytes: data.xml gets their Base64 text.
    DLBuffer cipher;
    code = crypt.encrypt(password, compressed, cipher);
    compressed.wipe();
    // The values are given up only when the cipher text gives back exactly
    // the bytes enciphered.
    if (code == 0)
        code = checkCipherText(cipher, plain.getSize(), password, plain);
    const int size = plain.getSize();
    plain.wipe();
    if (code != 0)
        return code;
    m_cipherText = DLCipherText::fromBytes(cipher);
    m_originalSize = size;
    return 0;
}

int Item::encrypt(const DLString& password) {
    if (!m_owner)
        return fail(DL_ERR_NO_OWNER);
    if (m_lockState == LOCK_LOCKED)
        return 0;
    // A kept text held in the file is read back first (with every other
    // one: the file is read front to back once).
    if (keptFor(password) && m_cipherText.isInSource())
        m_owner->fetchKeptTexts();
    if (!keptFor(password) || m_cipherText.isInSource()) {
        const int code = makeCipherText(password);
        if (code != 0)
            return fail(code);
    }
    m_lockState = LOCK_LOCKED;
    clearFieldValues();
    m_keptTag = 0; // locked: no kept text, and not found unreadable
    return 0;
}

void Item::takeKeptBytes(DLCipherText bytes) {
    if (m_cipherText.isInSource())
        m_cipherText = std::move(bytes);
}

void Item::keepCipherTextInFile(uint32_t place) {
    if (m_lockState != LOCK_PENDING || !writesCipherText() || !m_cipherText.holdsBytes())
        return;
    DLCipherText held = m_cipherText.isInSource()
                            ? m_cipherText.atPlace(place)
                            : DLCipherText::inSource(m_cipherText.getData(), m_cipherText.getSize(), place);
    if (!held.isEmpty())
        m_cipherText = std::move(held);
}

bool Item::isUnreadable() const {
    return m_lockState == LOCK_LOCKED && m_keptTag != 0 && m_owner && m_owner->keptCipherCurrent(m_keptTag);
}

int Item::encipherKept(const DLString& password) {
    if (!m_owner)
        return fail(DL_ERR_NO_OWNER);
    if (m_lockState != LOCK_PENDING || keptFor(password))
        return 0;
    const int code = makeCipherText(password);
    if (code != 0) {
        valuesChanged();
        return fail(code);
    }
    m_keptTag = m_owner->keptCipherTag(password);
    return 0;
}

int Item::decrypt(const DLString& password) {
    if (!m_owner)
        return fail(DL_ERR_NO_OWNER);
    std::vector<DLItemDecipherer::Job> job(1);
    job[0].cipherText = m_cipherText;
    job[0].originalSize = m_originalSize;
    DLItemDecipherer bytes(password, std::move(job), 0);
    XmlDataParser reader(m_owner);
    return decrypt(password, bytes, 0, reader);
}

int Item::decrypt(const DLString& password, DLItemDecipherer& bytes, size_t index, XmlDataParser& reader,
                  int64_t place) {
    if (!m_owner) {
        bytes.release(index); // the jobs after it are released in order
        return fail(DL_ERR_NO_OWNER);
    }
    const DLCipherText cipher = m_cipherText;
    const unsigned char* text = nullptr;
    int inflated = 0;
    std::unique_ptr<Item> read;
    int code = bytes.take(index, &text, &inflated, &read);
    if (code != 0) {
        bytes.release(index);
        return failDeciphering(code, password);
    }
    if (read) {
        // Read without an archive, it has a look of its own: an item that
        // looks as new ones do shares the archive's look again.
        if (sameLook(read->m_look.get(), m_owner->defaultLook.get()))
            read->m_look = m_owner->defaultLook;
        code = reader.installItem(*read, this);
    } else // without the LF after </item>
        code = reader.parseItemText(text, inflated > 0 ? inflated - 1 : 0, this);
    bytes.release(index, std::move(read));
    if (code == 0 && m_lockState == LOCK_PENDING && !password.isEmpty() &&
        password.equals(m_owner->password)) {
        // The values are what the cipher text holds: under the archive's
        // password it stays as their locked form until something changes.
        m_cipherText = cipher;
        // Held in the file it was read from, where a save or a lock finds it.
        if (place >= 0 && place <= INT64_C(0xffffffff) && cipher.holdsBytes()) {
            DLCipherText held =
                DLCipherText::inSource(cipher.getData(), cipher.getSize(), static_cast<uint32_t>(place));
            if (!held.isEmpty())
                m_cipherText = std::move(held);
        }
        m_originalSize = inflated;
        m_keptTag = m_owner->keptCipherTag(password);
    }
    m_owner->validateItem(this); // image values back to their file records
    if (code != 0)
        return failDeciphering(code, password);
    return 0;
}

int Item::failDeciphering(int code, const DLString& password) {
    // Still locked under the archive's own password: the cipher text itself
    // is damaged. The item stays locked with the text as it was read.
    if (m_lockState == LOCK_LOCKED && !password.isEmpty() && password.equals(m_owner->password))
        m_keptTag = m_owner->keptCipherTag(password);
    return fail(code);
}
