#include "pdfr/jpeg_writer.h"

#include <csetjmp>
#include <cstdlib>
#include <system_error>
#include <vector>

#include <cairo.h>
#include <jpeglib.h>

#include "tk/tk_trace.h"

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

namespace {

// libjpeg's error manager, made to hand its messages back instead of
// printing them and ending the process from whatever thread it runs on.
struct capturing_errors {
    jpeg_error_mgr pub;
    std::jmp_buf back;
    jpeg_outcome* outcome;
};

void capture_message(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    reinterpret_cast<capturing_errors*>(cinfo->err)->outcome->messages.emplace_back(text);
}

[[noreturn]] void capture_error_exit(j_common_ptr cinfo)
{
    capture_message(cinfo);
    auto* errors = reinterpret_cast<capturing_errors*>(cinfo->err);
    errors->outcome->failed = true;
    std::longjmp(errors->back, 1);
}

// The encoding proper, kept free of objects with destructors because of
// the longjmp; the same settings as write_raster_jpeg.
void encode_rows(jpeg_compress_struct* cinfo, int width, int height, const unsigned char* pixels,
                 int stride, FILE* file)
{
    cinfo->image_width = static_cast<JDIMENSION>(width);
    cinfo->image_height = static_cast<JDIMENSION>(height);
    cinfo->input_components = 4;
    // The pixel word 0x00RRGGBB as bytes in memory.
    cinfo->in_color_space = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    jpeg_set_defaults(cinfo);
    cinfo->arith_code = FALSE;
    cinfo->dct_method = JDCT_ISLOW;
    cinfo->data_precision = 8;
    cinfo->err->trace_level = 0;
    jpeg_default_colorspace(cinfo);
    cinfo->optimize_coding = FALSE;
    jpeg_set_quality(cinfo, 100, FALSE);
    jpeg_stdio_dest(cinfo, file);
    jpeg_start_compress(cinfo, TRUE);
    while (cinfo->next_scanline < cinfo->image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + static_cast<size_t>(cinfo->next_scanline) * stride);
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
}

}  // namespace

jpeg_outcome encode_xrgb_jpeg(int width, int height, const unsigned char* pixels, int stride,
                              FILE* file)
{
    jpeg_outcome outcome;
    if (width < 1 || height < 1 || stride < 4 * width || !pixels || !file) {
        outcome.messages.emplace_back("INTERNAL ERROR; invalid raster in write_raster_jpeg()");
        outcome.failed = true;
        return outcome;
    }
    jpeg_compress_struct cinfo;
    capturing_errors errors;
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = capture_error_exit;
    errors.pub.output_message = capture_message;
    errors.outcome = &outcome;
    jpeg_create_compress(&cinfo);
    if (setjmp(errors.back) == 0)
        encode_rows(&cinfo, width, height, pixels, stride, file);
    jpeg_destroy_compress(&cinfo);
    return outcome;
}

void report_jpeg_outcome(const jpeg_outcome& outcome)
{
    for (const std::string& m : outcome.messages)
        std::fprintf(stderr, "%s\n", m.c_str());
    if (outcome.failed)
        std::exit(1);
}

jpeg_page_encoder::~jpeg_page_encoder() { drain(); }

void jpeg_page_encoder::drain()
{
    if (!worker_.joinable())
        return;
    worker_.join();
    cairo_surface_destroy(pixels_);
    pixels_ = nullptr;
    jpeg_outcome done;
    std::swap(done, outcome_);
    report_jpeg_outcome(done);
}

void jpeg_page_encoder::submit(cairo_surface_t* pixels, FILE* file)
{
    drain();
    if (!pixels || !file) {
        if (pixels)
            cairo_surface_destroy(pixels);
        if (file)
            std::fclose(file);
        return;
    }
    tk_trace(1, "jpeg_page_encoder::submit(%d, %d)", cairo_image_surface_get_width(pixels),
             cairo_image_surface_get_height(pixels));
    pixels_ = pixels;
    cairo_surface_flush(pixels);
    const int width = cairo_image_surface_get_width(pixels);
    const int height = cairo_image_surface_get_height(pixels);
    const int stride = cairo_image_surface_get_stride(pixels);
    const unsigned char* data = cairo_image_surface_get_data(pixels);
    try {
        worker_ = std::thread([this, width, height, data, stride, file] {
            outcome_ = encode_xrgb_jpeg(width, height, data, stride, file);
            std::fclose(file);
        });
    } catch (const std::system_error&) {
        // No thread to be had: write it here and now.
        outcome_ = encode_xrgb_jpeg(width, height, data, stride, file);
        std::fclose(file);
        jpeg_outcome done;
        std::swap(done, outcome_);
        cairo_surface_destroy(pixels_);
        pixels_ = nullptr;
        report_jpeg_outcome(done);
    }
}
