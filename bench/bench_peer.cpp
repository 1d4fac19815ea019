// The program's side of bench/side_by_side.sh: builds an archive of password
// records (and the same records as a KeePass 2 XML file for the peer to
// import), then opens, unlocks and lists, searches or exports it, the way a
// command-line tool would, writing what it finds to standard output.
//   bench_peer make <folder> <entries> [short|rich]
//                                         -> <folder>/ours.arch, <folder>/peer.xml
// "short" records (the default) hold a title and four short values, about 136
// characters, in 20 groups; "rich" ones are like a real user's: a title, user
// name, password, address, a multi-line note of a few hundred characters and
// two protected fields, about 390 characters, in 200 groups.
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
#include <vector>

namespace {

constexpr int kForm = 300000001;
constexpr int kUser = 400000001, kPassword = 400000002, kUrl = 400000003, kNotes = 400000004,
              kPin = 400000005, kAnswer = 400000006;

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

// One value of an entry: our field id and name, the peer's key, and whether
// the peer holds it protected in memory (ours hold every value enciphered).
struct Value {
    int fieldId;
    const char16_t* fieldName;
    const char* peerKey;
    bool peerProtected;
    std::string text;
};

// The record texts, the same for both sides.
struct Entry {
    std::string title;
    std::vector<Value> values;
};

Entry shortEntryOf(int i) {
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
    const std::string user = "user" + std::to_string(i) + "@example.org";
    const std::string password = "Pw-" + std::to_string(x % 1000000007) + "-" + word();
    const std::string url = "https://" + word() + std::to_string(i % 997) + ".example.org/login";
    const std::string notes = "Created for the comparison; " + word() + " " + word() + " " + word() +
                              " notes of entry " + std::to_string(i) + ".";
    e.values = {{kUser, u"User", "UserName", false, user},
                {kPassword, u"Password", "Password", true, password},
                {kUrl, u"Address", "URL", false, url},
                {kNotes, u"Notes", "Notes", false, notes}};
    return e;
}

// A record like a real user's, from its own generator: a note of four or five
// lines (CR LF between them, as the program's edit boxes store them; the peer
// gets LF), a password with XML-special characters, a PIN and a security
// answer held protected.
Entry richEntryOf(int i, const char* lineBreak) {
    uint64_t x = uint64_t(i) * 0xD1B54A32D192ED03ull + 0x2545F4914F6CDD1Dull;
    auto next = [&] {
        x ^= x >> 12;
        x ^= x << 25;
        x ^= x >> 27;
        return x * 0x2545F4914F6CDD1Dull;
    };
    auto word = [&] {
        static const char* words[] = {"account", "bank",     "card",   "renewal", "email",  "forum",
                                      "travel",  "home",     "office", "support", "backup", "invoice",
                                      "phone",   "contract", "store",  "library"};
        return std::string(words[next() % 16]);
    };
    static const char* names[] = {"anna", "ben", "clara", "david", "eva", "felix", "greta", "hugo"};
    Entry e;
    std::string title = word();
    title[0] = char(title[0] - 'a' + 'A');
    e.title = title + " " + word() + " " + std::to_string(i);
    const std::string user =
        std::string(names[next() % 8]) + "." + names[next() % 8] + std::to_string(i) + "@mail.example.net";
    static const char symbols[] = "abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789!#%&*<>?@";
    std::string password;
    for (int k = 0; k < 18; ++k)
        password += symbols[next() % (sizeof symbols - 1)];
    const std::string url =
        "https://www." + word() + std::to_string(i % 997) + ".example.com/account/login?from=" + word();
    std::string notes;
    const int lines = 4 + int(next() % 2);
    for (int l = 0; l < lines; ++l) {
        if (l)
            notes += lineBreak;
        std::string line = "Note " + std::to_string(l + 1) + ":";
        const int words = 5 + int(next() % 3);
        for (int w = 0; w < words; ++w)
            line += " " + word();
        notes += line + ".";
    }
    const std::string pin = std::to_string(100000 + next() % 900000);
    const std::string answer =
        "The " + word() + " on " + names[next() % 8] + " street " + std::to_string(next() % 200);
    e.values = {{kUser, u"User", "UserName", false, user},
                {kPassword, u"Password", "Password", true, password},
                {kUrl, u"Address", "URL", false, url},
                {kNotes, u"Notes", "Notes", false, notes},
                {kPin, u"PIN", "PIN", true, pin},
                {kAnswer, u"Security answer", "Security answer", true, answer}};
    return e;
}

// The escape of an XML-special character of a value or an attribute; null
// for any other character.
const char* xmlEscapeOf(char c) {
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '"':
        return "&quot;";
    default:
        return nullptr;
    }
}

std::string xmlEscaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        const char* escape = xmlEscapeOf(c);
        if (escape)
            out += escape;
        else
            out += c;
    }
    return out;
}

// The same text as xmlEscaped gives, written to out.
void writeXmlEscaped(const std::string& s, FILE* out) {
    size_t from = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const char* escape = xmlEscapeOf(s[i]);
        if (escape == nullptr)
            continue;
        std::fwrite(s.data() + from, 1, i - from, out);
        std::fputs(escape, out);
        from = i + 1;
    }
    std::fwrite(s.data() + from, 1, s.size() - from, out);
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

void make(const std::filesystem::path& folder, int entries, bool rich) {
    std::filesystem::create_directories(folder);
    const std::string password = readPassword();
    const int categories = rich ? 200 : 20;
    auto entryOf = [rich](int i, bool peer) {
        return rich ? richEntryOf(i, peer ? "\n" : "\r\n") : shortEntryOf(i);
    };
    DataLib lib;
    check(lib.newArchive(true, DLString(u"English (Default)"), 168, DLString(u"XMLFORMS")), "new");
    auto* form = new Form(&lib);
    form->setId(kForm);
    form->setName(DLString(u"Login"));
    for (const Value& value : entryOf(0, false).values) {
        auto* field = new Field(&lib);
        field->setId(value.fieldId);
        field->setName(DLString(value.fieldName));
        field->setType(1);
        form->appendField(field);
    }
    check(lib.addObject(form), "form");
    for (int c = 0; c < categories; ++c) {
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
    size_t characters = 0;
    for (int c = 0; c < categories; ++c) {
        std::fprintf(xml, "<Group><UUID>%s</UUID><Name>Group %d</Name>\n", uuidOf(2, uint32_t(c)).c_str(), c);
        for (int i = c; i < entries; i += categories) {
            const Entry peer = entryOf(i, true);
            std::fprintf(xml, "<Entry><UUID>%s</UUID><String><Key>Title</Key><Value>%s</Value></String>",
                         uuidOf(3, uint32_t(i)).c_str(), xmlEscaped(peer.title).c_str());
            for (const Value& value : peer.values)
                std::fprintf(xml, "<String><Key>%s</Key><Value%s>%s</Value></String>", value.peerKey,
                             value.peerProtected ? " ProtectInMemory=\"True\"" : "",
                             xmlEscaped(value.text).c_str());
            std::fprintf(xml, "</Entry>\n");
            const Entry e = entryOf(i, false);
            auto* item = new Item(&lib);
            item->setId(200000001 + i);
            item->setName(DLString(e.title.c_str()));
            item->setCategory(100000001 + c);
            item->setForm(kForm);
            item->setLockState(Item::LOCK_PLAIN);
            characters += e.title.size();
            for (const Value& value : e.values) {
                item->addFieldValue(new FieldValue(value.fieldId, DLString(value.text.c_str())));
                characters += value.text.size();
            }
            check(lib.addObject(item), "item");
        }
        std::fprintf(xml, "</Group>\n");
    }
    std::fprintf(xml, "</Group></Root></KeePassFile>\n");
    std::fclose(xml);
    check(lib.unlock(DLString(password.c_str())), "unlock");
    check(lib.saveAs(DLString((folder / "ours.arch").c_str())), "save");
    std::printf("%d entries, %.0f characters per entry, %d groups\n", entries,
                entries > 0 ? double(characters) / entries : 0.0, categories);
}

// Opens and unlocks the archive with every item deciphered.
void openUnlocked(DataLib& lib, const char* path) {
    const std::string password = readPassword();
    check(lib.open(DLString(path)), "open");
    check(lib.unlock(DLString(password.c_str())), "unlock");
    check(lib.decryptItems(), "decrypt");
}

// The field ids of the archive's one form, in its order.
std::vector<int> fieldsOf(DataLib& lib) {
    std::vector<int> ids;
    const Form* form = lib.findForm(kForm);
    for (int i = 0; form && i < form->getFieldCount(); ++i)
        ids.push_back(form->getFieldAt(i)->getId());
    return ids;
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "make" && (argc == 4 || argc == 5)) {
        const std::string kind = argc == 5 ? argv[4] : "short";
        if (kind != "short" && kind != "rich") {
            std::fprintf(stderr, "records are short or rich\n");
            return 2;
        }
        make(argv[2], std::atoi(argv[3]), kind == "rich");
        return 0;
    }
    DataLib lib;
    if (command == "list" && argc == 3) {
        openUnlocked(lib, argv[2]);
        const std::vector<int> fields = fieldsOf(lib);
        size_t bytes = 0;
        for (int i = 0; i < lib.getItemCount(); ++i) {
            const Item* item = lib.getItemAt(i);
            for (int field : fields)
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
        const std::vector<int> fields = fieldsOf(lib);
        // Written as it is made, as an export to a file or a pipe is: the
        // whole text is never held.
        static char buffer[1 << 16];
        std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
        std::fputs("<items>\n", stdout);
        for (int i = 0; i < lib.getItemCount(); ++i) {
            const Item* item = lib.getItemAt(i);
            std::fputs("<item name=\"", stdout);
            writeXmlEscaped(item->getName().toUtf8(), stdout);
            std::fputs("\">", stdout);
            for (int field : fields) {
                std::fputs("<value>", stdout);
                writeXmlEscaped(item->getFieldText(field).toUtf8(), stdout);
                std::fputs("</value>", stdout);
            }
            std::fputs("</item>\n", stdout);
        }
        std::fputs("</items>\n", stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    std::fprintf(stderr,
                 "usage: bench_peer make <folder> <entries> [short|rich] | list <archive> | search <archive> "
                 "<text> | export <archive>   (password on standard input)\n");
    return 2;
}
