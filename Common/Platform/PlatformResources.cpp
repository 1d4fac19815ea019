#include "PlatformResources.h"

namespace {

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

bool PlatformResources::find(std::string_view type, std::string_view name, const unsigned char*& data,
                             size_t& size) {
    for (const Entry* e = s_table; e->type != nullptr; ++e) {
        if (equalsNoCase(type, e->type) && equalsNoCase(name, e->name)) {
            data = e->data;
            size = e->size;
            return true;
        }
    }
    data = nullptr;
    size = 0;
    return false;
}
