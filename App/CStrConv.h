#pragma once
// Conversions between the data library's DLString and Qt's QString. Both hold
// UTF-16, so nothing is re-encoded.

#include "DLString.h"

#include <QString>

class CStrConv {
public:
    static QString ToQ(const DLString& s) {
        return QString::fromUtf16(s.view().data(), static_cast<qsizetype>(s.view().size()));
    }
    static DLString ToDL(const QString& s) {
        return DLString(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<int>(s.size()));
    }
};
