// The check a save makes before the new archive file takes the old one's
// place: the data.xml text is read back with the archive reader's own parser
// and what it yields must be the records that were written.
#include "DataLib.h"
#include "XmlDataParser.h"

namespace {

// The first difference between the saved records and those read back, as a
// description naming the record; empty when there is none.
class Comparison {
public:
    DLString difference;

    bool differs(const char16_t* kind, int id, const DLString& name, const char16_t* what) {
        if (difference.isEmpty())
            difference =
                DLString::format(u"The saved %s %d \"%s\" does not read back (%s)", kind, id, name, what);
        return true;
    }

    bool sameRecord(const char16_t* kind, const DLObject& saved, const DLObject& read) {
        if (saved.getId() != read.getId())
            return !differs(kind, saved.getId(), saved.getName(), u"id");
        if (!saved.getName().equals(read.getName()))
            return !differs(kind, saved.getId(), saved.getName(), u"name");
        return true;
    }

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
        if (!DLObject::normalizeName(saved.originalName.getFileName()).equals(read.getName()))
            return !differs(u"file", saved.getId(), saved.getName(), u"name");
        return true;
    }

    bool sameItem(const Item& saved, const Item& read) {
        if (!sameRecord(u"item", saved, read))
            return false;
        // A marked item with a current kept cipher text was written as locked.
        const bool locked = saved.writesCipherText();
        if (locked != (read.getLockState() == Item::LOCK_LOCKED) ||
            (locked && saved.getCipherText().getSize() != read.getCipherText().getSize()))
            return !differs(u"item", saved.getId(), saved.getName(), u"cipher text");
        if (!locked && saved.getFieldValueCount() != read.getFieldValueCount())
            return !differs(u"item", saved.getId(), saved.getName(), u"values");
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

} // namespace

int DataLib::checkReadBack(const DLGrowableBuffer& text) {
    DataLib read;
    read.enableModifiedTracking(false);
    {
        DLBuffer copy(text.getSize(), text.getData());
        XmlDataParser parser(&read);
        int code = parser.parseArchive(&copy);
        copy.wipe();
        if (code == DL_OK)
            code = read.checkConsistency();
        if (code != DL_OK) {
            const DLString why =
                parser.getErrorCount() > 0 ? parser.getError(parser.getErrorCount() - 1).description
                : read.getErrorCount() > 0 ? read.getError(read.getErrorCount() - 1).description
                                           : DLString();
            return fail(DL_ERR_XML_PARSE, DLString(u"The saved text does not read back: ") + why);
        }
    }

    Comparison c;
    auto countDiffers = [&](const char16_t* kind, size_t saved, size_t got) {
        if (saved != got) {
            c.difference = DLString::format(u"The saved %ss do not read back: %d written, %d read", kind,
                                            static_cast<int>(saved), static_cast<int>(got));
            return true;
        }
        return false;
    };
    bool same = !countDiffers(u"form", formList.size(), read.formList.size()) &&
                !countDiffers(u"category", categoryList.size(), read.categoryList.size()) &&
                !countDiffers(u"item", itemList.size(), read.itemList.size());
    for (size_t i = 0; same && i < formList.size(); ++i)
        same = c.sameForm(*formList[i], *read.formList[i]);
    for (size_t i = 0; same && i < categoryList.size(); ++i)
        same = c.sameCategory(*categoryList[i], *read.categoryList[i]);
    for (size_t i = 0; same && i < itemList.size(); ++i)
        same = c.sameItem(*itemList[i], *read.itemList[i]);
    size_t readFile = 0;
    for (size_t i = 0; same && i < fileList.size(); ++i) {
        if (fileList[i]->state == File::STATE_DELETED)
            continue; // not written
        if (readFile >= read.fileList.size())
            same = !c.differs(u"file", fileList[i]->getId(), fileList[i]->getName(), u"missing");
        else
            same = c.sameFile(*fileList[i], *read.fileList[readFile++]);
    }
    if (same && readFile != read.fileList.size())
        same = !countDiffers(u"file", readFile, read.fileList.size());
    if (!same)
        return fail(DL_ERR_XML_PARSE, c.difference);
    return DL_OK;
}
