// "--no_graph" and "--no_pict" reach the page picture: a filled box and a
// picture, each left out by its own switch.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdio>

#include "run_program.h"
#include "test_pdfs.h"

namespace {

struct rgb_picture {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
    // Colour at device pixel (x, y) as 0xRRGGBB.
    unsigned at(int x, int y) const {
        const unsigned char* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
        return (p[0] << 16) | (p[1] << 8) | p[2];
    }
};

rgb_picture read_jpeg(const std::string& path) {
    rgb_picture pic;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return pic;
    jpeg_decompress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, f);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    pic.width = static_cast<int>(info.output_width);
    pic.height = static_cast<int>(info.output_height);
    pic.pixels.resize(static_cast<size_t>(pic.width) * pic.height * 3);
    while (info.output_scanline < info.output_height) {
        unsigned char* row = &pic.pixels[static_cast<size_t>(info.output_scanline) * pic.width * 3];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(f);
    return pic;
}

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
        program_result r = run_program(HALVANE_BIN, {"--src=p.pdf", "--dest=out", c.option}, tmp.path());
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        rgb_picture pic = read_jpeg((tmp / "out/page_001.jpg").string());
        ASSERT_GT(pic.width, 800);
        ASSERT_GT(pic.height, 1000);
        EXPECT_TRUE(near(pic.at(425, 264), c.picture)) << std::hex << pic.at(425, 264);
        EXPECT_TRUE(near(pic.at(425, 875), c.box)) << std::hex << pic.at(425, 875);
    }
}
