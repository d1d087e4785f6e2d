// A row's font is its words' handles: the writer measures and names the font
// a handle carries, whatever family name it has, and plans the row on its
// model before writing it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "html/row_model.h"
#include "html/row_writer.h"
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
        return placed_row(family, {"Hello", "world"}, {shift}, 72.3, 112.2);
    }
    // Words `texts` laid out the same way from `left` on `baseline`, the
    // k-th word after the first `shifts[k - 1]` pixels further right.
    TextRow* placed_row(const std::string& family, const std::vector<std::string>& texts,
                        const std::vector<double>& shifts, double left, double baseline) {
        std::vector<word_spec> specs;
        for (const std::string& t : texts) specs.push_back({t});
        TextRow* r = make_row(specs, left, baseline);
        double x = r->xMin;
        r->edges.clear();
        size_t k = 0;
        for (TextWord* w = r->words; w; w = next_in_row(r, w), ++k) {
            w->face = font_handle(family, false, false, &font);
            if (k > 0) x += 6 + shifts[k - 1];
            w->xMin = x;
            for (int i = 0; i < w->length; ++i) r->edges.push_back(w->edges[i] = x += 6);
            w->xMax = x;
            if (w != r->lastWord) r->edges.push_back(x + 6 + shifts[k]);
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

// The text of row model `m` as the writer puts it out.
std::string written(const row_model& m) {
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    write_row(f, m, 1.0);
    std::fclose(f);
    std::string out(buf, len);
    std::free(buf);
    return out;
}

TEST_F(RowModel, RowsPlacedAsDrawnSitWhereARasterizerDrawsTheirGlyphs) {
    // The baseline at 112.7: rounded it would put the top at 104 and the
    // glyphs a row of pixels below those of the page picture, which stand
    // on the row the baseline falls in. The left goes an eighth of a pixel
    // before the word's edge, to hundredths; sizes get two decimals.
    TextRow* r = placed_row("hv-f1", {"Hello", "world"}, {0}, 72.375, 112.7);
    r->words->baseline = r->baseline = 112.7;
    const row_model drawn = model_row(*r, 1.0, 0, 1.0, row_placement::as_drawn);
    EXPECT_EQ(drawn.top, 103);
    ASSERT_EQ(drawn.parts.size(), 1u);
    EXPECT_DOUBLE_EQ(drawn.parts[0].left, 72.25);
    // The words still land on their places: no spacing to make up.
    EXPECT_FALSE(drawn.parts[0].word_spacing);
    EXPECT_EQ(written(drawn),
              "<div class=\"pos\" id=\"_72:103\" style=\"top:103;left:72.25px\">\n"
              "<span id=\"_12.0\" style=\" font-family:hv-f1; font-size:12.00px; color:#000000\">\n"
              "Hello world</span>\n</div>\n");
    const row_model whole = model_row(*r, 1.0, 0, 1.0);
    EXPECT_EQ(whole.top, 104);
    EXPECT_EQ(whole.parts[0].left, 72);
    delete r;
}

TEST_F(RowModel, RowsInWebFontsAsDrawnSplitWhereAWordWouldLandAQuarterPixelOff) {
    // "big" stands a pixel further right than "world" asks: one spacing
    // leaves a word a third of a pixel off, which a
    // screen font's row lets pass; a row in web fonts (whose words have
    // their printed widths) takes runs that put each word in place.
    struct placed {
        bool web;
        row_placement placement;
        size_t runs;
    };
    for (const placed& c :
         {placed{false, row_placement::as_drawn, 0}, placed{true, row_placement::whole_pixels, 0},
          placed{true, row_placement::as_drawn, 1}}) {
        TextRow* r = placed_row("hv-f1", {"Hello", "big", "world"}, {1.0, 0}, 72.125, 112.2);
        for (TextWord* w = r->words; w; w = next_in_row(r, w)) w->webFace = c.web ? 0 : -1;
        const row_model m = model_row(*r, 1.0, 0, 1.0, c.placement);
        ASSERT_EQ(m.parts.size(), 1u);
        size_t runs = 0;
        for (const row_span& s : m.parts[0].spans) runs += s.run_spacing.has_value();
        EXPECT_EQ(runs, c.runs) << c.web;
        if (c.runs) {
            // "big" a pixel further, then the run from "world" at none.
            ASSERT_TRUE(m.parts[0].word_spacing);
            EXPECT_NEAR(*m.parts[0].word_spacing, 1.0, 0.01);
            EXPECT_NEAR(*m.parts[0].spans[2].run_spacing, 0, 0.01);
        }
        delete r;
    }
}

}  // namespace
