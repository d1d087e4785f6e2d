#include "jpeg_writer.h"

#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "tk_trace.h"

namespace {

[[noreturn]] void fatal(const char* text)
{
    std::fprintf(stderr, "%s\n", text);
    std::exit(1);
}

int components_of(int format)
{
    switch (format) {
    case PNM_FORMAT_P3:
    case PNM_FORMAT_P6:
        return 3;
    case PNM_FORMAT_P1:
    case PNM_FORMAT_P2:
    case PNM_FORMAT_P4:
    case PNM_FORMAT_P5:
        return 1;
    default:
        fatal("INTERNAL ERROR; invalid format in setup_jpeg_source_parameters()");
    }
}

}  // namespace

void write_raster_jpeg(int width, int height, int maxval, int format,
                       const unsigned char* buffer, FILE* file)
{
    tk_trace(1, "write_raster_jpeg(%d, %d)", width, height);
    const int components = components_of(format);
    // A zero maxval would divide by zero in the rescale table, and samples
    // are bytes, so nothing above 255 can be honoured.
    if (maxval < 1 || maxval > 255)
        fatal("INTERNAL ERROR; invalid maxval in write_raster_jpeg()");
    if (width < 1 || height < 1 || !buffer || !file)
        fatal("INTERNAL ERROR; invalid raster in write_raster_jpeg()");

    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);  // prints and exits on error
    jpeg_create_compress(&cinfo);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    cinfo.arith_code = FALSE;
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.data_precision = 8;
    cinfo.err->trace_level = 0;
    jpeg_default_colorspace(&cinfo);
    cinfo.optimize_coding = FALSE;
    jpeg_set_quality(&cinfo, 100, FALSE);  // every quantiser becomes 1
    jpeg_stdio_dest(&cinfo, file);
    jpeg_start_compress(&cinfo, TRUE);

    unsigned char rescale[256];
    for (int v = 0; v <= maxval; ++v)
        rescale[v] = static_cast<unsigned char>((maxval / 2 + v * 255) / maxval);
    for (int v = maxval + 1; v < 256; ++v)
        rescale[v] = 255;  // out-of-range samples saturate

    std::vector<JSAMPLE> row;
    try {
        row.resize(static_cast<size_t>(width) * components);
    } catch (const std::bad_alloc&) {
        fatal("out of memory allocating a row");
    }
    const bool bits = format == PNM_FORMAT_P4 || format == PNM_FORMAT_P1;
    const size_t stride = bits ? (static_cast<size_t>(width) + 7) / 8
                               : static_cast<size_t>(width) * components;
    const unsigned char* src = buffer;
    while (cinfo.next_scanline < cinfo.image_height) {
        if (bits) {
            for (int x = 0; x < width; ++x) {
                const bool set = (src[x >> 3] >> (7 - (x & 7))) & 1;
                row[x] = rescale[set ? 0 : maxval];
            }
        } else {
            for (size_t i = 0; i < stride; ++i)
                row[i] = rescale[src[i]];
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
        src += stride;
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
}
