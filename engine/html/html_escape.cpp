#include "html/html_escape.h"

#include <cctype>

namespace {

// A character and the text written in its place.
struct replacement {
    char c;
    const char* with;
};

// `s` with every character listed in `table` replaced; the others are copied.
template <size_t N>
std::string replace_chars(const std::string& s, const replacement (&table)[N]) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        const char* with = nullptr;
        for (const replacement& r : table)
            if (r.c == c) with = r.with;
        if (with)
            out += with;
        else
            out += c;
    }
    return out;
}

constexpr replacement html_entities[] = {
    {'&', "&amp;"}, {'"', "&quot;"}, {'<', "&lt;"}, {'>', "&gt;"}};

constexpr replacement js_string_escapes[] = {
    {'\\', "\\\\"}, {'"', "\\\""}, {'<', "\\x3c"}, {'\n', "\\n"}, {'\r', "\\r"}};

}  // namespace

std::string html_escape_attribute(const std::string& s) { return replace_chars(s, html_entities); }

std::string html_escape_text(const std::string& s) { return replace_chars(s, html_entities); }

std::string js_string_escape(const std::string& s) { return replace_chars(s, js_string_escapes); }

bool html_uri_is_safe(const std::string& uri) {
    // Browsers drop blanks and control characters inside a scheme
    // ("java\tscript:" still runs), so compare without them.
    const std::string::size_type colon = uri.find(':');
    if (colon == std::string::npos) return true;  // relative: no scheme
    std::string scheme;
    for (std::string::size_type i = 0; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(uri[i]);
        if (c <= 0x20) continue;
        scheme += static_cast<char>(std::tolower(c));
    }
    return scheme != "javascript" && scheme != "vbscript" && scheme != "data";
}
