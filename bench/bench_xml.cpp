// XML reader throughput against expat on the same generated data.xml-like
// document, measured in the same run: expat fed the whole document in one
// call and in 64 KiB pieces, the ratios taken to the faster of the two.
// Prints MB/s of each and the ratios (medians of interleaved rounds).
//   bench_xml [items] [rounds]

#include "DLDataXmlStream.h"
#include "DLXmlGlue.h"
#include "DLXmlWriter.h"
#include "XmlReader.h"

#include <expat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// A document shaped like an archive's data.xml: forms, categories, then items
// with fonts, background and several field values each.
std::string makeDocument(int items) {
    // A fixed seed makes every run build the same document for a given item count.
    std::mt19937 rng(7);
    auto word = [&](int n) {
        // The parts include UTF-8 letters outside ASCII, an escaped ampersand, and the
        // "&rnl;&nnl;" pair that main rewrites for expat. rng() % 12 picks one of the 12 entries.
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
    // The 50 categories get ids 100000010 to 100000059, formed as "1000000" followed by 10 to 59.
    for (int i = 0; i < 50; ++i)
        d += "<category id=\"1000000" + std::to_string(10 + i) + "\" name=\"" + word(2) +
             "\" icon=\"4\" parentCategory=\"0\" defaultForm=\"300000001\" encrypted=\"0\" "
             "dateCreated=\"1700000000\" dateLastModified=\"1700000100\"/>\n\t\t";
    d += "</categories>\n\t<items>";
    // Each item opens 15 elements: item, nameFont, valueFont, background, fields, eight field
    // elements, files and file. Each item's file id is 500000000 + i.
    for (int i = 0; i < items; ++i) {
        d += "<item id=\"" + std::to_string(200000000 + i) + "\" name=\"" + word(3) +
             "\" icon=\"12\" category=\"100000010\" form=\"300000001\" encrypted=\"0\" originalSize=\"0\" "
             "dateCreated=\"1700000000\" dateLastModified=\"1700000200\" fieldDisplay=\"1\">"
             "<nameFont name=\"Tahoma\" size=\"8\" color=\"0\" effect=\"2\"/>\n\t\t\t"
             "<valueFont name=\"Tahoma\" size=\"8\" color=\"0\" effect=\"0\"/>\n\t\t\t"
             "<background color=\"16777215\" image=\"0\" placement=\"0\" sound=\"0\"/>\n\t\t\t<fields>";
        // Field ids run from 400010010 to 400010017, and each field holds 1 to 12 random words as
        // text.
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

// Both parsers fill the same tallies, and main checks that they agree before it prints any speed.
struct Counts {
    long elements = 0, attributes = 0, textBytes = 0;
};

// This adds attrs->count for each element; main requires the total to equal expat's attribute
// count.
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

// Expat passes attributes as a null-terminated array of alternating names and values, so stepping
// by two counts each attribute once.
void XMLCALL expatStart(void* u, const XML_Char*, const XML_Char** attrs) {
    auto* c = static_cast<Counts*>(u);
    c->elements++;
    for (int i = 0; attrs[i]; i += 2)
        c->attributes++;
}
void XMLCALL expatEnd(void*, const XML_Char*) {}
// Expat may split one run of text across several calls, so only the byte total can be compared,
// not the number of calls.
void XMLCALL expatText(void* u, const XML_Char*, int n) {
    static_cast<Counts*>(u)->textBytes += n;
}

// This runs f the given number of times and keeps the shortest. main passes 1 for the interleaved
// reader rounds and all the rounds for the writer.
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

// The vector is taken by value, so sorting leaves the caller's timings alone. An even count
// averages the middle pair: {3, 1, 4, 2} sorts to 1 2 3 4, giving 2.5. An empty vector gives 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0.0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

// The first three fields of /proc/loadavg, for the record beside the figures.
std::string loadAverage() {
    // If the file cannot be opened or read, the line stays empty and the result is empty.
    char line[128] = {};
    FILE* f = std::fopen("/proc/loadavg", "r");
    if (f) {
        if (!std::fgets(line, sizeof line, f))
            line[0] = 0;
        std::fclose(f);
    }
    std::string s(line);
    size_t at = 0;
    // This finds the third space. For "0.52 0.61 0.70 1/234 5678" the spaces are at 4, 9 and 14,
    // so the result is "0.52 0.61 0.70". A line with fewer spaces is returned whole.
    for (int fields = 0; fields < 3 && at != std::string::npos; ++fields)
        at = s.find(' ', at + 1);
    return at == std::string::npos ? s : s.substr(0, at);
}

// The same kind of content as records hold it: UTF-16 values written through
// the writer. Returns the bytes written.
struct WriterInput {
    // There are eight values for each name, and writeDocument reads them at index i * 8 + f.
    std::vector<DLString> names, values;
};

WriterInput makeWriterInput(int items) {
    std::mt19937 rng(11);
    // Besides letters outside ASCII, the parts hold &, <, >, quotes and CR LF, all of which the
    // writer has to escape.
    static const char16_t* const parts[] = {
        u"Konto", u"Bank",  u"card",          u"Passwort", u"Z\u00fcrich", u"\u043a\u043b\u044e\u0447",
        u"web",   u"12&34", u"line\r\nbreak", u"mail",     u"<tag>",       u"\"quoted\""};
    auto text = [&](int n) {
        std::u16string s;
        for (int i = 0; i < n; ++i) {
            if (i)
                s += u' ';
            s += parts[rng() % 12];
        }
        return DLString::fromUtf16(s);
    };
    WriterInput in;
    for (int i = 0; i < items; ++i) {
        in.names.push_back(text(3));
        for (int f = 0; f < 8; ++f)
            in.values.push_back(text(1 + rng() % 12));
    }
    return in;
}

// Every startElement has a matching endElement, which closes the innermost open element. The
// returned size is the length of the whole document only because main passes an empty buffer.
int writeDocument(const WriterInput& in, DLGrowableBuffer& out) {
    DLXmlWriter w;
    w.setOutput(&out);
    w.setContentState();
    w.writeDeclaration();
    w.startElement("data");
    w.startElement("items");
    const DLString font(u"Tahoma");
    for (size_t i = 0; i < in.names.size(); ++i) {
        w.startElement("item");
        w.writeIntAttribute("id", 200000000 + int(i));
        w.writeAttribute("name", in.names[i]);
        w.writeIntAttribute("icon", 12);
        w.writeIntAttribute("category", 100000010);
        w.writeIntAttribute("form", 300000001);
        w.writeIntAttribute("encrypted", 0);
        w.writeIntAttribute("dateCreated", 1700000000);
        w.startElement("nameFont");
        w.writeAttribute("name", font);
        w.writeIntAttribute("size", 8);
        w.endElement();
        w.startElement("fields");
        for (int f = 0; f < 8; ++f) {
            w.startElement("field");
            w.writeIntAttribute("id", 400010010 + f);
            w.writeText(in.values[i * 8 + f]);
            w.endElement();
        }
        w.endElement();
        w.endElement();
    }
    w.endElement();
    w.endElement();
    w.resetState();
    return out.getSize();
}

} // namespace

int main(int argc, char** argv) {
    const int items = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    const std::string doc = makeDocument(items);
    // expat refuses undefined entities: it reads the same bytes with the line ends
    // as character references of the same length.
    std::string expatDoc = doc;
    // The replacement contains no "&rnl;", so searching again from the same position moves on to
    // the next pair rather than looping.
    for (size_t at = 0; (at = expatDoc.find("&rnl;&nnl;", at)) != std::string::npos;)
        expatDoc.replace(at, 10, "&#13;&#10;");
    // Sizes are in decimal megabytes, so MB/s is bytes divided by 10^6 per second.
    const double mb = doc.size() / 1e6;
    std::printf("document: %d items, %.2f MB\n", items, mb);

    Counts ours, theirs;
    bool ok = true;
    // A reader that counts into `counts`; the caller frees it.
    auto countingReader = [](Counts& counts) {
        XmlReader* r = nullptr;
        XmlReader_Create(&r);
        // The counts are reset here so each round starts from zero. The reader keeps a pointer to
        // them, so they must stay alive until parsing ends.
        counts = Counts{};
        r->userData = &counts;
        r->startElementHandler = ourStart;
        r->endElementHandler = ourEnd;
        r->charactersHandler = ourText;
        return r;
    };
    auto runOurs = [&] {
        XmlReader* r = countingReader(ours);
        // A nonzero result means success; any failed round clears ok for good, and the final check
        // then fails.
        ok &= XmlReader_ParseBytes(r, doc.data(), doc.size(), nullptr) != 0;
        XmlReader_Free(r);
    };
    // expat takes the document whole in one call, or in pieces of 64 KiB as
    // a reader of a file or a stream feeds it (faster on a large document).
    auto runExpatIn = [&](size_t piece) {
        XML_Parser p = XML_ParserCreate(nullptr);
        theirs = Counts{};
        XML_SetUserData(p, &theirs);
        XML_SetElementHandler(p, expatStart, expatEnd);
        XML_SetCharacterDataHandler(p, expatText);
        for (size_t at = 0;;) {
            // With piece set to the document size there is one call, flagged final. With 64 KiB
            // pieces, a 1.5 MB document takes 23 calls, and only the last is flagged final. An
            // empty document makes one empty final call.
            const size_t n = std::min(piece, expatDoc.size() - at);
            const bool last = at + n == expatDoc.size();
            if (XML_Parse(p, expatDoc.data() + at, int(n), last) != XML_STATUS_OK) {
                ok = false;
                break;
            }
            at += n;
            if (last)
                break;
        }
        XML_ParserFree(p);
    };
    auto runExpat = [&] { runExpatIn(expatDoc.size()); };
    Counts theirsInPieces;
    auto runExpatPieces = [&] {
        runExpatIn(size_t(64) * 1024);
        // theirs is overwritten on every expat run, so the piecewise totals are kept apart to be
        // checked against the whole-document ones.
        theirsInPieces = theirs;
    };
    // The clients' way in: pulled from a DLBuffer (one copy of the document).
    const DLBuffer buffer(int(doc.size()), doc.data());
    auto runPulled = [&] {
        Counts c;
        XmlReader* r = countingReader(c);
        DLBuffer in = buffer;
        ok &= XmlReader_Parse(r, DLXmlReadBuffer, &in, nullptr) != 0;
        XmlReader_Free(r);
    };
    // data.xml's way in: streamed in the pieces its archive reader hands
    // over (the document here is already inflated).
    struct Pieces {
        const std::string* doc;
        size_t at;
    };
    // Each call copies the smallest of the free room, kChunkSize and what is left. It reports the
    // end of input on the call that takes the last byte. The lambda captures nothing, so it
    // converts to the plain function pointer.
    const XmlStreamFn next = [](unsigned char* out, size_t room, size_t* got, void* source) -> int {
        auto* pieces = static_cast<Pieces*>(source);
        const size_t n = std::min({room, DLDataXmlStream::kChunkSize, pieces->doc->size() - pieces->at});
        std::memcpy(out, pieces->doc->data() + pieces->at, n);
        pieces->at += n;
        *got = n;
        return pieces->at == pieces->doc->size() ? XML_STREAM_END : XML_STREAM_MORE;
    };
    auto runStreamed = [&] {
        Counts c;
        XmlReader* r = countingReader(c);
        Pieces pieces{&doc, 0};
        ok &= XmlReader_ParseStream(r, next, &pieces, nullptr) != 0;
        // The streamed element count must also match the reader's count from the same round,
        // because c is local to this run.
        ok &= c.elements == ours.elements;
        XmlReader_Free(r);
    };
    // Rounds take turns so that all see the same machine load; each side's
    // median is compared.
    std::vector<double> tOurs, tExpatWhole, tExpatPieces, tPulled, tStreamed;
    // Each round times all five ways once, one after another, so a change in machine load falls on
    // all of them alike.
    for (int i = 0; i < rounds; ++i) {
        tOurs.push_back(bestSeconds(1, runOurs));
        tExpatWhole.push_back(bestSeconds(1, runExpat));
        tExpatPieces.push_back(bestSeconds(1, runExpatPieces));
        tPulled.push_back(bestSeconds(1, runPulled));
        tStreamed.push_back(bestSeconds(1, runStreamed));
    }
    if (!ok || ours.elements != theirs.elements || ours.attributes != theirs.attributes ||
        theirsInPieces.elements != theirs.elements || theirsInPieces.textBytes != theirs.textBytes) {
        std::printf("MISMATCH: ok=%d elements %ld/%ld/%ld attributes %ld/%ld\n", ok, ours.elements,
                    theirs.elements, theirsInPieces.elements, ours.attributes, theirs.attributes);
        return 1;
    }
    // Expat's figure is the faster of its two medians, so every ratio is measured against expat at
    // its best.
    const double whole = median(tExpatWhole), pieces = median(tExpatPieces);
    const double expat = std::min(whole, pieces), reader = median(tOurs), streamed = median(tStreamed),
                 pulled = median(tPulled);
    std::printf("medians of %d rounds; load average %s\n", rounds, loadAverage().c_str());
    std::printf("reader: %8.1f MB/s (%.2f ms)\n", mb / reader, reader * 1e3);
    std::printf("expat whole:          %8.1f MB/s (%.2f ms)\n", mb / whole, whole * 1e3);
    std::printf("expat in 64 KiB pieces: %8.1f MB/s (%.2f ms)\n", mb / pieces, pieces * 1e3);
    std::printf("ratios below are to the faster expat (%s)\n", pieces < whole ? "in pieces" : "whole");
    // Each ratio is expat time over reader time, so a value above 1 means the reader is faster.
    std::printf("reader/expat speed ratio: %.2f (goal >= 1.00); this is the path item texts take "
                "(parsed where they lie)\n",
                expat / reader);
    std::printf("reader streamed: %8.1f MB/s, ratio to expat %.2f (goal >= 1.50); this is the path data.xml "
                "takes (parsed as it is inflated)\n",
                mb / streamed, expat / streamed);
    std::printf("reader through DLXmlReadBuffer: %8.1f MB/s, ratio to expat %.2f (goal >= 1.50)\n",
                mb / pulled, expat / pulled);

    // The writer's input is built once, outside the timing.
    const WriterInput input = makeWriterInput(items);
    int written = 0;
    const double tWriter = bestSeconds(rounds, [&] {
        // A fresh buffer is made inside each timed run, so its allocation counts toward the
        // writer's time.
        DLGrowableBuffer out(1 << 20, 1 << 20);
        written = writeDocument(input, out);
    });
    std::printf("writer: %8.1f MB/s of UTF-8 written (%.2f MB, %.2f ms)\n", written / 1e6 / tWriter,
                written / 1e6, tWriter * 1e3);
    // ok is already known to be true here, because the mismatch check above returns 1 otherwise.
    return ok ? 0 : 1;
}
