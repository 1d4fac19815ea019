// The plain XML of a locked item comes out of archive files, which are
// outside input. The parser reads the writer's own layout of it without the
// XML reader: for any bytes, that path and the XML reader alone must give
// the same item, or none both.
#include "../tests/datalib/ItemLayoutCompare.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An odd first byte puts the writer's declaration in front, so that most
    // inputs reach the layout path's reading of the elements.
    std::string text;
    if (size > 0 && (data[0] & 1))
        text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
    if (size > 0)
        text.append(reinterpret_cast<const char*>(data) + 1, size - 1);
    const itemlayout::Reads reads = itemlayout::readBothWays(text);
    if (reads.layout != reads.general)
        __builtin_trap();
    return 0;
}
