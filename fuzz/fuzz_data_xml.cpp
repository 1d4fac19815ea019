// data.xml comes out of archive files, which are outside input. The first byte
// picks the mode: even reads the rest as a whole data.xml, odd as the plain
// text of one locked item. Any bytes must read without a crash, a leak or an
// over-read; whatever the reader accepts must be written in a form that reads
// back, and from then on write -> read -> write must not change a byte.
#include "DataLib.h"
#include "XmlDataParser.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string toString(const DLGrowableBuffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.getData()),
                       static_cast<size_t>(buffer.getSize()));
}

int readArchive(DataLib& lib, const std::string& text) {
    DLBuffer buffer(static_cast<int>(text.size()), text.data());
    XmlDataParser parser(&lib);
    return parser.parseArchive(&buffer);
}

void archiveMode(const uint8_t* data, size_t size) {
    DataLib first;
    if (readArchive(first, std::string(reinterpret_cast<const char*>(data), size)) != 0)
        return;
    const std::string written = toString(first.buildDataXml());
    DataLib second;
    if (readArchive(second, written) != 0)
        __builtin_trap(); // the library wrote a document it cannot read
    const std::string again = toString(second.buildDataXml());
    DataLib third;
    if (readArchive(third, again) != 0 || toString(third.buildDataXml()) != again)
        __builtin_trap();
}

void itemMode(const uint8_t* data, size_t size) {
    DataLib lib;
    auto* form = new Form(&lib);
    form->setId(300000001);
    form->setName(DLString(u"F"));
    for (int type = 1; type <= 6; ++type) {
        auto* field = new Field(&lib);
        field->setId(400000000 + type);
        field->setName(DLString(u"f"));
        field->setType(type);
        form->appendField(field);
    }
    if (lib.addObject(form) != 0)
        delete form;
    auto* category = new Category(&lib);
    category->setId(100000001);
    category->setName(DLString(u"C"));
    category->setDefaultForm(300000001);
    category->setEncrypted(1, false);
    if (lib.addObject(category) != 0)
        delete category;
    auto* item = new Item(&lib);
    item->setId(200000001);
    item->setName(DLString(u"I"));
    item->setCategory(100000001);
    item->setForm(300000001);
    item->setLockState(Item::LOCK_LOCKED);
    item->setEncryptedData("QUJD");
    if (lib.addObject(item) != 0) {
        delete item;
        return;
    }

    DLBuffer text(static_cast<int>(size), data);
    XmlDataParser parser(&lib);
    if (parser.parseItemData(&text, item) != 0)
        return;
    // What was read is written again as the item's plain XML and reads back.
    DLGrowableBuffer plain = item->buildPlainXml();
    DLBuffer again(plain.getSize(), plain.getData());
    XmlDataParser check(&lib);
    int code = 0;
    if (!check.readItemData(&again, item, &code))
        __builtin_trap();
    (void)lib.buildDataXml();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The reader reports XML errors on standard output; keep the run quiet.
    if (!std::freopen("/dev/null", "w", stdout))
        return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    if (data[0] & 1)
        itemMode(data + 1, size - 1);
    else
        archiveMode(data + 1, size - 1);
    return 0;
}
