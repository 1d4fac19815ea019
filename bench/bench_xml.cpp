// XML reader throughput against expat on the same generated data.xml-like
// document, measured in the same run. Prints MB/s of both and the ratio.

#include "XmlReader.h"

#include <expat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

// A document shaped like an archive's data.xml: forms, categories, then items
// with fonts, background and several field values each.
std::string makeDocument(int items) {
    std::mt19937 rng(7);
    auto word = [&](int n) {
        static const char* const parts[] = {"Konto", "Bank",   "card",      "Passwort",   "Zürich", "ключ",
                                            "web",   "policy", "12&amp;34", "&rnl;&nnl;", "mail",   "Ärger"};
        std::string s;
        for (int i = 0; i < n; ++i) {
            if (i)
                s += ' ';
            s += parts[rng() % 12];
        }
        return s;
    };
    std::string d = "<?xml version=\"1.0\" encoding=\"utf-8\"?><data><special pcr=\"QUJDREVGR0g=\"/>\n";
    d += "\t<forms><form id=\"300000001\" name=\"Bank\" icon=\"3\" fieldDisplay=\"1\"><background "
         "color=\"16777215\" "
         "image=\"0\" placement=\"0\" sound=\"0\"/>\n\t\t\t<fields><field id=\"400010010\" name=\"Number\" "
         "type=\"0\"/>\n\t\t\t\t</fields>\n\t\t\t</form>\n\t\t</forms>\n";
    d += "\t<categories>";
    for (int i = 0; i < 50; ++i)
        d += "<category id=\"1000000" + std::to_string(10 + i) + "\" name=\"" + word(2) +
             "\" icon=\"4\" parentCategory=\"0\" defaultForm=\"300000001\" encrypted=\"0\" "
             "dateCreated=\"1700000000\" dateLastModified=\"1700000100\"/>\n\t\t";
    d += "</categories>\n\t<items>";
    for (int i = 0; i < items; ++i) {
        d += "<item id=\"" + std::to_string(200000000 + i) + "\" name=\"" + word(3) +
             "\" icon=\"12\" category=\"100000010\" form=\"300000001\" encrypted=\"0\" originalSize=\"0\" "
             "dateCreated=\"1700000000\" dateLastModified=\"1700000200\" fieldDisplay=\"1\">"
             "<nameFont name=\"Tahoma\" size=\"8\" color=\"0\" effect=\"2\"/>\n\t\t\t"
             "<valueFont name=\"Tahoma\" size=\"8\" color=\"0\" effect=\"0\"/>\n\t\t\t"
             "<background color=\"16777215\" image=\"0\" placement=\"0\" sound=\"0\"/>\n\t\t\t<fields>";
        for (int f = 0; f < 8; ++f)
            d += "<field id=\"4000100" + std::to_string(10 + f) + "\">" + word(1 + rng() % 12) +
                 "</field>\n\t\t\t\t";
        d += "</fields>\n\t\t\t<files><file id=\"" + std::to_string(500000000 + i) +
             "\"/>\n\t\t\t\t</files>\n\t\t\t"
             "</item>\n\t\t";
    }
    d += "</items>\n\t<files/>\n\t</data>\n";
    return d;
}

struct Counts {
    long elements = 0, attributes = 0, textBytes = 0;
};

int ourStart(void* u, const char*, const char*, const char*, XmlArray* attrs) {
    auto* c = static_cast<Counts*>(u);
    c->elements++;
    c->attributes += attrs->count;
    return 0;
}
int ourEnd(void*, const char*, const char*, const char*) {
    return 0;
}
int ourText(void* u, const char*, int n) {
    static_cast<Counts*>(u)->textBytes += n;
    return 0;
}

void XMLCALL expatStart(void* u, const XML_Char*, const XML_Char** attrs) {
    auto* c = static_cast<Counts*>(u);
    c->elements++;
    for (int i = 0; attrs[i]; i += 2)
        c->attributes++;
}
void XMLCALL expatEnd(void*, const XML_Char*) {}
void XMLCALL expatText(void* u, const XML_Char*, int n) {
    static_cast<Counts*>(u)->textBytes += n;
}

template <class F> double bestSeconds(int rounds, F f) {
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    const int items = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    const std::string doc = makeDocument(items);
    // expat refuses undefined entities: it reads the same bytes with the line ends
    // as character references of the same length.
    std::string expatDoc = doc;
    for (size_t at = 0; (at = expatDoc.find("&rnl;&nnl;", at)) != std::string::npos;)
        expatDoc.replace(at, 10, "&#13;&#10;");
    const double mb = doc.size() / 1e6;
    std::printf("document: %d items, %.2f MB\n", items, mb);

    Counts ours, theirs;
    bool ok = true;
    const double tOurs = bestSeconds(rounds, [&] {
        XmlReader* r = nullptr;
        XmlReader_Create(&r);
        ours = Counts{};
        r->userData = &ours;
        r->startElementHandler = ourStart;
        r->endElementHandler = ourEnd;
        r->charactersHandler = ourText;
        ok &= XmlReader_ParseBytes(r, doc.data(), doc.size(), nullptr) != 0;
        XmlReader_Free(r);
    });
    const double tExpat = bestSeconds(rounds, [&] {
        XML_Parser p = XML_ParserCreate(nullptr);
        theirs = Counts{};
        XML_SetUserData(p, &theirs);
        XML_SetElementHandler(p, expatStart, expatEnd);
        XML_SetCharacterDataHandler(p, expatText);
        ok &= XML_Parse(p, expatDoc.data(), int(expatDoc.size()), 1) == XML_STATUS_OK;
        XML_ParserFree(p);
    });
    if (!ok || ours.elements != theirs.elements || ours.attributes != theirs.attributes) {
        std::printf("MISMATCH: ok=%d elements %ld/%ld attributes %ld/%ld\n", ok, ours.elements,
                    theirs.elements, ours.attributes, theirs.attributes);
        return 1;
    }
    std::printf("reader: %8.1f MB/s (%.2f ms)\n", mb / tOurs, tOurs * 1e3);
    std::printf("expat:  %8.1f MB/s (%.2f ms)\n", mb / tExpat, tExpat * 1e3);
    std::printf("reader/expat speed ratio: %.2f (goal >= 1.00)\n", tExpat / tOurs);
    return 0;
}
