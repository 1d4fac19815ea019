#pragma once
// What tells one version of a file on disk from another: its device and
// inode (a file saved over it by rename is a new inode), size and time of
// last change to the nanosecond, taken for a path. A path that cannot be
// read has no stamp.

#include <QString>

#include <cstdint>

class CFileStamp {
public:
    static CFileStamp Of(const QString& path);

    bool IsValid() const { return m_bValid; }
    const QString& Path() const { return m_path; }
    // Whether the file at the stamp's path is no longer the one stamped
    // (changed, replaced or gone); false for no stamp.
    bool ChangedOnDisk() const { return m_bValid && Of(m_path) != *this; }
    bool operator==(const CFileStamp& other) const = default;

private:
    QString m_path;
    bool m_bValid = false;
    uint64_t m_device = 0;
    uint64_t m_inode = 0;
    int64_t m_size = 0;
    int64_t m_modifiedSeconds = 0;
    int64_t m_modifiedNanoseconds = 0;
};
