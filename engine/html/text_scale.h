// The text scale factor: how much the browser's fonts are scaled against the
// collected font sizes so that a row keeps its printed width.
//
// The factor belongs to a row: the row writer (TextPage::dump) starts every
// page at 1.0 and takes each row's factor from the row before it
// (text_scale_for_row), and a row's font sizes are its words' sizes times
// its factor (TextWord::effectiveSize). The factor the last row of a page
// leaves is carried on by the HTML page device (HtmOutputDev), which hands it
// to the next page's line building and page head: their sizes are those of
// the last row written (1.0 before the first page). Dimensionless; nothing
// here throws.
#pragma once

#include <functional>

#include "html/text_model_names.h"

class TextRow;

// One row's update of the factor: `span` is the row's width on the page and
// `estimate` the width its text needs in the browser's fonts (both screen
// pixels), `length` its number of characters. Returns the new factor;
// `current` comes back unchanged when the estimate is within half a pixel,
// when the new ratio is within 0.02 of it, or when the estimate is not
// positive. Narrow rows are shrunk less than their ratio says, and short
// rows never below 0.73487678.
double text_scale_for_row(double current, double span, double estimate, int length);

// Whether word w is set in a Type 3 font: its size is a guess from its glyph
// widths, and its glyphs (pictures, flags, symbols) are seldom what the
// substitute font draws.
bool set_in_type3(const TextWord* w);

// The width row r's text needs in the browser's fonts (font_row_width over its
// words, each in its own font handle), in the unit of the words' font sizes:
// times pixels per point gives screen pixels. The writer compares it with
// the row's span. A word for which `at_printed_width` holds (when given)
// counts with its printed width, as a Type 3 word always does: it is fitted
// on its own and neither shrinks nor grows the row. Needs the
// pdf_width_getter instance.
double estimated_row_width(const TextRow* r,
                           const std::function<bool(const TextWord*)>& at_printed_width = {});
