// Underline detection: thin lines right after their text on its baseline are
// recorded and kept out of the picture; other thin lines are painted late.
#include "draw_switches.h"
#include "draw_harness.h"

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
    {"stroke_on_baseline", "BT /F1 10 Tf 20 50 Td (Hello) Tj ET 1 w 20 50 m 80 50 l S", 1,
     false},
    // Middle of the rule 52.5 = 2.5 below the baseline: still an underline.
    {"fill_2_5_below", "BT /F1 10 Tf 20 50 Td (Hello) Tj ET 20 47 60 1 re f", 1, false},
    // Baseline 49.9: the same rule is 2.6 below, painted instead.
    {"fill_2_6_below", "BT /F1 10 Tf 20 50.1 Td (Hello) Tj ET 20 47 60 1 re f", 0, true},
    {"drawn_before_its_text", "20 47 60 1 re f BT /F1 10 Tf 20 50 Td (Hello) Tj ET", 0, true},
    {"drawn_twice", "BT /F1 10 Tf 20 50 Td (Hello) Tj ET 20 49 60 1 re f 20 49 60 1 re f", 1,
     false},
    // Four pixels high is never a candidate: painted at once.
    {"four_pixels_high", "BT /F1 10 Tf 20 50 Td (Hello) Tj ET 20 46 60 4 re f", 0, true},
    // Far to the right of the text, but on its baseline: still recorded.
    {"far_right_on_baseline", "BT /F1 10 Tf 5 50 Td (Hi) Tj ET 1 w 70 50 m 95 50 l S", 1,
     false},
};

INSTANTIATE_TEST_SUITE_P(Underline, UlineTest, ::testing::ValuesIn(kUlineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Underline, EntryAnswersCharacterQueries) {
    ScratchDir dir;
    pdf_uline_processor uline;
    TextReportingDev dev;
    ASSERT_TRUE(draw_helvetica_page(
        dev, dir,
        std::string(kPixelSpace) + "BT /F1 10 Tf 20 50 Td (Hello) Tj ET 1 w 20 50 m 80 50 l S"));
    ASSERT_EQ(uline.get_underlines().size(), 1u);
    const auto& e = uline.get_underlines()[0];
    EXPECT_DOUBLE_EQ(e.xmin, 20);
    EXPECT_DOUBLE_EQ(e.xmax, 80);
    EXPECT_DOUBLE_EQ(e.y, 50);
    EXPECT_TRUE(uline.is_underline(30, 50));
    EXPECT_TRUE(uline.is_underline(80.01, 50.05));
    EXPECT_FALSE(uline.is_underline(80.02, 50));
    EXPECT_FALSE(uline.is_underline(30, 50.1));
}

// The detector alone, driven as the device and text collection drive it.
TEST(Underline, PendingLineIsPaintedAtNextThinLineUnclipped) {
    ScratchDir dir;
    pdf_uline_processor uline;
    TextReportingDev dev;
    // A thin rule inside a clip that excludes it, then a second thin rule:
    // the first is painted when the second arrives, ignoring its clip.
    ASSERT_TRUE(draw_page(dev, dir,
                          std::string(kPixelSpace) +
                              "q 0 0 10 10 re W n 20 70 60 1 re f Q 20 20 60 1 re f"));
    EXPECT_GT(inked(20, 29, 80, 31), 0);   // first rule (device y 29..30)
    EXPECT_EQ(inked(20, 79, 80, 81), 0);   // second still pending
    EXPECT_TRUE(uline.has_pending_line());
    uline.flush();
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
                                        "BT /F1 10 Tf 20 50 Td (Hello) Tj ET 20 47 60 1 re f "
                                        "20 20 60 1 re f"));
    EXPECT_EQ(uline.get_underlines().size(), 1u);
    uline.flush();
    EXPECT_EQ(inked(0, 0, 100, 100), 0);
}

TEST(Underline, NoDetectorPaintsThinLinesAtOnce) {
    ScratchDir dir;
    ASSERT_FALSE(pdf_uline_processor::exists());
    PBMOutputDev dev(nullptr, "tmp");
    ASSERT_TRUE(draw_page(dev, dir, std::string(kPixelSpace) + "20 47 60 1 re f"));
    EXPECT_GT(inked(20, 52, 80, 54), 0);
}

}  // namespace
