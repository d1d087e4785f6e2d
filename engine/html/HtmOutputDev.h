// The HTML page device: the one output device Poppler sees for every page.
//
// The device is the drawing device (page_picture_device, Poppler's Splash)
// with the text taken out: everything but text is drawn by it as it stands;
// horizontal glyphs go to the page's TextPage instead, and only what of them
// belongs in the picture is handed on (the clip of text in render modes 4
// to 7); glyphs whose advance is vertical are painted. At the end of a page
// the words are matched with the page's URI links, ordered into rows and
// written as "page_%03d.html" (or appended to "index.html" in single-file
// mode) over the page picture "page_%03d.jpg" that the driver saves.
//
// Units: Poppler hands user-space points with a CTM that maps them to device
// pixels at 100 dpi (origin top-left, y down); the page file is written in
// those pixels. Page numbers here count converted pages (1 = first written).
//
// Throws: the constructor throws tk_mail_assertion when a device already
// exists; endPage throws tk_exception("Cannot open destination file", 1)
// when the page file cannot be created and "Cannot write into file" when it
// cannot be written whole. The Poppler callbacks throw nothing
// else of their own.
#pragma once

#include <cstdio>
#include <memory>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "pdfr/page_picture_device.h"
#include "html/row_order.h"
#include "html/text_model_names.h"
#include "tk/tk_singleton.h"
#include "tk/tk_worker.h"

class pdf_width_getter;
class Links;
class LinkAction;
class Page;
class web_font_registry;
class document_links;
class reading_order_device;

class HtmOutputDev : public page_picture_device, public tk_singleton<HtmOutputDev> {
public:
    // `source_path`: the PDF; its file name without the folder names the
    // document in the page heads until set_document_title says otherwise.
    // Creates the text measurer (pdf_width_getter). The driver starts the
    // document (start_document) before the first page.
    explicit HtmOutputDev(const std::string& source_path);
    ~HtmOutputDev() override;

    // The page's text collector (for tests and diagnostics).
    TextPage* text_page() const { return textPage_.get(); }

    // Vertical offset of the page being written, in device pixels; only
    // single-file mode moves it (by the height of every finished page).
    int page_top() const { return pageTop_; }
    // Number of the page that is being converted (1 for the first).
    int page_counter() const { return pageCounter_; }
    // The text scale factor the last written row left (1.0 before the first
    // page): the next page's line building and head take their sizes at it.
    double text_scale() const { return textScale_; }

    // Single-file mode and the number of pages of the conversion; the driver
    // sets both before the first page (off and 0 until then).
    void set_single_file(bool on) { singleFile_ = on; }
    void set_page_count(int n) { pageCount_ = n; }
    // The document's own title (UTF-8; "" keeps the file name) and language
    // tag ("" writes none) for the page heads; set before the first page.
    void set_document_title(const std::string& title);
    void set_document_language(const std::string& tag) { language_ = tag; }
    // Whether the document's embedded fonts are shown as web fonts (off
    // until the driver turns it on before the first page): each page's head
    // names the faces its words use, and finish_fonts writes them.
    void set_web_fonts(bool on);
    // Whether rows are written in the text's reading order (on until the
    // driver turns it off): Poppler's text analysis reads the page in the
    // same pass (reading_order_device.h) and the rows follow it
    // (row_order.h). Off, they are written in line building's layout order.
    void set_reading_order(bool on);
    // After the last page: builds the web fonts and writes them into
    // "fonts/" (or, in single-file mode, appends their rules to "index.html"
    // unless the last page did so). Throws tk_exception as endPage does when
    // a file cannot be written. Nothing to do without web fonts.
    void finish_fonts();
    // Whether the frameset gets a search across its pages (off until the
    // driver turns it on; nothing in single-file mode, where the browser's
    // own find sees every page): each page's head loads "find.js", and
    // finish_search writes the pages' texts.
    void set_search(bool on) { search_ = on; }
    // After the last page: writes "search.js" with the text of every page
    // written. Throws tk_exception as endPage does when it cannot be written.
    void finish_search();

    // ---- OutputDev
    bool needNonText() override;

    // Poppler calls this with the Page right before interpreting it; the
    // page's link annotations are read from it at the end of the page.
    bool checkPageSlice(Page* page, double hDPI, double vDPI, int rotate, bool useMediaBox,
                        bool crop, int sliceX, int sliceY, int sliceW, int sliceH, bool printing,
                        bool (*abortCheckCbk)(void* data) = nullptr,
                        void* abortCheckCbkData = nullptr,
                        bool (*annotDisplayDecideCbk)(Annot* annot, void* user_data) = nullptr,
                        void* annotDisplayDecideCbkData = nullptr) override;

    void startPage(int pageNum, GfxState* state, XRef* xref) override;
    void endPage() override;

    void updateFont(GfxState* state) override;

    void beginString(GfxState* state, const GooString* s) override;
    void endString(GfxState* state) override;
    void drawChar(GfxState* state, double x, double y, double dx, double dy, double originX,
                  double originY, CharCode code, int nBytes, const Unicode* u, int uLen) override;
    // Remembers the state saved last: Poppler saves the text's state just
    // before it hands a Type 3 glyph over in a state of the glyph's own.
    void saveState(GfxState* state) override;
    // Also tells the reading order a state was restored.
    void restoreState(GfxState* state) override;
    // A Type 3 glyph: drawn into the picture by its own content, its text
    // collected as a glyph the browser does not paint.
    bool beginType3Char(GfxState* state, double x, double y, double dx, double dy, CharCode code,
                        const Unicode* u, int uLen) override;

    // Marked content with /ActualText: the text the glyphs inside stand for
    // (emoji drawn as pictures, ligatures) replaces their own mapping.
    void beginActualText(GfxState* state, const GooString* text) override;
    void endActualText(GfxState* state) override;
    // Marked content: its ids tie the text to the document's structure
    // tree, whose order the reading order follows where it covers the page.
    void beginMarkedContent(const char* name, Dict* properties) override;
    void endMarkedContent(GfxState* state) override;

    // Link rule: every finished word whose start point (device pixels)
    // lies in the rectangle (device pixels, bounds included) takes `action`;
    // a later call wins. The page's link annotations go through here at the
    // end of the page; invalid ones are skipped before. Public for tests.
    // `href`: where a link inside the document leads, when it does (owned
    // by the device until the page is written).
    void drawLink(double x1, double y1, double x2, double y2, const LinkAction* action,
                  const std::string* href = nullptr);

    // Links inside the document (off until set; not owned, lives through
    // the run): GoTo links become links to their pages, and each page gets
    // an anchor at every height in `anchors` (converted page -> heights in
    // page pixels, -1 for the page's top) that a link or outline entry leads to.
    void set_document_links(const document_links* links, std::map<int, std::set<int>> anchors);

private:
    void apply_page_links();
    // The page's reading order, before line building: started on the
    // worker when the page is sure to be analysed (returns true).
    bool analyse_page_aside();
    // After line building: the order dump is to wait for, or none (the
    // order is then in the text model's readingWords, or the page has none).
    std::function<const reading_word_finder&()> reading_order_after_rows(bool aside);
    // The anchors that links lead to on the page being written.
    void write_anchors(FILE* f);
    void write_head(FILE* f, bool single, int page_count);
    std::string html_start_tag() const;
    // The @font-face rules of the faces the page's words use ("" without).
    std::string page_font_rules() const;
    // Single-file mode: a style block with every web font built, inline.
    void write_inline_fonts(FILE* f);
    // Mean shown size of the page's words in screen pixels at the carried
    // text scale factor, 10.0 without text.
    double body_font_size() const;
    double page_width() const;
    double page_height() const;
    // Whether the text of vertical glyphs (painted into the picture) is
    // kept as well, as transparent columns: with the document's own fonts;
    // screen fonts keep the page's older output, where it is picture only.
    bool keepsVerticalText() const { return webFonts_ != nullptr; }

    std::unique_ptr<pdf_width_getter> widthGetter_;
    std::unique_ptr<TextPage> textPage_;
    std::string title_;     // names the document in the heads, never a folder
    std::string language_;  // the <html lang> tag, "" for none
    int pageCounter_ = 1;
    int pageTop_ = 0;
    double textScale_ = 1.0;  // carried from one page's writing to the next page
    bool singleFile_ = false;
    int pageCount_ = 0;
    Page* page_ = nullptr;                    // the page being interpreted, from checkPageSlice
    std::unique_ptr<Links> links_;            // its links; word link actions point in here
    double baseCTM_[6] = {1, 0, 0, 1, 0, 0};  // default user space -> device, at page start
    std::unique_ptr<web_font_registry> webFonts_;  // null: screen fonts only
    std::unique_ptr<reading_order_device> readingOrder_;  // null: rows in layout order
    // A page's reading order, analysed beside its line building by
    // analysis_ (endPage), and the finder over its words.
    std::vector<reading_word> analysedWords_;
    std::unique_ptr<reading_word_finder> analysedFinder_;
    tk_worker analysis_;
    bool fontsWritten_ = false;
    // A page written into the one file (--single) has printed runs: the
    // fonts' style block brings their rule (row_writer.h).
    bool printedRuns_ = false;
    bool search_ = false;
    const document_links* docLinks_ = nullptr;
    std::map<int, std::set<int>> anchors_;
    std::deque<std::string> pageHrefs_;  // the page's links inside the document
    std::vector<std::string> pageTexts_;  // with search: each written page's text
    GfxState* savedLast_ = nullptr;  // see saveState; valid while Poppler keeps it saved
};
