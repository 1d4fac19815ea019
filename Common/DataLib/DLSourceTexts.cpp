#include "DLSourceTexts.h"

#include "DLChecksum.h"
#include "DLError.h"
#include "XmlReader.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {
// The element names of the path to an item's cipher text, by depth.
constexpr const char* kPath[] = {"data", "items", "item", "data"};
// A name or a tag longer than this is none the scan looks for.
constexpr size_t kLongestName = 16;
constexpr size_t kLongestTag = size_t(1) << 20;

bool isSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
} // namespace

DLSourceTexts::DLSourceTexts(const DLArchiveSettings& settings) : m_archive(settings), m_stream(kChunk) {}

DLSourceTexts::~DLSourceTexts() {
    finish();
}

bool DLSourceTexts::start() {
    if (m_started)
        return false;
    m_started = true;
    if (m_archive.openData(m_stream) != DL_OK) {
        m_end = true;
        return false;
    }
    return true;
}

int DLSourceTexts::finish() {
    if (!m_finished) {
        m_finished = true;
        m_end = true;
        if (m_started) {
            DLString why;
            m_verdict = m_stream.finish(why);
        }
    }
    return m_verdict;
}

bool DLSourceTexts::fill() {
    while (!m_end) {
        size_t got = 0;
        const int rc = DLDataXmlStream::next(m_buffer, sizeof m_buffer, &got, &m_stream);
        m_at = 0;
        m_size = got;
        if (rc != XML_STREAM_MORE)
            m_end = true;
        if (got > 0)
            return true;
    }
    return false;
}

int DLSourceTexts::get() {
    if (m_at == m_size && !fill())
        return -1;
    return m_buffer[m_at++];
}

// Moves to just after the next `stop`; false at the end.
bool DLSourceTexts::skipTo(unsigned char stop) {
    for (;;) {
        if (m_at < m_size) {
            const void* hit = std::memchr(m_buffer + m_at, stop, m_size - m_at);
            if (hit) {
                m_at = static_cast<size_t>(static_cast<const unsigned char*>(hit) - m_buffer) + 1;
                return true;
            }
            m_at = m_size;
        }
        if (!fill())
            return false;
    }
}

// Moves to just after `end` (a comment's, a section's or an instruction's).
bool DLSourceTexts::skipPast(const char* end) {
    const size_t n = std::strlen(end);
    size_t matched = 0;
    for (int c; (c = get()) >= 0;) {
        if (c == static_cast<unsigned char>(end[matched])) {
            if (++matched == n)
                return true;
        } else if (matched > 0) {
            // The ends scanned for ("-->", "]]>", "?>") repeat only their
            // first character, the first two "--" and "]]": a run of it
            // longer than the end's own still leaves the end's start
            // matched ("]]]>" ends a section, "--->" a comment).
            const size_t leading = end[1] == end[0] ? 2 : 1;
            matched = c == static_cast<unsigned char>(end[0]) ? std::min(matched, leading) : 0;
        }
    }
    return false;
}

int DLSourceTexts::peek() {
    if (m_at == m_size && !fill())
        return -1;
    return m_buffer[m_at];
}

DLSourceTexts::Event DLSourceTexts::nextTag() {
    for (;;) {
        if (!skipTo('<'))
            return Event::End;
        const Event event = tagAfterOpening();
        if (event != Event::None)
            return event;
    }
}

DLSourceTexts::Event DLSourceTexts::tagAfterOpening() {
    const int c = get();
    if (c < 0)
        return Event::End;
    if (c == '/')
        return endTag();
    if (c == '?')
        return skipPast("?>") ? Event::None : Event::End;
    if (c != '!')
        return startTag(c);
    // A comment, a character data section or a declaration.
    const int d = get();
    if (d == '-')
        return skipPast("-->") ? Event::None : Event::End;
    if (d == '[')
        return skipPast("]]>") ? Event::None : Event::End;
    // <!DOCTYPE ...>, with an internal subset in brackets.
    int brackets = 0;
    for (int e = d;; e = get()) {
        if (e < 0)
            return Event::End;
        if (e == '[')
            ++brackets;
        else if (e == ']')
            --brackets;
        else if (e == '>' && brackets <= 0)
            return Event::None;
    }
}

DLSourceTexts::Event DLSourceTexts::startTag(int first) {
    m_name.clear();
    int c = first;
    while (c >= 0 && !isSpace(c) && c != '/' && c != '>') {
        if (m_name.size() < kLongestName)
            m_name.push_back(static_cast<char>(c));
        c = get();
    }
    const int depth = m_depth;
    const bool onPath = depth < kPathDepth && (depth == 0 || m_onPath[depth - 1]) && m_name == kPath[depth];
    const bool item = onPath && depth == 2;
    m_attributes.clear();
    // The attributes, to the tag's end: a '>' or a '/' in quotes is text.
    bool empty = false;
    for (char quote = 0; c >= 0; c = get()) {
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = static_cast<char>(c);
        } else if (c == '>') {
            break;
        }
        if (!quote && c != '/' && !isSpace(c))
            empty = false;
        if (!quote && c == '/')
            empty = true;
        if (item && m_attributes.size() < kLongestTag)
            m_attributes.push_back(static_cast<char>(c));
    }
    if (c < 0)
        return Event::End;
    if (!empty) {
        if (depth < kPathDepth)
            m_onPath[depth] = onPath;
        ++m_depth;
    }
    if (item) {
        ++m_place;
        m_itemId = idOf(m_attributes);
        return Event::ItemStart;
    }
    return onPath && depth == 3 && !empty ? Event::DataStart : Event::Other;
}

DLSourceTexts::Event DLSourceTexts::endTag() {
    if (!skipTo('>'))
        return Event::End;
    if (m_depth == 0)
        return Event::Other;
    --m_depth;
    if (m_depth < kPathDepth && m_onPath[m_depth]) {
        if (m_depth == 2)
            return Event::ItemEnd;
        if (m_depth == 3)
            return Event::DataEnd;
    }
    return Event::Other;
}

int DLSourceTexts::idOf(const std::string& attributes) {
    // name="value" pairs; the value of the first named id.
    const char* p = attributes.data();
    const char* end = p + attributes.size();
    while (p < end) {
        while (p < end && (isSpace(*p) || *p == '/'))
            ++p;
        const char* name = p;
        while (p < end && *p != '=' && !isSpace(*p))
            ++p;
        const std::string_view key(name, static_cast<size_t>(p - name));
        while (p < end && (isSpace(*p) || *p == '='))
            ++p;
        if (p >= end || (*p != '"' && *p != '\''))
            return 0;
        const char quote = *p++;
        const char* value = p;
        while (p < end && *p != quote)
            ++p;
        if (key == "id") {
            int id = 0;
            const auto [last, ec] = std::from_chars(value, p, id);
            return ec == std::errc() && last == p ? id : 0;
        }
        ++p;
    }
    return 0;
}

bool DLSourceTexts::readText(std::string& text, size_t max) {
    text.clear();
    for (;;) {
        if (m_at < m_size) {
            const unsigned char* from = m_buffer + m_at;
            const void* hit = std::memchr(from, '<', m_size - m_at);
            const size_t n =
                hit ? static_cast<size_t>(static_cast<const unsigned char*>(hit) - from) : m_size - m_at;
            if (text.size() + n > max)
                return false;
            text.append(reinterpret_cast<const char*>(from), n);
            m_at += n;
            if (hit)
                return true;
        }
        if (!fill())
            return false;
    }
}

bool DLSourceTexts::find(uint32_t place, int id, size_t maxLength, std::string& text) {
    if (m_place > static_cast<int64_t>(place))
        return false;
    while (m_place < static_cast<int64_t>(place)) {
        if (nextTag() == Event::End)
            return false;
    }
    if (m_itemId != id || id == 0)
        return false;
    for (;;) {
        switch (nextTag()) {
        case Event::DataStart:
            // The whole text up to </data>: a comment or a section inside it
            // is not what the item holds.
            if (!readText(text, maxLength) || get() != '<')
                return false;
            if (peek() != '/') {
                tagAfterOpening(); // read as any other: the places stay right
                return false;
            }
            get();
            return endTag() == Event::DataEnd;
        case Event::End:
        case Event::ItemStart:
        case Event::ItemEnd:
            return false;
        default:
            break;
        }
    }
}
