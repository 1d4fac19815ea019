#pragma once
// What an item read from its plain XML holds, as one text, and the read of
// the same text with and without the parser's layout path, for tests and
// the differential fuzz target.
#include "DLBuffer.h"
#include "DLFont.h"
#include "FieldValue.h"
#include "Item.h"
#include "XmlDataParser.h"

#include <memory>
#include <string>

namespace itemlayout {

inline std::string utf8(const DLString& text) {
    return text.isNull() ? std::string("(null)") : text.toUtf8();
}

inline std::string describeFont(const DLFont& font) {
    return utf8(font.name) + "/" + std::to_string(font.size) + "/" + std::to_string(font.color) + "/" +
           std::to_string(font.effect);
}

// "null" for no item.
inline std::string describeItem(const Item* item) {
    if (!item)
        return "null";
    std::string out =
        "lock " + std::to_string(item->getLockState()) + " id " + std::to_string(item->getId()) + " name " +
        utf8(item->getName()) + " icon " + std::to_string(item->getIcon()) + " category " +
        std::to_string(item->getCategoryId()) + " form " + std::to_string(item->getFormId()) + " display " +
        std::to_string(item->getFieldDisplay()) + " size " + std::to_string(item->getOriginalSize()) +
        " dates " + std::to_string(item->getDateCreated()) + "/" +
        std::to_string(item->getDateLastModified());
    out +=
        " nameFont " + describeFont(item->getNameFont()) + " valueFont " + describeFont(item->getValueFont());
    out += " background " + std::to_string(item->getBackgroundColor()) + "/" +
           std::to_string(item->getBackgroundImage()) + "/" + std::to_string(item->getPlacement()) + "/" +
           std::to_string(item->getSoundId());
    for (int k = 0; k < item->getFieldValueCount(); ++k) {
        const FieldValue* value = item->getFieldValueAt(k);
        out += " [" + std::to_string(value->getFieldId()) + "/" + std::to_string(value->getFileId()) + "=" +
               utf8(value->getValue()) + "]";
    }
    out += " files";
    for (int id : item->getFiles())
        out += " " + std::to_string(id);
    return out;
}

// The failures the parser recorded, in order.
inline std::string describeErrors(const DLErrorHolder& errors) {
    std::string out = " errors";
    for (int k = 0; k < errors.getErrorCount(); ++k)
        out += " " + std::to_string(errors.getError(k).code) + ":" + utf8(errors.getError(k).description);
    return out;
}

// The writer's layout of an item with every kind of child: read first by
// each parser, so that the read under test follows one that set it all.
inline const std::string kWarmUp = "<?xml version=\"1.0\" encoding=\"utf-8\"?><item>\n\t"
                                   "<nameFont name=\"Arial\" size=\"12\" color=\"255\" effect=\"1\"/>\n\t"
                                   "<valueFont name=\"Courier\" size=\"9\" color=\"7\" effect=\"2\"/>\n\t"
                                   "<background color=\"3\" image=\"4\" placement=\"5\" sound=\"6\"/>\n\t"
                                   "<fields>\n\t\t<field id=\"9\">warm&amp;up&rnl;</field>\n\t</fields>\n\t"
                                   "<files>\n\t\t<file id=\"11\"/>\n\t</files>\n</item>";

struct Reads {
    std::string layout;  // with the layout path
    std::string general; // with the XML reader alone
    bool tookLayout = false;
};

// Reads the text twice as a decipherer's worker does, each time with a
// parser of its own that has read an item before (a kept reader), with what
// the parser recorded; then as a check of cipher text reads it (an item
// element with attributes kept), with its code.
inline Reads readBothWays(const std::string& text) {
    Reads reads;
    for (const bool layout : {true, false}) {
        std::string& out = layout ? reads.layout : reads.general;
        {
            XmlDataParser parser(nullptr);
            parser.setItemLayoutPath(layout);
            (void)parser.readDetachedItem(reinterpret_cast<const unsigned char*>(kWarmUp.data()),
                                          static_cast<int>(kWarmUp.size()));
            const std::unique_ptr<Item> item = parser.readDetachedItem(
                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
            out = describeItem(item.get()) + describeErrors(parser);
            if (layout)
                reads.tookLayout = parser.lastReadTookLayoutPath();
        }
        {
            XmlDataParser parser(nullptr);
            parser.setItemLayoutPath(layout);
            DLBuffer buffer(static_cast<int>(text.size()), text.data());
            int code = -1;
            const std::unique_ptr<Item> item = parser.readItemData(&buffer, nullptr, &code);
            out +=
                " | code " + std::to_string(code) + " " + describeItem(item.get()) + describeErrors(parser);
        }
    }
    return reads;
}

} // namespace itemlayout
