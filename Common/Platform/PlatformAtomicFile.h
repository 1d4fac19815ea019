#pragma once
// Writes a file so that a crash or a failure never leaves less than the old
// file under its name: the new content goes to a temporary file created
// exclusively (mode 0600) beside the target under an unpredictable name; commit
// flushes and fsyncs it, renames it over the target (atomic on POSIX) and then
// fsyncs the folder. Until commit succeeds the target is never touched; a
// failed or abandoned file removes its temporary file.
//
// Writes are buffered; every operation that reaches the disk can be made to
// fail from a test through the failure hook.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class PlatformAtomicFile {
public:
    // The points at which the failure hook is asked.
    enum Step {
        StepCreate = 0, // creating the temporary file
        StepWrite,      // every write() and writeAt() call
        StepSync,       // flushing and fsync of the temporary file
        StepRename,     // renaming it over the target
        StepSyncFolder, // fsync of the folder after the rename (a failure there is not an error)
    };
    // Returns true to make that step fail as if the disk had refused it.
    using FailureHook = bool (*)(Step step, void* context);
    static void setFailureHook(FailureHook hook, void* context = nullptr);

    PlatformAtomicFile();
    ~PlatformAtomicFile(); // abandons an uncommitted file
    PlatformAtomicFile(const PlatformAtomicFile&) = delete;
    PlatformAtomicFile& operator=(const PlatformAtomicFile&) = delete;

    // Creates the temporary file in the folder of targetPath (UTF-8). A target
    // that is a symbolic link is resolved, so that the link keeps pointing at
    // the replaced file. False when the file cannot be created.
    bool create(const std::string& targetPath);
    bool isOpen() const { return m_fd >= 0; }
    const std::string& getTempPath() const { return m_tempPath; }
    const std::string& getTargetPath() const { return m_targetPath; }

    // Appends n bytes; false on any failure (the file is then unusable).
    bool write(const void* data, size_t n);
    // Overwrites bytes already written at the given offset.
    bool writeAt(int64_t offset, const void* data, size_t n);
    // Bytes written so far: the offset of the next write().
    int64_t tell() const { return m_size; }

    // Flushes, fsyncs, gives the file the replaced target's permission bits,
    // renames it over the target and (with syncFolder) fsyncs the folder, so
    // that the rename itself survives a power loss. True once the rename has
    // happened; on false the target is unchanged and the temporary file is
    // removed.
    bool commit(bool syncFolder = true);
    // Closes and removes the temporary file (nothing when already committed).
    void abandon();
    // A read-only descriptor (close-on-exec, the caller's to close) of the
    // file being written: after commit it still names the file that took
    // the target's place, whatever happens to that name later. -1 without
    // an open file or on failure.
    int openForReading() const;

    // Removes what saves killed half way left in folder: files named as
    // create() names its temporary files ("arch." and 16 lower-case hex
    // digits), regular files (never links) of this user with mode 0600, not
    // written to for at least minAgeSeconds (another process may still be
    // writing a younger one), and never the file named keep nor another name
    // of it. Returns how many were removed.
    static int removeLeftovers(const std::string& folder, const std::string& keep, int64_t minAgeSeconds);
    // Whether name has exactly the pattern of the temporary files.
    static bool isTempName(const std::string& name);

private:
    bool flushBuffer();
    bool fail();
    static bool hookSaysFail(Step step);

    int m_fd = -1;
    bool m_failed = false;
    std::string m_targetPath;
    std::string m_tempPath;
    std::unique_ptr<unsigned char[]> m_buffer;
    size_t m_used = 0;
    int64_t m_size = 0; // logical size: flushed + buffered
};
