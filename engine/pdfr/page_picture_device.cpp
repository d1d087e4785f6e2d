/*
 * Renders the page picture by deriving from Splash's output device, sizing each page at startPage
 * and handing the finished bitmap and its coverage plane to the JPEG encoder through take_picture
 * after endPage. Every path goes through draw_path, which first offers single flat paths to the
 * pdf_uline_processor singleton; a path it takes is held as a held_line record and drawn later by
 * paint_held_line in its saved state. The draw_graphics and draw_pictures switches gate paths,
 * clips, shadings, patterns and images, while glyphDepth_ lets Type 3 glyph content through
 * regardless. Oversized images are swapped for thinned streams by sane_size before Splash sees
 * them. updateFont skips set-ups that match fontSetup_, and every call that can change Splash's
 * font clears fontHanded_.
 */
#include "pdfr/page_picture_device.h"

#include <GfxFont.h>
#include <GfxState.h>
#include <splash/Splash.h>
#include <splash/SplashBitmap.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "pdfr/device_path.h"
#include "pdfr/pdf_uline_processor.h"
#include "pdfr/thinned_image_stream.h"
#include "tk/draw_switches.h"
#include "tk/tk_exception.h"
#include "tk/tk_trace.h"

namespace {

// The page's side in whole pixels, as Splash sizes its bitmap.
int page_side(double v) { return v + 0.5 >= 1 ? int(v + 0.5) : 1; }

// The most samples a picture keeps on a side: four for each pixel it
// covers, and never fewer than kPictureSamplesKept. The renderer holds rows
// of the picture's width and visits every row; past this, a picture costs
// what it shows, not what it declares.
constexpr int kPictureSamplesKept = 8192;

// The CTM maps the image's unit square onto the page, so the larger of its two absolute row sums
// is how many pixels the picture spans on its wider side.
int samples_kept(const GfxState* state) {
    const double* m = state->getCTM();
    const double extent = std::max(std::fabs(m[0]) + std::fabs(m[2]), std::fabs(m[1]) + std::fabs(m[3]));
    // Up to 2047 pixels across, the floor of 8192 samples holds; a picture spanning 5000 pixels
    // keeps 20000. The 1e9 cap keeps the conversion to int in range for a degenerate CTM.
    return extent < kPictureSamplesKept / 4 ? kPictureSamplesKept : int(std::min(4 * extent, 1e9));
}

// The stream a picture of `width` x `height` samples is drawn from: itself,
// or, for an absurdly large one, a thinned copy (held by `keep`); the sizes
// follow.
Stream* sane_size(const GfxState* state, Stream* str, int& width, int& height, int components,
                  int bits, std::unique_ptr<Stream>& keep) {
    // A 20000 x 500 picture with 8192 kept is thinned to 8192 x 500. An invalid component count or
    // bit depth is passed through untouched rather than thinned.
    const int kept = samples_kept(state);
    if ((width <= kept && height <= kept) || components < 1 || bits < 1) return str;
    // The caller's unique_ptr owns the thinned stream, so it lives until the Splash draw call that
    // reads it has returned.
    keep = std::make_unique<thinned_image_stream>(str, width, height, components, bits, kept, kept);
    width = std::min(width, kept);
    height = std::min(height, kept);
    return keep.get();
}

}  // namespace

// A thin line the underline detector holds back: the graphics state it was
// drawn in, path included, to draw it from later.
struct page_picture_device::held_line : pdf_line_record {
    // copy(true) copies the current path along with the state, so the line can still be drawn
    // after the interpreter has moved on to other paths.
    held_line(page_picture_device* d, GfxState* s, line_kind k)
        : device(d), state(s->copy(true)), kind(k) {}
    // Called by the underline processor when it lets the line go instead of counting it as an
    // underline.
    void paint() override { device->paint_held_line(state.get(), kind); }
    page_picture_device* device;
    std::unique_ptr<GfxState> state;
    line_kind kind;
};

// No paper colour: Splash then keeps the page's coverage beside its pixels
// instead of laying the page on white at its end, and the JPEG encoder lays
// it on white on its own thread (page_pixels::coverage).
page_picture_device::page_picture_device()
    : SplashOutputDev(splashModeXBGR8, 4, false, nullptr, true) {
    setFontAntialias(true);
    setVectorAntialias(true);
}

page_picture_device::~page_picture_device() = default;

void page_picture_device::start_document(PDFDoc* doc) {
    // startDoc brings a new font engine, so no font has been handed to it yet.
    fontHanded_ = false;  // a new font engine
    startDoc(doc);
    documentStarted_ = true;
}

void page_picture_device::startPage(int pageNum, GfxState* state, XRef* xref) {
    // A page started with no document behind it still gets a font engine this way.
    if (!documentStarted_) start_document(nullptr);
    // With a null state the page is 1 x 1; a side of 612.4 rounds to 612, and anything under half
    // a pixel becomes 1.
    width_ = state ? page_side(state->getPageWidth()) : 1;
    height_ = state ? page_side(state->getPageHeight()) : 1;
    // Each page starts outside any pattern cell or Type 3 glyph and with no hidden image mask.
    patternDepth_ = glyphDepth_ = 0;
    hiddenImageMask_ = false;
    // The next updateFont on this page is always handed on in full.
    fontHanded_ = false;
    SplashOutputDev::startPage(pageNum, state, xref);
}

// Translations are left out of the comparison, so text moved along the line with an unchanged
// matrix does not rebuild Splash's font.
bool page_picture_device::font_setup::operator==(const font_setup& o) const {
    return font == o.font && num == o.num && gen == o.gen && size == o.size &&
           scaling == o.scaling && std::equal(text, text + 4, o.text) &&
           std::equal(ctm, ctm + 4, o.ctm);
}

page_picture_device::font_setup page_picture_device::font_setup_of(const GfxState* state) {
    font_setup s;
    // With no font, font stays null and num and gen stay zero.
    if (const GfxFont* font = state->getFont().get()) {
        s.font = font;
        s.num = font->getID()->num;
        s.gen = font->getID()->gen;
    }
    s.size = state->getFontSize();
    s.scaling = state->getHorizScaling();
    std::copy(state->getTextMat(), state->getTextMat() + 4, s.text);
    std::copy(state->getCTM(), state->getCTM() + 4, s.ctm);
    return s;
}

void page_picture_device::updateFont(GfxState* state) {
    font_setup now = font_setup_of(state);
    // A font Splash could not make is asked for again, as before.
    if (fontHanded_ && now == fontSetup_ && getCurrentFont()) return;
    // Recorded before handing on, so the next identical state is recognised.
    fontSetup_ = now;
    fontHanded_ = true;
    SplashOutputDev::updateFont(state);
}

void page_picture_device::restoreState(GfxState* state) {
    // The restored state may carry another font, so the next updateFont must hand on whatever it
    // holds.
    fontHanded_ = false;
    SplashOutputDev::restoreState(state);
}

void page_picture_device::updateAll(GfxState* state) {
    fontHanded_ = false;
    SplashOutputDev::updateAll(state);
}

void page_picture_device::endPage() {
    // The held line is painted before Splash ends the page, so it lands in this page's bitmap.
    if (pdf_uline_processor::exists()) pdf_uline_processor::instance().paint_pending();
    SplashOutputDev::endPage();
}

bool page_picture_device::draws_graphics() const {
    // Inside Type 3 glyph content everything draws; otherwise the graphics switch decides, and a
    // hidden image mask hides the pattern filling it.
    return glyphDepth_ > 0 || (draw_graphics && !hiddenImageMask_);
}

bool page_picture_device::draws_pictures() const { return glyphDepth_ > 0 || draw_pictures; }

bool page_picture_device::beginType3Char(GfxState* state, double x, double y, double dx, double dy,
                                         CharCode code, const Unicode* u, int uLen) {
    // True: drawn from Splash's cache, and no glyph content follows.
    fontHanded_ = false;
    const bool cached = SplashOutputDev::beginType3Char(state, x, y, dx, dy, code, u, uLen);
    // Only a glyph that is not cached has its content run, so only then does the depth rise;
    // endType3Char lowers it again.
    if (!cached) ++glyphDepth_;
    return cached;
}

void page_picture_device::endType3Char(GfxState* state) {
    if (glyphDepth_ > 0) --glyphDepth_;
    fontHanded_ = false;
    SplashOutputDev::endType3Char(state);
}

bool page_picture_device::offer_to_underlines(GfxState* state, line_kind kind) {
    // Inside a pattern cell the coordinates are not page ones, and a glyph's paths are text, so
    // neither is offered, nor is a path under a hidden mask or one seen when no detector exists.
    if (patternDepth_ > 0 || glyphDepth_ > 0 || hiddenImageMask_ || !pdf_uline_processor::exists())
        return false;
    const device_path path =
        convert_device_path(state, kind != line_kind::stroke, width_, height_);
    pdf_uline_processor& ulines = pdf_uline_processor::instance();
    // Only a path with a single subpath that the detector measures as flat (see set_points) is
    // offered.
    if (path.count() != 1 || !ulines.set_points(int(path.points.size()), path.points.data()))
        return false;
    tk_trace(1, "GOT POSSIBLE UNDERLINE!");
    std::unique_ptr<pdf_line_record> line;
    // With graphics off no record is made, so a line that turns out not to be an underline is
    // never painted, as the switch asks.
    if (draw_graphics) line = std::make_unique<held_line>(this, state, kind);
    // The detector keeps the line as an underline, drops it as a duplicate, or holds the record to
    // paint later.
    ulines.process_line(std::move(line));
    return true;
}

void page_picture_device::draw_path(GfxState* state, line_kind kind) {
    if (offer_to_underlines(state, kind)) return;
    if (!draws_graphics()) {
        tk_trace(1, "PDF drawing is OFF");
        return;
    }
    switch (kind) {
    case line_kind::stroke: SplashOutputDev::stroke(state); break;
    case line_kind::fill: SplashOutputDev::fill(state); break;
    case line_kind::eo_fill: SplashOutputDev::eoFill(state); break;
    }
}

void page_picture_device::paint_held_line(GfxState* saved, line_kind kind) {
    Splash* splash = getSplash();
    if (!splash) return;
    // Drawn with the colour, width and dashes it had, straight onto the
    // page: without the clip it was drawn under, as it always was.
    splash->saveState();
    // Replacing the clip with the page rectangle draws the line unclipped, whatever clip is
    // current when it is finally painted.
    splash->clipResetToRect(0, 0, width_, height_);
    const double* m = saved->getCTM();
    // Splash's matrix is set from the saved CTM first, so the width and dash pattern set by
    // updateAll are scaled as when the line was drawn.
    SplashOutputDev::updateCTM(saved, m[0], m[1], m[2], m[3], m[4], m[5]);
    // updateAll hands the saved font on as well, so what was last handed is no longer known.
    fontHanded_ = false;
    SplashOutputDev::updateAll(saved);
    // Opacities and blend mode are handed on too, so the line keeps the transparency it had.
    SplashOutputDev::updateFillOpacity(saved);
    SplashOutputDev::updateStrokeOpacity(saved);
    SplashOutputDev::updateBlendMode(saved);
    switch (kind) {
    case line_kind::stroke: SplashOutputDev::stroke(saved); break;
    case line_kind::fill: SplashOutputDev::fill(saved); break;
    case line_kind::eo_fill: SplashOutputDev::eoFill(saved); break;
    }
    // Restoring Splash's state returns the page's own clip to the drawing that follows.
    splash->restoreState();
}

void page_picture_device::stroke(GfxState* state) { draw_path(state, line_kind::stroke); }
void page_picture_device::fill(GfxState* state) { draw_path(state, line_kind::fill); }
void page_picture_device::eoFill(GfxState* state) { draw_path(state, line_kind::eo_fill); }

void page_picture_device::clip(GfxState* state) {
    // With graphics off, clips are skipped as well, so pictures are drawn unclipped; Type 3 glyph
    // content still clips.
    if (draw_graphics || glyphDepth_ > 0) SplashOutputDev::clip(state);
}

void page_picture_device::eoClip(GfxState* state) {
    if (draw_graphics || glyphDepth_ > 0) SplashOutputDev::eoClip(state);
}

void page_picture_device::clipToStrokePath(GfxState* state) {
    if (draw_graphics || glyphDepth_ > 0) SplashOutputDev::clipToStrokePath(state);
}

bool page_picture_device::tilingPatternFill(GfxState* state, Gfx* gfx, Catalog* catalog,
                                            GfxTilingPattern* tPat, const double* mat, int x0,
                                            int y0, int x1, int y1, double xStep, double yStep) {
    // Returning true tells Poppler the pattern is handled, so it does not fall back to drawing the
    // cells one by one.
    if (!draws_graphics()) return true;  // nothing to draw: done
    // The depth stays raised while the cells are drawn, so their paths are not offered to the
    // underline detector.
    ++patternDepth_;
    const bool done = SplashOutputDev::tilingPatternFill(state, gfx, catalog, tPat, mat, x0, y0, x1,
                                                         y1, xStep, yStep);
    --patternDepth_;
    return done;
}

bool page_picture_device::functionShadedFill(GfxState* state, GfxFunctionShading* shading) {
    // True when skipped, so Poppler counts the shading as drawn and does not fall back to filling
    // it piece by piece.
    return !draws_graphics() || SplashOutputDev::functionShadedFill(state, shading);
}

bool page_picture_device::axialShadedFill(GfxState* state, GfxAxialShading* shading, double tMin,
                                          double tMax) {
    return !draws_graphics() || SplashOutputDev::axialShadedFill(state, shading, tMin, tMax);
}

bool page_picture_device::radialShadedFill(GfxState* state, GfxRadialShading* shading, double tMin,
                                           double tMax) {
    return !draws_graphics() || SplashOutputDev::radialShadedFill(state, shading, tMin, tMax);
}

bool page_picture_device::gouraudTriangleShadedFill(GfxState* state,
                                                    GfxGouraudTriangleShading* shading) {
    return !draws_graphics() || SplashOutputDev::gouraudTriangleShadedFill(state, shading);
}

void page_picture_device::drawImageMask(GfxState* state, Object* ref, Stream* str, int width,
                                        int height, bool invert, bool interpolate,
                                        bool inlineImg) {
    if (!draws_pictures()) return;
    std::unique_ptr<Stream> thin;
    // An image mask is always one component of one bit.
    str = sane_size(state, str, width, height, 1, 1, thin);
    SplashOutputDev::drawImageMask(state, ref, str, width, height, invert, interpolate, inlineImg);
}

void page_picture_device::setSoftMaskFromImageMask(GfxState* state, Object* ref, Stream* str,
                                                   int width, int height, bool invert,
                                                   bool inlineImg, double* baseMatrix) {
    if (draws_pictures())
        SplashOutputDev::setSoftMaskFromImageMask(state, ref, str, width, height, invert,
                                                  inlineImg, baseMatrix);
    else
        hiddenImageMask_ = true;  // the pattern that fills it is not drawn either
}

void page_picture_device::unsetSoftMaskFromImageMask(GfxState* state, double* baseMatrix) {
    // With the flag set, no mask was ever set in Splash, so there is nothing to unset there.
    if (hiddenImageMask_)
        hiddenImageMask_ = false;
    else
        SplashOutputDev::unsetSoftMaskFromImageMask(state, baseMatrix);
}

void page_picture_device::drawImage(GfxState* state, Object* ref, Stream* str, int width,
                                    int height, GfxImageColorMap* colorMap, bool interpolate,
                                    const int* maskColors, bool inlineImg) {
    if (!draws_pictures()) return;
    std::unique_ptr<Stream> thin;
    // Component count and bit depth come from the colour map, so thinning steps over whole
    // samples.
    str = sane_size(state, str, width, height, colorMap->getNumPixelComps(), colorMap->getBits(), thin);
    SplashOutputDev::drawImage(state, ref, str, width, height, colorMap, interpolate, maskColors,
                               inlineImg);
}

void page_picture_device::drawMaskedImage(GfxState* state, Object* ref, Stream* str, int width,
                                          int height, GfxImageColorMap* colorMap, bool interpolate,
                                          Stream* maskStr, int maskWidth, int maskHeight,
                                          bool maskInvert, bool maskInterpolate) {
    if (!draws_pictures()) return;
    std::unique_ptr<Stream> thin, thinMask;
    str = sane_size(state, str, width, height, colorMap->getNumPixelComps(), colorMap->getBits(), thin);
    // The mask is thinned on its own sizes; it may still differ from the image in size.
    maskStr = sane_size(state, maskStr, maskWidth, maskHeight, 1, 1, thinMask);
    SplashOutputDev::drawMaskedImage(state, ref, str, width, height, colorMap, interpolate, maskStr,
                                     maskWidth, maskHeight, maskInvert, maskInterpolate);
}

void page_picture_device::drawSoftMaskedImage(GfxState* state, Object* ref, Stream* str, int width,
                                              int height, GfxImageColorMap* colorMap,
                                              bool interpolate, Stream* maskStr, int maskWidth,
                                              int maskHeight, GfxImageColorMap* maskColorMap,
                                              bool maskInterpolate) {
    if (!draws_pictures()) return;
    std::unique_ptr<Stream> thin, thinMask;
    str = sane_size(state, str, width, height, colorMap->getNumPixelComps(), colorMap->getBits(), thin);
    // A soft mask has its own colour map and is sized from that.
    maskStr = sane_size(state, maskStr, maskWidth, maskHeight, maskColorMap->getNumPixelComps(),
                         maskColorMap->getBits(), thinMask);
    SplashOutputDev::drawSoftMaskedImage(state, ref, str, width, height, colorMap, interpolate,
                                         maskStr, maskWidth, maskHeight, maskColorMap,
                                         maskInterpolate);
}

void page_picture_device::clip_to_glyph(GfxState* state, double x, double y, double dx, double dy,
                                        double originX, double originY, CharCode code, int nBytes,
                                        const Unicode* u, int uLen) {
    const int render = state->getRender();
    // Bit 4 marks the clipping modes 4 to 7; without it, or with graphics off, the glyph adds
    // nothing to the picture.
    if (!(render & 4) || !draw_graphics) return;
    // The render mode is restored right after, so the interpreter's state is left as it was.
    state->setRender(7);  // clip only
    SplashOutputDev::drawChar(state, x, y, dx, dy, originX, originY, code, nBytes, u, uLen);
    state->setRender(render);
}

uint32_t page_picture_device::pixel(int x, int y) {
    SplashBitmap* b = getBitmap();
    // No bitmap, or a point outside it, reads as white paper.
    if (!b || x < 0 || y < 0 || x >= b->getWidth() || y >= b->getHeight()) return 0xFFFFFF;
    // Splash's XBGR8 pixel is B, G, R and an unused byte in memory, laid on
    // white by its coverage as the encoder lays it.
    const unsigned char* p = b->getDataPtr() + size_t(y) * b->getRowSize() + 4 * size_t(x);
    const unsigned char* alpha = b->getAlphaPtr();
    // No coverage plane means the pixels are final, which full coverage reproduces.
    const unsigned char a = alpha ? alpha[size_t(y) * b->getWidth() + x] : 255;
    // Red goes in the low byte; a pure red pixel {B 0, G 0, R 255} at coverage 255 gives 0x0000FF,
    // and at coverage 0 gives 0xFFFFFF.
    return uint32_t(over_white(p[2], a)) | uint32_t(over_white(p[1], a)) << 8 |
           uint32_t(over_white(p[0], a)) << 16;
}

page_pixels page_picture_device::take_picture(int page_number) {
    // Taking the bitmap makes Splash draw the next page into a new one, so this page's memory can
    // be encoded on another thread.
    std::shared_ptr<SplashBitmap> bitmap(takeBitmap());
    // A wrong size or missing data means the bitmap could not be allocated for the page.
    if (!bitmap || bitmap->getWidth() != width_ || bitmap->getHeight() != height_ ||
        !bitmap->getDataPtr()) {
        // Splash gives a page whose bitmap it cannot allocate a single pixel.
        char text[160];
        std::snprintf(text, sizeof text,
                      "Page %d is too large to draw: its picture of %d x %d pixels does not fit "
                      "in memory.",
                      page_number, width_, height_);
        throw tk_exception(text, 1);
    }
    page_pixels out;
    out.width = bitmap->getWidth();
    out.height = bitmap->getHeight();
    out.stride = bitmap->getRowSize();
    out.data = bitmap->getDataPtr();
    // Null when Splash kept no coverage; the encoder then writes the pixels as they are.
    out.coverage = bitmap->getAlphaPtr();
    // The shared owner keeps the bitmap alive until the encoder has written the picture and
    // released it.
    out.owner = bitmap;
    return out;
}
