// Text collection: glyphs into words, words into the page's position-ordered list.
#include "TextPage.h"

TextFontInfo::TextFontInfo(GfxState* state) {}
bool TextFontInfo::matches(GfxState* state) const { return false; }

TextWord::TextWord(GfxState* state, double x0, double y0, int firstCharA, TextFontInfo* fontA,
                   double fontSizeA)
    : baseline(y0), originX(x0), originY(y0), firstChar(firstCharA), font(fontA),
      fontSize(fontSizeA) {}
void TextWord::addChar(GfxState* state, double x, double y, double dx, double dy,
                       unsigned short ch) {}
void TextWord::merge(TextWord* other) {}
double TextWord::effectiveSize() const {
    return fontSize > 0 ? fontSize * text_scale_factor : 0;
}

TextPage::TextPage() {}
TextPage::~TextPage() { clear(); }
void TextPage::startPage(GfxState* state) { clear(); }
void TextPage::clear() {}
void TextPage::updateFont(GfxState* state) {}
void TextPage::beginWord(GfxState* state, double x, double y) {}
void TextPage::addChar(GfxState* state, double x, double y, double dx, double dy, CharCode c,
                       const Unicode* u, int uLen) {}
void TextPage::endWord() {}
void TextPage::addWord(TextWord* word) { delete word; }
