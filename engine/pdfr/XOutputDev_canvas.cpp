/*
 * Forwards the drawing device's calls to the shared pageCanvas, passing the arguments through
 * almost unchanged. canvas_new_page must run first on each page: it clears the canvas, gets a
 * 24-bit w x h bitmap, reusing the old one when it can, and paints it white. canvas_set_clip and
 * canvas_set_charset only store state on pageCanvas, and later draw and string calls read that
 * state. So each must be set before the call it is meant to govern.
 */
#include "pdfr/XOutputDev_canvas.h"

#include "pdfr/BmpProc.h"
#include "tk/tk_memory.h"

void canvas_new_page(int w, int h) {
    pageCanvas.Clear();
    // A new bitmap is created only when Reuse reports that the existing one cannot be used for w x
    // h.
    if (!pageCanvas.Reuse(w, h, 24)) {
        pageCanvas.Create(w, h, 24, nullptr);
        tk_heap_prefer_huge_pages();  // before the fill touches the new pixels
    }
    const CBmpRect bounds = pageCanvas.GetBounds();
    // 0xFFFFFF is white in both BGR and RGB order.
    pageCanvas.FillRect(0xFFFFFF, &bounds);
}

// Only the pointer is kept, so the region must outlive every draw made under it. Passing null
// removes the clip.
void canvas_set_clip(const CBmpRegion* clip) { pageCanvas.clipRegion = clip; }

void canvas_draw_line(XPoint a, XPoint b, int width, unsigned colour, bool dashed) {
    // Only solid versus dashed reaches the pen. The dash pattern and phase are not passed.
    pageCanvas.DrawLines(a.x, a.y, b.x, b.y, width, colour, dashed ? PS_DASH : PS_SOLID);
}

void canvas_fill_polygon(const XPoint* pts, int count, int rule, unsigned colour) {
    pageCanvas.FillPolygon(pts, count, rule, 1, colour);
}

// The charset stays on pageCanvas until it is set again, so it applies to every later string.
void canvas_set_charset(int charSet) { pageCanvas.charSet = charSet; }

void canvas_draw_string(int x, int y, const unsigned short* text, int length, const char* face,
                        int fontWidth, int fontHeight, bool bold, bool italic, unsigned fill,
                        unsigned stroke, int renderMode, double angle, bool vertical) {
    pageCanvas.DrawString(x, y, text, length, face, fontWidth, fontHeight, bold, italic, fill,
                          stroke, renderMode, angle, vertical);
}

void canvas_draw_image(unsigned maskColour, int srcW, int srcH, const uint8_t* pixels, int x, int y,
                       int dstW, int dstH) {
    pageCanvas.DrawImage(32, maskColour, srcW, srcH, pixels, x, y, dstW, dstH);
}

void canvas_draw_image_rows(int srcW, int srcH, CBmpRowSource& rows, bool bottomUp, int x, int y,
                            int dstW, int dstH) {
    pageCanvas.DrawImageRows(srcW, srcH, rows, bottomUp, x, y, dstW, dstH);
}

void canvas_draw_turned_mask(int maskW, int maskH, CBmpMaskRowSource& rows, bool rowsRightToLeft,
                             bool columnsBottomUp, uint32_t colour, int x, int y, int dstW,
                             int dstH) {
    pageCanvas.DrawTurnedMask(maskW, maskH, rows, rowsRightToLeft, columnsBottomUp, colour, x, y,
                              dstW, dstH);
}
