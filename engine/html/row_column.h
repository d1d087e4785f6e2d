// A vertical row as the browser shows it: a column written top to bottom
// (CSS writing-mode vertical-rl) where the page prints it.
//
// Vertical glyphs are drawn into the page picture; their row is kept as
// text over them (transparent), so it has to stand where they do: centred
// on the line the glyphs are, from the first glyph's edge along the
// column to the last one's. Units: page pixels (100 dpi, origin top-left).
// Nothing here throws.
#pragma once

#include <string>

#include "html/TextPage.h"

struct row_column {
    double left = 0;    // the div's left: its line box, `em` wide, centred on the glyphs
    double top = 0;     // where the column starts, the page's top in the HTML file included
    double length = 0;  // printed length along the column
    // Glyphs of a font in vertical writing mode stand upright, each a
    // vertical advance below the last; other text runs sideways.
    bool upright = false;
    // Printed bottom to top (turned the other way): shown turned round.
    bool upward = false;
};

// The column of vertical row `r` whose characters are shown in font-size
// `em`, on a page starting at `page_top` in the HTML file.
row_column column_of(const TextRow& r, double em, int page_top);

// Whether a word's glyphs are of a font in vertical writing mode.
bool in_vertical_font(const TextWord* w);

// The letter-spacing (em, three decimals) that makes `text`, laid out in
// `column` at font-size `em` (page pixels), as long as printed: upright
// characters advance an em each, sideways ones `sideways_width` in all.
double column_letter_spacing(const row_column& column, const std::u32string& text, double em,
                             double sideways_width);
