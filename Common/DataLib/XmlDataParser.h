#pragma once
// XmlDataParser: reads data.xml into the open archive (archive mode) or the
// deciphered plain text of one locked item back into that item (item mode).
//
// A state machine over a stack of states, one per open element, driven by the
// library's XML reader. Character data accumulates until the next end tag.
// Records are handed to the archive as soon as they are complete; a record
// still being read when the parse stops is freed, so a failed parse leaks
// nothing and leaves the records read before the failure in the archive.
// A failing handler records (code, description) here and stops the parse.
#include "DLArray.h"
#include "DLBuffer.h"
#include "DLErrorHolder.h"
#include "DLFont.h"
#include "DLStringArena.h"
#include "DLStringPack.h"
#include "FieldValue.h"
#include "PlatformHeapGrowth.h"
#include "XmlArray.h"
#include "XmlTextBuffer.h"

#include <memory>
#include <vector>

class DataLib;
class DLDataXmlStream;
class DLObject;
class Item;
class Form;
class Field;
class File;
struct XmlReader;

class XmlDataParser : public DLErrorHolder {
public:
    enum Mode { ArchiveMode = 1, ItemMode = 2 };

    explicit XmlDataParser(DataLib* owner);
    ~XmlDataParser() override;
    XmlDataParser(const XmlDataParser&) = delete;
    XmlDataParser& operator=(const XmlDataParser&) = delete;

    // Reads a whole data.xml from the text's current position: 0, or 19 when
    // the reader cannot be set up or the parse fails for any reason.
    int parseArchive(DLBuffer* text);
    // The same from an archive's data block as it is read and inflated.
    int parseArchive(DLDataXmlStream& stream);
    // Reads a locked item's plain XML and puts its fonts, background and values
    // into target through DataLib::updateItem (lock state 2): 0 or 19.
    int parseItemData(DLBuffer* text, Item* target);
    // Item mode without touching target: the item that parseItemData would hand
    // to DataLib::updateItem, or null with *code 19. Used to check cipher text
    // before the plain values are given up.
    std::unique_ptr<Item> readItemData(DLBuffer* text, Item* target, int* code);
    // parseItemData for the size bytes at text, keeping the XML reader, its
    // stores (zeroed) and the text store for the next item: one parser reads
    // every item of an unlock.
    int parseItemText(const unsigned char* text, int size, Item* target);
    // Item mode for a parser without owner, safe on any thread: reads the
    // plain XML into a new item of no archive, touching nothing outside this
    // parser. The item comes back only when the parse succeeded and the item
    // element had no attributes (the common case, which does not depend on
    // the target); otherwise null, and parseItemText must read the text.
    std::unique_ptr<Item> readDetachedItem(const unsigned char* text, int size);
    // Whether readDetachedItem may read the writer's own layout of an item
    // without the general reader (on by default; the same items and results
    // either way), and whether the last read did.
    void setItemLayoutPath(bool on) { itemLayoutPath = on; }
    bool lastReadTookLayoutPath() const { return layoutPathTaken; }
    // Hands an item from readDetachedItem to target as parseItemText would
    // have done with the same text: 0 or 19.
    int installItem(Item& item, Item* target);

    // The XML reader's handlers (userData is the parser): 0 goes on, 1 stops.
    static int onStartElement(void* user, const char* uri, const char* localName, const char* qname,
                              XmlArray* attributes);
    static int onEndElement(void* user, const char* uri, const char* localName, const char* qname);
    static int onCharacters(void* user, const char* text, int length);

    // The leading decimal number of an attribute value as strtol reads it
    // (white space, sign, digits), 0 when there is none, saturated at the
    // int32 limits: "9999999999" gives 2147483647.
    static int parseInt(const char* text);

private:
    int run(DLBuffer* text);
    // Puts the archive's default face text in place of an equal one.
    bool shareDefaultFace(DLFont& font) const;
    // Parses size bytes (none at all: size < 0), or the stream's text.
    int run(const unsigned char* bytes, int size, DLDataXmlStream* stream = nullptr);
    bool setUpReader();
    // Reads an item's text laid out as the writer lays it out, calling the
    // handlers as the XML reader would: 1 when read, 0 when a handler
    // stopped, -1 when the text holds anything else (nothing is kept then:
    // the XML reader reads it).
    int readItemLayout(const unsigned char* text, size_t size);
    int readLayoutText(const unsigned char* p, const unsigned char* runEnd);
    // Drops what the handlers built, for a read that starts again.
    void dropPartialRead();
    void freeReader();
    int startElement(const char* qname, XmlArray* attributes);
    int endElement();

    int startCategory(XmlArray* attributes);
    int startItem(XmlArray* attributes);
    int startItemBackground(XmlArray* attributes);
    int startItemFont(XmlArray* attributes, bool nameFont);
    int startItemValue(XmlArray* attributes);
    int startItemFileId(XmlArray* attributes);
    int startForm(XmlArray* attributes);
    int startFormBackground(XmlArray* attributes);
    int startFormFont(XmlArray* attributes, bool nameFont);
    int startFormField(XmlArray* attributes);
    int startFieldFont(XmlArray* attributes, bool nameFont);
    int startProperties(XmlArray* attributes);
    int startSpecial(XmlArray* attributes);
    int startFileRecord(XmlArray* attributes);

    // text: the value's length bytes and a NUL.
    int endItemValue(char* text, size_t length);
    // Gives the values read so far to the current item, in one block.
    void handOverValues();
    DLString recordName(const char* utf8);
    int endItem(const char* text);
    int fillEncryptedBuffer(const char* text);
    int endChoice(const char* text);
    int endItemFiles();
    int endFormField();
    int endForm();
    int endFileRecord();

    // Records the failure and returns 1, which stops the parse.
    int stop(int code, const char16_t* description);
    int outOfMemory(int line);
    // Stops with 9 or 10 when the record got no id or no name.
    int checkIdAndName(const DLObject& record, const char16_t* idDescription,
                       const char16_t* nameDescription);

    XmlReader* reader = nullptr;
    // Item mode: the reader stays set up after the run (parseItemText).
    bool keepReader = false;
    Item* targetItem = nullptr;
    int mode = ArchiveMode;
    DataLib* owner;
    XmlArray* stateStack = nullptr;
    XmlTextBuffer textAccumulator{};
    int newState = 0;
    std::unique_ptr<Item> currentItem;
    // The value being read (its field id) and the item's values read so
    // far: they reach the item together when it ends, their texts in one
    // block (valueTexts holds them until then, text i for itemValues[i]).
    bool valueOpen = false;
    int valueFieldId = 0;
    std::vector<FieldValue> itemValues;
    DLStringPack valueTexts;
    // Archive mode: the records' names, side by side in shared blocks.
    DLStringArena names;
    std::unique_ptr<Form> currentForm;
    std::unique_ptr<Field> currentField;
    std::unique_ptr<File> currentFile;
    DLArray<int> pendingFileIds;
    // Item mode: keep the item read instead of updating the target.
    bool keepItem = false;
    bool itemHadAttributes = false;
    bool itemLayoutPath = true;
    bool layoutPathTaken = false;
    std::unique_ptr<Item> keptItem;
    // Archive mode: fresh heap for the records, asked for ahead and made
    // present item by item.
    PlatformHeapGrowth heapGrowth;
};
