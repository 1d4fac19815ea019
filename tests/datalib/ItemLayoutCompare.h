#pragma once
// What an item read from its plain XML holds, as one text, and the read of
// the same text with and without the parser's layout path, for tests and
// the differential fuzz target.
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
        out += " [" + std::to_string(value->getFieldId()) + "=" + utf8(value->getValue()) + "]";
    }
    out += " files";
    for (int id : item->getFiles())
        out += " " + std::to_string(id);
    return out;
}

struct Reads {
    std::string layout;  // with the layout path
    std::string general; // with the XML reader alone
    bool tookLayout = false;
};

// Reads the text twice as a decipherer's worker does, each time with a
// parser of its own that has read an item before (a kept reader).
inline Reads readBothWays(const std::string& text) {
    Reads reads;
    for (const bool layout : {true, false}) {
        XmlDataParser parser(nullptr);
        parser.setItemLayoutPath(layout);
        const std::string warmUp = "<?xml version=\"1.0\" encoding=\"utf-8\"?><item/>";
        (void)parser.readDetachedItem(reinterpret_cast<const unsigned char*>(warmUp.data()),
                                      static_cast<int>(warmUp.size()));
        const std::unique_ptr<Item> item = parser.readDetachedItem(
            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
        (layout ? reads.layout : reads.general) = describeItem(item.get());
        if (layout)
            reads.tookLayout = parser.lastReadTookLayoutPath();
    }
    return reads;
}

} // namespace itemlayout
