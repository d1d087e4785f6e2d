// Vector drawing: fills, strokes, clips, curves and glyphs reach pageCanvas
// where the page puts them.
#include <cmath>

#include "tk/draw_switches.h"
#include "draw_harness.h"
#include "needs.h"

namespace {

// Pixels: content in kPixelSpace, so device (x, y) = user (x, 100 - y).
struct PaintCase {
    const char* name;
    const char* content;
    struct Probe {
        int x, y;
        uint32_t colour;
    } probes[4];
};

class PaintTest : public ::testing::TestWithParam<PaintCase> {};

TEST_P(PaintTest, PixelsAtKnownPlaces) {
    const PaintCase& c = GetParam();
    PixelPage page;
    ASSERT_TRUE(page.draw(c.content));
    ASSERT_EQ(pageCanvas.Width(), 100);
    ASSERT_EQ(pageCanvas.Height(), 100);
    for (const auto& p : c.probes) {
        if (p.x < 0) break;
        EXPECT_EQ(px(p.x, p.y), p.colour) << c.name << " at (" << p.x << "," << p.y << ")";
    }
}

const PaintCase kPaintCases[] = {
    // A 0.5-unit-high rule still shows: the fill gets a 1-pixel outline.
    {"thin_rule",
     "0 0 0 rg 10 50 80 0.5 re f",
     {{50, 50, kBlack}, {10, 50, kBlack}, {50, 45, kWhite}, {-1, 0, 0}}},
    {"ring_even_odd_keeps_hole",
     "0 0 1 rg 10 10 80 80 re 30 30 40 40 re f*",
     {{50, 50, kWhite}, {20, 50, kBlue}, {50, 80, kBlue}, {-1, 0, 0}}},
    {"ring_winding_same_direction_fills_hole",
     "0 0 1 rg 10 10 80 80 re 30 30 40 40 re f",
     {{50, 50, kBlue}, {20, 50, kBlue}, {95, 50, kWhite}, {-1, 0, 0}}},
    {"two_rects_one_fill",
     "1 0 0 rg 10 10 20 20 re 60 60 20 20 re f",
     {{20, 80, kRed}, {70, 30, kRed}, {50, 50, kWhite}, {-1, 0, 0}}},
    {"clip_of_two_rects_lets_both_through",
     "20 20 20 60 re 60 20 20 60 re W n 0 1 0 rg 0 0 100 100 re f",
     {{30, 50, kGreen}, {70, 50, kGreen}, {50, 50, kWhite}, {10, 50, kWhite}}},
    {"even_odd_clip_hole",
     "10 10 80 80 re 30 30 40 40 re W* n 0 1 0 rg 0 0 100 100 re f",
     {{20, 50, kGreen}, {50, 50, kWhite}, {5, 5, kWhite}, {-1, 0, 0}}},
    {"clip_restored_by_Q",
     "q 0 0 10 10 re W n Q 0 0 1 rg 40 40 20 20 re f",
     {{50, 50, kBlue}, {-1, 0, 0}}},
    {"zero_width_line_is_one_pixel",
     "0 w 0 0 0 RG 10 50 m 90 50 l S",
     {{50, 50, kBlack}, {50, 48, kWhite}, {50, 52, kWhite}, {-1, 0, 0}}},
    {"wide_line",
     "6 w 1 0 0 RG 10 50 m 90 50 l S",
     {{50, 48, kRed}, {50, 52, kRed}, {50, 44, kWhite}, {-1, 0, 0}}},
    // Far-away points are pulled in: the visible part still paints.
    {"huge_shape_clamped",
     "0 0 1 rg -100000 -100000 200000 200000 re f",
     {{1, 1, kBlue}, {50, 50, kBlue}, {98, 98, kBlue}, {-1, 0, 0}}},
    {"circle_from_curves",
     "1 0 0 rg 50 90 m 72 90 90 72 90 50 c 90 28 72 10 50 10 c 28 10 10 28 10 50 c "
     "10 72 28 90 50 90 c f",
     {{50, 50, kRed}, {50, 12, kRed}, {14, 14, kWhite}, {86, 86, kWhite}}},
    // Components become trunc(c * 65535) >> 8: 0.5 gives 127.
    {"grey_colour",
     "0.5 g 10 60 30 30 re f 0.5 0 1 RG 4 w 60 75 m 90 75 l S",
     {{20, 20, 0x7F7F7F}, {70, 25, 0xFF007F}, {-1, 0, 0}}},
};

INSTANTIATE_TEST_SUITE_P(Drawing, PaintTest, ::testing::ValuesIn(kPaintCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Row 50 between x0 and x1: number of painted pixels and of gaps.
void scan_row(int y, int x0, int x1, int& painted, int& gaps) {
    painted = gaps = 0;
    bool inGap = false;
    for (int x = x0; x < x1; ++x) {
        const bool ink = px(x, y) != kWhite;
        painted += ink;
        if (!ink && !inGap) ++gaps;
        inGap = !ink;
    }
}

TEST(Drawing, DashedLineHasGapsSolidLineHasNone) {
    PixelPage page;
    ASSERT_TRUE(page.draw("2 w [6 6] 0 d 10 30 m 90 30 l S [] 0 d 10 70 m 90 70 l S"));
    int painted, gaps;
    scan_row(70, 12, 88, painted, gaps);  // dashed one (device y 70)
    EXPECT_GT(painted, 10);
    EXPECT_GT(gaps, 0);
    scan_row(30, 12, 88, painted, gaps);  // solid one
    EXPECT_EQ(gaps, 0);
}

TEST(Drawing, StartPageGivesWhitePageOfPageSize) {
    ScratchDir dir;
    PBMOutputDev dev(nullptr, "tmp");
    MiniPdf pdf;
    auto& page = pdf.add_page("0 0 1 rg 0 0 612 792 re f");
    page.width = 612;  // 850 x 1100 pixels
    page.height = 792;
    auto& second = pdf.add_page("");  // the second page starts white again
    second.width = 144;
    second.height = 72;
    const std::string path = write_pdf(pdf, dir, "two.pdf");
    ASSERT_TRUE(run_device(dev, path, 1));
    EXPECT_EQ(pageCanvas.Width(), 850);
    EXPECT_EQ(pageCanvas.Height(), 1100);
    EXPECT_EQ(px(400, 500), kBlue);
    ASSERT_TRUE(run_device(dev, path, 2));
    EXPECT_EQ(pageCanvas.Width(), 200);
    EXPECT_EQ(pageCanvas.Height(), 100);
    EXPECT_EQ(inked(0, 0, 200, 100), 0);
}

TEST(Drawing, DrawingOffPaintsNoPathsAndIgnoresClips) {
    SwitchGuard guard;
    draw_graphics = false;
    PixelPage page;
    const int img = page.pdf.add_rgb_image(1, 1, std::string("\xFF\x00\x00", 3));
    // The clip would hide the picture; with drawing off it is ignored.
    ASSERT_TRUE(
        page.draw("0 0 1 rg 10 10 30 30 re f 4 w 10 80 m 90 80 l S "
                  "0 0 5 5 re W n 40 0 0 40 50 50 cm /Im1 Do",
                  image_resources(img)));
    EXPECT_EQ(px(25, 75), kWhite);
    EXPECT_EQ(px(30, 20), kWhite);
    EXPECT_EQ(px(70, 30), kRed);
}

TEST(Glyphs, FaceNameRules) {
    struct Case {
        const char* font;
        const char* face;
        bool bold, italic;
    } cases[] = {
        {"ABCDEF+Arial,BoldItalic", "Arial", true, true},
        {"Arial-BoldMT", "Arial", true, false},
        {"TimesNewRoman,Italic", "TimesNewRoman", false, true},
        {"Helvetica-Oblique", "Helvetica-Oblique", false, false},
        {"Arial-Black", "Arial", true, false},
        {"STSong-Light", "SimSun", false, false},
        {"XYZ+STHeiti-Regular", "SimHei", false, false},
        {"Courier", "Courier", false, false},
    };
    for (const Case& c : cases) {
        std::string face = c.font;
        bool bold = false, italic = false;
        XOutputDev::faceFromFontName(face, bold, italic);
        EXPECT_EQ(face, c.face) << c.font;
        EXPECT_EQ(bold, c.bold) << c.font;
        EXPECT_EQ(italic, c.italic) << c.font;
    }
}

TEST(Glyphs, InvisibleRenderModesPaintNothing) {
    {
        // The canvas must be able to paint text at all for this to say anything.
        pageCanvas.Clear();
        pageCanvas.Create(100, 100, 24);
        pageCanvas.FillRect(kWhite);
        const uint16_t hh[2] = {'H', 'H'};
        pageCanvas.DrawString(10, 50, hh, 2, "Helvetica", 0, 30, false, false, 0, 0, 0, 0, false);
        if (inked(0, 0, 100, 100) == 0)
            SKIP_FOR_MISSING("canvas paints no text (no font for Helvetica)");
    }
    const struct {
        const char* mode;
        bool paints;
    } cases[] = {{"0", true}, {"3", false}, {"7", false}};
    for (const auto& c : cases) {
        PixelPage page;  // every glyph comes here directly
        const int font = page.pdf.add_standard_font("Helvetica");
        ASSERT_TRUE(page.draw(std::string("BT /F1 30 Tf ") + c.mode + " Tr 10 40 Td (HH) Tj ET",
                              font_resources(font)));
        EXPECT_EQ(inked(0, 0, 100, 100) > 0, c.paints) << "Tr " << c.mode;
    }
}

// Sees which glyphs the PointText/Vertical rule applies to.
class MarkedContentProbe : public PBMOutputDev {
public:
    MarkedContentProbe() : PBMOutputDev(nullptr, "tmp") {}
    std::string verdicts;
    void drawChar(GfxState*, double, double, double, double, double, double, CharCode, int,
                  const Unicode* u, int uLen) override {
        verdicts += insideVerticalPointText() ? 'V' : 'h';
    }
};

TEST(Glyphs, PointTextVerticalMarkedContent) {
    ScratchDir dir;
    MarkedContentProbe dev;
    MiniPdf pdf;
    const int font = pdf.add_standard_font("Helvetica");
    const std::string content =
        "BT /F1 10 Tf 10 10 Td (a) Tj ET "
        "/PointText << /Vertical true >> BDC BT /F1 10 Tf 10 20 Td (b) Tj ET "
        "/Span << /Lang (en) >> BDC BT /F1 10 Tf 10 30 Td (c) Tj ET EMC EMC "
        "/PointText << /Vertical false >> BDC BT /F1 10 Tf 10 40 Td (d) Tj ET EMC "
        "/PointText BMC BT /F1 10 Tf 10 50 Td (e) Tj ET EMC "
        "/Span << /Vertical true >> BDC BT /F1 10 Tf 10 60 Td (f) Tj ET EMC "
        "BT /F1 10 Tf 10 70 Td (g) Tj ET";
    ASSERT_TRUE(draw_page(dev, dir, content, font_resources(font), &pdf));
    EXPECT_EQ(dev.verdicts, "hVVhhhh");
}

TEST(Glyphs, WinCharSetOfType0Descendant) {
    const struct {
        const char* entry;
        int charSet;
    } cases[] = {{"/WinCharSet 128", 128}, {"", 1}};
    for (const auto& c : cases) {
        PixelPage page;
        const int desc = page.pdf.add_object(
            std::string("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /MSGothic "
                        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> "
                        "/DW 1000 ") +
            c.entry + " >>");
        const int font = page.pdf.add_object(
            "<< /Type /Font /Subtype /Type0 /BaseFont /MSGothic /Encoding /Identity-V "
            "/DescendantFonts [" +
            std::to_string(desc) + " 0 R] >>");
        pageCanvas.charSet = -1;
        ASSERT_TRUE(page.draw("BT /F1 20 Tf 50 80 Td <0041> Tj ET", font_resources(font)));
        EXPECT_EQ(pageCanvas.charSet, c.charSet) << c.entry;
    }
}

// Curve flattening on its own: a curve whose control points sit at its
// chord's middle is one segment, a round one at most 64, and the end point
// is always the last point.
class FlattenProbe : public PBMOutputDev {
public:
    FlattenProbe() : PBMOutputDev(nullptr, "tmp") {}
    std::vector<XPoint> flatten(double x0, double y0, double x1, double y1, double x2, double y2,
                                double x3, double y3, int flat) {
        flatness = flat;
        std::vector<XPoint> pts;
        flattenCurve(pts, x0, y0, x1, y1, x2, y2, x3, y3);
        return pts;
    }
};

TEST(Drawing, FlattenCurve) {
    FlattenProbe dev;
    // Both control points within 1 pixel of the chord's middle (15, 0).
    auto nearlyStraight = dev.flatten(0, 0, 14.5, 0.5, 15.5, -0.5, 30, 0, 1);
    ASSERT_EQ(nearlyStraight.size(), 1u);
    EXPECT_EQ(nearlyStraight[0].x, 30);
    EXPECT_EQ(nearlyStraight[0].y, 0);
    auto round = dev.flatten(0, 0, 0, 500, 500, 500, 500, 0, 0);
    EXPECT_GT(round.size(), 8u);
    EXPECT_LE(round.size(), 64u);
    EXPECT_EQ(round.back().x, 500);
    EXPECT_EQ(round.back().y, 0);
    // A coarser flatness gives fewer points.
    EXPECT_LT(dev.flatten(0, 0, 0, 500, 500, 500, 500, 0, 10).size(), round.size());
}

}  // namespace
