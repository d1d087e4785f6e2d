// Font programs for the web font tests, made from Debian's installed fonts,
// and the checks every written face goes through: Debian's ots-sanitize
// (what browsers run on a web font before they use it), the same pixels as
// the program's own glyph, and the advance asked for.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fonts/web_font.h"
#include "needs.h"
#include "run_program.h"
#include "test_files.h"

namespace font_programs {

inline const char* liberation_sans =
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
inline const char* nimbus_sans_otf = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
inline const char* nimbus_sans_pfb = "/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb";
inline const char* droid_fallback = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

inline uint32_t be32(const std::string& s, size_t at) {
    return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
           (uint32_t(uint8_t(s[at + 2])) << 8) | uint32_t(uint8_t(s[at + 3]));
}
inline unsigned be16(const std::string& s, size_t at) {
    return (unsigned(uint8_t(s[at])) << 8) | unsigned(uint8_t(s[at + 1]));
}

// The bytes of table `tag` of an sfnt, empty when it has none.
inline std::string sfnt_table(const std::string& font, const char* tag) {
    if (font.size() < 12) return {};
    const unsigned n = be16(font, 4);
    for (unsigned i = 0; i < n && 12 + 16 * i + 16 <= font.size(); ++i) {
        const size_t rec = 12 + 16 * i;
        if (font.compare(rec, 4, tag) == 0) {
            const uint32_t off = be32(font, rec + 8), len = be32(font, rec + 12);
            if (off + uint64_t(len) <= font.size()) return font.substr(off, len);
        }
    }
    return {};
}

// A Type 1 PFB as a PDF embeds it (FontFile): the segments' contents, one
// after the other, without the PFB segment headers.
inline std::string pfb_to_pdf_form(const std::string& pfb) {
    std::string out;
    size_t at = 0;
    while (at + 6 <= pfb.size() && uint8_t(pfb[at]) == 0x80 && pfb[at + 1] != 3) {
        const uint32_t len =
            uint32_t(uint8_t(pfb[at + 2])) | (uint32_t(uint8_t(pfb[at + 3])) << 8) |
            (uint32_t(uint8_t(pfb[at + 4])) << 16) | (uint32_t(uint8_t(pfb[at + 5])) << 24);
        at += 6;
        if (at + len > pfb.size()) break;
        out.append(pfb, at, len);
        at += len;
    }
    return out;
}

// Preparations of an installed file into the program a PDF embeds.
inline std::string as_is(const std::string& s) { return s; }
// The bare CFF program inside an OpenType/CFF font, as a PDF embeds Type 1C.
inline std::string bare_cff(const std::string& otf) { return sfnt_table(otf, "CFF "); }

// ots-sanitize's verdict on a face: empty when it accepts it, else its words.
// Without the program a test skips (fails in CI).
inline bool ots_available() { return std::filesystem::exists("/usr/bin/ots-sanitize"); }

inline std::string ots_verdict(const std::string& font) {
    test_support::temp_folder dir("halvane_ots");
    const std::string in = dir.file("face.otf"), out = dir.file("clean.otf");
    {
        FILE* f = std::fopen(in.c_str(), "wb");
        if (!f) return "cannot write " + in;
        std::fwrite(font.data(), 1, font.size(), f);
        std::fclose(f);
    }
    const program_result r = run_program("/usr/bin/ots-sanitize", {in, out}, dir.path());
    if (r.status == 0) return {};
    return "ots-sanitize status " + std::to_string(r.status) + ": " + r.out + r.err;
}

// One FreeType face over bytes, for looking at a program or a written face.
class ft_font {
public:
    explicit ft_font(const std::string& bytes) : bytes_(bytes) {
        if (FT_Init_FreeType(&lib_)) return;
        if (FT_New_Memory_Face(lib_, reinterpret_cast<const FT_Byte*>(bytes_.data()),
                               static_cast<FT_Long>(bytes_.size()), 0, &face_))
            face_ = nullptr;
    }
    ~ft_font() {
        if (face_) FT_Done_Face(face_);
        if (lib_) FT_Done_FreeType(lib_);
    }
    ft_font(const ft_font&) = delete;
    ft_font& operator=(const ft_font&) = delete;
    FT_Face face() const { return face_; }
    unsigned char_index(char32_t cp) const { return face_ ? FT_Get_Char_Index(face_, cp) : 0; }

private:
    std::string bytes_;
    FT_Library lib_ = nullptr;
    FT_Face face_ = nullptr;
};

// Code points a browser does not draw as a glyph of the font: C0 and C1
// controls and DEL (HTML reads &#128;-&#159; as Windows-1252 letters), soft
// hyphen, zero-width and bidi controls, line and paragraph separators,
// variation selectors, the byte order mark, surrogates and noncharacters.
inline bool browser_ignores(char32_t cp) {
    const std::pair<char32_t, char32_t> ranges[] = {
        {0x00, 0x1F},     {0x7F, 0x9F},     {0xAD, 0xAD},     {0x200B, 0x200F},
        {0x2028, 0x202E}, {0x2060, 0x2064}, {0x2066, 0x206F}, {0xFE00, 0xFE0F},
        {0xFEFF, 0xFEFF}, {0xD800, 0xDFFF}, {0xFDD0, 0xFDEF}};
    for (const auto& [first, last] : ranges)
        if (cp >= first && cp <= last) return true;
    return (cp & 0xFFFE) == 0xFFFE || cp > 0x10FFFF;
}

// What a face's character map sends where a browser would not show it as
// printed: a code point browser_ignores, or white space to an inked glyph.
// Empty when nothing.
inline std::string cmap_complaint(const std::string& font) {
    const ft_font face(font);
    if (!face.face()) return "FreeType cannot read the face";
    std::string out;
    FT_UInt gid = 0;
    for (FT_ULong cp = FT_Get_First_Char(face.face(), &gid); gid != 0;
         cp = FT_Get_Next_Char(face.face(), cp, &gid)) {
        const bool space = cp == 0x20 || cp == 0xA0 || (cp >= 0x2000 && cp <= 0x200A) ||
                           cp == 0x3000 || cp == 0x202F || cp == 0x205F || cp == 0x1680;
        bool inked = false;
        if (space && FT_Load_Glyph(face.face(), gid, FT_LOAD_NO_SCALE) == 0)
            inked = face.face()->glyph->outline.n_points > 0;
        if (browser_ignores(static_cast<char32_t>(cp)) || inked) {
            char at[48];
            std::snprintf(at, sizeof at, "U+%04lX to glyph %u; ", cp, gid);
            out += at;
        }
    }
    return out;
}

// Every written face passes ots-sanitize and maps nothing a browser would
// not draw as printed. Empty when both hold.
inline std::string face_complaint(const std::string& font) {
    std::string out = ots_verdict(font);
    const std::string cmap = cmap_complaint(font);
    if (!cmap.empty()) out += (out.empty() ? "" : "; ") + std::string("cmap maps ") + cmap;
    return out;
}

// Glyphs for `text`, looked up in `program`'s own character map, with
// advances that are not the program's (so taking the program's own would
// show): `first`, then 37.5 more for each further glyph, per 1000 em.
inline std::vector<web_font_glyph> glyphs_for(const std::string& program,
                                              const std::u32string& text, double first = 400) {
    ft_font font(program);
    std::vector<web_font_glyph> out;
    double advance = first;
    for (char32_t c : text) {
        out.push_back({font.char_index(c), advance, std::u32string(1, c)});
        advance += 37.5;
    }
    return out;
}

struct glyph_picture {
    int left = 0, top = 0, width = 0, rows = 0;
    std::vector<uint8_t> pixels;
    bool ok = false;
};

// Glyph `gid` drawn unhinted at `px` pixels per em, anti-aliased.
inline glyph_picture draw_glyph(FT_Face face, unsigned gid, int px = 64) {
    glyph_picture p;
    if (!face || FT_Set_Pixel_Sizes(face, 0, px) ||
        FT_Load_Glyph(face, gid, FT_LOAD_NO_HINTING | FT_LOAD_RENDER | FT_LOAD_NO_BITMAP))
        return p;
    const FT_Bitmap& b = face->glyph->bitmap;
    p.left = face->glyph->bitmap_left;
    p.top = face->glyph->bitmap_top;
    p.width = static_cast<int>(b.width);
    p.rows = static_cast<int>(b.rows);
    for (int y = 0; y < p.rows; ++y)
        for (int x = 0; x < p.width; ++x) p.pixels.push_back(b.buffer[y * b.pitch + x]);
    p.ok = true;
    return p;
}

// Pictures `a` and `b` (FreeType's, y up) laid over each other, `b` moved
// by (dx, dy) pixels: where they do not touch, what one outline of both draws.
inline glyph_picture overlay(const glyph_picture& a, const glyph_picture& b, int dx, int dy) {
    glyph_picture p;
    p.ok = a.ok && b.ok;
    if (!p.ok) return p;
    p.left = std::min(a.left, b.left + dx);
    p.top = std::max(a.top, b.top + dy);
    p.width = std::max(a.left + a.width, b.left + dx + b.width) - p.left;
    p.rows = p.top - std::min(a.top - a.rows, b.top + dy - b.rows);
    p.pixels.assign(size_t(p.width) * p.rows, 0);
    const auto put = [&](const glyph_picture& g, int ox, int oy) {
        for (int r = 0; r < g.rows; ++r)
            for (int c = 0; c < g.width; ++c) {
                uint8_t& at = p.pixels[size_t(p.top - (g.top + oy) + r) * p.width +
                                       (g.left + ox - p.left + c)];
                at = std::max(at, g.pixels[size_t(r) * g.width + c]);
            }
    };
    put(a, 0, 0);
    put(b, dx, dy);
    return p;
}

// How far two pictures of one outline may differ. FreeType's rasterizer
// flattens a quadratic curve and a cubic one to within a quarter pixel each,
// in different steps, so a TrueType glyph and its cubic copy differ in a few
// edge pixels by up to a quarter of full coverage; cubic programs copy
// exactly.
struct picture_tolerance {
    int worst = 8;
    long ink_percent = 0;
};
constexpr picture_tolerance exact{8, 0};
constexpr picture_tolerance quadratic{80, 2};

inline std::string picture_difference(const glyph_picture& a, const glyph_picture& b,
                                      picture_tolerance tolerance = exact) {
    if (!a.ok || !b.ok) return "a glyph could not be drawn";
    // FreeType sizes a bitmap by the outline's control points, which are
    // closer to the curve in a cubic than in the quadratic it copies: the
    // boxes may differ by blank rows and columns, so both are compared on
    // their union.
    const int left = std::min(a.left, b.left), top = std::max(a.top, b.top);
    const int right = std::max(a.left + a.width, b.left + b.width);
    const int bottom = std::min(a.top - a.rows, b.top - b.rows);
    const auto at = [](const glyph_picture& p, int x, int y) -> int {
        const int col = x - p.left, row = p.top - y;
        if (col < 0 || col >= p.width || row < 0 || row >= p.rows) return 0;
        return p.pixels[size_t(row) * p.width + col];
    };
    long total = 0, ink = 0;
    int worst = 0;
    for (int y = top; y > bottom; --y)
        for (int x = left; x < right; ++x) {
            const int d = std::abs(at(a, x, y) - at(b, x, y));
            worst = std::max(worst, d);
            total += d;
            ink += at(a, x, y);
        }
    if (worst > tolerance.worst) return "a pixel differs by " + std::to_string(worst);
    if (total > 255 * 2 + ink * tolerance.ink_percent / 100)
        return "pixels differ by " + std::to_string(total) + " of " + std::to_string(ink) +
               " in all";
    return {};
}

// Checks a built font against the program and the glyphs asked for: every
// face passes ots-sanitize; every placed glyph of one code point is found in
// its face under it, draws the program's pixels and has the advance asked for.
inline void expect_faithful(const web_font& font, const std::string& program,
                            const std::vector<web_font_glyph>& glyphs) {
    ft_font original(program);
    ASSERT_TRUE(original.face());
    const picture_tolerance tolerance = FT_IS_SFNT(original.face()) &&
                                                !FT_IS_CID_KEYED(original.face()) &&
                                                sfnt_table(program, "glyf").size()
                                            ? quadratic
                                            : exact;
    ASSERT_TRUE(font.ok()) << font.reason;
    ASSERT_EQ(font.face_of.size(), glyphs.size());
    for (size_t f = 0; f < font.faces.size(); ++f) {
        EXPECT_FALSE(font.faces[f].woff2.empty());
        EXPECT_EQ(font.faces[f].woff2.compare(0, 4, "wOF2"), 0);
        if (ots_available()) {
            EXPECT_EQ(face_complaint(font.faces[f].sfnt), "") << "face " << f;
            EXPECT_EQ(face_complaint(font.faces[f].woff2), "") << "face " << f << " as WOFF2";
        }
    }
    std::vector<std::unique_ptr<ft_font>> faces;
    for (const auto& f : font.faces) faces.push_back(std::make_unique<ft_font>(f.sfnt));
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const int f = font.face_of[i];
        // A ligature's glyph has no code point of its own to look it up by
        // (the browser test shows it in use).
        if (f < 0 || glyphs[i].text.size() != 1 || glyphs[i].accented) continue;
        ASSERT_LT(size_t(f), faces.size());
        const ft_font& web = *faces[f];
        ASSERT_TRUE(web.face()) << "FreeType cannot read face " << f;
        const unsigned out = web.char_index(glyphs[i].text[0]);
        ASSERT_NE(out, 0u) << "glyph " << i << " not in face " << f << "'s cmap";
        EXPECT_EQ(picture_difference(draw_glyph(original.face(), glyphs[i].gid),
                                     draw_glyph(web.face(), out), tolerance),
                  "")
            << "glyph " << glyphs[i].gid << " (U+" << std::hex << unsigned(glyphs[i].text[0])
            << std::dec << ")";
        ASSERT_EQ(FT_Load_Glyph(web.face(), out, FT_LOAD_NO_SCALE), 0);
        const double upem = web.face()->units_per_EM;
        EXPECT_NEAR(web.face()->glyph->advance.x * 1000.0 / upem, glyphs[i].advance, 500.0 / upem)
            << "advance of glyph " << glyphs[i].gid;
    }
}

}  // namespace font_programs
