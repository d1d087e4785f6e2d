#include "XOutputDev_canvas.h"

#include "XRegion.h"

#if __has_include("BmpProc.h")
#include "BmpProc.h"
#define HAVE_CANVAS 1
#endif

void canvas_new_page(int w, int h) {}
void canvas_set_clip(const XRegion* clip) {}
void canvas_draw_line(XPoint a, XPoint b, int width, unsigned colour, bool dashed) {}
void canvas_fill_polygon(const XPoint* pts, int count, int rule, unsigned colour) {}
void canvas_set_charset(int charSet) {}
void canvas_draw_string(int x, int y, const unsigned short* text, int length, const char* face,
                        int fontWidth, int fontHeight, bool bold, bool italic, unsigned fill,
                        unsigned stroke, int renderMode, double angle, bool vertical) {}
void canvas_draw_image(unsigned maskColour, int srcW, int srcH, const uint8_t* pixels, int x,
                       int y, int dstW, int dstH) {}
