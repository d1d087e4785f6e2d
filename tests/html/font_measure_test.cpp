// Text measurement as the browser lays text out, in page pixels; the screen
// fonts the page picture draws with; the word and row width estimates.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "fonts/pdf_width_getter.h"
#include "needs.h"
#include "fonts/screen_font.h"
#include "fonts/browser_font.h"
#include "tk/tk_exception.h"

namespace {

// Text in code points, from Windows-1252 bytes as the cases write it.
std::u32string cp1252(const std::string& bytes) {
    std::u32string u;
    for (unsigned char c : bytes) u += static_cast<char32_t>(screen_font_cp1252(c));
    return u;
}

double width_of(const char* face, double size, bool bold, const std::string& text) {
    return stand_in_font(face, bold, false).width(cp1252(text), size);
}

bool liberation_installed() {
    const browser_font* f = browser_font_get("Arial", false, false);
    return f && f->resolved_family() == "Liberation Sans";
}

// Widths as Chromium lays the text out with fonts-liberation (read back with
// getBoundingClientRect from spans of these families and CSS pixel sizes):
// fractional, kerned ("AV", "To", "WA"), and no step at any size.
TEST(WidthGetter, WidthsAreTheBrowsersPagePixels) {
    if (!liberation_installed()) GTEST_SKIP() << "fonts-liberation missing";
    pdf_width_getter g;
    EXPECT_DOUBLE_EQ(g.get_pixelsX(), 1.0);
    struct {
        const char* face;
        float size;
        bool bold;
        const char* text;
        double chromium;
    } cases[] = {
        {"Arial", 9.3f, false, "Hello world, this is a test.", 102.828},
        {"Arial", 12, false, "Hello world, this is a test.", 132.719},
        {"Arial", 12, false, "AVATAR Toward WAVE yesterday", 178.953},
        {"Arial", 17.2f, true, "AVATAR Toward WAVE yesterday", 270.281},
        {"Arial", 24.5f, true, "The quick brown fox jumps over the lazy dog", 524.109},
        {"Times New Roman", 12, false, "AVATAR Toward WAVE yesterday", 168.750},
        {"Times New Roman", 13.7f, false, "The quick brown fox jumps over the lazy dog", 250.125},
        {"Times New Roman", 9.3f, true, "iiiiiiiiii llllll", 43.656},
        {"Courier New", 13.7f, false, "Hello world, this is a test.", 230.16},
        // Families the browser does not have show in its default font.
        {"Minion", 20, false, "The quick brown fox jumps over the lazy dog 0123", 410.47},
        {"Arial Narrow", 20, false, "The quick brown fox jumps over the lazy dog 0123", 410.47},
        {"Verdana", 20, false, "The quick brown fox jumps over the lazy dog 0123", 410.47},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(width_of(c.face, c.size, c.bold, c.text), c.chromium, 0.3)
            << c.face << " " << c.size << " " << c.text;
    // Sizes scale widths exactly: no adjusted sizes, no whole pixels.
    const double at10 = width_of("Arial", 10, false, "Hello, world");
    EXPECT_NEAR(width_of("Arial", 10.5f, false, "Hello, world"), at10 * 1.05, 1e-9);
    EXPECT_NEAR(width_of("Arial", 5, false, "Hello, world"), at10 / 2, 1e-9);
    EXPECT_EQ(width_of("Arial", 12, false, ""), 0);
    EXPECT_EQ(width_of("Courier New", 12, false, "iiii"),
              width_of("Courier New", 12, false, "MMMM"));  // fixed pitch
}

// Where Chromium puts the baseline below the top of a positioned div holding
// one line of text at a CSS pixel size (read back from a zero-height inline
// block on the baseline): the ascent rounded, plus half the rounded line gap.
TEST(WidthGetter, BaselineOffsetsAreTheBrowsers) {
    if (!liberation_installed()) GTEST_SKIP() << "fonts-liberation missing";
    struct {
        const char* face;
        float size;
        int offset;
    } cases[] = {
        {"Arial", 5.3f, 5},
        {"Arial", 13.9f, 13},
        {"Arial", 33.3f, 30},
        {"Arial", 72, 66},
        {"Arial", 100, 92},
        {"Times New Roman", 13.9f, 12},
        {"Times New Roman", 17.2f, 15},
        {"Times New Roman", 40, 37},
        {"Times New Roman", 100, 91},
        {"Courier New", 5.3f, 4},
        {"Courier New", 15.4f, 13},
        {"Courier New", 100, 83},
        {"Minion", 17.2f, 15},
    };
    for (const auto& c : cases)
        for (bool bold : {false, true})
            EXPECT_EQ(stand_in_font(c.face, bold, false).baseline_offset(c.size), c.offset)
                << c.face << " " << c.size << " bold " << bold;
    // The text of a list item outside a list starts after its square marker.
    struct {
        const char* face;
        float size;
        double text_at;
    } markers[] = {
        {"Arial", 8, 11},
        {"Arial", 10.3f, 14.3},
        {"Arial", 12, 17},
        {"Arial", 16, 22},
        {"Arial", 20, 27},
        {"Times New Roman", 12, 17},
        {"Times New Roman", 20, 27},
        {"Courier New", 12, 16},
    };
    for (const auto& c : markers)
        EXPECT_NEAR(stand_in_font(c.face, false, false).list_marker_width(c.size), c.text_at, 1e-4)
            << c.face << " " << c.size;
}

TEST(WidthGetter, IsASingleInstance) {
    EXPECT_THROW(pdf_width_getter::instance(), tk_mail_assertion);
    pdf_width_getter g;
    EXPECT_EQ(&pdf_width_getter::instance(), &g);
    EXPECT_THROW(pdf_width_getter second, tk_mail_assertion);
}

TEST(WidthGetter, MetricCompatibleFacesStandIn) {
    struct {
        const char* face;
        const char* family;
    } cases[] = {
        {"Arial", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
    };
    for (const auto& c : cases) {
        const screen_font* f = screen_font_get(c.face, -16, 0, false);
        ASSERT_NE(f, nullptr) << c.face;
        if (f->resolved_family().rfind("Liberation", 0) != 0)
            SKIP_FOR_MISSING("fonts-liberation missing");
        EXPECT_EQ(f->resolved_family(), c.family);
        EXPECT_EQ(f->pixel_size(), 16);
    }
    // Liberation Sans keeps Arial's design widths (H 1479, e 1139, l 455, o
    // 1139 of 2048): at a 16 pixel em each rounds to whole pixels 12+9+4+4+9.
    const screen_font* arial = screen_font_get("Arial", -16, 0, false);
    EXPECT_EQ(arial->text_width("Hello"), 38);
}

// Every caller of the font layer, drawing or measuring, gets the metric
// twins for the standard and PostScript names of the core faces; other
// names go to fontconfig as they are.
TEST(ScreenFont, SubstitutedNamesResolveToMetricTwins) {
    if (screen_font_get("Arial", -16, 0, false)->resolved_family() != "Liberation Sans")
        SKIP_FOR_MISSING("fonts-liberation missing");
    struct {
        const char* face;
        const char* family;
    } cases[] = {
        {"Helvetica", "Liberation Sans"},
        {"Helv", "Liberation Sans"},
        {"ArialMT", "Liberation Sans"},
        {"Arial-BoldMT", "Liberation Sans"},
        {"@Helvetica", "Liberation Sans"},
        {"Times", "Liberation Serif"},
        {"Times-Roman", "Liberation Serif"},
        {"Tms Rmn", "Liberation Serif"},
        {"TimesNewRomanPSMT", "Liberation Serif"},
        {"TimesNewRomanPS-BoldMT", "Liberation Serif"},
        {"Courier", "Liberation Mono"},
        {"CourierNewPSMT", "Liberation Mono"},
        {"DejaVu Serif", "DejaVu Serif"},
    };
    const int arial_hello = screen_font_get("Arial", -16, 0, false)->text_width("Hello");
    for (const auto& c : cases) {
        const screen_font* f = screen_font_get(c.face, -16, 0, false);
        ASSERT_NE(f, nullptr) << c.face;
        EXPECT_EQ(f->resolved_family(), c.family) << c.face;
        if (std::string(c.family) == "Liberation Sans")
            EXPECT_EQ(f->text_width("Hello"), arial_hello) << c.face;
    }
    // The substitute is a face of its own weight: bold comes from the request.
    EXPECT_FALSE(screen_font_get("Helvetica", -16, 700, false)->synthetic_bold());
}

TEST(ScreenFont, HeightsMetricsAndSyntheticStyles) {
    const screen_font* em = screen_font_get("Arial", -20, 0, false);
    const screen_font* cell = screen_font_get("Arial", 20, 0, false);
    ASSERT_TRUE(em && cell);
    EXPECT_EQ(em->pixel_size(), 20);
    EXPECT_LT(cell->em_size(), 20);  // a 20 pixel cell holds a smaller em
    EXPECT_EQ(cell->pixel_size(), std::lround(cell->em_size()));
    EXPECT_NEAR(cell->metrics().height, 20, 1);
    EXPECT_GE(em->metrics().height, 20);
    // What a caller does with the FreeType face leaves the measuring alone:
    // glyphs first measured afterwards still come out at 20 pixels.
    EXPECT_GT(em->text_width("A"), 0);
    ASSERT_NE(em->ft_face(), nullptr);
    FT_Set_Pixel_Sizes(em->ft_face(), 0, 90);
    const int after = em->text_width("Qz%");
    screen_font_cache_clear();
    em = screen_font_get("Arial", -20, 0, false);
    EXPECT_EQ(after, em->text_width("Qz%"));
    // The family's own bold is used where it exists; where it does not, the
    // bold is faked and each glyph is a pixel wider, as on a screen.
    const screen_font* bold = screen_font_get("Arial", -20, 700, false);
    EXPECT_FALSE(bold->synthetic_bold());
    const screen_font* sym = screen_font_get("Symbol", -16, 0, false);
    const screen_font* sym_bold = screen_font_get("Symbol", -16, 700, false);
    ASSERT_TRUE(sym && sym_bold);
    if (!sym_bold->synthetic_bold())
        SKIP_FOR_MISSING("Symbol stands in with a real bold here (fonts-urw-base35 missing)");
    EXPECT_EQ(sym_bold->text_width("abc"), sym->text_width("abc") + 3);
}

TEST(WidthGetter, CachedAndFreshFontsMeasureAlike) {
    const char* faces[] = {"Arial", "Times New Roman", "Courier New", "Minion", "Symbol"};
    const std::string text = "The quick brown fox \x93jumps\x94 \x80 1,234.56";
    std::vector<double> first;
    for (int round = 0; round < 2; ++round) {
        std::vector<double> widths;
        for (const char* face : faces)
            for (float size : {6.0f, 11.0f, 14.5f})
                for (int style = 0; style < 4; ++style) {
                    const font_handle f = stand_in_font(face, style & 1, style & 2);
                    widths.push_back(f.width(cp1252(text), size));
                    widths.push_back(f.width(cp1252(text), size));  // cached advances
                }
        if (round == 0) {
            first = widths;
            screen_font_cache_clear();
        } else {
            EXPECT_EQ(widths, first);
        }
    }
}

// A handle measures only in its own font: no family named shows in the
// browser's default font, and a size no browser shows measures nothing.
TEST(WidthGetter, AHandleMeasuresInItsOwnFontOnly) {
    EXPECT_EQ(width_of("", 30, true, "abc"), width_of("Times New Roman", 30, true, "abc"));
    EXPECT_EQ(width_of("Arial", 0, false, "abc"), 0);
    EXPECT_EQ(width_of("Arial", -12, false, "abc"), 0);
    EXPECT_EQ(width_of("Arial", NAN, false, "abc"), 0);
    EXPECT_EQ(stand_in_font("Arial", false, false).list_marker_width(0), 0);
    EXPECT_EQ(font_handle().width(U"abc", 12), 0);
}

TEST(WordWidth, CodePointsInTheWordsOwnFont) {
    const font_handle arial = stand_in_font("Arial", false, false);
    EXPECT_THROW(font_word_width(arial, 12, nullptr, 0), tk_mail_assertion);
    pdf_width_getter g;
    const char32_t word[] = {'W', 'o', 'r', 'd'};
    const font_handle times_bold = stand_in_font("Times New Roman", true, false);
    EXPECT_DOUBLE_EQ(font_word_width(times_bold, 11, word, 4),
                     width_of("Times New Roman", 11, true, "Word"));
    // A character is measured as itself, not by its low byte (U+0141 is not 'A').
    const char32_t l_stroke[] = {0x0141}, a[] = {'A'}, quote[] = {0x2019};
    EXPECT_NE(font_word_width(arial, 12, l_stroke, 1), font_word_width(arial, 12, a, 1));
    EXPECT_DOUBLE_EQ(font_word_width(arial, 12, quote, 1), width_of("Arial", 12, false, "\x92"));
}

TEST(RowWidth, EstimateOfWordsGapsAndShortRows) {
    pdf_width_getter g;
    const font_handle arial = stand_in_font("Arial", false, false);
    const char32_t x[] = {'x'};
    const char32_t hello[] = {'h', 'e', 'l', 'l', 'o'}, world[] = {'w', 'o', 'r', 'l', 'd'};
    auto word = [&](const char32_t* c, int n, double x0, double x1, bool gap) {
        font_row_word w;
        w.face = &arial;
        w.font_size = 12;
        w.chars = c;
        w.length = n;
        w.x_min = x0;
        w.x_max = x1;
        w.gap_after = gap;
        w.space_ratio = 0.25;
        return w;
    };
    double wx = font_word_width(arial, 12, x, 1);
    double wh = font_word_width(arial, 12, hello, 5);
    double ww = font_word_width(arial, 12, world, 5);

    // One character: its width, no allowance for short rows.
    EXPECT_DOUBLE_EQ(font_row_width(1, {word(x, 1, 0, 5, false)}), wx);
    // Eleven characters, two words 6.5 pixels apart.
    EXPECT_DOUBLE_EQ(
        font_row_width(11, {word(hello, 5, 10, 40, true), word(world, 5, 46.5, 80, false)}),
        wh + ww + 6.5);
    // A previous right edge of exactly 0 adds no gap; a trailing gap adds a space.
    EXPECT_DOUBLE_EQ(
        font_row_width(11, {word(hello, 5, 0, 0, true), word(world, 5, 46.5, 80, true)}),
        wh + ww + 0.25 * 12);
    EXPECT_DOUBLE_EQ(font_row_width(9, {word(hello, 5, 10, 40, false)}), wh);
    EXPECT_EQ(font_row_width(0, {}), 0);
}

}  // namespace
