// Right-to-left text (Arabic, Hebrew, Syriac, Thaana, N'Ko, ...) written in
// logical order.
//
// A PDF draws a right-to-left line as shaped glyphs from left to right, and
// text collection gathers them in that visual order. Written so, a browser
// would reorder the letters again and the page's text (copy, find, screen
// readers) would read backwards. A row part that holds right-to-left
// letters is therefore written in logical order (first letter first) inside
// a right-to-left div: the browser's bidirectional reordering then puts
// every glyph back where the PDF drew it. Each glyph keeps its web font
// face, which maps its letter to the printed (already joined) form and has
// no shaping tables, so the browser neither reshapes nor rejoins anything.
//
// The reordering is the inverse of what the browser does for a paragraph of
// right-to-left direction: letters of a right-to-left script go right to
// left, runs of left-to-right letters and of numbers keep their order
// inside, and the characters between (spaces, punctuation, marks) go with
// their neighbours when both sides agree, else right to left.
//
// Nothing here throws.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct row_part;

// Whether the browser treats `c` as a right-to-left letter.
bool is_rtl_letter(char32_t c);

// The embedding level the browser gives each character of `visual` (one
// line in a right-to-left paragraph, in the order it stands on the page
// from left to right): 1 right-to-left, 2 left-to-right (letters of other
// scripts and numbers).
std::vector<int> rtl_paragraph_levels(const std::u32string& visual);

// Where each character of a line laid out at `levels` (left to right)
// stands in logical order: result[k] is the visual index of the k-th
// logical character.
std::vector<size_t> logical_from_visual(const std::vector<int>& levels);

// Rewrites `part` (its spans in visual order, as modelled) in logical order
// when it holds a right-to-left letter: spans are cut where their
// characters' levels change, each piece's characters and the pieces
// reordered, every piece opening its own tags and a run of word-spacing
// starting wherever the run changes. Returns whether the part is now
// right-to-left (its div must say so); a part with a list marker is left
// alone.
bool put_in_logical_order(row_part& part);
