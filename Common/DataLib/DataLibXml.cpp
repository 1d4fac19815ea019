// The archive's data.xml text.
#include "DLXmlWriter.h"
#include "DataLib.h"

DLGrowableBuffer DataLib::buildDataXml() {
    DLGrowableBuffer buffer(10000, 10000);
    DLXmlWriter writer;
    writer.setOutput(&buffer);
    writer.setContentState();
    writer.writeDeclaration();
    writer.startElement("data");
    writer.startElement("special");
    writer.writeAttribute("pcr", getPasswordCheckText());
    writer.endElement();
    // Forms first, then categories, then items: the order the reader's add
    // checks need.
    writer.startElement("forms");
    for (const auto& form : formList)
        form->writeXml(&writer);
    writer.endElement();
    writer.startElement("categories");
    for (const auto& category : categoryList)
        category->writeXml(&writer);
    writer.endElement();
    writer.startElement("items");
    for (const auto& item : itemList)
        item->writeXml(&writer);
    writer.endElement();
    writer.startElement("files");
    for (const auto& file : fileList) {
        if (file->state != File::STATE_DELETED)
            file->writeXml(&writer);
    }
    writer.endElement();
    writer.endElement();
    writer.writeNewline();
    writer.resetState();
    return buffer;
}
