// Category's element of data.xml.
#include "Category.h"
#include "DLXmlWriter.h"

// Writes the category as one self-closing "category" element whose attributes are its id, name,
// icon, parent category, default form, encrypted state and both dates; no child elements, and the
// result is always 0.
int Category::writeXml(DLXmlWriter* writer) {
    writer->startElement("category");
    writer->writeIntAttribute("id", m_id);
    writer->writeAttribute("name", m_name);
    writer->writeIntAttribute("icon", m_icon);
    writer->writeIntAttribute("parentCategory", m_parentCategory);
    writer->writeIntAttribute("defaultForm", m_defaultForm);
    writer->writeIntAttribute("encrypted", m_encrypted);
    writer->writeIntAttribute("dateCreated", m_dateCreated);
    writer->writeIntAttribute("dateLastModified", m_dateLastModified);
    writer->endElement();
    return 0;
}
