// "--no_graph" and "--no_pict" reach the page picture: a filled box and a
// picture, each left out by its own switch.
#include <gtest/gtest.h>

#include "jpeg_read.h"
#include "run_program.h"
#include "test_pdfs.h"

namespace {

// Near enough for JPEG: every channel within 40.
bool near(unsigned a, unsigned b) {
    for (int s = 0; s < 24; s += 8) {
        int d = static_cast<int>((a >> s) & 255) - static_cast<int>((b >> s) & 255);
        if (d > 40 || d < -40) return false;
    }
    return true;
}

}  // namespace

TEST(switches, DrawingAndPicturesCanBeLeftOut) {
    temp_folder tmp;
    MiniPdf pdf;
    // A blue picture in the top half, a red box in the bottom half.
    std::string blue;
    for (int i = 0; i < 16; ++i) blue += std::string("\x00\x00\xff", 3);
    int img = pdf.add_rgb_image(4, 4, blue);
    pdf.add_page("q 216 0 0 216 198 500 cm /Im1 Do Q 1 0 0 rg 198 100 216 216 re f",
                 "/XObject << /Im1 " + std::to_string(img) + " 0 R >>");
    pdf.write(tmp / "p.pdf");

    // Centres in device pixels (100 dpi, y down): picture (425, 264), box (425, 875).
    const struct {
        const char* option;
        unsigned picture, box;
    } cases[] = {
        {"--pages=1", 0x0000ff, 0xff0000},
        {"--no_graph", 0x0000ff, 0xffffff},
        {"--no_pict", 0xffffff, 0xff0000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        std::filesystem::remove_all(tmp / "out");
        program_result r =
            run_program(HALVANE_BIN, {"--src=p.pdf", "--dest=out", c.option}, tmp.path());
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        test_support::rgb_picture pic;
        ASSERT_TRUE(test_support::read_jpeg((tmp / "out/page_001.jpg").string(), pic));
        ASSERT_GT(pic.width, 800);
        ASSERT_GT(pic.height, 1000);
        EXPECT_TRUE(near(pic.rgb(425, 264), c.picture)) << std::hex << pic.rgb(425, 264);
        EXPECT_TRUE(near(pic.rgb(425, 875), c.box)) << std::hex << pic.rgb(425, 875);
    }
}
