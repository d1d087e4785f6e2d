// Escaping of untrusted text (PDF content, file names) for the HTML we write.
// Pure functions on byte strings (no units); nothing throws.
#pragma once

#include <string>

// For an attribute value in double quotes: & " < > become entities.
std::string html_escape_attribute(const std::string& s);

// For element content such as <title>: & < > " become entities.
std::string html_escape_text(const std::string& s);

// For a JavaScript string in double quotes inside an HTML <script> block:
// backslash, double quote, line breaks and "<" are escaped, so the text can
// neither end the string nor the script block.
std::string js_string_escape(const std::string& s);

// For pages that, like the rows' text, hold ASCII only (they declare no
// character set): UTF-8 `s` as html_escape_text, every other character as a
// decimal reference.
std::string html_escape_text_ascii(const std::string& s);

// UTF-8 `s` as js_string_escape, every other character as \uXXXX (two for
// one beyond U+FFFF).
std::string js_string_escape_ascii(const std::string& s);

// False for URIs whose scheme can run script in the browser (javascript:,
// vbscript:, data:), however they are cased or padded with blanks and control
// characters; true for everything else, relative URIs included.
bool html_uri_is_safe(const std::string& uri);
