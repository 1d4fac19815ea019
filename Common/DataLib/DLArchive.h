#pragma once
// The archive file container (".arch"): writer and reader. Layout: see
// DLArchiveFormat.h.
//
// A DLArchive is a local object of one save, one open or one decode, built
// from the archive's settings (DLArchiveSettings: paths, passwords, flags,
// progress callback). It never changes a File record itself: the writer
// returns what it wrote, and the caller applies it only once the new file is in
// place, so that a failed save leaves every record as it was.
//
// Saving (DataLib::save), stopping at the first result other than 0:
//
//     DLArchive ar(DLArchive::settingsOf(lib));    // paths, descriptor, passwords, flags, progress
//     if (!lib.neverSaved && lib.archiveDescriptor() < 0) ar.checkExists(lib.folder, lib.fileName);
//     ar.setPath(targetFolder, targetFileName);    // creates nothing
//     ar.createTempFile();                         // exclusive, 0600, beside the target
//     ar.writeHead();
//     ar.writeData(text);                          // data.xml without its final line feed
//                                                  // (or startData, the text, finishData)
//     std::vector<DLArchiveEntry> entries;         // DLArchive::entryOf(*file) for every File
//     std::vector<DLArchiveRecord> written;        // one per entry whose state is not 3, in order
//     ar.writeFiles(entries, written);
//     ar.commit();                                 // fsync, rename over the target, fsync the folder
//     // Only now: DLArchive::applyRecord(written[i], file) for the written
//     // records (state 2, sizes, checksums, dataOffset), storedEncryption =
//     // encrypted, and drop the records in state 3; the library holds
//     // ar.releaseWrittenFile() as its archive file's descriptor.
//
// Any failure before or in commit leaves the target byte-identical and no
// temporary file (the destructor removes it). reindexFiles(getPath(), ids,
// records) reads the same records back from the new file.
//
// Opening (DataLib::open):
//
//     DLArchive ar(DLArchive::settingsOf(lib));
//     int rc = ar.open(path, [&](DLDataXmlStream& stream) {
//         ... parse data.xml from the stream while a second thread reads and inflates it ...
//     });                                     // the header and the data block's verdict
//     ... when rc is not 0, drop whatever the parse made; run the consistency check ...
//     std::vector<int> ids;                   // every attached file's id, in list order
//     std::vector<DLArchiveRecord> records;   // records[i] describes ids[i]
//     held = ar.duplicateOpenFile();          // the library's descriptor of the file read
//     rc = ar.readFileIndex(ids, records);    // continues in the file open() left open
//     ... DLArchive::applyRecord(records[i], file) for each ...
//
// Decoding one attachment (state 2): readFileData (whole, at most 500000
// bytes) or exportFile (streamed, any size) with DLArchive::entryOf(file),
// whose stored values came from the index. Stored attachments, for decoding
// and for a save, are read through the library's descriptor of the file it
// opened or last saved (DLArchiveSettings::archiveFd): another program or a
// second copy of this one may have put another file under that name since.
// Before decoding or copying, the record header at the remembered offset is
// checked again (id, sizes, checksums): the file may also have been changed
// in place.
//
// Every operation returns 0 or a code of DLError.h, also recorded in this
// object's error list. Every number taken from a file is checked before use;
// a hostile file gets a code (47 unless named otherwise), never a crash, a
// hang or a large allocation.
#include "DLArchiveEntry.h"
#include "DLArchiveRecord.h"
#include "DLArchiveSettings.h"
#include "DLBuffer.h"
#include "DLDataXmlStream.h"
#include "DLErrorHolder.h"
#include "DLGrowableBuffer.h"
#include "DLString.h"
#include "PlatformAtomicFile.h"
#include "PlatformHeldFile.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

class DLBackgroundDeflater;
class DLCrypt;
class DataLib;
class File;

class DLArchive : public DLErrorHolder {
public:
    // readFileData delivers at most this many bytes into memory.
    static constexpr int kMaxFileInMemory = 500000;
    // A data.xml text larger than this is refused before anything is allocated.
    static constexpr int kMaxPlainXml = 512 * 1024 * 1024;

    explicit DLArchive(const DLArchiveSettings& settings = DLArchiveSettings());
    ~DLArchive() override;
    DLArchive(const DLArchive&) = delete;
    DLArchive& operator=(const DLArchive&) = delete;

    // The settings of the open archive, read from its members.
    static DLArchiveSettings settingsOf(const DataLib& lib);
    // A copy of the record's values for the writer and the decoders.
    static DLArchiveEntry entryOf(const File& file);
    // Gives the record what the archive file says about it (state 2, sizes,
    // checksums, flag, dataOffset). storedEncryption is the caller's.
    static void applyRecord(const DLArchiveRecord& record, File& file);

    // The folder, a slash and the file name; the file name alone for an empty folder.
    static DLString joinPath(const DLString& folder, const DLString& fileName);

    // ---------------------------------------------------------------- writing
    // 35 for an empty path, 33 when the file cannot be opened for reading.
    int checkExists(const DLString& folder, const DLString& fileName);
    // The save's target: 35 for an empty path, 33 when an existing target
    // cannot be opened for writing. Nothing is created.
    int setPath(const DLString& folder, const DLString& fileName);
    // 45 when the temporary file cannot be created beside the target.
    int createTempFile();
    // The version byte and the first reserved block; 46 on a failed write.
    int writeHead();
    // The rest of the header and the compressed data block; 40, 41, 46.
    int writeData(const DLGrowableBuffer& text);
    // The same from the data.xml text (without its final line feed) that
    // `deflated` was given and has deflated meanwhile at the archive's level
    // (F::kXmlLevel); it waits for that first.
    int writeData(DLBackgroundDeflater& deflated);
    // The same streamed: after writeHead, startData has the deflater's
    // output written to the temporary file as it is made (the deflater is
    // then given the text with append() and finish()); finishData waits for
    // it and puts the sizes and checksums into the header, with the codes of
    // writeData, a failed write of the block included.
    void startData(DLBackgroundDeflater& deflater);
    int finishData(DLBackgroundDeflater& deflated);
    // One record per entry whose state is not 3, in order. `written` receives
    // one DLArchiveRecord per record written (its position in the new file).
    // A failing record is recorded and the others are still written (unless
    // the temporary file itself failed); the result is then 20.
    int writeFiles(const std::vector<DLArchiveEntry>& files, std::vector<DLArchiveRecord>& written);
    // Puts the new file in place of the target; 20 when that fails (the target
    // then still holds the old archive).
    int commit();
    // After a commit: a descriptor (close-on-exec) of the file written, the
    // caller's from then on; -1 when there is none (the path is then read).
    int releaseWrittenFile() { return writtenFile.release(); }
    DLString getPath() const { return path; }
    // The temporary file's path while one is open (tests).
    DLString getTempPath() const;

    // ---------------------------------------------------------------- reading
    // Reads and checks the header and the data block of the archive file and
    // inflates the data.xml text into `text`. The file stays open, positioned
    // at the first record, for readFileIndex; it is closed by that, by close()
    // or by the destructor. 33: cannot be opened; 47: not an archive or a
    // check failed; 40, 41: from inflating.
    int open(const DLString& archivePath, DLBuffer& text);
    // The same without holding the text: `parse` reads it from the stream
    // while a second thread reads and inflates the block. The result is the
    // block's verdict, as above; `parse` ran on text that failed it when it is
    // not 0. `parse` runs only when the header is sound.
    int open(const DLString& archivePath, const std::function<void(DLDataXmlStream&)>& parse);
    // Reads one record per id from the file that open() or reindexFiles()
    // left open. records[i] describes ids[i]. 47 for an id that is not listed
    // or comes twice, too few records, or any size out of range; the records
    // read before that are kept, the others have no data offset.
    int readFileIndex(const std::vector<int>& ids, std::vector<DLArchiveRecord>& records);
    // Starts `data` on the data block of the archive the settings name (by
    // its descriptor, else by its path), to read its text again; the file
    // stays open until close() or the destructor, which must come after
    // data's finish(). 0, or 33, 47, 40.
    int openData(DLDataXmlStream& data);
    // While open() left the file open: a descriptor (close-on-exec) of that
    // file, the caller's to close; -1 otherwise.
    int duplicateOpenFile() const;
    // After a save: the records of the file at `newPath` (0 without ids).
    int reindexFiles(const DLString& newPath, const std::vector<int>& ids,
                     std::vector<DLArchiveRecord>& records);
    void close();

    // The content of a stored attachment; empty with err set on failure
    // (53 for a plainSize above 500000, 49 without data offset, 33, 47, 28, 41).
    // Deciphers with storedPassword.
    DLBuffer readFileData(const DLArchiveEntry& file, int& err);
    // Writes the content to targetPath through a temporary file, so a failed
    // export leaves nothing behind and an existing target stays as it was.
    // Deciphers with password unless that is empty or filesNeedReencoding is
    // set, else with storedPassword. 54 when the target is the archive itself.
    int exportFile(const DLArchiveEntry& file, const DLString& targetPath);
    // Decodes each stored record (state 2) of `files` as a save that encodes
    // it anew would (deciphering with storedPassword) and keeps nothing: the
    // ids of those that do not read back go to `unreadable`. 0, or the code
    // of the first that does not (33, 47, 49, 28, 41, 40). Progress as the
    // writer reports it.
    int checkReadable(const std::vector<DLArchiveEntry>& files, std::vector<int>& unreadable);

private:
    class Sink;
    struct Buffers;
    // The deflater's result and the block's sizes and checksums; 40, 41, 46.
    int takeDeflated(DLBackgroundDeflater& deflated);
    int fileFailed(const DLArchiveEntry& file, int code);
    // The current archive file, read for stored attachments: through
    // settings.archiveFd when set, else at the settings' path; 33.
    int openCurrent(FILE*& stream, int64_t& streamSize);
    // Whether `target` is the current archive file (by either way to it).
    bool isCurrentArchive(const DLString& target) const;
    int openStored(FILE*& stream, int64_t& streamSize);
    int checkStoredRecord(FILE* stream, int64_t streamSize, const DLArchiveEntry& file);
    int decodeStored(FILE* stream, const DLArchiveEntry& file, DLCrypt* key, Buffers& buf, Sink& sink);
    // Reads the next chunk of a stored record (its length word into
    // lengthBytes, its bytes into buf.chunk) after checking the length against
    // what is left of the record; 0, 20 or 47.
    int readChunk(FILE* stream, bool enciphered, int64_t& remaining, unsigned char (&lengthBytes)[4],
                  Buffers& buf, int32_t& length);
    int writeFile(const DLArchiveEntry& file, Buffers& buf, DLArchiveRecord& record);
    int writeFileRecord(const DLArchiveEntry& file, Buffers& buf, DLArchiveRecord& record);
    int copyFileRecord(const DLArchiveEntry& file, Buffers& buf, DLArchiveRecord& record);
    void addProgress(int64_t count, const DLString& name);
    int readHeader(FILE* stream, int64_t streamSize, DLBuffer& text);
    int readBlockHeader(FILE* stream, int64_t streamSize, DLDataXmlStream::Block& block);
    int openFile(const DLString& archivePath, FILE*& f, int64_t& size);
    // Opens the file, runs readBlock on it and keeps it open when that gives
    // 0; else closes it and returns the code.
    int openWith(const DLString& archivePath, const std::function<int(FILE*, int64_t)>& readBlock);

    DLArchiveSettings settings;

    // Writing.
    int64_t done = 0;
    int lastPercent = 0;
    int64_t total = 0;
    uint32_t plainChecksum = 0;
    uint32_t compressedChecksum = 0;
    int32_t plainSize = 0;
    int32_t compressedSize = 0;
    bool dataWriteFailed = false; // set on the deflater's thread, read after it ends
    PlatformAtomicFile tempFile;
    DLString path;
    unsigned char reserved[100];
    FILE* oldArchive = nullptr; // the current archive, read for stored attachments
    int64_t oldArchiveSize = 0;
    PlatformHeldFile writtenFile; // the committed file, until released

    // Reading.
    FILE* stream = nullptr;
    int64_t streamSize = 0;
};
