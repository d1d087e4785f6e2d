// Text runs of the page canvas: the font a run needs and how it is painted.
// Private to CBmpProc. Units: device pixels; rotation in tenths of a degree,
// counter-clockwise as seen on the page. Nothing throws: a run whose font
// cannot be made is not painted.
#pragma once

#include <cstdint>
#include <string>

typedef struct _cairo cairo_t;

struct canvas_text_request {
    std::string face;  // may begin with "@" (vertical-writing variant)
    int width = 0;     // average character width in pixels, 0 = natural
    int height = 0;    // > 0 cell height, < 0 character (em) height, pixels
    bool bold = false;
    bool italic = false;
    int charSet = 0;
    int rotation = 0;  // escapement, 0..3599
};

// Sets `cr`'s source to the canvas colour `color` (0x00BBGGRR).
void canvas_set_source(cairo_t* cr, uint32_t color);

// The system face that the font-name mapping gives for `face`; false (and
// `out` untouched) when the mapping does not list it. Never throws.
bool canvas_map_face(const std::string& face, std::string& out);

// Paints `text` (UTF-16) with its baseline origin at (x, y) on `cr`, whose
// clip is already set. renderMode is 0, 1, 2, 4, 5 or 6. Nothing is painted
// when no font can be had, not even the mapping's default face.
void canvas_draw_text(cairo_t* cr, const canvas_text_request& req, int x, int y,
                      const uint16_t* text, int length, uint32_t fillColor, uint32_t strokeColor,
                      int renderMode);
