// Pictures: raster images and stencil masks painted into pageCanvas.
#include <GfxState.h>
#include <Stream.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "PBMOutputDev.h"
#include "XOutputDev_canvas.h"
#include "tk_trace.h"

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

// Reads a mask of w x h samples (top row first) of `comps` components of
// `bits` bits: entry r * w + c is 1 where shows(sample) says the image shows
// through. Rows the stream lacks stay showing.
template <class Shows>
std::vector<uint8_t> read_mask(Stream* str, int w, int h, int comps, int bits, Shows shows) {
    std::vector<uint8_t> shown(size_t(w) * h, 1);
    ImageStream ms(str, w, comps, bits);
    ms.reset();
    for (int r = 0; r < h; ++r) {
        const unsigned char* line = ms.getLine();
        if (!line) break;
        for (int c = 0; c < w; ++c) shown[size_t(r) * w + c] = shows(line + size_t(c) * comps);
    }
    ms.close();
    return shown;
}

}  // namespace

void PBMOutputDev::drawImage(GfxState* state, Object* /*ref*/, Stream* str, int width,
                             int height, GfxImageColorMap* colorMap, bool /*interpolate*/,
                             const int* maskColors, bool inlineImg) {
    tk_trace(2, "PBMOutputDev::drawImage(width=%d,height=%d)", width, height);
    paintImage(state, str, width, height, colorMap, maskColors, inlineImg, nullptr);
}

void PBMOutputDev::drawMaskedImage(GfxState* state, Object* /*ref*/, Stream* str, int width,
                                   int height, GfxImageColorMap* colorMap, bool /*interpolate*/,
                                   Stream* maskStr, int maskWidth, int maskHeight,
                                   bool maskInvert, bool /*maskInterpolate*/) {
    tk_trace(2, "PBMOutputDev::drawImage(width=%d,height=%d)", width, height);
    Opacity op;
    if (maskWidth > 0 && maskHeight > 0 && maskStr) {
        op.w = maskWidth;
        op.h = maskHeight;
        // Like a stencil: sample 0 paints unless the mask's Decode is inverted.
        op.shown = read_mask(maskStr, maskWidth, maskHeight, 1, 1, [&](const unsigned char* s) {
            return (*s != 0) == maskInvert;
        });
    }
    paintImage(state, str, width, height, colorMap, nullptr, false, op.w ? &op : nullptr);
}

void PBMOutputDev::drawSoftMaskedImage(GfxState* state, Object* /*ref*/, Stream* str, int width,
                                       int height, GfxImageColorMap* colorMap,
                                       bool /*interpolate*/, Stream* maskStr, int maskWidth,
                                       int maskHeight, GfxImageColorMap* maskColorMap,
                                       bool /*maskInterpolate*/) {
    tk_trace(2, "PBMOutputDev::drawImage(width=%d,height=%d)", width, height);
    Opacity op;
    if (maskWidth > 0 && maskHeight > 0 && maskStr && maskColorMap) {
        op.w = maskWidth;
        op.h = maskHeight;
        op.shown = read_mask(maskStr, maskWidth, maskHeight, maskColorMap->getNumPixelComps(),
                             maskColorMap->getBits(), [&](const unsigned char* s) {
                                 GfxGray g;
                                 maskColorMap->getGray(s, &g);
                                 return colToDbl(g) >= 0.5;
                             });
    }
    paintImage(state, str, width, height, colorMap, nullptr, false, op.w ? &op : nullptr);
}

void PBMOutputDev::paintImage(GfxState* state, Stream* str, int width, int height,
                              GfxImageColorMap* colorMap, const int* maskColors, bool inlineImg,
                              const Opacity* opacity) {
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

    std::vector<uint8_t> buf;
    try {
        buf.resize(size_t(width) * height * 4);
    } catch (const std::bad_alloc&) {
        if (inlineImg) skip_inline(str, inlineBytes);
        return;
    }
    ImageStream imgStr(str, width, nComps, nBits);
    imgStr.reset();
    for (int r = 0; r < height; ++r) {
        const unsigned char* line = imgStr.getLine();
        const int row = topDown ? r : height - 1 - r;
        uint8_t* out = buf.data() + size_t(row) * width * 4;
        // The mask row this image row falls on, if there is a mask.
        const uint8_t* shown =
            opacity ? opacity->shown.data() + size_t(r) * opacity->h / height * opacity->w : nullptr;
        for (int col = 0; col < width; ++col, out += 4) {
            // Data ran out, or the mask hides the pixel: white, left out by the canvas.
            if (!line || (shown && !shown[size_t(col) * opacity->w / width])) {
                out[0] = out[1] = out[2] = 255;
                out[3] = 0;
                continue;
            }
            const unsigned char* pix = line + size_t(col) * nComps;
            bool keyed = maskColors != nullptr;
            for (int k = 0; keyed && k < nComps; ++k)
                keyed = maskColors[2 * k] <= pix[k] && pix[k] <= maskColors[2 * k + 1];
            if (keyed) {
                out[0] = 255;
                out[1] = 255;
                out[2] = 250;
                out[3] = 0;
                continue;
            }
            GfxRGB rgb;
            colorMap->getRGB(pix, &rgb);
            const int rr = roundPx(colToDbl(rgb.r) * 65535) >> 8;
            const int gg = roundPx(colToDbl(rgb.g) * 65535) >> 8;
            int bb = roundPx(colToDbl(rgb.b) * 65535) >> 8;
            // Pure white would be transparent on the canvas; keep it painted.
            if (rr == 255 && gg == 255 && bb == 255) bb = 250;
            out[0] = uint8_t(bb);
            out[1] = uint8_t(gg);
            out[2] = uint8_t(rr);
            out[3] = 0;
        }
    }
    imgStr.close();
    if (mirror) {
        for (int r = 0; r < height; ++r) {
            uint32_t* row = reinterpret_cast<uint32_t*>(buf.data() + size_t(r) * width * 4);
            std::reverse(row, row + width);
        }
    }
    beginCanvasClip();
    canvas_draw_image(0, width, height, buf.data(), x, y, w, h);
    endCanvasClip();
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
    const int sw = int(std::min(std::ceil(std::fabs(xScale)), 1e9));
    const int sh = int(std::min(std::ceil(std::fabs(yScale)), 1e9));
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
    for (int i = 0; i < 4; ++i) {
        xs[i] = rot ? tx + off[i].y : tx + off[i].x;
        ys[i] = rot ? ty - off[i].x : ty + off[i].y;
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
            while ((got = raw->doGetChars(sizeof chunk, reinterpret_cast<unsigned char*>(chunk))) > 0)
                std::fwrite(chunk, 1, size_t(got), out);
            raw->close();
        }
        std::fclose(out);
        return;
    }

    const int rowBytes = (width + 7) / 8;
    const int stride = ((width + 31) / 32) * 4;
    std::vector<uint8_t> bits, pix;
    try {
        bits.assign(size_t(stride) * height, 0);
        pix.resize(size_t(width) * height * 4);
    } catch (const std::bad_alloc&) {
        if (inlineImg) skip_inline(str, maskBytes);
        return;
    }
    if (rotateImage) tk_trace(1, "Rotate the image");
    str->reset();
    bool ended = false;
    for (int r = 0; r < height && !ended; ++r) {
        int row;
        if (rotateImage) row = flip ? height - 1 - r : r;
        else row = flip ? r : height - 1 - r;
        uint8_t* dst = bits.data() + size_t(row) * stride;
        for (int i = 0; i < rowBytes; ++i) {
            const int ch8 = str->getChar();
            if (ch8 == EOF) {
                ended = true;
                break;
            }
            dst[i] = invert ? uint8_t(ch8) : uint8_t(~ch8);
        }
    }
    str->close();

    // Expand: set bit = colour, clear bit = white (left out by the canvas).
    const uint8_t cb = (colour >> 16) & 0xFF, cg = (colour >> 8) & 0xFF, cr = colour & 0xFF;
    for (int r = 0; r < height; ++r) {
        const uint8_t* src = bits.data() + size_t(r) * stride;
        uint8_t* out = pix.data() + size_t(r) * width * 4;
        for (int col = 0; col < width; ++col, out += 4) {
            const bool set = (src[col >> 3] >> (7 - (col & 7))) & 1;
            out[0] = set ? cb : 255;
            out[1] = set ? cg : 255;
            out[2] = set ? cr : 255;
            out[3] = 0;
        }
    }
    int W = width, H = height;
    if (rot) {
        // Quarter turn: column x of row y goes to column H-1-y of row x.
        std::vector<uint8_t> turned(pix.size());
        const int nw = height;
        for (int yy = 0; yy < height; ++yy)
            for (int xx = 0; xx < width; ++xx)
                std::memcpy(&turned[(size_t(xx) * nw + (height - 1 - yy)) * 4],
                            &pix[(size_t(yy) * width + xx) * 4], 4);
        pix.swap(turned);
        W = height;
        H = width;
    }
    if (flip) {
        for (int r = 0; r < H / 2; ++r)
            std::swap_ranges(pix.begin() + size_t(r) * W * 4, pix.begin() + size_t(r + 1) * W * 4,
                             pix.begin() + size_t(H - 1 - r) * W * 4);
    }
    beginCanvasClip();
    canvas_draw_image(colour, W, H, pix.data(), cx, cy, cw, ch);
    endCanvasClip();
}
