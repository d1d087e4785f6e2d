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
    // Raised or lowered: standing off the row's baseline by more than
    // off_baseline_share of its size (above: superscript, below:
    // subscript), else as line building marked it. Either way `shift` is
    // where it is printed: page pixels its baseline lies below the row's
    // (negative: above), which the writer restores.
    bool superscript = false, subscript = false;
    double shift = 0;
    // A URI the span links to (may be empty: an anchor already open stays
    // open); none: an open anchor ends before it.
    std::optional<std::string> uri;
    bool list_item = false;             // a list item's marker stands in for its bullet
    std::optional<double> run_spacing;  // starts a run of its own word-spacing
    std::vector<row_glyph> text;
};

// One positioned div of a row.
struct row_part {
    int left = 0;      // the div's left
    double right = 0;  // where its last visible character ends on the page
    double lead = 0;   // pixels the browser takes before its first character (a list marker)
    std::optional<double> word_spacing;  // of the part's outer span
    std::vector<row_span> spans;
};

struct row_model {
    bool horizontal = true;  // vertical rows get no positioned start tags and no outer span
    int top = 0;             // the divs' top
    double baseline = 0;     // device y of the row's baseline, which the divs' top puts in place
    span_style base;         // the style of the row's outer spans
    double scale = 1;        // the text scale factor the row's sizes were taken at
    std::vector<row_part> parts;
};

// A word whose baseline lies more than this share of its size (and at least
// min_baseline_shift page pixels) off its row's is raised or lowered.
constexpr double off_baseline_share = 0.05;
constexpr double min_baseline_shift = 0.5;

// The model of row `r` (which has words) at text scale factor `scale`, on a
// page starting at `page_top` in the HTML file; `px`: HTML pixels per page
// pixel. Asks the underline detector where lines run under a horizontal
// row's characters (tk_mail_assertion when none exists).
row_model model_row(const TextRow& r, double scale, int page_top, double px);
