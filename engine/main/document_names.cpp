/*
 * Reads a PDF's title and language for the page heads through Poppler's PDFDoc. For the title, the
 * Info dictionary's /Title is decoded from a PDF text string into UTF-8. When that is missing or
 * blank, dc:title is found in the XMP packet by plain string search, and its XML entities are
 * decoded. The language is the catalog's /Lang, accepted only when its characters fit a language
 * tag.
 */
#include "main/document_names.h"

#include <Object.h>
#include <PDFDoc.h>
#include <UTF.h>
#include <XRef.h>
#include <goo/GooString.h>
#include <goo/gmem.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "tk/tk_utf8.h"

namespace {

// A PDF text string (PDFDocEncoding or UTF-16 with its byte order mark)
// as UTF-8, control characters dropped and blanks trimmed.
std::string text_string_utf8(const std::string& raw) {
    // TextStringToUCS4 allocates the code point array into u and returns its length in n; the
    // array is released with gfree.
    Unicode* u = nullptr;
    const int n = TextStringToUCS4(raw, &u);
    std::string out;
    for (int i = 0; i < n; ++i)
        if (u[i] >= 0x20 && u[i] != 0x7F) tk_append_utf8(out, u[i]);
    gfree(u);
    return out;
}

std::string trimmed(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// XML character data with its entities decoded; control characters go.
std::string xml_text(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '&') {
            const size_t end = s.find(';', i);
            // An entity is decoded only when its ';' comes within ten characters of the '&', as in
            // "&amp;" → '&' or "&#x41;" → 'A'; otherwise the '&' stays as plain text.
            if (end != std::string::npos && end - i <= 10) {
                const std::string name = s.substr(i + 1, end - i - 1);
                uint32_t code = 0;
                if (name == "amp") code = '&';
                else if (name == "lt") code = '<';
                else if (name == "gt") code = '>';
                else if (name == "quot") code = '"';
                else if (name == "apos") code = '\'';
                else if (name.size() > 1 && name[0] == '#')
                    code = static_cast<uint32_t>(name[1] == 'x' || name[1] == 'X'
                                                     ? std::strtoul(name.c_str() + 2, nullptr, 16)
                                                     : std::strtoul(name.c_str() + 1, nullptr, 10));
                // An unknown name leaves code at 0 and, like a control character, adds nothing,
                // yet the whole entity is still skipped.
                if (code >= 0x20) tk_append_utf8(out, code);
                i = end;
                continue;
            }
        }
        // The unsigned cast lets the bytes of UTF-8 sequences (0x80 and above) through while
        // control bytes go.
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
    }
    return out;
}

}  // namespace

std::string xmp_title(const std::string& xmp) {
    size_t start = xmp.find("<dc:title");
    if (start == std::string::npos) return {};
    const size_t end = xmp.find("</dc:title>", start);
    if (end == std::string::npos) return {};
    std::string inner = xmp.substr(start, end - start);
    size_t li = inner.find("<rdf:li");
    // Without an rdf:li, the first '>' closes dc:title's own start tag, so dc:title's own text is
    // read.
    size_t open = inner.find('>', li == std::string::npos ? 0 : li);
    // A self-closing element carries no text.
    if (open == std::string::npos || inner[open - 1] == '/') return {};
    size_t close = inner.find('<', open + 1);
    // With no '<' after it, the text runs to the end of inner, which stops at </dc:title>.
    if (close == std::string::npos) close = inner.size();
    return trimmed(xml_text(inner.substr(open + 1, close - open - 1)));
}

std::string pdf_document_title(PDFDoc& doc) {
    if (std::unique_ptr<GooString> info = doc.getDocInfoTitle()) {
        const std::string title = trimmed(text_string_utf8(info->toStr()));
        if (!title.empty()) return title;
    }
    // The XMP packet is read only when the Info title is missing or empty after trimming.
    if (std::unique_ptr<GooString> xmp = doc.readMetadata()) return xmp_title(xmp->toStr());
    return {};
}

std::string pdf_document_language(PDFDoc& doc) {
    if (!doc.getXRef()) return {};
    Object catalog = doc.getXRef()->getCatalog();
    if (!catalog.isDict()) return {};
    Object lang = catalog.dictLookup("Lang");
    if (!lang.isString()) return {};
    const std::string tag = trimmed(text_string_utf8(lang.getString()->toStr()));
    // A tag longer than 35 characters is refused, like one with any character other than letters,
    // digits or '-'.
    if (tag.empty() || tag.size() > 35) return {};
    for (char c : tag)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return {};
    return tag;
}
