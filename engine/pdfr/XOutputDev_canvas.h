// The drawing device's only contact with pageCanvas. Device pixels; colours
// 0x00BBGGRR; nothing throws. Every call paints under the clip set by
// canvas_set_clip (none = whole page).
#pragma once

#include <cstdint>

#include "pdfr/BmpProc.h"  // XPoint

class CBmpRegion;
class CBmpMaskRowSource;
class CBmpRowSource;

// Page start: an empty canvas of w x h pixels, painted white.
void canvas_new_page(int w, int h);
void canvas_set_clip(const CBmpRegion* clip);
void canvas_draw_line(XPoint a, XPoint b, int width, unsigned colour, bool dashed);
void canvas_fill_polygon(const XPoint* pts, int count, int rule, unsigned colour);
void canvas_set_charset(int charSet);
void canvas_draw_string(int x, int y, const unsigned short* text, int length, const char* face,
                        int fontWidth, int fontHeight, bool bold, bool italic, unsigned fill,
                        unsigned stroke, int renderMode, double angle, bool vertical);
// 32-bit BGR0 pixels, bottom row first.
void canvas_draw_image(unsigned maskColour, int srcW, int srcH, const uint8_t* pixels, int x, int y,
                       int dstW, int dstH);
// The same from a source that hands over rows one at a time, top row first
// (bottom row first when `bottomUp`).
void canvas_draw_image_rows(int srcW, int srcH, CBmpRowSource& rows, bool bottomUp, int x, int y,
                            int dstW, int dstH);
// A one-colour mask of maskW x maskH bits given a quarter turn (see
// CBmpProc::DrawTurnedMask); `colour` is 0x00RRGGBB, as row sources give it.
void canvas_draw_turned_mask(int maskW, int maskH, CBmpMaskRowSource& rows, bool rowsRightToLeft,
                             bool columnsBottomUp, uint32_t colour, int x, int y, int dstW,
                             int dstH);
