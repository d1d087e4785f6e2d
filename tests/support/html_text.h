// The text a reader sees in a page file, for checks on the HTML text.
#pragma once

#include <cstdlib>
#include <string>

#include "utf8.h"

namespace test_support {

// Everything after "<nobr><nowrap>" (the page's text rows) with the tags
// removed and the entities decoded (&lt; &gt; &amp; &quot; and decimal
// references) into UTF-8; every run of blanks and line breaks becomes one
// blank, none at either end. Empty when the page has no text body.
inline std::string page_text(const std::string& html) {
    std::string out;
    size_t i = html.find("<nobr><nowrap>");
    if (i == std::string::npos) return out;
    bool blank = false;
    auto put = [&](const std::string& s) {
        if (blank && !out.empty()) out += ' ';
        blank = false;
        out += s;
    };
    for (; i < html.size(); ++i) {
        const char c = html[i];
        if (c == '<') {
            i = html.find('>', i);
            if (i == std::string::npos) break;
        } else if (c == '&') {
            const size_t e = html.find(';', i);
            if (e == std::string::npos) break;
            const std::string ent = html.substr(i + 1, e - i - 1);
            i = e;
            std::string s;
            if (ent == "lt")
                s = "<";
            else if (ent == "gt")
                s = ">";
            else if (ent == "amp")
                s = "&";
            else if (ent == "quot")
                s = "\"";
            else if (!ent.empty() && ent[0] == '#')
                append_utf8(s, static_cast<unsigned>(std::strtoul(ent.c_str() + 1, nullptr, 10)));
            put(s);
        } else if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
            blank = true;
        } else {
            put(std::string(1, c));
        }
    }
    return out;
}

}  // namespace test_support
