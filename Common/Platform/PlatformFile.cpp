#include "PlatformFile.h"

#include <algorithm>
#include <system_error>

namespace {
bool endsWithNoCase(const std::string& name, std::string_view suffix) {
    if (name.size() < suffix.size())
        return false;
    const size_t off = name.size() - suffix.size();
    for (size_t i = 0; i < suffix.size(); ++i) {
        char a = name[off + i], b = suffix[i];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a + 32);
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b + 32);
        if (a != b)
            return false;
    }
    return true;
}
} // namespace

std::filesystem::path PlatformFile::toPath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

FILE* PlatformFile::open(const std::string& utf8Path, const char* mode) {
    if (utf8Path.empty())
        return nullptr;
    return std::fopen(utf8Path.c_str(), mode);
}

bool PlatformFile::fileSize(const std::string& utf8Path, int64_t& size) {
    std::error_code ec;
    const auto p = toPath(utf8Path);
    if (!std::filesystem::is_regular_file(p, ec))
        return false;
    const auto n = std::filesystem::file_size(p, ec);
    if (ec)
        return false;
    size = static_cast<int64_t>(n);
    return true;
}

bool PlatformFile::remove(const std::string& utf8Path) {
    std::error_code ec;
    return std::filesystem::remove(toPath(utf8Path), ec);
}

bool PlatformFile::exists(const std::string& utf8Path) {
    std::error_code ec;
    return std::filesystem::exists(toPath(utf8Path), ec);
}

std::vector<std::string> PlatformFile::listFiles(const std::string& folderUtf8, std::string_view suffix) {
    std::vector<std::pair<std::string, std::string>> found; // name, path
    std::error_code ec;
    for (std::filesystem::directory_iterator it(toPath(folderUtf8), ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code typeEc;
        if (!it->is_regular_file(typeEc))
            continue;
        const std::u8string name8 = it->path().filename().u8string();
        const std::string name(name8.begin(), name8.end());
        if (!endsWithNoCase(name, suffix))
            continue;
        const std::u8string path8 = it->path().u8string();
        found.emplace_back(name, std::string(path8.begin(), path8.end()));
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    paths.reserve(found.size());
    for (auto& f : found)
        paths.push_back(std::move(f.second));
    return paths;
}
