#pragma once
// A strict reader of archive files written for the tests alone, from the byte
// table of the format, on OpenSSL and zlib: it shares no code with the
// library's writer or reader. It checks every byte it can and says what it
// found wrong.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

class IndependentArchiveReader {
public:
    struct Record {
        int id = 0;
        int64_t headerOffset = 0;
        int32_t storedSize = 0;
        int32_t plainSize = 0;
        uint32_t plainChecksum = 0;
        uint32_t storedChecksum = 0;
        int flag = 0;
        std::vector<int32_t> chunkLengths; // L of each chunk
        std::vector<int32_t> pieceSizes;   // decoded size of each chunk
        std::vector<unsigned char> content;
    };
    struct Result {
        std::string error; // empty when everything checked out
        int32_t compressedSize = 0;
        int32_t plainSize = 0;
        uint32_t plainChecksum = 0;
        uint32_t compressedChecksum = 0;
        std::string xml;
        std::vector<Record> records;
        bool ok() const { return error.empty(); }
    };

    // Reads the whole file. Records whose id is in `enciphered` are
    // deciphered with the key formed from `password` (UTF-16).
    static Result read(const std::vector<unsigned char>& file, const std::set<int>& enciphered,
                       const std::u16string& password);
    static Result readFile(const std::string& path, const std::set<int>& enciphered,
                           const std::u16string& password);

    // Helpers the tests share.
    static uint32_t signedAdler(const unsigned char* p, size_t n);
    static std::vector<unsigned char> keyFor(const std::u16string& password);
    static std::vector<unsigned char> slurp(const std::string& path);
};
