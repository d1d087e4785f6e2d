// Poppler's text analysis of a page (TextOutputDev: what pdftotext reads)
// on a thread of its own, so that ordering the page's words costs the page
// loop next to nothing.
//
// The text callbacks the page device receives are recorded as they come and
// handed over in batches; the thread replays them into Poppler's text
// device while the page is still being read. Each call is recorded with a
// copy of its graphics state, taken anew only where the values Poppler's
// text device reads (font, sizes, text and current matrices, spacing,
// render mode, page size) match none of the last few copies, so a page
// costs a few copies instead of one per glyph. When the page is done, `analyse` lets the thread order it (flows,
// blocks, lines) while the caller builds its rows; `words` waits for the
// result.
//
// What the thread touches: its own TextOutputDev, the recorded states
// (copies nobody else changes) and, through them, the document's fonts,
// which it only reads. Every recorded state, and with it every font
// reference the analysis holds, is freed on the caller's thread, and only
// once the thread has let go of the page that used it (a later page has
// started), so no font is ever freed on the thread. GlobalParams, which the
// analysis asks for its text encoding, guards itself.
//
// Units: device pixels as the page device receives them. Poppler's failures
// on the thread (an allocation that fails) are thrown from the next call
// that waits for it (`words`, `skip`); the destructor stops the thread and
// drops whatever it had not replayed.
#pragma once

#include <memory>
#include <vector>

#include <CharTypes.h>  // Unicode, CharCode

#include "html/row_order.h"

class GfxState;
class GooString;
class XRef;

class text_analysis_thread {
public:
    text_analysis_thread();
    ~text_analysis_thread();
    text_analysis_thread(const text_analysis_thread&) = delete;
    text_analysis_thread& operator=(const text_analysis_thread&) = delete;

    // The page device's text callbacks, as Poppler's text device takes them.
    // (Those of strings, beginString and endString, do nothing there.)
    void startPage(int pageNum, GfxState* state, XRef* xref);
    void restoreState(GfxState* state);
    void updateFont(GfxState* state);
    void drawChar(GfxState* state, double x, double y, double dx, double dy, double originX,
                  double originY, CharCode code, int nBytes, const Unicode* u, int uLen);
    void beginActualText(GfxState* state, const GooString* text);
    void endActualText(GfxState* state);

    // The page is read: order it on the thread from now on. Once per page,
    // before `words` or `skip`; calling neither is allowed.
    void analyse();
    // The page's words in Poppler's reading order, each with its line's
    // rank; waits for the analysis (asking for it if `analyse` was not
    // called).
    std::vector<reading_word> words();
    // Ends the page without its order: an analysis asked for is waited for
    // and dropped; otherwise nothing of the page is analysed, and the next
    // page's start forgets it.
    void skip();

private:
    struct call;
    struct batch;
    struct shared;
    struct recorder;
    std::unique_ptr<shared> shared_;
    std::unique_ptr<recorder> recorder_;
};
