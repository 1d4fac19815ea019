/*
 * Gives each test its own empty temporary folder and a DataLib, and can fill that DataLib with a
 * small archive. SetUp builds the folder name from the suite name, process id and test name,
 * clears it and creates it again. TearDown deletes the folder. addTwoCategories registers one
 * form, then two categories that use it, then one item in each category; path() and item() are
 * shortcuts into the folder and into lib.
 */
#pragma once
// A fixture with its own folder and an archive of a plain and an encrypted
// category holding one item each (a form with text, password and picture).
#include "ArchiveBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace twocat {

namespace fs = std::filesystem;

constexpr int kForm = 300000010, kText = 400000011, kPassword = 400000012, kImage = 400000015;
constexpr int kPlainCat = 100000010, kSecretCat = 100000020;
constexpr int kPlainItem = 200000001, kSecretItem = 200000002;

inline std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeAll(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

class TwoCategoryArchiveTest : public ::testing::Test {
protected:
    fs::path dir;
    DataLib lib;

    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id in the name keeps two runs of the same test at once from sharing a
        // folder.
        dir = fs::temp_directory_path() / ("qv_" + std::string(test->test_suite_name()) + "_" +
                                           std::to_string(::getpid()) + "_" + test->name());
        // Wiping first removes anything a run with the same name left behind.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    DLString path(const char* name) const { return DLString((dir / name).c_str()); }
    Item* item(int id) { return lib.findItem(id); }

    void addTwoCategories() {
        ArchiveBuilder b(lib);
        b.form(kForm, u"Card", {{kText, 1}, {kPassword, 2}, {kImage, 5}});
        b.category(kPlainCat, u"Plain", 0, kForm, 0);
        b.category(kSecretCat, u"Secret", 0, kForm, 1);
        b.item(kPlainItem, u"Open", kPlainCat, kForm, {{kText, u"visible"}});
        // The plain item fills only the text field; the secret item fills text and password;
        // neither fills the picture field.
        b.item(kSecretItem, u"Hidden", kSecretCat, kForm, {{kText, u"secret text"}, {kPassword, u"p@ss"}});
    }
};

} // namespace twocat
