// One row of text as the HTML will show it, before any of it is written.
//
// A row is modelled as a value (model_row) and then written by the row
// writer (row_writer.h), which decides nothing about layout. The model holds
// the row's parts (a row crossing a column gutter or a tab stop is cut into
// parts, each its own positioned div), in each part the spans of its words
// with their styles and text, and the word-spacing the part and its runs
// need, planned from where the browser lays the part out (measured through
// each span's font handle) against where its words stand on the page.
//
// Units: page pixels (100 dpi, origin top-left); `top` includes the page's
// top in the HTML file. Nothing here throws, except the toolkit assertions
// named below.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "html/TextPage.h"
#include "html/span_style.h"

// One character of a span: shown as it is (unless `shown` is false: a list
// item's filler that the marker replaces), underlined when a line detected
// on the page runs under it.
struct row_glyph {
    TextChar ch = 0;
    bool underlined = false;
    bool shown = true;
};

// One word's run of text inside a part, with the tags that open for it.
struct row_span {
    const TextWord* word = nullptr;  // where it stands on the page
    span_style style;                // what it shows; differences from the base become its span
    double em = 0;                   // the font-size the browser lays it out in, page pixels
    bool opens = true;               // its style, link and sub/sup tags are written
    bool superscript = false, subscript = false;
    // A URI the span links to (may be empty: an anchor already open stays
    // open); none: an open anchor ends before it.
    std::optional<std::string> uri;
    bool list_item = false;             // a list item's marker stands in for its bullet
    std::optional<double> run_spacing;  // starts a run of its own word-spacing
    std::vector<row_glyph> text;
};

// One positioned div of a row.
struct row_part {
    double left = 0;   // the div's left (whole pixels when placed on whole pixels)
    double right = 0;  // where its last visible character ends on the page
    double lead = 0;   // pixels the browser takes before its first character (a list marker)
    std::optional<double> word_spacing;  // of the part's outer span
    std::vector<row_span> spans;
};

// Where a row's divs go. `whole_pixels`: the top from the rounded baseline,
// the left at the first word's edge truncated. `as_drawn`: where a PDF
// rasterizer at 100 dpi draws the glyphs (the page picture, and what PDF
// viewers show): a glyph sits on the pixel row its baseline falls in (the
// baseline rounded down) and at the quarter pixel at or left of its origin,
// while the browser rounds both to the nearest. So the top comes from the
// floored baseline and the left, to hundredths, lies an eighth of a pixel
// before the printed edge; a row all in web fonts (printed advances) also
// splits into runs of their own word-spacing wherever a word would land a
// quarter pixel off.
enum class row_placement { whole_pixels, as_drawn };

struct row_model {
    bool horizontal = true;  // vertical rows get no positioned start tags and no outer span
    row_placement placement = row_placement::whole_pixels;
    int top = 0;       // the divs' top
    span_style base;   // the style of the row's outer spans
    double scale = 1;  // the text scale factor the row's sizes were taken at
    std::vector<row_part> parts;
};

// The model of row `r` (which has words) at text scale factor `scale`, on a
// page starting at `page_top` in the HTML file; `px`: HTML pixels per page
// pixel. Asks the underline detector where lines run under a horizontal
// row's characters (tk_mail_assertion when none exists).
row_model model_row(const TextRow& r, double scale, int page_top, double px,
                    row_placement placement = row_placement::whole_pixels);

// Decimals of the font sizes written for a row placed so: two as drawn (a
// web font's advances are the printed ones, so a size a twentieth of a pixel
// off moves a word's end a third of a pixel in a hundred), else one.
int size_decimals(row_placement placement);

// Whether every word of row `r` shows in a web font made from its own font.
bool shown_in_web_fonts(const TextRow* r);
