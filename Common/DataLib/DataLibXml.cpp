// The archive's data.xml text.
#include "DataLib.h"
#include "DataXmlPieces.h"

// A piece size of 0 makes one `next()` call produce the whole text.
DLGrowableBuffer DataLib::buildDataXml() {
    DataXmlPieces pieces(*this, 0);
    DLGrowableBuffer text = pieces.next();
    // The stored size sizes the buffer reserved by the next whole-text build.
    m_lastDataXmlSize = static_cast<size_t>(text.getSize());
    return text;
}

// For example, a last size of 80000 reserves 80000 + 10000 + 4096 = 94096 bytes. Reserving happens
// only for whole-text builds.
DataXmlPieces::DataXmlPieces(DataLib& lib, size_t pieceSize)
    : m_lib(lib), m_pieceSize(pieceSize), m_buffer(10000, 10000) {
    // Room for what the last whole text took and some more: a large text is
    // then written into one store that never moves.
    if (pieceSize == 0 && lib.m_lastDataXmlSize > 0)
        m_buffer.reserveRoom(lib.m_lastDataXmlSize + lib.m_lastDataXmlSize / 8 + 4096);
    m_writer.setOutput(&m_buffer);
}

// Each call empties the buffer and then steps until the text is done or the size reaches
// `m_pieceSize`. A piece can therefore exceed that size by one record. After completion, each call
// returns an empty buffer.
const DLGrowableBuffer& DataXmlPieces::next() {
    if (m_buffer.getSize() > 0)
        m_buffer.resize(0);
    // The size is checked only between steps, so a piece always ends after a whole step.
    while (m_stage != kDone && (m_pieceSize == 0 || static_cast<size_t>(m_buffer.getSize()) < m_pieceSize))
        step();
    return m_buffer;
}

void DataXmlPieces::step() {
    // Forms first, then categories, then items: the order the reader's add
    // checks need.
    switch (m_stage) {
    case kHead:
        m_writer.setContentState();
        m_writer.writeDeclaration();
        m_writer.startElement("data");
        m_writer.startElement("special");
        m_writer.writeAttribute("pcr", m_lib.getPasswordCheckText());
        m_writer.endElement();
        m_writer.startElement("forms");
        m_stage = kForms;
        break;
    case kForms:
        // Each step writes one form. Once the list is exhausted, one further step closes the list,
        // opens the next one and resets the index.
        if (m_index < m_lib.formList.size()) {
            m_lib.formList[m_index++]->writeXml(&m_writer);
            break;
        }
        m_writer.endElement();
        m_writer.startElement("categories");
        m_stage = kCategories;
        m_index = 0;
        break;
    case kCategories:
        if (m_index < m_lib.categoryList.size()) {
            m_lib.categoryList[m_index++]->writeXml(&m_writer);
            break;
        }
        m_writer.endElement();
        m_writer.startElement("items");
        m_stage = kItems;
        m_index = 0;
        break;
    case kItems:
        if (m_index < m_lib.itemList.size()) {
            m_lib.itemList[m_index++]->writeXml(&m_writer);
            break;
        }
        m_writer.endElement();
        m_writer.startElement("files");
        m_stage = kFiles;
        m_index = 0;
        break;
    case kFiles:
        if (m_index < m_lib.fileList.size()) {
            File& file = *m_lib.fileList[m_index++];
            // A deleted file still takes a step but writes nothing.
            if (file.state != File::STATE_DELETED)
                file.writeXml(&m_writer);
            break;
        }
        m_writer.endElement();
        m_stage = kTail;
        break;
    case kTail:
        // This closes the data element opened in the head.
        m_writer.endElement();
        m_writer.writeNewline();
        m_writer.resetState();
        m_stage = kDone;
        break;
    // No action is taken, so later calls to `next()` return empty pieces.
    case kDone:
        break;
    }
}
