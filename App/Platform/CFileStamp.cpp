/*
 * Reads the stamp with stat(), which follows symbolic links; an empty path or a failed stat leaves
 * the path set but the stamp invalid, with every other field zero.
 */
#include "CFileStamp.h"

#include <QFile>

#include <sys/stat.h>

CFileStamp CFileStamp::Of(const QString& path) {
    CFileStamp stamp;
    stamp.m_path = path;
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return stamp;
    }
    stamp.m_bValid = true;
    stamp.m_device = static_cast<uint64_t>(st.st_dev);
    stamp.m_inode = static_cast<uint64_t>(st.st_ino);
    stamp.m_size = static_cast<int64_t>(st.st_size);
    stamp.m_modifiedSeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
    stamp.m_modifiedNanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
    return stamp;
}
