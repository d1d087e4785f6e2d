// The PDF library's own reading order of a page's text, gathered in the
// same pass as everything else: the page device hands it the text callbacks
// it receives, and at the page's end it gives the page's words in the order
// Poppler's text analysis reads them (flows, blocks, lines: what pdftotext
// prints). Poppler's text classes stay inside reading_order_device.cpp (its
// TextPage would clash with ours); only plain boxes come out.
//
// Poppler's analysis is fed when the page ends, not while it is read: the
// device keeps a compact log of the text callbacks with the text state each
// saw, and replays it into Poppler only for a page that is analysed. A page
// left unanalysed (skipPage) costs the log alone, a few percent of what
// Poppler's word building would.
//
// Where the document is tagged (a structure tree whose elements own the
// page's marked content by id), the author's order is the reading order
// instead, when it covers all of the page's text outside artifacts: Poppler's
// words then follow the structure tree, each where the first element
// holding its glyphs stands. A page with text the tree does not reach keeps
// Poppler's order.
//
// Units: device pixels as the page device receives them. Throws nothing of
// its own; Poppler's allocation failures pass through.
#pragma once

#include <memory>
#include <vector>

#include <CharTypes.h>  // Unicode, CharCode

#include "html/row_order.h"

class Dict;
class GfxState;
class GooString;
class Page;
class TextOutputDev;
class XRef;

class reading_order_device {
public:
    reading_order_device();
    ~reading_order_device();
    reading_order_device(const reading_order_device&) = delete;
    reading_order_device& operator=(const reading_order_device&) = delete;

    // The page about to be read (before startPage): its place in the
    // document's structure tree, if the document has one.
    void set_page(Page* page);

    // The page device's callbacks, kept for the analysis as received.
    void startPage(int pageNum, GfxState* state, XRef* xref);
    void restoreState(GfxState* state);
    void updateFont(GfxState* state);
    // A string's glyphs are about to come, and have come (Poppler's text
    // analysis takes neither call; the log uses them).
    void beginString();
    void endString();
    void drawChar(GfxState* state, double x, double y, double dx, double dy, double originX,
                  double originY, CharCode code, int nBytes, const Unicode* u, int uLen);
    void beginActualText(GfxState* state, const GooString* text);
    void endActualText(GfxState* state);
    void beginMarkedContent(const char* name, Dict* properties);
    void endMarkedContent();

    // Ends the page: its words in reading order, each with its line's rank.
    std::vector<reading_word> endPage();
    // Ends the page without analysing it: nothing comes out, and nothing
    // of it is kept for the next page.
    void skipPage();
    // Frees what Poppler's analysis of the last page analysed still holds,
    // which the next analysis would otherwise free first. Touches nothing
    // the reading of the next page does: it may run beside it, on another
    // thread (never beside endPage).
    void forget_page();

private:
    struct structure;
    struct callback_log;
    std::unique_ptr<TextOutputDev> text_;
    std::unique_ptr<structure> structure_;
    std::unique_ptr<callback_log> log_;
    std::unique_ptr<GfxState> spent_;  // the last analysed page's state, for forget_page
};
