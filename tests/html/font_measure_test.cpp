// Text measurement on the 96-dpi screen: font heights from sizes, hinted
// whole-pixel widths, and the word and row width estimates.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "pdf_width_getter.h"
#include "needs.h"
#include "screen_font.h"
#include "tk_exception.h"

namespace {

TEST(WidthGetter, SetFontHeightTable) {
    pdf_width_getter g;
    struct { float size; int height; } cases[] = {
        {12, -17},      // 13.2 -> -17.6
        {5, -6},        // 4.5 -> -6
        {8, -10},       // -10.67
        {10, -13},      // not above 10: unadjusted
        {10.5f, -15},   // 11.55 -> -15.4
        {5.5f, -7},     // not below 5.5
        {5.4f, -6},     // 4.86 -> -6.48
        {7.5f, -10},    // exactly -10
        {72, -105},     // 79.2 -> -105.6
        {0, 0},
        {1e30f, -32767},  // clamped, not an overflow
    };
    for (const auto& c : cases) {
        g.set_font("Arial", c.size, false, false);
        EXPECT_EQ(g.font_height(), c.height) << c.size;
    }
    EXPECT_DOUBLE_EQ(g.get_pixelsX(), 96.0 / 72.0);
}

TEST(WidthGetter, IsASingleInstance) {
    EXPECT_THROW(pdf_width_getter::instance(), tk_mail_assertion);
    pdf_width_getter g;
    EXPECT_EQ(&pdf_width_getter::instance(), &g);
    EXPECT_THROW(pdf_width_getter second, tk_mail_assertion);
}

TEST(WidthGetter, WidthsAreWholePixelsWithoutKerning) {
    pdf_width_getter g;
    for (const char* face : {"Arial", "Times New Roman", "Courier New", "Garamond"}) {
        for (float size : {4.0f, 9.0f, 12.0f, 30.0f}) {
            g.set_font(face, size, false, false);
            double av = g.get_width("AV") * 96;
            EXPECT_EQ(av, std::round(av)) << face << " " << size;
            EXPECT_EQ(g.get_width("AV"), g.get_width("A") + g.get_width("V")) << face;
            EXPECT_EQ(g.get_width(""), 0);
        }
    }
    // Bigger sizes and bold never make text narrower; the families differ.
    g.set_font("Arial", 12, false, false);
    double arial = g.get_width("Hello, world");
    g.set_font("Arial", 12, true, false);
    EXPECT_GT(g.get_width("Hello, world"), arial);
    g.set_font("Arial", 24, false, false);
    EXPECT_GT(g.get_width("Hello, world"), 1.8 * arial);
    g.set_font("Courier New", 12, false, false);
    EXPECT_EQ(g.get_width("iiii"), g.get_width("MMMM"));  // fixed pitch
}

TEST(WidthGetter, MetricCompatibleFacesStandIn) {
    struct { const char* face; const char* family; } cases[] = {
        {"Arial", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
    };
    for (const auto& c : cases) {
        const screen_font* f = screen_font_get(c.face, -16, 0, false);
        ASSERT_NE(f, nullptr) << c.face;
        if (f->resolved_family().rfind("Liberation", 0) != 0) SKIP_FOR_MISSING("fonts-liberation missing");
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
    struct { const char* face; const char* family; } cases[] = {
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
    EXPECT_NE(em->cairo_face(), nullptr);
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
    if (!sym_bold->synthetic_bold()) SKIP_FOR_MISSING("Symbol stands in with a real bold here (fonts-urw-base35 missing)");
    EXPECT_EQ(sym_bold->text_width("abc"), sym->text_width("abc") + 3);
    EXPECT_NE(sym_bold->cairo_face(), sym->cairo_face());
}

TEST(WidthGetter, CachedAndFreshFontsMeasureAlike) {
    pdf_width_getter g;
    const char* faces[] = {"Arial", "Times New Roman", "Courier New", "Minion", "Symbol"};
    const std::string text = "The quick brown fox \x93jumps\x94 \x80 1,234.56";
    std::vector<double> first;
    for (int round = 0; round < 2; ++round) {
        std::vector<double> widths;
        for (const char* face : faces)
            for (float size : {6.0f, 11.0f, 14.5f})
                for (int style = 0; style < 4; ++style) {
                    g.set_font(face, size, style & 1, style & 2);
                    widths.push_back(g.get_width(text));
                    widths.push_back(g.get_width(text));  // cached advances
                }
        if (round == 0) {
            first = widths;
            screen_font_cache_clear();
        } else {
            EXPECT_EQ(widths, first);
        }
    }
}

TEST(WidthGetter, AFontThatCannotBeMadeKeepsThePreviousOne) {
    pdf_width_getter g;
    g.set_font("Courier New", 12, false, false);
    double courier = g.get_width("abc");
    g.set_font("", 30, true, false);
    EXPECT_EQ(g.get_width("abc"), courier);
}

TEST(WordWidth, LowBytesMeasuredTimes72) {
    EXPECT_THROW(font_word_width("Arial", 12, false, false, nullptr, 0), tk_mail_assertion);
    pdf_width_getter g;
    const char32_t word[] = {'W', 'o', 'r', 'd'};
    g.set_font("Times New Roman", 11, true, false);
    double expect = g.get_width("Word") * 72;
    g.set_font("Arial", 30, false, false);  // word width selects its own font
    EXPECT_DOUBLE_EQ(font_word_width("Times New Roman", 11, true, false, word, 4), expect);
    // Only the low byte of a character is measured (U+0141 as 'A').
    const char32_t l_stroke[] = {0x0141}, a[] = {'A'};
    EXPECT_DOUBLE_EQ(font_word_width("Arial", 12, false, false, l_stroke, 1),
                     font_word_width("Arial", 12, false, false, a, 1));
}

TEST(RowWidth, EstimateOfWordsGapsAndShortRows) {
    pdf_width_getter g;
    const std::string arial = "Arial";
    const char32_t x[] = {'x'};
    const char32_t hello[] = {'h', 'e', 'l', 'l', 'o'}, world[] = {'w', 'o', 'r', 'l', 'd'};
    auto word = [&](const char32_t* c, int n, double x0, double x1, bool gap) {
        font_row_word w;
        w.family = &arial;
        w.font_size = 12;
        w.chars = c;
        w.length = n;
        w.x_min = x0;
        w.x_max = x1;
        w.gap_after = gap;
        w.space_ratio = 0.25;
        return w;
    };
    double wx = font_word_width("Arial", 12, false, false, x, 1);
    double wh = font_word_width("Arial", 12, false, false, hello, 5);
    double ww = font_word_width("Arial", 12, false, false, world, 5);

    // One character: (25/1)^(1/16) = 1.2228.
    EXPECT_NEAR(font_row_width(1, {word(x, 1, 0, 5, false)}), wx * 1.22284, 1e-4 * wx);
    // Eleven characters, two words 6.5 pixels apart: no correction.
    EXPECT_DOUBLE_EQ(font_row_width(11, {word(hello, 5, 10, 40, true), word(world, 5, 46.5, 80, false)}),
                     wh + ww + 6.5);
    // A previous right edge of exactly 0 adds no gap; a trailing gap adds a space.
    EXPECT_DOUBLE_EQ(font_row_width(11, {word(hello, 5, 0, 0, true), word(world, 5, 46.5, 80, true)}),
                     wh + ww + 0.25 * 12);
    // Nine characters: factor 1.0659.
    EXPECT_NEAR(font_row_width(9, {word(hello, 5, 10, 40, false)}), wh * 1.06594, 1e-4 * wh);
    EXPECT_EQ(font_row_width(0, {}), 0);
}

}  // namespace
