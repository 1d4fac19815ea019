#pragma once
// What a saved archive file holds, read without the program: for the tests
// that look for values written in the clear.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>

// The data.xml text of an archive file: the zlib stream after the 281-byte
// header, whose bytes 165 and 169 hold its compressed and plain sizes.
inline std::string DataXmlOf(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    const QByteArray bytes = f.readAll();
    auto int32At = [&](int at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) {
            v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
        }
        return static_cast<int>(v);
    };
    if (bytes.size() < 281) {
        ADD_FAILURE() << "no archive header";
        return {};
    }
    const int packed = int32At(165), plain = int32At(169);
    std::string text(static_cast<size_t>(plain), '\0');
    uLongf size = static_cast<uLongf>(plain);
    if (packed <= 0 || 281 + packed > bytes.size() ||
        uncompress(reinterpret_cast<Bytef*>(text.data()), &size,
                   reinterpret_cast<const Bytef*>(bytes.constData() + 281),
                   static_cast<uLong>(packed)) != Z_OK) {
        ADD_FAILURE() << "data.xml does not inflate";
        return {};
    }
    text.resize(size);
    return text;
}
