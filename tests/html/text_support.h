// Helpers for the text-model tests: a bare GfxState at 100 dpi, hand-made
// words in device space, and an OutputDev that feeds a TextPage the way the
// HTML page device does.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <GfxState.h>
#include <GlobalParams.h>
#include <OutputDev.h>
#include <PDFDoc.h>
#include <Page.h>

#include "html/TextPage.h"
#include "poppler_setup.h"
#include "fonts/pdf_width_getter.h"

namespace text_test {

// A 612 x 792 point page seen at 100 dpi, y downwards (850 x 1100 pixels).
inline std::unique_ptr<GfxState> makeState(double w = 612, double h = 792) {
    PDFRectangle box(0, 0, w, h);
    return std::make_unique<GfxState>(100, 100, &box, 0, true);
}

// Code points as UTF-16, the form of the tests' u"..." literals.
inline std::u16string utf16(const std::vector<TextChar>& chars, int length) {
    std::u16string s;
    for (int i = 0; i < length; ++i) {
        const char32_t c = chars[i];
        if (c < 0x10000) {
            s += static_cast<char16_t>(c);
        } else {
            s += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            s += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return s;
}

// The word's or row's text as UTF-16.
inline std::u16string text(const TextWord* w) { return utf16(w->chars, w->length); }
inline std::u16string text(const TextRow* r) { return utf16(r->chars, r->length); }

// A horizontal word in device space: baseline y, starting at x, every
// character (a surrogate pair is one) `adv` wide; no PDF font, so the box is y - 0.95 size .. y + 0.35 size.
inline TextWord* makeWord(const std::u16string& s, double x, double y, double size,
                          TextFontInfo* font, int firstChar = 0, double adv = -1) {
    if (adv < 0) adv = 0.5 * size;
    auto* w = new TextWord(nullptr, x, y, firstChar, font, size);
    int count = 0;
    for (size_t i = 0; i < s.size(); ++i, ++count) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        w->addChar(nullptr, x, y, adv, 0, c);
        x += adv;
    }
    w->charCount = count;
    return w;
}

inline std::vector<TextWord*> pageWords(const TextPage& p) {
    std::vector<TextWord*> v;
    for (TextWord* w = p.words; w; w = w->nextWord) v.push_back(w);
    return v;
}
inline std::vector<TextRow*> outputRows(const TextPage& p) {
    std::vector<TextRow*> v;
    for (TextRow* r = p.rows; r; r = r->outputNext) v.push_back(r);
    return v;
}
inline std::vector<TextWord*> rowWords(const TextRow* r) {
    std::vector<TextWord*> v;
    for (TextWord* w = r->words; w; w = w->nextWord) v.push_back(w);
    return v;
}

// Feeds a TextPage from Poppler's callbacks through the HTML page device's
// own routing (TextPage::beginString, TextPage::isVerticalGlyph).
class CollectDev : public OutputDev {
public:
    TextPage page;
    bool upsideDown() override { return true; }
    bool useDrawChar() override { return true; }
    bool interpretType3Chars() override { return false; }
    bool needNonText() override { return false; }
    void startPage(int, GfxState* state, XRef*) override { page.startPage(state); }
    void updateFont(GfxState* state) override { page.updateFont(state); }
    void beginString(GfxState* state, const GooString*) override { page.beginString(state); }
    void endString(GfxState*) override { page.endWord(); }
    void beginActualText(GfxState*, const GooString* text) override { page.beginActualText(text); }
    void endActualText(GfxState*) override { page.endActualText(); }
    void drawChar(GfxState* state, double x, double y, double dx, double dy, double, double,
                  CharCode code, int, const Unicode* u, int uLen) override {
        if (TextPage::isVerticalGlyph(state, dx, dy)) return;
        page.addChar(state, x, y, dx, dy, code, u, uLen);
    }
};

// Opens `path` and runs page `n` (1-based) through `dev` at 100 dpi.
inline bool runPage(PDFDoc& doc, int n, CollectDev& dev) {
    doc.displayPage(&dev, n, 100, 100, 0, false, true, false);
    return true;
}

inline std::unique_ptr<PDFDoc> openDoc(const std::string& path) {
    test_support::ensure_global_params();
    auto doc = std::make_unique<PDFDoc>(std::make_unique<GooString>(path));
    if (!doc->isOk()) return nullptr;
    return doc;
}

}  // namespace text_test
