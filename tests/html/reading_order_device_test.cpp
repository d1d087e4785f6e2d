// The reading order device feeds Poppler's text analysis from a log when a
// page ends, not while the page is read. Whatever the text state does
// between glyphs (fonts and sizes, scaling, spacing, rise, turned text,
// colours, restored states, /ActualText, invisible text), the words, their
// boxes and their lines must be exactly those Poppler finds when it reads
// the page itself; and a page left unanalysed must leave nothing behind for
// the next one.
#include <algorithm>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <GfxState.h>
#include <OutputDev.h>
#include <PDFDoc.h>
#include <TextOutputDev.h>
#include <goo/GooString.h>

#include "html/reading_order_device.h"
#include "mini_pdf.h"
#include "poppler_setup.h"

namespace {

// Poppler's own words for the page, read in the same pass.
std::vector<reading_word> words_of(TextOutputDev& text) {
    std::vector<reading_word> words;
    int line = 0;
    for (const TextFlow* flow = text.getFlows(); flow; flow = flow->getNext())
        for (const TextBlock* block = flow->getBlocks(); block; block = block->getNext())
            for (const TextLine* l = block->getLines(); l; l = l->getNext(), ++line)
                for (const TextWord* w = l->getWords(); w; w = w->getNext()) {
                    reading_word r;
                    w->getBBox(&r.xMin, &r.yMin, &r.xMax, &r.yMax);
                    r.line = line;
                    words.push_back(r);
                }
    return words;
}

// Hands every text callback both to Poppler's text device and to the
// reading order device; at each page's end keeps both word lists. Pages
// listed in `skipped` are left unanalysed by the reading order device.
class both_devices : public OutputDev {
public:
    std::vector<int> skipped;
    std::vector<std::vector<reading_word>> live, replayed;

    bool upsideDown() override { return true; }
    bool useDrawChar() override { return true; }
    bool interpretType3Chars() override { return false; }
    bool needNonText() override { return false; }

    void startPage(int pageNum, GfxState* state, XRef* xref) override {
        page_ = pageNum;
        live_ = std::make_unique<TextOutputDev>(nullptr, nullptr, false, 0, false, false);
        live_->startPage(pageNum, state, xref);
        device_.startPage(pageNum, state, xref);
    }
    void endPage() override {
        live_->endPage();
        live.push_back(words_of(*live_));
        if (std::find(skipped.begin(), skipped.end(), page_) != skipped.end()) {
            device_.skipPage();
            replayed.emplace_back();
        } else {
            replayed.push_back(device_.endPage());
        }
    }
    void restoreState(GfxState* state) override {
        live_->restoreState(state);
        device_.restoreState(state);
    }
    void updateFont(GfxState* state) override {
        live_->updateFont(state);
        device_.updateFont(state);
    }
    void beginString(GfxState* state, const GooString* s) override {
        live_->beginString(state, s);
        device_.beginString();
    }
    void endString(GfxState* state) override {
        live_->endString(state);
        device_.endString();
    }
    void drawChar(GfxState* state, double x, double y, double dx, double dy, double originX,
                  double originY, CharCode code, int nBytes, const Unicode* u, int uLen) override {
        live_->drawChar(state, x, y, dx, dy, originX, originY, code, nBytes, u, uLen);
        device_.drawChar(state, x, y, dx, dy, originX, originY, code, nBytes, u, uLen);
    }
    void beginActualText(GfxState* state, const GooString* text) override {
        live_->beginActualText(state, text);
        device_.beginActualText(state, text);
    }
    void endActualText(GfxState* state) override {
        live_->endActualText(state);
        device_.endActualText(state);
    }

private:
    int page_ = 0;
    std::unique_ptr<TextOutputDev> live_;
    reading_order_device device_;
};

struct page_case {
    const char* name;
    const char* content;
};

// Each page changes the text state between glyphs of one line, where
// Poppler decides whether they make one word, and between lines.
const page_case kPages[] = {
    {"fonts and sizes", "BT /F1 12 Tf 72 700 Td (One) Tj /F2 12 Tf (two) Tj /F1 7 Tf (three) Tj "
                        "/F2 18 Tf ( four) Tj ET BT /F2 9 Tf 72 680 Td (next line) Tj ET"},
    {"scaling and spacing", "BT /F1 11 Tf 72 700 Td 60 Tz (narrow) Tj 100 Tz ( wide) Tj 3 Tc "
                            "(spaced) Tj 0 Tc 8 Tw (word spaced here) Tj ET "
                            "BT /F1 11 Tf 150 Tz 72 686 Td (stretched line) Tj ET"},
    {"rise", "BT /F1 12 Tf 72 700 Td (E = mc) Tj 5 Ts /F1 7 Tf (2) Tj 0 Ts /F1 12 Tf "
             "( and H) Tj -3 Ts /F1 7 Tf (2) Tj 0 Ts /F1 12 Tf (O) Tj ET"},
    {"turned and slanted", "BT /F1 12 Tf 0 1 -1 0 100 300 Tm (going up the page) Tj ET "
                           "BT /F1 12 Tf 1 0 0.3 1 200 500 Tm (slanted) Tj ET "
                           "q 0.7071 0.7071 -0.7071 0.7071 300 300 cm BT /F2 10 Tf 0 0 Td "
                           "(diagonal words) Tj ET Q BT /F1 12 Tf 72 700 Td (level) Tj ET"},
    {"colours and restored states",
     "BT /F1 12 Tf 72 700 Td 1 0 0 rg (red) Tj 0 0 1 rg (blue) Tj 0 1 1 0 k ( cmyk) Tj ET "
     "q 0.5 g BT /F2 14 Tf 72 680 Td (grey) Tj ET Q BT 72 660 Td /F1 12 Tf (after) Tj ET "
     "q BT /F1 12 Tf 72 640 Td (in) Tj ET Q q BT /F2 8 Tf 90 640 Td (side) Tj ET Q"},
    {"actual text and invisible text",
     "/Span << /ActualText (replaced) >> BDC BT /F1 12 Tf 72 700 Td (xyz) Tj ET EMC "
     "BT /F1 12 Tf 140 700 Td (follows) Tj ET "
     "BT 3 Tr /F1 12 Tf 72 680 Td (hidden ocr words) Tj 0 Tr ( shown) Tj ET"},
};

std::string write_pages(MiniPdf& pdf) {
    const int helv = pdf.add_standard_font("Helvetica");
    const int times = pdf.add_standard_font("Times-Roman");
    const std::string fonts = "/Font << /F1 " + std::to_string(helv) + " 0 R /F2 " +
                              std::to_string(times) + " 0 R >>";
    for (const page_case& c : kPages) pdf.add_page(c.content, fonts);
    const std::string path =
        (std::filesystem::temp_directory_path() / "reading_order_device_pages.pdf").string();
    pdf.write(path);
    return path;
}

void expect_same_words(const std::vector<reading_word>& want,
                       const std::vector<reading_word>& got) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].xMin, want[i].xMin);
        EXPECT_EQ(got[i].yMin, want[i].yMin);
        EXPECT_EQ(got[i].xMax, want[i].xMax);
        EXPECT_EQ(got[i].yMax, want[i].yMax);
        EXPECT_EQ(got[i].line, want[i].line);
    }
}

void read_pages(both_devices& dev) {
    test_support::ensure_global_params();
    MiniPdf pdf;
    const std::string path = write_pages(pdf);
    PDFDoc doc(std::make_unique<GooString>(path));
    ASSERT_TRUE(doc.isOk());
    for (int p = 1; p <= doc.getNumPages(); ++p)
        doc.displayPage(&dev, p, 100, 100, 0, true, false, false);
}

}  // namespace

TEST(reading_order_device, the_analysis_from_the_log_finds_what_poppler_finds_reading_the_page) {
    both_devices dev;
    read_pages(dev);
    ASSERT_EQ(dev.live.size(), std::size(kPages));
    ASSERT_EQ(dev.replayed.size(), std::size(kPages));
    for (size_t p = 0; p < std::size(kPages); ++p) {
        SCOPED_TRACE(kPages[p].name);
        EXPECT_GE(dev.live[p].size(), 2u);  // the page has words to order
        expect_same_words(dev.live[p], dev.replayed[p]);
    }
}

TEST(reading_order_device, a_page_left_unanalysed_leaves_nothing_for_the_next) {
    both_devices dev;
    // Only the turned page and the /ActualText page are analysed, each
    // after skipped pages.
    dev.skipped = {1, 2, 3, 5};
    read_pages(dev);
    ASSERT_EQ(dev.replayed.size(), std::size(kPages));
    for (size_t p = 0; p < std::size(kPages); ++p) {
        SCOPED_TRACE(kPages[p].name);
        if (p == 3 || p == 5)
            expect_same_words(dev.live[p], dev.replayed[p]);
        else
            EXPECT_TRUE(dev.replayed[p].empty());
    }
}
