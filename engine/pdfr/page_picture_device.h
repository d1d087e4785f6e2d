// The drawing device: Poppler's Splash renderer (what pdftoppm draws with)
// making the page picture at the conversion's resolution, RGB, anti-aliased,
// overprint off. It draws everything of the page that the HTML does not show
// as text: paths, shadings, patterns, images, transparency groups, soft masks
// and blend modes; the HTML page device derives from it, keeps the text to
// itself and hands on only what of text belongs in the picture (vertical
// glyphs painted, the clip of text in render modes 4 to 7).
//
// What this adds to Splash:
// - thin paths are first offered to the underline detector, which keeps
//   underlines out of the picture and has the others painted later
//   (pdf_line_record, painted here as they were drawn, without their clip);
// - the switches: with draw_graphics off no path, shading, pattern or clip
//   is drawn (pictures are then not clipped); with draw_pictures off no
//   image is.
//
// Units: device pixels (the CTM Poppler hands maps user space to them; at
// 100 dpi one point is 100/72 pixel), origin top-left, y down. Nothing here
// throws except take_picture.
#pragma once

#include <cstdint>

#include <SplashOutputDev.h>

#include "pdfr/jpeg_writer.h"

class PDFDoc;

// The widest and tallest page picture made, in pixels; larger pages are
// refused before they are drawn.
constexpr int kPictureMaxSide = 32767;

class page_picture_device : public SplashOutputDev {
public:
    page_picture_device();
    ~page_picture_device() override;

    // The document whose pages follow (its fonts are read from it). A page
    // started without one draws as well, with no document behind it.
    void start_document(PDFDoc* doc);

    // ---- OutputDev
    void startPage(int pageNum, GfxState* state, XRef* xref) override;
    // Paints the line the underline detector still holds. The page keeps
    // its coverage: it is laid on white when it is encoded (take_picture).
    void endPage() override;

    // Poppler announces a font change before every string after a text
    // matrix is set, and Splash answers each with a full set-up (for a
    // substituted font it even loads a glyph to compare widths). Only a
    // change of what Splash's font depends on is handed on; the states
    // that make Splash redo its font on its own forget what was handed.
    void updateFont(GfxState* state) override;
    void restoreState(GfxState* state) override;
    void updateAll(GfxState* state) override;

    // A Type 3 glyph is drawn by its own content, as text: neither switch
    // leaves it out and its paths are no underlines.
    bool beginType3Char(GfxState* state, double x, double y, double dx, double dy, CharCode code,
                        const Unicode* u, int uLen) override;
    void endType3Char(GfxState* state) override;

    void stroke(GfxState* state) override;
    void fill(GfxState* state) override;
    void eoFill(GfxState* state) override;
    void clip(GfxState* state) override;
    void eoClip(GfxState* state) override;
    void clipToStrokePath(GfxState* state) override;
    bool tilingPatternFill(GfxState* state, Gfx* gfx, Catalog* catalog, GfxTilingPattern* tPat,
                           const double* mat, int x0, int y0, int x1, int y1, double xStep,
                           double yStep) override;
    bool functionShadedFill(GfxState* state, GfxFunctionShading* shading) override;
    bool axialShadedFill(GfxState* state, GfxAxialShading* shading, double tMin,
                         double tMax) override;
    bool radialShadedFill(GfxState* state, GfxRadialShading* shading, double tMin,
                          double tMax) override;
    bool gouraudTriangleShadedFill(GfxState* state, GfxGouraudTriangleShading* shading) override;

    void drawImageMask(GfxState* state, Object* ref, Stream* str, int width, int height,
                       bool invert, bool interpolate, bool inlineImg) override;
    void setSoftMaskFromImageMask(GfxState* state, Object* ref, Stream* str, int width, int height,
                                  bool invert, bool inlineImg, double* baseMatrix) override;
    void unsetSoftMaskFromImageMask(GfxState* state, double* baseMatrix) override;
    void drawImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                   GfxImageColorMap* colorMap, bool interpolate, const int* maskColors,
                   bool inlineImg) override;
    void drawMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                         GfxImageColorMap* colorMap, bool interpolate, Stream* maskStr,
                         int maskWidth, int maskHeight, bool maskInvert,
                         bool maskInterpolate) override;
    void drawSoftMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                             GfxImageColorMap* colorMap, bool interpolate, Stream* maskStr,
                             int maskWidth, int maskHeight, GfxImageColorMap* maskColorMap,
                             bool maskInterpolate) override;

    // A glyph the HTML shows as text: only its clip (render modes 4 to 7)
    // goes into the picture, applied at the end of the text object; its
    // fill and stroke are the HTML's.
    void clip_to_glyph(GfxState* state, double x, double y, double dx, double dy, double originX,
                       double originY, CharCode code, int nBytes, const Unicode* u, int uLen);

    // The page picture's size in pixels: the page's, rounded.
    int picture_width() const { return width_; }
    int picture_height() const { return height_; }
    // One pixel of the finished page laid on white, as 0x00BBGGRR (white
    // outside it).
    uint32_t pixel(int x, int y);
    // After endPage: the page's pixels and their coverage (page_pixels),
    // handed over (the next page draws into new memory). Throws tk_exception (level 1) when the page was too
    // large for its picture to be made.
    page_pixels take_picture(int page_number);

private:
    enum class line_kind { stroke, fill, eo_fill };
    struct held_line;
    // Offers the current path to the underline detector; true when the
    // detector took it and it must not be drawn now.
    bool offer_to_underlines(GfxState* state, line_kind kind);
    void paint_held_line(GfxState* saved, line_kind kind);
    void draw_path(GfxState* state, line_kind kind);
    bool draws_graphics() const;
    bool draws_pictures() const;

    // What Splash's scaled font is made from: the font, its size and
    // horizontal scaling, and the text matrix and CTM without their
    // translations.
    struct font_setup {
        const void* font = nullptr;
        int num = 0, gen = 0;
        double size = 0, scaling = 0, text[4] = {}, ctm[4] = {};
        bool operator==(const font_setup& o) const;
    };
    static font_setup font_setup_of(const GfxState* state);
    bool fontHanded_ = false;  // fontSetup_ is what Splash's font was last made from
    font_setup fontSetup_;

    bool documentStarted_ = false;
    int width_ = 0, height_ = 0;  // the page's size, rounded, in pixels
    int patternDepth_ = 0;        // inside a tiling pattern's cell: not page coordinates
    int glyphDepth_ = 0;          // inside a Type 3 glyph being drawn
    bool hiddenImageMask_ = false;  // a pattern filling an image mask while pictures are off
};
