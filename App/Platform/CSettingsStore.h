#pragma once
// The options store (the program's "registry"): one INI file, group
// "Options", values typed as 32-bit numbers (DWORD) or texts.
// The file is <user config folder>/Quorvane/Quorvane.ini unless a test set
// another path with SetPathOverride. Writes reach the file at Sync() or when
// the store is destroyed.

#include <QString>

#include <cstdint>
#include <memory>

class QSettings;

class CSettingsStore {
public:
    CSettingsStore();
    ~CSettingsStore();
    CSettingsStore(const CSettingsStore&) = delete;
    CSettingsStore& operator=(const CSettingsStore&) = delete;

    static QString DefaultPath();
    static QString Path();                            // the override when set, else DefaultPath()
    static void SetPathOverride(const QString& path); // empty: back to the default

    bool IsOpen() const; // false when the file cannot be read or written

    // False when missing or not a 32-bit number (decimal, as written).
    bool ReadDword(const QString& name, std::uint32_t& value) const;
    // False when missing.
    bool ReadText(const QString& name, QString& value) const;
    void WriteDword(const QString& name, std::uint32_t value);
    void WriteText(const QString& name, const QString& value);
    void Remove(const QString& name);
    bool Contains(const QString& name) const;
    void Sync();

private:
    std::unique_ptr<QSettings> m_settings;
};
