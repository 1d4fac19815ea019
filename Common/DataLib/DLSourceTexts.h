#pragma once
// The cipher texts of the items of the archive file the library holds, read
// again from that file's data block: an unlocked item does not keep the
// cipher text it was deciphered from in memory, only where it stands (its
// item's place among the file's items) and enough to recognise it; a save or
// a lock fetches it back from here.
//
//     DLSourceTexts source(DLArchive::settingsOf(lib));
//     if (source.start())
//         while (...) source.find(place, id, maxLength, text);  // places that grow
//     int rc = source.finish();  // 0 only when the whole block read back sound
//
// The block is inflated on a second thread (DLDataXmlStream) and scanned
// once, front to back, for the <data> text of each <item> of
// <data><items>; nothing of it is held but the text asked for. The scan
// takes nothing on trust: a text it hands out is only a candidate, which the
// caller checks against what the item holds (the size, the last bytes), and
// only a block that finishes with a verdict of 0 vouches for its texts.
#include "DLArchive.h"
#include "DLChecksum.h"
#include "DLDataXmlStream.h"

#include <cstddef>
#include <cstdint>
#include <string>

class DLSourceTexts {
public:
    explicit DLSourceTexts(const DLArchiveSettings& settings);
    ~DLSourceTexts();
    DLSourceTexts(const DLSourceTexts&) = delete;
    DLSourceTexts& operator=(const DLSourceTexts&) = delete;

    // Starts reading the file's data block; false when it cannot (no file,
    // not an archive, no memory): then find() finds nothing.
    bool start();
    // The text of the <data> element of the file's item number `place`
    // (from 0), when that item has the id `id` and the text is at most
    // maxLength bytes, into `text`; else false. Places asked for must not go
    // back: one already passed is not found.
    bool find(uint32_t place, int id, size_t maxLength, std::string& text);
    // Reads what is left of the block: 0 when the block was whole and every
    // checksum matched (never 0 without a start()).
    int finish();

    // Bytes handed over by the inflating thread at once (small: a save's
    // peak memory holds them).
    static constexpr size_t kChunk = DLChecksum::kSignedBlock * 3;

private:
    // None: a comment, a section or a declaration, passed over.
    enum class Event { None, End, ItemStart, ItemEnd, DataStart, DataEnd, Other };
    bool fill();
    int get();
    int peek();
    bool skipTo(unsigned char stop);
    bool skipPast(const char* end);
    Event nextTag();
    // The markup that follows a '<' just read.
    Event tagAfterOpening();
    Event startTag(int first);
    Event endTag();
    // The text up to the next '<' into text; false when longer than max.
    bool readText(std::string& text, size_t max);
    static int idOf(const std::string& attributes);

    DLArchive m_archive;
    DLDataXmlStream m_stream;
    bool m_started = false;
    bool m_finished = false;
    int m_verdict = DL_ERR_READ;

    unsigned char m_buffer[kChunk];
    size_t m_at = 0;
    size_t m_size = 0;
    bool m_end = false;

    // The scan: elements open, and whether the one open at depth d lies on
    // the path data/items/item/data.
    static constexpr int kPathDepth = 4;
    int m_depth = 0;
    bool m_onPath[kPathDepth] = {};
    int64_t m_place = -1; // of the last <item> met
    int m_itemId = 0;
    std::string m_name;
    std::string m_attributes;
};
