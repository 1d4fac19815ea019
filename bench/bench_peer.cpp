// The program's side of bench/side_by_side.sh: builds an archive of password
// records (and the same records as a KeePass 2 XML file for the peer to
// import), then opens, unlocks and lists, searches or exports it, the way a
// command-line tool would, writing what it finds to standard output.
//   bench_peer make <folder> <entries>    -> <folder>/ours.arch, <folder>/peer.xml
//   bench_peer list <archive>             names of every item, every value read
//   bench_peer search <archive> <text>    names of the items that hold the text
//   bench_peer export <archive>           every item and value as XML text
// The password comes from standard input (first line), as the peer reads it.
#include "DataLib.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

constexpr int kForm = 300000001;
constexpr int kUser = 400000001, kPassword = 400000002, kUrl = 400000003, kNotes = 400000004;
constexpr int kCategories = 20;

void check(int code, const char* what) {
    if (code != 0) {
        std::fprintf(stderr, "%s failed: %d\n", what, code);
        std::exit(1);
    }
}

std::string readPassword() {
    std::string line;
    std::getline(std::cin, line);
    return line;
}

// The record texts, the same for both sides.
struct Entry {
    std::string title, user, password, url, notes;
};
Entry entryOf(int i) {
    uint64_t x = uint64_t(i) * 0x9E3779B97F4A7C15ull + 7;
    auto word = [&] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        static const char* words[] = {"alpha", "bank", "card", "delta", "email", "forum", "games", "home"};
        return std::string(words[x % 8]);
    };
    Entry e;
    e.title = word() + " account " + std::to_string(i);
    e.user = "user" + std::to_string(i) + "@example.org";
    e.password = "Pw-" + std::to_string(x % 1000000007) + "-" + word();
    e.url = "https://" + word() + std::to_string(i % 997) + ".example.org/login";
    e.notes = "Created for the comparison; " + word() + " " + word() + " " + word() + " notes of entry " +
              std::to_string(i) + ".";
    return e;
}

std::string xmlEscaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

// A KeePass UUID: 16 bytes in Base64, made from a number.
std::string uuidOf(uint32_t kind, uint32_t n) {
    unsigned char b[16] = {};
    std::memcpy(b, &kind, 4);
    std::memcpy(b + 4, &n, 4);
    static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (int i = 0; i < 15; i += 3) {
        const uint32_t v = (uint32_t(b[i]) << 16) | (uint32_t(b[i + 1]) << 8) | b[i + 2];
        out += {a[v >> 18], a[(v >> 12) & 63], a[(v >> 6) & 63], a[v & 63]};
    }
    const uint32_t v = uint32_t(b[15]) << 16;
    out += {a[v >> 18], a[(v >> 12) & 63], '=', '='};
    return out;
}

void make(const std::filesystem::path& folder, int entries) {
    std::filesystem::create_directories(folder);
    const std::string password = readPassword();
    DataLib lib;
    check(lib.newArchive(true, DLString(u"English (Default)"), 168, DLString(u"XMLFORMS")), "new");
    auto* form = new Form(&lib);
    form->setId(kForm);
    form->setName(DLString(u"Login"));
    const std::pair<int, const char16_t*> fields[] = {
        {kUser, u"User"}, {kPassword, u"Password"}, {kUrl, u"Address"}, {kNotes, u"Notes"}};
    for (const auto& [id, name] : fields) {
        auto* field = new Field(&lib);
        field->setId(id);
        field->setName(DLString(name));
        field->setType(1);
        form->appendField(field);
    }
    check(lib.addObject(form), "form");
    for (int c = 0; c < kCategories; ++c) {
        auto* category = new Category(&lib);
        category->setId(100000001 + c);
        category->setName(DLString(u"Group ") + DLString(c));
        category->setDefaultForm(kForm);
        category->setEncrypted(1, false);
        check(lib.addObject(category), "category");
    }
    FILE* xml = std::fopen((folder / "peer.xml").c_str(), "w");
    if (!xml)
        check(1, "peer.xml");
    std::fprintf(xml,
                 "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n<KeePassFile><Meta>"
                 "<Generator>bench</Generator><DatabaseName>bench</DatabaseName></Meta><Root>"
                 "<Group><UUID>%s</UUID><Name>Root</Name>\n",
                 uuidOf(1, 0).c_str());
    for (int c = 0; c < kCategories; ++c) {
        std::fprintf(xml, "<Group><UUID>%s</UUID><Name>Group %d</Name>\n", uuidOf(2, uint32_t(c)).c_str(), c);
        for (int i = c; i < entries; i += kCategories) {
            const Entry e = entryOf(i);
            std::fprintf(xml,
                         "<Entry><UUID>%s</UUID><String><Key>Title</Key><Value>%s</Value></String>"
                         "<String><Key>UserName</Key><Value>%s</Value></String>"
                         "<String><Key>Password</Key><Value ProtectInMemory=\"True\">%s</Value></String>"
                         "<String><Key>URL</Key><Value>%s</Value></String>"
                         "<String><Key>Notes</Key><Value>%s</Value></String></Entry>\n",
                         uuidOf(3, uint32_t(i)).c_str(), xmlEscaped(e.title).c_str(),
                         xmlEscaped(e.user).c_str(), xmlEscaped(e.password).c_str(),
                         xmlEscaped(e.url).c_str(), xmlEscaped(e.notes).c_str());
            auto* item = new Item(&lib);
            item->setId(200000001 + i);
            item->setName(DLString(e.title.c_str()));
            item->setCategory(100000001 + c);
            item->setForm(kForm);
            item->setLockState(Item::LOCK_PLAIN);
            item->addFieldValue(new FieldValue(kUser, DLString(e.user.c_str())));
            item->addFieldValue(new FieldValue(kPassword, DLString(e.password.c_str())));
            item->addFieldValue(new FieldValue(kUrl, DLString(e.url.c_str())));
            item->addFieldValue(new FieldValue(kNotes, DLString(e.notes.c_str())));
            check(lib.addObject(item), "item");
        }
        std::fprintf(xml, "</Group>\n");
    }
    std::fprintf(xml, "</Group></Root></KeePassFile>\n");
    std::fclose(xml);
    check(lib.unlock(DLString(password.c_str())), "unlock");
    check(lib.saveAs(DLString((folder / "ours.arch").c_str())), "save");
}

// Opens and unlocks the archive with every item deciphered.
void openUnlocked(DataLib& lib, const char* path) {
    const std::string password = readPassword();
    check(lib.open(DLString(path)), "open");
    check(lib.unlock(DLString(password.c_str())), "unlock");
    check(lib.decryptItems(), "decrypt");
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "make" && argc == 4) {
        make(argv[2], std::atoi(argv[3]));
        return 0;
    }
    DataLib lib;
    if (command == "list" && argc == 3) {
        openUnlocked(lib, argv[2]);
        size_t bytes = 0;
        for (int i = 0; i < lib.getItemCount(); ++i) {
            const Item* item = lib.getItemAt(i);
            for (int field : {kUser, kPassword, kUrl, kNotes})
                bytes += size_t(item->getFieldText(field).getLength());
            std::puts(item->getName().toUtf8().c_str());
        }
        std::fprintf(stderr, "%d items, %zu value characters\n", lib.getItemCount(), bytes);
        return 0;
    }
    if (command == "search" && argc == 4) {
        openUnlocked(lib, argv[2]);
        DLArray<Item*> found;
        check(lib.search(DLString(argv[3]), &found), "search");
        for (int i = 0; i < found.getCount(); ++i)
            std::puts(found[i]->getName().toUtf8().c_str());
        return 0;
    }
    if (command == "export" && argc == 3) {
        openUnlocked(lib, argv[2]);
        std::string out = "<items>\n";
        for (int i = 0; i < lib.getItemCount(); ++i) {
            const Item* item = lib.getItemAt(i);
            out += "<item name=\"" + xmlEscaped(item->getName().toUtf8()) + "\">";
            for (int field : {kUser, kPassword, kUrl, kNotes})
                out += "<value>" + xmlEscaped(item->getFieldText(field).toUtf8()) + "</value>";
            out += "</item>\n";
        }
        out += "</items>\n";
        std::fwrite(out.data(), 1, out.size(), stdout);
        return 0;
    }
    std::fprintf(stderr,
                 "usage: bench_peer make <folder> <entries> | list <archive> | search <archive> <text> | "
                 "export <archive>   (password on standard input)\n");
    return 2;
}
