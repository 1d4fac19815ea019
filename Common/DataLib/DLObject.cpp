#include "DLObject.h"

#include "DataLib.h"

#include <ctime>
#include <string>

DLObject::DLObject(DataLib* owner, int kind) : m_owner(owner), m_kind(kind) {}

DLObject::~DLObject() = default;

int DLObject::setId(int id) {
    if (id < 1)
        return DL_ERR_BAD_ID;
    if (m_owner && id != m_id) {
        // A stored record keeps the archive's look-ups right, and its id unique.
        const int code = m_owner->recordIdChanging(*this, id);
        if (code != DL_OK)
            return code;
    }
    m_id = id;
    return DL_OK;
}

namespace {
bool isSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// Whether normalizeName would give the text back unchanged: no white space at
// the ends, only single spaces inside, no character it replaces.
bool isNormalName(std::u16string_view in) {
    if (in.empty())
        return true;
    if (isSpace(in.front()) || isSpace(in.back()))
        return false;
    for (size_t i = 0; i < in.size(); ++i) {
        const char16_t c = in[i];
        // Most characters: above the space and below the surrogates.
        if (static_cast<unsigned>(c) - 0x21u < 0xD800u - 0x21u)
            continue;
        if (c == u' ') {
            if (in[i + 1] == u' ') // never past the end: the last is no space
                return false;
            continue;
        }
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
            ++i;
            continue;
        }
        if (c < 0x20 || c == 0xFFFE || c == 0xFFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
    }
    return true;
}
} // namespace

DLString DLObject::normalizeName(const DLString& name) {
    // The XML reader's rule for attribute values: white space at both ends
    // dropped, each inner run of it made one space. Characters that no XML
    // document may hold are written as U+FFFD, so they are kept as that.
    const std::u16string_view in = name.view();
    if (isNormalName(in))
        return name;
    std::u16string out;
    out.reserve(in.size());
    bool pendingSpace = false;
    for (size_t i = 0; i < in.size(); ++i) {
        char16_t c = in[i];
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace)
            out.push_back(u' ');
        pendingSpace = false;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
            out.push_back(c);
            out.push_back(in[++i]);
            continue;
        }
        if (c < 0x20 || c == 0xFFFE || c == 0xFFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        out.push_back(c);
    }
    if (std::u16string_view(out) == in)
        return name;
    return DLString::fromUtf16(out);
}

int DLObject::setName(const DLString& name) {
    DLString normalized = normalizeName(name);
    if (normalized.isEmpty())
        return DL_ERR_EMPTY_NAME;
    m_name = std::move(normalized);
    markModified();
    return DL_OK;
}

int DLObject::setNameOf(const DLObject& other) {
    if (other.m_name.isEmpty())
        return DL_ERR_EMPTY_NAME;
    m_name = other.m_name;
    markModified();
    return DL_OK;
}

void DLObject::touch() {
    m_dateLastModified = currentTime();
}

int32_t DLObject::currentTime() {
    return static_cast<int32_t>(std::time(nullptr));
}

void DLObject::markModified() {
    contentChanged();
    if (m_owner)
        m_owner->setModified();
}
