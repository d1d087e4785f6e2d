// Line building: words into rows, regions and chains, then the output order.
#include "TextPage.h"

TextRow::TextRow(TextWord* w) : words(w), lastWord(w) {}
TextRow::~TextRow() {}
void TextRow::append(TextRow* q) {}
void TextRow::buildText() {}
double TextRow::effectiveSize() const { return fontSize * text_scale_factor; }
int TextRow::wordCount() const { return 0; }

TextRegion::TextRegion(TextRow* r0) : rows(r0) {}
TextRegion::~TextRegion() {}
TextChain::TextChain(TextRegion* g) : regions(g) {}
TextChain::~TextChain() {}

double rowFit(const TextRow* r, const TextWord* w, double* gap) { return -1; }
bool regionFit(const TextRegion* g, const TextRow* q) { return false; }
bool regionBefore(const TextRegion* a, const TextRegion* b) { return false; }
bool chainFit(const TextChain* k, const TextRegion* n) { return false; }

void TextPage::assembleRows() {}
