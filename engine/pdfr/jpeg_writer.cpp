#include "pdfr/jpeg_writer.h"

#include <csetjmp>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <utility>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include <jpeglib.h>

#include "tk/tk_exception.h"
#include "tk/tk_file.h"
#include "tk/tk_trace.h"

namespace {

// A fault of the caller, not of the picture or the disk.
[[noreturn]] void internal_error(const char* text) { throw tk_exception(text, 2); }

int components_of(int format) {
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
        internal_error("INTERNAL ERROR; invalid format in setup_jpeg_source_parameters()");
    }
}

// libjpeg's error manager, made to hand its messages back instead of
// printing them and ending the process from whatever thread it runs on. Its
// error exit jumps back to run_compressor, which turns it into an outcome:
// an exception must not unwind through libjpeg's C frames.
struct capturing_errors {
    jpeg_error_mgr pub;
    std::jmp_buf back;
    jpeg_outcome* outcome;
};

void capture_message(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    reinterpret_cast<capturing_errors*>(cinfo->err)->outcome->messages.emplace_back(text);
}

[[noreturn]] void capture_error_exit(j_common_ptr cinfo) {
    capture_message(cinfo);
    auto* errors = reinterpret_cast<capturing_errors*>(cinfo->err);
    errors->outcome->failed = true;
    std::longjmp(errors->back, 1);
}

// The settings every picture is written with: baseline, quality 100 (every
// quantiser 1), the exact integer DCT; Huffman tables optimised for the
// picture when `optimize` (the same pixels in fewer bytes).
void start_compressor(jpeg_compress_struct* cinfo, int width, int height, int components,
                      J_COLOR_SPACE space, FILE* file, bool optimize = false) {
    cinfo->image_width = static_cast<JDIMENSION>(width);
    cinfo->image_height = static_cast<JDIMENSION>(height);
    cinfo->input_components = components;
    cinfo->in_color_space = space;
    jpeg_set_defaults(cinfo);
    cinfo->arith_code = FALSE;
    cinfo->dct_method = JDCT_ISLOW;
    cinfo->data_precision = 8;
    cinfo->err->trace_level = 0;
    jpeg_default_colorspace(cinfo);
    cinfo->optimize_coding = optimize ? TRUE : FALSE;
    jpeg_set_quality(cinfo, 100, FALSE);
    jpeg_stdio_dest(cinfo, file);
    jpeg_start_compress(cinfo, TRUE);
}

// Runs `encode` (which must keep objects with destructors out of its own
// frame, because of the longjmp) on a fresh compressor whose errors land in
// the returned outcome.
template <typename Encode>
jpeg_outcome run_compressor(Encode encode) {
    jpeg_outcome outcome;
    jpeg_compress_struct cinfo;
    capturing_errors errors;
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = capture_error_exit;
    errors.pub.output_message = capture_message;
    errors.outcome = &outcome;
    jpeg_create_compress(&cinfo);
    if (setjmp(errors.back) == 0) encode(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return outcome;
}

struct raster_source {
    int width, height, components, maxval;
    bool bits;
    size_t stride;
    const unsigned char* buffer;
    const unsigned char* rescale;
    JSAMPLE* row;
    FILE* file;
};

void encode_raster(jpeg_compress_struct* cinfo, const raster_source* r) {
    start_compressor(cinfo, r->width, r->height, r->components,
                     r->components == 3 ? JCS_RGB : JCS_GRAYSCALE, r->file);
    const unsigned char* src = r->buffer;
    while (cinfo->next_scanline < cinfo->image_height) {
        if (r->bits) {
            for (int x = 0; x < r->width; ++x) {
                const bool set = (src[x >> 3] >> (7 - (x & 7))) & 1;
                r->row[x] = r->rescale[set ? 0 : r->maxval];
            }
        } else {
            for (size_t i = 0; i < r->stride; ++i) r->row[i] = r->rescale[src[i]];
        }
        JSAMPROW rows[1] = {r->row};
        jpeg_write_scanlines(cinfo, rows, 1);
        src += r->stride;
    }
    jpeg_finish_compress(cinfo);
}

// Row `y` of the picture laid over white by its coverage, into `out` (four
// bytes a pixel, the unused one kept).
void composite_row(const unsigned char* pixels, int stride, const unsigned char* coverage, int width,
                   int y, unsigned char* out) {
    const unsigned char* p = pixels + static_cast<size_t>(y) * stride;
    const unsigned char* a = coverage + static_cast<size_t>(y) * width;
    int x = 0;
    while (x < width) {
        // Most of a page is paper or fully drawn: eight pixels at a time.
        if (x + 8 <= width) {
            uint64_t eight;
            std::memcpy(&eight, a + x, 8);
            if (eight == 0) {
                std::memset(out + 4 * x, 255, 32);
                x += 8;
                continue;
            }
            if (eight == ~uint64_t(0)) {
                std::memcpy(out + 4 * x, p + 4 * x, 32);
                x += 8;
                continue;
            }
        }
        const unsigned char c = a[x];
        const unsigned char* from = p + 4 * x;
        unsigned char* to = out + 4 * x;
        to[0] = over_white(from[0], c);
        to[1] = over_white(from[1], c);
        to[2] = over_white(from[2], c);
        to[3] = 255;
        ++x;
    }
}

// `row` holds a row of the width when `coverage` is given (rows are laid
// over white into it before they are encoded).
void encode_xrgb_rows(jpeg_compress_struct* cinfo, int width, int height,
                      const unsigned char* pixels, int stride, const unsigned char* coverage,
                      unsigned char* row, FILE* file, bool optimize) {
    // The pixel word 0x00RRGGBB as bytes in memory.
    start_compressor(cinfo, width, height, 4,
                     __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? JCS_EXT_BGRX : JCS_EXT_XRGB, file,
                     optimize);
    while (cinfo->next_scanline < cinfo->image_height) {
        const int y = static_cast<int>(cinfo->next_scanline);
        JSAMPROW line = row;
        if (coverage)
            composite_row(pixels, stride, coverage, width, y, row);
        else
            line = const_cast<JSAMPROW>(pixels + static_cast<size_t>(y) * stride);
        jpeg_write_scanlines(cinfo, &line, 1);
    }
    jpeg_finish_compress(cinfo);
}

}  // namespace

void write_raster_jpeg(int width, int height, int maxval, int format, const unsigned char* buffer,
                       FILE* file) {
    tk_trace(1, "write_raster_jpeg(%d, %d)", width, height);
    const int components = components_of(format);
    // A zero maxval would divide by zero in the rescale table, and samples
    // are bytes, so nothing above 255 can be honoured.
    if (maxval < 1 || maxval > 255)
        internal_error("INTERNAL ERROR; invalid maxval in write_raster_jpeg()");
    if (width < 1 || height < 1 || !buffer || !file)
        internal_error("INTERNAL ERROR; invalid raster in write_raster_jpeg()");

    unsigned char rescale[256];
    for (int v = 0; v <= maxval; ++v)
        rescale[v] = static_cast<unsigned char>((maxval / 2 + v * 255) / maxval);
    for (int v = maxval + 1; v < 256; ++v) rescale[v] = 255;  // out-of-range samples saturate
    const bool bits = format == PNM_FORMAT_P4 || format == PNM_FORMAT_P1;
    std::vector<JSAMPLE> row(static_cast<size_t>(width) * components);
    const raster_source source{
        width,
        height,
        components,
        maxval,
        bits,
        bits ? (static_cast<size_t>(width) + 7) / 8 : static_cast<size_t>(width) * components,
        buffer,
        rescale,
        row.data(),
        file};
    report_jpeg_outcome(
        run_compressor([&source](jpeg_compress_struct* cinfo) { encode_raster(cinfo, &source); }));
}

jpeg_outcome encode_xrgb_jpeg(int width, int height, const unsigned char* pixels, int stride,
                              FILE* file, bool optimize, const unsigned char* coverage) {
    if (width < 1 || height < 1 || stride < 4 * width || !pixels || !file) {
        jpeg_outcome outcome;
        outcome.messages.emplace_back("INTERNAL ERROR; invalid raster in write_raster_jpeg()");
        outcome.failed = true;
        return outcome;
    }
    // Made here: the compressor's frame must hold nothing with a destructor.
    std::vector<unsigned char> row(coverage ? 4 * static_cast<size_t>(width) : 0);
    return run_compressor([&](jpeg_compress_struct* cinfo) {
        encode_xrgb_rows(cinfo, width, height, pixels, stride, coverage, row.data(), file,
                         optimize);
    });
}

void report_jpeg_outcome(const jpeg_outcome& outcome) {
    if (!outcome.failed) {
        for (const std::string& m : outcome.messages) std::fprintf(stderr, "%s\n", m.c_str());
        return;
    }
    // Warnings before the failure go where libjpeg would have put them; the
    // failure itself travels as the exception.
    for (size_t i = 0; i + 1 < outcome.messages.size(); ++i)
        std::fprintf(stderr, "%s\n", outcome.messages[i].c_str());
    throw tk_exception(
        outcome.messages.empty() ? std::string("Cannot write into file") : outcome.messages.back(),
        1);
}

namespace {

// A picture has until the next page is read to be written; the threads
// reading the page (and analysing its text) have none. Where they want the
// same processor, the picture's thread gives way (a niceness of 5: about a
// quarter of a processor they share; all of it when nothing else runs).
// Linux sets the niceness of the calling thread alone.
void yield_to_page_reading() { setpriority(PRIO_PROCESS, 0, 5); }

// The whole of one page picture: encoded, then closed; a close that loses
// buffered bytes fails the picture like a failed write.
jpeg_outcome encode_and_close(const page_pixels& p, FILE* file, bool optimize) {
    jpeg_outcome outcome =
        encode_xrgb_jpeg(p.width, p.height, p.data, p.stride, file, optimize, p.coverage);
    if (!tk_close_stream(file) && !outcome.failed) {
        outcome.messages.emplace_back("Cannot write into file");
        outcome.failed = true;
    }
    return outcome;
}

}  // namespace

jpeg_page_encoder::~jpeg_page_encoder() {
    // Only reached with a picture in flight when another failure is already
    // leaving the page loop: that one is reported, this one is dropped.
    try {
        drain();
    } catch (...) {}
}

void jpeg_page_encoder::drain() {
    if (!in_flight_) return;
    in_flight_ = false;
    std::exception_ptr error;
    try {
        worker_.wait();
    } catch (...) {
        error = std::current_exception();
    }
    pixels_ = page_pixels();
    jpeg_outcome done;
    std::swap(done, outcome_);
    if (error) std::rethrow_exception(error);
    report_jpeg_outcome(done);
}

void jpeg_page_encoder::submit(page_pixels pixels, FILE* file) {
    drain();
    if (!pixels.data || !file) {
        if (file) tk_close_written(file);
        return;
    }
    tk_trace(1, "jpeg_page_encoder::submit(%d, %d)", pixels.width, pixels.height);
    pixels_ = std::move(pixels);
    in_flight_ = true;
    // The worker reads pixels_ only; nothing touches it until drain has
    // waited for the worker. What goes wrong there is thrown by drain.
    worker_.run([this, file, optimize = optimize_, submitter = std::this_thread::get_id()] {
        // (With no thread to be had, the job runs on the page loop's.)
        if (std::this_thread::get_id() != submitter) yield_to_page_reading();
        outcome_ = encode_and_close(pixels_, file, optimize);
    });
}
