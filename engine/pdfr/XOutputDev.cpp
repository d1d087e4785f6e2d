// Drawing device: page start, saved states, colours, marked content.
#include "pdfr/XOutputDev.h"

#include <GfxState.h>
#include <Object.h>

#include "pdfr/XOutputDev_canvas.h"
#include "tk/tk_bounded.h"
#include "tk/tk_trace.h"

XOutputDev::XOutputDev(const char* /*displayName*/) {}

XOutputDev::~XOutputDev() = default;

// Keeps the cross-reference table for fontCharSet and empties its cache, since the cache keys are
// object (num, gen) pairs that only mean something within one document.
void XOutputDev::startDoc(XRef* xrefA) {
    xref = xrefA;
    charSetByFont.clear();
}

// Resets all per-page state, so saved states, marked-content sections and clips left open at the
// end of one page do not reach the next. A null xref keeps the table set by startDoc.
void XOutputDev::startPage(int /*pageNum*/, GfxState* state, XRef* xrefA) {
    if (xrefA) xref = xrefA;
    charSetByFont.clear();
    // A page larger than the canvas keeps its top-left part (the HTML page
    // device refuses such pages before they get here).
    const int w = state ? tk_clamp_px(state->getPageWidth() + 0.5, 0, kCanvasMaxSide) : 0;
    const int h = state ? tk_clamp_px(state->getPageHeight() + 0.5, 0, kCanvasMaxSide) : 0;
    // The canvas is sized before the clip, so the clip covers exactly the new canvas. A null state
    // gives a 0 x 0 canvas.
    canvas_new_page(w, h);
    pixelWidth = w;
    pixelHeight = h;
    savedStates.clear();
    flatness = 0;
    rotateImage = false;
    markedContent.clear();
    clipArea = CBmpRegion::FromRect(0, 0, w, h);
}

// Flatness is not saved here, because restoreState reads it back from Poppler's state.
void XOutputDev::saveState(GfxState* /*state*/) { savedStates.push_back({clipArea, rotateImage}); }

void XOutputDev::restoreState(GfxState* state) {
    // A Q with no matching q is ignored, and flatness is left unchanged too.
    if (savedStates.empty()) return;
    if (state) flatness = state->getFlatness();
    clipArea = std::move(savedStates.back().clip);
    rotateImage = savedStates.back().rotateImage;
    savedStates.pop_back();
}

// Only flatness is mirrored. Colours, widths and dashes are read from the state at the moment of
// drawing. The state must not be null here.
void XOutputDev::updateAll(GfxState* state) { flatness = state->getFlatness(); }

void XOutputDev::updateFlatness(GfxState* state) { flatness = state->getFlatness(); }

// Each call overwrites the flag, so only the newest cm counts until restoreState brings back the
// saved flag. For example, [1 0 0 -1 10 0] has m22 = -1 and m31 = 10, so the flag becomes true.
void XOutputDev::updateCTM(GfxState* /*state*/, double /*m11*/, double /*m12*/, double /*m21*/,
                           double m22, double m31, double /*m32*/) {
    // Judged from the concatenated matrix alone, not the resulting CTM.
    rotateImage = m22 < 0 && m31 > 0;
}

// Each component goes from 0..1 to 0..65535 and keeps its high byte: 0.5 gives 32767, and 32767 >>
// 8 is 127. Red fills the low byte, so pure red packs to 0x0000FF.
static unsigned to_colour(const GfxRGB& rgb) {
    auto comp = [](GfxColorComp c) { return unsigned(int(colToDbl(c) * 65535) >> 8) & 0xFF; };
    return comp(rgb.r) | (comp(rgb.g) << 8) | (comp(rgb.b) << 16);
}

unsigned XOutputDev::fillColour(GfxState* state) const {
    GfxRGB rgb;
    state->getFillRGB(&rgb);
    return to_colour(rgb);
}

unsigned XOutputDev::strokeColour(GfxState* state) const {
    GfxRGB rgb;
    state->getStrokeRGB(&rgb);
    return to_colour(rgb);
}

void XOutputDev::beginMarkedContent(const char* name, Dict* properties) {
    // Only the verdict is kept: Poppler frees the operands after the operator.
    bool vertical = false;
    if (name && properties && std::string(name) == "PointText") {
        Object v = properties->lookup("Vertical");
        vertical = v.isBool() && v.getBool();
    }
    // Every call pushes one entry, even for other tags or a null name, so each EMC's pop removes
    // the entry of its own section.
    markedContent.push_back(vertical);
}

void XOutputDev::endMarkedContent(GfxState* /*state*/) {
    if (!markedContent.empty()) markedContent.pop_back();
}

// Any open section at any depth counts, so content nested inside a vertical PointText section is
// vertical too.
bool XOutputDev::insideVerticalPointText() const {
    for (bool v : markedContent)
        if (v) return true;
    return false;
}

// Only a pointer to clipArea is handed over, so a clip that changes later is still seen. Each draw
// clears the pointer again afterwards.
void XOutputDev::beginCanvasClip() { canvas_set_clip(&clipArea); }

void XOutputDev::endCanvasClip() { canvas_set_clip(nullptr); }

// Draws segments between neighbouring points without joining the last point back to the first. A
// count of 4 gives 3 segments, and a count below 2 draws nothing.
void XOutputDev::XDrawLines(const XPoint* pts, int count, int width, unsigned colour, bool dashed) {
    tk_trace(1, "XDrawLines");
    beginCanvasClip();
    for (int k = 0; k + 1 < count; ++k) canvas_draw_line(pts[k], pts[k + 1], width, colour, dashed);
    endCanvasClip();
}

void XOutputDev::XFillPolygon(const XPoint* pts, int count, int rule, unsigned colour) {
    tk_trace(1, "XFillPolygon");
    beginCanvasClip();
    canvas_fill_polygon(pts, count, rule, colour);
    endCanvasClip();
}
