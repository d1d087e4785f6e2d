// The phases of line building (TextPage::assembleRows), in the order it
// runs them.
//
// Several rules depend on the order in which candidates are visited (first
// fit wins, insertion keeps arrival order on ties), so the lists stay plain
// linked lists. Where a walk over them would make a page's cost grow faster
// than its pieces (piles, tables, turned or scattered text), an index
// (row_indexes.h) finds the same candidates the walk would, in the same
// order; a phase walks the list itself where a NaN leaves the list without
// an order to index by.
//
//   rows_from_words.cpp  phases 1-3: doubled text, pieces of a word, rows
//   rows_columns.cpp     phase 2b: pieces of a column of vertical text
//   rows_order.cpp       phases 5 and 11: rows by reading order
//   rows_fragments.cpp   phases 6-7: free space, one-word rows folded in
//   rows_regions.cpp     phases 8-10: regions, contained regions, chains
//
// Phase 4 is TextRow::buildText. Units: device pixels.
#pragma once

#include "html/TextPage.h"

namespace text_rows {

// Phase 1: the same text drawn again almost on top of itself is kept once.
void dropDoubledText(TextWord*& head);
// Phase 2: pieces of one word shown by consecutive strings are joined.
void joinTouchingPieces(TextWord*& head);
// Phase 2b (rows_columns.cpp): pieces of one column of vertical text the
// picture draws, shown one after the other, are joined into one word (a
// space where the gap is a word gap), since a vertical word makes a row of
// its own and the column would otherwise be read as many lines.
void joinColumnPieces(TextWord*& head);
// Phase 3: every word goes to the best-fitting row made so far, or starts
// one. Returns the rows in creation order, linked through nextRow.
TextRow* buildRows(TextWord*& head);
// Phase 5: the rows (linked through nextRow) by reading order.
TextRow* sortRows(TextRow* list);
// Phase 6: the free space left and right of every row.
void findFreeSpace(TextRow* sorted, double pageWidth);
// Phase 7: one-word rows folded into an adjacent row of the same band.
void joinFragments(TextRow*& head, double scale);
// Footnote marks taken in as ordinary words are marked superscript.
void markRaisedWords(TextRow* list, double scale);
// Phase 8: closely stacked rows form regions, kept in reading order.
TextRegion* buildRegions(TextRow* sorted);
// Phase 9: a region inside another gives its rows to the larger one.
void mergeContainedRegions(TextRegion* regions);
// Phase 10: regions continuing each other vertically become one chain.
TextChain* buildChains(TextRegion* regions, double pageHeight);
// Phase 11: every row of every chain, linked through outputNext by reading
// order.
TextRow* orderForOutput(TextChain* chains);

}  // namespace text_rows
