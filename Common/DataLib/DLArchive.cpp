/*
 * Reads and writes the archive file. It holds a header with a version byte and reserved bytes, a
 * deflated data.xml block, then one record per attached file: a record header followed by
 * length-prefixed chunks, each compressed and, for encrypted files, enciphered. A save writes a
 * temporary file in order (createTempFile, writeHead, the data block, writeFiles), and commit puts
 * it in the archive's place. Unchanged records are copied from the current archive, all others are
 * re-encoded through RecordEncoder. Reading checks the data block header and keeps the stream just
 * past the block for readFileIndex, and decodeStored hands a record's pieces to a Sink.
 */
#include "DLArchive.h"
#include "DLBackgroundDeflater.h"

#include "DLArchiveFormat.h"
#include "DLChecksum.h"
#include "DLCrypt.h"
#include "DataLib.h"
#include "File.h"
#include "PlatformFile.h"
#include "PlatformMessagePump.h"
#include "PlatformSecure.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unordered_map>
#include <zlib.h>

using F = DLArchiveFormat;

namespace {
// The format stores sizes as int32, so every plain or stored total is kept at or below this.
constexpr int64_t kMaxInt32 = 0x7FFFFFFF;
// deflate never shrinks data by more than about 1032:1.
constexpr int64_t kMaxDeflateRatio = 1032;

// A negative result means the size could not be taken; every caller treats it as an open failure.
int64_t sizeOf(FILE* f) {
    return PlatformFile::regularFileSize(fileno(f));
}

// A zero-length read succeeds without calling fread, so an empty last piece is not taken as a
// short read.
bool readExact(FILE* f, void* dst, size_t n) {
    return n == 0 || std::fread(dst, 1, n, f) == n;
}

// An empty or negative length leaves the running Adler-32 sum unchanged.
uint32_t adler(uint32_t sum, const unsigned char* p, int n) {
    return n > 0 ? DLChecksum::adler32(sum, p, static_cast<size_t>(n)) : sum;
}

std::string utf8(const DLString& s) {
    return s.toUtf8();
}
} // namespace

// Fixed buffers of one writeFiles or decode; the plain ones held secrets and
// are wiped when released.
struct DLArchive::Buffers {
    // The three encoding buffers take a piece, its compressed form and its enciphered form; cipher
    // gets kChunkRoom so encryption has room past the compressed length.
    std::vector<unsigned char> piece, compressed, cipher;   // encoding
    // The decoding side mirrors them: a raw chunk, its deciphered bytes and the inflated piece.
    std::vector<unsigned char> chunk, deciphered, oldPiece; // decoding
    // Sizing is kept out of the constructor so that a failed allocation becomes a DL_ERR_NO_MEMORY
    // return rather than an exception in the caller.
    bool allocate(bool encode, bool decode) {
        try {
            if (encode) {
                piece.resize(F::kPieceSize);
                compressed.resize(F::kMaxChunk);
                cipher.resize(F::kChunkRoom);
            }
            if (decode) {
                chunk.resize(F::kChunkRoom);
                deciphered.resize(F::kMaxChunk);
                oldPiece.resize(F::kPieceSize);
            }
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    ~Buffers() {
        // Wipes the buffers that held plain or compressed plain content before the vectors free
        // them.
        for (auto* v : {&piece, &compressed, &deciphered, &oldPiece})
            PlatformSecure::wipe(v->data(), v->size());
    }
};

// Receives the decoded pieces of a stored record, in order.
class DLArchive::Sink {
public:
    virtual ~Sink() = default;
    // 0 or a code; `last` is true for the record's last piece.
    virtual int piece(const unsigned char* data, int n, bool last) = 0;
};

// The reserved bytes are filled before any writeHead, and createTempFile fills them again for each
// new temporary file.
DLArchive::DLArchive(const DLArchiveSettings& s) : settings(s) {
    std::memset(reserved, F::kReservedByte, 100);
}

DLArchive::~DLArchive() {
    // Closes a read stream left open by open, openData or reindexFiles.
    close();
    // A save that stopped before writeFiles or checkReadable finished still holds the current
    // archive open here.
    if (oldArchive)
        std::fclose(oldArchive);
}

// Copies what a save or read needs from the library, so the archive works on its own settings for
// the whole operation.
DLArchiveSettings DLArchive::settingsOf(const DataLib& lib) {
    DLArchiveSettings s;
    s.folder = lib.folder;
    s.fileName = lib.fileName;
    s.archiveFd = lib.archiveDescriptor();
    s.password = lib.password;
    s.newPassword = lib.newPassword;
    s.storedPassword = lib.storedPassword;
    s.passwordChanged = lib.passwordChanged;
    s.filesNeedReencoding = lib.filesNeedReencoding;
    s.neverSaved = lib.neverSaved;
    s.progressCallback = lib.progressCallback;
    s.progressContext = lib.progressContext;
    return s;
}

DLArchiveEntry DLArchive::entryOf(const File& f) {
    DLArchiveEntry e;
    e.id = f.getId();
    e.state = f.state;
    e.encrypted = f.encrypted;
    e.storedEncryption = f.storedEncryption;
    e.plainSize = f.plainSize;
    e.storedSize = f.storedSize;
    e.plainChecksum = f.plainChecksum;
    e.storedChecksum = f.storedChecksum;
    e.dataOffset = f.dataOffset;
    e.name = f.getName();
    e.originalName = f.originalName;
    return e;
}

// Marks the file as stored with the sizes, checksums, flag and offset a write or index produced,
// so the next save can copy or decode it from there.
void DLArchive::applyRecord(const DLArchiveRecord& r, File& f) {
    f.state = File::STATE_STORED;
    f.storedSize = r.storedSize;
    f.plainSize = r.plainSize;
    f.plainChecksum = r.plainChecksum;
    f.storedChecksum = r.storedChecksum;
    f.flag = r.flag;
    f.dataOffset = r.dataOffset;
}

// An empty folder gives the bare file name, so a relative name keeps working.
DLString DLArchive::joinPath(const DLString& folder, const DLString& fileName) {
    if (folder.isEmpty())
        return fileName;
    return folder + u"/" + fileName;
}

DLString DLArchive::getTempPath() const {
    return DLString(tempFile.getTempPath().c_str());
}

// ------------------------------------------------------------------ writing

int DLArchive::checkExists(const DLString& folder, const DLString& fileName) {
    // Only tests that the file opens for reading; nothing is kept open.
    const DLString p = joinPath(folder, fileName);
    if (p.isEmpty())
        return fail(DL_ERR_EMPTY_PATH);
    FILE* f = std::fopen(utf8(p).c_str(), "rb");
    if (!f)
        return fail(DL_ERR_OPEN_FILE, p);
    std::fclose(f);
    return DL_OK;
}

int DLArchive::setPath(const DLString& folder, const DLString& fileName) {
    path = joinPath(folder, fileName);
    if (path.isEmpty())
        return fail(DL_ERR_EMPTY_PATH);
    // An existing target must be writable. A missing one is not created here:
    // a failed save must not leave an empty file under the archive's name.
    const std::string p = utf8(path);
    struct stat st;
    if (::stat(p.c_str(), &st) == 0) {
        // Append mode tests writability without truncating or changing the existing archive.
        FILE* f = std::fopen(p.c_str(), "ab");
        if (!f)
            return fail(DL_ERR_OPEN_FILE, path);
        std::fclose(f);
    }
    return DL_OK;
}

int DLArchive::createTempFile() {
    if (path.isEmpty())
        return fail(DL_ERR_EMPTY_PATH);
    // The temporary file is made for the target path, and commit later moves it into that path.
    if (!tempFile.create(utf8(path)))
        return fail(DL_ERR_TEMP_FILE, path);
    std::memset(reserved, F::kReservedByte, sizeof reserved);
    return DL_OK;
}

// Must come first in the temporary file: startData's reserved room and finishData's writeAt both
// rely on the data block header following these bytes.
int DLArchive::writeHead() {
    const unsigned char version = F::kVersion;
    if (!tempFile.write(&version, 1) || !tempFile.write(reserved, sizeof reserved))
        return fail(DL_ERR_WRITE);
    return DL_OK;
}

int DLArchive::writeData(const DLGrowableBuffer& text) {
    if (text.getSize() <= 0)
        return fail(DL_ERR_WRITE, DLString(u"empty data.xml"));
    // Rejected before deflating: a worst-case output past int32 could not be written into the
    // header's size fields.
    if (compressBound(static_cast<uLong>(text.getSize())) > static_cast<uLong>(kMaxInt32))
        return fail(DL_ERR_NO_MEMORY);
    DLBackgroundDeflater deflater(F::kXmlLevel);
    // The whole text is handed over at once; writeData(DLBackgroundDeflater&) then waits for the
    // result.
    deflater.finish(text.getData(), static_cast<size_t>(text.getSize()));
    return writeData(deflater);
}

int DLArchive::writeData(DLBackgroundDeflater& deflated) {
    const int rc = takeDeflated(deflated);
    if (rc != DL_OK)
        return rc;
    // The header tail goes before the compressed bytes here because the whole output is already
    // known, unlike in the startData path.
    unsigned char tail[F::kHeaderSize - F::kSignatureOffset];
    F::buildHeaderTail(tail, compressedSize, plainSize, plainChecksum, compressedChecksum);
    if (!tempFile.write(tail, sizeof tail) || !tempFile.write(deflated.output(), deflated.outputSize()))
        return fail(DL_ERR_WRITE);
    return DL_OK;
}

// The streaming path: after writeHead, call startData, feed the deflater, then call finishData,
// which patches the header tail once the sizes and checksums are known.
void DLArchive::startData(DLBackgroundDeflater& deflater) {
    // The rest of the header takes its place here and its values once the
    // block is complete.
    const unsigned char later[F::kHeaderSize - F::kSignatureOffset] = {};
    dataWriteFailed = !tempFile.write(later, sizeof later);
    // The sink runs as the deflater produces output; the flag is sticky, so the first failed write
    // skips every later one and finishData then reports it.
    deflater.setSink([this](const unsigned char* data, size_t size) {
        if (!dataWriteFailed && !tempFile.write(data, size))
            dataWriteFailed = true;
    });
}

int DLArchive::finishData(DLBackgroundDeflater& deflated) {
    const int rc = takeDeflated(deflated);
    if (rc != DL_OK)
        return rc;
    unsigned char tail[F::kHeaderSize - F::kSignatureOffset];
    F::buildHeaderTail(tail, compressedSize, plainSize, plainChecksum, compressedChecksum);
    // The patch goes to kSignatureOffset, where startData reserved the zero-filled room.
    if (dataWriteFailed || !tempFile.writeAt(F::kSignatureOffset, tail, sizeof tail))
        return fail(DL_ERR_WRITE);
    return DL_OK;
}

int DLArchive::takeDeflated(DLBackgroundDeflater& deflated) {
    // Waits first, so that the sizes and checksums read below are final.
    const int rc = deflated.wait();
    const size_t n = deflated.inputSize();
    // An empty input is reported as an empty data.xml before any zlib result is looked at.
    if (n == 0)
        return fail(DL_ERR_WRITE, DLString(u"empty data.xml"));
    if (n > static_cast<size_t>(kMaxInt32) ||
        compressBound(static_cast<uLong>(n)) > static_cast<uLong>(kMaxInt32))
        return fail(DL_ERR_NO_MEMORY);
    if (rc != Z_OK) {
        // A deflater that ran out of room is reported as a memory error, not as a zlib error.
        if (deflated.outOfRoom())
            return fail(DL_ERR_NO_MEMORY);
        return fail(DL_ERR_ZLIB, DLString::format(u"ZLIB returned: %d", rc));
    }
    plainSize = static_cast<int32_t>(n);
    compressedSize = static_cast<int32_t>(deflated.outputSize());
    plainChecksum = deflated.inputChecksum();
    compressedChecksum = deflated.outputChecksum();
    return DL_OK;
}

// Reports only when the whole percent changes: with total 200, done moving from 50 to 51 reports
// 25 once and then nothing until done reaches 52.
void DLArchive::addProgress(int64_t count, const DLString& name) {
    if (!settings.progressCallback || total == 0)
        return;
    done += count;
    // done can pass total (copyFileRecord adds header bytes that total does not count), so the
    // percent can go above 100.
    const int percent = static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * 100.0);
    if (percent != lastPercent) {
        lastPercent = percent;
        settings.progressCallback(settings.progressContext, percent, name);
    }
}

// Records the failure with the file's id in the message and returns the same code.
int DLArchive::fileFailed(const DLArchiveEntry& file, int code) {
    return fail(code, DLString::format(u"file %d", file.id));
}

int DLArchive::writeFiles(const std::vector<DLArchiveEntry>& files, std::vector<DLArchiveRecord>& written) {
    written.clear();
    done = 0;
    lastPercent = 0;
    total = 0;
    if (settings.progressCallback) {
        // Entries of state 3 are left out of both the progress total and the records.
        for (const auto& f : files)
            if (f.state != 3)
                total += std::max<int64_t>(f.plainSize, 0);
        // With nothing to measure, the callback gets 100 at once, so a caller waiting for
        // completion still sees it.
        if (total == 0)
            settings.progressCallback(settings.progressContext, 100, DLString(u""));
    }
    bool anyFailed = false;
    Buffers buf;
    bool allocated = false;
    for (const auto& f : files) {
        if (f.state == 3)
            continue;
        // Buffers are allocated on the first entry that is written, so a list with nothing to
        // write allocates none.
        if (!allocated) {
            if (!buf.allocate(true, true))
                return fail(DL_ERR_NO_MEMORY);
            allocated = true;
        }
        DLArchiveRecord record;
        const int rc = writeFile(f, buf, record);
        if (rc != DL_OK) {
            // Each failing file is recorded and the loop goes on, so one save reports every
            // unreadable file, not only the first.
            fileFailed(f, rc);
            anyFailed = true;
            // Nothing more can be written to a file that refused a write.
            if (rc == DL_ERR_WRITE)
                break;
            continue;
        }
        try {
            written.push_back(record);
        } catch (const std::bad_alloc&) {
            return fail(DL_ERR_NO_MEMORY);
        }
    }
    // The current archive, opened by openStored for copying and re-encoding, is released once all
    // records are done.
    if (oldArchive) {
        std::fclose(oldArchive);
        oldArchive = nullptr;
    }
    if (anyFailed) {
        // Partial records are never returned: either every file has a record or the caller gets
        // none and a general error.
        written.clear();
        return fail(DL_ERR_GENERAL);
    }
    return DL_OK;
}

int DLArchive::writeFile(const DLArchiveEntry& file, Buffers& buf, DLArchiveRecord& record) {
    // Entries of state 1 always go through writeFileRecord, which reads them from originalName on
    // disk.
    if (file.state == 1)
        return writeFileRecord(file, buf, record);
    if (file.state != 2)
        return fail(DL_ERR_FILE_STATE);
    // Only the on/off state counts: a change between two nonzero encryption values alone does not
    // force re-encoding.
    const bool cipherChanged = (file.encrypted == 0) != (file.storedEncryption == 0);
    // A new password, a pending re-encode or a first save means the stored bytes cannot be kept as
    // they are, so the record is decoded and encoded again; otherwise copyFileRecord copies it
    // unchanged.
    if (cipherChanged || settings.passwordChanged || settings.filesNeedReencoding || settings.neverSaved)
        return writeFileRecord(file, buf, record);
    return copyFileRecord(file, buf, record);
}

int DLArchive::commit() {
    // Taken before the rename: afterwards the name may already be another file's.
    PlatformHeldFile written(tempFile.openForReading());
    if (!tempFile.commit())
        return fail(DL_ERR_GENERAL, path);
    // Kept only when commit succeeds; a failed commit drops the handle at the end of this scope.
    writtenFile = std::move(written);
    return DL_OK;
}

int DLArchive::openCurrent(FILE*& f, int64_t& size) {
    f = nullptr;
    size = -1;
    const DLString p = joinPath(settings.folder, settings.fileName);
    // A held descriptor takes precedence over the path, so the archive is read from the file the
    // library holds open even if its name now points elsewhere.
    if (settings.archiveFd >= 0) {
        size = PlatformFile::regularFileSize(settings.archiveFd);
        if (size >= 0)
            f = PlatformFile::readStream(settings.archiveFd);
    } else if (!p.isEmpty() && (f = std::fopen(utf8(p).c_str(), "rbe")) != nullptr) {
        size = sizeOf(f);
        if (size < 0) {
            std::fclose(f);
            f = nullptr;
        }
    }
    // The path goes into the error only when there is one.
    if (!f)
        return p.isEmpty() ? fail(DL_ERR_OPEN_FILE) : fail(DL_ERR_OPEN_FILE, p);
    return DL_OK;
}

bool DLArchive::isCurrentArchive(const DLString& target) const {
    const DLString p = joinPath(settings.folder, settings.fileName);
    std::error_code ec;
    // The error_code form makes a missing target compare unequal instead of throwing.
    if (std::filesystem::equivalent(PlatformFile::toPath(utf8(target)), PlatformFile::toPath(utf8(p)), ec))
        return true;
    struct stat held, st;
    // The held descriptor's device and inode are compared with the target's as well, which catches
    // the held file under a name the first comparison does not match.
    return settings.archiveFd >= 0 && ::fstat(settings.archiveFd, &held) == 0 &&
           ::stat(utf8(target).c_str(), &st) == 0 && held.st_dev == st.st_dev && held.st_ino == st.st_ino;
}

// Opens the current archive for stored attachments, once per save.
int DLArchive::openStored(FILE*& f, int64_t& size) {
    // The first caller in a save opens the archive, and later records reuse the same stream and
    // size.
    if (!oldArchive) {
        const int rc = openCurrent(oldArchive, oldArchiveSize);
        if (rc != DL_OK)
            return rc;
    }
    f = oldArchive;
    size = oldArchiveSize;
    return DL_OK;
}

// The record header at the remembered offset must still be this file's: the
// archive file may have been replaced since it was indexed.
int DLArchive::checkStoredRecord(FILE* f, int64_t size, const DLArchiveEntry& file) {
    // A zero or negative offset means the file has no stored position to read from.
    if (file.dataOffset <= 0)
        return fail(DL_ERR_SEEK);
    const int64_t headerAt = file.dataOffset - F::kRecordHeaderSize;
    // The header must lie past the archive header and the record's data must end inside the file,
    // so a stale offset fails before any seek or read.
    if (headerAt < F::kHeaderSize || file.storedSize < 0 || file.dataOffset + file.storedSize > size)
        return fail(DL_ERR_READ);
    if (fseeko(f, static_cast<off_t>(headerAt), SEEK_SET) != 0)
        return fail(DL_ERR_READ);
    unsigned char h[F::kRecordHeaderSize];
    // On success the stream is left just past the record header, at the first chunk, where
    // decodeStored and copyFileRecord start reading.
    if (!readExact(f, h, sizeof h))
        return fail(DL_ERR_READ);
    int id = 0;
    if (!F::parseRecordId(h, id) || id != file.id ||
        F::getInt32(h + F::kStoredSizeOffset) != file.storedSize ||
        F::getInt32(h + F::kRecordPlainSizeOffset) != file.plainSize ||
        static_cast<uint32_t>(F::getInt32(h + F::kRecordPlainChecksumOffset)) != file.plainChecksum ||
        static_cast<uint32_t>(F::getInt32(h + F::kStoredChecksumOffset)) != file.storedChecksum)
        return fail(DL_ERR_READ, DLString(u"record changed since it was read"));
    return DL_OK;
}

int DLArchive::readChunk(FILE* f, bool enciphered, int64_t& remaining, unsigned char (&lengthBytes)[4],
                         Buffers& buf, int32_t& length) {
    // The 4-byte length prefix itself must still lie inside the record.
    if (remaining < 4)
        return fail(DL_ERR_READ);
    if (!readExact(f, lengthBytes, 4))
        return fail(DL_ERR_GENERAL);
    length = F::getInt32(lengthBytes);
    // Enciphered chunks must be whole 16-byte blocks, so a length of 20 in an enciphered record
    // fails here before decryption.
    if (length < F::kMinChunk || length > F::kMaxChunk || 4 + static_cast<int64_t>(length) > remaining ||
        (enciphered && length % 16 != 0))
        return fail(DL_ERR_READ, DLString(u"bad chunk length"));
    // remaining shrinks by the prefix and the chunk; once it reaches 0, decodeStored knows this
    // was the last chunk.
    remaining -= 4 + static_cast<int64_t>(length);
    if (!readExact(f, buf.chunk.data(), static_cast<size_t>(length)))
        return fail(DL_ERR_READ);
    return DL_OK;
}

// Reads, checks, deciphers (with `key` when the chunks are enciphered) and
// inflates every chunk of a stored record, handing each piece to the sink.
// The stream is positioned at the first chunk.
int DLArchive::decodeStored(FILE* f, const DLArchiveEntry& file, DLCrypt* key, Buffers& buf, Sink& sink) {
    const bool enciphered = file.storedEncryption != 0;
    int64_t remaining = file.storedSize;
    int64_t decoded = 0;
    // Adler-32 sums start at 1; storedSum covers the chunk bytes as stored, without their length
    // prefixes, which matches how RecordEncoder sums them.
    uint32_t storedSum = 1, plainSum = 1;
    while (remaining > 0) {
        unsigned char lengthBytes[4];
        int32_t length = 0;
        if (const int rc = readChunk(f, enciphered, remaining, lengthBytes, buf, length); rc != DL_OK)
            return rc;
        storedSum = adler(storedSum, buf.chunk.data(), length);
        const unsigned char* zipped = buf.chunk.data();
        int zippedLength = length;
        if (enciphered) {
            // An enciphered record with no key fails here, so it is never inflated as if it were
            // plain.
            if (!key)
                return fail(DL_ERR_DECRYPT);
            int out = 0;
            if (key->decryptChunk(buf.chunk.data(), length, buf.deciphered.data(),
                                  static_cast<int>(buf.deciphered.size()), out) != DL_OK)
                return fail(DL_ERR_DECRYPT);
            zipped = buf.deciphered.data();
            zippedLength = out;
        }
        // A fresh instance for each chunk, so an error list from one chunk never carries into the
        // next.
        DLCrypt zlib;
        int pieceLength = F::kPieceSize;
        if (zlib.uncompressChunk(zipped, zippedLength, buf.oldPiece.data(), pieceLength) != DL_OK)
            return fail(DL_ERR_ZLIB, zlib.getErrorCount() ? zlib.getError(0).description : DLString());
        decoded += pieceLength;
        // Checked on every piece, so a sink never receives more than plainSize bytes; readFileData
        // sizes its buffer on that.
        if (decoded > file.plainSize)
            return fail(DL_ERR_READ, DLString(u"content longer than recorded"));
        plainSum = adler(plainSum, buf.oldPiece.data(), pieceLength);
        // last is true when this chunk used up the record's stored bytes.
        const int rc = sink.piece(buf.oldPiece.data(), pieceLength, remaining == 0);
        if (rc != DL_OK)
            return rc;
    }
    // Lengths and both checksums are compared only after every piece has gone to the sink, so a
    // sink may already have written content from a record that fails here.
    if (decoded != file.plainSize || storedSum != file.storedChecksum || plainSum != file.plainChecksum)
        return fail(DL_ERR_READ, DLString(u"record checksum or length mismatch"));
    return DL_OK;
}

namespace {
// Compresses, enciphers and writes the pieces of one record, keeping its totals.
class RecordEncoder {
public:
    // The buffers are borrowed from Buffers and reused for every piece of the record.
    RecordEncoder(PlatformAtomicFile& out, DLCrypt* key, std::vector<unsigned char>& compressed,
                  std::vector<unsigned char>& cipher)
        : out(out), key(key), compressed(compressed), cipher(cipher) {}

    // 0, 41, 27, 46, or 53 when the record outgrows the format's int32 sizes.
    int add(const unsigned char* piece, int n, DLErrorHolder& errors) {
        DLCrypt zlib;
        int length = 0;
        // Compresses into a buffer of kMaxChunk bytes, the same bound readChunk applies when
        // reading back.
        if (zlib.compressChunk(piece, n, DLArchiveFormat::kChunkLevel, compressed.data(),
                               static_cast<int>(compressed.size()), length) != DL_OK)
            return errors.fail(DL_ERR_ZLIB, zlib.getErrorCount() ? zlib.getError(0).description : DLString());
        const unsigned char* bytes = compressed.data();
        if (key) {
            int enciphered = 0;
            if (key->encryptChunk(compressed.data(), length, cipher.data(), static_cast<int>(cipher.size()),
                                  enciphered) != DL_OK)
                return errors.fail(DL_ERR_ENCRYPT);
            bytes = cipher.data();
            length = enciphered;
        }
        plainTotal += n;
        // Each chunk adds its 4-byte length prefix to the stored total, so storedSize equals the
        // bytes after the record header.
        storedTotal += 4 + static_cast<int64_t>(length);
        // Checked before the chunk is written: a file growing past the int32 limits fails without
        // writing a chunk the header could not describe.
        if (plainTotal > kMaxInt32 || storedTotal > kMaxInt32)
            return errors.fail(DL_ERR_FILE_TOO_LARGE);
        unsigned char lengthBytes[4];
        DLArchiveFormat::putInt32(lengthBytes, static_cast<uint32_t>(length));
        if (!out.write(lengthBytes, 4) || !out.write(bytes, static_cast<size_t>(length)))
            return errors.fail(DL_ERR_WRITE);
        // The sums are updated only after a successful write, so they cover exactly what went into
        // the file.
        plainSum = adler(plainSum, piece, n);
        storedSum = adler(storedSum, bytes, length);
        return DL_OK;
    }

    PlatformAtomicFile& out;
    DLCrypt* key;
    std::vector<unsigned char>& compressed;
    std::vector<unsigned char>& cipher;
    int64_t plainTotal = 0;
    int64_t storedTotal = 0;
    uint32_t plainSum = 1;
    uint32_t storedSum = 1;
};
} // namespace

int DLArchive::writeFileRecord(const DLArchiveEntry& file, Buffers& buf, DLArchiveRecord& record) {
    unsigned char header[F::kRecordHeaderSize];
    // The header is written now with zero sizes and sums of 1 and is patched once the record is
    // complete; a false result rejects the id before anything is written.
    if (!F::buildRecordHeader(header, file.id, 0, 0, 1, 1))
        return fail(DL_ERR_WRITE, DLString(u"id is not 9 digits"));

    const bool encipher = file.encrypted != 0;
    DLCrypt encKey;
    if (encipher) {
        // The current password is preferred; newPassword serves a file that is encrypted but whose
        // archive has no password yet.
        const DLString& pw = !settings.password.isEmpty() ? settings.password : settings.newPassword;
        if (pw.isEmpty() || encKey.setKey(pw) != DL_OK)
            return fail(DL_ERR_NO_FILE_PASSWORD);
    }

    // Open the source before anything is written, so that a missing file
    // fails the record without touching the temporary file.
    FILE* disk = nullptr;
    int64_t diskSize = 0;
    FILE* old = nullptr;
    if (file.state == 1) {
        disk = std::fopen(utf8(file.originalName).c_str(), "rb");
        if (!disk)
            return fail(DL_ERR_OPEN_FILE, file.originalName);
        diskSize = sizeOf(disk);
        if (diskSize < 0) {
            std::fclose(disk);
            return fail(DL_ERR_OPEN_FILE, file.originalName);
        }
        if (diskSize > kMaxInt32) {
            std::fclose(disk);
            return fail(DL_ERR_FILE_TOO_LARGE, file.originalName);
        }
    } else {
        int64_t oldSize = 0;
        // The stored record is opened and checked before the header is written, so a stale offset
        // fails without touching the temporary file.
        int rc = openStored(old, oldSize);
        if (rc == DL_OK)
            rc = checkStoredRecord(old, oldSize, file);
        if (rc != DL_OK)
            return rc;
    }
    struct Closer {
        FILE* f;
        ~Closer() {
            if (f)
                std::fclose(f);
        }
    } closeDisk{disk};

    // Remembered so that the header's sizes and sums can be written here once the chunks are done.
    const int64_t headerAt = tempFile.tell();
    if (!tempFile.write(header, sizeof header))
        return fail(DL_ERR_WRITE);
    RecordEncoder encoder(tempFile, encipher ? &encKey : nullptr, buf.compressed, buf.cipher);

    if (file.state == 1) {
        // Exactly the size the file had when it was opened: a read that comes
        // back short is an error, not the end of the content.
        int64_t left = diskSize;
        for (;;) {
            // Pieces of kPieceSize are read until one comes back shorter. An empty file gives a
            // single empty piece, and a file of exactly two pieces ends with a third, empty one,
            // so every record has at least one chunk.
            const int n = static_cast<int>(std::min<int64_t>(left, F::kPieceSize));
            if (!readExact(disk, buf.piece.data(), static_cast<size_t>(n)))
                return fail(DL_ERR_READ, file.originalName);
            left -= n;
            const int rc = encoder.add(buf.piece.data(), n, *this);
            if (rc != DL_OK)
                return rc;
            addProgress(n, file.name);
            if (n < F::kPieceSize)
                break;
            // Pending events run between pieces; this is skipped after the last piece.
            PlatformMessagePump::pump();
        }
    } else {
        DLCrypt decKey;
        // Enciphered stored content needs the password it was stored with; with none, decodeStored
        // fails the record with DL_ERR_DECRYPT.
        if (file.storedEncryption != 0 && !settings.storedPassword.isEmpty())
            decKey.setKey(settings.storedPassword);
        // Feeds each decoded piece straight into the encoder, so a stored record is re-encoded
        // without ever being held whole.
        class Reencode : public Sink {
        public:
            Reencode(DLArchive& a, RecordEncoder& e, const DLString& name)
                : archive(a), encoder(e), name(name) {}
            int piece(const unsigned char* data, int n, bool last) override {
                const int rc = encoder.add(data, n, archive);
                if (rc != DL_OK)
                    return rc;
                archive.addProgress(n, name);
                if (!last)
                    PlatformMessagePump::pump();
                return DL_OK;
            }
            DLArchive& archive;
            RecordEncoder& encoder;
            const DLString& name;
        } sink(*this, encoder, file.name);
        const int rc = decodeStored(old, file, decKey.hasKey() ? &decKey : nullptr, buf, sink);
        if (rc != DL_OK)
            return rc;
    }

    record.id = file.id;
    record.storedSize = static_cast<int32_t>(encoder.storedTotal);
    record.plainSize = static_cast<int32_t>(encoder.plainTotal);
    record.plainChecksum = encoder.plainSum;
    record.storedChecksum = encoder.storedSum;
    record.flag = F::kFlag;
    // The data offset is the first chunk, just past this record's header, as applyRecord and
    // checkStoredRecord expect.
    record.dataOffset = headerAt + F::kRecordHeaderSize;
    F::buildRecordHeader(header, file.id, record.storedSize, record.plainSize, record.plainChecksum,
                         record.storedChecksum);
    // Rewrites only the 16 bytes starting at the stored-size field, leaving the id written before
    // the chunks as it was.
    if (!tempFile.writeAt(headerAt + F::kStoredSizeOffset, header + F::kStoredSizeOffset, 16))
        return fail(DL_ERR_WRITE);
    return DL_OK;
}

// An unchanged record is copied byte for byte in blocks, without decoding
// and without judging its chunks: bytes damaged on disk since they were
// written stay exactly as damaged as they were, and never keep the rest of
// the archive from being saved (its header must still be this record's).
int DLArchive::copyFileRecord(const DLArchiveEntry& file, Buffers& buf, DLArchiveRecord& record) {
    FILE* old = nullptr;
    int64_t oldSize = 0;
    int rc = openStored(old, oldSize);
    if (rc == DL_OK)
        rc = checkStoredRecord(old, oldSize, file);
    if (rc != DL_OK)
        return rc;
    // The header is rebuilt from the entry's values, which checkStoredRecord has just confirmed
    // match the old header.
    unsigned char header[F::kRecordHeaderSize];
    F::buildRecordHeader(header, file.id, file.storedSize, file.plainSize, file.plainChecksum,
                         file.storedChecksum);
    const int64_t headerAt = tempFile.tell();
    if (!tempFile.write(header, sizeof header))
        return fail(DL_ERR_WRITE);
    // Copied bytes count toward progress even though they are never decoded.
    addProgress(F::kRecordHeaderSize, file.name);
    int64_t remaining = file.storedSize;
    while (remaining > 0) {
        const size_t block = static_cast<size_t>(std::min<int64_t>(remaining, F::kPieceSize));
        // The chunk buffer is free during a copy; blocks of at most kPieceSize are read from where
        // checkStoredRecord left the stream.
        if (!readExact(old, buf.chunk.data(), block))
            return fail(DL_ERR_READ);
        if (!tempFile.write(buf.chunk.data(), block))
            return fail(DL_ERR_WRITE);
        remaining -= static_cast<int64_t>(block);
        addProgress(static_cast<int64_t>(block), file.name);
        if (remaining > 0)
            PlatformMessagePump::pump();
    }
    // Progress totals are plain sizes, so the difference is added here: plainSize 1000 with
    // storedSize 400 adds 400 from the blocks and 600 here, besides the header's bytes.
    if (file.storedSize < file.plainSize)
        addProgress(static_cast<int64_t>(file.plainSize) - file.storedSize, file.name);
    record.id = file.id;
    record.storedSize = file.storedSize;
    record.plainSize = file.plainSize;
    record.plainChecksum = file.plainChecksum;
    record.storedChecksum = file.storedChecksum;
    record.flag = F::kFlag;
    // The copy's data offset is its new place in the temporary file, not the old archive's.
    record.dataOffset = headerAt + F::kRecordHeaderSize;
    return DL_OK;
}

// ------------------------------------------------------------------ reading

void DLArchive::close() {
    // Closes the read stream kept by openWith, openData or reindexFiles; readFileIndex calls this
    // when it finishes.
    if (stream) {
        std::fclose(stream);
        stream = nullptr;
    }
    streamSize = 0;
}

int DLArchive::openFile(const DLString& archivePath, FILE*& f, int64_t& size) {
    // Any previously kept stream is closed first, so at most one read stream is ever held.
    close();
    f = std::fopen(utf8(archivePath).c_str(), "rb");
    if (!f)
        return fail(DL_ERR_OPEN_FILE, archivePath);
    size = sizeOf(f);
    if (size < 0) {
        std::fclose(f);
        return fail(DL_ERR_OPEN_FILE, archivePath);
    }
    return DL_OK;
}

int DLArchive::open(const DLString& archivePath, DLBuffer& text) {
    // Reads the header and the whole data.xml text; on success the stream stays open just past the
    // data block.
    return openWith(archivePath, [&](FILE* f, int64_t size) { return readHeader(f, size, text); });
}

int DLArchive::open(const DLString& archivePath, const std::function<void(DLDataXmlStream&)>& parse) {
    return openWith(archivePath, [&](FILE* f, int64_t size) {
        DLDataXmlStream::Block block;
        int rc = readBlockHeader(f, size, block);
        if (rc != DL_OK)
            return rc;
        DLDataXmlStream data;
        DLString why;
        // The parser runs only if the stream starts; finish is called either way, and its reason
        // becomes the error message.
        if (data.start(f, block) == DL_OK)
            parse(data);
        rc = data.finish(why);
        if (rc != DL_OK)
            rc = why.isEmpty() ? fail(rc) : fail(rc, why);
        return rc;
    });
}

int DLArchive::openData(DLDataXmlStream& data) {
    close();
    FILE* f = nullptr;
    int64_t size = 0;
    int rc = openCurrent(f, size);
    if (rc != DL_OK)
        return rc;
    // The stream is kept as soon as it is open, and the caller reads data.xml from it through
    // data.
    stream = f;
    streamSize = size;
    DLDataXmlStream::Block block;
    if ((rc = readBlockHeader(f, size, block)) != DL_OK)
        return rc;
    rc = data.start(f, block);
    return rc == DL_OK ? DL_OK : fail(rc);
}

int DLArchive::openWith(const DLString& archivePath, const std::function<int(FILE*, int64_t)>& readBlock) {
    FILE* f = nullptr;
    int64_t size = 0;
    int rc = openFile(archivePath, f, size);
    if (rc != DL_OK)
        return rc;
    // On failure the file is closed here, so only a fully read data block leaves a kept stream.
    rc = readBlock(f, size);
    if (rc != DL_OK) {
        std::fclose(f);
        return rc;
    }
    stream = f;
    streamSize = size;
    return DL_OK;
}

int DLArchive::readBlockHeader(FILE* f, int64_t size, DLDataXmlStream::Block& block) {
    unsigned char header[F::kHeaderSize];
    // The first read stops after the version byte and the reserved bytes, so an unknown version is
    // reported before the rest of the header is needed.
    if (!readExact(f, header, 101))
        return fail(DL_ERR_READ, DLString(u"file too short"));
    if (header[F::kVersionOffset] != F::kVersion)
        return fail(DL_ERR_READ, DLString(u"unknown version"));
    if (!readExact(f, header + 101, F::kHeaderSize - 101))
        return fail(DL_ERR_READ, DLString(u"file too short"));
    const int32_t c = F::getInt32(header + F::kCompressedSizeOffset);
    const int32_t p = F::getInt32(header + F::kPlainSizeOffset);
    // Both sizes must be positive and the compressed block must fit inside the file.
    if (c <= 0 || p <= 0 || F::kHeaderSize + static_cast<int64_t>(c) > size)
        return fail(DL_ERR_READ, DLString(u"bad data block size"));
    // A plain size beyond the deflate ratio is impossible: compressed size 100 allows at most
    // 103264 plain bytes, so a larger claim fails before anything is allocated.
    if (p > kMaxPlainXml || p > static_cast<int64_t>(c) * kMaxDeflateRatio + 64)
        return fail(DL_ERR_READ, DLString(u"bad data block size"));
    block.compressedSize = c;
    block.plainSize = p;
    block.plainSum = static_cast<uint32_t>(F::getInt32(header + F::kPlainChecksumOffset));
    block.compressedSum = static_cast<uint32_t>(F::getInt32(header + F::kCompressedChecksumOffset));
    return DL_OK;
}

int DLArchive::readHeader(FILE* f, int64_t size, DLBuffer& text) {
    DLDataXmlStream::Block block;
    int rc = readBlockHeader(f, size, block);
    if (rc != DL_OK)
        return rc;
    // The data block is read in pieces of whole checksum blocks and inflated
    // as it comes, so it is never held whole, and the text is written only by
    // inflate.
    DLString why;
    rc = DLDataXmlStream::readWhole(f, block, text, why);
    if (rc != DL_OK)
        return why.isEmpty() ? fail(rc) : fail(rc, why);
    return DL_OK;
}

// Reads exactly ids.size() record headers from the current stream position, which must be just
// past the data block, and skips each record's chunks.
int DLArchive::readFileIndex(const std::vector<int>& ids, std::vector<DLArchiveRecord>& records) {
    records.clear();
    if (!stream)
        return fail(DL_ERR_READ);
    std::unordered_map<int, size_t> wanted;
    try {
        // records is indexed like ids: with ids {7, 3} and records stored as 3 then 7, the record
        // of id 3 goes into records[1] and that of id 7 into records[0].
        records.resize(ids.size());
        for (size_t i = 0; i < ids.size(); ++i)
            wanted.emplace(ids[i], i);
    } catch (const std::bad_alloc&) {
        return fail(DL_ERR_NO_MEMORY);
    }
    std::vector<bool> seen(ids.size(), false);
    int rc = DL_OK;
    for (size_t n = 0; n < ids.size() && rc == DL_OK; ++n) {
        const int64_t at = ftello(stream);
        unsigned char h[F::kRecordHeaderSize];
        if (at < 0 || streamSize - at < F::kRecordHeaderSize || !readExact(stream, h, sizeof h)) {
            rc = fail(DL_ERR_READ, DLString(u"too few file records"));
            break;
        }
        int id = 0;
        if (!F::parseRecordId(h, id)) {
            rc = fail(DL_ERR_READ, DLString(u"bad file record id"));
            break;
        }
        const auto it = wanted.find(id);
        // An id that is not asked for, or one already seen, fails the index instead of overwriting
        // a record.
        if (it == wanted.end() || seen[it->second]) {
            rc = fail(DL_ERR_READ, DLString::format(u"unknown or repeated file record %d", id));
            break;
        }
        DLArchiveRecord r;
        r.id = id;
        r.storedSize = F::getInt32(h + F::kStoredSizeOffset);
        r.plainSize = F::getInt32(h + F::kRecordPlainSizeOffset);
        r.plainChecksum = static_cast<uint32_t>(F::getInt32(h + F::kRecordPlainChecksumOffset));
        r.storedChecksum = static_cast<uint32_t>(F::getInt32(h + F::kStoredChecksumOffset));
        r.flag = h[F::kFlagOffset];
        r.dataOffset = at + F::kRecordHeaderSize;
        // Sizes must be non-negative and the stored bytes must end inside the file, so the seek to
        // the next header stays in bounds.
        if (r.storedSize < 0 || r.plainSize < 0 || r.storedSize > streamSize - r.dataOffset) {
            rc = fail(DL_ERR_READ, DLString::format(u"bad sizes in file record %d", id));
            break;
        }
        if (fseeko(stream, static_cast<off_t>(r.dataOffset + r.storedSize), SEEK_SET) != 0) {
            rc = fail(DL_ERR_READ);
            break;
        }
        seen[it->second] = true;
        records[it->second] = r;
    }
    // The stream is closed on every path, whether the index succeeded or not.
    close();
    return rc;
}

int DLArchive::duplicateOpenFile() const {
    // Returns a new descriptor for the kept stream, or -1 when none is open.
    return stream ? PlatformFile::duplicate(fileno(stream)) : -1;
}

// Indexes a freshly written archive at newPath: it skips the header and the data block, then reads
// the records as readFileIndex does.
int DLArchive::reindexFiles(const DLString& newPath, const std::vector<int>& ids,
                            std::vector<DLArchiveRecord>& records) {
    records.clear();
    // No files means nothing to index, and the file is not opened.
    if (ids.empty())
        return DL_OK;
    close();
    FILE* f = std::fopen(utf8(newPath).c_str(), "rb");
    if (!f)
        return fail(DL_ERR_OPEN_FILE, newPath);
    const int64_t size = sizeOf(f);
    unsigned char bytes[4];
    // Only the compressed-size field is read; the rest of the header was just written and is not
    // checked again.
    if (size < F::kHeaderSize || fseeko(f, F::kCompressedSizeOffset, SEEK_SET) != 0 ||
        !readExact(f, bytes, 4)) {
        std::fclose(f);
        return fail(DL_ERR_READ);
    }
    const int32_t c = F::getInt32(bytes);
    if (c <= 0 || F::kHeaderSize + static_cast<int64_t>(c) > size ||
        fseeko(f, static_cast<off_t>(F::kHeaderSize + static_cast<int64_t>(c)), SEEK_SET) != 0) {
        std::fclose(f);
        return fail(DL_ERR_READ);
    }
    stream = f;
    streamSize = size;
    return readFileIndex(ids, records);
}

DLBuffer DLArchive::readFileData(const DLArchiveEntry& file, int& err) {
    err = DL_OK;
    // The unsigned comparison also rejects a negative plainSize, which turns into a huge value.
    if (static_cast<uint32_t>(file.plainSize) > static_cast<uint32_t>(kMaxFileInMemory)) {
        err = fail(DL_ERR_FILE_TOO_LARGE);
        return {};
    }
    FILE* f = nullptr;
    int64_t size = -1;
    if ((err = openCurrent(f, size)) != DL_OK)
        return {};
    Buffers buf;
    DLBuffer result;
    class ToMemory : public Sink {
    public:
        explicit ToMemory(DLBuffer& r) : result(r) {}
        int piece(const unsigned char* data, int n, bool) override {
            if (n > 0)
                std::memcpy(result.getData(offset), data, static_cast<size_t>(n));
            offset += n;
            return DL_OK;
        }
        DLBuffer& result;
        int offset = 0;
    } sink(result);
    // The checks run in order and the first failure sets err; decoding runs only after the record
    // header has been confirmed.
    if (file.dataOffset <= 0) {
        err = fail(DL_ERR_SEEK);
    } else if (!buf.allocate(false, true)) {
        err = fail(DL_ERR_NO_MEMORY);
    } else if ((err = checkStoredRecord(f, size, file)) == DL_OK) {
        // The decoded length is checked against plainSize piece by piece, so
        // the result never needs more room than this.
        result.setSize(file.plainSize);
        DLCrypt key;
        if (file.storedEncryption != 0 && !settings.storedPassword.isEmpty())
            key.setKey(settings.storedPassword);
        err = decodeStored(f, file, key.hasKey() ? &key : nullptr, buf, sink);
    }
    std::fclose(f);
    if (err != DL_OK) {
        // Partly decoded content is wiped before the empty result is returned.
        if (!result.isEmpty())
            result.wipe();
        return {};
    }
    return result;
}

int DLArchive::exportFile(const DLArchiveEntry& file, const DLString& targetPath) {
    FILE* f = nullptr;
    int64_t size = -1;
    if (const int rc = openCurrent(f, size); rc != DL_OK)
        return rc;
    struct Closer {
        FILE* f;
        // Closes the archive on every return below.
        ~Closer() { std::fclose(f); }
    } closer{f};
    // Exporting onto the archive itself is refused, since the atomic write would replace the
    // archive with one file's content.
    if (isCurrentArchive(targetPath))
        return fail(DL_ERR_EXPORT, targetPath);
    if (file.dataOffset <= 0)
        return fail(DL_ERR_SEEK);
    Buffers buf;
    if (!buf.allocate(false, true))
        return fail(DL_ERR_NO_MEMORY);
    int rc = checkStoredRecord(f, size, file);
    if (rc != DL_OK)
        return rc;
    PlatformAtomicFile target;
    if (!target.create(utf8(targetPath)))
        return fail(DL_ERR_OPEN_FILE, targetPath);
    DLCrypt key;
    if (file.storedEncryption != 0) {
        // The current password serves unless files still need re-encoding, in which case their
        // stored bytes are under storedPassword.
        const DLString& pw = (!settings.password.isEmpty() && !settings.filesNeedReencoding)
                                 ? settings.password
                                 : settings.storedPassword;
        if (!pw.isEmpty())
            key.setKey(pw);
    }
    class ToFile : public Sink {
    public:
        explicit ToFile(PlatformAtomicFile& t) : target(t) {}
        int piece(const unsigned char* data, int n, bool) override {
            // A failed write is reported as DL_ERR_WRITE and stops decodeStored; the target path
            // is then added to the error below.
            return target.write(data, static_cast<size_t>(n)) ? DL_OK : DL_ERR_WRITE;
        }
        PlatformAtomicFile& target;
    } sink(target);
    rc = decodeStored(f, file, key.hasKey() ? &key : nullptr, buf, sink);
    if (rc == DL_ERR_WRITE)
        fail(rc, targetPath);
    if (rc != DL_OK)
        return rc;
    // An exported copy is written whole and in place atomically, but its
    // folder is not synced: that costs a disk round trip per file and guards
    // only the copy's name, not the archive.
    if (!target.commit(false))
        return fail(DL_ERR_OPEN_FILE, targetPath);
    return DL_OK;
}

// Decodes every stored file fully, discarding the content, and lists the ids that fail; it returns
// the first failure's code, or DL_OK when all are readable.
int DLArchive::checkReadable(const std::vector<DLArchiveEntry>& files, std::vector<int>& unreadable) {
    unreadable.clear();
    done = 0;
    lastPercent = 0;
    total = 0;
    for (const auto& f : files)
        total += f.state == 2 ? std::max<int64_t>(f.plainSize, 0) : 0;
    Buffers buf;
    DLCrypt key;
    // One key serves every enciphered file; plain files are decoded without it.
    if (!settings.storedPassword.isEmpty())
        key.setKey(settings.storedPassword);
    class Discard : public Sink {
    public:
        Discard(DLArchive& a, const DLString& name) : archive(a), name(name) {}
        int piece(const unsigned char*, int n, bool) override {
            archive.addProgress(n, name);
            return DL_OK;
        }
        DLArchive& archive;
        const DLString& name;
    };
    int first = DL_OK;
    for (const auto& file : files) {
        if (file.state != 2)
            continue;
        // Buffers are allocated on the first stored file, so a list with none allocates nothing.
        if (buf.chunk.empty() && !buf.allocate(false, true))
            return fail(DL_ERR_NO_MEMORY);
        FILE* old = nullptr;
        int64_t oldSize = 0;
        int rc = openStored(old, oldSize);
        // Failing to open the archive ends the whole check, since no stored file can be read.
        if (rc != DL_OK)
            return rc;
        rc = checkStoredRecord(old, oldSize, file);
        if (rc == DL_OK) {
            Discard sink(*this, file.name);
            rc = decodeStored(old, file, file.storedEncryption != 0 && key.hasKey() ? &key : nullptr, buf,
                              sink);
        }
        if (rc != DL_OK) {
            fileFailed(file, rc);
            if (first == DL_OK)
                first = rc;
            try {
                unreadable.push_back(file.id);
            } catch (const std::bad_alloc&) {
                return fail(DL_ERR_NO_MEMORY);
            }
        }
    }
    // Releases the archive kept open by openStored, as writeFiles does at its end.
    if (oldArchive) {
        std::fclose(oldArchive);
        oldArchive = nullptr;
    }
    return first;
}
