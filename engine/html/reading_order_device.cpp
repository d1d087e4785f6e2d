// Poppler's text analysis fed from the page device. See reading_order_device.h.
#include "html/reading_order_device.h"

#include <TextOutputDev.h>

reading_order_device::reading_order_device()
    // No output stream: the device only analyses. Reading order (neither
    // physical layout nor content stream order), diagonal text kept.
    : text_(std::make_unique<TextOutputDev>(nullptr, nullptr, false, 0, false, false)) {}

reading_order_device::~reading_order_device() = default;

void reading_order_device::startPage(int pageNum, GfxState* state, XRef* xref) {
    text_->startPage(pageNum, state, xref);
}

void reading_order_device::restoreState(GfxState* state) { text_->restoreState(state); }

void reading_order_device::updateFont(GfxState* state) { text_->updateFont(state); }

void reading_order_device::beginString(GfxState* state, const GooString* s) {
    text_->beginString(state, s);
}

void reading_order_device::endString(GfxState* state) { text_->endString(state); }

void reading_order_device::drawChar(GfxState* state, double x, double y, double dx, double dy,
                                    double originX, double originY, CharCode code, int nBytes,
                                    const Unicode* u, int uLen) {
    text_->drawChar(state, x, y, dx, dy, originX, originY, code, nBytes, u, uLen);
}

void reading_order_device::beginActualText(GfxState* state, const GooString* text) {
    text_->beginActualText(state, text);
}

void reading_order_device::endActualText(GfxState* state) { text_->endActualText(state); }

std::vector<reading_word> reading_order_device::endPage() {
    text_->endPage();
    std::vector<reading_word> words;
    int line = 0;
    for (const TextFlow* flow = text_->getFlows(); flow; flow = flow->getNext())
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

void reading_order_device::skipPage() {
    // Taking the page's text hands the device a fresh page for the next one.
    text_->takeText()->decRefCnt();
}
