// File's element of data.xml.
#include "DLXmlWriter.h"
#include "File.h"

int File::writeXml(DLXmlWriter* writer) {
    writer->startElement("file");
    writer->writeIntAttribute("id", m_id);
    // The name is always the file-name part of the path, also for records
    // whose own name was never set.
    writer->writeAttribute("name", originalName.getFileName());
    writer->writeAttribute("originalName", originalName);
    writer->writeIntAttribute("type", type);
    writer->writeIntAttribute("encrypted", encrypted);
    writer->writeIntAttribute("itemID", itemID);
    writer->writeIntAttribute("itemFieldID", itemFieldID);
    writer->writeIntAttribute("dateCreated", dateCreated);
    writer->endElement();
    return 0;
}
