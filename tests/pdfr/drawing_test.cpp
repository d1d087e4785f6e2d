// The drawing device: what it draws is what pdftoppm draws (paths, clips,
// pictures and their masks, transparency, blend modes, shadings, glyphs), a
// white page of the page's size each page, the switches that leave drawings
// or pictures out, and text handed on only as a clip.
#include <cstdio>
#include <functional>
#include <ostream>

#include "corpus.h"
#include "draw_harness.h"
#include "needs.h"
#include "run_program.h"
#include "tk/draw_switches.h"

namespace {

// pdftoppm's picture of page 1 of `pdf` at 100 dpi, as 0x00BBGGRR pixels.
bool pdftoppm_pixels(const std::string& pdf, const ScratchDir& dir, int& w, int& h,
                     std::vector<uint32_t>& out) {
    int status = -1;
    test_support::run_command(
        "pdftoppm -r 100 -singlefile \"" + pdf + "\" \"" + dir.file("ref") + "\"", &status);
    FILE* f = std::fopen(dir.file("ref.ppm").c_str(), "rb");
    if (status != 0 || !f) return false;
    int maxv = 0;
    const bool ok = std::fscanf(f, "P6 %d %d %d", &w, &h, &maxv) == 3 && maxv == 255;
    std::fgetc(f);
    std::vector<unsigned char> rgb(size_t(w) * h * 3);
    const bool full = ok && std::fread(rgb.data(), 1, rgb.size(), f) == rgb.size();
    std::fclose(f);
    out.clear();
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        out.push_back(rgb[i] | uint32_t(rgb[i + 1]) << 8 | uint32_t(rgb[i + 2]) << 16);
    return full;
}

// A page in kPixelSpace; `resources` adds the objects it needs to the PDF
// and returns the page's resource entries.
struct PrintCase {
    const char* name;
    const char* content;
    std::function<std::string(MiniPdf&)> resources;
};

// Names the case in test listings (its content is a function and text).
void PrintTo(const PrintCase& c, std::ostream* os) { *os << c.name; }

std::string no_resources(MiniPdf&) { return ""; }

std::string half_opacity(MiniPdf& pdf) {
    const int gs = pdf.add_object("<< /Type /ExtGState /ca 0.5 /CA 0.5 >>");
    const int multiply = pdf.add_object("<< /Type /ExtGState /BM /Multiply >>");
    return "/ExtGState << /Half " + std::to_string(gs) + " 0 R /Mul " + std::to_string(multiply) +
           " 0 R >>";
}

// 2 x 2 RGB image, top row red green, bottom row blue black.
std::string quad_image(MiniPdf& pdf) {
    return image_resources(
        pdf.add_rgb_image(2, 2, std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\x00\x00\x00", 12)));
}

std::string soft_masked_image(MiniPdf& pdf) {
    const int mask = pdf.add_stream(
        "/Type /XObject /Subtype /Image /Width 4 /Height 1 /ColorSpace /DeviceGray "
        "/BitsPerComponent 8",
        std::string("\x00\x50\xA0\xFF", 4));
    return image_resources(pdf.add_rgb_image(
        2, 1, std::string("\xFF\x00\x00\x00\xFF\x00", 6), "/SMask " + std::to_string(mask) + " 0 R"));
}

std::string stencil_mask(MiniPdf& pdf) {
    return image_resources(pdf.add_stream(
        "/Type /XObject /Subtype /Image /Width 8 /Height 2 /ImageMask true /BitsPerComponent 1",
        std::string("\x0F\xF0", 2)));
}

std::string explicitly_masked_image(MiniPdf& pdf) {
    const int mask = pdf.add_stream(
        "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ImageMask true /BitsPerComponent 1",
        std::string("\x80", 1));
    return image_resources(pdf.add_rgb_image(
        2, 1, std::string("\xFF\x00\x00\x00\xFF\x00", 6), "/Mask " + std::to_string(mask) + " 0 R"));
}

std::string colour_key_image(MiniPdf& pdf) {
    return image_resources(pdf.add_stream(
        "/Type /XObject /Subtype /Image /Width 4 /Height 1 /ColorSpace /DeviceGray "
        "/BitsPerComponent 8 /Mask [0 10]",
        std::string("\x00\x05\x0A\xC8", 4)));
}

std::string axial_shading(MiniPdf& pdf) {
    const int sh = pdf.add_object(
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [10 0 90 0] /Extend [true true] "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>");
    return "/Shading << /Sh1 " + std::to_string(sh) + " 0 R >>";
}

// A knockout group of two overlapping half-transparent squares.
std::string knockout_group(MiniPdf& pdf) {
    const int gs = pdf.add_object("<< /Type /ExtGState /ca 0.5 >>");
    const int form = pdf.add_stream(
        "/Type /XObject /Subtype /Form /BBox [0 0 100 100] "
        "/Group << /S /Transparency /I true /K true >> /Resources << /ExtGState << /H " +
            std::to_string(gs) + " 0 R >> >>",
        "/H gs 1 0 0 rg 10 10 50 50 re f 0 0 1 rg 40 40 50 50 re f");
    return "/XObject << /Fm1 " + std::to_string(form) + " 0 R >>";
}

std::string helvetica(MiniPdf& pdf) { return font_resources(pdf.add_standard_font("Helvetica")); }

std::string helvetica_and_courier(MiniPdf& pdf) {
    const int f1 = pdf.add_standard_font("Helvetica"), f2 = pdf.add_standard_font("Courier");
    return "/Font << /F1 " + std::to_string(f1) + " 0 R /F2 " + std::to_string(f2) + " 0 R >>";
}

const PrintCase kPrintCases[] = {
    {"ring_even_odd", "0 0 1 rg 10 10 80 80 re 30 30 40 40 re f*", no_resources},
    {"ring_winding", "0 0 1 rg 10 10 80 80 re 30 30 40 40 re f", no_resources},
    {"clip_of_two_rects", "20 20 20 60 re 60 20 20 60 re W n 0 1 0 rg 0 0 100 100 re f",
     no_resources},
    {"clip_restored_by_Q", "q 0 0 10 10 re W n Q 0 0 1 rg 40 40 20 20 re f", no_resources},
    {"thin_rule_and_hairline", "0 0 0 rg 10 50 80 0.5 re f 0 w 10 30 m 90 30 l S", no_resources},
    {"dashed_wide_and_round",
     "2 w [6 6] 0 d 10 30 m 90 30 l S [] 0 d 6 w 1 J 1 0 0 RG 10 70 m 90 70 l S", no_resources},
    {"circle_from_curves",
     "1 0 0 rg 50 90 m 72 90 90 72 90 50 c 90 28 72 10 50 10 c 28 10 10 28 10 50 c "
     "10 72 28 90 50 90 c f",
     no_resources},
    {"huge_shape", "0 0 1 rg -100000 -100000 200000 200000 re f", no_resources},
    {"half_transparent_over_black",
     "0 g 10 10 40 80 re f /Half gs 1 0 0 rg 20 20 70 60 re f", half_opacity},
    {"multiply_blend", "0 1 1 rg 10 10 60 60 re f /Mul gs 1 1 0 rg 30 30 60 60 re f",
     half_opacity},
    {"image_upright", "60 0 0 60 20 20 cm /Im1 Do", quad_image},
    {"image_turned", "0 60 -60 0 80 20 cm /Im1 Do", quad_image},
    {"image_half_off_the_page", "60 0 0 60 -30 20 cm /Im1 Do", quad_image},
    {"soft_mask", "0 0 1 rg 0 0 100 100 re f 80 0 0 40 10 30 cm /Im1 Do", soft_masked_image},
    {"explicit_mask", "0 0 1 rg 0 0 100 100 re f 80 0 0 40 10 30 cm /Im1 Do",
     explicitly_masked_image},
    // An inline stencil far off the page must not derail what follows it.
    {"inline_stencil_off_the_page",
     "q 1 0 0 rg 60 0 0 60 500 500 cm BI /W 8 /H 2 /IM true /BPC 1 ID \x0F\xF0 EI Q "
     "0 0 1 rg 40 40 20 20 re f",
     no_resources},
    {"stencil_in_fill_colour", "1 0 0 rg 0 60 -60 0 80 20 cm /Im1 Do", stencil_mask},
    {"colour_key", "0 0 1 rg 0 0 100 100 re f 80 0 0 20 10 40 cm /Im1 Do", colour_key_image},
    {"axial_shading", "q 10 10 80 80 re W n /Sh1 sh Q", axial_shading},
    {"knockout_group", "0.2 0.7 0.2 rg 0 0 100 100 re f /Fm1 Do", knockout_group},
    {"text_as_clip", "BT 7 Tr /F1 60 Tf 5 30 Td (HI) Tj ET 1 0 0 rg 0 0 100 100 re f", helvetica},
    // Splash's font is made again only when what it is made from changes:
    // each string below differs from the one before in one of those things
    // (text matrix, horizontal scaling, font, size, CTM), or comes after a
    // Q that restored another font.
    {"glyphs_as_their_font_set_up_changes",
     "BT /F1 9 Tf 1 0 0 1 20 62 Tm (Ab) Tj 1 0 0 1 40 62 Tm (Ab) Tj "
     "0 1 -1 0 10 4 Tm (Ab) Tj 1 0 0 1 20 54 Tm (Ab) Tj "
     "50 Tz 1 0 0 1 20 46 Tm (Ab) Tj /F2 9 Tf 1 0 0 1 20 38 Tm (Ab) Tj "
     "/F2 14 Tf 1 0 0 1 20 28 Tm (Ab) Tj q /F1 9 Tf 1 0 0 1 50 28 Tm (Ab) Tj Q (Ab) Tj "
     "/F1 9 Tf 1 0 0 1 20 18 Tm (Ab) Tj ET "
     "q 0.5 0 0 1.5 0 0 cm BT /F1 9 Tf 1 0 0 1 100 2 Tm (Ab) Tj ET Q "
     "BT /F1 9 Tf 1 0 0 1 20 2 Tm (Ab) Tj ET",
     helvetica_and_courier},
};

class PrintedTest : public ::testing::TestWithParam<PrintCase> {};

TEST_P(PrintedTest, DrawsWhatPdftoppmDraws) {
    const PrintCase& c = GetParam();
    if (!test_support::have_program("pdftoppm")) SKIP_FOR_MISSING("no pdftoppm");
    PixelPage page;
    const std::string resources = c.resources(page.pdf);
    ASSERT_TRUE(page.draw(c.content, resources));
    ASSERT_EQ(page.dev.picture_width(), 100);
    ASSERT_EQ(page.dev.picture_height(), 100);
    int w = 0, h = 0;
    std::vector<uint32_t> ref;
    ASSERT_TRUE(pdftoppm_pixels(page.dir.file("page.pdf"), page.dir, w, h, ref));
    ASSERT_EQ(w, 100);
    ASSERT_EQ(h, 100);
    int off = 0, inked_ref = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t want = ref[size_t(y) * w + x];
            inked_ref += want != kWhite;
            if (!near(px(x, y), want, 1)) {
                if (off == 0)
                    ADD_FAILURE() << c.name << ": first difference at (" << x << "," << y
                                  << "): " << std::hex << px(x, y) << " for " << want;
                ++off;
            }
        }
    EXPECT_EQ(off, 0) << c.name << ": pixels that differ from pdftoppm's";
    EXPECT_GT(inked_ref, 0) << c.name << ": the case draws nothing";
}

INSTANTIATE_TEST_SUITE_P(Drawing, PrintedTest, ::testing::ValuesIn(kPrintCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Drawing, ChannelsReadBackInPlace) {
    PixelPage page;
    ASSERT_TRUE(page.draw("1 0 0 rg 0 0 50 50 re f 0 0 1 rg 50 50 50 50 re f"));
    EXPECT_EQ(px(25, 75), kRed);
    EXPECT_EQ(px(75, 25), kBlue);
    EXPECT_EQ(px(25, 25), kWhite);
}

TEST(Drawing, StartPageGivesWhitePageOfPageSize) {
    ScratchDir dir;
    page_picture_device dev;
    MiniPdf pdf;
    auto& page = pdf.add_page("0 0 1 rg 0 0 612 792 re f");
    page.width = 612;  // 850 x 1100 pixels
    page.height = 792;
    auto& second = pdf.add_page("");  // the second page starts white again
    second.width = 144.4;             // 200.56 pixels: rounded
    second.height = 72;
    const std::string path = write_pdf(pdf, dir, "two.pdf");
    ASSERT_TRUE(run_device(dev, path, 1));
    EXPECT_EQ(dev.picture_width(), 850);
    EXPECT_EQ(dev.picture_height(), 1100);
    EXPECT_EQ(px(400, 500), kBlue);
    ASSERT_TRUE(run_device(dev, path, 2));
    EXPECT_EQ(dev.picture_width(), 201);
    EXPECT_EQ(dev.picture_height(), 100);
    EXPECT_EQ(inked(0, 0, 201, 100), 0);
    const page_pixels taken = dev.take_picture(2);
    EXPECT_EQ(taken.width, 201);
    EXPECT_EQ(taken.height, 100);
    EXPECT_GE(taken.stride, 4 * 201);
    EXPECT_THROW(dev.take_picture(2), tk_exception);  // taken already: nothing of the page's size
}

TEST(Drawing, SwitchesLeaveDrawingsOrPicturesOut) {
    // A blue square, a red picture under a clip that would hide it, and a
    // shading in a corner.
    const char* content =
        "0 0 1 rg 10 10 30 30 re f 4 w 10 80 m 90 80 l S "
        "q 80 80 20 20 re W n /Sh1 sh Q "
        "0 0 5 5 re W n 40 0 0 40 50 50 cm /Im1 Do";
    const struct {
        bool graphics, pictures;
        bool square, line, shading, picture;
    } cases[] = {{true, true, true, true, true, false},
                 {false, true, false, false, false, true},  // clips ignored: the picture shows
                 {true, false, true, true, true, false}};
    for (const auto& c : cases) {
        SwitchGuard guard;
        draw_graphics = c.graphics;
        draw_pictures = c.pictures;
        PixelPage page;
        const int img = page.pdf.add_rgb_image(1, 1, std::string("\xFF\x00\x00", 3));
        const std::string res = image_resources(img) + axial_shading(page.pdf);
        ASSERT_TRUE(page.draw(content, res));
        const std::string where = std::string("graphics ") + (c.graphics ? "on" : "off") +
                                  ", pictures " + (c.pictures ? "on" : "off");
        EXPECT_EQ(px(25, 75) == kBlue, c.square) << where;
        EXPECT_EQ(px(20, 20) != kWhite, c.line) << where;
        EXPECT_EQ(px(95, 5) != kWhite, c.shading) << where;
        EXPECT_EQ(px(70, 30) == kRed, c.picture) << where;
    }
}

// Glyphs the device is handed are painted as printed, but for render modes
// 3 (invisible) and 7 (clip only); text the HTML shows gives only its clip.
TEST(Glyphs, RenderModesAndTextHandedOnAsAClip) {
    struct ClipProbe : page_picture_device {
        bool as_clip = false;
        void drawChar(GfxState* state, double x, double y, double dx, double dy, double ox,
                      double oy, CharCode code, int nBytes, const Unicode* u, int uLen) override {
            if (as_clip)
                clip_to_glyph(state, x, y, dx, dy, ox, oy, code, nBytes, u, uLen);
            else
                page_picture_device::drawChar(state, x, y, dx, dy, ox, oy, code, nBytes, u, uLen);
        }
    };
    const struct {
        const char* mode;
        bool as_clip;
        bool glyphs_painted;  // black glyphs in the picture
        bool strip_shows;     // the red strip under the text, outside the glyphs
    } cases[] = {{"0", false, true, true},  {"3", false, false, true}, {"7", false, false, false},
                 {"0", true, false, true},  {"4", true, false, false}, {"7", true, false, false}};
    for (const auto& c : cases) {
        ScratchDir dir;
        ClipProbe dev;
        dev.as_clip = c.as_clip;
        MiniPdf pdf;
        const int font = pdf.add_standard_font("Helvetica");
        // Glyphs stand on device row 70 and reach about row 27; the strip
        // fills rows 80 to 100.
        ASSERT_TRUE(draw_page(dev, dir,
                              std::string(kPixelSpace) + "BT /F1 60 Tf " + c.mode +
                                  " Tr 5 30 Td (HI) Tj ET 1 0 0 rg 0 0 100 20 re f",
                              font_resources(font), &pdf));
        const std::string where = std::string("Tr ") + c.mode + (c.as_clip ? " as clip" : "");
        int black = 0;
        for (int y = 25; y < 75; ++y)
            for (int x = 0; x < 100; ++x) black += near(px(x, y), kBlack, 8);
        EXPECT_EQ(black > 100, c.glyphs_painted) << where << ": " << black;
        EXPECT_EQ(px(50, 90) == kRed, c.strip_shows) << where;
    }
}

}  // namespace
