#pragma once
// Files and folders for the data library. Paths are UTF-8 text.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class PlatformFile {
public:
    static std::filesystem::path toPath(const std::string& utf8);
    // fopen with a UTF-8 path; null on failure.
    static FILE* open(const std::string& utf8Path, const char* mode);
    // Size of a regular file; false for anything else or on error.
    static bool fileSize(const std::string& utf8Path, int64_t& size);
    static bool remove(const std::string& utf8Path);
    static bool exists(const std::string& utf8Path);
    // Regular files of a folder whose names end in the suffix (ASCII case
    // ignored), as full UTF-8 paths sorted by name.
    static std::vector<std::string> listFiles(const std::string& folderUtf8, std::string_view suffix);
};
