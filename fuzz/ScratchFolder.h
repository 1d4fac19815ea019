#pragma once
// A folder of this fuzzer process's own for the files a target writes, made
// under $TMPDIR (else /tmp) at the first use and removed with everything in it
// when the process ends normally. A run that traps leaves it inside $TMPDIR,
// which scripts/test.sh points at a folder it removes itself.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

class ScratchFolder {
public:
    explicit ScratchFolder(const char* prefix) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror(pattern.c_str());
            std::abort();
        }
        m_folder = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string path(const char* name) const { return m_folder + "/" + name; }

private:
    std::string m_folder;
};

// The process's one scratch folder.
inline const ScratchFolder& scratch(const char* prefix = "quorvane-fuzz-") {
    static const ScratchFolder folder(prefix);
    return folder;
}
