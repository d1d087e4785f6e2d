// A row's font is its words' handles: the writer measures and names the font
// a handle carries, whatever family name it has, and plans the row on its
// model before writing it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "html/row_model.h"
#include "html/text_scale.h"
#include "html_test_rows.h"
#include "pdfr/pdf_uline_processor.h"

namespace {

// A font no system has: every code point half an em wide, the baseline
// three quarters of an em below the line's top.
class half_em_font : public measured_font {
public:
    double text_width(const char32_t*, size_t n, double em) const override { return n * em / 2; }
    int baseline_offset(double em) const override {
        return static_cast<int>(std::lround(em * 0.75));
    }
    int ascent(double em) const override { return baseline_offset(em); }
};

class RowModel : public ::testing::Test {
protected:
    // "Hello world" in 12-pixel half_em_font named `family`, laid out on the
    // page as that font lays it out (6 pixels a character and a space),
    // "world" `shift` pixels further right.
    TextRow* row(const std::string& family, double shift) {
        TextRow* r = make_row({{"Hello"}, {"world"}}, 72.3, 112.2);
        double x = r->xMin;
        r->edges.clear();
        for (TextWord* w = r->words; w; w = next_in_row(r, w)) {
            w->face = font_handle(family, false, false, &font);
            if (w != r->words) x += 6 + shift;
            w->xMin = x;
            for (int i = 0; i < w->length; ++i) r->edges.push_back(w->edges[i] = x += 6);
            w->xMax = x;
            if (w != r->lastWord) r->edges.push_back(x + 6 + shift);
        }
        r->xMax = x;
        return r;
    }
    pdf_width_getter measurer;
    pdf_uline_processor detector;
    half_em_font font;
};

TEST_F(RowModel, AHandleFontNoSystemKnowsMeasuresAsItself) {
    // Measured in a stand-in (Times New Roman for an unknown family), the
    // row would change the scale, its size, its top and its spacing.
    TextRow* r = row("hv-f1", 0);
    EXPECT_NEAR(estimated_row_width(r), r->xMax - r->xMin, 1e-9);
    double scale = 0;
    const std::string out = dump_rows({r}, &scale);
    EXPECT_EQ(out,
              "<div class=\"pos\" id=\"_72:103\" style=\"top:103;left:72\">\n"
              "<span id=\"_12.0\" style=\" font-family:hv-f1; font-size:12.0px; color:#000000\">\n"
              "Hello world</span>\n</div>\n");
    EXPECT_EQ(scale, 1.0);
}

TEST_F(RowModel, SpacingIsPlannedOnTheModelInTheHandlesFont) {
    TextRow* r = row("hv-f1", 4);
    const row_model m = model_row(*r, 1.0, 0, 1.0);
    ASSERT_EQ(m.parts.size(), 1u);
    ASSERT_EQ(m.parts[0].spans.size(), 2u);
    EXPECT_EQ(m.parts[0].spans[1].em, 12);
    // Eleven characters of 6 pixels from the div's left (72) to the row's
    // right (142.3): 4.3 pixels short, over one space.
    ASSERT_TRUE(m.parts[0].word_spacing);
    EXPECT_NEAR(*m.parts[0].word_spacing, 4.3, 1e-9);
    EXPECT_FALSE(m.parts[0].spans[1].run_spacing);
    EXPECT_NE(dump_rows({r}).find("color:#000000; word-spacing:4.30px\">\nHello world"),
              std::string::npos);
}

}  // namespace
