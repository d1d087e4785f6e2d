// Line building: words into rows, regions and chains, then the output
// order. The phases live in rows_*.cpp (see row_phases.h), the members of
// rows, regions and chains in rows_members.cpp.
#include "html/TextPage.h"

#include "html/row_phases.h"
#include "tk/tk_trace.h"

void TextPage::clearRows() {
    // After line building every row sits in a region of a chain.
    while (chains) {
        TextChain* k = chains;
        chains = k->nextChain;
        delete k;
    }
    rows = nullptr;
    readingWords.clear();
}

void TextPage::assembleRows(double scale) {
    using namespace text_rows;
    tk_trace(2, "TextPage::assembleRows");
    endText();
    // A second run on the same page starts from nothing rather than leaking.
    clearRows();
    lastInserted = nullptr;
    wordIndex.clear();
    wordIndexOff = false;

    dropDoubledText(words);
    joinTouchingPieces(words);
    joinColumnPieces(words);
    if (webFonts) showPrintedRuns(words);
    TextRow* list = buildRows(words);
    words = nullptr;
    for (TextRow* r = list; r; r = r->nextRow) r->buildText();  // phase 4
    list = sortRows(list);
    findFreeSpace(list, pageWidth);
    joinFragments(list, scale);
    markRaisedWords(list, scale);
    TextRegion* regions = buildRegions(list);
    mergeContainedRegions(regions);
    chains = buildChains(regions, pageHeight);
    rows = orderForOutput(chains);
}
