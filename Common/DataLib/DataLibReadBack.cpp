// The check a save makes before the new archive file takes the old one's
// place: the data.xml text is read back with the archive reader's own parser
// and what it yields must be the records that were written.
//
// Building every record again costs about as much as opening the archive, so
// a quick pass runs first: the XML reader with handlers that compare each
// element as it streams by. Only when that pass is not sure does the full
// parse run, which also gives the description naming the first record that
// does not read back.
#include "DataLib.h"
#include "XmlDataParser.h"
#include "XmlReader.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

// Whether a value's text is written and read back unchanged: nothing the
// writer replaces by U+FFFD, and no "&" that could start a line-end marker.
bool readsBackUnchanged(std::u16string_view v) {
    // Tab, LF and CR pass; every other control character, any '&' and every unit from 0xD800 up
    // send the value to the slower readBackText path. Example: u"a\tb" passes, while u"a&b" does
    // not, though it may still read back the same.
    for (const char16_t c : v) {
        if (c == u'&' || (c < 0x20 && c != 9 && c != 10 && c != 13) || c >= 0xD800)
            return false;
    }
    return true;
}

// The text a value reads back as: what no XML document can hold is written
// as U+FFFD (a lone surrogate too), and the reader turns the line-end markers
// "&rnl;" and "&nnl;" into CR and LF, from left to right.
std::u16string readBackText(std::u16string_view v) {
    // First pass: held becomes the text as the writer puts it out. A well-formed surrogate pair is
    // copied whole, and each unit no XML document can hold becomes U+FFFD.
    std::u16string held;
    for (size_t i = 0; i < v.size(); ++i) {
        const char16_t c = v[i];
        // A high surrogate directly followed by a low one is a valid pair: both units are kept,
        // and i is moved past the low one as well.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < v.size() && v[i + 1] >= 0xDC00 && v[i + 1] <= 0xDFFF) {
            held.push_back(c);
            held.push_back(v[++i]);
        } else if ((c < 0x20 && c != 9 && c != 10 && c != 13) || c == 0xFFFE || c == 0xFFFF ||
                   (c >= 0xD800 && c <= 0xDFFF)) {
            // Reached for a control character other than tab, LF or CR, for U+FFFE or U+FFFF, and
            // for a surrogate without its partner.
            held.push_back(0xFFFD);
        } else {
            held.push_back(c);
        }
    }
    // Second pass, left to right over the replaced text, so markers are found only in what the
    // writer actually wrote. Example: u"x&rnl;y" becomes u"x\ry", and u"&nnl;&rnl;" becomes
    // u"\n\r".
    std::u16string out;
    for (size_t i = 0; i < held.size();) {
        // The check held.size() - i >= 5 makes sure all five units of a marker are there before
        // any of them is indexed. A cut-off u"&rn" at the end is copied as it stands.
        if (held[i] == u'&' && held.size() - i >= 5 && (held[i + 1] == u'r' || held[i + 1] == u'n') &&
            held[i + 2] == u'n' && held[i + 3] == u'l' && held[i + 4] == u';') {
            out.push_back(held[i + 1] == u'r' ? u'\r' : u'\n');
            i += 5;
        } else {
            out.push_back(held[i++]);
        }
    }
    return out;
}

// Uses the cheap exact comparison when the saved text cannot change on the way through. Otherwise
// it compares the predicted read-back text with what was read.
bool readsBackAs(const DLString& saved, const DLString& read) {
    const std::u16string_view v = saved.view();
    if (readsBackUnchanged(v))
        return saved.equals(read);
    return readBackText(v) == read.view();
}

// The first difference between the saved records and those read back, as a
// description naming the record; empty when there is none.
class Comparison {
public:
    // Set by differs() only while it is still empty, so the message names the first record found
    // to differ, not the last.
    DLString difference;

    // Always returns true, so callers write return !differs(...) to record the reason and report a
    // mismatch in one step.
    bool differs(const char16_t* kind, int id, const DLString& name, const char16_t* what) {
        if (difference.isEmpty())
            difference =
                DLString::format(u"The saved %s %d \"%s\" does not read back (%s)", kind, id, name, what);
        return true;
    }

    // Compares the parts every record kind shares: the id first, then the name. The first mismatch
    // is named in the description.
    bool sameRecord(const char16_t* kind, const DLObject& saved, const DLObject& read) {
        if (saved.getId() != read.getId())
            return !differs(kind, saved.getId(), saved.getName(), u"id");
        if (!saved.getName().equals(read.getName()))
            return !differs(kind, saved.getId(), saved.getName(), u"name");
        return true;
    }

    // Fields are compared by position, so the same fields in another order count as a difference.
    // The field counts are checked first so that getFieldAt never runs past the read form.
    bool sameForm(const Form& saved, const Form& read) {
        if (!sameRecord(u"form", saved, read))
            return false;
        if (saved.getFieldCount() != read.getFieldCount())
            return !differs(u"form", saved.getId(), saved.getName(), u"fields");
        for (int i = 0; i < saved.getFieldCount(); ++i) {
            if (!sameRecord(u"field", *saved.getFieldAt(i), *read.getFieldAt(i)))
                return false;
        }
        return true;
    }

    // After id and name, a category must keep its parent id and its protection setting.
    bool sameCategory(const Category& saved, const Category& read) {
        if (!sameRecord(u"category", saved, read))
            return false;
        if (saved.getParent() != read.getParent())
            return !differs(u"category", saved.getId(), saved.getName(), u"parent");
        if (saved.getEncrypted() != read.getEncrypted())
            return !differs(u"category", saved.getId(), saved.getName(), u"protection");
        return true;
    }

    // A file record's written name is the file-name part of its path.
    bool sameFile(const File& saved, const File& read) {
        if (saved.getId() != read.getId())
            return !differs(u"file", saved.getId(), saved.getName(), u"id");
        // The saved side is reduced to the normalised file-name part of its original path, because
        // that is what was written. The read name is compared with that, not with saved.getName().
        if (!DLObject::normalizeName(saved.originalName.getFileName()).equals(read.getName()))
            return !differs(u"file", saved.getId(), saved.getName(), u"name");
        return true;
    }

    // Which checks apply depends on how the saved item was written. A locked one is compared only
    // by its cipher text length; a plain one is compared value by value.
    bool sameItem(const Item& saved, const Item& read) {
        if (!sameRecord(u"item", saved, read))
            return false;
        // A marked item with a current kept cipher text was written as locked.
        const bool locked = saved.writesCipherText();
        // The read lock state must agree with how the item was written. For a locked item the
        // cipher text sizes must also match, since its values cannot be compared.
        if (locked != (read.getLockState() == Item::LOCK_LOCKED) ||
            (locked && saved.getCipherText().textSize() != read.getCipherText().textSize()))
            return !differs(u"item", saved.getId(), saved.getName(), u"cipher text");
        // The value counts are checked before the loop, so getFieldValueAt is only indexed within
        // both items.
        if (!locked && saved.getFieldValueCount() != read.getFieldValueCount())
            return !differs(u"item", saved.getId(), saved.getName(), u"values");
        // Each value as an opened archive shows it (the read item was checked
        // as opening checks it): its text and its picture's record.
        for (int i = 0; !locked && i < saved.getFieldValueCount(); ++i) {
            const FieldValue& a = *saved.getFieldValueAt(i);
            const FieldValue& b = *read.getFieldValueAt(i);
            // Values are compared by position. The field id and the picture record id must match
            // before the text is looked at.
            if (a.getFieldId() != b.getFieldId() || a.getFileId() != b.getFileId())
                return !differs(u"item", saved.getId(), saved.getName(), u"file reference");
            if (!readsBackAs(a.getValue(), b.getValue()))
                return !differs(u"item", saved.getId(), saved.getName(), u"value text");
        }
        // The attached file ids are compared in order whether the item was locked or not.
        const DLArray<int> savedFiles = saved.getFiles(), readFiles = read.getFiles();
        if (savedFiles.getCount() != readFiles.getCount())
            return !differs(u"item", saved.getId(), saved.getName(), u"files");
        for (int i = 0; i < savedFiles.getCount(); ++i) {
            if (savedFiles[i] != readFiles[i])
                return !differs(u"item", saved.getId(), saved.getName(), u"files");
        }
        return true;
    }
};

// The quick pass: the XML reader alone, with handlers that compare what the
// data.xml parser would take from each element with the record it was written
// from, and apply the parser's and the archive's acceptance rules to it,
// without building any record. It answers "reads back the same" only when it
// is sure; anything it does not follow sends the check to the full parse.
class QuickReadBack {
public:
    // files lists only the file records that are written, in list order, so startFile can pair the
    // n-th file element with the n-th entry.
    QuickReadBack(const DataLib& lib, std::vector<const File*> files)
        : m_lib(lib), m_formCount(lib.getFormCount()), m_categoryCount(lib.getCategoryCount()),
          m_itemCount(lib.getItemCount()), m_files(std::move(files)) {
        // One id per record written: a list grown by doubling would hold up
        // to twice that, and three times while it moves.
        m_categoryIds.reserve(static_cast<size_t>(m_categoryCount));
        m_itemIds.reserve(static_cast<size_t>(m_itemCount));
    }

    // Parses an in-memory text in one call; the other overload pulls the text through a stream
    // callback. Both share the handler setup in the private run.
    bool run(const DLGrowableBuffer& text) {
        return run([&](XmlReader* reader) {
            return XmlReader_ParseBytes(reader, text.getData(), static_cast<size_t>(text.getSize()), nullptr);
        });
    }
    bool run(XmlStreamFn next, void* source) {
        return run([&](XmlReader* reader) { return XmlReader_ParseStream(reader, next, source, nullptr); });
    }

private:
    // Answers true only when three things hold: the reader finished, no handler stopped it (m_same
    // is still true), and finish() finds every saved record matched. A reader that cannot be
    // created counts as not sure.
    template <class Parse> bool run(const Parse& parse) {
        XmlReader* reader = nullptr;
        if (!XmlReader_Create(&reader))
            return false;
        // userData is how the static handlers below get back to this object.
        reader->userData = this;
        reader->startElementHandler = &QuickReadBack::onStart;
        reader->endElementHandler = &QuickReadBack::onEnd;
        reader->charactersHandler = &QuickReadBack::onText;
        const int ok = parse(reader);
        XmlReader_Free(reader);
        return ok && m_same && finish();
    }

    // The data.xml parser's states and transitions (archive mode).
    enum State : int {
        S_NONE,
        S_DATA,
        S_CATEGORIES,
        S_CATEGORY,
        S_ITEMS,
        S_ITEM,
        S_ITEM_NAME_FONT,
        S_ITEM_VALUE_FONT,
        S_ITEM_BACKGROUND,
        S_ITEM_FIELDS,
        S_ITEM_FIELD,
        S_ITEM_DATA,
        S_ITEM_FILES,
        S_ITEM_FILE,
        S_FORMS,
        S_FORM,
        S_FORM_NAME_FONT,
        S_FORM_VALUE_FONT,
        S_FORM_BACKGROUND,
        S_FORM_FIELDS,
        S_FORM_FIELD,
        S_FIELD_NAME_FONT,
        S_FIELD_VALUE_FONT,
        S_PROPERTIES,
        S_PREDEFINED_VALUES,
        S_VALUE,
        S_FILES,
        S_FILE,
        S_SPECIAL,
    };
    // One row for each element the data.xml parser steps into from a given state. An element with
    // no row for the current state is passed over.
    struct Transition {
        State from;
        const char* element;
        State to;
    };
    // Rows are searched in order and the first match wins. The same name leads to different states
    // by context: "data" at the top is S_DATA but inside an item is S_ITEM_DATA, and "file" can
    // mean S_ITEM_FILE or S_FILE.
    static constexpr Transition kTransitions[] = {
        {S_NONE, "data", S_DATA},
        {S_DATA, "categories", S_CATEGORIES},
        {S_CATEGORIES, "category", S_CATEGORY},
        {S_ITEM, "data", S_ITEM_DATA},
        {S_DATA, "items", S_ITEMS},
        {S_ITEMS, "item", S_ITEM},
        {S_ITEM, "nameFont", S_ITEM_NAME_FONT},
        {S_ITEM, "valueFont", S_ITEM_VALUE_FONT},
        {S_ITEM, "background", S_ITEM_BACKGROUND},
        {S_ITEM, "fields", S_ITEM_FIELDS},
        {S_ITEM_FIELDS, "field", S_ITEM_FIELD},
        {S_ITEM, "files", S_ITEM_FILES},
        {S_ITEM_FILES, "file", S_ITEM_FILE},
        {S_ITEM_FILE, "file", S_ITEM_FILE},
        {S_DATA, "forms", S_FORMS},
        {S_FORMS, "form", S_FORM},
        {S_FORM, "nameFont", S_FORM_NAME_FONT},
        {S_FORM, "valueFont", S_FORM_VALUE_FONT},
        {S_FORM, "background", S_FORM_BACKGROUND},
        {S_FORM, "fields", S_FORM_FIELDS},
        {S_FORM_FIELDS, "field", S_FORM_FIELD},
        {S_FORM_FIELD, "nameFont", S_FIELD_NAME_FONT},
        {S_FORM_FIELD, "valueFont", S_FIELD_VALUE_FONT},
        {S_FORM_FIELD, "properties", S_PROPERTIES},
        {S_PROPERTIES, "predefinedValues", S_PREDEFINED_VALUES},
        {S_PREDEFINED_VALUES, "value", S_VALUE},
        {S_DATA, "files", S_FILES},
        {S_FILES, "file", S_FILE},
        {S_DATA, "special", S_SPECIAL},
    };

    // A non-zero return asks the reader to stop. stop() also clears m_same, so run reports not
    // sure instead of success.
    static int onStart(void* user, const char*, const char*, const char* qname, XmlArray* attributes) {
        auto* self = static_cast<QuickReadBack*>(user);
        return self->start(qname, attributes) ? 0 : self->stop();
    }
    static int onEnd(void* user, const char*, const char*, const char*) {
        auto* self = static_cast<QuickReadBack*>(user);
        return self->end() ? 0 : self->stop();
    }
    static int onText(void* user, const char* text, int length) {
        auto* self = static_cast<QuickReadBack*>(user);
        // The text since the last end tag, as the parser gathers it; only its
        // length is needed of cipher text.
        self->m_textSize += static_cast<size_t>(length);
        // Text inside an item's data element is counted but not kept, so a long cipher text is
        // never copied into m_text.
        const State state = self->m_stack.empty() ? S_NONE : self->m_stack.back();
        if (state != S_ITEM_DATA)
            self->m_text.append(text, static_cast<size_t>(length));
        return 0;
    }
    int stop() {
        m_same = false;
        return 1;
    }

    // A missing attribute array counts as zero attributes, which most start handlers refuse.
    static int count(XmlArray* attributes) { return attributes ? attributes->count : 0; }
    static const XmlAttribute* at(XmlArray* attributes, int i) {
        return static_cast<const XmlAttribute*>(XmlArray_Get(attributes, i));
    }
    template <size_t N> static bool named(const XmlAttribute* a, const char (&name)[N]) {
        return XmlNameIs(*a, name);
    }
    // Uses the data.xml parser's own number routine, so the quick pass gets the same value the
    // full parse would.
    static int number(const XmlAttribute* a) { return XmlDataParser::parseInt(a->value); }

    // Whether UTF-8 text is the same text as the UTF-16 one; malformed UTF-8
    // counts as different.
    static bool sameText(std::string_view utf8, std::u16string_view utf16) {
        // j walks the UTF-16 text in step with the decoded code points. The whole UTF-16 text must
        // be used up at the end for the two texts to match.
        size_t j = 0;
        for (size_t i = 0; i < utf8.size();) {
            const auto b = static_cast<unsigned char>(utf8[i]);
            char32_t cp;
            size_t n;
            // The lead byte sets the length: 0xxxxxxx is one byte, 110xxxxx two, 1110xxxx three
            // and 11110xxx four. A stray continuation byte, or 0xF8 and up, is malformed.
            if (b < 0x80) {
                cp = b;
                n = 1;
            } else if ((b & 0xE0) == 0xC0) {
                cp = b & 0x1F;
                n = 2;
            } else if ((b & 0xF0) == 0xE0) {
                cp = b & 0x0F;
                n = 3;
            } else if ((b & 0xF8) == 0xF0) {
                cp = b & 0x07;
                n = 4;
            } else {
                return false;
            }
            // A sequence cut off by the end of the text is malformed.
            if (i + n > utf8.size())
                return false;
            for (size_t k = 1; k < n; ++k) {
                const auto c = static_cast<unsigned char>(utf8[i + k]);
                if ((c & 0xC0) != 0x80)
                    return false;
                cp = (cp << 6) | (c & 0x3F);
            }
            // The smallest code point each length may encode; anything smaller is an overlong form
            // and is refused. Example: C0 80 decodes to 0, which is below 0x80. Surrogate code
            // points and values past U+10FFFF are refused too.
            const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
            if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                return false;
            i += n;
            if (cp < 0x10000) {
                if (j >= utf16.size() || utf16[j++] != static_cast<char16_t>(cp))
                    return false;
            } else {
                // A code point above U+FFFF must match a surrogate pair. Example: U+1F600 less
                // 0x10000 is 0xF600, so the high unit is 0xD800 + 0x3D = 0xD83D and the low one is
                // 0xDC00 + 0x200 = 0xDE00.
                cp -= 0x10000;
                // j + 1 >= size refuses a pair whose second unit would lie past the end of the
                // UTF-16 text.
                if (j + 1 >= utf16.size() || utf16[j] != static_cast<char16_t>(0xD800 + (cp >> 10)) ||
                    utf16[j + 1] != static_cast<char16_t>(0xDC00 + (cp & 0x3FF)))
                    return false;
                j += 2;
            }
        }
        return j == utf16.size();
    }

    // Every start tag pushes a state, even one with no transition, so end() always pops exactly
    // one entry per end tag.
    bool start(const char* qname, XmlArray* attributes) {
        const State current = m_stack.empty() ? S_NONE : m_stack.back();
        State next = current;
        for (const Transition& row : kTransitions) {
            if (row.from == current && XmlStrCmp(qname, row.element) == 0) {
                next = row.to;
                break;
            }
        }
        m_stack.push_back(next);
        if (next == current)
            return true; // an element the parser passes over
        switch (next) {
        case S_CATEGORY:
            return startCategory(attributes);
        case S_ITEM:
            return startItem(attributes);
        case S_ITEM_FIELD:
            return startValue(attributes);
        case S_ITEM_FILE:
            return startItemFile(attributes);
        case S_FORM:
            return startForm(attributes);
        case S_FORM_FIELD:
            return startField(attributes);
        case S_PROPERTIES:
            // Check boxes and pictures need no properties; other fields do.
            return count(attributes) > 0 || m_fieldType == Field::TYPE_CHECKBOX ||
                   m_fieldType == Field::TYPE_IMAGE;
        case S_FILE:
            return startFile(attributes);
        case S_ITEM_NAME_FONT:
        case S_ITEM_VALUE_FONT:
        case S_ITEM_BACKGROUND:
        case S_FORM_NAME_FONT:
        case S_FORM_VALUE_FONT:
        case S_FORM_BACKGROUND:
        case S_FIELD_NAME_FONT:
        case S_FIELD_VALUE_FONT:
        case S_SPECIAL:
            // Font, background and special elements are refused when they carry no attributes.
            return count(attributes) > 0;
        default:
            return true;
        }
    }

    // An end tag with nothing on the stack is ignored.
    bool end() {
        if (m_stack.empty())
            return true;
        const State state = m_stack.back();
        m_stack.pop_back();
        bool ok = true;
        switch (state) {
        case S_ITEM_FIELD:
            // A field element inside an item written as locked is not compared, but it still
            // counts toward m_valueCount.
            ok = m_writtenLocked || endValue();
            ++m_valueCount;
            break;
        case S_ITEM_DATA:
            // For an item whose encrypted attribute is not plain, the data element's size is kept
            // as one more than the bytes gathered. An empty element thus gives 1. endItem compares
            // this size with the saved cipher text size.
            if (m_lockState != Item::LOCK_PLAIN)
                m_cipherSize = static_cast<int>(m_textSize) + 1;
            break;
        case S_ITEM_FILES:
            // The ids from an item's files element join the item's list only when that element
            // closes, in the order they appeared.
            m_itemFileIds.insert(m_itemFileIds.end(), m_pendingFileIds.begin(), m_pendingFileIds.end());
            m_pendingFileIds.clear();
            break;
        case S_ITEM:
            ok = endItem();
            break;
        case S_VALUE:
            ok = endChoice();
            break;
        case S_FORM_FIELD:
            ++m_fieldIndex;
            break;
        case S_FORM:
            ok = endForm();
            break;
        default:
            break;
        }
        // Cleared after every end tag, skipped elements included. endValue and endChoice therefore
        // see only the text gathered since the previous end tag.
        m_text.clear();
        m_textSize = 0;
        return ok;
    }

    // Forms are matched by position. The m_formIndex-th form element must carry the saved form's
    // id (at least 1) and a non-empty name with the same text. Its field counter and choice list
    // start afresh.
    bool startForm(XmlArray* attributes) {
        if (count(attributes) == 0 || m_formIndex >= m_formCount)
            return false;
        const Form& saved = *m_lib.getFormAt(m_formIndex);
        int id = 0;
        const char* name = nullptr;
        for (int i = 0; i < count(attributes); ++i) {
            const XmlAttribute* a = at(attributes, i);
            if (named(a, "id"))
                id = number(a);
            else if (named(a, "name"))
                name = a->value;
        }
        m_fieldIndex = 0;
        m_choices.clear();
        return id >= 1 && id == saved.getId() && name && *name && sameText(name, saved.nameRef().view());
    }

    // Fields are matched by position within the current form, and a type attribute outside 0..7 is
    // refused. m_fieldType starts at a default Field's type, so a field without a type attribute
    // is judged by that default in the properties check.
    bool startField(XmlArray* attributes) {
        if (count(attributes) == 0)
            return false;
        const Form& form = *m_lib.getFormAt(m_formIndex);
        if (m_fieldIndex >= form.getFieldCount())
            return false;
        const Field& saved = *form.getFieldAt(m_fieldIndex);
        int id = 0;
        const char* name = nullptr;
        // Computed once, on the first call, from a Field built with a null argument.
        static const int kDefaultType = Field(nullptr).getType();
        m_fieldType = kDefaultType;
        for (int i = 0; i < count(attributes); ++i) {
            const XmlAttribute* a = at(attributes, i);
            if (named(a, "id")) {
                id = number(a);
            } else if (named(a, "name")) {
                name = a->value;
            } else if (named(a, "type")) {
                m_fieldType = number(a);
                if (m_fieldType < 0 || m_fieldType > 7)
                    return false;
            }
        }
        m_choices.clear();
        return id >= 1 && id == saved.getId() && name && *name && sameText(name, saved.nameRef().view());
    }

    // A field's choices must be neither empty nor repeated.
    bool endChoice() {
        if (m_text.empty())
            return false;
        // Choices are compared as exact UTF-8 bytes, without any unescaping.
        for (const std::string& choice : m_choices) {
            if (choice == m_text)
                return false;
        }
        m_choices.push_back(m_text);
        return true;
    }

    // Runs at the form's end tag, and every saved field must have been seen. m_formIndex moves on
    // here, so from then on it counts finished forms.
    bool endForm() {
        const Form& saved = *m_lib.getFormAt(m_formIndex++);
        if (m_fieldIndex != saved.getFieldCount())
            return false;
        // The archive refuses a form whose id an earlier form or field has.
        for (int i = 0; i < m_formIndex - 1; ++i) {
            // Only forms before this one are checked, both their own ids and the ids of their
            // fields.
            if (m_lib.getFormAt(i)->getId() == saved.getId() || m_lib.getFormAt(i)->hasField(saved.getId()))
                return false;
        }
        return true;
    }

    bool startCategory(XmlArray* attributes) {
        // Categories must come after every form (m_formIndex == m_formCount) and are matched by
        // position as well.
        if (count(attributes) == 0 || m_formIndex != m_formCount || m_categoryIndex >= m_categoryCount)
            return false;
        const Category& saved = *m_lib.getCategoryAt(m_categoryIndex++);
        int id = 0, parent = 0, defaultForm = 0, encrypted = Category::ENCRYPTED_UNSET;
        const char* name = nullptr;
        for (int i = 0; i < count(attributes); ++i) {
            const XmlAttribute* a = at(attributes, i);
            if (named(a, "id"))
                id = number(a);
            else if (named(a, "name"))
                name = a->value;
            else if (named(a, "parentCategory"))
                parent = number(a);
            else if (named(a, "defaultForm"))
                defaultForm = number(a);
            else if (named(a, "encrypted"))
                encrypted = number(a) == 2 ? Category::ENCRYPTED_YES : number(a);
        }
        // Collected for the duplicate-id check in finish().
        m_categoryIds.push_back(id);
        // Protection handed down by the parent on reading is left to the full
        // parse.
        const Category* savedParent = parent != 0 ? m_lib.findCategory(parent) : nullptr;
        // The parent is looked up among the archive's saved categories, not among those read so
        // far. An unknown parent is not followed here.
        if (parent != 0 && !savedParent)
            return false;
        // When the parent's protection is anything but ENCRYPTED_NO, this element must itself say
        // ENCRYPTED_YES. Otherwise the quick pass is not sure.
        if (savedParent && savedParent->getEncrypted() != Category::ENCRYPTED_NO &&
            encrypted != Category::ENCRYPTED_YES)
            return false;
        // An unset protection never passes, and the default form must name one of the saved forms.
        return id >= 1 && id == saved.getId() && name && *name && sameText(name, saved.nameRef().view()) &&
               parent == saved.getParent() && encrypted == saved.getEncrypted() &&
               encrypted != Category::ENCRYPTED_UNSET && defaultForm == saved.getDefaultForm() &&
               formById(defaultForm) != nullptr;
    }

    bool startItem(XmlArray* attributes) {
        // Items must come after every category. m_itemIndex moves on only in endItem, so the value
        // handlers in between all use the same saved item. The counters and lists for each item
        // are reset here.
        if (count(attributes) == 0 || m_categoryIndex != m_categoryCount || m_itemIndex >= m_itemCount)
            return false;
        const Item& saved = *m_lib.getItemAt(m_itemIndex);
        int id = 0, category = 0, form = 0;
        const char* name = nullptr;
        // LOCK_NEW stands for a missing encrypted attribute, which the final test refuses.
        m_lockState = Item::LOCK_NEW;
        for (int i = 0; i < count(attributes); ++i) {
            const XmlAttribute* a = at(attributes, i);
            if (named(a, "id"))
                id = number(a);
            else if (named(a, "name"))
                name = a->value;
            else if (named(a, "category"))
                category = number(a);
            else if (named(a, "form"))
                form = number(a);
            else if (named(a, "encrypted"))
                m_lockState = number(a);
        }
        m_itemIds.push_back(id);
        m_writtenLocked = saved.writesCipherText();
        m_valueCount = 0;
        m_cipherSize = 0;
        m_itemFileIds.clear();
        m_pendingFileIds.clear();
        m_valueFields.clear();
        // An item written as locked must read as LOCK_LOCKED; any other item must read in its
        // saved lock state.
        return id >= 1 && id == saved.getId() && name && *name && sameText(name, saved.nameRef().view()) &&
               category == saved.getCategoryId() && form == saved.getFormId() &&
               m_lockState == (m_writtenLocked ? Item::LOCK_LOCKED : saved.getLockState()) &&
               m_lockState != Item::LOCK_NEW;
    }

    bool startValue(XmlArray* attributes) {
        if (count(attributes) == 0)
            return false;
        // A field element without an id attribute gives fieldId 0, which then goes through the
        // same duplicate test as any other id.
        int fieldId = 0;
        for (int i = 0; i < count(attributes); ++i) {
            if (named(at(attributes, i), "id"))
                fieldId = number(at(attributes, i));
        }
        // The item takes one value per field: a second one would be dropped.
        for (int seen : m_valueFields) {
            if (seen == fieldId)
                return false;
        }
        m_valueFields.push_back(fieldId);
        m_valueFieldId = fieldId;
        return true;
    }

    // A value reads back as the saved one: the same field, the same text as
    // an opened archive shows it, the same picture record.
    bool endValue() {
        // Values are matched by position: the m_valueCount-th field element is paired with the
        // saved item's m_valueCount-th value. Extra elements are refused.
        const Item& saved = *m_lib.getItemAt(m_itemIndex);
        if (m_valueCount >= saved.getFieldValueCount())
            return false;
        const FieldValue& value = *saved.getFieldValueAt(m_valueCount);
        if (value.getFieldId() != m_valueFieldId)
            return false;
        // Turns the markers into line ends before comparing, as the reader does.
        unescapeLineEnds(m_text);
        const DLString text = value.getValue();
        // Finds the value's field in the item's form to learn whether it is a picture field. When
        // the form or field is not found, field stays null and the value is compared as plain
        // text.
        const Form* form = formById(saved.getFormId());
        const Field* field = nullptr;
        for (int i = 0; form && !field && i < form->getFieldCount(); ++i) {
            if (form->getFieldAt(i)->getId() == m_valueFieldId)
                field = form->getFieldAt(i);
        }
        if (field && field->getType() == Field::TYPE_IMAGE) {
            // The text is the picture record's id, which opening turns into
            // the record's name (its id when it has none); a text that reads
            // as no number stays as it is.
            if (value.getFileId() == 0)
                return text.toInt(10) == 0 && readsBackUnchanged(text.view()) &&
                       sameText(m_text, text.view());
            // For a picture that refers to a record, the written text must be exactly the record's
            // decimal id. That record must also exist and not be deleted.
            const File* file = m_lib.lookupFile(value.getFileId());
            if (!file || file->state == File::STATE_DELETED || m_text != std::to_string(value.getFileId()))
                return false;
            const DLString name = DLObject::normalizeName(file->originalName.getFileName());
            // Example: for file id 12 with original name "a.png", the written text is "12", and
            // the saved text must equal the normalised file-name part. With an empty name it must
            // equal "12".
            return text.equals(name.isEmpty() ? DLString(value.getFileId()) : name);
        }
        // Opening may take such a text for a picture's id (Item::restorePictureNames).
        if (value.getFileId() != 0 || (text.getLength() == 9 && text.view()[0] == u'5'))
            return false;
        // Text that cannot change is compared directly; anything else is compared with its
        // predicted read-back form.
        if (readsBackUnchanged(text.view()))
            return sameText(m_text, text.view());
        return sameText(m_text, readBackText(text.view()));
    }

    // The reader's "&rnl;" and "&nnl;" to CR and LF, in place.
    static void unescapeLineEnds(std::string& s) {
        // Without an '&' there can be no marker, so the string is left untouched.
        if (s.find('&') == std::string::npos)
            return;
        // out never runs ahead of i, so writing in place never overwrites a byte still to be read.
        size_t out = 0;
        for (size_t i = 0; i < s.size();) {
            // When fewer than five bytes remain, compare looks at the shorter tail and finds no
            // match. A marker cut off at the end is therefore copied as it stands.
            if (s.compare(i, 5, "&rnl;") == 0 || s.compare(i, 5, "&nnl;") == 0) {
                s[out++] = s[i + 1] == 'r' ? '\r' : '\n';
                i += 5;
            } else {
                s[out++] = s[i++];
            }
        }
        s.resize(out);
    }

    // Ids go to the pending list and move to the item's list when the files element closes. An
    // element without an id attribute adds nothing.
    bool startItemFile(XmlArray* attributes) {
        if (count(attributes) == 0)
            return false;
        for (int i = 0; i < count(attributes); ++i) {
            if (named(at(attributes, i), "id"))
                m_pendingFileIds.push_back(number(at(attributes, i)));
        }
        return true;
    }

    bool endItem() {
        // Runs at the item's end tag and moves on to the next saved item whatever the outcome.
        const Item& saved = *m_lib.getItemAt(m_itemIndex++);
        // Text of the item element itself would replace the cipher text.
        if (m_textSize > 0 && m_lockState != Item::LOCK_PLAIN)
            return false;
        // m_cipherSize stays 0 only when no data element closed inside the item, because even an
        // empty one sets it to 1.
        if (m_lockState == Item::LOCK_LOCKED && m_cipherSize == 0)
            return false;
        // An item written as locked is checked by its cipher text size, a plain one by how many
        // values it had.
        if (m_writtenLocked ? m_cipherSize != saved.getCipherText().textSize()
                            : m_valueCount != saved.getFieldValueCount())
            return false;
        if (saved.getCategoryId() != 0 && !m_lib.findCategory(saved.getCategoryId()))
            return false;
        const Form* form = formById(saved.getFormId());
        // A form with no fields cannot take values.
        if (!form || (m_valueCount > 0 && form->getFieldCount() == 0))
            return false;
        const DLArray<int> files = saved.getFiles();
        if (static_cast<size_t>(files.getCount()) != m_itemFileIds.size())
            return false;
        for (size_t i = 0; i < m_itemFileIds.size(); ++i) {
            if (files[static_cast<int>(i)] != m_itemFileIds[i])
                return false;
        }
        return true;
    }

    bool startFile(XmlArray* attributes) {
        // Top-level file records must come after all items, and they are paired with the written
        // files in order.
        if (count(attributes) == 0 || m_itemIndex != m_itemCount || m_fileIndex >= m_files.size())
            return false;
        const File& saved = *m_files[m_fileIndex++];
        // When an attribute is missing, type and encrypted keep a blank File's values.
        const File blank;
        int id = 0, type = blank.type, encrypted = blank.encrypted;
        const char* name = "";
        for (int i = 0; i < count(attributes); ++i) {
            const XmlAttribute* a = at(attributes, i);
            if (named(a, "id"))
                id = number(a);
            else if (named(a, "name"))
                name = a->value;
            else if (named(a, "type"))
                type = number(a);
            else if (named(a, "encrypted"))
                encrypted = number(a);
        }
        // A picture or file record takes no id an earlier record has.
        if ((type == File::TYPE_PICTURE || type == File::TYPE_OTHER) && m_fileIds.count(id) > 0)
            return false;
        m_fileIds.insert(id);
        // The name compared is the normalised file-name part of the saved path, the same as
        // sameFile uses in the full comparison.
        return id >= 1 && id == saved.getId() && encrypted != -1 &&
               sameText(name, DLObject::normalizeName(saved.originalName.getFileName()).view());
    }

    // A linear search over the saved forms. It returns null when no form has the id.
    const Form* formById(int id) const {
        for (int i = 0; i < m_formCount; ++i) {
            if (m_lib.getFormAt(i)->getId() == id)
                return m_lib.getFormAt(i);
        }
        return nullptr;
    }

    bool finish() {
        // Every saved record of each kind must have been met; the start handlers already refuse
        // extra ones.
        if (m_formIndex != m_formCount || m_categoryIndex != m_categoryCount || m_itemIndex != m_itemCount ||
            m_fileIndex != m_files.size())
            return false;
        // Ids are unique within their kind.
        for (std::vector<int>* ids : {&m_categoryIds, &m_itemIds}) {
            // Sorting and then looking for equal neighbours finds any duplicate. Example: ids 3,
            // 1, 3 sort to 1, 3, 3. File ids get their own check through m_fileIds in startFile.
            std::sort(ids->begin(), ids->end());
            if (std::adjacent_find(ids->begin(), ids->end()) != ids->end())
                return false;
        }
        return true;
    }

    const DataLib& m_lib;
    // The counts of the saved records, taken once when the pass is built.
    const int m_formCount, m_categoryCount, m_itemCount;
    std::vector<const File*> m_files;
    // The ids of file records seen so far, used by the duplicate test in startFile.
    std::unordered_set<int> m_fileIds;

    // Cleared by stop(); once false, run reports not sure.
    bool m_same = true;
    // One state per open element, skipped ones included.
    std::vector<State> m_stack;
    std::string m_text;
    // Counts every text byte since the last end tag, including item data that m_text does not
    // keep.
    size_t m_textSize = 0;
    int m_formIndex = 0, m_fieldIndex = 0, m_fieldType = 0;
    std::vector<std::string> m_choices;
    int m_categoryIndex = 0;
    std::vector<int> m_categoryIds, m_itemIds;
    // m_lockState holds the current item's encrypted attribute. m_cipherSize is its data element's
    // size as set in end().
    int m_itemIndex = 0, m_lockState = 0, m_valueCount = 0, m_cipherSize = 0, m_valueFieldId = 0;
    bool m_writtenLocked = false; // a marked item with a current kept cipher text is written as locked
    // m_valueFields lists the field ids already seen in the current item, for the duplicate test
    // in startValue.
    std::vector<int> m_itemFileIds, m_pendingFileIds, m_valueFields;
    size_t m_fileIndex = 0;
};

} // namespace

namespace {
// Records in the deleted state are not written, so they are left out. The rest keep their order.
std::vector<const File*> writtenFiles(const std::vector<std::unique_ptr<File>>& files) {
    std::vector<const File*> written;
    written.reserve(files.size());
    for (const auto& file : files) {
        if (file->state != File::STATE_DELETED)
            written.push_back(file.get());
    }
    return written;
}
} // namespace

// Each call builds a fresh pass, since a pass keeps its state as it streams.
bool DataLib::readsBackQuickly(const DLGrowableBuffer& text) const {
    return QuickReadBack(*this, writtenFiles(fileList)).run(text);
}

bool DataLib::readsBackQuickly(XmlStreamFn next, void* source) const {
    return QuickReadBack(*this, writtenFiles(fileList)).run(next, source);
}

// The quick pass can only confirm a match. When it is not sure, the full parse decides and
// supplies the error description.
int DataLib::checkReadBack(const DLGrowableBuffer& text) {
    if (readsBackQuickly(text))
        return DL_OK;
    return checkReadBackFully(text);
}

int DataLib::checkReadBackFully(const DLGrowableBuffer& text) {
    // The text is parsed into a separate archive object with modified tracking turned off.
    DataLib read;
    read.enableModifiedTracking(false);
    {
        // The parser works on a copy of the text, which is wiped once parsing ends, whether it
        // succeeded or not.
        DLBuffer copy(text.getSize(), text.getData());
        XmlDataParser parser(&read);
        int code = parser.parseArchive(&copy);
        copy.wipe();
        // Each of parsing, the consistency check and item validation runs only if the step before
        // it succeeded.
        if (code == DL_OK)
            code = read.checkConsistency();
        if (code == DL_OK)
            read.validateItems(); // image values to their records, as opening does
        if (code != DL_OK) {
            // The reason given is the last error the parser logged, else the last one the read
            // archive logged, else nothing.
            const DLString why =
                parser.getErrorCount() > 0 ? parser.getError(parser.getErrorCount() - 1).description
                : read.getErrorCount() > 0 ? read.getError(read.getErrorCount() - 1).description
                                           : DLString();
            return fail(DL_ERR_XML_PARSE, DLString(u"The saved text does not read back: ") + why);
        }
    }

    Comparison c;
    // Unlike differs(), this overwrites difference. It only runs while no difference has been
    // recorded, so nothing is lost.
    auto countDiffers = [&](const char16_t* kind, size_t saved, size_t got) {
        if (saved != got) {
            c.difference = DLString::format(u"The saved %ss do not read back: %d written, %d read", kind,
                                            static_cast<int>(saved), static_cast<int>(got));
            return true;
        }
        return false;
    };
    // The counts are compared first, so the positional loops below never index past the read
    // lists.
    bool same = !countDiffers(u"form", formList.size(), read.formList.size()) &&
                !countDiffers(u"category", categoryList.size(), read.categoryList.size()) &&
                !countDiffers(u"item", itemList.size(), read.itemList.size());
    // Each loop stops at the first difference, and later loops do not start.
    for (size_t i = 0; same && i < formList.size(); ++i)
        same = c.sameForm(*formList[i], *read.formList[i]);
    for (size_t i = 0; same && i < categoryList.size(); ++i)
        same = c.sameCategory(*categoryList[i], *read.categoryList[i]);
    for (size_t i = 0; same && i < itemList.size(); ++i)
        same = c.sameItem(*itemList[i], *read.itemList[i]);
    // readFile walks the read files, which hold only the written records, while i walks every
    // saved file, deleted ones included.
    size_t readFile = 0;
    for (size_t i = 0; same && i < fileList.size(); ++i) {
        if (fileList[i]->state == File::STATE_DELETED)
            continue; // not written
        if (readFile >= read.fileList.size())
            same = !c.differs(u"file", fileList[i]->getId(), fileList[i]->getName(), u"missing");
        else
            same = c.sameFile(*fileList[i], *read.fileList[readFile++]);
    }
    // Read file records beyond those written also count as a difference.
    if (same && readFile != read.fileList.size())
        same = !countDiffers(u"file", readFile, read.fileList.size());
    if (!same)
        return fail(DL_ERR_XML_PARSE, c.difference);
    return DL_OK;
}
