#include "CSettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString g_override;

QString Key(const QString& name) {
    return QStringLiteral("Options/") + name;
}

// The options name the last archive's path: only the user may read them, as
// the archive itself. The folder is made 0700 and the file 0600 before
// QSettings writes it (its atomic save keeps the mode of the file it
// replaces); ones an older version made readable to everybody are closed.
void MakePrivate(const QString& path) {
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const QByteArray file = QFile::encodeName(path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    struct stat st;
    if (::lstat(folder.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 077) != 0) {
        ::chmod(folder.constData(), st.st_mode & 0700);
    }
    const int fd = ::open(file.constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0) {
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            (st.st_mode & 077) != 0) {
            ::fchmod(fd, st.st_mode & 0600);
        }
        ::close(fd);
    }
}
} // namespace

CSettingsStore::CSettingsStore() {
    const QString path = Path();
    MakePrivate(path);
    m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
}

CSettingsStore::~CSettingsStore() {
    m_settings->sync();
}

QString CSettingsStore::DefaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Quorvane/Quorvane.ini");
}

QString CSettingsStore::Path() {
    return g_override.isEmpty() ? DefaultPath() : g_override;
}

void CSettingsStore::SetPathOverride(const QString& path) {
    g_override = path;
}

bool CSettingsStore::IsOpen() const {
    return m_settings->status() == QSettings::NoError;
}

bool CSettingsStore::ReadDword(const QString& name, std::uint32_t& value) const {
    const QVariant v = m_settings->value(Key(name));
    if (!v.isValid()) {
        return false;
    }
    bool ok = false;
    const qulonglong n = v.toString().trimmed().toULongLong(&ok);
    if (!ok || n > 0xFFFFFFFFull) {
        return false;
    }
    value = static_cast<std::uint32_t>(n);
    return true;
}

bool CSettingsStore::ReadText(const QString& name, QString& value) const {
    const QVariant v = m_settings->value(Key(name));
    if (!v.isValid()) {
        return false;
    }
    // A value written as a list (commas in a hand-edited file) reads back whole.
    value = v.typeId() == QMetaType::QStringList ? v.toStringList().join(u',') : v.toString();
    return true;
}

void CSettingsStore::WriteDword(const QString& name, std::uint32_t value) {
    m_settings->setValue(Key(name), QString::number(value));
}

void CSettingsStore::WriteText(const QString& name, const QString& value) {
    m_settings->setValue(Key(name), value);
}

void CSettingsStore::Remove(const QString& name) {
    m_settings->remove(Key(name));
}

bool CSettingsStore::Contains(const QString& name) const {
    return m_settings->contains(Key(name));
}

void CSettingsStore::Sync() {
    m_settings->sync();
}
