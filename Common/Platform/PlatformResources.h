#pragma once

#include <cstddef>
#include <string_view>

// The program's own resources: byte blobs embedded at build time (tools/EmbedResources.cpp writes the
// table from the files listed in Common/CMakeLists.txt), looked up by type and name, for example
// ("XMLFORMS", "#168") for the built-in forms document and ("LanguageFile", "#136") for the built-in
// language table.
class PlatformResources {
public:
    struct Entry {
        const char* type;
        const char* name;
        const unsigned char* data;
        size_t size;
    };

    // Type and name are compared without ASCII case, as resource look-ups always were. Returns false
    // (data null, size 0) when the program has no such resource.
    static bool find(std::string_view type, std::string_view name, const unsigned char*& data, size_t& size);

private:
    static const Entry s_table[]; // ended by an entry whose type is null
};
