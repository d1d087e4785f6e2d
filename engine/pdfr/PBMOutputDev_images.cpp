// Pictures: raster images and stencil masks painted into pageCanvas.
#include <GfxState.h>
#include <Stream.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "pdfr/PBMOutputDev.h"
#include "pdfr/BmpProc.h"
#include "pdfr/XOutputDev_canvas.h"
#include "tk/tk_bounded.h"
#include "tk/tk_file.h"
#include "tk/tk_trace.h"

namespace {

// Reads and drops an inline picture's data so interpretation can go on after it.
void skip_inline(Stream* str, long long bytes) {
    str->reset();
    for (long long i = 0; i < bytes; ++i)
        if (str->getChar() == EOF) break;
    str->close();
}

// Part of [lo, hi] that lies on a page of `size` pixels: start and length.
void visible_span(int lo, int hi, int size, int& start, int& len) {
    len = (hi >= size) ? size - lo : hi - lo + 1;
    if (lo < 0) {
        start = 0;
        len += lo;
    } else {
        start = lo;
    }
}

// The visible part (start and length per axis, lengths below 1 when
// nothing shows) of the device box around four corners on a page of
// width x height pixels.
void visible_box(const int xs[4], const int ys[4], int width, int height, int& x, int& y, int& w,
                 int& h) {
    const auto [x0, x1] = std::minmax({xs[0], xs[1], xs[2], xs[3]});
    const auto [y0, y1] = std::minmax({ys[0], ys[1], ys[2], ys[3]});
    visible_span(x0, x1, width, x, w);
    visible_span(y0, y1, height, y, h);
}

// Which samples of an image's mask let the image through, read from the
// mask's stream one row at a time as the image rows ask for them.
class MaskRows {
public:
    // `shows[v]`: whether mask sample value v (as ImageStream gives it) lets
    // the image through. The mask is w x h samples of `bits` bits, stretched
    // over the image's imageW x imageH pixels.
    MaskRows(Stream* str, int w, int h, int bits, const bool (&shows)[256], int imageW, int imageH)
        : str_(str), stream_(str, w, 1, bits), h_(h), imageH_(imageH), column_(size_t(imageW)) {
        for (int v = 0; v < 256; ++v) shows_[v] = shows[v];
        for (int c = 0; c < imageW; ++c) column_[size_t(c)] = int(int64_t(c) * w / imageW);
        stream_.reset();
    }
    ~MaskRows() { stream_.close(); }

    // Moves to the mask row under image row r (rows only go forwards);
    // true when it is the same as for the image row asked about before.
    bool moveTo(int r) {
        const int want = int(int64_t(r) * h_ / imageH_);
        bool same = want == current_;
        while (current_ < want) {
            const bool atEnd = str_->lookChar() == EOF;
            ++current_;
            if (current_ < want) {
                stream_.skipLine();
                continue;
            }
            line_ = stream_.getLine();
            // Rows past the end of the data are the same padding.
            same = atEnd && lastAtEnd_;
            lastAtEnd_ = atEnd;
        }
        return same;
    }

    // Does the current mask row let image column c through?
    bool shows(int c) const { return !line_ || shows_[line_[column_[size_t(c)]]]; }

private:
    Stream* str_;
    ImageStream stream_;
    int h_, imageH_;
    int current_ = -1;  // mask row in line_
    const unsigned char* line_ = nullptr;
    bool lastAtEnd_ = false;
    bool shows_[256];
    std::vector<int> column_;  // mask column of each image column
};

// An image's rows read from its stream as the canvas asks for them, with the
// colour conversion done per piece of a row.
class ImageRows : public CBmpRowSource {
public:
    ImageRows(Stream* str, int width, GfxImageColorMap* colorMap, const int* maskColors,
              bool mirror, MaskRows* mask)
        : str_(str),
          stream_(str, width, colorMap->getNumPixelComps(), colorMap->getBits()),
          width_(width),
          nComps_(colorMap->getNumPixelComps()),
          colorMap_(colorMap),
          maskColors_(maskColors),
          mirror_(mirror),
          mask_(mask) {
        stream_.reset();
    }
    ~ImageRows() override { stream_.close(); }

    bool NextRow(bool wanted) override {
        // Past the end of the data every row is the same padding; a row
        // Poppler cannot make (too wide for it) is white, as are all after.
        const bool atEnd = str_->lookChar() == EOF;
        const bool lastMissing = row_ > 0 && !line_;
        line_ = stream_.getLine();
        bool same = (atEnd && lastAtEnd_) || (!line_ && lastMissing);
        lastAtEnd_ = atEnd;
        if (mask_) {
            if (wanted)
                same = mask_->moveTo(row_) && same && lastWanted_;
            else
                same = false;
        }
        lastWanted_ = wanted;
        ++row_;
        return same;
    }

    void Pixels(int from, int count, uint32_t* out) override {
        if (!line_) {  // a row Poppler could not make
            std::fill(out, out + count, 0xFFFFFFu);
            return;
        }
        // Stream pixels [first, first + count), reversed when mirrored.
        const int first = mirror_ ? width_ - from - count : from;
        unsigned char* in = line_ + size_t(first) * nComps_;
        // getRGBLine rewrites its input in place: colour keys are tested on
        // a copy of the samples taken before.
        if (maskColors_) raw_.assign(in, in + size_t(count) * nComps_);
        colorMap_->getRGBLine(in, reinterpret_cast<unsigned int*>(out), count);
        for (int i = 0; i < count; ++i) {
            uint32_t& v = out[i];
            if (mask_ && !mask_->shows(first + i)) {
                v = 0xFFFFFF;  // hidden by the mask: left out by the canvas
                continue;
            }
            bool keyed = maskColors_ != nullptr;
            for (int k = 0; keyed && k < nComps_; ++k) {
                const int sample = raw_[size_t(i) * nComps_ + k];
                keyed = maskColors_[2 * k] <= sample && sample <= maskColors_[2 * k + 1];
            }
            if (keyed)
                v = 0xFAFFFF;
            else if ((v & 0xFFFFFF) == 0xFFFFFF)
                v = 0xFFFFFA;  // pure white would be transparent; keep it painted
            else
                v &= 0xFFFFFF;
        }
        if (mirror_) std::reverse(out, out + count);
    }

    // Reads what is left of the data (an inline image's must all be read
    // for the content after it to be found), stopping where the data ends.
    void finish(int height) {
        for (; row_ < height && str_->lookChar() != EOF; ++row_) stream_.skipLine();
    }

private:
    Stream* str_;
    ImageStream stream_;
    int width_, nComps_;
    GfxImageColorMap* colorMap_;
    const int* maskColors_;
    bool mirror_;
    MaskRows* mask_;
    unsigned char* line_ = nullptr;
    std::vector<unsigned char> raw_;
    int row_ = 0;
    bool lastAtEnd_ = false, lastWanted_ = false;
};

// A stencil mask's rows, top row first as the stream holds them: a set bit
// (after inverting unless `invert`) paints `colour` (0x00RRGGBB), a clear one
// gives white. Rows past the end of the data are clear.
class StencilRows : public CBmpRowSource {
public:
    StencilRows(Stream* str, int width, bool invert, uint32_t colour)
        : str_(str), bytes_(size_t((int64_t(width) + 7) / 8)), invert_(invert), colour_(colour) {
        str_->reset();
    }
    ~StencilRows() override { str_->close(); }

    bool NextRow(bool) override {
        const bool same = ended_ && lastEnded_;
        lastEnded_ = ended_;
        ++rowsRead_;
        if (ended_) {
            std::fill(bytes_.begin(), bytes_.end(), 0);
            return same;
        }
        const int got = str_->doGetChars(int(bytes_.size()), bytes_.data());
        const size_t n = got > 0 ? size_t(got) : 0;
        for (size_t i = 0; i < n; ++i) bytes_[i] = invert_ ? bytes_[i] : uint8_t(~bytes_[i]);
        if (n < bytes_.size()) {
            std::fill(bytes_.begin() + long(n), bytes_.end(), 0);
            ended_ = true;
        }
        return false;
    }

    void Pixels(int from, int count, uint32_t* out) override {
        for (int i = 0; i < count; ++i) {
            const int x = from + i;
            out[i] = (bytes_[size_t(x) >> 3] >> (7 - (x & 7))) & 1 ? colour_ : 0xFFFFFFu;
        }
    }

    bool ended() const { return ended_; }
    // Reads what is left of the data (see ImageRows::finish).
    void finish(int height) {
        while (!ended_ && rowsRead_ < height) NextRow(false);
    }
    // The current row's bytes (set bit = paint).
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    Stream* str_;
    std::vector<uint8_t> bytes_;
    bool invert_;
    uint32_t colour_;
    bool ended_ = false, lastEnded_ = false;
    int rowsRead_ = 0;
};

// A stencil mask's rows as bits for the canvas's turned-mask drawing: the
// stream's rows until its data ends.
class StencilBits : public CBmpMaskRowSource {
public:
    explicit StencilBits(StencilRows& stream) : stream_(stream) {}
    const uint8_t* NextMaskRow() override {
        if (stream_.ended()) return nullptr;
        stream_.NextRow(true);
        return stream_.bytes().data();
    }

private:
    StencilRows& stream_;
};

// 0x00BBGGRR and 0x00RRGGBB into each other.
uint32_t swap_red_blue(uint32_t c) {
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

}  // namespace

void PBMOutputDev::drawImage(GfxState* state, Object* /*ref*/, Stream* str, int width, int height,
                             GfxImageColorMap* colorMap, bool /*interpolate*/,
                             const int* maskColors, bool inlineImg) {
    tk_trace(2, "PBMOutputDev::drawImage(width=%d,height=%d)", width, height);
    paintImage(state, str, width, height, colorMap, maskColors, inlineImg, nullptr);
}

void PBMOutputDev::drawMaskedImage(GfxState* state, Object* /*ref*/, Stream* str, int width,
                                   int height, GfxImageColorMap* colorMap, bool /*interpolate*/,
                                   Stream* maskStr, int maskWidth, int maskHeight, bool maskInvert,
                                   bool /*maskInterpolate*/) {
    tk_trace(2, "PBMOutputDev::drawImage(width=%d,height=%d)", width, height);
    MaskSpec mask{maskStr, maskWidth, maskHeight, 1, {}};
    // Like a stencil: sample 0 paints unless the mask's Decode is inverted.
    for (int v = 0; v < 256; ++v) mask.shows[v] = (v != 0) == maskInvert;
    const bool usable = maskWidth > 0 && maskHeight > 0 && maskStr && maskStr != str;
    paintImage(state, str, width, height, colorMap, nullptr, false, usable ? &mask : nullptr);
}

void PBMOutputDev::drawSoftMaskedImage(GfxState* state, Object* /*ref*/, Stream* str, int width,
                                       int height, GfxImageColorMap* colorMap, bool /*interpolate*/,
                                       Stream* maskStr, int maskWidth, int maskHeight,
                                       GfxImageColorMap* maskColorMap, bool /*maskInterpolate*/) {
    tk_trace(2, "PBMOutputDev::drawImage(width=%d,height=%d)", width, height);
    const int bits = maskColorMap ? maskColorMap->getBits() : 0;
    const bool usable = maskWidth > 0 && maskHeight > 0 && maskStr && maskStr != str &&
                        maskColorMap && maskColorMap->isOk() &&
                        maskColorMap->getNumPixelComps() == 1 && bits >= 1 && bits <= 16;
    MaskSpec mask{maskStr, maskWidth, maskHeight, usable ? bits : 8, {}};
    // One grey conversion per sample value, not per sample. The map's table
    // holds only the values a sample can take: 2^bits of them, at most 256
    // (16-bit samples arrive as their high byte); the rest never occur.
    const int values = usable ? (bits >= 8 ? 256 : 1 << bits) : 0;
    for (int v = 0; v < values; ++v) {
        const unsigned char sample = static_cast<unsigned char>(v);
        GfxGray g;
        maskColorMap->getGray(&sample, &g);
        mask.shows[v] = colToDbl(g) >= 0.5;
    }
    paintImage(state, str, width, height, colorMap, nullptr, false, usable ? &mask : nullptr);
}

void PBMOutputDev::paintImage(GfxState* state, Stream* str, int width, int height,
                              GfxImageColorMap* colorMap, const int* maskColors, bool inlineImg,
                              const MaskSpec* mask) {
    const int nComps = colorMap->getNumPixelComps();
    const int nBits = colorMap->getBits();
    tk_trace(1, "nComps=%d, nBits=%d", nComps, nBits);
    const double* m = state->getCTM();
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5];

    // Device box of the unit square.
    const double ux[4] = {0, 0, 1, 1}, uy[4] = {0, 1, 0, 1};
    int xs[4], ys[4];
    for (int i = 0; i < 4; ++i) {
        xs[i] = roundPx(a * ux[i] + c * uy[i] + e);
        ys[i] = roundPx(b * ux[i] + d * uy[i] + f);
    }
    const long long inlineBytes = (long long)height * ((nBits * nComps * (long long)width + 7) / 8);
    int x, y, w, h;
    visible_box(xs, ys, pixelWidth, pixelHeight, x, y, w, h);
    if (w < 1 || h < 1 || width < 1 || height < 1) {
        if (inlineImg) skip_inline(str, inlineBytes);
        return;
    }

    bool mirror, topDown;
    if (std::fabs(b) <= std::fabs(a)) {
        mirror = a + c < 0;
        topDown = b + d > 0;
    } else {
        mirror = b + d < 0;
        topDown = a + c > 0;
    }

    // Rows are read from the stream as the canvas needs them and scaled
    // straight into the visible rectangle; the first stream row is at the
    // bottom of the picture when topDown.
    std::optional<MaskRows> maskRows;
    if (mask) maskRows.emplace(mask->str, mask->w, mask->h, mask->bits, mask->shows, width, height);
    ImageRows rows(str, width, colorMap, maskColors, mirror, maskRows ? &*maskRows : nullptr);
    beginCanvasClip();
    canvas_draw_image_rows(width, height, rows, topDown, x, y, w, h);
    endCanvasClip();
    if (inlineImg) rows.finish(height);
}

void PBMOutputDev::drawImageMask(GfxState* state, Object* /*ref*/, Stream* str, int width,
                                 int height, bool invert, bool /*interpolate*/, bool inlineImg) {
    tk_trace(2, "PBMOutputDev::drawImageMask");
    const double* m = state->getCTM();
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5];
    const long long maskBytes = (long long)((width + 7) / 8) * height;
    if (std::fabs(a * d - b * c) < 1e-6 || width < 1 || height < 1) {
        if (inlineImg) skip_inline(str, maskBytes);
        return;
    }

    // Device box of the mask's parallelogram.
    const bool rot = std::fabs(b) > std::fabs(a);
    double xScale, yScale, xShear, yShear;
    if (rot) {
        xScale = -b;
        yScale = -c + a * d / b;
        xShear = d / yScale;
        yShear = -a / b;
    } else {
        xScale = a;
        yScale = -d + b * c / a;
        xShear = -c / yScale;
        yShear = b / a;
    }
    const int tx = roundPx(c + e), ty = roundPx(d + f);
    const int sw = tk_clamp_px(std::ceil(std::fabs(xScale)), 0, tk_pixel_bound);  // NaN: 0
    const int sh = tk_clamp_px(std::ceil(std::fabs(yScale)), 0, tk_pixel_bound);
    const int xSign = xScale < 0 ? -1 : 1, ySign = yScale < 0 ? -1 : 1;
    XPoint off[4];
    off[0] = {0, 0};
    off[1].x = xSign * (sw - 1);
    off[1].y = roundPx(yShear * off[1].x);
    off[2].x = roundPx(xShear * ySign * (sh - 1));
    off[2].y = ySign * (sh - 1) + roundPx(yShear * off[2].x);
    off[3].x = xSign * (sw - 1) + roundPx(xShear * ySign * (sh - 1));
    off[3].y = ySign * (sh - 1) + roundPx(yShear * off[3].x);
    int xs[4], ys[4];
    for (int i = 0; i < 4; ++i) {  // each sum of two bounded ints, in doubles
        xs[i] = tk_trunc_px(rot ? double(tx) + off[i].y : double(tx) + off[i].x);
        ys[i] = tk_trunc_px(rot ? double(ty) - off[i].x : double(ty) + off[i].y);
    }
    int cx, cy, cw, ch;
    visible_box(xs, ys, pixelWidth, pixelHeight, cx, cy, cw, ch);
    if (sw <= 0 || sh <= 0 || cw <= 0 || ch <= 0) {
        if (inlineImg) skip_inline(str, maskBytes);
        return;
    }

    const bool flip = rot ? a + c > 0 : b + d > 0;
    unsigned colour = fillColour(state);
    if (colour == 0xFFFFFF) colour = 0xF0FFFF;  // white still paints

    // A JPEG-encoded mask is not painted: its bytes go to a file of their own.
    if (str->getKind() == strDCT) {
        char name[1024];
        std::snprintf(name, sizeof name, "%s-%03d.jpg", fileRoot.c_str(), pictureCount);
        ++pictureCount;
        FILE* out = std::fopen(name, "wb");
        if (!out) return;
        Stream* raw = str->getNextStream();
        if (raw) {
            raw->reset();
            char chunk[4096];
            int got;
            while ((got = raw->doGetChars(sizeof chunk, reinterpret_cast<unsigned char*>(chunk))) >
                   0)
                std::fwrite(chunk, 1, size_t(got), out);
            raw->close();
        }
        tk_close_written(out);  // a short write shows here
        return;
    }

    if (rotateImage) tk_trace(1, "Rotate the image");
    // Read row by row and scaled straight into the visible rectangle: an
    // unturned mask has its first row at the top (at the bottom while
    // rotateImage is set); a turned one is folded into the page one stream
    // row at a time.
    const uint32_t rgb = swap_red_blue(colour);
    StencilRows rows(str, width, invert, rgb);
    beginCanvasClip();
    if (rot) {
        // Stream row r is page column r (from the right when rotateImage and
        // flip differ), stream column c page row c (from the bottom unless flip).
        StencilBits bits(rows);
        canvas_draw_turned_mask(width, height, bits, rotateImage != flip, !flip, rgb, cx, cy, cw,
                                ch);
    } else {
        canvas_draw_image_rows(width, height, rows, rotateImage, cx, cy, cw, ch);
    }
    endCanvasClip();
    if (inlineImg) rows.finish(height);
}
