// JPEG encoding of a raw raster through libjpeg, and the page picture
// encoder that writes one page's JPEG on a worker thread while the next page
// is interpreted.
//
// Units: pixels of the raster, top row first. Failures throw tk_exception:
// level 1 with libjpeg's message when a picture cannot be written (a full
// disk, a file-size limit), level 2 for a call that breaks the contract.
#pragma once

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "tk/tk_worker.h"

// Raster format codes: the PNM magic numbers "P1".."P6" read as big-endian
// 16-bit values.
constexpr int PNM_FORMAT_P1 = 0x5031;  // 1 bit per pixel, grey
constexpr int PNM_FORMAT_P2 = 0x5032;  // 1 byte per pixel, grey
constexpr int PNM_FORMAT_P3 = 0x5033;  // 3 bytes per pixel, R G B
constexpr int PNM_FORMAT_P4 = 0x5034;  // 1 bit per pixel, grey
constexpr int PNM_FORMAT_P5 = 0x5035;  // 1 byte per pixel, grey
constexpr int PNM_FORMAT_P6 = 0x5036;  // 3 bytes per pixel, R G B

// Encodes `height` rows of `width` pixels from `buffer` (top row first, rows
// packed without padding; bit rows take (width + 7) / 8 bytes, most
// significant bit first, a set bit is black) into `file` at quality 100.
// Samples run from 0 to `maxval` (1..255) and are rescaled to 0..255.
// An unknown format code or a bad raster throws tk_exception level 2;
// libjpeg errors (such as a failed write) throw level 1 with its message.
// The file is left open.
void write_raster_jpeg(int width, int height, int maxval, int format, const unsigned char* buffer,
                       FILE* file);

// What one encoding said: libjpeg's messages in order, and whether it failed
// (the last message then says why).
struct jpeg_outcome {
    std::vector<std::string> messages;
    bool failed = false;
};

// Encodes a picture of four bytes a pixel, B, G, R and one unused (the
// 32-bit word 0x00RRGGBB on a little-endian machine), rows `stride` bytes
// apart, into `file` at
// quality 100, straight from those rows: the bytes equal those of
// write_raster_jpeg over the same pixels as R G B, unless `optimize` gives
// the picture its own Huffman tables (the same pixels in fewer bytes, for a
// second pass over the coefficients). Never exits and never throws; errors
// come back in the outcome. Safe on any thread.
// With `coverage` (one byte a pixel, rows `width` apart), each pixel is
// first laid over white paper by its coverage (0: paper, 255: the pixel as
// it is; see over_white), row by row as it is encoded.
jpeg_outcome encode_xrgb_jpeg(int width, int height, const unsigned char* pixels, int stride,
                              FILE* file, bool optimize = false,
                              const unsigned char* coverage = nullptr);

// One colour sample laid over white paper by its coverage `a` (0..255), as
// the renderer blends the page onto its paper: 255 - a parts white, a parts
// the sample, rounded to the nearest of 255ths.
inline unsigned char over_white(unsigned char sample, unsigned char a) {
    const int x = (255 - a) * 255 + a * sample;
    return static_cast<unsigned char>((x + (x >> 8) + 0x80) >> 8);
}

// Reports an outcome the way write_raster_jpeg does: warnings on standard
// error; a failure throws tk_exception(level 1) with its last message.
void report_jpeg_outcome(const jpeg_outcome& outcome);

// One page picture for the encoder: `height` rows of `width` pixels, top row
// first, laid out as encode_xrgb_jpeg takes them; `owner` keeps the memory
// under `data` alive.
struct page_pixels {
    int width = 0, height = 0, stride = 0;
    const unsigned char* data = nullptr;
    // How much of each pixel is drawn (one byte a pixel, rows `width`
    // apart), the rest being white paper; null when the pixels are final.
    // Laying the page on its paper on the encoder's thread takes a pass
    // over every pixel off the thread that reads the next page.
    const unsigned char* coverage = nullptr;
    std::shared_ptr<const void> owner;
};

// Writes page pictures on a worker thread (one for the run), one page in
// flight: submit waits
// for the previous page's picture (reporting its messages, and throwing its
// failure on the caller's thread, as a synchronous write would have) before
// it starts the next. drain waits for the last one, so every picture is
// complete and every error reported in page order; the destructor waits
// too but drops a failure (it only finds one while another error unwinds).
class jpeg_page_encoder {
public:
    // `optimize`: each picture gets its own Huffman tables (encode_xrgb_jpeg).
    explicit jpeg_page_encoder(bool optimize = false) : optimize_(optimize) {}
    ~jpeg_page_encoder();
    jpeg_page_encoder(const jpeg_page_encoder&) = delete;
    jpeg_page_encoder& operator=(const jpeg_page_encoder&) = delete;

    // Takes `pixels` (nothing may draw into them any more; released when
    // written) and `file` (closed here, and a close that fails to write
    // counts as a failed picture). With no pixels the file is only closed:
    // nothing is written.
    void submit(page_pixels pixels, FILE* file);
    void drain();

private:
    bool optimize_ = false;
    page_pixels pixels_;  // the picture in flight
    jpeg_outcome outcome_;
    bool in_flight_ = false;
    tk_worker worker_;  // last: it goes first, waiting for a picture in flight
};
