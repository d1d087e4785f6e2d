// Reading the engine's page pictures back in tests: a JPEG file decoded into
// RGB rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace test_support {

struct rgb_picture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // RGB, top row first

    // Colour at pixel (x, y) as 0xRRGGBB.
    uint32_t rgb(int x, int y) const {
        const uint8_t* p = &pixels[(size_t(y) * width + x) * 3];
        return (uint32_t(p[0]) << 16) | (p[1] << 8) | p[2];
    }
    // The same as 0x00BBGGRR, the page canvas's order.
    uint32_t bgr(int x, int y) const {
        const uint8_t* p = &pixels[(size_t(y) * width + x) * 3];
        return p[0] | (p[1] << 8) | (uint32_t(p[2]) << 16);
    }
};

// Decodes the JPEG file at `path` into `out`; false when it cannot be opened.
inline bool read_jpeg(const std::string& path, rgb_picture& out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    jpeg_decompress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, f);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    out.width = int(info.output_width);
    out.height = int(info.output_height);
    out.pixels.resize(size_t(out.width) * out.height * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &out.pixels[size_t(info.output_scanline) * out.width * 3];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(f);
    return true;
}

}  // namespace test_support
