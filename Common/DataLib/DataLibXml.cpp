// The archive's data.xml text.
#include "DLBackgroundDeflater.h"
#include "DLXmlWriter.h"
#include "DataLib.h"

DLGrowableBuffer DataLib::buildDataXml() {
    return buildDataXml(nullptr);
}

DLGrowableBuffer DataLib::buildDataXml(DLBackgroundDeflater* deflater) {
    DLGrowableBuffer buffer(10000, 10000);
    // Room for what the last text took and some more: a large text is then
    // written into one store that never moves.
    if (m_lastDataXmlSize > 0)
        buffer.reserveRoom(m_lastDataXmlSize + m_lastDataXmlSize / 8 + 4096);
    DLXmlWriter writer;
    writer.setOutput(&buffer);
    // What is written before each record is final: the deflater starts on it.
    const auto offer = [&] {
        if (deflater)
            deflater->offer(buffer.getData(), static_cast<size_t>(buffer.getSize()));
    };
    writer.setContentState();
    writer.writeDeclaration();
    writer.startElement("data");
    writer.startElement("special");
    writer.writeAttribute("pcr", getPasswordCheckText());
    writer.endElement();
    // Forms first, then categories, then items: the order the reader's add
    // checks need.
    writer.startElement("forms");
    for (const auto& form : formList) {
        offer();
        form->writeXml(&writer);
    }
    writer.endElement();
    writer.startElement("categories");
    for (const auto& category : categoryList) {
        offer();
        category->writeXml(&writer);
    }
    writer.endElement();
    writer.startElement("items");
    for (const auto& item : itemList) {
        offer();
        item->writeXml(&writer);
    }
    writer.endElement();
    writer.startElement("files");
    for (const auto& file : fileList) {
        offer();
        if (file->state != File::STATE_DELETED)
            file->writeXml(&writer);
    }
    writer.endElement();
    writer.endElement();
    writer.writeNewline();
    writer.resetState();
    m_lastDataXmlSize = static_cast<size_t>(buffer.getSize());
    return buffer;
}
