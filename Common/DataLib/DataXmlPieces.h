#pragma once
// The archive's data.xml text built a few records at a time: each piece ends
// after a whole record (or the text's head or tail), so that a save can
// deflate, write and check the text without ever holding it whole. The
// pieces joined are the text DataLib::buildDataXml gives.
//
// The records must not change while the pieces are taken.
#include "DLGrowableBuffer.h"
#include "DLXmlWriter.h"

#include <cstddef>

class DataLib;

class DataXmlPieces {
public:
    // pieceSize: a piece is closed once it holds at least this many bytes;
    // 0 builds the whole text as one piece.
    DataXmlPieces(DataLib& lib, size_t pieceSize);
    DataXmlPieces(const DataXmlPieces&) = delete;
    DataXmlPieces& operator=(const DataXmlPieces&) = delete;

    // The next piece, valid until the next call; empty once the text is
    // complete.
    const DLGrowableBuffer& next();
    // Whether the last piece given was the text's last.
    bool complete() const { return m_stage == kDone; }

private:
    // One step: the head, one record, or the close of a list.
    void step();

    enum Stage { kHead, kForms, kCategories, kItems, kFiles, kTail, kDone };
    DataLib& m_lib;
    const size_t m_pieceSize;
    DLGrowableBuffer m_buffer;
    DLXmlWriter m_writer;
    Stage m_stage = kHead;
    size_t m_index = 0;
};
