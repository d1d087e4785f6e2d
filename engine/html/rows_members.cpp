// The members of rows, regions and chains, and the fit tests line building
// decides by. See TextPage.h.
#include "html/TextPage.h"

#include <algorithm>
#include <cmath>

#include "html/bidi_order.h"
#include "html/script_clusters.h"

//------------------------------------------------------------------------
// TextRow

TextRow::TextRow(TextWord* w)
    : xMin(w->xMin),
      xMax(w->xMax),
      yMin(w->yMin),
      yMax(w->yMax),
      baseline(w->baseline),
      font(w->font),
      fontSize(w->fontSize),
      words(w),
      lastWord(w),
      length(w->length),
      orientation(w->orientation) {}

TextRow::~TextRow() {
    while (words) {
        TextWord* w = words;
        words = w->nextWord;
        delete w;
    }
}

void TextRow::append(TextRow* q) {
    xMax = q->xMax;
    yMin = std::min(yMin, q->yMin);
    yMax = std::max(yMax, q->yMax);
    freeRight = q->freeRight;
    lastWord->gapAfter = spaceBetween(lastWord, q->words);
    chars.resize(length);
    edges.resize(length);
    if (lastWord->gapAfter) {
        chars.push_back(32);
        edges.push_back(q->xMin);
    }
    lastWord->nextWord = q->words;
    lastWord = q->lastWord;
    for (int i = 0; i < q->length; ++i) {
        chars.push_back(q->chars[i]);
        edges.push_back(q->edges[i]);
    }
    length = static_cast<int>(chars.size());
    q->words = q->lastWord = nullptr;
    q->length = 0;
}

void TextRow::buildText() {
    chars.clear();
    edges.clear();
    // Room for every character and a space after each word, at once rather
    // than by doubling: most rows have a word or two.
    size_t room = 0;
    for (const TextWord* w = words; w; w = w->nextWord) room += static_cast<size_t>(w->length) + 1;
    chars.reserve(room);
    edges.reserve(room);
    // Where the words since the last space reach: a piece of marks kerned
    // back over its letters (a vowel sign drawn under them in a face of its
    // own) ends the word where they end, not where it stands. Not in
    // right-to-left text, whose marks may stand with the next cluster.
    double reach = -HUGE_VAL;
    for (TextWord* w = words; w; w = w->nextWord) {
        for (int i = 0; i < w->length; ++i) {
            chars.push_back(w->chars[i]);
            edges.push_back(w->edges[i]);
        }
        const bool marks =
            w->length > 0 &&
            std::all_of(w->chars.begin(), w->chars.begin() + w->length,
                        [](TextChar c) { return is_cluster_mark(c) && !is_rtl_letter(c); });
        const double end = marks ? std::max(reach, w->xMax) : w->xMax;
        w->gapAfter = w->nextWord && spaceBetween(w, w->nextWord, end);
        reach = w->gapAfter ? -HUGE_VAL : end;
        if (w->gapAfter) {
            chars.push_back(32);
            edges.push_back(w->nextWord->xMin);
        }
    }
    length = static_cast<int>(chars.size());
}

double TextRow::effectiveSize(double scale) const { return fontSize * scale; }

int TextRow::wordCount() const {
    int n = 0;
    for (const TextWord* w = words; w; w = w->nextWord) ++n;
    return n;
}

bool spaceBetween(const TextWord* a, const TextWord* b) { return spaceBetween(a, b, a->xMax); }

bool spaceBetween(const TextWord* a, const TextWord* b, double aEnd) {
    // Only horizontal rows hold more than one word.
    if (!a->isHorizontal() || !b->isHorizontal()) return true;
    // Never inside a cluster of a shaped script (a vowel sign or a
    // conjunct drawn apart from its letter, in a face of its own). A letter
    // after a virama joins it only when no space's gap lies between (the
    // gap test below): a word may end in a visible virama (Tamil's pulli).
    // Right-to-left words hold their clusters in visual order: a mark there
    // may be the next cluster's.
    if (a->length > 0 && b->length > 0 && is_cluster_mark(b->chars[0]) &&
        continues_cluster(a->chars[a->length - 1], b->chars[0]) &&
        std::none_of(a->chars.begin(), a->chars.begin() + a->length, is_rtl_letter) &&
        std::none_of(b->chars.begin(), b->chars.begin() + b->length, is_rtl_letter))
        return false;
    auto spaceWidth = [](const TextWord* w) {
        return (w->spaceRatio > 0 ? w->spaceRatio : 0.25) * w->fontSize;
    };
    // The narrower space: a word set in a wide (monospaced) or oversized
    // font must not swallow the space beside it.
    const double space = std::min(spaceWidth(a), spaceWidth(b));
    return b->xMin - aEnd > wordSpaceFraction * space;
}

//------------------------------------------------------------------------
// TextRegion, TextChain

TextRegion::TextRegion(TextRow* r0)
    : xMin(r0->xMin),
      xMax(r0->xMax),
      yMin(r0->yMin),
      yMax(r0->yMax),
      freeLeft(r0->freeLeft),
      freeRight(r0->freeRight),
      maxFontSize(r0->fontSize),
      rows(r0),
      orientation(r0->orientation) {}

TextRegion::~TextRegion() {
    while (rows) {
        TextRow* r = rows;
        rows = r->nextRow;
        delete r;
    }
}

TextChain::TextChain(TextRegion* g)
    : yMin(g->yMin),
      yMax(g->yMax),
      spaceAbove(g->spaceAbove),
      spaceBelow(g->spaceBelow),
      regions(g),
      rows(g->rows),
      orientation(g->orientation) {}

TextChain::~TextChain() {
    while (regions) {
        TextRegion* g = regions;
        regions = g->nextRegion;
        delete g;
    }
}

//------------------------------------------------------------------------
// Fit tests

double rowFit(const TextRow* r, const TextWord* w, double* gap) {
    const double fs0 = r->fontSize, fs1 = w->fontSize;
    const TextWord* last = r->lastWord;
    const double o = std::min(r->yMax, w->yMax) - std::max(r->yMin, w->yMin);
    const double ovW = o / (w->yMax - w->yMin);
    const double ovR = o / (r->yMax - r->yMin);
    // A zero height gives NaN or -inf here, which never passes the test below.
    const double ov = ovW > ovR ? ovW : ovR;
    const double g = w->xMin - last->xMax;
    if (gap) *gap = g;
    if (g < -0.5 * fs0 || g > fs0 * fontMaxGap(last->font)) return -1;
    if (!w->isHorizontal() || !r->isHorizontal()) return -1;
    const double db = std::fabs(r->baseline - w->baseline);
    if (db < 0.12 * fs0 && fs0 < 1.4 * fs1 && fs1 < 1.4 * fs0) return db;
    if (ov > 0.8) return db;
    return -1;
}

bool regionFit(const TextRegion* g, const TextRow* q) {
    if (!(q->xMin >= g->freeLeft && q->xMax <= g->freeRight && g->xMin >= q->freeLeft &&
          g->xMax <= q->freeRight && g->yMax <= q->yMax))
        return false;
    if (!g->isHorizontal() || !q->isHorizontal()) return false;
    const double a = g->rows->fontSize, b = q->fontSize;
    return a <= 2 * b && b <= 2 * a;
}

bool regionBefore(const TextRegion* a, const TextRegion* b) {
    const double d = 0.5 * a->rows->fontSize;
    if (a->yMax - d < b->yMin || a->yMin + d > b->yMax)
        return a->yMin < b->yMin || (a->yMin == b->yMin && a->xMin < b->xMin);
    return a->xMin < b->xMin;
}

bool chainFit(const TextChain* k, const TextRegion* n) {
    if (!(n->yMin >= k->spaceAbove && n->yMax <= k->spaceBelow && k->yMin >= n->spaceAbove &&
          k->yMax <= n->spaceBelow))
        return false;
    if (!k->isHorizontal() || !n->isHorizontal()) return false;
    const double e = k->regions->maxFontSize;
    return k->yMin - e < n->yMin && n->yMin < k->yMin + e && n->yMax < k->yMax + e;
}
