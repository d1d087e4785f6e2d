// Drawing device: paints a page's vector graphics, clip paths and vertical
// text into pageCanvas. Poppler never sees it directly: the HTML page device
// forwards the graphics callbacks here with Poppler's own signatures.
//
// Units: Poppler's CTM maps user space to device pixels (100 dpi, y down),
// so everything stored here is whole device pixels. Nothing throws.
#pragma once

#include <OutputDev.h>

#include <string>
#include <map>
#include <vector>

#include "pdfr/BmpProc.h"
#include "pdfr/pdf_uline_processor.h"

class GfxState;
class XRef;
class Dict;

class XOutputDev : public OutputDev {
public:
    explicit XOutputDev(const char* displayName = nullptr);
    ~XOutputDev() override;

    // OutputDev
    bool upsideDown() override { return true; }
    bool useDrawChar() override { return true; }
    bool interpretType3Chars() override { return false; }
    bool needNonText() override { return true; }

    // The document's cross-reference table; used to reach font dictionaries.
    void startDoc(XRef* xref);
    void startPage(int pageNum, GfxState* state, XRef* xref) override;

    void saveState(GfxState* state) override;
    void restoreState(GfxState* state) override;
    void updateAll(GfxState* state) override;
    void updateCTM(GfxState* state, double m11, double m12, double m21, double m22, double m31,
                   double m32) override;
    void updateLineDash(GfxState*) override {}
    void updateFlatness(GfxState* state) override;
    void updateLineJoin(GfxState*) override {}
    void updateLineCap(GfxState*) override {}
    void updateMiterLimit(GfxState*) override {}
    void updateLineWidth(GfxState*) override {}
    void updateFillColor(GfxState*) override {}
    void updateStrokeColor(GfxState*) override {}

    void stroke(GfxState* state) override;
    void fill(GfxState* state) override;
    void eoFill(GfxState* state) override;
    void clip(GfxState* state) override;
    void eoClip(GfxState* state) override;

    // Vertical text only: the HTML page device decides which characters come here.
    void drawChar(GfxState* state, double x, double y, double dx, double dy, double originX,
                  double originY, CharCode code, int nBytes, const Unicode* u, int uLen) override;

    // Open marked-content sections (for the PointText/Vertical rule). Poppler
    // hands an inline property dictionary as `properties`, null for BMC. A BDC
    // whose properties are a resource name is not reported at all, while its
    // EMC is; such an EMC then closes the newest section we know of early.
    void beginMarkedContent(const char* name, Dict* properties) override;
    void endMarkedContent(GfxState* state) override;

    // Inspection.
    int getPixelWidth() const { return pixelWidth; }
    int getPixelHeight() const { return pixelHeight; }
    bool getRotateImage() const { return rotateImage; }
    const CBmpRegion& getClipArea() const { return clipArea; }

    // Face name and style from a PDF font name: style suffixes are cut
    // (",Italic", "-Italic", "Italic"; then ",Bold", "-Bold", "Bold",
    // "-Black"), a subset prefix "ABCDEF+" dropped, STHeiti/STSong mapped to
    // SimHei/SimSun. bold/italic are only ever set, never cleared.
    static void faceFromFontName(std::string& face, bool& bold, bool& italic);

    // Canvas colours 0x00BBGGRR of the state's fill and stroke colours.
    unsigned fillColour(GfxState* state) const;
    unsigned strokeColour(GfxState* state) const;

protected:
    // trunc(v + 0.5), toward zero; huge values (and NaN) are held to +-1e9
    // so that the result fits an int.
    static int roundPx(double v);

    // A converted path: points, and per polygon its number of points.
    struct ConvertedPath {
        std::vector<XPoint> points;
        std::vector<int> lengths;
        int count() const { return int(lengths.size()); }
    };
    void convertPath(GfxState* state, bool closing, ConvertedPath& out) const;
    void transformSubpath(GfxState* state, const class GfxSubpath* sub,
                          std::vector<XPoint>& pts) const;
    void flattenCurve(std::vector<XPoint>& pts, double x0, double y0, double x1, double y1,
                      double x2, double y2, double x3, double y3) const;
    void doFill(GfxState* state, int rule);
    // Hands a one-polygon path the underline detector accepts over to it
    // (recorded for late painting with rule, width and dash when drawing is
    // on); true when it did, and the path must not be painted now.
    bool offerToUnderlines(const ConvertedPath& cp, unsigned colour, int rule, int width,
                           bool dashed);
    void doClip(GfxState* state, int rule);

    // The three adapters through which everything reaches pageCanvas.
    void XDrawLines(const XPoint* pts, int count, int width, unsigned colour, bool dashed);
    void XFillPolygon(const XPoint* pts, int count, int rule, unsigned colour);
    void XDrawGlyphs(GfxState* state, int x, int y, int adv, const unsigned short* text,
                     int length);

    // "WinCharSet" of the descendant font of a Type 0 font, else 1.
    int fontCharSet(GfxState* state) const;
    bool insideVerticalPointText() const;

    // Sets/clears pageCanvas.clipRegion around canvas calls.
    void beginCanvasClip();
    void endCanvasClip();

    struct SavedState {
        CBmpRegion clip;
        bool rotateImage;
    };

    XRef* xref = nullptr;
    // fontCharSet's answers by font object (num, gen), so that the font
    // dictionary is fetched once per font, not per glyph; emptied with each
    // page and document.
    mutable std::map<std::pair<int, int>, int> charSetByFont;
    int flatness = 0;
    std::vector<SavedState> savedStates;
    int pixelWidth = 0;
    int pixelHeight = 0;
    CBmpRegion clipArea;
    bool rotateImage = false;
    // One entry per open marked-content section: true for PointText with
    // an inline dictionary whose Vertical is true.
    std::vector<bool> markedContent;
};
