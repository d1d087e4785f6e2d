// Underline detection: thin lines right after their text on its baseline are
// recorded and kept out of the picture; other thin lines are painted late.
#include <regex>

#include "draw_harness.h"
#include "tk/draw_switches.h"
#include "jpeg_read.h"
#include "run_program.h"
#include "test_files.h"

using namespace test_support;

namespace {

struct UlineCase {
    const char* name;
    const char* content;  // in kPixelSpace, Helvetica as /F1
    int entries;          // underlines recorded
    bool painted;         // rule visible after the end of the page
};

class UlineTest : public ::testing::TestWithParam<UlineCase> {};

// Text "Hello" on a baseline at device y 50 (or 49.9), x from 20.
TEST_P(UlineTest, Outcome) {
    const UlineCase& c = GetParam();
    ScratchDir dir;
    pdf_uline_processor uline;
    TextReportingDev dev;
    ASSERT_TRUE(draw_helvetica_page(dev, dir, std::string(kPixelSpace) + c.content));
    EXPECT_EQ(int(uline.get_underlines().size()), c.entries) << c.name;
    uline.flush();
    EXPECT_EQ(inked(0, 45, 100, 56) > 0, c.painted) << c.name;
    EXPECT_TRUE(uline.get_underlines().empty());
}

const UlineCase kUlineCases[] = {
    // "Hello" at 10 px spans x 20 to 42.8; the rules lie under it.
    {"stroke_on_baseline", "BT /F1 10 Tf 20 50 Td (Hello) Tj ET 1 w 20 50 m 43 50 l S", 1, false},
    // Middle of the rule 52.5 = 2.5 below the baseline: still an underline.
    {"fill_2_5_below", "BT /F1 10 Tf 20 50 Td (Hello) Tj ET 20 47 23 1 re f", 1, false},
    // Baseline 49.9: the same rule is 2.6 below, painted instead.
    {"fill_2_6_below", "BT /F1 10 Tf 20 50.1 Td (Hello) Tj ET 20 47 23 1 re f", 0, true},
    {"drawn_before_its_text", "20 47 23 1 re f BT /F1 10 Tf 20 50 Td (Hello) Tj ET", 0, true},
    {"drawn_twice", "BT /F1 10 Tf 20 50 Td (Hello) Tj ET 20 49 23 1 re f 20 49 23 1 re f", 1,
     false},
    // Four pixels high is never a candidate: painted at once.
    {"four_pixels_high", "BT /F1 10 Tf 20 50 Td (Hello) Tj ET 20 46 23 4 re f", 0, true},
    // Far to the right of the text, on its baseline: not under the text.
    {"far_right_on_baseline", "BT /F1 10 Tf 5 50 Td (Hi) Tj ET 1 w 70 50 m 95 50 l S", 0, true},
    // Reaching past the text's end by 3.2 px (within 0.35 of the size), then
    // by 4.2 px (more than a space).
    {"within_a_space_past_the_end", "BT /F1 10 Tf 20 50 Td (Hello) Tj ET 1 w 20 50 m 46 50 l S", 1,
     false},
    {"past_the_end", "BT /F1 10 Tf 20 50 Td (Hello) Tj ET 1 w 20 50 m 47 50 l S", 0, true},
};

INSTANTIATE_TEST_SUITE_P(Underline, UlineTest, ::testing::ValuesIn(kUlineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Underline, EntryAnswersCharacterQueries) {
    ScratchDir dir;
    pdf_uline_processor uline;
    TextReportingDev dev;
    ASSERT_TRUE(draw_helvetica_page(
        dev, dir,
        std::string(kPixelSpace) + "BT /F1 10 Tf 20 50 Td (Hello) Tj ET 1 w 20 50 m 43 50 l S"));
    ASSERT_EQ(uline.get_underlines().size(), 1u);
    const auto& e = uline.get_underlines()[0];
    EXPECT_DOUBLE_EQ(e.xmin, 20);
    EXPECT_DOUBLE_EQ(e.xmax, 43);
    EXPECT_DOUBLE_EQ(e.y, 50);
    EXPECT_TRUE(uline.is_underline(30, 50));
    EXPECT_TRUE(uline.is_underline(43.01, 50.05));
    EXPECT_FALSE(uline.is_underline(43.02, 50));
    EXPECT_FALSE(uline.is_underline(30, 50.1));
}

// The detector alone, driven as the device and text collection drive it.
TEST(Underline, PendingLineIsPaintedAtNextThinLineUnclipped) {
    ScratchDir dir;
    pdf_uline_processor uline;
    TextReportingDev dev;
    // A thin rule inside a clip that excludes it, then a second thin rule:
    // the first is painted when the second arrives, ignoring its clip; the
    // second when the page's drawing ends.
    ASSERT_TRUE(draw_page(
        dev, dir,
        std::string(kPixelSpace) + "q 0 0 10 10 re W n 20 70 60 1 re f Q 20 20 60 1 re f"));
    EXPECT_GT(inked(20, 29, 80, 31), 0);  // first rule (device y 29..30)
    EXPECT_GT(inked(20, 79, 80, 81), 0);
    EXPECT_FALSE(uline.has_pending_line());
}

TEST(Underline, DrawingOffStillFindsUnderlinesAndPaintsNothing) {
    SwitchGuard guard;
    draw_graphics = false;
    ScratchDir dir;
    pdf_uline_processor uline;
    TextReportingDev dev;
    ASSERT_TRUE(draw_helvetica_page(dev, dir,
                                    std::string(kPixelSpace) +
                                        "BT /F1 10 Tf 20 50 Td (Hello) Tj ET 20 47 23 1 re f "
                                        "20 20 60 1 re f"));
    EXPECT_EQ(uline.get_underlines().size(), 1u);
    uline.flush();
    EXPECT_EQ(inked(0, 0, 100, 100), 0);
}

// Whole runs of halvane over one-page fixtures: is the thin line in the page
// picture, and which characters does the HTML write inside <U></U>? The page
// is 300 x 100 pixels; content is in pixel units, y up (device y = 100 - y).
// Helvetica 20 px "Hello World" at x 50 spans Hello 50..95.6, the space to
// 101.1, World to 153.3; its baseline is device y 50, the lines lie at 51.
struct UlineFixtureCase {
    const char* name;
    const char* content;
    int line_x0, line_x1;    // where the line lies (device x), for the picture check
    bool painted;            // line visible in page_001.jpg
    const char* underlined;  // characters written inside <U>, in order
};

class UlineFixtureTest : public ::testing::TestWithParam<UlineFixtureCase> {};

// The characters of `html` between <U> and </U>, in order.
std::string underlined_chars(const std::string& html) {
    static const std::regex tagged("<U>([^<]*)</U>");
    std::string out;
    for (std::sregex_iterator it(html.begin(), html.end(), tagged), end; it != end; ++it)
        out += (*it)[1].str();
    return out;
}

TEST_P(UlineFixtureTest, PictureAndTags) {
    const UlineFixtureCase& c = GetParam();
    ScratchDir dir;
    MiniPdf pdf;
    const int font = pdf.add_standard_font("Helvetica");
    auto& page = pdf.add_page(std::string(kPixelSpace) + c.content, font_resources(font));
    page.width = 216;
    page.height = 72;
    const std::string src = write_pdf(pdf, dir, "uline.pdf");
    const std::string dest = dir.file("out");
    std::string out;
    ASSERT_EQ(run_halvane("--dest=\"" + dest + "\" --src=\"" + src + "\"", out), 0) << out;

    rgb_picture img;
    ASSERT_TRUE(read_jpeg(dest + "/page_001.jpg", img));
    ASSERT_EQ(img.width, 300);
    int dark = 0;  // text is never in the picture: anything dark is the line
    for (int y = 48; y < 55; ++y)
        for (int x = c.line_x0; x < c.line_x1; ++x)
            if ((img.rgb(x, y) & 0xFF) < 128) ++dark;
    EXPECT_EQ(dark > (c.line_x1 - c.line_x0) / 2, c.painted) << c.name << ": " << dark;
    EXPECT_EQ(underlined_chars(read_file(dest + "/page_001.html")), c.underlined) << c.name;
}

#define HELLO "BT /F1 20 Tf 50 50 Td (Hello World) Tj ET "
const UlineFixtureCase kUlineFixtures[] = {
    {"word", HELLO "1 w 50 49 m 95.5 49 l S", 50, 95, false, "Hello"},
    {"whole_line", HELLO "1 w 50 49 m 153.3 49 l S", 50, 153, false, "Hello World"},
    // The underline of a word and the space after it reaches one space past.
    {"word_and_its_space", HELLO "1 w 50 49 m 101 49 l S", 50, 101, false, "Hello "},
    // Kerned apart by a TJ gap: still one run, one underline.
    {"kerned_words", "BT /F1 20 Tf 50 50 Td [(Hello) -600 (World)] TJ ET 1 w 50 49 m 160 49 l S",
     50, 160, false, "Hello World"},
    {"thin_filled_rectangle", HELLO "50 48.2 45.5 1.5 re f", 50, 95, false, "Hello"},
    {"dashed", HELLO "[4 2] 0 d 1 w 50 49 m 153.3 49 l S", 50, 153, false, "Hello World"},
    // A caption above a table rule three times its width.
    {"caption_above_wide_rule", "BT /F1 20 Tf 100 50 Td (Table 1) Tj ET 1 w 30 49 m 270 49 l S", 30,
     270, true, ""},
    {"rule_from_text_far_right", HELLO "1 w 50 49 m 290 49 l S", 50, 290, true, ""},
    {"rule_left_of_text", "BT /F1 20 Tf 150 50 Td (Hello) Tj ET 1 w 10 49 m 140 49 l S", 10, 140,
     true, ""},
    // A label standing over the left end of a long signature line.
    {"signature_line", "BT /F1 20 Tf 40 50 Td (Name) Tj ET 1 w 30 48 m 280 48 l S", 30, 280, true,
     ""},
    // Labels first, then the fields between and after them.
    {"form_fields",
     "BT /F1 20 Tf 10 50 Td (Name:) Tj 150 0 Td (Date:) Tj ET "
     "1 w 75 49 m 150 49 l S 215 49 m 290 49 l S",
     75, 150, true, ""},
};
#undef HELLO

INSTANTIATE_TEST_SUITE_P(Underline, UlineFixtureTest, ::testing::ValuesIn(kUlineFixtures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Underline, NoDetectorPaintsThinLinesAtOnce) {
    ScratchDir dir;
    ASSERT_FALSE(pdf_uline_processor::exists());
    page_picture_device dev;
    ASSERT_TRUE(draw_page(dev, dir, std::string(kPixelSpace) + "20 47 60 1 re f"));
    EXPECT_GT(inked(20, 52, 80, 54), 0);
}

}  // namespace
