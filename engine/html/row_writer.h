// The row writer: a row's model (row_model.h) as HTML.
//
// Each part is an absolutely positioned div (its id is the zoom script's,
// zoom_ids.h) holding one span with the row's base style and the part's
// word-spacing; inside it each word opens a span with its differences from
// the base (span_style.h), an anchor for a URI link, sub or sup, and each
// underlined character sits in <U>. A run of its own word-spacing is a span
// of its own; anchors never cross it, nor a word's closing tags, so the
// markup stays well nested. Vertical rows get neither the div's start tag nor
// the outer span.
//
// Glyphs printed in another order or form than their text reads
// (TextWord::PrintedRun): the run's characters are transparent text in a
// span of class "printed-text" that takes no width, followed by an empty
// span of class "printed" whose glyphs come from its data-glyphs attribute
// through the style rules printed_run_style (the page's head must have
// them): generated content, so copy, find, innerText and screen readers
// (aria-hidden) never take the glyphs as text, while they lay out as
// printed.
//
// Writes are not checked here: the page file is checked when it is closed.
// Nothing here throws.
#pragma once

#include <cstdio>

#include "html/row_model.h"

// The style rule of printed runs' spans.
extern const char* const printed_run_style;

// Writes row `m` to `f`; `px`: HTML pixels per page pixel.
void write_row(FILE* f, const row_model& m, double px);
// Writes part `part` of row `m` alone, as write_row writes it among the
// others: a row's parts share no open tag.
void write_row_part(FILE* f, const row_model& m, size_t part, double px);
