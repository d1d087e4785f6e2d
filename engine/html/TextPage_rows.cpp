// Line building: words into rows, regions and chains, then the output order.
//
// Several rules depend on the order in which candidates are visited (first
// fit wins, insertion keeps arrival order on ties), so everything is kept in
// plain linked lists and walked exactly in list order.
#include "html/TextPage.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "tk/tk_trace.h"

namespace {

bool sameText(const TextWord* a, const TextWord* b) {
    if (a->length != b->length) return false;
    for (int i = 0; i < a->length; ++i)
        if (a->chars[i] != b->chars[i]) return false;
    return true;
}

// Reading order of two rows: r goes before c.
bool rowBefore(const TextRow* r, const TextRow* c) {
    return (std::fabs(c->baseline - r->baseline) < 0.6 * r->fontSize && r->xMin < c->xMin) ||
           r->baseline + 0.6 * r->fontSize < c->baseline;
}

TextRow* lastRowOf(TextRow* r) {
    while (r && r->nextRow) r = r->nextRow;
    return r;
}

}  // namespace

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
    for (TextWord* w = words; w; w = w->nextWord) {
        for (int i = 0; i < w->length; ++i) {
            chars.push_back(w->chars[i]);
            edges.push_back(w->edges[i]);
        }
        w->gapAfter = w->nextWord && spaceBetween(w, w->nextWord);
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

bool spaceBetween(const TextWord* a, const TextWord* b) {
    // Only horizontal rows hold more than one word.
    if (!a->isHorizontal() || !b->isHorizontal()) return true;
    auto spaceWidth = [](const TextWord* w) {
        return (w->spaceRatio > 0 ? w->spaceRatio : 0.25) * w->fontSize;
    };
    // The narrower space: a word set in a wide (monospaced) or oversized
    // font must not swallow the space beside it.
    const double space = std::min(spaceWidth(a), spaceWidth(b));
    return b->xMin - a->xMax > wordSpaceFraction * space;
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

//------------------------------------------------------------------------
// Line building

namespace {

// Unlinks every word after w0 that starts before limit() and passes match,
// and hands it to take, which disposes of it. The scan starts over after each
// one taken, as take may move w0's end.
template <class Limit, class Match, class Take>
void takeFollowers(TextWord* w0, Limit limit, Match match, Take take) {
    TextWord* prev = w0;
    for (TextWord* w2 = w0->nextWord; w2 && w2->xMin < limit();) {
        if (match(w2)) {
            prev->nextWord = w2->nextWord;
            take(w2);
            prev = w0;
            w2 = w0->nextWord;
        } else {
            prev = w2;
            w2 = w2->nextWord;
        }
    }
}

// Phase 1: the same text drawn again almost on top of itself (fake bold,
// drop shadows) is kept once.
void dropDoubledText(TextWord*& head) {
    for (TextWord* w0 = head; w0; w0 = w0->nextWord) {
        const double sz = w0->fontSize;
        takeFollowers(
            w0, [&] { return w0->xMin + 0.1 * sz; },
            [&](const TextWord* w2) {
                return sameText(w0, w2) && std::fabs(w2->yMin - w0->yMin) < 0.2 * sz &&
                       std::fabs(w2->yMax - w0->yMax) < 0.2 * sz &&
                       std::fabs(w2->xMax - w0->xMax) < 0.1 * sz;
            },
            [](TextWord* w2) { delete w2; });
    }
}

// Phase 2: pieces of one word shown by consecutive strings are joined: w0
// takes the first word after it in the list that starts before w0's end plus
// a word gap and continues w0's characters, as often as one does.
bool continuesPiece(const TextWord* w0, const TextWord* w2) {
    return w2->font == w0->font && std::fabs(w2->fontSize - w0->fontSize) < 0.05 &&
           std::fabs(w2->baseline - w0->baseline) < 0.05 &&
           w2->firstChar == w0->firstChar + w0->charCount;
}

double pieceReach(const TextWord* w0) { return w0->xMax + w0->fontSize * fontMinGap(w0->font); }

// The rule walked literally; used when the list is not ordered by xMin (a NaN
// among them), where the walk's stopping point is all that defines it.
void joinTouchingPiecesByWalk(TextWord*& head) {
    for (TextWord* w0 = head; w0; w0 = w0->nextWord) {
        if (!w0->isHorizontal()) continue;
        takeFollowers(
            w0, [&] { return pieceReach(w0); },
            [&](const TextWord* w2) { return continuesPiece(w0, w2); },
            [&](TextWord* w2) {
                w0->merge(w2);
                delete w2;
            });
    }
}

void joinTouchingPieces(TextWord*& head) {
    std::vector<TextWord*> list;
    for (TextWord* w = head; w; w = w->nextWord) {
        if (std::isnan(w->xMin) || (!list.empty() && w->xMin < list.back()->xMin))
            return joinTouchingPiecesByWalk(head);
        list.push_back(w);
    }
    // With xMin ascending along the list, the walk's candidates are exactly
    // the later words with xMin below the reach; the one it takes is the
    // first of them, in list order, that continues w0's characters. Words
    // are looked up by the character number they start at.
    std::unordered_map<int, std::vector<size_t>> byFirstChar;
    for (size_t i = 0; i < list.size(); ++i) byFirstChar[list[i]->firstChar].push_back(i);
    for (size_t i = 0; i < list.size(); ++i) {
        TextWord* w0 = list[i];
        if (!w0 || !w0->isHorizontal()) continue;
        for (;;) {
            auto found = byFirstChar.find(w0->firstChar + w0->charCount);
            if (found == byFirstChar.end()) break;
            std::vector<size_t>& at = found->second;  // ascending list positions
            const double reach = pieceReach(w0);
            TextWord* taken = nullptr;
            for (auto j = std::upper_bound(at.begin(), at.end(), i); j != at.end(); ++j) {
                TextWord* w2 = list[*j];
                if (!w2) continue;  // already joined to another word
                if (!(w2->xMin < reach)) break;
                if (continuesPiece(w0, w2)) {
                    taken = w2;
                    list[*j] = nullptr;
                    break;
                }
            }
            if (!taken) break;
            w0->merge(taken);
            delete taken;
        }
    }
    head = nullptr;
    TextWord** tail = &head;
    for (TextWord* w : list) {
        if (!w) continue;
        *tail = w;
        tail = &w->nextWord;
    }
    *tail = nullptr;
}

// The rows a word may fit, found by position instead of trying every row.
// rowFit passes a word only on a horizontal row whose box overlaps the word's
// box vertically (ov > 0.8 needs a positive overlap when both heights are
// positive) or whose baseline lies within 0.12 × its size of the word's. So
// a row is listed under every band of kBand pixels its box or that baseline
// zone reaches (one band wider each side for rounding), and a word looks in
// the bands of its box and of its baseline. Rows and words with geometry the
// bands cannot stand for (NaN, infinite or huge values, heights not above
// zero, negative sizes) are tried against everything, as before.
class RowFinder {
public:
    // Candidates for w, in creation order; `all` when w must try every row.
    const std::vector<int>& candidates(const TextWord* w, bool& all) {
        found_.clear();
        all = false;
        if (!w->isHorizontal()) return found_;  // rowFit passes no row
        all = !plainWord(w);
        if (all) return found_;
        for (long long b = band(w->yMin), e = band(w->yMax); b <= e; ++b) take(b);
        take(band(w->baseline));
        found_.insert(found_.end(), everywhere_.begin(), everywhere_.end());
        std::sort(found_.begin(), found_.end());
        found_.erase(std::unique(found_.begin(), found_.end()), found_.end());
        return found_;
    }

    // Lists row `index` (new, or grown: its box and size only ever grow).
    void update(const TextRow* r, int index) {
        if (index >= static_cast<int>(covered_.size())) covered_.resize(index + 1, {1, 0});
        auto& [lo0, hi0] = covered_[index];
        if (lo0 == kEverywhere) return;
        if (!r->isHorizontal()) {
            lo0 = kEverywhere;  // rowFit never passes it: listed nowhere
            return;
        }
        const double zone = 0.12 * r->fontSize;
        const double yLo = std::min(r->yMin, r->baseline - zone);
        const double yHi = std::max(r->yMax, r->baseline + zone);
        if (!plainRow(r) || !plain(yLo) || !plain(yHi) || band(yHi) - band(yLo) > kMaxBands) {
            lo0 = kEverywhere;
            everywhere_.push_back(index);
            return;
        }
        const long long lo = band(yLo) - 1, hi = band(yHi) + 1;
        for (long long b = lo; b <= hi; ++b)
            if (b < lo0 || b > hi0) bands_[b].push_back(index);
        lo0 = lo;
        hi0 = hi;
    }

private:
    static constexpr double kBand = 8;
    static constexpr long long kMaxBands = 4096;
    static constexpr long long kEverywhere = -(1LL << 62);

    static bool plain(double v) { return std::fabs(v) < 1e9; }  // false for NaN too
    static bool plainWord(const TextWord* w) {
        return plain(w->yMin) && plain(w->yMax) && plain(w->baseline) && w->yMax > w->yMin &&
               band(w->yMax) - band(w->yMin) <= kMaxBands;
    }
    static bool plainRow(const TextRow* r) {
        return plain(r->yMin) && plain(r->yMax) && plain(r->baseline) && plain(r->fontSize) &&
               r->fontSize >= 0 && r->yMax > r->yMin;
    }
    static long long band(double y) { return static_cast<long long>(std::floor(y / kBand)); }

    void take(long long b) {
        auto it = bands_.find(b);
        if (it != bands_.end()) found_.insert(found_.end(), it->second.begin(), it->second.end());
    }

    std::unordered_map<long long, std::vector<int>> bands_;
    std::vector<int> everywhere_;
    std::vector<std::pair<long long, long long>> covered_;  // band range listed per row
    std::vector<int> found_;
};

// Phase 3: every word goes to the best-fitting row made so far, or starts one.
// Returns the rows in creation order, linked through nextRow.
TextRow* buildRows(TextWord*& head) {
    std::vector<TextRow*> made;
    RowFinder finder;
    while (head) {
        TextWord* w = head;
        head = w->nextWord;
        w->nextWord = nullptr;

        int best = -1;
        double bestFit = 0;
        auto consider = [&](int i) {
            const double fit = rowFit(made[i], w, nullptr);
            if (fit >= 0 && (best < 0 || fit < bestFit)) {
                best = i;
                bestFit = fit;
            }
        };
        bool all;
        const std::vector<int>& near = finder.candidates(w, all);
        if (all) {
            for (int i = 0; i < static_cast<int>(made.size()); ++i) consider(i);
        } else {
            for (int i : near) consider(i);
        }
        // rowFit passes horizontal words and rows only. The row's text,
        // length and spaces are filled in by buildText once every word is
        // placed.
        if (best >= 0) {
            TextRow* row = made[best];
            row->lastWord->nextWord = w;
            row->lastWord = w;
            row->xMax = std::max(row->xMax, w->xMax);
            row->yMin = std::min(row->yMin, w->yMin);
            row->yMax = std::max(row->yMax, w->yMax);
            row->fontSize = std::max(row->fontSize, w->fontSize);
            finder.update(row, best);
        } else {
            made.push_back(new TextRow(w));
            finder.update(made.back(), static_cast<int>(made.size()) - 1);
        }
    }
    for (size_t i = 0; i + 1 < made.size(); ++i) made[i]->nextRow = made[i + 1];
    return made.empty() ? nullptr : made.front();
}

// A list built by insertion: each new item goes before the first item it
// comes before (by a rule that is no sort key: it need not be transitive),
// after every other. The list is cut into blocks that keep a summary of their
// items, so an insertion skips each block whose summary shows that no item in
// it can come after the new one, and tests the rule only in the others.
// Summary must provide add(const T*) and a default state for "empty".
template <class T, class Summary>
class InsertionList {
public:
    // before(x, c): x goes before c. mayHold(summary, x): false only when no
    // item c of the summarised block has before(x, c).
    template <class Before, class MayHold>
    void insert(T* x, Before before, MayHold mayHold) {
        for (size_t b = 0; b < blocks_.size(); ++b) {
            Block& block = blocks_[b];
            if (!mayHold(block.summary, x)) continue;
            for (size_t i = 0; i < block.items.size(); ++i)
                if (before(x, block.items[i])) return put(b, i, x);
        }
        if (blocks_.empty()) blocks_.emplace_back();
        put(blocks_.size() - 1, blocks_.back().items.size(), x);
    }

    // Links the items in list order through `next`; returns the first.
    T* link(T* T::*next) const {
        T* head = nullptr;
        T** tail = &head;
        for (const Block& block : blocks_)
            for (T* item : block.items) {
                *tail = item;
                tail = &(item->*next);
            }
        *tail = nullptr;
        return head;
    }

private:
    static constexpr size_t kBlock = 64;
    struct Block {
        std::vector<T*> items;
        Summary summary;
    };

    void put(size_t b, size_t i, T* x) {
        Block& block = blocks_[b];
        block.items.insert(block.items.begin() + static_cast<std::ptrdiff_t>(i), x);
        block.summary.add(x);
        if (block.items.size() < 2 * kBlock) return;
        Block tail;
        tail.items.assign(block.items.begin() + kBlock, block.items.end());
        block.items.resize(kBlock);
        block.summary = Summary();
        for (T* item : block.items) block.summary.add(item);
        for (T* item : tail.items) tail.summary.add(item);
        blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::move(tail));
    }

    std::vector<Block> blocks_;
};

// Summary for the reading order of rows: rowBefore(r, c) needs c's baseline
// above r.baseline − 0.6 × |r.fontSize| (up to rounding), so a block whose
// largest baseline is clearly below that holds no row r reads before.
struct BaselineSummary {
    double maxBaseline = -INFINITY;  // NaN baselines left out: rowBefore fails on them
    void add(const TextRow* c) {
        if (c->baseline > maxBaseline) maxBaseline = c->baseline;
    }
    static bool mayHold(const BaselineSummary& s, const TextRow* r) {
        const double reach = std::fabs(0.6 * r->fontSize);
        const double bound = r->baseline - reach - 1e-6 * (1 + std::fabs(r->baseline) + reach);
        if (!std::isfinite(bound)) return true;
        return s.maxBaseline >= bound;
    }
};

using ReadingOrderList = InsertionList<TextRow, BaselineSummary>;

// Puts r into `list` before the first row it reads before; rows it ties
// with keep their place ahead of it.
void insertByReadingOrder(ReadingOrderList& list, TextRow* r) {
    list.insert(r, rowBefore, BaselineSummary::mayHold);
}

// Phase 5: insertion by reading order.
TextRow* sortRows(TextRow* list) {
    ReadingOrderList sorted;
    while (list) {
        TextRow* r = list;
        list = r->nextRow;
        insertByReadingOrder(sorted, r);
    }
    return sorted.link(&TextRow::nextRow);
}

// Phase 6: the free space left and right of every row.
void findFreeSpace(TextRow* sorted, double pageWidth) {
    TextRow* marker = sorted;
    for (TextRow* r = sorted; r; r = r->nextRow) {
        while (marker && marker->yMax < r->yMin) marker = marker->nextRow;
        r->freeLeft = 0;
        r->freeRight = pageWidth;
        for (TextRow* q = marker; q && q->yMin < r->yMax; q = q->nextRow) {
            if (q->yMax > r->yMin && q->xMax < r->xMin)
                r->freeLeft = std::max(r->freeLeft, q->xMax);
            if (q->yMax > r->yMin && q->xMin > r->xMax)
                r->freeRight = std::min(r->freeRight, q->xMin);
        }
    }
}

// Puts the one word of fragment row t into host row c, marking it as a super-
// or subscript. Returns false when no word of c is adjacent; the fragment is
// then left exactly as it was.
bool placeFragment(TextRow* t, TextRow* c, double scale) {
    TextWord* tw = t->words;
    const double effT = t->effectiveSize(scale), effC = c->effectiveSize(scale);
    const double h = 0.5 * effT;
    const double m = std::max(effT, effC);
    const double yMin0 = t->yMin, yMax0 = t->yMax;

    TextWord* prev = nullptr;
    TextWord* w = c->words;
    for (; w; prev = w, w = w->nextWord) {
        if (t->baseline + h < c->baseline) tw->superscript = true;
        if (t->baseline + h > c->baseline && effC > 1.1 * effT) tw->subscript = true;
        if (tw->superscript || tw->subscript) {
            const double H = t->yMax - t->yMin;
            if (1.1 * effT > H && tw->superscript && 0.05 * effT <= t->yMin) t->yMin -= 0.05 * effT;
            if (tw->subscript) t->yMax += 0.05 * effT;
        }
        if (std::fabs(t->xMax - w->xMin) < 0.5 * m) {
            tw->nextWord = w;
            if (prev)
                prev->nextWord = tw;
            else
                c->words = tw;
            break;
        }
        if (std::fabs(t->xMin - w->xMax) < 0.5 * m) {
            tw->nextWord = w->nextWord;
            w->nextWord = tw;
            if (c->lastWord == w) {
                c->lastWord = tw;
                c->xMax = std::max(c->xMax, t->xMax);
            }
            break;
        }
    }
    if (!w) {
        // No place: a fragment that stays alone must not be written raised
        // or lowered, nor with a grown box.
        tw->superscript = tw->subscript = false;
        t->yMin = yMin0;
        t->yMax = yMax0;
        return false;
    }

    t->words = t->lastWord = nullptr;
    c->xMin = std::min(t->xMin, c->xMin);
    c->xMax = std::max(t->xMax, c->xMax);
    c->yMin = std::min(t->yMin, c->yMin);
    c->yMax = std::max(t->yMax, c->yMax);
    c->baseline = std::max(t->baseline, c->baseline);
    c->freeLeft = std::min(t->freeLeft, c->freeLeft);
    c->freeRight = std::max(t->freeRight, c->freeRight);
    c->fontSize = effC < effT ? effT : effC;
    c->buildText();
    return true;
}

// The row of the band that takes fragment t: the first row from `start` on,
// up to the band's baseline limit, of comparable size and baseline that
// touches t on either side or spans it. Null when none does.
TextRow* findHost(TextRow* start, double limit, const TextRow* t, double scale) {
    const double effT = t->effectiveSize(scale);
    for (TextRow* c = start; c && c->baseline < limit; c = c->nextRow) {
        if (c == t) continue;
        const double effC = c->effectiveSize(scale);
        const double m = std::max(effT, effC);
        if (!(effT / effC + effC / effT < 2.6 && std::fabs(t->baseline - c->baseline) < 0.5 * m))
            continue;
        if (std::fabs(t->xMax - c->xMin) < 0.5 * m || (c->xMin < t->xMin && t->xMax < c->xMax) ||
            std::fabs(t->xMin - c->xMax) < 0.5 * m)
            return c;
    }
    return nullptr;
}

// Phase 7: one-word rows (superscripts, subscripts, isolated words) are folded
// into an adjacent row of the same band.
//
// A band starts at a row and holds the rows after it whose baselines stay
// below the start's baseline + 0.8 × its size. Within a band the rows are
// walked in order; a one-word row (or, failing that, the band's first row
// when that has one word) looks for a host in the band. Each band ends at its
// first attempt to place a fragment, and the next band starts from there:
// after a join, at the row before the fragment (or the new head); after a
// host that had no adjacent word, at the row after the fragment; otherwise
// at the first row past the limit.
void joinFragments(TextRow*& head, double scale) {
    for (TextRow* r = head; r; r = r->nextRow)
        for (TextWord* w = r->words; w; w = w->nextWord) w->superscript = w->subscript = false;
    if (!head) return;

    // The row before each row, kept up to date as fragments leave the list,
    // instead of walking the list from its head.
    std::unordered_map<const TextRow*, TextRow*> previous;
    for (TextRow* r = head; r && r->nextRow; r = r->nextRow) previous[r->nextRow] = r;
    auto rowBeforeOf = [&head, &previous](TextRow* x) { return x == head ? x : previous.at(x); };
    auto bandLimit = [scale](const TextRow* start) {
        return start->baseline + 0.8 * start->effectiveSize(scale);
    };

    TextRow* start = head;   // the band's first row still open to a fragment
    TextRow* row = head;     // the row being looked at
    TextRow* before = head;  // the row before `row` (itself at the head)
    double limit = bandLimit(start);
    for (;;) {
        // A band's walk begins at its first horizontal row.
        while (!row->isHorizontal()) {
            before = row;
            row = row->nextRow;
            if (!row) return;
        }
        TextRow* nextBand = nullptr;
        for (;;) {
            if (row->baseline >= limit) {
                nextBand = row;
                break;
            }
            TextRow* fragment = nullptr;
            if (row->wordCount() == 1) {
                fragment = row;
            } else if (start->wordCount() == 1) {
                fragment = start;
                before = rowBeforeOf(start);
                row = start;
            }
            if (fragment) {
                TextRow* host = findHost(start, limit, fragment, scale);
                if (host) {
                    if (!placeFragment(fragment, host, scale)) {
                        nextBand = fragment->nextRow;
                    } else {
                        const bool wasFirst = (fragment == head);
                        TextRow* after = fragment->nextRow;
                        if (wasFirst)
                            head = after;
                        else
                            before->nextRow = after;
                        if (after) previous[after] = wasFirst ? nullptr : before;
                        previous.erase(fragment);
                        delete fragment;
                        nextBand = wasFirst ? after : before;
                    }
                    break;
                }
                if (start == row) start = row->nextRow;
            }
            before = row;
            row = row->nextRow;
            if (!row) return;
        }
        if (!nextBand) return;
        start = before = nextBand;
        limit = bandLimit(nextBand);
        row = nextBand->nextRow;
        if (!row) return;
    }
}

// Whether word w stands raised against word ref by the superscript measure
// of fragment joining: smaller (within the size ratio a host accepts) and its
// baseline more than half its own size above ref's.
bool raisedAgainst(const TextWord* w, const TextWord* ref, double scale) {
    if (!ref || !w->isHorizontal() || ref->superscript || ref->subscript) return false;
    const double effW = w->effectiveSize(scale), effR = ref->effectiveSize(scale);
    if (!(effW > 0) || !(effW < effR) || effW / effR + effR / effW >= 2.6) return false;
    return w->baseline + 0.5 * effW < ref->baseline;
}

// Footnote marks that row building took in as ordinary words (their boxes
// lie inside the row's): a raised word at the start of a row, measured
// against the next word, or touching the word before it (no space between),
// measured against that one, is marked superscript. A row that starts with
// one takes the baseline of the word it belongs to.
void markRaisedWords(TextRow* list, double scale) {
    for (TextRow* r = list; r; r = r->nextRow) {
        if (!r->isHorizontal()) continue;
        TextWord* prev = nullptr;
        for (TextWord* w = r->words; w; prev = w, w = w->nextWord) {
            if (w->superscript || w->subscript) continue;
            const TextWord* ref = !prev ? w->nextWord : (prev->gapAfter ? nullptr : prev);
            if (!raisedAgainst(w, ref, scale)) continue;
            w->superscript = true;
            if (!prev) r->baseline = std::max(r->baseline, ref->baseline);
        }
    }
}

// Phase 8: rows stacked closely on each other with compatible sizes and free
// space form regions; the regions are kept in reading order.
// Summary for the order of regions: regionBefore(g, c) holds only when c's
// top is not above g's, or when c reaches down to g's top plus half g's first
// size (the two overlap in height) and c starts right of g.
struct RegionSummary {
    double maxTop = -INFINITY, maxBottom = -INFINITY, maxLeft = -INFINITY;
    bool odd = false;  // a NaN somewhere: no conclusion
    void add(const TextRegion* c) {
        if (std::isnan(c->yMin) || std::isnan(c->yMax) || std::isnan(c->xMin)) odd = true;
        maxTop = std::max(maxTop, c->yMin);
        maxBottom = std::max(maxBottom, c->yMax);
        maxLeft = std::max(maxLeft, c->xMin);
    }
    static bool mayHold(const RegionSummary& s, const TextRegion* g) {
        if (s.odd) return true;
        const double lowest = g->yMin + 0.5 * g->rows->fontSize;  // as regionBefore computes it
        if (std::isnan(lowest)) return true;
        return s.maxTop >= g->yMin || (s.maxBottom >= lowest && s.maxLeft > g->xMin);
    }
};

TextRegion* buildRegions(TextRow* sorted) {
    InsertionList<TextRegion, RegionSummary> ordered;
    while (sorted) {
        TextRow* r0 = sorted;
        sorted = r0->nextRow;
        r0->nextRow = r0->chainNext = nullptr;
        TextRegion* g = new TextRegion(r0);
        TextRow* last = r0;
        while (sorted) {
            const double lim = last->yMax + 2 * last->fontSize;
            TextRow** link = &sorted;
            TextRow* q = nullptr;
            for (; *link && (*link)->yMin < lim; link = &(*link)->nextRow) {
                TextRow* c = *link;
                if (c->xMax > g->xMin && c->xMin < g->xMax && c->isHorizontal() &&
                    g->isHorizontal()) {
                    q = c;
                    break;
                }
            }
            if (!q || !regionFit(g, q)) break;
            *link = q->nextRow;
            q->nextRow = q->chainNext = nullptr;
            last->nextRow = last->chainNext = q;
            g->xMin = std::min(g->xMin, q->xMin);
            g->xMax = std::max(g->xMax, q->xMax);
            g->yMax = std::max(g->yMax, q->yMax);
            g->freeLeft = std::max(g->freeLeft, q->freeLeft);
            g->freeRight = std::min(g->freeRight, q->freeRight);
            g->maxFontSize = std::max(g->maxFontSize, q->fontSize);
            last = q;
        }
        ordered.insert(g, regionBefore, RegionSummary::mayHold);
    }
    return ordered.link(&TextRegion::nextRegion);
}

// Moves B's rows into A (phase 9); rows that fit no place stay in B.
void absorbRegion(TextRegion* a, TextRegion* b) {
    TextRow* qPrev = nullptr;
    TextRow* q = b->rows;
    while (q) {
        bool moved = false;
        for (TextRow* ra = a->rows; ra && ra->nextRow; ra = ra->nextRow) {
            TextRow* rb = ra->nextRow;
            const bool between = ra->baseline + 0.6 * q->fontSize < q->baseline &&
                                 q->baseline + 0.6 * rb->fontSize < rb->baseline;
            const bool beside =
                !between &&
                std::fabs(q->baseline - ra->baseline) < 0.4 * std::max(q->fontSize, ra->fontSize) &&
                q->xMin + 0.1 > ra->xMax;
            if (!between && !beside) continue;
            // Unlink q from B.
            if (qPrev) {
                qPrev->nextRow = q->nextRow;
                qPrev->chainNext = q->nextRow;
            } else {
                b->rows = q->nextRow;
            }
            if (between) {
                ra->nextRow = ra->chainNext = q;
                q->nextRow = q->chainNext = rb;
            } else {
                ra->fontSize = std::max(ra->fontSize, q->fontSize);
                ra->append(q);
                delete q;
            }
            moved = true;
            break;
        }
        if (moved) {
            qPrev = nullptr;
            q = b->rows;
        } else {
            qPrev = q;
            q = q->nextRow;
        }
    }
}

// Phase 9: a region lying inside another gives its rows to the larger one:
// every region a, in list order, takes what fits from each later region b
// it contains, in list order; a b left without rows leaves the list.
bool containsRegion(const TextRegion* a, const TextRegion* b) {
    return a->isHorizontal() && b->isHorizontal() && b->xMin + 0.05 > a->xMin &&
           a->xMax + 0.05 > b->xMax && b->yMin + 0.05 > a->yMin && a->yMax + 0.05 > b->yMax;
}

void mergeContainedRegions(TextRegion* regions) {
    // Boxes never change here (only rows move), so which regions a contains
    // is known beforehand. A contained b starts within a's width (give or
    // take the 0.05 and rounding): b is listed in the column of kColumn
    // pixels where it starts, and a looks in the columns its width spans,
    // one more each side. Boxes the columns cannot stand for (reversed,
    // NaN, infinite or huge) are looked at by every a.
    constexpr double kColumn = 64;
    constexpr long long kMaxColumns = 1024;
    auto column = [](double x) { return static_cast<long long>(std::floor(x / kColumn)); };
    auto plain = [](double v) { return std::fabs(v) < 1e9; };
    std::vector<TextRegion*> list;
    for (TextRegion* g = regions; g; g = g->nextRegion) list.push_back(g);
    std::unordered_map<long long, std::vector<size_t>> starts;
    std::vector<size_t> everywhere;
    for (size_t i = 0; i < list.size(); ++i) {
        const TextRegion* b = list[i];
        if (plain(b->xMin) && plain(b->xMax) && b->xMin <= b->xMax)
            starts[column(b->xMin)].push_back(i);
        else
            everywhere.push_back(i);
    }
    std::vector<size_t> near;
    for (size_t i = 0; i < list.size(); ++i) {
        TextRegion* a = list[i];
        if (!a || !a->isHorizontal()) continue;
        near.clear();
        if (plain(a->xMin) && plain(a->xMax) && column(a->xMax) - column(a->xMin) <= kMaxColumns) {
            near = everywhere;
            for (long long c = column(a->xMin) - 1, last = column(a->xMax) + 1; c <= last; ++c) {
                auto it = starts.find(c);
                if (it != starts.end())
                    near.insert(near.end(), it->second.begin(), it->second.end());
            }
            std::sort(near.begin(), near.end());
        } else {
            for (size_t j = i + 1; j < list.size(); ++j) near.push_back(j);
        }
        for (size_t j : near) {
            TextRegion* b = j > i ? list[j] : nullptr;
            if (!b || !containsRegion(a, b)) continue;
            absorbRegion(a, b);
            if (!b->rows) {
                delete b;
                list[j] = nullptr;
            }
        }
    }
    TextRegion** link = &regions;
    for (TextRegion* g : list) {
        if (!g) continue;
        *link = g;
        link = &g->nextRegion;
    }
    *link = nullptr;
}

// Phase 10: regions that continue each other vertically are read as one chain.
TextChain* buildChains(TextRegion* regions, double pageHeight) {
    // Only regions that share some x with g count, so each looks at the
    // regions listed in the same columns of kColumn pixels (two overlapping
    // spans share a column, also when a span is given the wrong way round).
    // The results are a largest and a smallest value, the same in any order.
    constexpr double kColumn = 64;
    constexpr long long kMaxColumns = 1024;
    auto column = [](double x) { return static_cast<long long>(std::floor(x / kColumn)); };
    auto plainSpan = [&](const TextRegion* g) {
        const double lo = std::min(g->xMin, g->xMax), hi = std::max(g->xMin, g->xMax);
        return std::fabs(lo) < 1e9 && std::fabs(hi) < 1e9 && column(hi) - column(lo) <= kMaxColumns;
    };
    std::unordered_map<long long, std::vector<TextRegion*>> columns;
    std::vector<TextRegion*> everywhere;  // spans the columns cannot stand for
    for (TextRegion* e = regions; e; e = e->nextRegion) {
        if (!plainSpan(e)) {
            everywhere.push_back(e);
            continue;
        }
        for (long long c = column(std::min(e->xMin, e->xMax)),
                       last = column(std::max(e->xMin, e->xMax));
             c <= last; ++c)
            columns[c].push_back(e);
    }
    std::vector<TextRegion*> near;
    for (TextRegion* g = regions; g; g = g->nextRegion) {
        g->spaceAbove = 0;
        g->spaceBelow = pageHeight;
        near.assign(everywhere.begin(), everywhere.end());
        if (plainSpan(g)) {
            for (long long c = column(std::min(g->xMin, g->xMax)),
                           last = column(std::max(g->xMin, g->xMax));
                 c <= last; ++c) {
                auto it = columns.find(c);
                if (it != columns.end())
                    near.insert(near.end(), it->second.begin(), it->second.end());
            }
            std::sort(near.begin(), near.end());
            near.erase(std::unique(near.begin(), near.end()), near.end());
        } else {
            near.clear();
            for (TextRegion* e = regions; e; e = e->nextRegion) near.push_back(e);
        }
        for (TextRegion* e : near) {
            if (e == g || !(e->xMin < g->xMax && e->xMax > g->xMin)) continue;
            if (e->yMax < g->yMin)
                g->spaceAbove = std::max(g->spaceAbove, e->yMax);
            else if (e->yMin > g->yMax)
                g->spaceBelow = std::min(g->spaceBelow, e->yMin);
        }
    }
    TextChain* chains = nullptr;
    TextChain** tail = &chains;
    while (regions) {
        TextRegion* g = regions;
        TextChain* k = new TextChain(g);
        TextRegion* cur = g;
        while (cur->rows && cur->nextRegion && chainFit(k, cur->nextRegion)) {
            TextRegion* n = cur->nextRegion;
            k->yMin = std::min(k->yMin, n->yMin);
            k->yMax = std::max(k->yMax, n->yMax);
            k->spaceAbove = std::max(k->spaceAbove, n->spaceAbove);
            k->spaceBelow = std::min(k->spaceBelow, n->spaceBelow);
            lastRowOf(cur->rows)->chainNext = n->rows;
            cur = n;
        }
        regions = cur->nextRegion;
        cur->nextRegion = nullptr;
        *tail = k;
        tail = &k->nextChain;
    }
    return chains;
}

// Phase 11: every row of every chain into the output list by reading order
// (the rule of phase 5 on another link).
TextRow* orderForOutput(TextChain* chains) {
    ReadingOrderList out;
    for (TextChain* k = chains; k; k = k->nextChain) {
        for (TextRow* r = k->rows; r; r = r->chainNext) insertByReadingOrder(out, r);
    }
    return out.link(&TextRow::outputNext);
}

}  // namespace

void TextPage::clearRows() {
    // After line building every row sits in a region of a chain.
    while (chains) {
        TextChain* k = chains;
        chains = k->nextChain;
        delete k;
    }
    rows = nullptr;
}

void TextPage::assembleRows(double scale) {
    tk_trace(2, "TextPage::assembleRows");
    // A second run on the same page starts from nothing rather than leaking.
    clearRows();
    lastInserted = nullptr;
    wordIndex.clear();
    wordIndexOff = false;

    dropDoubledText(words);
    joinTouchingPieces(words);
    TextRow* list = buildRows(words);
    words = nullptr;
    for (TextRow* r = list; r; r = r->nextRow) r->buildText();
    list = sortRows(list);
    findFreeSpace(list, pageWidth);
    joinFragments(list, scale);
    markRaisedWords(list, scale);
    TextRegion* regions = buildRegions(list);
    mergeContainedRegions(regions);
    chains = buildChains(regions, pageHeight);
    rows = orderForOutput(chains);
}
