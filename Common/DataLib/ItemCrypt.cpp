// Locking one item: its plain XML, compressed (zlib level 6), enciphered
// (AES-256-CBC, the archive's key rule, zero vector, PKCS#7) and held as
// Base64 text. No salt and no random value: the same item and password always
// give the same cipher text.
#include "DLCrypt.h"
#include "DataLib.h"
#include "Item.h"
#include "XmlDataParser.h"

#include <cstring>

namespace {

bool sameBytes(const DLGrowableBuffer& a, const DLBuffer& b) {
    return a.getSize() == b.getSize() &&
           (a.getSize() == 0 || std::memcmp(a.getData(), b.getData(), static_cast<size_t>(a.getSize())) == 0);
}

// 0 when the item's new cipher text deciphers and inflates to exactly the
// plain XML that was enciphered; else 27. The bytes are what decrypt() reads,
// so the item reads back as the writer's own document of it would.
int checkCipherText(const Item& item, const DLString& password, const DLGrowableBuffer& plain) {
    DLCrypt crypt;
    DLBuffer compressed;
    DLBuffer text;
    int code = crypt.decryptFromBase64(password, item.getCipherText(), compressed);
    if (code == 0)
        code = crypt.uncompressBuffer(compressed, text, item.getOriginalSize());
    compressed.wipe();
    const bool same = code == 0 && sameBytes(plain, text);
    text.wipe();
    return same ? 0 : DL_ERR_ENCRYPT;
}

} // namespace

int Item::encrypt(const DLString& password) {
    if (!m_owner)
        return fail(DL_ERR_NO_OWNER);
    if (m_lockState == LOCK_LOCKED)
        return 0;

    DLGrowableBuffer plain = buildPlainXml();
    DLCrypt crypt;
    DLBuffer compressed;
    int code = crypt.compressXml(plain, compressed, 6);
    if (code != 0) {
        plain.wipe();
        return code; // recorded by the conversion service
    }

    const int oldOriginalSize = m_originalSize;
    const DLBuffer oldCipherText = m_cipherText;
    m_originalSize = plain.getSize();
    code = crypt.encryptToBase64(password, compressed, m_cipherText);
    compressed.wipe();
    if (code == 0) {
        // The values are given up only when the cipher text gives back
        // exactly the bytes enciphered.
        code = checkCipherText(*this, password, plain);
    }
    plain.wipe();
    if (code != 0) {
        m_originalSize = oldOriginalSize;
        m_cipherText = oldCipherText;
        return fail(code);
    }

    m_lockState = LOCK_LOCKED;
    clearFieldValues();
    return 0;
}

int Item::decrypt(const DLString& password) {
    if (!m_owner)
        return fail(DL_ERR_NO_OWNER);
    DLCrypt crypt;
    DLBuffer compressed;
    int code = crypt.decryptFromBase64(password, m_cipherText, compressed);
    if (code != 0)
        return fail(code);
    // The conversion service never allocates more than the compressed bytes
    // can inflate to, whatever originalSize the document claims.
    DLBuffer text;
    code = crypt.uncompressBuffer(compressed, text, m_originalSize);
    compressed.wipe();
    if (code != 0)
        return fail(code);
    if (text.getSize() > 0)
        text.resize(text.getSize() - 1); // the LF after </item>

    {
        XmlDataParser parser(m_owner);
        code = parser.parseItemData(&text, this);
    }
    text.wipe();
    m_owner->validateItem(this); // image values back to their file records
    if (code != 0)
        return fail(code);
    return 0;
}
