#include "XmlDataParser.h"

#include "DLNumber.h"

#include "Category.h"
#include "DLDataXmlStream.h"
#include "DLXmlGlue.h"
#include "DataLib.h"
#include "Field.h"
#include "FieldValue.h"
#include "File.h"
#include "Form.h"
#include "Item.h"
#include "XmlReader.h"

#include "PlatformSecure.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// States: one per open element, the number the stack holds.
enum State : int32_t {
    S_NONE = 0,
    S_DATA = 1,
    S_CATEGORIES = 2,
    S_CATEGORY = 3,
    S_ITEMS = 4,
    S_ITEM = 5,
    S_ITEM_BACKGROUND = 6,
    S_ITEM_FIELDS = 7,
    S_ITEM_FIELD = 8,
    S_FORMS = 9,
    S_FORM = 10,
    S_FORM_BACKGROUND = 11,
    S_FORM_FIELDS = 13,
    S_FORM_FIELD = 14,
    S_FIELD_NAME_FONT = 15,
    S_FIELD_VALUE_FONT = 16,
    S_PROPERTIES = 17,
    S_PREDEFINED_VALUES = 18,
    S_VALUE = 19,
    S_FILES = 20,
    S_FILE = 21,
    S_FORM_NAME_FONT = 22,
    S_FORM_VALUE_FONT = 23,
    S_ITEM_NAME_FONT = 24,
    S_ITEM_VALUE_FONT = 25,
    S_ITEM_FILES = 26,
    S_ITEM_FILE = 27,
    S_SPECIAL = 28,
    S_ITEM_DATA = 30,
};

enum StartHandler {
    H_NONE,
    H_CATEGORY,
    H_ITEM,
    H_ITEM_NAME_FONT,
    H_ITEM_VALUE_FONT,
    H_ITEM_BACKGROUND,
    H_ITEM_VALUE,
    H_ITEM_FILE_ID,
    H_FORM,
    H_FORM_NAME_FONT,
    H_FORM_VALUE_FONT,
    H_FORM_BACKGROUND,
    H_FORM_FIELD,
    H_FIELD_NAME_FONT,
    H_FIELD_VALUE_FONT,
    H_PROPERTIES,
    H_FILE_RECORD,
    H_SPECIAL,
};

constexpr int ArchiveOnly = XmlDataParser::ArchiveMode;
constexpr int ItemOnly = XmlDataParser::ItemMode;

struct Transition {
    int32_t from;
    int onlyIn; // the mode the row is for, 0 for both
    const char* element;
    int32_t to;
    StartHandler handler;
};

// The first matching row gives the new state. Element names match with case.
// An item's text holds one item: the archive's records (categories, forms,
// files, the password check) are not read from it, and a root "data" is an
// element of no meaning there, as any other.
constexpr Transition kTransitions[] = {
    {S_NONE, ArchiveOnly, "data", S_DATA, H_NONE},
    {S_DATA, 0, "categories", S_CATEGORIES, H_NONE},
    {S_CATEGORIES, 0, "category", S_CATEGORY, H_CATEGORY},
    {S_NONE, ItemOnly, "item", S_ITEM, H_ITEM},
    {S_ITEM, 0, "data", S_ITEM_DATA, H_NONE},
    {S_DATA, 0, "items", S_ITEMS, H_NONE},
    {S_ITEMS, 0, "item", S_ITEM, H_ITEM},
    {S_ITEM, 0, "nameFont", S_ITEM_NAME_FONT, H_ITEM_NAME_FONT},
    {S_ITEM, 0, "valueFont", S_ITEM_VALUE_FONT, H_ITEM_VALUE_FONT},
    {S_ITEM, 0, "background", S_ITEM_BACKGROUND, H_ITEM_BACKGROUND},
    {S_ITEM, 0, "fields", S_ITEM_FIELDS, H_NONE},
    {S_ITEM_FIELDS, 0, "field", S_ITEM_FIELD, H_ITEM_VALUE},
    {S_ITEM, 0, "files", S_ITEM_FILES, H_NONE},
    {S_ITEM_FILES, 0, "file", S_ITEM_FILE, H_ITEM_FILE_ID},
    {S_ITEM_FILE, 0, "file", S_ITEM_FILE, H_ITEM_FILE_ID},
    {S_DATA, 0, "forms", S_FORMS, H_NONE},
    {S_FORMS, 0, "form", S_FORM, H_FORM},
    {S_FORM, 0, "nameFont", S_FORM_NAME_FONT, H_FORM_NAME_FONT},
    {S_FORM, 0, "valueFont", S_FORM_VALUE_FONT, H_FORM_VALUE_FONT},
    {S_FORM, 0, "background", S_FORM_BACKGROUND, H_FORM_BACKGROUND},
    {S_FORM, 0, "fields", S_FORM_FIELDS, H_NONE},
    {S_FORM_FIELDS, 0, "field", S_FORM_FIELD, H_FORM_FIELD},
    {S_FORM_FIELD, 0, "nameFont", S_FIELD_NAME_FONT, H_FIELD_NAME_FONT},
    {S_FORM_FIELD, 0, "valueFont", S_FIELD_VALUE_FONT, H_FIELD_VALUE_FONT},
    {S_FORM_FIELD, 0, "properties", S_PROPERTIES, H_PROPERTIES},
    {S_PROPERTIES, 0, "predefinedValues", S_PREDEFINED_VALUES, H_NONE},
    {S_PREDEFINED_VALUES, 0, "value", S_VALUE, H_NONE},
    {S_DATA, 0, "files", S_FILES, H_NONE},
    {S_FILES, 0, "file", S_FILE, H_FILE_RECORD},
    {S_DATA, 0, "special", S_SPECIAL, H_SPECIAL},
};

// The rows of kTransitions for each state, in table order, so that a start
// tag looks only at the rows of the state it is read in.
constexpr int kStates = S_ITEM_DATA + 1;
constexpr int kMostRows = 8;
struct TransitionIndex {
    uint8_t count[kStates] = {};
    uint8_t rows[kStates][kMostRows] = {};
    char first[kStates][kMostRows] = {}; // each row's first letter, which tells most apart
    constexpr TransitionIndex() {
        for (size_t i = 0; i < sizeof(kTransitions) / sizeof(kTransitions[0]); ++i) {
            const int from = kTransitions[i].from;
            first[from][count[from]] = kTransitions[i].element[0];
            rows[from][count[from]++] = static_cast<uint8_t>(i);
        }
    }
};
constexpr TransitionIndex kTransitionIndex;

// strcmp(a, b) == 0 for an element name b of the table.
inline bool sameName(const char* a, const char* b) {
    for (; *b; ++a, ++b) {
        if (*a != *b)
            return false;
    }
    return *a == 0;
}

// Item i of a list that holds it (i below attributeCount).
const XmlAttribute* attributeAt(XmlArray* attributes, int i) {
    return reinterpret_cast<const XmlAttribute*>(attributes->items) + i;
}

int attributeCount(XmlArray* attributes) {
    return attributes ? attributes->count : 0;
}

template <size_t N> bool named(const XmlAttribute* a, const char (&name)[N]) {
    return XmlNameIs(*a, name);
}

DLString text(const char* utf8) {
    return DLString::fromUtf8(utf8);
}

// Whether text holds exactly the characters of the ASCII text utf8.
bool sameAscii(const DLString& text, const char* utf8) {
    const std::u16string_view units = text.view();
    size_t i = 0;
    for (; i < units.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c == 0 || c >= 0x80 || units[i] != c)
            return false;
    }
    return utf8[i] == 0;
}

// The font attributes of a nameFont or valueFont element. A face of the
// same name as face shares its text (most records keep the face they had).
DLFont readFont(XmlArray* attributes, const DLString& face = DLString()) {
    DLFont font;
    for (int i = 0; i < attributeCount(attributes); ++i) {
        const XmlAttribute* a = attributeAt(attributes, i);
        if (named(a, "name"))
            font.name = !face.isNull() && sameAscii(face, a->value) ? face : text(a->value);
        else if (named(a, "size"))
            font.size = XmlDataParser::parseInt(a->value);
        else if (named(a, "color"))
            font.color = XmlDataParser::parseInt(a->value);
        else if (named(a, "effect"))
            font.effect = XmlDataParser::parseInt(a->value);
    }
    return font;
}

// Background attributes, shared by forms and items.
void readBackground(Form* target, XmlArray* attributes) {
    for (int i = 0; i < attributeCount(attributes); ++i) {
        const XmlAttribute* a = attributeAt(attributes, i);
        const int value = XmlDataParser::parseInt(a->value);
        if (named(a, "color"))
            target->setBackgroundColor(value);
        else if (named(a, "image"))
            target->setBackgroundImage(value);
        else if (named(a, "placement"))
            target->setPlacement(value);
        else if (named(a, "sound"))
            target->setSound(value);
    }
}

// Turns the writer's line-end escapes of an item value back into CR and LF.
// A value's line ends are written as "&rnl;" (CR) and "&nnl;" (LF); gives
// the length after they are turned back, in place. The escapes are ASCII,
// which no byte of a longer UTF-8 sequence is: the text's characters come
// out as from the same work on them.
size_t unescapeLineEnds(char* bytes, size_t length) {
    const auto nextAmpersand = [&](size_t from) {
        const void* at = from < length ? std::memchr(bytes + from, '&', length - from) : nullptr;
        return at ? static_cast<size_t>(static_cast<const char*>(at) - bytes) : length;
    };
    size_t i = nextAmpersand(0);
    size_t out = i;
    while (i < length) {
        // bytes[i] is an '&'.
        if (length - i >= 5 && (bytes[i + 1] == 'r' || bytes[i + 1] == 'n') && bytes[i + 2] == 'n' &&
            bytes[i + 3] == 'l' && bytes[i + 4] == ';') {
            bytes[out++] = bytes[i + 1] == 'r' ? '\r' : '\n';
            i += 5;
        } else {
            bytes[out++] = bytes[i++];
        }
        const size_t next = nextAmpersand(i);
        if (out != i)
            std::memmove(bytes + out, bytes + i, next - i);
        out += next - i;
        i = next;
    }
    return out;
}

// Keeps the archive's change tracking off for one scope and always turns it
// back on, whatever path leaves the scope.
class TrackingOff {
public:
    explicit TrackingOff(DataLib* owner) : m_owner(owner) {
        if (m_owner)
            m_owner->enableModifiedTracking(false);
    }
    ~TrackingOff() {
        if (m_owner)
            m_owner->enableModifiedTracking(true);
    }
    TrackingOff(const TrackingOff&) = delete;
    TrackingOff& operator=(const TrackingOff&) = delete;

private:
    DataLib* m_owner;
};

} // namespace

XmlDataParser::XmlDataParser(DataLib* owner) : owner(owner) {}

XmlDataParser::~XmlDataParser() {
    freeReader();
}

int XmlDataParser::parseInt(const char* text) {
    return DLNumber::parseInt32(text);
}

int XmlDataParser::parseArchive(DLBuffer* text) {
    mode = ArchiveMode;
    targetItem = nullptr;
    // The records take about as much memory as their text.
    heapGrowth = PlatformHeapGrowth(static_cast<size_t>(text->getSize()));
    return run(text);
}

int XmlDataParser::parseArchive(DLDataXmlStream& stream) {
    mode = ArchiveMode;
    targetItem = nullptr;
    // The cipher texts of locked items, most of such an archive's text, go
    // to the archive's store of large blocks, not to the heap: the records
    // take about half of the text there. Locked records alone take about a
    // quarter: asked for in steps of that, room made present and never
    // filled stays small.
    const size_t plain = stream.plainSize() > 0 ? static_cast<size_t>(stream.plainSize()) : 0;
    heapGrowth = PlatformHeapGrowth(plain / 2, plain / 4);
    return run(nullptr, 0, &stream);
}

int XmlDataParser::parseItemData(DLBuffer* text, Item* target) {
    mode = ItemMode;
    targetItem = target;
    return run(text);
}

std::unique_ptr<Item> XmlDataParser::readItemData(DLBuffer* text, Item* target, int* code) {
    mode = ItemMode;
    targetItem = target;
    keepItem = true;
    const int result = run(text);
    keepItem = false;
    std::unique_ptr<Item> item = std::move(keptItem);
    if (result != 0 || !item) {
        item.reset();
        if (code)
            *code = DL_ERR_XML_PARSE;
        return item;
    }
    if (code)
        *code = 0;
    return item;
}

int XmlDataParser::parseItemText(const unsigned char* text, int size, Item* target) {
    mode = ItemMode;
    targetItem = target;
    keepReader = true;
    const int code = run(text, size);
    keepReader = false;
    return code;
}

std::unique_ptr<Item> XmlDataParser::readDetachedItem(const unsigned char* text, int size) {
    if (owner)
        return nullptr;
    mode = ItemMode;
    targetItem = nullptr;
    keepItem = true;
    keepReader = true;
    itemHadAttributes = false;
    const int result = run(text, size);
    keepItem = false;
    keepReader = false;
    std::unique_ptr<Item> item = std::move(keptItem);
    if (result != 0 || itemHadAttributes)
        item.reset();
    return item;
}

int XmlDataParser::installItem(Item& item, Item* target) {
    mode = ItemMode;
    targetItem = target;
    int result = 0;
    if (!target || !owner) {
        result = stop(DL_ERR_NO_CURRENT_RECORD, u"Item");
    } else {
        {
            // What startItem takes from the target before the children.
            TrackingOff tracking(owner);
            item.setId(target->getId());
            item.setNameOf(*target);
            item.setIcon(target->getIcon());
            item.setCategory(target->getCategoryId());
            item.setForm(target->getFormId());
        }
        // What endItem does with it.
        const int code = owner->updateItem(&item, true);
        if (code != 0) {
            result = stop(code, u"Updating item failed");
        } else {
            for (int id : item.getFiles())
                target->addFileId(id);
        }
    }
    if (owner)
        owner->enableModifiedTracking(true);
    return result ? DL_ERR_XML_PARSE : 0;
}

bool XmlDataParser::shareDefaultFace(DLFont& font) const {
    // Most records keep the default face: one text for all of them instead
    // of two of their own each.
    const DLString& face = owner->defaultFaceName;
    if (font.name.view().data() == face.view().data() || !font.name.equals(face))
        return false;
    font.name = face;
    return true;
}

int XmlDataParser::run(DLBuffer* text) {
    if (!text)
        return run(nullptr, -1);
    // The text is parsed where it lies, from the buffer's cursor to its end,
    // and the cursor ends past what was read, as when the text is pulled.
    const DLBuffer& in = *text;
    const int start = std::min(in.getPosition(), in.getSize());
    const int size = in.getSize() - start;
    const int code = run(size > 0 ? in.getData(start) : nullptr, size);
    text->setPosition(std::max(in.getPosition(), in.getSize()));
    return code;
}

bool XmlDataParser::setUpReader() {
    if (reader)
        return true; // kept from the last item, its stores empty and zeroed
    if (!XmlReader_Create(&reader)) {
        std::printf("Error creating parser!\n");
        fail(DL_ERR_XML_PARSE, DLString(u"Error creating parser!"));
        return false;
    }
    XmlArray_Free(stateStack);
    stateStack = nullptr;
    if (!XmlArray_Create(&stateStack, 8, sizeof(int32_t))) {
        std::printf("Error creating stateStack in main()\n");
        freeReader();
        fail(DL_ERR_XML_PARSE, DLString(u"Error creating stateStack in main()"));
        return false;
    }
    XmlTextBuffer_Init(&textAccumulator, 256, 0);
    reader->userData = this;
    // A detached read that fails is read again by the caller, which reports.
    reader->errorHandler = owner || !keepItem ? DLXmlPrintError : nullptr;
    reader->startElementHandler = &XmlDataParser::onStartElement;
    reader->endElementHandler = &XmlDataParser::onEndElement;
    reader->charactersHandler = &XmlDataParser::onCharacters;
    if (mode == ItemMode) {
        // An item's deciphered text: nothing that held it may be freed unwiped.
        reader->options |= XML_OPT_WIPE;
        XmlTextBuffer_MarkSecret(&textAccumulator);
    }
    return true;
}

void XmlDataParser::freeReader() {
    XmlReader_Free(reader);
    reader = nullptr;
    XmlTextBuffer_Free(&textAccumulator);
    XmlArray_Free(stateStack);
    stateStack = nullptr;
}

int XmlDataParser::run(const unsigned char* bytes, int size, DLDataXmlStream* stream) {
    // A reader kept for items is not used for anything else.
    if (reader && (!keepReader || mode != ItemMode))
        freeReader();
    if (!setUpReader())
        return DL_ERR_XML_PARSE;

    int ok = 0;
    layoutPathTaken = false;
    if (stream) {
        // The text arrives while it is parsed; a block that fails its checks
        // stops the parse quietly (its verdict is the archive reader's).
        ok = XmlReader_ParseStream(reader, DLDataXmlStream::next, stream, nullptr);
    } else if (size < 0) {
        DLBuffer empty;
        ok = XmlReader_Parse(reader, DLXmlReadBuffer, &empty, nullptr);
    } else {
        // A detached item in the writer's own layout is read without the
        // general reader; a text it does not expect is read by the reader.
        int layout = -1;
        if (itemLayoutPath && mode == ItemMode && keepItem && !owner && size > 0 && bytes) {
            layout = readItemLayout(bytes, static_cast<size_t>(size));
            if (layout < 0)
                dropPartialRead();
        }
        layoutPathTaken = layout >= 0;
        if (layoutPathTaken) {
            // A handler that stopped the parse is what the reader reports as
            // aborted: no reader error to record.
            ok = layout;
        } else {
            // An item's deciphered text is wiped by its owner; what the reader
            // copies of it (names, texts, a Latin-1 conversion) is wiped by the
            // reader (XML_OPT_WIPE).
            static const unsigned char kNothing = 0;
            ok = XmlReader_ParseBytes(reader, size > 0 && bytes ? bytes : &kNothing, size_t(size), nullptr);
            if (!ok && reader->errorCode != XML_ERR_ABORTED)
                fail(DL_ERR_XML_PARSE, DLString::fromUtf8(reader->errorMessage));
        }
    }
    if (stream || size < 0) {
        if (!ok && reader->errorCode != XML_ERR_ABORTED)
            fail(DL_ERR_XML_PARSE, DLString::fromUtf8(reader->errorMessage));
    }

    if (keepReader && mode == ItemMode) {
        // Kept for the next item: the stack emptied, the text zeroed.
        stateStack->count = 0;
        XmlTextBuffer_Clear(&textAccumulator, 65536);
    } else {
        freeReader();
    }
    // Records still being read are not handed over; they are freed here.
    currentItem.reset();
    valueOpen = false;
    itemValues.clear();
    valueTexts.clear();
    names.letGo();
    currentField.reset();
    currentForm.reset();
    currentFile.reset();
    pendingFileIds.release();
    if (owner)
        owner->enableModifiedTracking(true);
    return ok ? 0 : DL_ERR_XML_PARSE;
}

namespace {

// The declaration the writer puts first.
constexpr char kLayoutDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
// Nesting, attributes of a tag and bytes of a tag's names and values that
// the layout path reads; a text with more goes to the XML reader.
constexpr int kLayoutDepth = 16;
constexpr int kLayoutAttributes = 16;
constexpr size_t kLayoutTagBytes = 1024;

// Byte classes of the layout path.
enum : uint8_t {
    L_NAME_START = 0x01, // letters, '_'
    L_NAME = 0x02,       // name start, digits, '.', '-'
    L_SPACE = 0x04,      // space, LF, tab
    L_VALUE_STOP = 0x08, // what ends a plain run of an attribute value: '"', '<', '&', LF, tab, space
    L_TEXT_STOP = 0x10,  // what a run of text is looked at more closely for: '&', ']'
};
struct LayoutClasses {
    uint8_t c[256] = {};
    constexpr LayoutClasses() {
        for (int i = 'a'; i <= 'z'; ++i)
            c[i] |= L_NAME_START | L_NAME;
        for (int i = 'A'; i <= 'Z'; ++i)
            c[i] |= L_NAME_START | L_NAME;
        c[int('_')] |= L_NAME_START | L_NAME;
        for (int i = '0'; i <= '9'; ++i)
            c[i] |= L_NAME;
        c[int('.')] |= L_NAME;
        c[int('-')] |= L_NAME;
        for (int i : {' ', '\n', '\t'})
            c[i] |= L_SPACE | L_VALUE_STOP;
        for (int i : {'"', '<', '&'})
            c[i] |= L_VALUE_STOP;
        for (int i : {'&', ']'})
            c[i] |= L_TEXT_STOP;
    }
};
constexpr LayoutClasses kLayout;

// The end of the ASCII name at p (letters, digits, '_', '.', '-', not
// starting with a digit, '.' or '-'), or p when there is none.
const unsigned char* layoutNameEnd(const unsigned char* p, const unsigned char* end) {
    if (p >= end || !(kLayout.c[*p] & L_NAME_START))
        return p;
    ++p;
    while (p < end && (kLayout.c[*p] & L_NAME))
        ++p;
    return p;
}

// The first '&' or ']' in [p, end), or end, sixteen bytes at a time.
const unsigned char* nextTextStop(const unsigned char* p, const unsigned char* end) {
#if defined(__SSE2__)
    const __m128i amp = _mm_set1_epi8('&'), bracket = _mm_set1_epi8(']');
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (const int mask =
                _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, amp), _mm_cmpeq_epi8(v, bracket))))
            return p + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    while (p < end && !(kLayout.c[*p] & L_TEXT_STOP))
        ++p;
    return p;
}

// A tag's names and values, NUL-terminated for the handlers; zeroed when
// the read ends (an item's text is secret).
struct LayoutScratch {
    char bytes[kLayoutTagBytes];
    size_t used = 0;
    size_t high = 0;
    LayoutScratch() = default;
    LayoutScratch(const LayoutScratch&) = delete;
    LayoutScratch& operator=(const LayoutScratch&) = delete;
    ~LayoutScratch() {
        if (high > 0)
            PlatformSecure::wipe(bytes, high);
    }
    // The n bytes at from and a NUL, or null when there is no room.
    const char* add(const unsigned char* from, size_t n) {
        if (n + 1 > kLayoutTagBytes - used)
            return nullptr;
        char* at = bytes + used;
        std::memcpy(at, from, n);
        at[n] = 0;
        used += n + 1;
        high = std::max(high, used);
        return at;
    }
};

} // namespace

// The writer's layout: its declaration, then elements with ASCII names,
// attributes each after one space and written name="value" (no white space
// but single inner spaces, no reference), no white space inside end tags,
// text without CR, character reference or "]]>", and white space between
// elements. The XML reader reads every such text without an error and calls
// the handlers so; this calls them the same way.
int XmlDataParser::readItemLayout(const unsigned char* text, size_t size) {
    constexpr int kDeclined = -1;
    constexpr size_t declarationLength = sizeof(kLayoutDeclaration) - 1;
    if (size < declarationLength || std::memcmp(text, kLayoutDeclaration, declarationLength) != 0)
        return kDeclined;
    if (std::memchr(text, '\r', size) || !XmlIsAllowedUtf8(text, size))
        return kDeclined;
    const unsigned char* p = text + declarationLength;
    const unsigned char* const end = text + size;
    struct Open {
        const unsigned char* name;
        size_t length;
    };
    Open open[kLayoutDepth];
    int depth = 0;
    bool rootDone = false;
    LayoutScratch scratch;
    XmlAttribute attributes[kLayoutAttributes];
    XmlArray list{0, kLayoutAttributes, kLayoutAttributes, static_cast<int32_t>(sizeof(XmlAttribute)),
                  reinterpret_cast<unsigned char*>(attributes)};
    for (;;) {
        // Text up to the next markup.
        const auto* lt = static_cast<const unsigned char*>(std::memchr(p, '<', static_cast<size_t>(end - p)));
        const unsigned char* runEnd = lt ? lt : end;
        const unsigned char* q = p;
        while (q < runEnd && (kLayout.c[*q] & L_SPACE))
            ++q;
        if (q < runEnd) {
            // Characters: outside the root element they are an error.
            if (depth == 0)
                return kDeclined;
            if (nextTextStop(q, runEnd) == runEnd) {
                // Most runs are plain text, handed on whole.
                if (onCharacters(this, reinterpret_cast<const char*>(p), static_cast<int>(runEnd - p)) == 1)
                    return 0;
            } else if (int code = readLayoutText(p, runEnd); code != 1) {
                return code;
            }
        }
        if (!lt)
            break;
        p = lt + 1;
        if (p < end && *p == '/') {
            // End tag: the open element's name and '>'.
            if (depth == 0)
                return kDeclined;
            const Open& top = open[depth - 1];
            if (static_cast<size_t>(end - p - 1) <= top.length || p[1 + top.length] != '>' ||
                std::memcmp(p + 1, top.name, top.length) != 0)
                return kDeclined;
            const unsigned char* nameEnd = p + 1 + top.length;
            p = nameEnd + 1;
            if (onEndElement(this, "", "", "") == 1)
                return 0;
            if (--depth == 0)
                rootDone = true;
            continue;
        }
        // Start tag; comments, processing instructions and the rest are not
        // the writer's.
        const unsigned char* nameStart = p;
        p = layoutNameEnd(p, end);
        if (p == nameStart || p >= end || rootDone || depth == kLayoutDepth)
            return kDeclined;
        const size_t qnameLength = static_cast<size_t>(p - nameStart);
        scratch.used = 0;
        const char* qname = scratch.add(nameStart, qnameLength);
        if (!qname)
            return kDeclined;
        list.count = 0;
        bool empty = false;
        for (;;) {
            if (p >= end)
                return kDeclined;
            if (*p == '>') {
                ++p;
                break;
            }
            if (*p == '/') {
                if (end - p < 2 || p[1] != '>')
                    return kDeclined;
                p += 2;
                empty = true;
                break;
            }
            if (*p != ' ' || list.count == kLayoutAttributes)
                return kDeclined;
            const unsigned char* attributeStart = ++p;
            p = layoutNameEnd(p, end);
            const size_t nameLength = static_cast<size_t>(p - attributeStart);
            if (nameLength == 0 || end - p < 2 || p[0] != '=' || p[1] != '"')
                return kDeclined;
            // A namespace declaration is not passed on by the reader.
            if (nameLength == 5 && std::memcmp(attributeStart, "xmlns", 5) == 0)
                return kDeclined;
            p += 2;
            const unsigned char* valueStart = p;
            bool lastSpace = true; // no leading space
            for (;;) {
                const unsigned char* run = p;
                while (p < end && !(kLayout.c[*p] & L_VALUE_STOP))
                    ++p;
                if (p > run)
                    lastSpace = false;
                if (p >= end || *p != ' ')
                    break;
                if (lastSpace)
                    return kDeclined; // leading or double: normalised by the reader
                lastSpace = true;
                ++p;
            }
            if (p < end && *p != '"')
                return kDeclined; // '<', a reference, LF or tab
            if (p >= end || (p > valueStart && lastSpace))
                return kDeclined;
            for (int k = 0; k < list.count; ++k) {
                if (attributes[k].qnameLength == nameLength &&
                    std::memcmp(attributes[k].qname, attributeStart, nameLength) == 0)
                    return kDeclined; // a duplicate is the reader's error
            }
            XmlAttribute& a = attributes[list.count];
            a.qname = scratch.add(attributeStart, nameLength);
            a.value = scratch.add(valueStart, static_cast<size_t>(p - valueStart));
            if (!a.qname || !a.value)
                return kDeclined;
            a.qnameLength = static_cast<uint32_t>(nameLength);
            a.uri = "";
            a.localName = "";
            a.prefix = "";
            ++list.count;
            ++p; // the closing quote
        }
        if (onStartElement(this, "", "", qname, &list) == 1)
            return 0;
        list.count = 0;
        if (empty) {
            if (onEndElement(this, "", "", "") == 1)
                return 0;
            if (depth == 0)
                rootDone = true;
        } else {
            open[depth++] = Open{nameStart, qnameLength};
        }
    }
    return rootDone && depth == 0 ? 1 : kDeclined;
}

// A run of text with a reference or a ']' in it: checked whole before the
// handler sees any of it, as the reader does; 1 when handed on, 0 when the
// handler stopped, -1 when the layout path does not read it.
int XmlDataParser::readLayoutText(const unsigned char* p, const unsigned char* runEnd) {
    for (const unsigned char* q = nextTextStop(p, runEnd); q < runEnd; q = nextTextStop(q + 1, runEnd)) {
        if (*q == ']' && runEnd - q >= 3 && q[1] == ']' && q[2] == '>')
            return -1;
        if (*q == '&') {
            const unsigned char* nameEnd = layoutNameEnd(q + 1, runEnd);
            if (nameEnd == q + 1 || nameEnd >= runEnd || *nameEnd != ';')
                return -1;
            q = nameEnd;
        }
    }
    const unsigned char* segment = p;
    for (const unsigned char* q = nextTextStop(p, runEnd); q < runEnd; q = nextTextStop(q + 1, runEnd)) {
        if (*q != '&')
            continue;
        const unsigned char* nameEnd = layoutNameEnd(q + 1, runEnd);
        const char c =
            XmlPredefinedEntity(reinterpret_cast<const char*>(q + 1), static_cast<size_t>(nameEnd - q - 1));
        if (c) {
            // The text before it and the character it stands for.
            if (q > segment && onCharacters(this, reinterpret_cast<const char*>(segment),
                                            static_cast<int>(q - segment)) == 1)
                return 0;
            if (onCharacters(this, &c, 1) == 1)
                return 0;
            segment = nameEnd + 1;
        }
        // Any other reference is kept as written.
        q = nameEnd;
    }
    if (runEnd > segment &&
        onCharacters(this, reinterpret_cast<const char*>(segment), static_cast<int>(runEnd - segment)) == 1)
        return 0;
    return 1;
}

void XmlDataParser::dropPartialRead() {
    stateStack->count = 0;
    XmlTextBuffer_Clear(&textAccumulator, 65536);
    currentItem.reset();
    valueOpen = false;
    itemValues.clear();
    valueTexts.clear();
    pendingFileIds.release();
    keptItem.reset();
    itemHadAttributes = false;
    newState = S_NONE;
}

int XmlDataParser::onStartElement(void* user, const char*, const char*, const char* qname,
                                  XmlArray* attributes) {
    auto* self = static_cast<XmlDataParser*>(user);
    try {
        return self->startElement(qname, attributes);
    } catch (const std::bad_alloc&) {
        return self->outOfMemory(__LINE__);
    }
}

int XmlDataParser::onEndElement(void* user, const char*, const char*, const char*) {
    auto* self = static_cast<XmlDataParser*>(user);
    try {
        return self->endElement();
    } catch (const std::bad_alloc&) {
        return self->outOfMemory(__LINE__);
    }
}

int XmlDataParser::onCharacters(void* user, const char* text, int length) {
    auto* self = static_cast<XmlDataParser*>(user);
    if (!XmlTextBuffer_Append(&self->textAccumulator, reinterpret_cast<const unsigned char*>(text), length))
        return self->outOfMemory(__LINE__);
    return 0;
}

int XmlDataParser::stop(int code, const char16_t* description) {
    fail(code, DLString(description));
    return 1;
}

int XmlDataParser::checkIdAndName(const DLObject& record, const char16_t* idDescription,
                                  const char16_t* nameDescription) {
    // A record read without an id or a name would be written back with an
    // empty one, which no reader takes: the archive could not be opened after
    // its next save. So a missing attribute is refused like a bad one.
    if (record.getId() < 1)
        return stop(DL_ERR_BAD_ID, idDescription);
    if (record.nameRef().isEmpty())
        return stop(DL_ERR_EMPTY_NAME, nameDescription);
    return 0;
}

int XmlDataParser::outOfMemory(int line) {
    std::printf("Out of memory! Line: %d\n", line);
    addError(DL_ERR_NO_MEMORY, DLString(u"XmlDataParser"), line);
    return 1;
}

int XmlDataParser::startElement(const char* qname, XmlArray* attributes) {
    const auto* states = reinterpret_cast<const int32_t*>(stateStack->items);
    const int32_t current = stateStack->count > 0 ? states[stateStack->count - 1] : S_NONE;
    newState = current;
    StartHandler handler = H_NONE;
    if (current >= 0 && current < kStates) {
        const char letter = qname[0];
        for (int k = 0; k < kTransitionIndex.count[current]; ++k) {
            if (kTransitionIndex.first[current][k] != letter)
                continue;
            const Transition& row = kTransitions[kTransitionIndex.rows[current][k]];
            if ((row.onlyIn == 0 || row.onlyIn == mode) && sameName(qname + 1, row.element + 1)) {
                newState = row.to;
                handler = row.handler;
                break;
            }
        }
    }

    int result = 0;
    switch (handler) {
    case H_NONE:
        break;
    case H_CATEGORY:
        result = startCategory(attributes);
        break;
    case H_ITEM:
        result = startItem(attributes);
        break;
    case H_ITEM_NAME_FONT:
        result = startItemFont(attributes, true);
        break;
    case H_ITEM_VALUE_FONT:
        result = startItemFont(attributes, false);
        break;
    case H_ITEM_BACKGROUND:
        result = startItemBackground(attributes);
        break;
    case H_ITEM_VALUE:
        result = startItemValue(attributes);
        break;
    case H_ITEM_FILE_ID:
        result = startItemFileId(attributes);
        break;
    case H_FORM:
        result = startForm(attributes);
        break;
    case H_FORM_NAME_FONT:
        result = startFormFont(attributes, true);
        break;
    case H_FORM_VALUE_FONT:
        result = startFormFont(attributes, false);
        break;
    case H_FORM_BACKGROUND:
        result = startFormBackground(attributes);
        break;
    case H_FORM_FIELD:
        result = startFormField(attributes);
        break;
    case H_FIELD_NAME_FONT:
        result = startFieldFont(attributes, true);
        break;
    case H_FIELD_VALUE_FONT:
        result = startFieldFont(attributes, false);
        break;
    case H_PROPERTIES:
        result = startProperties(attributes);
        break;
    case H_FILE_RECORD:
        result = startFileRecord(attributes);
        break;
    case H_SPECIAL:
        result = startSpecial(attributes);
        break;
    }
    // Pushed also when the handler failed: the parse stops anyway.
    const int32_t pushed = newState;
    if (stateStack->count < stateStack->capacity)
        reinterpret_cast<int32_t*>(stateStack->items)[stateStack->count++] = pushed;
    else if (!XmlArray_Append(stateStack, &pushed))
        return outOfMemory(__LINE__);
    return result;
}

int XmlDataParser::endElement() {
    if (stateStack->count == 0)
        return 0;
    // Popped in place: the stack keeps its room for the next element.
    newState = reinterpret_cast<const int32_t*>(stateStack->items)[--stateStack->count];
    if (!XmlTextBuffer_Terminate(&textAccumulator))
        return outOfMemory(__LINE__);
    // The text is this parser's own: a value's escapes are turned back in it.
    char* text = reinterpret_cast<char*>(textAccumulator.data);

    int result = 0;
    switch (newState) {
    case S_ITEM_FIELD:
        result = endItemValue(text, static_cast<size_t>(textAccumulator.length));
        break;
    case S_ITEM:
        result = endItem(text);
        break;
    case S_ITEM_DATA:
        result = fillEncryptedBuffer(text);
        break;
    case S_VALUE:
        result = endChoice(text);
        break;
    case S_ITEM_FILES:
        result = endItemFiles();
        break;
    case S_FORM_FIELD:
        result = endFormField();
        break;
    case S_FORM:
        result = endForm();
        break;
    case S_FILE:
        result = endFileRecord();
        break;
    default:
        break;
    }
    // The store stays for the next text: most of them (an item's cipher
    // text, its values) are of the same size. An empty text has not grown
    // it since it was last cleared: nothing to clear.
    if (textAccumulator.length > 0)
        XmlTextBuffer_Clear(&textAccumulator, 65536);
    return result;
}

// ---- start handlers ----

int XmlDataParser::startCategory(XmlArray* attributes) {
    if (attributeCount(attributes) == 0)
        return stop(DL_ERR_NO_ATTRIBUTES, u"No attributes for Category");
    auto category = std::make_unique<Category>(owner);
    for (int i = 0; i < attributeCount(attributes); ++i) {
        const XmlAttribute* a = attributeAt(attributes, i);
        if (named(a, "id")) {
            if (category->setId(parseInt(a->value)) != 0)
                return stop(DL_ERR_BAD_ID, u"Parsing Category.ID");
        } else if (named(a, "name")) {
            if (category->setName(recordName(a->value)) != 0)
                return stop(DL_ERR_EMPTY_NAME, u"Parsing Category.name");
        } else if (named(a, "icon")) {
            category->setIcon(parseInt(a->value));
        } else if (named(a, "parentCategory")) {
            category->setParent(parseInt(a->value));
        } else if (named(a, "defaultForm")) {
            category->setDefaultForm(parseInt(a->value));
        } else if (named(a, "encrypted")) {
            category->setEncrypted(parseInt(a->value), false);
        } else if (named(a, "dateCreated")) {
            category->setDateCreated(parseInt(a->value));
        } else if (named(a, "dateLastModified")) {
            category->setDateLastModified(parseInt(a->value));
        }
    }
    if (int code = checkIdAndName(*category, u"Parsing Category.ID", u"Parsing Category.name"))
        return code;
    const int code = owner->addCategory(category.get());
    if (code != 0)
        return stop(code, u"Inserting category failed");
    category.release(); // the archive owns it now
    return 0;
}

DLString XmlDataParser::recordName(const char* utf8) {
    return mode == ArchiveMode ? names.fromUtf8(utf8) : text(utf8);
}

int XmlDataParser::startItem(XmlArray* attributes) {
    pendingFileIds.release();
    if (attributeCount(attributes) > 0)
        itemHadAttributes = true;
    if (mode == ArchiveMode && attributeCount(attributes) == 0)
        return stop(DL_ERR_NO_ATTRIBUTES, u"No attributes for Item");
    TrackingOff tracking(owner);
    auto item = std::make_unique<Item>(owner);
    if (mode == ArchiveMode)
        heapGrowth.readyAfter(item.get());
    if (mode == ItemMode && targetItem) {
        item->setId(targetItem->getId());
        item->setNameOf(*targetItem);
        item->setIcon(targetItem->getIcon());
        item->setCategory(targetItem->getCategoryId());
        item->setForm(targetItem->getFormId());
        item->setLockState(targetItem->getLockState());
    }
    for (int i = 0; i < attributeCount(attributes); ++i) {
        const XmlAttribute* a = attributeAt(attributes, i);
        // Told apart by their lengths first: only name, icon and form, and
        // fieldDisplay and originalSize, share one.
        switch (a->qnameLength) {
        case 2:
            if (named(a, "id") && item->setId(parseInt(a->value)) != 0)
                return stop(DL_ERR_BAD_ID, u"Parsing Item.ID");
            break;
        case 4:
            if (named(a, "name")) {
                if (item->setName(recordName(a->value)) != 0)
                    return stop(DL_ERR_EMPTY_NAME, u"Parsing Item.name");
            } else if (named(a, "icon")) {
                item->setIcon(parseInt(a->value));
            } else if (named(a, "form")) {
                item->setForm(parseInt(a->value));
            }
            break;
        case 8:
            if (named(a, "category"))
                item->setCategory(parseInt(a->value));
            break;
        case 9:
            if (named(a, "encrypted"))
                item->setLockState(parseInt(a->value));
            break;
        case 11:
            if (named(a, "dateCreated"))
                item->setDateCreated(parseInt(a->value));
            break;
        case 12:
            if (named(a, "fieldDisplay"))
                item->setFieldDisplay(parseInt(a->value));
            else if (named(a, "originalSize"))
                item->setOriginalSize(parseInt(a->value));
            break;
        case 16:
            if (named(a, "dateLastModified"))
                item->setDateLastModified(parseInt(a->value));
            break;
        default:
            break;
        }
    }
    if (mode == ArchiveMode) {
        if (int code = checkIdAndName(*item, u"Parsing Item.ID", u"Parsing Item.name"))
            return code;
    }
    currentItem = std::move(item);
    valueOpen = false;
    itemValues.clear();
    valueTexts.reset(mode == ItemMode);
    return 0;
}

int XmlDataParser::startItemBackground(XmlArray* attributes) {
    if (!currentItem)
        return stop(DL_ERR_NO_CURRENT_RECORD, u"Item");
    if (attributeCount(attributes) == 0)
        return stop(DL_ERR_NO_ATTRIBUTES, u"No attributes 2 for Item");
    TrackingOff tracking(owner);
    readBackground(currentItem.get(), attributes);
    return 0;
}

int XmlDataParser::startItemFont(XmlArray* attributes, bool nameFont) {
    if (!currentItem)
        return stop(DL_ERR_NO_CURRENT_RECORD, u"Item");
    if (attributeCount(attributes) == 0)
        return stop(DL_ERR_NO_ATTRIBUTES,
                    nameFont ? u"No name font attributes for Item" : u"No value font attributes for Item");
    TrackingOff tracking(owner);
    DLFont font =
        readFont(attributes, (nameFont ? currentItem->getNameFont() : currentItem->getValueFont()).name);
    if (owner)
        shareDefaultFace(font);
    if (nameFont)
        currentItem->setNameFont(font);
    else
        currentItem->setValueFont(font);
    return 0;
}

int XmlDataParser::startItemValue(XmlArray* attributes) {
    if (!currentItem)
        return stop(DL_ERR_NO_CURRENT_RECORD, u"Item");
    if (attributeCount(attributes) == 0)
        return stop(DL_ERR_NO_ATTRIBUTES, u"No attributes for Item field");
    int fieldId = 0;
    for (int i = 0; i < attributeCount(attributes); ++i) {
        const XmlAttribute* a = attributeAt(attributes, i);
        if (named(a, "id"))
            fieldId = parseInt(a->value);
    }
    valueFieldId = fieldId;
    valueOpen = true;
    return 0;
}

int XmlDataParser::startItemFileId(XmlArray* attributes) {
    if (attributeCount(attributes) == 0)
        return stop(DL_ERR_NO_ATTRIBUTES, u"No attributes for attached file");
    for (int i = 0; i < attributeCount(attributes); ++i) {
        const XmlAttribute* a = attributeAt(attributes, i);
        if (named(a, "id"))
            pendingFileIds.add(parseInt(a->value));
    }
    return 0;
}

int XmlDataParser::startForm(XmlArray* attributes) {
    if (attributeCount(attributes) == 0)
        return stop(DL_ERR_NO_ATTRIBUTES, u"No attributes for Form");
    auto form = std::make_unique<Form>(owner);
    for (int i = 0; i < attributeCount(attributes); ++i) {
        const XmlAttribute* a = attributeAt(attributes, i);
        if (named(a, "id")) {
            if (form->setId(parseInt(a->value)) != 0)
                return stop(DL_ERR_BAD_ID, u"Parsing Form.ID");
        } else if (named(a, "name")) {
            if (form->setName(recordName(a->value)) != 0)
                return stop(DL_ERR_EMPTY_NAME, u"Parsing Form.name");
        } else if (named(a, "icon")) {
            form->setIcon(parseInt(a->value));
        } else if (named(a, "fieldDisplay")) {
            form->setFieldDisplay(parseInt(a->value));
        }
    }
    if (int code = checkIdAndName(*form, u"Parsing Form.ID", u"Parsing Form.name"))
        return code;
    currentField.reset();
    currentForm = std::move(form);
    return 0;
}

int XmlDataParser::startFormBackground(XmlArray* attributes) {
    if (!currentForm)
        return stop(DL_ERR_NO_CURRENT_RECORD, u"Form");
    if (attributeCount(attributes) == 0)
        return stop(DL_ERR_NO_ATTRIBUTES, u"No attributes 2 for Form");
    readBackground(currentForm.get(), attributes);
    return 0;
}

int XmlDataParser::startFormFont(XmlArray* attributes, bool nameFont) {
    if (!currentForm)
        return stop(DL_ERR_NO_CURRENT_RECORD, u"Form");
    if (attributeCount(attributes) == 0)
        return stop(DL_ERR_NO_ATTRIBUTES, u"No attributes 2 for Form");
    DLFont font =
        readFont(attributes, (nameFont ? currentForm->getNameFont() : currentForm->getValueFont()).name);
    if (owner)
        shareDefaultFace(font);
    if (nameFont)
        currentForm->setNameFont(font);
    else
        currentForm->setValueFont(font);
    return 0;
}

int XmlDataParser::startFormField(XmlArray* attributes) {
    if (!currentForm)
        return stop(DL_ERR_NO_CURRENT_RECORD, u"Form");
    if (attributeCount(attributes) == 0)
        return stop(DL_ERR_NO_ATTRIBUTES, u"No attributes for Form field");
    auto field = std::make_unique<Field>(owner);
    for (int i = 0; i < attributeCount(attributes); ++i) {
        const XmlAttribute* a = attributeAt(attributes, i);
        int code = 0;
        const char16_t* description = nullptr;
        if (named(a, "id")) {
            if ((code = field->setId(parseInt(a->value))) != 0)
                description = u"Parsing Form.id";
        } else if (named(a, "name")) {
            if ((code = field->setName(recordName(a->value))) != 0)
                description = u"Parsing Form.name";
        } else if (named(a, "type")) {
            if ((code = field->setType(parseInt(a->value))) != 0)
                description = u"Parsing Form.type";
        }
        if (code != 0) {
            // A broken field takes its form with it.
            currentField.reset();
            currentForm.reset();
            return stop(code, description);
        }
    }
    if (field->getId() < 1 || field->nameRef().isEmpty()) {
        currentField.reset();
        currentForm.reset();
        return checkIdAndName(*field, u"Parsing Form.id", u"Parsing Form.name");
    }
    currentField = std::move(field);
    return 0;
}

int XmlDataParser::startFieldFont(XmlArray* attributes, bool nameFont) {
    if (!currentForm)
        return stop(DL_ERR_NO_CURRENT_RECORD, u"Form");
    if (attributeCount(attributes) == 0)
        return stop(DL_ERR_NO_ATTRIBUTES, nameFont ? u"No attributes for Form.Field.nameFont"
                                                   : u"No attributes for Form.Field.valueFont");
    // Fields keep the fonts of their form; the element is read and dropped.
    (void)readFont(attributes);
    return 0;
}

int XmlDataParser::startProperties(XmlArray* attributes) {
    if (!currentForm)
        return stop(DL_ERR_NO_CURRENT_RECORD, u"Form");
    // A field element whose nested unknown element already ended it leaves no
    // current field.
    if (!currentField)
        return stop(DL_ERR_NO_CURRENT_RECORD, u"Field");
    const int type = currentField->getType();
    if (attributeCount(attributes) == 0) {
        if (type == Field::TYPE_CHECKBOX || type == Field::TYPE_IMAGE)
            return 0;
        return stop(DL_ERR_NO_ATTRIBUTES, u"No attributes for Form.Field.properties");
    }
    for (int i = 0; i < attributeCount(attributes); ++i) {
        const XmlAttribute* a = attributeAt(attributes, i);
        const bool lineTypes = type == Field::TYPE_TEXT || type == Field::TYPE_PASSWORD;
        if (lineTypes && named(a, "linesEdit"))
            currentField->setLinesEdit(parseInt(a->value));
        else if (lineTypes && named(a, "linesShow"))
            currentField->setLinesShow(parseInt(a->value));
        else if (type == Field::TYPE_PASSWORD && named(a, "hidingChar"))
            currentField->setHidingChar(text(a->value));
        else if (type == Field::TYPE_COMBOBOX && named(a, "allowInsert"))
            currentField->setAllowInsert(parseInt(a->value) == 1);
        else if (type == Field::TYPE_RADIO && named(a, "putInNewLine"))
            currentField->setPutInNewLine(parseInt(a->value) == 1);
    }
    return 0;
}

int XmlDataParser::startSpecial(XmlArray* attributes) {
    if (attributeCount(attributes) == 0)
        return stop(DL_ERR_NO_ATTRIBUTES, u"No attributes for Special");
    for (int i = 0; i < attributeCount(attributes); ++i) {
        const XmlAttribute* a = attributeAt(attributes, i);
        if (named(a, "pcr"))
            owner->setPasswordCheck(a->value);
    }
    return 0;
}

int XmlDataParser::startFileRecord(XmlArray* attributes) {
    if (attributeCount(attributes) == 0)
        return stop(DL_ERR_NO_ATTRIBUTES, u"No attributes for File");
    auto file = std::make_unique<File>();
    for (int i = 0; i < attributeCount(attributes); ++i) {
        const XmlAttribute* a = attributeAt(attributes, i);
        if (named(a, "id"))
            file->setId(parseInt(a->value));
        else if (named(a, "name"))
            file->setName(recordName(a->value));
        else if (named(a, "originalName"))
            file->originalName = recordName(a->value);
        else if (named(a, "type"))
            file->type = parseInt(a->value);
        else if (named(a, "encrypted"))
            file->encrypted = parseInt(a->value);
        else if (named(a, "itemID"))
            file->itemID = parseInt(a->value);
        else if (named(a, "itemFieldID"))
            file->itemFieldID = parseInt(a->value);
        else if (named(a, "dateCreated"))
            file->dateCreated = parseInt(a->value);
    }
    currentFile = std::move(file);
    return 0;
}

// ---- end handlers ----

int XmlDataParser::endItemValue(char* text, size_t length) {
    if (!currentItem)
        return stop(DL_ERR_NO_CURRENT_RECORD, u"Item");
    if (!valueOpen)
        return stop(DL_ERR_NO_CURRENT_RECORD, u"FieldValue");
    valueOpen = false;
    itemValues.emplace_back(valueFieldId, DLString());
    try {
        valueTexts.addUtf8(std::string_view(text, unescapeLineEnds(text, length)));
    } catch (...) {
        itemValues.pop_back();
        throw;
    }
    return 0;
}

void XmlDataParser::handOverValues() {
    if (itemValues.empty() || !currentItem)
        return;
    TrackingOff tracking(owner);
    if (currentItem->holdsSecrets())
        valueTexts.markSecret(); // made secret in one block, not one by one by the item
    valueTexts.sealCompact(
        [this](size_t i, DLStringCompact&& value) { itemValues[i].setValue(std::move(value)); });
    // A second value for the same field is refused by the item and dropped.
    currentItem->takeFieldValues(itemValues);
}

int XmlDataParser::endItem(const char* text) {
    if (!currentItem)
        return stop(DL_ERR_NO_CURRENT_RECORD, u"Item");
    handOverValues();
    std::unique_ptr<Item> item = std::move(currentItem);
    valueOpen = false;
    if (mode == ArchiveMode) {
        if (item->getLockState() != Item::LOCK_PLAIN && text[0] != '\0')
            item->setEncryptedData(text);
        const int code = owner->addObject(item.get());
        if (code != 0)
            return stop(code, u"Inserting item failed");
        item.release(); // the archive owns it now
        return 0;
    }
    item->setLockState(Item::LOCK_PENDING);
    if (keepItem) {
        keptItem = std::move(item);
        return 0;
    }
    // The values move to the stored item: this one is dropped next.
    const int code = owner->updateItem(item.get(), true);
    if (code != 0)
        return stop(code, u"Updating item failed");
    // The target changes only now that the whole item has been read.
    if (targetItem) {
        for (int id : item->getFiles())
            targetItem->addFileId(id);
    }
    return 0;
}

int XmlDataParser::fillEncryptedBuffer(const char* text) {
    if (!currentItem)
        return stop(DL_ERR_NO_CURRENT_RECORD, u"Item");
    if (mode == ItemMode)
        return stop(DL_ERR_GENERAL, u"Wrong call of fillEncryptedBuffer() when parse only encrypted data");
    if (currentItem->getLockState() != Item::LOCK_PLAIN) {
        // Values read before the cipher text reach the item before it.
        handOverValues();
        currentItem->setEncryptedData(text);
    }
    return 0;
}

int XmlDataParser::endChoice(const char* text) {
    if (!currentField)
        return stop(DL_ERR_NO_CURRENT_RECORD, u"Field");
    const int code = currentField->addPredefinedValue(DLString::fromUtf8(text));
    if (code != 0) {
        currentField.reset();
        currentForm.reset();
        return stop(code, u"Parsing form.fields.field.properties.predefinedValues");
    }
    return 0;
}

int XmlDataParser::endItemFiles() {
    Item* target = currentItem.get();
    if (!target)
        return stop(DL_ERR_NO_CURRENT_RECORD, u"Item");
    for (int id : pendingFileIds)
        target->addFileId(id);
    pendingFileIds.release();
    return 0;
}

int XmlDataParser::endFormField() {
    if (!currentForm)
        return stop(DL_ERR_NO_CURRENT_RECORD, u"Form");
    if (!currentField)
        return stop(DL_ERR_NO_CURRENT_RECORD, u"Field");
    currentForm->appendField(currentField.release());
    return 0;
}

int XmlDataParser::endForm() {
    if (!currentForm)
        return stop(DL_ERR_NO_CURRENT_RECORD, u"Form");
    std::unique_ptr<Form> form = std::move(currentForm);
    currentField.reset();
    const int code = owner->addObject(form.get());
    if (code != 0)
        return stop(code, u"Inserting form failed");
    form.release(); // the archive owns it now
    return 0;
}

int XmlDataParser::endFileRecord() {
    if (!currentFile)
        return stop(DL_ERR_NO_CURRENT_RECORD, u"File");
    std::unique_ptr<File> file = std::move(currentFile);
    file->storedEncryption = file->encrypted;
    const int code = owner->addObject(file.get());
    if (code != 0)
        return stop(code, u"Inserting file failed");
    file.release(); // the archive owns it now
    return 0;
}
