// A small Type 1 font program made for a test, in the form PDFs embed
// (cleartext part, then the eexec-encrypted binary part; no trailer): each
// glyph is a filled polygon under a name of its own, placed at a code of
// its own in the program's encoding. Names outside the Adobe Glyph List give
// a font whose codes have no Unicode of their own, as TeX's math fonts do.
// Units: 1/1000 em.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

struct type1_glyph {
    unsigned code = 0;
    std::string name;
    int width = 600;
    std::vector<std::pair<int, int>> polygon;  // empty: a blank glyph
};

namespace type1_detail {

inline void number(std::string& out, long v) {
    if (v >= -107 && v <= 107) {
        out += static_cast<char>(v + 139);
    } else if (v >= 108 && v <= 1131) {
        v -= 108;
        out += static_cast<char>(247 + (v >> 8));
        out += static_cast<char>(v & 0xFF);
    } else if (v >= -1131 && v <= -108) {
        v = -v - 108;
        out += static_cast<char>(251 + (v >> 8));
        out += static_cast<char>(v & 0xFF);
    } else {
        out += static_cast<char>(255);
        for (int shift = 24; shift >= 0; shift -= 8)
            out += static_cast<char>((static_cast<uint32_t>(v) >> shift) & 0xFF);
    }
}

// Type 1 encryption: `key` 55665 for eexec, 4330 for charstrings; `skip`
// leading bytes of any value go first.
inline std::string encrypt(const std::string& plain, uint16_t key, int skip) {
    std::string out;
    uint16_t r = key;
    const auto put = [&](unsigned char p) {
        const unsigned char c = p ^ (r >> 8);
        r = static_cast<uint16_t>((c + r) * 52845u + 22719u);
        out += static_cast<char>(c);
    };
    for (int i = 0; i < skip; ++i) put(0);
    for (char p : plain) put(static_cast<unsigned char>(p));
    return out;
}

inline std::string charstring(const type1_glyph& g) {
    std::string cs;
    number(cs, 0);
    number(cs, g.width);
    cs += static_cast<char>(13);  // hsbw
    int x = 0, y = 0;
    for (size_t i = 0; i < g.polygon.size(); ++i) {
        number(cs, g.polygon[i].first - x);
        number(cs, g.polygon[i].second - y);
        cs += static_cast<char>(i == 0 ? 21 : 5);  // rmoveto, rlineto
        x = g.polygon[i].first;
        y = g.polygon[i].second;
    }
    if (!g.polygon.empty()) cs += static_cast<char>(9);  // closepath
    cs += static_cast<char>(14);                         // endchar
    return encrypt(cs, 4330, 4);
}

}  // namespace type1_detail

struct type1_program {
    std::string bytes;
    size_t length1 = 0, length2 = 0;  // cleartext and binary parts
};

inline type1_program make_type1_program(const std::string& font_name,
                                        const std::vector<type1_glyph>& glyphs) {
    std::string clear = "%!PS-AdobeFont-1.0: " + font_name +
                        " 001.000\n12 dict begin\n/FontInfo 2 dict dup begin /FullName (" +
                        font_name + ") readonly def /FamilyName (" + font_name +
                        ") readonly def end readonly def\n/FontName /" + font_name +
                        " def\n/PaintType 0 def\n/FontType 1 def\n"
                        "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n"
                        "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n";
    for (const type1_glyph& g : glyphs)
        clear += "dup " + std::to_string(g.code) + " /" + g.name + " put\n";
    clear +=
        "readonly def\n/FontBBox {-100 -1500 1100 1000} readonly def\ncurrentdict end\n"
        "currentfile eexec\n";
    std::string priv =
        "dup /Private 8 dict dup begin\n/RD {string currentfile exch readstring pop} "
        "executeonly def\n/ND {noaccess def} executeonly def\n/NP {noaccess put} executeonly "
        "def\n/MinFeature {16 16} def\n/password 5839 def\n/BlueValues [] def\n"
        "/Subrs 0 array\nND\n2 index /CharStrings " +
        std::to_string(glyphs.size() + 1) + " dict dup begin\n";
    const auto add = [&](const std::string& name, const std::string& cs) {
        priv += "/" + name + " " + std::to_string(cs.size()) + " RD " + cs + " ND\n";
    };
    add(".notdef", type1_detail::charstring({0, ".notdef", 0, {}}));
    for (const type1_glyph& g : glyphs) add(g.name, type1_detail::charstring(g));
    priv +=
        "end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\n"
        "mark currentfile closefile\n";
    const std::string binary = type1_detail::encrypt(priv, 55665, 4);
    return {clear + binary, clear.size(), binary.size()};
}

}  // namespace test_support
