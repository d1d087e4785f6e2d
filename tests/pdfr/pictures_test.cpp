// Pictures: images land axis-parallel in their device box, mirrored or
// flipped as their matrix says; stencil masks paint in the fill colour and
// turn with their matrix; JPEG masks go to files of their own.
#include "draw_harness.h"
#include "test_files.h"

namespace {

// 2 x 2 RGB image, top row red green, bottom row blue black.
std::string quad_image() {
    return std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\x00\x00\x00", 12);
}

struct OrientCase {
    const char* name;
    const char* cm;
    uint32_t topLeft, topRight, bottomLeft, bottomRight;
};

class ImageOrientation : public ::testing::TestWithParam<OrientCase> {};

TEST_P(ImageOrientation, Quadrants) {
    const OrientCase& c = GetParam();
    PixelPage page;
    const int img = page.pdf.add_rgb_image(2, 2, quad_image());
    ASSERT_TRUE(page.draw(std::string(c.cm) + " cm /Im1 Do", image_resources(img)));
    // Device box x 20..80, y 20..80 in every case.
    EXPECT_TRUE(near(px(33, 33), c.topLeft)) << c.name << std::hex << " " << px(33, 33);
    EXPECT_TRUE(near(px(67, 33), c.topRight)) << c.name << std::hex << " " << px(67, 33);
    EXPECT_TRUE(near(px(33, 67), c.bottomLeft)) << c.name << std::hex << " " << px(33, 67);
    EXPECT_TRUE(near(px(67, 67), c.bottomRight)) << c.name << std::hex << " " << px(67, 67);
    EXPECT_EQ(px(10, 10), kWhite);
    EXPECT_EQ(px(90, 90), kWhite);
}

const OrientCase kOrientCases[] = {
    {"upright", "60 0 0 60 20 20", kRed, kGreen, kBlue, kBlack},
    {"mirrored", "-60 0 0 60 80 20", kGreen, kRed, kBlack, kBlue},
    {"flipped", "60 0 0 -60 20 80", kBlue, kBlack, kRed, kGreen},
    // Turned a quarter: not turned on the canvas, only mirrored as b + d says.
    {"rotated_90", "0 60 -60 0 80 20", kGreen, kRed, kBlack, kBlue},
};

INSTANTIATE_TEST_SUITE_P(Pictures, ImageOrientation, ::testing::ValuesIn(kOrientCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Pictures, HalfOffTheLeftEdgeIsSqueezedIntoTheVisiblePart) {
    PixelPage page;
    const int img = page.pdf.add_rgb_image(2, 2, quad_image());
    ASSERT_TRUE(page.draw("60 0 0 60 -30 20 cm /Im1 Do", image_resources(img)));
    // Visible 0..30: the whole image, red half at 0..15, green at 15..30.
    EXPECT_TRUE(near(px(5, 33), kRed));
    EXPECT_TRUE(near(px(25, 33), kGreen));
    EXPECT_EQ(px(40, 33), kWhite);
}

TEST(Pictures, WhiteImageCoversWhatIsBelow) {
    PixelPage page;
    const int img = page.pdf.add_rgb_image(1, 1, std::string("\xFF\xFF\xFF", 3));
    ASSERT_TRUE(page.draw("0 g 0 0 100 100 re f 60 0 0 60 20 20 cm /Im1 Do", image_resources(img)));
    EXPECT_EQ(px(50, 50), 0xFAFFFFu);  // blue 250
    EXPECT_EQ(px(5, 5), kBlack);
}

TEST(Pictures, ColourKeyMasking) {
    PixelPage page;
    const int img = page.pdf.add_stream(
        "/Type /XObject /Subtype /Image /Width 4 /Height 1 /ColorSpace /DeviceGray "
        "/BitsPerComponent 8 /Mask [0 10]",
        std::string("\x00\x05\x0A\xC8", 4));
    ASSERT_TRUE(page.draw("80 0 0 20 10 40 cm /Im1 Do", image_resources(img)));
    // Keyed pixels: red 250, green 255, blue 255.
    EXPECT_EQ(px(15, 50), 0xFFFFFAu);
    EXPECT_EQ(px(40, 50), 0xFFFFFAu);
    EXPECT_EQ(px(58, 50), 0xFFFFFAu);
    EXPECT_TRUE(near(px(80, 50), 0xC8C8C8, 4)) << std::hex << px(80, 50);
}

// Stencil 8 x 2: first row paints, second does not (sample 0 paints).
std::string stencil_rows() { return std::string("\x00\xFF", 2); }
int add_stencil_8x2(MiniPdf& pdf) {
    return pdf.add_stream(
        "/Type /XObject /Subtype /Image /Width 8 /Height 2 /ImageMask true /BitsPerComponent 1",
        stencil_rows());
}

struct MaskCase {
    const char* name;
    const char* cm;
    bool firstRowOnTop;  // not turned: first row top or bottom
};

class StencilOrientation : public ::testing::TestWithParam<MaskCase> {};

TEST_P(StencilOrientation, FirstRowPlace) {
    const MaskCase& c = GetParam();
    PixelPage page;
    const int img = add_stencil_8x2(page.pdf);
    ASSERT_TRUE(page.draw(std::string("1 0 0 rg ") + c.cm + " cm /Im1 Do", image_resources(img)));
    const uint32_t top = px(50, 30), bottom = px(50, 70);
    EXPECT_EQ(top, c.firstRowOnTop ? kRed : kWhite) << c.name;
    EXPECT_EQ(bottom, c.firstRowOnTop ? kWhite : kRed) << c.name;
}

const MaskCase kMaskCases[] = {
    {"upright", "60 0 0 60 20 20", true},
    // Flipped through a matrix with d > 0 and no rotate flag: still on top.
    {"flipped_without_flag", "1 0 0 -1 0 100 cm 60 0 0 60 20 20", true},
    // A cm with d < 0 and e > 0 sets the rotate flag: first row at the bottom.
    {"rotate_flag", "60 0 0 -60 20 80", false},
};

INSTANTIATE_TEST_SUITE_P(Pictures, StencilOrientation, ::testing::ValuesIn(kMaskCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Pictures, StencilTurnedAQuarter) {
    PixelPage page;
    const int img = add_stencil_8x2(page.pdf);
    ASSERT_TRUE(page.draw("0 0 1 rg 0 60 -60 0 80 20 cm /Im1 Do", image_resources(img)));
    // The first row (image top) maps to the left half.
    EXPECT_EQ(px(35, 50), kBlue);
    EXPECT_EQ(px(65, 50), kWhite);
    EXPECT_EQ(px(35, 15), kWhite);
}

TEST(Pictures, WhiteStencilStillPaints) {
    PixelPage page;
    const int img = add_stencil_8x2(page.pdf);
    ASSERT_TRUE(page.draw("1 g 60 0 0 60 20 20 cm /Im1 Do", image_resources(img)));
    EXPECT_EQ(px(50, 30), 0xF0FFFFu);
    EXPECT_EQ(px(50, 70), kWhite);
}

TEST(Pictures, InlineStencilOffPageDoesNotDerailTheContent) {
    PixelPage page;
    ASSERT_TRUE(page.draw("q 1 0 0 rg 60 0 0 60 500 500 cm BI /W 8 /H 2 /IM true /BPC 1 ID " +
                          stencil_rows() + " EI Q 0 0 1 rg 40 40 20 20 re f"));
    EXPECT_EQ(px(50, 50), kBlue);
}

TEST(Pictures, DctStencilMasksGoToNumberedFilesBesideThePages) {
    test_support::temp_cwd dir("halvane_pdfr_masks");
    auto file = [&](const char* name) { return (dir.dir() / name).string(); };
    // The Windows root the HTML page device passes becomes "tmp" here.
    PBMOutputDev dev(nullptr, "c:\\tmp");
    EXPECT_EQ(dev.getFileRoot(), "tmp");
    const std::string jpegA = "\xFF\xD8\xFF\xE0 first mask bytes \xFF\xD9";
    const std::string jpegB = "\xFF\xD8\xFF\xE0 second \x00\x01 mask \xFF\xD9";
    MiniPdf pdf;
    const std::string dict =
        "/Type /XObject /Subtype /Image /Width 8 /Height 8 /ImageMask true "
        "/BitsPerComponent 1 /Filter /DCTDecode";
    const int a = pdf.add_stream(dict, jpegA);
    const int b = pdf.add_stream(dict, jpegB);
    const std::string res =
        "/XObject << /Im1 " + std::to_string(a) + " 0 R /Im2 " + std::to_string(b) + " 0 R >>";
    add_square_page(pdf, std::string(kPixelSpace) + "q 60 0 0 60 20 20 cm /Im1 Do Q", res);
    add_square_page(pdf, std::string(kPixelSpace) + "q 60 0 0 60 20 20 cm /Im2 Do Q", res);
    pdf.write(file("masks.pdf"));
    ASSERT_TRUE(run_device(dev, file("masks.pdf")));
    EXPECT_EQ(test_support::read_file(file("tmp-000.jpg")), jpegA);
    EXPECT_EQ(test_support::read_file(file("tmp-001.jpg")), jpegB);
    EXPECT_EQ(dev.getPictureCount(), 2);
    EXPECT_EQ(inked(0, 0, 100, 100), 0);  // nothing painted for them
}

TEST(Pictures, MaskedImagesLeaveHiddenPixelsOut) {
    const struct {
        const char* name;
        std::string maskEntry;  // built below from the mask object number
        bool soft;
    } cases[] = {{"soft_mask", "/SMask", true}, {"explicit_mask", "/Mask", false}};
    for (const auto& c : cases) {
        PixelPage page;
        // Left half hidden, right half shown.
        const int mask = c.soft ? page.pdf.add_stream(
                                      "/Type /XObject /Subtype /Image /Width 2 /Height 1 "
                                      "/ColorSpace /DeviceGray /BitsPerComponent 8",
                                      std::string("\x00\xFF", 2))
                                : page.pdf.add_stream(
                                      "/Type /XObject /Subtype /Image /Width 2 /Height 1 "
                                      "/ImageMask true /BitsPerComponent 1",
                                      std::string("\x80", 1));
        const int img = page.pdf.add_rgb_image(2, 1, std::string("\xFF\x00\x00\x00\xFF\x00", 6),
                                               c.maskEntry + " " + std::to_string(mask) + " 0 R");
        ASSERT_TRUE(page.draw("0 0 1 rg 0 0 100 100 re f 80 0 0 40 10 30 cm /Im1 Do",
                              image_resources(img)));
        EXPECT_EQ(px(25, 50), kBlue) << c.name;  // background shows through
        EXPECT_TRUE(near(px(75, 50), kGreen)) << c.name << std::hex << " " << px(75, 50);
    }
}

}  // namespace
