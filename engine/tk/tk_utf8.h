// UTF-8 from code points. Pure functions on byte strings; nothing throws.
#pragma once

#include <cstdint>
#include <string>

// Appends code point `c` as UTF-8; a surrogate or a value past U+10FFFF
// (which no UTF-8 may hold) becomes U+FFFD.
inline void tk_append_utf8(std::string& out, uint32_t c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The code point of UTF-8 text `s` at byte `i`, moving `i` past it; a byte
// that starts no well-formed sequence counts as U+FFFD on its own.
inline uint32_t tk_next_utf8(const std::string& s, size_t& i) {
    const unsigned char b = static_cast<unsigned char>(s[i++]);
    if (b < 0x80) return b;
    const int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    if (more < 0 || b > 0xF4 || i + more > s.size()) return 0xFFFD;
    uint32_t c = b & (0x3F >> more);
    for (int k = 0; k < more; ++k) {
        const unsigned char n = static_cast<unsigned char>(s[i + k]);
        if ((n & 0xC0) != 0x80) return 0xFFFD;
        c = (c << 6) | (n & 0x3F);
    }
    i += more;
    return c;
}
