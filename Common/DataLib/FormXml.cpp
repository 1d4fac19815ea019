// Form's element of data.xml, with its fields.
#include "DLXmlWriter.h"
#include "DataXmlElements.h"
#include "Field.h"
#include "Form.h"

namespace {

// <properties .../> by field type; choices of combo boxes and radio buttons
// go inside it. Check boxes, images and the meaningless types have none.
void writeProperties(DLXmlWriter* writer, const Field& field) {
    // Only text, password, combo-box and radio fields get a properties element; other types write
    // nothing here.
    const int type = field.getType();
    if (type != Field::TYPE_TEXT && type != Field::TYPE_PASSWORD && type != Field::TYPE_COMBOBOX &&
        type != Field::TYPE_RADIO)
        return;
    writer->startElement("properties");
    switch (type) {
    case Field::TYPE_TEXT:
        writer->writeIntAttribute("linesEdit", field.getLinesEdit());
        writer->writeIntAttribute("linesShow", field.getLinesShow());
        break;
    case Field::TYPE_PASSWORD:
        writer->writeAttribute("hidingChar", field.getHidingChar());
        writer->writeIntAttribute("linesEdit", field.getLinesEdit());
        writer->writeIntAttribute("linesShow", field.getLinesShow());
        break;
    case Field::TYPE_COMBOBOX:
        // Booleans are written as 1 or 0.
        writer->writeIntAttribute("allowInsert", field.getAllowInsert() ? 1 : 0);
        break;
    case Field::TYPE_RADIO:
        writer->writeIntAttribute("putInNewLine", field.getPutInNewLine() ? 1 : 0);
        break;
    }
    // Choices are written inside properties, before it is closed, and only when at least one
    // choice exists.
    if ((type == Field::TYPE_COMBOBOX || type == Field::TYPE_RADIO) && field.getPredefinedValueCount() > 0) {
        writer->startElement("predefinedValues");
        // getPredefinedValues returns an array by value; the range-for keeps it alive for the
        // whole loop.
        for (const DLString& choice : field.getPredefinedValues()) {
            writer->startElement("value");
            writer->writeText(choice);
            writer->endElement();
        }
        writer->endElement();
    }
    writer->endElement();
}

} // namespace

// The form element carries id, name, icon and field display, then background and font elements,
// then a fields element. Inside it, each field carries its id, name and type plus its type's
// properties.
int Form::writeXml(DLXmlWriter* writer) {
    writer->startElement("form");
    writer->writeIntAttribute("id", m_id);
    writer->writeAttribute("name", m_name);
    writer->writeIntAttribute("icon", m_icon);
    writer->writeIntAttribute("fieldDisplay", getFieldDisplay());
    writeBackgroundElement(writer, *this);
    writeFontElement(writer, "nameFont", m_look.get().nameFont);
    writeFontElement(writer, "valueFont", m_look.get().valueFont);
    // The fields element is written even when the form has no fields.
    writer->startElement("fields");
    for (const auto& field : m_fields) {
        writer->startElement("field");
        writer->writeIntAttribute("id", field->getId());
        writer->writeAttribute("name", field->getName());
        writer->writeIntAttribute("type", field->getType());
        writeProperties(writer, *field);
        writer->endElement();
    }
    // This closes fields, and the next line closes form, so the element opened first is closed
    // last.
    writer->endElement();
    writer->endElement();
    // Always returns 0.
    return 0;
}
