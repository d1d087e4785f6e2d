#include "html/html_escape.h"

#include <cctype>
#include <cstdio>

#include "tk/tk_utf8.h"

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

namespace {

// Runs of ASCII of `s` through `escape`, each other character through `other`.
template <class Escape, class Other>
std::string ascii_only(const std::string& s, Escape escape, Other other) {
    std::string out, run;
    for (size_t i = 0; i < s.size();) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            run += s[i++];
            continue;
        }
        out += escape(run);
        run.clear();
        other(out, tk_next_utf8(s, i));
    }
    return out + escape(run);
}

}  // namespace

std::string html_escape_text_ascii(const std::string& s) {
    return ascii_only(s, html_escape_text, [](std::string& out, uint32_t c) {
        out += "&#" + std::to_string(c) + ";";
    });
}

std::string js_string_escape_ascii(const std::string& s) {
    return ascii_only(s, js_string_escape, [](std::string& out, uint32_t c) {
        char units[16];
        if (c >= 0x10000)
            std::snprintf(units, sizeof units, "\\u%04x\\u%04x", 0xD800 + ((c - 0x10000) >> 10),
                          0xDC00 + ((c - 0x10000) & 0x3FF));
        else
            std::snprintf(units, sizeof units, "\\u%04x", c);
        out += units;
    });
}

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
