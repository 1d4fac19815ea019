#pragma once
// Elements that forms and items write alike in data.xml and in an item's
// plain XML.
#include "DLFont.h"
#include "DLXmlWriter.h"
#include "Form.h"

// <nameFont name=".." size=".." color=".." effect=".."/> (or valueFont).
inline void writeFontElement(DLXmlWriter* writer, const char* element, const DLFont& font) {
    writer->startElement(element);
    writer->writeAttribute("name", font.name);
    writer->writeIntAttribute("size", font.size);
    writer->writeIntAttribute("color", font.color);
    writer->writeIntAttribute("effect", font.effect);
    writer->endElement();
}

// <background color=".." image=".." placement=".." sound=".."/>; the sound is
// written only while its attached-file record exists.
inline void writeBackgroundElement(DLXmlWriter* writer, Form& form) {
    writer->startElement("background");
    writer->writeIntAttribute("color", form.getBackgroundColor());
    writer->writeIntAttribute("image", form.getBackgroundImage());
    writer->writeIntAttribute("placement", form.getPlacement());
    writer->writeIntAttribute("sound", form.getSound());
    writer->endElement();
}
