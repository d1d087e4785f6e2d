// Runs of their own word-spacing inside a row part.
//
// The browser lays a part out in a substitute font whose words are seldom as
// wide as the printed ones; one word-spacing per part ends the part in place
// but may leave its words off their printed places. This splits a part into
// runs, each with the spacing that keeps its words closest to the page.
//
// Units: page pixels. Nothing here throws.
#pragma once

#include <cstddef>
#include <vector>

// Where one word of a row part stands, in page pixels: on the page
// (`page_left`, `page_right`) and in the browser's layout of the part with no
// word-spacing (`start`, `end` of its visible characters, from the part's
// left), with the number of spaces laid out before its start and before its
// end (each takes the word-spacing once). Of the spaces between it and the
// word before, `spaces_kept` are written with the word before and take that
// word's run's spacing even where a run starts at this word.
struct laid_out_word {
    double page_left, page_right;
    double start, end;
    int spaces_to_start, spaces_to_end;
    int spaces_kept = 0;
};

// One run of a part that takes its own word-spacing: from word `first` on,
// `word_spacing` page pixels added to each space.
struct spacing_segment {
    size_t first;
    double word_spacing;
};

// Splits a part starting at page pixel `left` and ending at `right` into runs
// of words, each with the one word-spacing that ends its last word where it
// ends on the page, so that no word's left edge lands more than
// `max_drift` pixels from its printed place where another break helps. A run
// starts only at a word that has a space of its own before it (one not
// kept with the word before). Each run is laid out
// from where the run before really ends, with the spacing that keeps its
// words' left edges and its last word's right edge closest to the page.
// Empty when the one spacing that ends the whole part at `right` keeps every
// word within `max_drift` already. A run's spacing is never below
// `min_spacing` (negative: pixels a space may lose; never below -50). Does not throw.
std::vector<spacing_segment> plan_spacing_segments(const std::vector<laid_out_word>& words,
                                                   double left, double right, double max_drift,
                                                   double min_spacing);
