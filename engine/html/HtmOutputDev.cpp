#include "html/HtmOutputDev.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <Annot.h>
#include <GfxState.h>
#include <Link.h>
#include <Page.h>

#include "html/TextPage.h"
#include "html/document_links.h"
#include "html/document_search.h"
#include "html/reading_order_device.h"
#include "html/row_writer.h"
#include "tk/draw_switches.h"
#include "html/html_escape.h"
#include "pdfr/pdf_uline_processor.h"
#include "fonts/pdf_width_getter.h"
#include "html/web_font_registry.h"
#include "html/zoom_ids.h"
#include "tk/tk_bounded.h"
#include "tk/tk_exception.h"
#include "tk/tk_file.h"
#include "tk/tk_trace.h"

namespace {

// Whole pixels of a page side, rounded up. Noise in the last bits of the
// 100/72 conversion must not add a pixel to an exact size.
int rounded_up_px(double v) { return tk_trunc_px(std::ceil(v - 1e-6)); }

// A page whose picture would be wider or taller than the canvas can hold is
// refused before anything of it is drawn; the message names its size.
void refuse_oversized_page(Page* page, double hDPI, double vDPI, bool useMediaBox) {
    const PDFRectangle* box = useMediaBox ? page->getMediaBox() : page->getCropBox();
    if (!box) return;
    const double w = std::fabs(box->x2 - box->x1), h = std::fabs(box->y2 - box->y1);
    const double limit = kPictureMaxSide + 0.5;  // sides are rounded to whole pixels
    if (w * hDPI / 72 < limit && h * vDPI / 72 < limit) return;
    char text[256];
    std::snprintf(text, sizeof text,
                  "Page %d is too large to convert: %.10g x %.10g points, more than %.0f points "
                  "on a side.",
                  page->getNum(), w, h, kPictureMaxSide * 72.0 / hDPI);
    throw tk_exception(text, 1);
}

}  // namespace

HtmOutputDev::HtmOutputDev(const std::string& source_path) {
    tk_trace(2, "HtmOutputDev::HtmOutputDev(%s)", source_path.c_str());
    // The page heads are published with the pages: the folder the PDF was
    // read from is nobody's business.
    const size_t slash = source_path.find_last_of("/\\");
    title_ = slash == std::string::npos ? source_path : source_path.substr(slash + 1);
    textPage_ = std::make_unique<TextPage>();
    widthGetter_ = std::make_unique<pdf_width_getter>();
    pageTop_ = 0;
    pageCounter_ = 1;
    readingOrder_ = std::make_unique<reading_order_device>();
}

HtmOutputDev::~HtmOutputDev() {
    tk_trace(2, "HtmOutputDev::~HtmOutputDev()");
    try {
        analysis_.idle();  // a page left by an exception may have one running
    } catch (...) {
    }
    // The page texts, a few large blocks, go before the last page's many
    // small ones: a large block freed after them has the allocator sort
    // every small block freed before it first, for nothing this late.
    std::vector<std::string>().swap(pageTexts_);
    readingOrder_.reset();
    links_.reset();
    textPage_.reset();
    widthGetter_.reset();
}

bool HtmOutputDev::needNonText() { return true; }

bool HtmOutputDev::checkPageSlice(Page* page, double hDPI, double vDPI, int, bool useMediaBox, bool,
                                  int, int, int, int, bool, bool (*)(void*), void*,
                                  bool (*)(Annot*, void*), void*) {
    if (page) refuse_oversized_page(page, hDPI, vDPI, useMediaBox);
    page_ = page;
    if (readingOrder_) readingOrder_->set_page(page);
    return true;
}

void HtmOutputDev::startPage(int pageNum, GfxState* state, XRef* xref) {
    tk_trace(2, "HtmOutputDev::startPage(%d)", pageNum);
    page_picture_device::startPage(pageNum, state, xref);
    if (state) {
        const double* m = state->getCTM();
        std::copy(m, m + 6, baseCTM_);
    }
    textPage_->startPage(state);
    if (readingOrder_) readingOrder_->startPage(pageNum, state, xref);
    textPage_->webFonts = webFonts_.get();
    textPage_->xref = xref;
    links_.reset();
    pageHrefs_.clear();
}

namespace {

// Closes the page file when endPage is left by an exception.
struct file_closer {
    void operator()(FILE* f) const { std::fclose(f); }
};

const char* const kTrailer = "</nowrap></nobr>\n</body>\n</html>\n";

// Poppler's text analysis weighs every block of text against every other to
// order them: on a page of thousands of scattered words, each a block of its
// own, that costs seconds. A page with more rows than this has no reading
// order worth that; its rows are written in layout order.
constexpr size_t kMostRowsForReadingOrder = 2000;

size_t row_count(const TextPage& page) {
    size_t n = 0;
    for (const TextRow* r = page.rows; r; r = r->outputNext) ++n;
    return n;
}

// Whether the page's words, the one still open included, number at most
// `most`: line building makes no more rows than there are words.
bool at_most_words(const TextPage& page, size_t most) {
    size_t n = page.currentWord ? 1 : 0;
    for (const TextWord* w = page.words; w && n <= most; w = w->nextWord) ++n;
    return n <= most;
}

}  // namespace

bool HtmOutputDev::analyse_page_aside() {
    // A page sure to be analysed (too few words to make too many rows) is
    // analysed on the worker while its rows are built and modelled, which
    // need no order.
    if (!readingOrder_ || !at_most_words(*textPage_, kMostRowsForReadingOrder)) return false;
    analysis_.run(
        [this] {
            analysedFinder_.reset();
            analysedWords_ = readingOrder_->endPage();
            analysedFinder_ = std::make_unique<reading_word_finder>(analysedWords_);
        },
        [this] { readingOrder_->forget_page(); });
    return true;
}

std::function<const reading_word_finder&()> HtmOutputDev::reading_order_after_rows(bool aside) {
    if (!readingOrder_) return {};
    const bool wanted = row_count(*textPage_) <= kMostRowsForReadingOrder;
    if (aside && wanted) {
        return [this]() -> const reading_word_finder& {
            analysis_.wait();
            return *analysedFinder_;
        };
    }
    if (aside) {
        analysis_.wait();  // more rows than words: not wanted after all
    } else if (wanted) {
        analysis_.idle();  // the last page's analysis let go of Poppler's text
        textPage_->readingWords = readingOrder_->endPage();
    } else {
        readingOrder_->skipPage();
    }
    return {};
}

void HtmOutputDev::endPage() {
    tk_trace(2, "HtmOutputDev::endPage(%d)", pageCounter_);
    apply_page_links();
    const bool aside = analyse_page_aside();
    // Left by an exception, the page lets the analysis finish before the
    // device is used again.
    struct settle {
        tk_worker& worker;
        ~settle() {
            try {
                worker.wait();
            } catch (...) {
            }
        }
    } settled{analysis_};
    textPage_->assembleRows(textScale_);
    const std::function<const reading_word_finder&()> pending_order =
        reading_order_after_rows(aside);
    const bool single = singleFile_;
    const int count = pageCount_;

    char name[32];
    const char* mode = "wb";
    if (single) {
        std::snprintf(name, sizeof name, "index.html");
        if (pageCounter_ != 1) mode = "ab";
    } else {
        std::snprintf(name, sizeof name, "page_%03d.html", pageCounter_);
    }
    std::unique_ptr<FILE, file_closer> file(std::fopen(name, mode));
    if (!file) throw tk_exception("Cannot open destination file", 1);
    FILE* f = file.get();

    if (!single || pageCounter_ == 1) write_head(f, single, count);

    // The picture element names the page's size rounded up; the canvas is
    // the page's size rounded, so the browser would stretch the picture by
    // a pixel and blur every rule in it. With web fonts it names the
    // picture's own size.
    const bool own_size = webFonts_ != nullptr;
    const int h = own_size ? picture_height() : rounded_up_px(page_height());
    const int w = own_size ? picture_width() : rounded_up_px(page_width());
    std::fprintf(f, "<div class=\"pos\" %s style=\"top:%d\">\n", zoom_div_position_id(0, 0).c_str(),
                 pageTop_);
    std::fprintf(f,
                 "<img %s src=\"page_%03d.jpg\" height=\"%d\" width=\"%d\" "
                 "border=\"0\" usemap=\"#Map\" alt=\"\"></img></div>\n",
                 zoom_picture_size_name(h, w).c_str(), pageCounter_, h, w);
    write_anchors(f);
    const bool searched = search_ && !single;
    if (searched) pageTexts_.emplace_back();
    if (single && !printedRuns_)
        for (const TextRow* r = textPage_->rows; r && !printedRuns_; r = r->outputNext)
            for (const TextWord* w = r->words; w && !printedRuns_; w = next_in_row(r, w))
                printedRuns_ = !w->printedRuns.empty();
    textScale_ =
        textPage_->dump(f, pageTop_, searched ? &pageTexts_.back() : nullptr, pending_order);
    // The picture is finished (the detector's pending line in it) before
    // the detector forgets the page.
    page_picture_device::endPage();
    pdf_uline_processor::instance().flush();
    if (single && pageCounter_ == count) write_inline_fonts(f);
    if (!single || pageCounter_ == count) std::fputs(kTrailer, f);
    // Any write above that failed (a full disk, a file-size limit) shows here.
    tk_close_written(file.release());

    if (single) pageTop_ = std::min(pageTop_ + h, tk_pixel_bound);  // h is within 1e9 too
    ++pageCounter_;
}

double HtmOutputDev::body_font_size() const {
    double sum = 0;
    int count = 0;
    const double px = widthGetter_->get_pixelsX();
    for (const TextRow* r = textPage_->rows; r; r = r->outputNext) {
        for (const TextWord* w = r->words; w; w = next_in_row(r, w)) {
            sum += w->effectiveSize(textScale_) * w->heightFactor * px;
            ++count;
        }
    }
    return sum != 0 && count > 0 ? sum / count : 10.0;
}

void HtmOutputDev::set_document_title(const std::string& title) {
    if (!title.empty()) title_ = title;
}

// "<html>", with the document's language where it names one.
std::string HtmOutputDev::html_start_tag() const {
    if (language_.empty()) return "<html>";
    return "<html lang=\"" + html_escape_attribute(language_) + "\">";
}

void HtmOutputDev::write_head(FILE* f, bool single, int page_count) {
    const double body = body_font_size();
    const std::string html = html_start_tag();
    if (single) {
        const std::string title = html_escape_text_ascii(title_);
        std::fprintf(f,
                     "%s\n<head>\n<title>%s</title>\n<style type=\"text/css\">\n<!--\n"
                     "body { font-family: Arial; font-size: %.1fpx }\n"
                     ".pos { position: absolute; z-index: 0; left: 0px; top: 0px }\n"
                     "-->\n</style>\n</head>\n<body>\n<nobr><nowrap>\n",
                     html.c_str(), title.c_str(), body);
        return;
    }
    // The frameset shows the script's title; a page opened on its own, and
    // a screen reader, its <title>.
    char counts[64];
    std::snprintf(counts, sizeof counts, " - page %d of %d", pageCounter_, page_count);
    const std::string shown = title_ + counts;
    std::fprintf(f,
                 "%s\n<head>\n<title>%s</title>\n"
                 "<script language=\"javascript\" src=\"func.js\"></script>\n%s"
                 "<script type=\"text/javascript\">\n<!--\n"
                 "    var pagetitle=\"%s\";\n"
                 "    var zoomlevel=100;\n    var oldzoom=100;\n    var lastsize=0;\n"
                 "//-->\n</script>\n<style type=\"text/css\">\n<!--\n"
                 "body { font-family: Arial; font-size: %.1fpx }\n"
                 ".pos { position: absolute; z-index: 0; left: 0px; top: 0px }\n%s"
                 "-->\n</style>\n</head>\n"
                 "<body  %s onload=\"setpagenum(%d)\">\n<nobr><nowrap>\n",
                 html.c_str(), html_escape_text_ascii(shown).c_str(),
                 search_ ? find_page_script_tag : "", js_string_escape_ascii(shown).c_str(),
                 body, page_font_rules().c_str(),
                 zoom_body_size_id(body).c_str(), pageCounter_);
}

void HtmOutputDev::set_reading_order(bool on) {
    analysis_.idle();  // nothing of the device's may be in use
    if (on && !readingOrder_)
        readingOrder_ = std::make_unique<reading_order_device>();
    else if (!on)
        readingOrder_.reset();
}

void HtmOutputDev::set_web_fonts(bool on) {
    if (on && !webFonts_)
        webFonts_ = std::make_unique<web_font_registry>();
    else if (!on)
        webFonts_.reset();
}

std::string HtmOutputDev::page_font_rules() const {
    if (!webFonts_) return {};
    std::set<web_face_ref> used;
    bool printed = false;
    for (const TextRow* r = textPage_->rows; r; r = r->outputNext)
        for (const TextWord* w = r->words; w; w = next_in_row(r, w)) {
            if (w->webFace >= 0) used.insert({w->webFont, w->webFace});
            for (const TextWord::PrintedRun& run : w->printedRuns)
                used.insert({run.webFont, run.webFace});
            printed = printed || !w->printedRuns.empty();
        }
    return webFonts_->page_rules(used) + (printed ? printed_run_style : "");
}

void HtmOutputDev::write_inline_fonts(FILE* f) {
    if (!webFonts_ || fontsWritten_) return;
    fontsWritten_ = true;
    // Style rules apply to the whole document wherever they stand, so the
    // faces can follow the pages that use them, inside the one file.
    std::string rules = webFonts_->build_and_write(false);
    if (printedRuns_) rules += printed_run_style;
    if (!rules.empty()) std::fprintf(f, "<style type=\"text/css\">\n%s</style>\n", rules.c_str());
}

void HtmOutputDev::finish_fonts() {
    if (!webFonts_ || fontsWritten_) return;
    if (!singleFile_) {
        fontsWritten_ = true;
        webFonts_->build_and_write(true);
        return;
    }
    if (pageCounter_ == 1) return;  // no page written
    std::unique_ptr<FILE, file_closer> file(std::fopen("index.html", "ab"));
    if (!file) throw tk_exception("Cannot open destination file", 1);
    write_inline_fonts(file.get());
    tk_close_written(file.release());
}

void HtmOutputDev::finish_search() {
    if (!search_ || singleFile_) return;
    const std::string script = search_data_script(pageTexts_);
    std::unique_ptr<FILE, file_closer> file(std::fopen("search.js", "wb"));
    if (!file) throw tk_exception("Cannot open destination file", 1);
    std::fwrite(script.data(), 1, script.size(), file.get());
    tk_close_written(file.release());
}

void HtmOutputDev::set_document_links(const document_links* links,
                                      std::map<int, std::set<int>> anchors) {
    docLinks_ = links;
    anchors_ = std::move(anchors);
}

void HtmOutputDev::write_anchors(FILE* f) {
    const auto found = anchors_.find(pageCounter_);
    if (found == anchors_.end()) return;
    // Inside a div the zoom script moves, so a link still lands on its
    // line at another zoom; a page's top needs an anchor only in one file.
    for (int top : found->second) {
        if (top < 0 && !singleFile_) continue;
        const page_place place{pageCounter_, top};
        const int y = std::min(pageTop_ + std::max(top, 0), tk_pixel_bound);
        std::fprintf(f, "<div class=\"pos\" %s style=\"top:%d\"><a id=\"%s\"></a></div>\n",
                     zoom_div_position_id(0, y).c_str(), y, place_anchor_name(place).c_str());
    }
}

void HtmOutputDev::drawLink(double x1, double y1, double x2, double y2, const LinkAction* action,
                            const std::string* href) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // The rectangle arrives in device pixels; allow for the rounding of
    // its transformation so that a start point on the border still counts.
    const double e = 0.01;
    for (TextWord* w = textPage_->words; w; w = w->nextWord) {
        const double x = w->xMin;
        const double y = w->baseline;
        if (x >= x1 - e && x <= x2 + e && y >= y1 - e && y <= y2 + e) {
            w->linkAction = action;
            w->linkHref = href;
        }
    }
}

void HtmOutputDev::apply_page_links() {
    if (!page_) return;
    links_ = page_->getLinks();
    page_ = nullptr;
    if (!links_) return;
    for (AnnotLink* link : links_->getLinks()) {
        if (!link || !link->isOk()) continue;
        double x1, y1, x2, y2;
        link->getRect(&x1, &y1, &x2, &y2);
        // Annotation rectangles are in the page's default user space; the
        // words' start points are compared in device space, which does not
        // depend on the transformations the content stream applied.
        double dx[4], dy[4];
        const double xs[4] = {x1, x2, x1, x2}, ys[4] = {y1, y1, y2, y2};
        for (int i = 0; i < 4; ++i) {
            dx[i] = baseCTM_[0] * xs[i] + baseCTM_[2] * ys[i] + baseCTM_[4];
            dy[i] = baseCTM_[1] * xs[i] + baseCTM_[3] * ys[i] + baseCTM_[5];
        }
        const std::string* href = nullptr;
        if (docLinks_)
            if (std::optional<page_place> place = docLinks_->resolve(link->getAction()))
                href = &pageHrefs_.emplace_back(place_href(*place, singleFile_));
        drawLink(*std::min_element(dx, dx + 4), *std::min_element(dy, dy + 4),
                 *std::max_element(dx, dx + 4), *std::max_element(dy, dy + 4), link->getAction(),
                 href);
    }
}

void HtmOutputDev::restoreState(GfxState* state) {
    page_picture_device::restoreState(state);
    if (readingOrder_) readingOrder_->restoreState(state);
}

void HtmOutputDev::updateFont(GfxState* state) {
    page_picture_device::updateFont(state);
    textPage_->updateFont(state);
    if (readingOrder_) readingOrder_->updateFont(state);
}

void HtmOutputDev::beginString(GfxState* state, const GooString*) {
    textPage_->beginString(state);
    if (readingOrder_) readingOrder_->beginString();
}

void HtmOutputDev::endString(GfxState*) {
    textPage_->endWord();
    if (readingOrder_) readingOrder_->endString();
}

void HtmOutputDev::drawChar(GfxState* state, double x, double y, double dx, double dy,
                            double originX, double originY, CharCode code, int nBytes,
                            const Unicode* u, int uLen) {
    if (readingOrder_)
        readingOrder_->drawChar(state, x, y, dx, dy, originX, originY, code, nBytes, u, uLen);
    if (TextPage::isVerticalGlyph(state, dx, dy)) {
        // Vertical text becomes part of the page picture, as printed; its
        // text is kept as well, never shown, for selection, find and
        // reading aloud.
        page_picture_device::drawChar(state, x, y, dx, dy, originX, originY, code, nBytes, u, uLen);
        if (keepsVerticalText()) textPage_->addChar(state, x, y, dx, dy, code, u, uLen, true);
        return;
    }
    clip_to_glyph(state, x, y, dx, dy, originX, originY, code, nBytes, u, uLen);
    textPage_->addChar(state, x, y, dx, dy, code, u, uLen);
}

void HtmOutputDev::saveState(GfxState* state) {
    savedLast_ = state;
    page_picture_device::saveState(state);
}

bool HtmOutputDev::beginType3Char(GfxState* state, double x, double y, double dx, double dy,
                                  CharCode code, const Unicode* u, int uLen) {
    // Poppler hands the glyph in the glyph's state: its CTM maps glyph space
    // to the device, and (dx, dy) is the text advance taken through it. The
    // text's own state is the one saved just before, in the same font.
    GfxState* text = savedLast_;
    const double* m = state->getCTM();
    const double det = m[0] * m[3] - m[1] * m[2];
    if (text && text->getFont() == state->getFont() && std::isfinite(det) && det != 0) {
        const double ax = (m[3] * dx - m[2] * dy) / det, ay = (m[0] * dy - m[1] * dx) / det;
        double ux, uy;  // the advance in user space, as drawChar gets it
        text->textTransformDelta(ax, ay, &ux, &uy);
        // Poppler's text analysis gets the glyph as drawChar would give it.
        if (readingOrder_) readingOrder_->drawChar(text, x, y, ux, uy, 0, 0, code, 1, u, uLen);
        if (!TextPage::isVerticalGlyph(text, ux, uy))
            textPage_->addChar(text, x, y, ux, uy, code, u, uLen);
        else if (keepsVerticalText())
            textPage_->addChar(text, x, y, ux, uy, code, u, uLen, true);
    }
    return page_picture_device::beginType3Char(state, x, y, dx, dy, code, u, uLen);
}

void HtmOutputDev::beginActualText(GfxState* state, const GooString* text) {
    textPage_->beginActualText(text);
    if (readingOrder_) readingOrder_->beginActualText(state, text);
}

void HtmOutputDev::endActualText(GfxState* state) {
    textPage_->endActualText();
    if (readingOrder_) readingOrder_->endActualText(state);
}

void HtmOutputDev::beginMarkedContent(const char* name, Dict* properties) {
    page_picture_device::beginMarkedContent(name, properties);
    if (readingOrder_) readingOrder_->beginMarkedContent(name, properties);
}

void HtmOutputDev::endMarkedContent(GfxState* state) {
    page_picture_device::endMarkedContent(state);
    if (readingOrder_) readingOrder_->endMarkedContent();
}

double HtmOutputDev::page_width() const { return textPage_->pageWidth; }

double HtmOutputDev::page_height() const { return textPage_->pageHeight; }
