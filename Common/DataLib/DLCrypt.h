#pragma once
// The library's conversion service: the archive key made from the password,
// AES-256-CBC on buffers and chunks, Base64, zlib, and UTF-8 text.
// A small object built on the stack wherever one of these is needed.
#include "DLBuffer.h"
#include "DLErrorHolder.h"
#include "DLGrowableBuffer.h"
#include "DLInflate.h"
#include "DLString.h"

#include <cstdint>
#include <memory>

struct z_stream_s;

class DLCrypt : public DLErrorHolder {
public:
    static constexpr int kKeySize = 32;

    DLCrypt() = default;
    ~DLCrypt() override;
    DLCrypt(const DLCrypt&) = delete;
    DLCrypt& operator=(const DLCrypt&) = delete;

    // The key rule of the archive format, and the only place it is written:
    // the first n UTF-8 bytes of the password, n being its length in UTF-16
    // units (at most 32), then the filler bytes 0x20 + i. No salt, no hash:
    // archives already written depend on exactly this. 29 for an empty password.
    static int formKey(const DLString& password, uint8_t (&key)[kKeySize]);

    // Forms this object's key for the chunk operations; 29 (not recorded) for
    // an empty password.
    int setKey(const DLString& password);
    bool hasKey() const { return keySet; }

    // Whole buffers, each enciphered on its own from a zero vector with a key
    // formed from the password. A failure leaves the output unchanged.
    int encrypt(const DLString& password, const DLBuffer& plain, DLBuffer& output);
    int decrypt(const DLString& password, const DLBuffer& cipher, DLBuffer& output);
    // Output is always set: the Base64 text and its NUL (only the NUL on failure).
    int encryptToBase64(const DLString& password, const DLBuffer& plain, DLBuffer& output);
    int decryptFromBase64(const DLString& password, const DLBuffer& text, DLBuffer& output);

    // Chunks in the caller's buffers, with the key of setKey (27/28 without one).
    // The destination room is checked: enciphering needs (length / 16 + 1) * 16
    // bytes, deciphering as many as the plain text has.
    int encryptChunk(const unsigned char* source, int length, unsigned char* destination, int destinationRoom,
                     int& outLength);
    int decryptChunk(const unsigned char* source, int length, unsigned char* destination, int destinationRoom,
                     int& outLength);

    // The Base64 text of the bytes followed by one NUL byte.
    static DLBuffer base64Encode(const DLBuffer& data);
    // Decodes the text up to its NUL (or the buffer's end); the result is sized
    // from the characters actually decoded.
    static DLBuffer base64Decode(const DLBuffer& text);

    // zlib: 40 when room cannot be had, 41 ("ZLIB returned: <code>") when zlib fails.
    int compressXml(const DLGrowableBuffer& input, DLBuffer& output, int level);
    int compressBuffer(const DLBuffer& input, DLBuffer& output, int level);
    // Output holds what zlib produced, at most plainSize bytes.
    int uncompressBuffer(const DLBuffer& input, DLBuffer& output, int plainSize);
    // What uncompressBuffer does, in the caller's store and without a record
    // (safe on any thread): the room for n compressed bytes said to inflate
    // to plainSize (-1 for a negative plainSize: out of memory), then the
    // inflate with a wiping allocator: 0 with *produced set, or zlib's code.
    static int uncompressRoom(int n, int plainSize);
    // With spare (kInflateSlack) bytes of output past the room, zlib decodes
    // nearly all of a stream on its fast path, which wants 258 bytes of room
    // left; the result and the code stay those of the exact room.
    static int inflateSecret(const unsigned char* input, int n, unsigned char* output, int room,
                             int* produced, int spare = 0);
    static constexpr int kInflateSlack = 258;
    // inflateSecret for many texts in turn on one thread: one zlib stream,
    // set up at the first text and reset for each next one (the same results
    // as a new stream), with every block zlib took zeroed when it goes.
    // Used and destroyed on the thread that made it.
    class SecretInflater {
    public:
        SecretInflater();
        ~SecretInflater();
        SecretInflater(const SecretInflater&) = delete;
        SecretInflater& operator=(const SecretInflater&) = delete;
        int inflate(const unsigned char* input, int n, unsigned char* output, int room, int* produced,
                    int spare = 0);

    private:
        std::unique_ptr<z_stream_s> m_stream;
        std::unique_ptr<DLInflate::Tables> m_tables; // the quick way (DLInflate)
    };
    // The room compressChunk offers zlib for n bytes: (int)(n * 1.1 + 12).
    static int compressChunkRoom(int n);
    // zlib gets compressChunkRoom(length), but never more than destinationRoom.
    int compressChunk(const unsigned char* source, int length, int level, unsigned char* destination,
                      int destinationRoom, int& outLength);
    // inOutLength: the room in the destination on entry, the plain length on return.
    int uncompressChunk(const unsigned char* source, int length, unsigned char* destination,
                        int& inOutLength);

    // Text conversion through the library's UTF converters.
    static DLString utf8ToString(const char* utf8);
    // A new NUL-terminated UTF-8 copy of the text and its length without the NUL;
    // a null text gives a shared empty string. Free with releaseUtf8. Null (and
    // outLength -1) when memory runs out.
    static char* stringToUtf8(const char16_t* text, int& outLength);
    static void releaseUtf8(char* utf8);

private:
    int compressBytes(const unsigned char* input, int n, DLBuffer& output, int level, bool secret = false);
    int zlibFailure(int zlibCode);

    uint8_t key[kKeySize] = {};
    bool keySet = false;
};
