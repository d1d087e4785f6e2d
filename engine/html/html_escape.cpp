#include "html_escape.h"

#include <cctype>

namespace {

std::string escape_entities(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace

std::string html_escape_attribute(const std::string& s) { return escape_entities(s); }

std::string html_escape_text(const std::string& s) { return escape_entities(s); }

std::string js_string_escape(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '<': out += "\\x3c"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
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
