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

    // A read-only stream over the open file `fd` with a position of its own:
    // it reads with pread, so it never moves fd's offset, and any number of
    // such streams may be open on one descriptor at once. fclose leaves fd
    // open. Null for a negative fd or when no stream can be made.
    static FILE* readStream(int fd);
    // Size of the open file when it is a regular file; -1 otherwise.
    static int64_t regularFileSize(int fd);
    // A new descriptor (close-on-exec) of the same open file; -1 on failure.
    static int duplicate(int fd);
};
