// The styled HTML of rows: base style, word style differences, bullets,
// escaping, links, sub/superscripts and the row scale update.
#include <gtest/gtest.h>

#include <Link.h>
#include <Object.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <string>

#include "html/html_escape.h"
#include "html_test_rows.h"
#include "pdfr/pdf_uline_processor.h"
#include "html/row_spacing.h"
#include "html/text_scale.h"

namespace {

class HtmlDump : public ::testing::Test {
protected:
    pdf_width_getter measurer;
    pdf_uline_processor detector;
};

// Rows on baseline 112.2 in 12-pixel Arial: the browser puts that baseline
// 11 pixels (the font's ascent) below the line's top.
const std::string kDivAt72_101 = "<div class=\"pos\" id=\"_72:101\" style=\"top:101;left:72\">\n";
const std::string kPlainSpan =
    "<span id=\"_12.0\" style=\" font-family:Arial; font-size:12.0px; color:#000000\">\n";

TextRow* plain_row(const std::vector<word_spec>& words, TextChar first_char = 0) {
    TextRow* r = make_row(words, 72.3, 112.2);
    if (first_char) r->chars[0] = r->words->chars[0] = first_char;
    for (TextWord* w = r->words; w; w = w->nextWord) w->yMin = 100.8;
    r->yMin = 100.8;
    fit_row_to_estimate(r);
    return r;
}

// Moves word `from` and the words after it `dx` pixels along the row,
// keeping their widths, as wider or narrower gaps on the page would.
void shift_words_from(TextRow* r, TextWord* from, double dx) {
    bool moving = false;
    for (TextWord* w = r->words; w; w = (w == r->lastWord ? nullptr : w->nextWord)) {
        moving = moving || w == from;
        if (!moving) continue;
        w->xMin += dx;
        w->xMax += dx;
        for (int i = 0; i < w->length; ++i) w->edges[i] += dx;
    }
    r->xMax = r->lastWord->xMax;
    r->edges.clear();
    for (TextWord* w = r->words; w; w = (w == r->lastWord ? nullptr : w->nextWord)) {
        for (int i = 0; i < w->length; ++i) r->edges.push_back(w->edges[i]);
        if (w->gapAfter && w != r->lastWord) r->edges.push_back(w->nextWord->xMin);
    }
}

TEST_F(HtmlDump, TwoPlainWordsMakeOneDivWithOneSpan) {
    double scale = 0;
    std::string out = dump_rows({plain_row({{"Hello"}, {"world"}})}, &scale);
    EXPECT_EQ(out, kDivAt72_101 + kPlainSpan + "Hello world<br></span>\n</div>\n");
    EXPECT_DOUBLE_EQ(scale, 1.0);
}

TEST_F(HtmlDump, BoldFirstWordGivesBaseStyleWithWeight) {
    word_spec w{"Title"};
    w.bold = true;
    std::string out = dump_rows({plain_row({w})});
    EXPECT_EQ(out, kDivAt72_101 +
                       "<span id=\"_12.0\" style=\"font-weight:bold; font-family:Arial; "
                       "font-size:12.0px; color:#000000\">\nTitle<br></span>\n</div>\n");
}

struct style_case {
    const char* name;
    word_spec second;
    const char* inner;  // expected text between the first word and "</span>\n</div>"
};

class HtmlDumpStyles : public HtmlDump, public ::testing::WithParamInterface<style_case> {};

TEST_P(HtmlDumpStyles, SecondWordGetsOnlyItsDifferences) {
    std::string out = dump_rows({plain_row({{"first"}, GetParam().second})});
    EXPECT_EQ(out, kDivAt72_101 + kPlainSpan + "first" + GetParam().inner + "<br></span>\n</div>\n");
}

word_spec styled(const char* text, void (*f)(word_spec&)) {
    word_spec w{text};
    f(w);
    return w;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlDumpStyles,
    ::testing::Values(
        style_case{"Bold", styled("second", [](word_spec& w) { w.bold = true; }),
                   "<span style=\"font-weight:bold\"> second</span>"},
        style_case{"Italic", styled("second", [](word_spec& w) { w.italic = true; }),
                   "<span style=\"font-style:italic\"> second</span>"},
        // 0.05 larger: no span; 0.6 larger shows as 0.6 px more.
        style_case{"SizeWithinTenth", styled("second", [](word_spec& w) { w.size = 12.05; }),
                   " second"},
        style_case{"LargerSize", styled("second", [](word_spec& w) { w.size = 12.6; }),
                   "<span id=\"_12.6\" style=\" font-size:12.6px\"> second</span>"},
        style_case{"ColourOnly",
                   styled("second",
                          [](word_spec& w) {
                              w.color = TextColor{1, 0, 0};
                          }),
                   "<span style=\" color:#ff0000\"> second</span>"},
        style_case{"OtherFamilyAndBold",
                   styled("second",
                          [](word_spec& w) {
                              w.family = "Times New Roman";
                              w.bold = true;
                          }),
                   "<span style=\"font-weight:bold; font-family:Times New Roman\"> second</span>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HtmlDump, WordsWithoutASpaceInTheRowTextGetNone) {
    word_spec a{"ab"};
    a.gap_after = false;
    a.gap = 0;
    word_spec b{"cd"};
    b.italic = true;
    TextRow* r = plain_row({a, b});
    EXPECT_EQ(r->length, 4);
    EXPECT_EQ(dump_rows({r}), kDivAt72_101 + kPlainSpan +
                                  "ab<span style=\"font-style:italic\">cd</span><br></span>\n</div>\n");
}

TEST_F(HtmlDump, RaisedFirstWordGetsItsTagsAndTheNextWordGivesTheBaseStyle) {
    word_spec mark{"1"};
    mark.size = 7;
    TextRow* r = plain_row({mark, {"estimate"}});
    r->words->superscript = true;
    r->words->baseline -= 4.2;
    // The row's top follows the baseline word; the mark keeps its written
    // size and is shown 4.2 of its 7 pixels higher.
    const std::string out = dump_rows({r});
    EXPECT_EQ(out.rfind(kDivAt72_101, 0), 0u) << out;
    EXPECT_NE(
        out.find(">\n<span id=\"_7.0\" style=\" font-size:7.0px\"><sup style=\"font-size:100%;"
                 "vertical-align:baseline;position:relative;top:-0.600em\">1</sup></span> "
                 "estimate<br></span>\n</div>\n"),
        std::string::npos)
        << out;
}

TEST_F(HtmlDump, BulletRowBecomesListItemWithoutTheBullet) {
    TextRow* r = plain_row({{"x"}, {"item"}}, 0x2022);
    EXPECT_EQ(dump_rows({r}),
              kDivAt72_101 + kPlainSpan + "<li type=\"square\"> item<br></span>\n</div>\n");
}

TEST_F(HtmlDump, ControlTwoAfterABulletIsSkipped) {
    TextRow* r = plain_row({{"xyz"}});
    r->chars[0] = 0x00B7;
    r->chars[1] = 0x0002;
    EXPECT_EQ(dump_rows({r}), kDivAt72_101 + kPlainSpan + "<li type=\"square\">z<br></span>\n</div>\n");
}

// The browser draws its square marker where the bullet was and starts the
// text after it: the row's word-spacing counts the marker's width.
TEST_F(HtmlDump, BulletRowSpacingCountsTheListMarker) {
    TextRow* r = make_row({{"x"}, {"one"}, {"two"}}, 72, 112.2);
    r->chars[0] = r->words->chars[0] = 0x2022;
    fit_row_to_estimate(r);
    const font_handle arial = stand_in_font("Arial", false, false);
    const double marker = arial.list_marker_width(12);
    const double x_and_space = r->words->nextWord->xMin - 72;
    ASSERT_GT(marker - x_and_space, 2);
    const std::string out = dump_rows({r});
    // The marker is wider than the bullet and its space were: "one" starts
    // where the marker ends, past its place, and the space before "two" gives
    // back what it may, half its width.
    const double space = arial.space_width(12);
    char spacing[64];
    std::snprintf(spacing, sizeof spacing,
                  "<li type=\"square\"> one<span style=\"word-spacing:%.2fpx\"> two", -space / 2);
    EXPECT_NE(out.find(spacing), std::string::npos) << out;
}

TEST(HtmlDumpChar, EscapesMarkupAndWritesHighCharactersAsReferences) {
    struct {
        TextChar ch;
        const char* out;
    } cases[] = {{'<', "&lt;"},
                 {'>', "&gt;"},
                 {'&', "&amp;"},
                 {'"', "\""},
                 {'a', "a"},
                 {0xE9, "&#233;"},
                 {0x2022, "&#8226;"},
                 {128, "&#128;"},
                 {0xFFFF, "&#65535;"},
                 // Beyond 16 bits: one reference each, never cut.
                 {0x1F1EE, "&#127470;"},
                 {0x1D44E, "&#119886;"},
                 {0x10FFFF, "&#1114111;"},
                 // No HTML text can hold these: the replacement character.
                 {0xD83C, "&#65533;"},
                 {0x110000, "&#65533;"}};
    for (const auto& c : cases) {
        char* buf = nullptr;
        size_t len = 0;
        FILE* f = open_memstream(&buf, &len);
        TextPage::dumpChar(f, c.ch);
        std::fclose(f);
        EXPECT_EQ(std::string(buf, len), c.out) << static_cast<unsigned>(c.ch);
        std::free(buf);
    }
}

TEST_F(HtmlDump, TextThatLooksLikeAnEntityStaysText) {
    EXPECT_EQ(dump_rows({plain_row({{"&lt;b>"}})}),
              kDivAt72_101 + kPlainSpan + "&amp;lt;b&gt;<br></span>\n</div>\n");
}

std::unique_ptr<LinkAction> uri_action(const std::string& uri) {
    Object o(new GooString(uri));
    return std::make_unique<LinkURI>(&o, std::nullopt);
}

// A link over two rows gets an anchor in each row: an anchor left open across
// the row's div makes the browser pull the next row's text out of its span.
TEST_F(HtmlDump, LinkOverTwoRowsGetsAnAnchorClosedInEachRow) {
    auto link = uri_action("http://example.com/a?b=1&c=\"2\"");
    TextRow* r1 = plain_row({{"see"}, {"this"}});
    TextRow* r2 = make_row({{"link"}, {"here"}}, 72.3, 140.2);
    r1->lastWord->linkAction = link.get();
    r2->words->linkAction = link.get();
    std::string out = dump_rows({r1, r2});
    const std::string anchor = "<a href=\"http://example.com/a?b=1&amp;c=&quot;2&quot;\">";
    EXPECT_NE(out.find("see" + anchor + " this</a><br></span>\n</div>\n"), std::string::npos) << out;
    // Opened again by the second row's first word, closed before its unlinked word.
    EXPECT_NE(out.find(">\n" + anchor + "link</a> here<br></span>\n</div>\n"), std::string::npos)
        << out;
}

TEST_F(HtmlDump, AnchorInsideAStyledWordClosesBeforeItsSpan) {
    auto link = uri_action("https://example.com/");
    word_spec bold{"bold"};
    bold.bold = true;
    TextRow* r = plain_row({{"a"}, bold, {"c"}});
    r->words->nextWord->linkAction = link.get();
    std::string out = dump_rows({r});
    const size_t a = out.find("<a href=");
    ASSERT_NE(a, std::string::npos) << out;
    const size_t close_a = out.find("</a>", a);
    const size_t close_span = out.find("</span>", a);
    ASSERT_NE(close_a, std::string::npos) << out;
    EXPECT_LT(out.rfind("<span", a), a) << out;  // the anchor opens inside the word's span
    EXPECT_LT(close_a, close_span) << out;       // and closes before it
    EXPECT_LT(out.find("bold"), close_a) << out;
}

TEST_F(HtmlDump, ScriptLinksGetNoAnchor) {
    for (const char* uri : {"javascript:alert(1)", " JavaScript:alert(1)", "java\tscript:x",
                            "vbscript:x", "data:text/html,<script>x</script>"}) {
        auto link = uri_action(uri);
        TextRow* r = plain_row({{"click"}});
        r->words->linkAction = link.get();
        std::string out = dump_rows({r});
        EXPECT_EQ(out.find("<a"), std::string::npos) << uri << "\n" << out;
    }
}

TEST(HtmlEscape, UriSchemes) {
    EXPECT_TRUE(html_uri_is_safe("https://example.com/javascript:x"));
    EXPECT_TRUE(html_uri_is_safe("mailto:someone@example.com"));
    EXPECT_TRUE(html_uri_is_safe("page.html"));
    EXPECT_FALSE(html_uri_is_safe("JAVASCRIPT:x"));
    EXPECT_FALSE(html_uri_is_safe("\x01javascript:x"));
}

TEST(HtmlEscape, ScriptStringCannotEndStringOrBlock) {
    EXPECT_EQ(js_string_escape("C:\\docs\\a.pdf"), "C:\\\\docs\\\\a.pdf");
    EXPECT_EQ(js_string_escape("a\"</script><b>.pdf"), "a\\\"\\x3c/script>\\x3cb>.pdf");
    EXPECT_EQ(html_escape_text("<a&b>\".pdf"), "&lt;a&amp;b&gt;&quot;.pdf");
}

// Makes the detector hold an underline from x0 to x1 under text at baseline y.
void underline(pdf_uline_processor& d, double x0, double x1, double y) {
    d.set_text_xy(x0, x1, y, 12);
    device_point pts[2] = {{static_cast<int>(x0), static_cast<int>(y + 1)},
                     {static_cast<int>(x1), static_cast<int>(y + 1)}};
    ASSERT_TRUE(d.set_points(2, pts));
    d.process_line(nullptr);
    ASSERT_EQ(d.get_underlines().size(), 1u);
}

TEST_F(HtmlDump, UnderlinedCharactersGetOnePairOfTagsEach) {
    underline(detector, 72, 87, 112.2);
    std::string out = dump_rows({plain_row({{"ab"}, {"cd"}})});
    EXPECT_EQ(out, kDivAt72_101 + kPlainSpan + "<U>a</U><U>b</U> cd<br></span>\n</div>\n");
}

TEST_F(HtmlDump, NoUnderlineTagsInsideAnAnchor) {
    underline(detector, 72, 87, 112.2);
    auto link = uri_action("https://example.com/");
    TextRow* r = plain_row({{"ab"}, {"cd"}});
    r->words->linkAction = link.get();
    std::string out = dump_rows({r});
    EXPECT_EQ(out.find("<U>"), std::string::npos) << out;
    EXPECT_NE(out.find("<a href=\"https://example.com/\">ab</a> cd"), std::string::npos) << out;
}

// A word after "x" in 8-pixel type, marked by line building or standing off
// the row's baseline: its tag, shown where it is printed at its own size.
TEST_F(HtmlDump, WordsOffTheBaselineGetTheirTagsAndPrintedPlace) {
    const struct {
        const char* name;
        double shift;  // its baseline below the row's, page pixels
        bool superscript, subscript;
        const char* written;  // what follows "x"
    } cases[] = {
        {"marked superscript", -3.2, true, false,
         "<sup style=\"font-size:100%;vertical-align:baseline;position:relative;top:-0.400em\"> "
         "2</sup></span>"},
        {"marked subscript", 2, false, true,
         "<sub style=\"font-size:100%;vertical-align:baseline;position:relative;top:0.250em\"> "
         "2</sub></span>"},
        // Fragment joining marks a smaller word raised by less than half
        // its size a subscript: it stands above the baseline.
        {"marked subscript, raised", -2.4, false, true,
         "<sup style=\"[^\"]*top:-0.300em\"> 2</sup></span>"},
        // Line building may mark a smaller word on the baseline a subscript.
        {"marked on the baseline", 0, false, true,
         "<sub style=\"font-size:100%;vertical-align:baseline;position:relative\"> 2</sub>"},
        // An exponent or index set by moving the text matrix, taken into the
        // row as an ordinary word.
        {"raised in the row", -3.2, false, false, "<sup style=\"[^\"]*top:-0.400em\"> 2</sup>"},
        {"lowered in the row", 1.6, false, false, "<sub style=\"[^\"]*top:0.200em\"> 2</sub>"},
        // Within a twentieth of its size (0.4 pixel at 8): the row's baseline.
        {"a little off", 0.35, false, false, " 2</span><br></span>"},
    };
    for (const auto& c : cases) {
        word_spec two{"2"};
        two.size = 8;
        TextRow* r = plain_row({{"x"}, two});
        r->lastWord->baseline += c.shift;
        r->lastWord->superscript = c.superscript;
        r->lastWord->subscript = c.subscript;
        const std::string out = dump_rows({r});
        EXPECT_TRUE(std::regex_search(out, std::regex(std::string("x<span id=\"_8.0\" style=\" "
                                                                  "font-size:8.0px\">") +
                                                      c.written)))
            << c.name << "\n"
            << out;
        // The row stays where its baseline word puts it.
        EXPECT_EQ(out.rfind(kDivAt72_101, 0), 0u) << c.name << "\n" << out;
    }
}

// x with an exponent and an index printed one over the other: the index
// is drawn back by the exponent's width in the browser (Arial 8: "2" is 4.45
// pixels, 0.556 em), so it stands under the exponent, not after it; a
// script after a space, or one printed after the other, keeps its place.
TEST_F(HtmlDump, AnIndexUnderAnExponentIsDrawnBackUnderIt) {
    const struct {
        const char* name;
        bool stacked;  // the index starts where the exponent starts
        bool space;    // a space between them in the row text
        bool drawn_back;
    } cases[] = {
        {"stacked", true, false, true},
        {"after it", false, false, false},
        {"after a space", true, true, false},
    };
    for (const auto& c : cases) {
        word_spec x{"x"}, two{"2"}, n{"n"};
        x.gap_after = false;
        x.gap = 0;
        two.size = n.size = 8;
        two.gap_after = c.space;
        two.gap = 0;
        TextRow* r = plain_row({x, two, n});
        TextWord* exponent = r->words->nextWord;
        if (c.stacked) shift_words_from(r, r->lastWord, exponent->xMin - r->lastWord->xMin);
        exponent->baseline -= 3.2;
        r->lastWord->baseline += 2;
        const std::string out = dump_rows({r});
        const bool back =
            out.find(
                "<sub style=\"font-size:100%;vertical-align:baseline;position:"
                "relative;top:0.250em;margin-left:-0.556em\">n</sub>") != std::string::npos;
        EXPECT_EQ(back, c.drawn_back) << c.name << "\n" << out;
        EXPECT_EQ(out.find("margin-left") != std::string::npos, c.drawn_back) << c.name << "\n"
                                                                              << out;
    }
}

TEST_F(HtmlDump, RowTopPutsTheBrowsersBaselineOnTheRows) {
    struct {
        const char* name;
        std::vector<word_spec> words;
        double baseline;
        const char* div;
    } cases[] = {
        // Arial 12: ascent 10.86 -> 11 pixels above the baseline; left truncated.
        {"arial", {{"abc"}}, 50, "<div class=\"pos\" id=\"_10:39\" style=\"top:39;left:10\">\n"},
        // The top is rounded from the baseline, not from the box.
        {"rounded",
         {{"abc"}},
         50.6,
         "<div class=\"pos\" id=\"_10:40\" style=\"top:40;left:10\">\n"},
        // A larger word deepens the line: its ascent counts (Times 24: 21).
        {"larger word",
         {{"abc"}, {"Big", 24, false, false, "Times New Roman"}},
         50,
         "<div class=\"pos\" id=\"_10:29\" style=\"top:29;left:10\">\n"},
    };
    for (const auto& c : cases) {
        TextRow* r = make_row(c.words, 10.9, c.baseline);
        fit_row_to_estimate(r);
        std::string out = dump_rows({r});
        EXPECT_EQ(out.rfind(c.div, 0), 0u) << c.name << "\n" << out;
    }
}

// After the size is decided, a row whose text in the browser would end
// elsewhere than on the page gets the difference spread over its spaces.
TEST_F(HtmlDump, WordSpacingMakesTheLastWordEndWhereItEndsOnThePage) {
    struct {
        const char* name;
        double extra;  // pixels added to the fitted row's right end
        const char* spacing;
    } cases[] = {
        {"fitted", 0, ""},
        {"within half a pixel", 0.4, ""},
        {"justified wider", 3, "; word-spacing:1.50px"},
        {"narrower", -3, "; word-spacing:-1.50px"},
    };
    for (const auto& c : cases) {
        TextRow* r = make_row({{"one"}, {"two"}, {"three"}}, 72, 112.2);
        fit_row_to_estimate(r);
        // The last word moves; its characters keep their widths.
        TextWord* last = r->lastWord;
        for (int i = 0; i < last->length; ++i) last->edges[i] += c.extra;
        for (int i = r->length - last->length; i < r->length; ++i) r->edges[i] += c.extra;
        last->xMin += c.extra;
        last->xMax += c.extra;
        r->xMax += c.extra;
        r->edges[r->length - last->length - 1] += c.extra;  // the space before it
        std::string out = dump_rows({r});
        const std::string span =
            "<span id=\"_12.0\" style=\" font-family:Arial; font-size:12.0px; color:#000000" +
            std::string(c.spacing) + "\">\none two three<br></span>";
        EXPECT_NE(out.find(span), std::string::npos) << c.name << "\n" << out;
    }
    // One word: nothing to spread over.
    TextRow* r = make_row({{"single"}}, 72, 112.2);
    fit_row_to_estimate(r);
    r->xMax += 10;
    EXPECT_EQ(dump_rows({r}).find("word-spacing"), std::string::npos);
}

// Where one spacing for the whole row would leave a word more than 2 pixels
// from its printed place, the words from there on get a span with a spacing
// of their own; the row stays one div.
TEST_F(HtmlDump, UnevenWordGapsGiveRunsOfTheirOwnSpacing) {
    struct {
        const char* name;
        std::vector<double> extra;  // pixels each gap is wider on the page
        const char* text;
    } cases[] = {
        {"evenly wider",
         {1, 1, 1},
         "<span id=\"_12.0\" style=\" font-family:Arial; font-size:12.0px; color:#000000; "
         "word-spacing:1.00px\">\n"
         "one two three four<br></span>"},
        {"last gap wide",
         {0, 0, 8},
         "<span id=\"_12.0\" style=\" font-family:Arial; font-size:12.0px; color:#000000\">\n"
         "one two three<span style=\"word-spacing:8.00px\"> four</span><br></span>"},
    };
    for (const auto& c : cases) {
        TextRow* r = make_row({{"one"}, {"two"}, {"three"}, {"four"}}, 72, 112.2);
        fit_row_to_estimate(r);
        TextWord* w = r->words;
        for (double extra : c.extra) {
            w = w->nextWord;
            shift_words_from(r, w, extra);
        }
        EXPECT_EQ(dump_rows({r}), kDivAt72_101 + c.text + "\n</div>\n") << c.name;
    }
}

// The spacing runs: laid out as planned, every word lands within the drift
// allowed where a break can help, and a run starts only after a space.
TEST(SpacingRuns, PlanKeepsEveryWordInPlace) {
    // Words 20 pixels wide, one 5-pixel space apart in the browser; on the
    // page each gap is 5 plus the extra given.
    auto row = [](const std::vector<double>& extra_gaps, const std::vector<bool>& touching = {}) {
        std::vector<laid_out_word> words;
        double page = 100, layout = 0;
        int spaces = 0;
        for (size_t k = 0; k <= extra_gaps.size(); ++k) {
            if (k > 0) {
                const bool touch = k - 1 < touching.size() && touching[k - 1];
                page += touch ? extra_gaps[k - 1] : 5 + extra_gaps[k - 1];
                if (!touch) {
                    layout += 5;
                    ++spaces;
                }
            }
            words.push_back({page, page + 20, layout, layout + 20, spaces, spaces});
            page += 20;
            layout += 20;
        }
        return words;
    };
    // The spaces before words `at` written with the word before each.
    auto kept = [](std::vector<laid_out_word> words, const std::vector<size_t>& at) {
        for (size_t k : at)
            words[k].spaces_kept = words[k].spaces_to_start - words[k - 1].spaces_to_end;
        return words;
    };
    struct {
        const char* name;
        std::vector<laid_out_word> words;
        int runs;                   // 0: the usual single spacing is kept; -1: any number
        std::vector<size_t> stuck;  // words no break can place
    } cases[] = {
        {"evenly justified", row({3, 3, 3, 3, 3, 3}), 0, {}},
        {"small unevenness", row({1, 2, 1, 2, 1, 2}), 0, {}},
        // the wide gap's space starts a run of its own, the next one restores the spacing
        {"one wide gap in the middle", row({0, 0, 12, 0, 0}), 3, {}},
        {"gaps growing along the row", row({0, 1, 2, 3, 4, 5, 6}), 2, {}},
        {"strong wobble", row({4, -2, 5, -3, 6, -1, 4, -2, 5}), -1, {}},
        // words 1 and 2 touch in the browser but stand 9 pixels apart on the page
        {"no space between two words", row({0, 9, 0}, {false, true, false}), -1, {1, 2}},
        {"one word", row({}), 0, {}},
        // the space before word 5 is written with word 4: no run starts at
        // word 5 (unkept, one would), and words 0 to 5 share one spacing
        {"gaps growing, a space kept", kept(row({0, 1, 2, 3, 4, 5, 6}), {5}), -1, {2, 5}},
    };
    for (const auto& c : cases) {
        const double right = c.words.back().page_right;
        const std::vector<spacing_segment> plan =
            plan_spacing_segments(c.words, 100, right, 2.0, -50);
        if (c.runs >= 0) EXPECT_EQ(plan.size(), static_cast<size_t>(c.runs)) << c.name;
        if (plan.empty()) continue;
        EXPECT_EQ(plan[0].first, 0u) << c.name;
        // Lay the words out as the browser would with the planned spacings.
        double x = 100, pos = 0;
        int spaces = 0;
        size_t run = 0;
        for (size_t k = 0; k < c.words.size(); ++k) {
            const laid_out_word& w = c.words[k];
            if (run + 1 < plan.size() && plan[run + 1].first == k) {
                EXPECT_GT(w.spaces_to_start - w.spaces_kept, c.words[k - 1].spaces_to_end)
                    << c.name << " run at " << k;
                ++run;
            }
            x += (w.start - pos) + (w.spaces_to_start - spaces) * plan[run].word_spacing;
            const bool stuck = std::find(c.stuck.begin(), c.stuck.end(), k) != c.stuck.end();
            if (!stuck) EXPECT_NEAR(x, w.page_left, 2.0 + 1e-6) << c.name << " word " << k;
            x += w.end - w.start;
            pos = w.end;
            spaces = w.spaces_to_end;
        }
        EXPECT_NEAR(x, right, 2.0 + 1e-6) << c.name << ": the last word ends in place";
    }
    // A gap 10 pixels narrower than a space on the page: no run takes more
    // than the floor from a space, so the words stay apart.
    const std::vector<laid_out_word> narrow = row({0, 0, -10, 0});
    const std::vector<spacing_segment> plan =
        plan_spacing_segments(narrow, 100, narrow.back().page_right, 2.0, -2.5);
    EXPECT_FALSE(plan.empty());
    for (const spacing_segment& run : plan)
        EXPECT_GE(run.word_spacing, -2.5 - 1e-9) << "run at " << run.first;
}

// Two columns' lines joined into one row: the part after a gap wider than an
// em is written as a div of its own at its own left, so neither column's
// words are spread across the gutter.
TEST_F(HtmlDump, ARowAcrossAGutterIsWrittenInTwoParts) {
    TextRow* r = make_row({{"left"}, {"column"}, {"right"}, {"column"}}, 72, 112.2);
    fit_row_to_estimate(r);
    const int right_left = static_cast<int>(r->words->nextWord->nextWord->xMin);
    // Move the right column 30 pixels (2.5 em) away, keeping its text widths.
    const double shift = 30;
    for (TextWord* w = r->words->nextWord->nextWord; w; w = w->nextWord) {
        w->xMin += shift;
        w->xMax += shift;
        for (int i = 0; i < w->length; ++i) w->edges[i] += shift;
    }
    for (int i = 11; i < r->length; ++i) r->edges[i] += shift;  // from the space before "right"
    r->xMax += shift;
    const std::string out = dump_rows({r});
    const std::string second = "<div class=\"pos\" id=\"_" + std::to_string(right_left + 30) +
                               ":101\" style=\"top:101;left:" + std::to_string(right_left + 30) +
                               "\">\n" + kPlainSpan + " right column<br></span>\n</div>\n";
    EXPECT_EQ(out, kDivAt72_101 + kPlainSpan + "left column<br></span>\n</div>\n" + second);
}

TEST(HtmlRowScale, Examples) {
    // 200 pixels of row estimated at 250: 0.8 + 1.02 * 0.2^3.
    EXPECT_NEAR(text_scale_for_row(1.0, 200, 250, 20), 0.80816, 1e-9);
    // Short rows do not shrink below 0.71 + 1.02 * 0.29^3.
    EXPECT_NEAR(text_scale_for_row(1.0, 100, 200, 5), 0.73487678, 1e-9);
    // The same ratio on a long row.
    EXPECT_NEAR(text_scale_for_row(1.0, 100, 200, 10), 0.5 + 1.02 * 0.125, 1e-9);
    // Wider than estimated: the ratio itself.
    EXPECT_NEAR(text_scale_for_row(1.0, 300, 250, 20), 1.2, 1e-9);
    // Within half a pixel, or within 0.02 of the current value: unchanged.
    EXPECT_EQ(text_scale_for_row(0.9, 200.4, 200, 20), 0.9);
    EXPECT_EQ(text_scale_for_row(1.19, 300, 250, 20), 1.19);
    // Nothing measured: unchanged rather than infinite.
    EXPECT_EQ(text_scale_for_row(0.9, 200, 0, 20), 0.9);
}

TEST_F(HtmlDump, ScaleFactorStartsAtOneAndKeepsTheLastRowsValue) {
    double scale = 0.5;
    std::string out = dump_rows({plain_row({{"Hello"}, {"world"}})}, &scale);
    // Started at 1 for the page, and the fitted row leaves it there.
    EXPECT_DOUBLE_EQ(scale, 1.0);
    EXPECT_NE(out.find("font-size:12.0px"), std::string::npos);
}

}  // namespace
