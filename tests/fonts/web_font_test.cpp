// The web font builder on its own: each kind of program FreeType reads, the
// faces that clashing texts need, and programs that must end in "no web font".
#include <ft2build.h>
#include FT_FREETYPE_H

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "font_programs.h"
#include "fonts/web_font.h"
#include "needs.h"
#include "test_files.h"

using namespace font_programs;

namespace {

std::string installed(const char* path) { return test_support::read_file(path); }

web_font build(const std::string& program, const std::vector<web_font_glyph>& glyphs,
               const web_font_limits& limits = {}) {
    return build_web_font(reinterpret_cast<const unsigned char*>(program.data()), program.size(),
                          placed_in_faces(glyphs, limits), "Test Font+1", {}, limits);
}

struct program_case {
    const char* kind;
    const char* file;
    std::string (*prepare)(const std::string&);
    std::u32string text;
};

void PrintTo(const program_case& c, std::ostream* os) { *os << c.kind; }

class every_kind : public ::testing::TestWithParam<program_case> {};

}  // namespace

// Each program kind gives faces that browsers accept, with the program's own
// shapes (quadratic curves included) and the advances asked for.
TEST_P(every_kind, faces_draw_the_programs_glyphs_at_the_given_advances) {
    const program_case& c = GetParam();
    if (!std::filesystem::exists(c.file)) SKIP_FOR_MISSING(std::string(c.file) + " missing");
    if (!ots_available()) SKIP_FOR_MISSING("ots-sanitize (opentype-sanitizer) missing");
    const std::string program = c.prepare(installed(c.file));
    ASSERT_FALSE(program.empty());
    // The program's glyphs are looked up in the original file: a bare CFF or
    // Type 1 program keeps the same glyph order.
    const std::vector<web_font_glyph> glyphs = glyphs_for(installed(c.file), c.text);
    for (const auto& g : glyphs) ASSERT_NE(g.gid, 0u) << "test text not in " << c.file;
    const web_font font = build(program, glyphs);
    expect_faithful(font, program, glyphs);
    EXPECT_EQ(font.faces.size(), 1u);
    for (int f : font.face_of) EXPECT_EQ(f, 0);
    // Metrics come from the program: a Latin font's ascent lies above its
    // capital height and its descent is positive.
    EXPECT_GT(font.ascent, 600);
    EXPECT_LT(font.ascent, 1300);
    EXPECT_GT(font.descent, 100);
    EXPECT_LT(font.descent, 600);
}

INSTANTIATE_TEST_SUITE_P(
    kinds, every_kind,
    ::testing::Values(program_case{"TrueType", liberation_sans, as_is, U"Hag\u20AC@&W\u00E9"},
                      program_case{"OpenType_CFF", nimbus_sans_otf, as_is, U"Hag\u20AC@&W\u00E9"},
                      program_case{"bare_CFF", nimbus_sans_otf, bare_cff, U"Hag@&W"},
                      program_case{"Type1_PFB", nimbus_sans_pfb, as_is, U"Hag@&W"},
                      program_case{"Type1_PDF_form", nimbus_sans_pfb, pfb_to_pdf_form, U"Hag@&W"},
                      program_case{"CJK_TrueType", droid_fallback, as_is,
                                   U"\u6587\u5B57\u9F8D\u3042"}),
    [](const auto& info) { return std::string(info.param.kind); });

// Two glyphs with one text need two faces, each with its own unique map;
// glyphs that have no single code point of text land in none, and a text
// beyond the Basic Multilingual Plane is mapped too.
TEST(web_font, clashing_texts_go_to_further_faces) {
    if (!ots_available()) SKIP_FOR_MISSING("ots-sanitize (opentype-sanitizer) missing");
    const std::string program = installed(liberation_sans);
    if (program.empty()) SKIP_FOR_MISSING("fonts-liberation missing");
    ft_font f(program);
    const unsigned A = f.char_index('A'), B = f.char_index('B'), C = f.char_index('C'),
                   fi = f.char_index('f');
    const std::vector<web_font_glyph> glyphs = {
        {A, 667, U"A"},           // face 0
        {B, 667, U"A"},           // same text, another glyph: face 1
        {C, 722, U"A"},           // and a third: face 2
        {C, 722, U"C"},           // the same glyph under its own text: face 0
        {A, 667, U"A"},           // asked twice: where it already is
        {fi, 556, U"fi"},         // a ligature's text: no face
        {B, 667, U""},            // no text: no face
        {B, 600, U"\U0001D400"},  // mathematical bold A: face 0, through the format 12 map
    };
    const web_font font = build(program, glyphs);
    ASSERT_TRUE(font.ok()) << font.reason;
    EXPECT_EQ(font.face_of, (std::vector<int>{0, 1, 2, 0, 0, -1, -1, 0}));
    ASSERT_EQ(font.faces.size(), 3u);
    expect_faithful(font, program, glyphs);
    // The face where 'A' is the B glyph draws B for it, not A.
    ft_font face1(font.faces[1].sfnt);
    EXPECT_EQ(picture_difference(draw_glyph(f.face(), B),
                                 draw_glyph(face1.face(), face1.char_index('A')), quadratic),
              "");
    // Face 2 maps nothing but 'A'.
    ft_font face2(font.faces[2].sfnt);
    EXPECT_EQ(face2.char_index('C'), 0u);
    EXPECT_NE(face2.char_index('A'), 0u);
}

// The builder takes the faces its caller placed the glyphs in and only
// checks them: a glyph placed where its code point shows another glyph, or
// a ligature placed where its letters are not, is left out and named in
// the reason; the rest are written where they were placed.
TEST(web_font, placements_the_builder_refuses_are_left_out) {
    const std::string program = installed(liberation_sans);
    if (program.empty()) SKIP_FOR_MISSING("fonts-liberation missing");
    ft_font f(program);
    const unsigned A = f.char_index('A'), B = f.char_index('B'), fi = f.char_index(0xFB01);
    std::vector<web_font_glyph> glyphs = {
        {A, 667, U"A"}, {B, 667, U"A"}, {fi, 556, U"fi"}, {B, 667, U"B"}, {A, 667, U"A"}};
    const int placed[] = {0, 0, 0, 1, 0};
    for (size_t k = 0; k < glyphs.size(); ++k) glyphs[k].face = placed[k];
    const web_font font = build_web_font(reinterpret_cast<const unsigned char*>(program.data()),
                                         program.size(), glyphs, "Placed");
    ASSERT_TRUE(font.ok()) << font.reason;
    EXPECT_EQ(font.face_of, (std::vector<int>{0, -1, -1, 1, 0}));
    EXPECT_NE(font.reason.find("placed where"), std::string::npos) << font.reason;
    ASSERT_EQ(font.faces.size(), 2u);
    ft_font face1(font.faces[1].sfnt);
    EXPECT_EQ(face1.char_index('A'), 0u);
    EXPECT_NE(face1.char_index('B'), 0u);
}

// The caller's metrics win over the program's; a quadratic program's units
// per em (Liberation has 2048) are tripled, and its shapes kept.
TEST(web_font, caller_metrics_and_units_per_em) {
    const std::string program = installed(liberation_sans);
    if (program.empty()) SKIP_FOR_MISSING("fonts-liberation missing");
    const auto glyphs = glyphs_for(program, U"o");  // curved
    const web_font font = build_web_font(reinterpret_cast<const unsigned char*>(program.data()),
                                         program.size(), placed_in_faces(glyphs), "n", {718, -207});
    ASSERT_TRUE(font.ok()) << font.reason;
    EXPECT_EQ(font.units_per_em, 3 * 2048u);
    EXPECT_NEAR(font.ascent, 718, 0.5);
    EXPECT_NEAR(font.descent, 207, 0.5);
    ft_font web(font.faces[0].sfnt);
    ASSERT_TRUE(web.face());
    EXPECT_EQ(web.face()->units_per_EM, 3 * 2048);
    EXPECT_NEAR(web.face()->ascender, 718 * 3 * 2.048, 1);
    EXPECT_NEAR(web.face()->descender, -207 * 3 * 2.048, 1);
}

// A glyph whose text is several code points becomes a ligature of their
// glyphs in the first face that maps them all ("ffi" and "fi" in face 0, the
// second "fi" glyph in face 1, where f and i are mapped again); one whose
// code points no face maps lands in none.
TEST(web_font, ligatures_go_where_their_code_points_are_mapped) {
    const std::string program = installed(liberation_sans);
    if (program.empty()) SKIP_FOR_MISSING("fonts-liberation missing");
    ft_font f(program);
    // Liberation has no ffi glyph: W stands in (the builder takes any glyph).
    const unsigned ff = f.char_index('f'), fi = f.char_index(0xFB01), ffi = f.char_index('W');
    const unsigned i = f.char_index('i'), l = f.char_index('l'), x = f.char_index('x');
    ASSERT_NE(fi, 0u);
    ASSERT_NE(ffi, 0u);
    const std::vector<web_font_glyph> glyphs = {
        {ff, 300, U"f"},    {i, 250, U"i"}, {fi, 550, U"fi"},
        {ffi, 800, U"ffi"}, {l, 300, U"f"}, {x, 250, U"i"},  // a second f and i: face 1
        {l, 560, U"fi"},                                     // a second "fi": face 1, over those
        {fi, 550, U"fi"},                                    // the first again: where it is
        {x, 500, U"xy"},                                     // x and y mapped nowhere
    };
    const web_font font = build(program, glyphs);
    ASSERT_TRUE(font.ok()) << font.reason;
    EXPECT_EQ(font.face_of, (std::vector<int>{0, 0, 0, 0, 1, 1, 1, 0, -1}));
    ASSERT_EQ(font.faces.size(), 2u);
    EXPECT_FALSE(sfnt_table(font.faces[0].sfnt, "GSUB").empty());
    EXPECT_FALSE(sfnt_table(font.faces[1].sfnt, "GSUB").empty());
    expect_faithful(font, program, glyphs);
    // Without ligatures no GSUB is written.
    const web_font plain = build(program, {{ff, 300, U"f"}});
    ASSERT_TRUE(plain.ok());
    EXPECT_TRUE(sfnt_table(plain.faces[0].sfnt, "GSUB").empty());
}

// A letter with a spacing accent the page drew over it becomes one glyph,
// under the accented letter's code point: the letter's outline and the
// accent's at the printed offset (cubic and quadratic programs alike), with
// the letter's advance. A pair whose accent cannot be loaded is left out.
TEST(web_font, accented_letters_draw_letter_and_accent_at_their_offset) {
    if (!ots_available()) SKIP_FOR_MISSING("ots-sanitize (opentype-sanitizer) missing");
    for (const char* file : {nimbus_sans_otf, liberation_sans}) {
        SCOPED_TRACE(file);
        const std::string program = installed(file);
        if (program.empty()) SKIP_FOR_MISSING(std::string(file) + " missing");
        ft_font f(program);
        const unsigned dotless = f.char_index(0x0131), O = f.char_index('O'),
                       diaeresis = f.char_index(0x00A8), acute = f.char_index(0x00B4);
        ASSERT_TRUE(dotless && O && diaeresis && acute);
        // Offsets of whole pixels at 64 px per em: 1/8 and 1/4 em.
        auto accented = [](unsigned letter, unsigned accent, double dx, double dy,
                           std::u32string text) {
            web_font_glyph g{letter, 278, std::move(text)};
            g.accented = true;
            g.accent_gid = accent;
            g.accent_dx = dx;
            g.accent_dy = dy;
            return g;
        };
        const std::vector<web_font_glyph> glyphs = {
            {dotless, 278, U"\u0131"},
            accented(dotless, diaeresis, -125, 0, U"\u00ef"),
            accented(O, acute, 250, 250, U"\u00d3"),
            accented(O, 60000, 0, 250, U"\u00d6"),  // no such accent
        };
        const web_font font = build(program, glyphs);
        ASSERT_TRUE(font.ok()) << font.reason;
        EXPECT_EQ(font.face_of, (std::vector<int>{0, 0, 0, -1}));
        expect_faithful(font, program, glyphs);
        ft_font web(font.faces[0].sfnt);
        const struct {
            unsigned letter, accent;
            int dx, dy;
            char32_t shown;
        } pairs[] = {{dotless, diaeresis, -8, 0, 0x00EF}, {O, acute, 16, 16, 0x00D3}};
        for (const auto& pair : pairs) {
            const unsigned out = web.char_index(pair.shown);
            ASSERT_NE(out, 0u);
            const glyph_picture want = overlay(draw_glyph(f.face(), pair.letter),
                                               draw_glyph(f.face(), pair.accent), pair.dx, pair.dy);
            EXPECT_EQ(
                picture_difference(
                    want, draw_glyph(web.face(), out),
                    FT_IS_SFNT(f.face()) && sfnt_table(program, "glyf").size() ? quadratic : exact),
                "")
                << "U+" << std::hex << unsigned(pair.shown);
            ASSERT_EQ(FT_Load_Glyph(web.face(), out, FT_LOAD_NO_SCALE), 0);
            EXPECT_NEAR(web.face()->glyph->advance.x * 1000.0 / web.face()->units_per_EM, 278, 1);
        }
    }
}

namespace {

struct damage_case {
    const char* what;
    std::string (*damage)(const std::string& ttf);
    std::vector<web_font_glyph> glyphs;
    web_font_limits limits;
    const char* reason;  // a part of the reason given
};

// Cut inside the tables that follow the directory.
std::string truncated(const std::string& s) { return s.substr(0, 2000); }
std::string garbage(const std::string& s) {
    std::string g(4096, '\0');
    for (size_t i = 0; i < g.size(); ++i) g[i] = static_cast<char>((i * 7919u) >> 3);
    return g;
}
std::string empty(const std::string&) { return {}; }
// maxp claims 65535 glyphs that the program does not have.
std::string absurd_glyph_count(const std::string& s) {
    std::string out = s;
    const unsigned n = be16(s, 4);
    for (unsigned i = 0; i < n; ++i) {
        const size_t rec = 12 + 16 * i;
        if (s.compare(rec, 4, "maxp") == 0) {
            const size_t at = be32(s, rec + 8) + 4;
            out[at] = '\xFF';
            out[at + 1] = '\xFF';
        }
    }
    return out;
}
// The glyph table's bytes overwritten: the outlines' own counts are garbage.
std::string scrambled_glyphs(const std::string& s) {
    std::string out = s;
    const unsigned n = be16(s, 4);
    for (unsigned i = 0; i < n; ++i) {
        const size_t rec = 12 + 16 * i;
        if (s.compare(rec, 4, "glyf") == 0) {
            const size_t at = be32(s, rec + 8), len = be32(s, rec + 12);
            for (size_t k = 0; k < len; ++k) out[at + k] = static_cast<char>(0xFF ^ (k * 31));
        }
    }
    return out;
}

web_font_limits small_limits(size_t program, size_t glyphs, size_t points) {
    web_font_limits l;
    l.max_program_bytes = program;
    l.max_glyphs = glyphs;
    l.max_points = points;
    return l;
}

}  // namespace

// A glyph the program does not have, or one over the point limit, is left
// out; the others still make a font, and the reason names what was left out.
TEST(web_font, glyphs_that_cannot_be_loaded_are_left_out) {
    const std::string program = installed(liberation_sans);
    if (program.empty()) SKIP_FOR_MISSING("fonts-liberation missing");
    ft_font f(program);
    const unsigned dot = f.char_index('.'), o = f.char_index('o');
    web_font_limits few_points;
    few_points.max_points = 8;  // a period has 4 points, an o has more
    const std::vector<web_font_glyph> glyphs = {
        {dot, 278, U"."}, {200000, 500, U"x"}, {o, 556, U"o"}};
    const web_font font = build(program, glyphs, few_points);
    ASSERT_TRUE(font.ok()) << font.reason;
    EXPECT_EQ(font.face_of, (std::vector<int>{0, -1, -1}));
    EXPECT_NE(font.reason.find("not in the program"), std::string::npos) << font.reason;
    EXPECT_NE(font.reason.find("1 more"), std::string::npos) << font.reason;
    expect_faithful(font, program, glyphs);
}

// A damaged program or one over a limit ends in "no web font" with a reason,
// and every glyph in no face.
TEST(web_font, damaged_or_oversized_programs_give_no_font) {
    const std::string program = installed(liberation_sans);
    if (program.empty()) SKIP_FOR_MISSING("fonts-liberation missing");
    const auto glyphs = glyphs_for(program, U"Ha");
    const damage_case cases[] = {
        {"truncated", truncated, glyphs, {}, "FreeType cannot"},
        {"garbage", garbage, glyphs, {}, "FreeType cannot read"},
        {"empty", empty, glyphs, {}, "empty"},
        {"absurd glyph count", absurd_glyph_count, {{60000, 500, U"H"}}, {}, "not in the program"},
        {"scrambled outlines", scrambled_glyphs, glyphs, {}, "cannot load glyph"},
        {"glyph index beyond the program", as_is, {{200000, 500, U"H"}}, {}, "not in the program"},
        {"program over the size limit", as_is, glyphs, small_limits(1000, 100, 100), "too large"},
        {"more glyphs than allowed", as_is, glyphs, small_limits(1u << 30, 1, 1000),
         "too many glyphs"},
        {"outline over the point limit", as_is, glyphs, small_limits(1u << 30, 100, 3),
         "too many points"},
        {"no glyph to show", as_is, {{glyphs[0].gid, 500, U"ab"}}, {}, "single code point"},
        {"nothing asked", as_is, {}, {}, "no glyphs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = c.damage(program);
        const web_font font = build(bytes, c.glyphs, c.limits);
        EXPECT_FALSE(font.ok());
        EXPECT_FALSE(font.reason.empty());
        EXPECT_NE(font.reason.find(c.reason), std::string::npos) << font.reason;
        EXPECT_EQ(font.face_of, std::vector<int>(c.glyphs.size(), -1));
    }
}

// Programs with bytes flipped at random places (the same places every run):
// each ends in faces browsers accept or in a reason, never in a crash or a
// hang (the sanitizer build runs this too).
TEST(web_font, randomly_damaged_programs_end_in_a_font_or_a_reason) {
    if (!ots_available()) SKIP_FOR_MISSING("ots-sanitize (opentype-sanitizer) missing");
    struct source {
        const char* file;
        std::string (*prepare)(const std::string&);
    };
    const source sources[] = {{liberation_sans, as_is},
                              {nimbus_sans_otf, bare_cff},
                              {nimbus_sans_pfb, pfb_to_pdf_form},
                              {nimbus_sans_otf, as_is}};
    uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    int built = 0, refused = 0;
    for (const auto& src : sources) {
        const std::string original = installed(src.file);
        if (original.empty()) SKIP_FOR_MISSING(std::string(src.file) + " missing");
        const std::string program = src.prepare(original);
        const auto glyphs = glyphs_for(original, U"Hag&W");
        for (int round = 0; round < 40; ++round) {
            std::string bytes = program;
            const int flips = 1 + static_cast<int>(next() % 16);
            for (int k = 0; k < flips; ++k)
                bytes[next() % bytes.size()] = static_cast<char>(next());
            if (round % 10 == 9) bytes.resize(next() % bytes.size());  // and some truncated
            const web_font font = build(bytes, glyphs);
            if (!font.ok()) {
                EXPECT_FALSE(font.reason.empty());
                ++refused;
                continue;
            }
            ++built;
            for (const auto& face : font.faces)
                EXPECT_EQ(face_complaint(face.sfnt), "") << src.file << " round " << round;
        }
    }
    EXPECT_GT(built, 0);
    EXPECT_GT(refused, 0);
}
