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
              "Hello world<br></span>\n</div>\n");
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
    const row_model drawn = model_row(*r, 1.0, 0, 1.0, {}, row_placement::as_drawn);
    EXPECT_EQ(drawn.top, 103);
    ASSERT_EQ(drawn.parts.size(), 1u);
    EXPECT_DOUBLE_EQ(drawn.parts[0].left, 72.25);
    // The words still land on their places: no spacing to make up.
    EXPECT_FALSE(drawn.parts[0].word_spacing);
    EXPECT_EQ(written(drawn),
              "<div class=\"pos\" id=\"_72:103\" style=\"top:103;left:72.25px\">\n"
              "<span id=\"_12.0\" style=\" font-family:hv-f1; font-size:12.00px; color:#000000\">\n"
              "Hello world<br></span>\n</div>\n");
    const row_model whole = model_row(*r, 1.0, 0, 1.0);
    EXPECT_EQ(whole.top, 104);
    EXPECT_EQ(whole.parts[0].left, 72);
    delete r;
}

// A vertical row of "abcd" in 20-pixel half_em_font, set down (or up) a
// column from (x, y), each letter `step` pixels further along it. Without
// a PDF font the word's box is measured from its baseline: x - 19 .. x + 7.
TextRow* column_row(double x, double y, double step, const half_em_font& font) {
    auto* w = new TextWord(nullptr, x, y, 0, nullptr, 20);
    w->face = font_handle("hv-f1", false, false, &font);
    int k = 0;
    for (char32_t c : std::u32string(U"abcd")) w->addChar(nullptr, x, y + step * k++, 0, step, c);
    auto* r = new TextRow(w);
    r->buildText();
    return r;
}

TEST_F(RowModel, VerticalRowsPlacedAsDrawnAreColumnsWherePrinted) {
    // Sideways text stands on its baseline (x 200), the glyphs' tops to
    // the right reading down, to the left reading up: the column's centre
    // line is 6 pixels off (the middle of 0.95 em above, 0.35 below).
    struct {
        const char* name;
        double step;  // pixels from one letter to the next, down the page
        double top;   // where the column starts
        bool upward;
        double left;  // the centre line less half the shown size, 9.5
        const char* written_left;
    } cases[] = {{"down", 20, 300, false, 206 - 9.5, "196.50"},
                 {"up", -20, 220, true, 194 - 9.5, "184.50"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextRow* r = column_row(200, 300, c.step, font);
        // Shown at 19 pixels (a vertical word's 0.95), from page top 1000 on.
        const row_model m = model_row(*r, 1.0, 1000, 1.0, {}, row_placement::as_drawn);
        ASSERT_TRUE(m.column);
        EXPECT_DOUBLE_EQ(m.column->left, c.left);
        EXPECT_DOUBLE_EQ(m.column->top, c.top + 1000);
        EXPECT_DOUBLE_EQ(m.column->length, 80);
        EXPECT_FALSE(m.column->upright);  // no vertical font: sideways text
        EXPECT_EQ(m.column->upward, c.upward);
        // Four letters of 9.5 pixels sideways, spaced out to 80:
        // (80 - 38) / 4 / 19 em each.
        EXPECT_DOUBLE_EQ(m.base.letter_spacing, 0.553);
        const std::string turned = c.upward ? ";transform:rotate(180deg)" : "";
        const std::string top = std::to_string(int(c.top) + 1000);
        EXPECT_EQ(written(m), "<div class=\"pos\" id=\"_" + std::to_string(int(c.left)) + ":" +
                                  top + "\" style=\"top:" + top + ".00px;left:" + c.written_left +
                                  "px;writing-mode:vertical-rl;line-height:0" + turned +
                                  "\">\n<span id=\"_19.0\" style=\" font-family:hv-f1; "
                                  "font-size:19.00px; color:#000000; letter-spacing:0.553em; "
                                  "line-height:1\">\nabcd<br></span>\n</div>\n");
        // Rows on whole pixels (screen fonts) keep the bare text.
        const row_model bare = model_row(*r, 1.0, 1000, 1.0);
        EXPECT_FALSE(bare.column);
        EXPECT_EQ(written(bare), "abcd\n");
        delete r;
    }
}

TEST_F(RowModel, AColumnLeavesTheTextScaleOfTheRowsAfterIt) {
    // Measured as a horizontal row, the column's 80 pixels for four
    // half-em letters would set the factor the row after it starts from.
    TextRow* flat = row("hv-f1", 0);
    const std::string alone = dump_rows({flat}, nullptr, true);
    TextRow* after = row("hv-f1", 0);
    const std::string out = dump_rows({column_row(200, 300, 20, font), after}, nullptr, true);
    EXPECT_NE(out.find(alone), std::string::npos) << out;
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
        const row_model m = model_row(*r, 1.0, 0, 1.0, {}, c.placement);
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

TEST_F(RowModel, WebFontRunsTakeBackASpaceBetweenPiecesPrintedOverlapping) {
    // "A" is printed 2 pixels into "Hello" (a logo's letters kerned into
    // each other) while the row text has a space between them. Words in
    // web fonts are as wide as printed, so the run takes the whole space
    // and more back; "world" then stands where printed. A screen font's row
    // keeps half its space.
    for (const bool web : {true, false}) {
        TextRow* r = placed_row("hv-f1", {"Hello", "A", "world"}, {-8.0, 0}, 72.125, 112.2);
        for (TextWord* w = r->words; w; w = next_in_row(r, w)) w->webFace = web ? 0 : -1;
        const row_model m = model_row(*r, 1.0, 0, 1.0, {}, row_placement::as_drawn);
        ASSERT_EQ(m.parts.size(), 1u);
        if (web) {
            ASSERT_TRUE(m.parts[0].word_spacing);
            EXPECT_NEAR(*m.parts[0].word_spacing, -8.0, 0.01);
            ASSERT_TRUE(m.parts[0].spans[2].run_spacing);
            EXPECT_NEAR(*m.parts[0].spans[2].run_spacing, 0, 0.01);
        } else {
            // A run from "A" on, at the floor.
            ASSERT_TRUE(m.parts[0].spans[1].run_spacing);
            EXPECT_NEAR(*m.parts[0].spans[1].run_spacing, -3.0, 0.01);
        }
        delete r;
    }
}

}  // namespace

namespace {

// A typewriter stand-in: every code point 0.6 em wide, as the screen's
// Courier is, where the printed typewriter font is narrower.
class typewriter_font : public half_em_font {
public:
    double text_width(const char32_t*, size_t n, double em) const override { return n * em * 0.6; }
};

// A web font's face that joins "fi" into one ligature glyph half an em wide.
class ligature_font : public half_em_font {
public:
    double text_width(const char32_t* cps, size_t n, double em) const override {
        size_t glyphs = n;
        for (size_t i = 0; i + 1 < n; ++i)
            if (cps[i] == U'f' && cps[i + 1] == U'i') --glyphs, ++i;
        return static_cast<double>(glyphs) * em / 2;
    }
};

// Rows mixing fonts, every character printed 6 pixels wide at 12 pixels, a
// space 6 pixels: the half-em words land exactly, typewriter words measure
// 7.2 pixels a character.
class MixedRow : public ::testing::Test {
protected:
    struct piece {
        std::string text;
        bool typewriter = false;
        bool web = false;  // shown in a web font made from the document's own
        double printed = 6;
    };
    TextRow* row(const std::vector<piece>& pieces) {
        std::vector<word_spec> specs;
        for (const piece& p : pieces) specs.push_back({p.text});
        TextRow* r = make_row(specs, 100, 112);
        double x = r->xMin;
        r->edges.clear();
        size_t k = 0;
        for (TextWord* w = r->words; w; w = next_in_row(r, w), ++k) {
            const piece& p = pieces[k];
            w->face = p.typewriter ? font_handle("Courier New", false, false, &mono)
                                   : font_handle("hf1, Times", false, false, &half);
            w->webFace = p.web ? 0 : -1;
            if (w != r->words) x += 6;
            w->xMin = x;
            for (int i = 0; i < w->length; ++i) r->edges.push_back(w->edges[i] = x += p.printed);
            w->xMax = x;
            if (w != r->lastWord) r->edges.push_back(x + 6);
        }
        r->xMax = x;
        return r;
    }
    static std::string text_of(const row_span& s) {
        std::string t;
        for (const row_glyph& g : s.text) t += static_cast<char>(g.ch);
        return t;
    }
    pdf_width_getter measurer;
    pdf_uline_processor detector;
    half_em_font half;
    typewriter_font mono;
};

TEST_F(MixedRow, KernedWebWordsPlacedAsDrawnKeepTheirPrintedWidth) {
    // "AVA" printed 5 pixels a character (kerned), its face's advances 6:
    // placed as drawn, its span is narrowed to the printed width, so the
    // gap after it stays open; at whole pixels (screen fonts' placement)
    // nothing changes. A word whose face joins a ligature keeps it (a
    // browser drops ligatures under letter-spacing).
    struct kerned {
        std::string text;
        row_placement placement;
        bool ligatures;
        double letter_spacing;
    };
    for (const kerned& c : {kerned{"AVA", row_placement::as_drawn, false, -0.083},
                            kerned{"AVA", row_placement::whole_pixels, false, 0},
                            kerned{"fine", row_placement::as_drawn, true, 0}}) {
        ligature_font joined;
        TextRow* r = row({{"call", false, true}, {c.text, false, true, 5}, {"ends", false, true}});
        if (c.ligatures)
            r->words->nextWord->face = font_handle("hf1, Times", false, false, &joined);
        const row_model m = model_row(*r, 1.0, 0, 1.0, own_width_words(*r, true), c.placement);
        ASSERT_EQ(m.parts[0].spans.size(), 3u);
        EXPECT_DOUBLE_EQ(m.parts[0].spans[1].style.letter_spacing, c.letter_spacing) << c.text;
        EXPECT_EQ(m.parts[0].spans[0].style.letter_spacing, 0);
        delete r;
    }
}

TEST_F(MixedRow, StandInAmongWebWordsKeepsItsPrintedWidthAndTheSpacesAroundIt) {
    TextRow* r = row({{"call", false, true}, {"asn1", true}, {"ends", false, true}});
    const own_width_words own(*r, true);
    EXPECT_TRUE(own.rest_in_web_fonts());
    EXPECT_FALSE(own.contains(r->words));
    EXPECT_TRUE(own.contains(r->words->nextWord));

    const row_model m = model_row(*r, 1.0, 0, 1.0, own);
    ASSERT_EQ(m.parts.size(), 1u);
    const std::vector<row_span>& s = m.parts[0].spans;
    ASSERT_EQ(s.size(), 4u);
    // The space before the run goes on in the word before it, in its font.
    EXPECT_EQ(text_of(s[1]), " ");
    EXPECT_FALSE(s[1].opens);
    EXPECT_EQ(s[1].style.face, s[0].style.face);
    // 4 × 7.2 pixels shown, 24 printed: each character gives 1.2 pixels.
    EXPECT_EQ(text_of(s[2]), "asn1");
    EXPECT_DOUBLE_EQ(s[2].style.letter_spacing, -0.1);
    EXPECT_NEAR(s[2].letter_px, -1.2, 1e-9);
    EXPECT_EQ(s[3].style.letter_spacing, 0);
    // Every word lands where printed: nothing to spread over the spaces.
    EXPECT_FALSE(m.parts[0].word_spacing);
    for (const row_span& span : s) EXPECT_FALSE(span.run_spacing);

    // Written at the row's own sizes: the stand-in does not shrink it.
    double scale = 0;
    const std::string out = dump_rows({r}, &scale, true);
    EXPECT_EQ(scale, 1.0);
    EXPECT_NE(out.find(">\ncall <span style=\" font-family:Courier New; "
                       "letter-spacing:-0.100em\">asn1</span> ends<br></span>"),
              std::string::npos)
        << out;
}

TEST_F(MixedRow, ScreenFontsKeepTheRowScaleAndWriteNoLetterSpacing) {
    // The same row with the document's fonts not shown: nothing is fitted on
    // its own, and the wider stand-in makes the row's factor shrink.
    TextRow* r = row({{"call", false, true}, {"asn1", true}, {"ends", false, true}});
    EXPECT_FALSE(own_width_words(*r, false).contains(r->words->nextWord));
    double scale = 0;
    const std::string out = dump_rows({r}, &scale);
    EXPECT_LT(scale, 0.99);
    EXPECT_EQ(out.find("letter-spacing"), std::string::npos);
    EXPECT_NE(out.find("<span style=\" font-family:Courier New\"> asn1</span>"), std::string::npos)
        << out;
}

TEST_F(MixedRow, StandInsOnlyFitTheWordsInAnotherFamily) {
    // No web font: the row's base family takes the row's factor, the
    // typewriter words their own widths and no share in that factor.
    TextRow* r = row({{"Hello"}, {"asn1", true}, {"a", true}, {"world"}});
    const own_width_words own(*r, true);
    EXPECT_FALSE(own.rest_in_web_fonts());
    EXPECT_FALSE(own.contains(r->words));
    double scale = 0;
    const std::string out = dump_rows({r}, &scale, true);
    EXPECT_EQ(scale, 1.0);
    // Inside the run, the space is the typewriter's own, fitted with it.
    EXPECT_NE(out.find("Hello <span style=\" font-family:Courier New; letter-spacing:-0.100em\">"
                       "asn1</span><span style=\" font-family:Courier New; "
                       "letter-spacing:-0.100em\"> a</span> world"),
              std::string::npos)
        << out;
}

TEST_F(MixedRow, TheRowsFontIsTheFamilyMostOfItsTextIsIn) {
    // A typewriter label opens the row: the serif words after it are the
    // row's text and keep the row's factor; the label is fitted.
    TextRow* r = row({{"Note:", true}, {"Hello"}, {"world"}, {"again"}});
    const own_width_words own(*r, true);
    EXPECT_TRUE(own.contains(r->words));
    for (const TextWord* w = r->words->nextWord; w; w = next_in_row(r, w))
        EXPECT_FALSE(own.contains(w));
    double scale = 0;
    const std::string out = dump_rows({r}, &scale, true);
    EXPECT_EQ(scale, 1.0);
    EXPECT_NE(out.find("<span style=\" letter-spacing:-0.100em\">Note:</span><span style=\" "
                       "font-family:hf1, Times\"> Hello</span>"),
              std::string::npos)
        << out;
}

TEST_F(MixedRow, FittingIsBoundedWhereTheStandInShowsOtherGlyphs) {
    // Printed a pixel a character (a symbol font the stand-in lacks): the
    // word is squeezed to 0.6 of its shown width and no further.
    TextRow* r = row({{"call", false, true}, {"xy", true, false, 1}, {"ends", false, true}});
    const row_model m = model_row(*r, 1.0, 0, 1.0, own_width_words(*r, true));
    ASSERT_EQ(m.parts[0].spans.size(), 4u);
    EXPECT_NEAR(m.parts[0].spans[2].letter_px, -0.4 * 7.2, 0.006);
}

}  // namespace
