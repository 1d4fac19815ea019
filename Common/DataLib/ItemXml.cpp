// Item's element of data.xml and the plain XML that locking enciphers.
#include "DLXmlWriter.h"
#include "DataLib.h"
#include "DataXmlElements.h"
#include "FieldValue.h"
#include "Item.h"

namespace {

// <fields> with one <field id="..">text</field> per value. A value with an
// attached file stores the file record's id while that record exists.
void writeValues(DLXmlWriter* writer, DataLib* owner, const DLArray<FieldValue*>& values) {
    writer->startElement("fields");
    for (const FieldValue* value : values) {
        writer->startElement("field");
        writer->writeIntAttribute("id", value->getFieldId());
        if (value->getFileId() != 0) {
            int err = 0;
            const bool exists = owner->findFile(value->getFileId(), &err) != nullptr;
            writer->writeText(exists ? DLString(value->getFileId()) : DLString());
        } else {
            writer->writeText(value->getValue());
        }
        writer->endElement();
    }
    writer->endElement();
}

} // namespace

int Item::writeXml(DLXmlWriter* writer) {
    if (!m_owner)
        return fail(DL_ERR_NO_OWNER);
    // A marked item with a current kept cipher text is written as locked.
    const bool cipher = writesCipherText();
    // One held in the file it stands in is read back from there; one that is
    // not found there as it was is made anew from the values, which are all
    // here (before the attributes: its original size may change with it).
    DLCipherText fetched;
    if (cipher && m_cipherText.isInSource()) {
        fetched = m_owner->keptTextFrom(m_owner->keptSource, *this);
        if (fetched.isEmpty()) {
            const int code = makeCipherText(m_owner->password);
            if (code != 0 && m_owner->keptSourceFailure == 0)
                m_owner->keptSourceFailure = code; // the save fails: never written in the clear
        }
    }
    writer->startElement("item");
    writer->writeIntAttribute("id", m_id);
    writer->writeAttribute("name", m_name);
    writer->writeIntAttribute("icon", m_icon);
    writer->writeIntAttribute("category", m_categoryId);
    writer->writeIntAttribute("form", m_formId);
    writer->writeIntAttribute("encrypted", cipher ? LOCK_LOCKED : m_lockState);
    writer->writeIntAttribute("originalSize", m_originalSize);
    writer->writeIntAttribute("dateCreated", m_dateCreated);
    writer->writeIntAttribute("dateLastModified", m_dateLastModified);
    writer->writeIntAttribute("fieldDisplay", getFieldDisplay());
    if (cipher) {
        // A text held as it came goes through the escapes like any text:
        // valid Base64 is unchanged and an edited value cannot inject markup.
        writer->startElement("data");
        const DLCipherText& text = fetched.isEmpty() ? m_cipherText : fetched;
        if (!text.isInSource()) { // else the save fails
            if (text.holdsBytes())
                writer->writeBase64Text(text.getData(), static_cast<size_t>(text.getSize()));
            else
                writer->writeAsciiText(reinterpret_cast<const char*>(text.getData()), text.textLength());
        }
        writer->endElement();
    } else {
        writeFontElement(writer, "nameFont", m_look.get().nameFont);
        writeFontElement(writer, "valueFont", m_look.get().valueFont);
        writeBackgroundElement(writer, *this);
        writeValues(writer, m_owner, getFieldValues());
    }
    writer->startElement("files");
    for (int id : getFiles()) {
        writer->startElement("file");
        writer->writeIntAttribute("id", id);
        writer->endElement();
    }
    writer->endElement();
    writer->endElement();
    return 0;
}

DLGrowableBuffer Item::buildPlainXml() {
    DLGrowableBuffer buffer(5000, 5000);
    buffer.setSecret();
    if (!m_owner) {
        fail(DL_ERR_NO_OWNER);
        return buffer;
    }
    DLXmlWriter writer;
    writer.setOutput(&buffer);
    writer.setContentState();
    writer.writeDeclaration();
    writer.startElement("item");
    writeFontElement(&writer, "nameFont", m_look.get().nameFont);
    writeFontElement(&writer, "valueFont", m_look.get().valueFont);
    writeBackgroundElement(&writer, *this);
    writeValues(&writer, m_owner, getFieldValues());
    writer.endElement();
    writer.writeNewline();
    writer.resetState();
    return buffer;
}
