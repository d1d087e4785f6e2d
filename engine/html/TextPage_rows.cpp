// Line building: words into rows, regions and chains, then the output order.
//
// Several rules depend on the order in which candidates are visited (first
// fit wins, insertion keeps arrival order on ties), so the lists stay plain
// linked lists. Where a walk over them would make a page's cost grow faster
// than its pieces (piles, tables, turned or scattered text), an index finds
// the same candidates the walk would, in the same order; a phase walks the
// list itself where a NaN leaves the list without an order to index by.
#include "html/TextPage.h"

#include <algorithm>
#include <cmath>
#include <queue>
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
    // Room for every character and a space after each word, at once rather
    // than by doubling: most rows have a word or two.
    size_t room = 0;
    for (const TextWord* w = words; w; w = w->nextWord) room += static_cast<size_t>(w->length) + 1;
    chars.reserve(room);
    edges.reserve(room);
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
// drop shadows) is kept once. An invisible word never takes the place of a
// shown one: that would hide text the page shows.
bool doubles(const TextWord* w0, const TextWord* w2) {
    const double sz = w0->fontSize;
    return (w2->invisible || !w0->invisible) && sameText(w0, w2) && std::fabs(w2->yMin - w0->yMin) < 0.2 * sz &&
           std::fabs(w2->yMax - w0->yMax) < 0.2 * sz && std::fabs(w2->xMax - w0->xMax) < 0.1 * sz;
}

// The rule walked literally; used when the list is not ordered by xMin (a
// NaN among them), where the walk's stopping point is all that defines it.
void dropDoubledTextByWalk(TextWord*& head) {
    for (TextWord* w0 = head; w0; w0 = w0->nextWord) {
        const double sz = w0->fontSize;
        takeFollowers(
            w0, [&] { return w0->xMin + 0.1 * sz; },
            [&](const TextWord* w2) { return doubles(w0, w2); }, [](TextWord* w2) { delete w2; });
    }
}

void dropDoubledText(TextWord*& head) {
    std::vector<TextWord*> list;
    for (TextWord* w = head; w; w = w->nextWord) {
        if (std::isnan(w->xMin) || (!list.empty() && w->xMin < list.back()->xMin))
            return dropDoubledTextByWalk(head);
        list.push_back(w);
    }
    // With xMin ascending along the list, the walk from w0 looks at exactly
    // the later words with xMin below its limit, and removing one changes
    // nothing for the others: w0 drops every one of them that doubles it.
    // The first kWalk of them are looked at directly. Beyond that, as a
    // double has w0's text and a top within 0.2 × w0's size of w0's, the
    // words are looked up by text and band of kBand pixels of their top
    // (list positions ascending), in the bands w0's tops reach; that index
    // is made the first time it is needed. Tops the bands cannot stand for,
    // or reaching over more than kMaxBands, are met by walking on.
    constexpr size_t kWalk = 64;
    constexpr double kBand = 8;
    constexpr long long kMaxBands = 64;
    auto band = [](double y) { return static_cast<long long>(std::floor(y / kBand)); };
    auto plain = [](double v) { return std::fabs(v) < 1e9; };
    auto textKey = [](const TextWord* w) {
        size_t h = static_cast<size_t>(w->length);
        for (int i = 0; i < w->length; ++i) h = h * 1000003u ^ w->chars[i];
        return h;
    };
    auto key = [](size_t text, long long b) {
        return text ^ (static_cast<size_t>(b) * 0x9E3779B97F4A7C15ull);
    };
    std::unordered_map<size_t, std::vector<size_t>> listed;
    std::vector<size_t> texts;
    auto makeIndex = [&] {
        texts.resize(list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            texts[i] = textKey(list[i]);
            if (plain(list[i]->yMin)) listed[key(texts[i], band(list[i]->yMin))].push_back(i);
        }
    };
    std::vector<char> gone(list.size(), 0);
    for (size_t i = 0; i < list.size(); ++i) {
        if (gone[i]) continue;
        const TextWord* w0 = list[i];
        const double sz = w0->fontSize;
        const double limit = w0->xMin + 0.1 * sz;
        auto look = [&](size_t j) {
            if (!gone[j] && doubles(w0, list[j])) gone[j] = 1;
        };
        size_t j = i + 1;
        for (; j < list.size() && j <= i + kWalk && list[j]->xMin < limit; ++j) look(j);
        if (j == list.size() || !(list[j]->xMin < limit)) continue;
        const double lo = w0->yMin - 0.2 * sz, hi = w0->yMin + 0.2 * sz;
        if (!plain(lo) || !plain(hi) || band(hi) - band(lo) > kMaxBands) {
            for (; j < list.size() && list[j]->xMin < limit; ++j) look(j);
            continue;
        }
        if (texts.empty()) makeIndex();
        for (long long b = band(std::min(lo, hi)), e = band(std::max(lo, hi)); b <= e; ++b) {
            auto it = listed.find(key(texts[i], b));
            if (it == listed.end()) continue;
            const std::vector<size_t>& at = it->second;
            for (auto k = std::lower_bound(at.begin(), at.end(), j);
                 k != at.end() && list[*k]->xMin < limit; ++k)
                look(*k);
        }
    }
    head = nullptr;
    TextWord** tail = &head;
    for (size_t i = 0; i < list.size(); ++i) {
        if (gone[i]) {
            delete list[i];
            continue;
        }
        *tail = list[i];
        tail = &list[i]->nextWord;
    }
    *tail = nullptr;
}

// Phase 2: pieces of one word shown by consecutive strings are joined: w0
// takes the first word after it in the list that starts before w0's end plus
// a word gap and continues w0's characters, as often as one does.
bool continuesPiece(const TextWord* w0, const TextWord* w2) {
    return w2->font == w0->font && w2->invisible == w0->invisible &&
           std::fabs(w2->fontSize - w0->fontSize) < 0.05 &&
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
    // are looked up by the character number they start at: (number, list
    // position) pairs in order, one flat array rather than a list per number.
    std::vector<std::pair<int, size_t>> byFirstChar(list.size());
    for (size_t i = 0; i < list.size(); ++i) byFirstChar[i] = {list[i]->firstChar, i};
    std::sort(byFirstChar.begin(), byFirstChar.end());
    for (size_t i = 0; i < list.size(); ++i) {
        TextWord* w0 = list[i];
        if (!w0 || !w0->isHorizontal()) continue;
        for (;;) {
            const int next = w0->firstChar + w0->charCount;
            const double reach = pieceReach(w0);
            TextWord* taken = nullptr;
            for (auto j = std::upper_bound(byFirstChar.begin(), byFirstChar.end(),
                                           std::make_pair(next, i));
                 j != byFirstChar.end() && j->first == next; ++j) {
                TextWord* w2 = list[j->second];
                if (!w2) continue;  // already joined to another word
                if (!(w2->xMin < reach)) break;
                if (continuesPiece(w0, w2)) {
                    taken = w2;
                    list[j->second] = nullptr;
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
//
// Across the page: the words arrive by ascending xMin (unless some xMin is
// not a number; then every row stays open to every word). rowFit passes a
// word only between 0.5 × the row's size left of the row's end and the
// row's size × maxGap right of it. So a new row waits until the words reach
// its end less half its size (a small allowance for rounding keeps this on
// the safe side; words piled on one spot thus never see each other's rows),
// and a row is retired for good once rowFit's own comparison finds a word
// beyond its reach, since every later word starts at least as far right. A
// row is queued by where its reach ends; when a word passes that point and
// the row has taken words since, it is queued again by its new reach. Rows
// with an end or size that is not a finite number are always open.
//
// Down the page: rowFit passes a word only on a horizontal row whose box
// overlaps the word's box vertically (ov > 0.8 needs a positive overlap when
// both heights are positive) or whose baseline lies within 0.12 × its size
// of the word's. So an open row is listed under every band of kBand pixels
// its box or that baseline zone reaches (one band wider each side for
// rounding), and a word looks in the bands of its box and of its baseline.
// Rows and words with geometry the bands cannot stand for (NaN, infinite or
// huge values, heights not above zero, negative sizes) are tried against
// every open row, as before.
class RowFinder {
public:
    explicit RowFinder(bool ordered) : ordered_(ordered) {}

    // Candidates for w, in creation order; `all` when w must try every row.
    // Opens and retires rows for w's position first.
    const std::vector<int>& candidates(const TextWord* w, const std::vector<TextRow*>& made,
                                       bool& all) {
        if (ordered_) sweepTo(w, made);
        found_.clear();
        all = false;
        if (!w->isHorizontal()) return found_;  // rowFit passes no row
        all = !plainWord(w);
        if (all) return found_;
        for (long long b = band(w->yMin), e = band(w->yMax); b <= e; ++b) take(b);
        take(band(w->baseline));
        dropClosed(everywhere_);
        found_.insert(found_.end(), everywhere_.begin(), everywhere_.end());
        std::sort(found_.begin(), found_.end());
        found_.erase(std::unique(found_.begin(), found_.end()), found_.end());
        return found_;
    }

    // Row `index` is new, or has just taken a word (its box and size only
    // ever grow; its end moves).
    void update(const TextRow* r, int index) {
        if (index < static_cast<int>(rows_.size())) {  // an open row took a word
            list(r, index);
            return;
        }
        rows_.resize(index + 1);
        if (!r->isHorizontal()) return;  // rowFit never passes it: listed nowhere
        const double end = r->lastWord->xMax, size = r->fontSize;
        const double opens = end - 0.5 * size - 1e-9 * (1 + std::fabs(end) + std::fabs(size));
        const double reach = end + size * fontMaxGap(r->lastWord->font);
        if (!ordered_ || !std::isfinite(opens) || !std::isfinite(reach)) {
            list(r, index);
            return;
        }
        waiting_.push({opens, index});
        reach_.push({reach, index});
    }

private:
    static constexpr double kBand = 8;
    static constexpr long long kMaxBands = 4096;

    struct State {
        bool open = false;
        bool everywhere = false;
        long long lo = 1, hi = 0;  // bands listed
    };
    struct Event {
        double at;
        int index;
        bool operator<(const Event& o) const { return at > o.at; }  // smallest on top
    };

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

    // Opens the rows word w reaches and retires those it is past.
    void sweepTo(const TextWord* w, const std::vector<TextRow*>& made) {
        while (!waiting_.empty() && waiting_.top().at <= w->xMin) {
            const int i = waiting_.top().index;
            waiting_.pop();
            list(made[i], i);
        }
        while (!reach_.empty() && reach_.top().at < w->xMin) {
            const Event e = reach_.top();
            reach_.pop();
            const TextRow* r = made[e.index];
            const double g = w->xMin - r->lastWord->xMax;  // as rowFit compares it
            const double reach = r->lastWord->xMax + r->fontSize * fontMaxGap(r->lastWord->font);
            if (g > r->fontSize * fontMaxGap(r->lastWord->font))
                rows_[e.index].open = false;
            else if (reach > e.at && std::isfinite(reach))  // grown since: queued again
                reach_.push({reach, e.index});
            // else (rounding, or an end that moved back) it stays open for good
        }
    }

    // Opens row `index` and lists it under the bands it reaches.
    void list(const TextRow* r, int index) {
        State& st = rows_[index];
        st.open = true;
        if (st.everywhere) return;
        const double zone = 0.12 * r->fontSize;
        const double yLo = std::min(r->yMin, r->baseline - zone);
        const double yHi = std::max(r->yMax, r->baseline + zone);
        if (!plainRow(r) || !plain(yLo) || !plain(yHi) || band(yHi) - band(yLo) > kMaxBands) {
            st.everywhere = true;
            everywhere_.push_back(index);
            return;
        }
        const long long lo = band(yLo) - 1, hi = band(yHi) + 1;
        for (long long b = lo; b <= hi; ++b)
            if (b < st.lo || b > st.hi) bands_[b].push_back(index);
        st.lo = lo;
        st.hi = hi;
    }

    void take(long long b) {
        auto it = bands_.find(b);
        if (it == bands_.end()) return;
        dropClosed(it->second);
        found_.insert(found_.end(), it->second.begin(), it->second.end());
    }

    // A retired row leaves a list the first time the list is looked at.
    void dropClosed(std::vector<int>& list) {
        list.erase(
            std::remove_if(list.begin(), list.end(), [this](int i) { return !rows_[i].open; }),
            list.end());
    }

    const bool ordered_;
    std::unordered_map<long long, std::vector<int>> bands_;
    std::vector<int> everywhere_;
    std::vector<State> rows_;
    std::priority_queue<Event> waiting_;  // new rows by where the words reach their end
    std::priority_queue<Event> reach_;    // rows by where they may go out of reach
    std::vector<int> found_;
};

// Phase 3: every word goes to the best-fitting row made so far, or starts one.
// Returns the rows in creation order, linked through nextRow.
TextRow* buildRows(TextWord*& head) {
    // The sweep across the page needs the list in xMin order, which it is
    // unless some xMin is not a number.
    bool ordered = true;
    for (const TextWord* w = head; w && ordered; w = w->nextWord)
        ordered = !std::isnan(w->xMin) && (!w->nextWord || !(w->nextWord->xMin < w->xMin));
    std::vector<TextRow*> made;
    RowFinder finder(ordered);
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
        const std::vector<int>& near = finder.candidates(w, made, all);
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
// it can come after the new one, and tests the rule only in the others. A
// tree over the blocks keeps the summaries of runs of blocks, so runs that
// can hold no such item are skipped together.
// Summary must provide add(const T*), merge(const Summary&) (a summary of
// both item sets, or one that concludes no more than they would) and a
// default state for "empty".
template <class T, class Summary>
class InsertionList {
public:
    // before(x, c): x goes before c. mayHold(summary, x): false only when no
    // item c of the summarised items has before(x, c).
    template <class Before, class MayHold>
    void insert(T* x, Before before, MayHold mayHold) {
        for (size_t b = next(0, x, mayHold); b < blocks_.size(); b = next(b + 1, x, mayHold)) {
            Block& block = blocks_[b];
            for (size_t i = 0; i < block.items.size(); ++i)
                if (before(x, block.items[i])) return put(b, i, x);
        }
        if (blocks_.empty()) {
            blocks_.emplace_back();
            rebuild();
        }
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

    // The first block from `from` on whose summary may hold an item x goes
    // before; the block count when none does.
    template <class MayHold>
    size_t next(size_t from, const T* x, MayHold mayHold) const {
        while (from < blocks_.size()) {
            // Up from the leaf to the first subtree starting at or after
            // `from` that may hold one, then down to its first such leaf.
            size_t v = from + size_;
            while (!mayHold(tree_[v], x)) {
                while (v & 1) v >>= 1;  // to the next subtree on the right
                if (v == 0) return blocks_.size();
                ++v;
            }
            while (v < size_) v = mayHold(tree_[2 * v], x) ? 2 * v : 2 * v + 1;
            const size_t b = v - size_;
            if (b >= blocks_.size()) break;
            if (mayHold(blocks_[b].summary, x)) return b;
            from = b + 1;  // a run's summary says more than its blocks'
        }
        return blocks_.size();
    }

    void rebuild() {
        size_ = 1;
        while (size_ < blocks_.size()) size_ *= 2;
        tree_.assign(2 * size_, Summary());
        for (size_t b = 0; b < blocks_.size(); ++b) tree_[size_ + b] = blocks_[b].summary;
        for (size_t v = size_ - 1; v >= 1; --v) {
            tree_[v] = tree_[2 * v];
            tree_[v].merge(tree_[2 * v + 1]);
        }
    }

    void put(size_t b, size_t i, T* x) {
        Block& block = blocks_[b];
        block.items.insert(block.items.begin() + static_cast<std::ptrdiff_t>(i), x);
        block.summary.add(x);
        if (block.items.size() < 2 * kBlock) {
            for (size_t v = b + size_; v >= 1; v >>= 1) tree_[v].add(x);
            return;
        }
        Block tail;
        tail.items.assign(block.items.begin() + kBlock, block.items.end());
        block.items.resize(kBlock);
        block.summary = Summary();
        for (T* item : block.items) block.summary.add(item);
        for (T* item : tail.items) tail.summary.add(item);
        blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::move(tail));
        rebuild();
    }

    std::vector<Block> blocks_;
    size_t size_ = 1;            // leaves of the tree: blocks, then empty ones
    std::vector<Summary> tree_;  // node v summarises its leaves' blocks
};

// Summary for the reading order of rows: rowBefore(r, c) needs c's baseline
// above r.baseline − 0.6 × |r.fontSize| (up to rounding), so a block whose
// largest baseline is clearly below that holds no row r reads before. Nor
// does a block whose largest baseline is clearly below r.baseline + 0.6 ×
// r.fontSize while none of its rows starts right of r: a row on r's line
// comes after r only when it starts further right.
struct BaselineSummary {
    double maxBaseline = -INFINITY;  // NaN baselines left out: rowBefore fails on them
    double maxLeft = -INFINITY;      // largest xMin, NaN left out likewise
    void add(const TextRow* c) {
        if (c->baseline > maxBaseline) maxBaseline = c->baseline;
        if (c->xMin > maxLeft) maxLeft = c->xMin;
    }
    void merge(const BaselineSummary& o) {
        if (o.maxBaseline > maxBaseline) maxBaseline = o.maxBaseline;
        if (o.maxLeft > maxLeft) maxLeft = o.maxLeft;
    }
    static bool mayHold(const BaselineSummary& s, const TextRow* r) {
        const double reach = std::fabs(0.6 * r->fontSize);
        const double slack = 1e-6 * (1 + std::fabs(r->baseline) + reach);
        const double bound = r->baseline - reach - slack;
        const double below = r->baseline + 0.6 * r->fontSize - slack;
        if (!std::isfinite(bound) || !std::isfinite(below)) return true;
        if (!(s.maxBaseline >= bound)) return false;
        return s.maxBaseline >= below || s.maxLeft > r->xMin;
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
//
// Row r looks at the rows from the first one (in list order) that does not
// end above it up to the first one that does not start above its bottom;
// of those reaching below its top, the largest end left of it and the
// smallest start right of it bound its free space. Only that largest and
// smallest count, not the order they are met in, so the list is cut into
// blocks of kBlock rows with the range of each coordinate: a block met whole
// (none of its rows ends the walk) whose rows all reach below r's top gives
// its largest end or smallest start at once when all of them lie on that
// side of r, and nothing when none does; a block none of whose rows reach
// below r's top gives nothing. Only the other blocks, and those holding a
// NaN, are looked at row by row.
void findFreeSpace(TextRow* sorted, double pageWidth) {
    constexpr size_t kBlock = 32;
    struct Block {
        double maxTop = -INFINITY, minBottom = INFINITY, maxBottom = -INFINITY;
        double minLeft = INFINITY, maxLeft = -INFINITY, minRight = INFINITY, maxRight = -INFINITY;
        bool odd = false;  // a NaN somewhere
    };
    std::vector<TextRow*> at;
    for (TextRow* r = sorted; r; r = r->nextRow) at.push_back(r);
    const size_t n = at.size();
    std::vector<Block> blocks(n / kBlock);
    for (size_t b = 0; b < blocks.size(); ++b) {
        Block& s = blocks[b];
        for (size_t i = b * kBlock; i < (b + 1) * kBlock; ++i) {
            const TextRow* q = at[i];
            if (std::isnan(q->yMin) || std::isnan(q->yMax) || std::isnan(q->xMin) ||
                std::isnan(q->xMax))
                s.odd = true;
            s.maxTop = std::max(s.maxTop, q->yMin);
            s.minBottom = std::min(s.minBottom, q->yMax);
            s.maxBottom = std::max(s.maxBottom, q->yMax);
            s.minLeft = std::min(s.minLeft, q->xMin);
            s.maxLeft = std::max(s.maxLeft, q->xMin);
            s.minRight = std::min(s.minRight, q->xMax);
            s.maxRight = std::max(s.maxRight, q->xMax);
        }
    }
    size_t marker = 0;
    for (TextRow* r : at) {
        while (marker < n && at[marker]->yMax < r->yMin) ++marker;
        r->freeLeft = 0;
        r->freeRight = pageWidth;
        auto look = [r](const TextRow* q) {
            if (q->yMax > r->yMin && q->xMax < r->xMin)
                r->freeLeft = std::max(r->freeLeft, q->xMax);
            if (q->yMax > r->yMin && q->xMin > r->xMax)
                r->freeRight = std::min(r->freeRight, q->xMin);
        };
        for (size_t i = marker; i < n;) {
            const Block* s =
                i % kBlock == 0 && i / kBlock < blocks.size() ? &blocks[i / kBlock] : nullptr;
            if (s && !s->odd && s->maxTop < r->yMax) {  // met whole
                if (!(s->maxBottom <= r->yMin)) {
                    const bool all = s->minBottom > r->yMin;
                    const bool left = all && s->maxRight < r->xMin;
                    const bool noLeft = s->minRight >= r->xMin;
                    const bool right = all && s->minLeft > r->xMax;
                    const bool noRight = s->maxLeft <= r->xMax;
                    if (left) r->freeLeft = std::max(r->freeLeft, s->maxRight);
                    if (right) r->freeRight = std::min(r->freeRight, s->minLeft);
                    if (!(left || noLeft) || !(right || noRight))
                        for (size_t j = i; j < i + kBlock; ++j) look(at[j]);
                }
                i += kBlock;
                continue;
            }
            if (!(at[i]->yMin < r->yMax)) break;
            look(at[i]);
            ++i;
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

// The rows of phase 7 in list order, for finding a fragment's host: the
// rule walks the band row by row, which with many one-word rows on a line
// (turned text, tables of single figures) makes a line cost the square of
// its rows. The list is cut into blocks of kBlock rows, each with the range
// of its rows' ends, starts, baselines and sizes; a block whose rows all
// stay inside the band and none of which can be near enough to the fragment
// (in baseline, or in x: touching either side or spanning it) is passed
// over. Rows only leave the list, and a host's box and size only grow, so
// the ranges are kept by widening them. Blocks holding a value that is not
// a finite number are walked row by row.
class HostFinder {
public:
    HostFinder(TextRow* head, double scale) : scale_(scale) {
        for (TextRow* r = head; r; r = r->nextRow) {
            r->place = static_cast<int>(at_.size());
            at_.push_back(r);
        }
        gone_.assign(at_.size(), 0);
        blocks_.resize(at_.size() / kBlock);
        for (size_t i = 0; i < blocks_.size() * kBlock; ++i) widen(at_[i], i / kBlock);
    }

    // Its rows' places in the list (TextRow::place), the list's length.
    size_t size() const { return at_.size(); }

    void remove(const TextRow* r) { gone_[static_cast<size_t>(r->place)] = 1; }

    // Host c's box, baseline or size may have changed.
    void grew(const TextRow* c) {
        const size_t i = static_cast<size_t>(c->place);
        if (i / kBlock < blocks_.size()) widen(c, i / kBlock);
    }

    // The row of the band that takes fragment t: the first row from `start`
    // on, up to the band's baseline limit, of comparable size and baseline
    // that touches t on either side or spans it. Null when none does.
    TextRow* find(const TextRow* start, double limit, const TextRow* t) const {
        if (!start) return nullptr;
        const double effT = t->effectiveSize(scale_);
        const bool plainT = std::isfinite(effT) && std::isfinite(t->baseline) &&
                            std::isfinite(t->xMin) && std::isfinite(t->xMax);
        const double slack = 1e-6 * (1 + std::fabs(effT) + std::fabs(t->baseline) +
                                     std::fabs(t->xMin) + std::fabs(t->xMax));
        for (size_t i = static_cast<size_t>(start->place); i < at_.size();) {
            if (plainT && i % kBlock == 0 && i / kBlock < blocks_.size() &&
                passOver(blocks_[i / kBlock], limit, t, effT, slack)) {
                i += kBlock;
                continue;
            }
            TextRow* c = at_[i++];
            if (gone_[i - 1]) continue;
            if (!(c->baseline < limit)) return nullptr;
            if (c == t) continue;
            const double effC = c->effectiveSize(scale_);
            const double m = std::max(effT, effC);
            if (!(effT / effC + effC / effT < 2.6 &&
                  std::fabs(t->baseline - c->baseline) < 0.5 * m))
                continue;
            if (std::fabs(t->xMax - c->xMin) < 0.5 * m ||
                (c->xMin < t->xMin && t->xMax < c->xMax) || std::fabs(t->xMin - c->xMax) < 0.5 * m)
                return c;
        }
        return nullptr;
    }

private:
    static constexpr size_t kBlock = 32;
    struct Block {
        double minLeft = INFINITY, maxLeft = -INFINITY, minRight = INFINITY, maxRight = -INFINITY;
        double minBase = INFINITY, maxBase = -INFINITY, maxSize = 0;
        bool odd = false;  // a value that is not a finite number
    };

    void widen(const TextRow* c, size_t b) {
        Block& s = blocks_[b];
        const double eff = c->effectiveSize(scale_);
        if (!std::isfinite(c->xMin) || !std::isfinite(c->xMax) || !std::isfinite(c->baseline) ||
            !std::isfinite(eff))
            s.odd = true;
        s.minLeft = std::min(s.minLeft, c->xMin);
        s.maxLeft = std::max(s.maxLeft, c->xMin);
        s.minRight = std::min(s.minRight, c->xMax);
        s.maxRight = std::max(s.maxRight, c->xMax);
        s.minBase = std::min(s.minBase, c->baseline);
        s.maxBase = std::max(s.maxBase, c->baseline);
        s.maxSize = std::max(s.maxSize, std::fabs(eff));
    }

    // No row of the block ends the walk or can take t. A host lies within
    // half the larger size of t in baseline, and with its start or end
    // within that of t's end or start, or reaches past t on both sides.
    static bool passOver(const Block& s, double limit, const TextRow* t, double effT,
                         double slack) {
        if (s.odd || !(s.maxBase < limit)) return false;
        const double h = 0.5 * std::max(std::fabs(effT), s.maxSize) + slack;
        if (!std::isfinite(h)) return false;
        if (s.minBase >= t->baseline + h || s.maxBase <= t->baseline - h) return true;
        const bool touchesRight = s.maxLeft > t->xMax - h && s.minLeft < t->xMax + h;
        const bool touchesLeft = s.maxRight > t->xMin - h && s.minRight < t->xMin + h;
        const bool spans = s.minLeft < t->xMin && s.maxRight > t->xMax;
        return !touchesRight && !touchesLeft && !spans;
    }

    double scale_;
    std::vector<TextRow*> at_;
    std::vector<char> gone_;
    std::vector<Block> blocks_;
};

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

    HostFinder hosts(head, scale);
    // The row before each row, by its place, kept up to date as fragments
    // leave the list, instead of walking the list from its head.
    std::vector<TextRow*> previous(hosts.size(), nullptr);
    for (TextRow* r = head; r && r->nextRow; r = r->nextRow)
        previous[static_cast<size_t>(r->nextRow->place)] = r;
    auto rowBeforeOf = [&head, &previous](TextRow* x) {
        return x == head ? x : previous[static_cast<size_t>(x->place)];
    };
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
                TextRow* host = hosts.find(start, limit, fragment);
                if (host) {
                    const bool placed = placeFragment(fragment, host, scale);
                    hosts.grew(host);
                    if (!placed) {
                        nextBand = fragment->nextRow;
                    } else {
                        const bool wasFirst = (fragment == head);
                        TextRow* after = fragment->nextRow;
                        if (wasFirst)
                            head = after;
                        else
                            before->nextRow = after;
                        if (after)
                            previous[static_cast<size_t>(after->place)] =
                                wasFirst ? nullptr : before;
                        hosts.remove(fragment);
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
// top is below g's, or when c starts right of g and either has its top level
// with g's or reaches down to g's top plus half g's first size (the two
// overlap in height).
struct RegionSummary {
    double maxTop = -INFINITY, maxBottom = -INFINITY, maxLeft = -INFINITY;
    bool odd = false;  // a NaN somewhere: no conclusion
    void add(const TextRegion* c) {
        if (std::isnan(c->yMin) || std::isnan(c->yMax) || std::isnan(c->xMin)) odd = true;
        maxTop = std::max(maxTop, c->yMin);
        maxBottom = std::max(maxBottom, c->yMax);
        maxLeft = std::max(maxLeft, c->xMin);
    }
    void merge(const RegionSummary& o) {
        odd = odd || o.odd;
        maxTop = std::max(maxTop, o.maxTop);
        maxBottom = std::max(maxBottom, o.maxBottom);
        maxLeft = std::max(maxLeft, o.maxLeft);
    }
    static bool mayHold(const RegionSummary& s, const TextRegion* g) {
        if (s.odd) return true;
        const double lowest = g->yMin + 0.5 * g->rows->fontSize;  // as regionBefore computes it
        if (std::isnan(lowest)) return true;
        return s.maxTop > g->yMin ||
               (s.maxLeft > g->xMin && (s.maxTop >= g->yMin || s.maxBottom >= lowest));
    }
};

// A line cut into slots at a set of ends: each end is one slot and each
// stretch between two neighbouring ends (and before the first, after the
// last) another. A span (lo, hi) with lo < hi holds the points strictly
// between its ends, a span with lo == hi the point lo; two spans meet when
// they share a point, so an open span (lo, hi) meets (a, b) exactly when
// lo < b and hi > a, and a point p meets it when a < p < b. Spans whose ends
// are among the cut ends then meet a span exactly when their slot ranges
// share a slot, except that two points never meet. A tree over the slots
// keeps each span at the few nodes that together cover its slots; the nodes
// meeting a slot range are those inside its covering nodes and those above
// its two end slots.
class SpanSlots {
public:
    // `ends`: every end of the spans to be kept (numbers; infinities allowed).
    explicit SpanSlots(std::vector<double> ends) : ends_(std::move(ends)) {
        std::sort(ends_.begin(), ends_.end());
        ends_.erase(std::unique(ends_.begin(), ends_.end()), ends_.end());
        while (size_ < 2 * static_cast<int>(ends_.size()) + 1) size_ *= 2;
    }

    int size() const { return size_; }

    // The slots of a kept span: lo <= hi, both among the ends.
    std::pair<int, int> of(double lo, double hi) const {
        return lo < hi ? std::make_pair(2 * find(lo) + 2, 2 * find(hi))
                       : std::make_pair(2 * find(lo) + 1, 2 * find(lo) + 1);
    }

    // The slots that spans meeting (a, b) have, a <= b both numbers, not
    // necessarily among the ends. For a point (a == b) only the one slot
    // holding it, which is met by the spans around it and by no point.
    std::pair<int, int> meeting(double a, double b) const {
        if (a < b) {
            const int i =
                static_cast<int>(std::upper_bound(ends_.begin(), ends_.end(), a) - ends_.begin()) -
                1;  // the last end at or below a
            return {i < 0 ? 0 : 2 * i + 2, 2 * find(b)};
        }
        const int j = find(a);
        const int slot = j < static_cast<int>(ends_.size()) && ends_[j] == a ? 2 * j + 1 : 2 * j;
        return {slot, slot};
    }

    // Calls visit(node) for the nodes that together cover slots lo..hi.
    template <class Visit>
    void cover(std::pair<int, int> slots, Visit visit) const {
        for (int l = slots.first + size_, r = slots.second + size_ + 1; l < r; l >>= 1, r >>= 1) {
            if (l & 1) visit(l++);
            if (r & 1) visit(--r);
        }
    }

    // Calls visit(node) for the nodes above the two end slots of lo..hi.
    template <class Visit>
    void above(std::pair<int, int> slots, Visit visit) const {
        for (int v = (slots.first + size_) >> 1; v >= 1; v >>= 1) visit(v);
        for (int v = (slots.second + size_) >> 1; v >= 1; v >>= 1) visit(v);
    }

private:
    int find(double x) const {  // the first end at or above x
        return static_cast<int>(std::lower_bound(ends_.begin(), ends_.end(), x) - ends_.begin());
    }

    std::vector<double> ends_;
    int size_ = 1;
};

// Numbered spans, of which numbers only ever leave: finds the smallest
// number still present whose span meets a given span. Each node keeps the
// numbers it covers in ascending order and the smallest present at it or
// below it. Finding takes O(log n), letting a number leave O(log² n).
class SpanIndex {
public:
    // spans[i] for number i, left out where use[i] is 0; a used span has
    // ends that are numbers (infinities allowed) with lo <= hi.
    SpanIndex(const std::vector<std::pair<double, double>>& spans, const std::vector<char>& use)
        : slots_(endsOf(spans, use)),
          of_(spans.size(), {1, 0}),
          gone_(spans.size(), 0),
          point_(spans.size(), 0) {
        std::vector<int> members[2];
        for (size_t i = 0; i < spans.size(); ++i) {
            if (!use[i]) continue;
            of_[i] = slots_.of(spans[i].first, spans[i].second);
            point_[i] = !(spans[i].first < spans[i].second);
            members[point_[i] ? 1 : 0].push_back(static_cast<int>(i));
        }
        for (int t = 0; t < 2; ++t) trees_[t].build(slots_, members[t], of_);
    }

    // The smallest number present whose span meets (a, b), a <= b both
    // numbers; -1 when none does.
    int first(double a, double b) const {
        const auto range = slots_.meeting(a, b);
        const int spans = trees_[0].first(slots_, range);
        return a < b ? std::min(spans, trees_[1].first(slots_, range), smaller) : spans;
    }

    void remove(int i) {
        if (gone_[i] || of_[i].first > of_[i].second) return;
        gone_[i] = 1;
        trees_[point_[i] ? 1 : 0].remove(slots_, of_[i], gone_);
    }

private:
    // -1 stands for "none" and is never the smaller.
    struct Smaller {
        bool operator()(int x, int y) const { return y < 0 || (x >= 0 && x < y); }
    };
    static constexpr Smaller smaller{};

    static std::vector<double> endsOf(const std::vector<std::pair<double, double>>& spans,
                                      const std::vector<char>& use) {
        std::vector<double> ends;
        for (size_t i = 0; i < spans.size(); ++i)
            if (use[i]) {
                ends.push_back(spans[i].first);
                ends.push_back(spans[i].second);
            }
        return ends;
    }

    struct Tree {
        int size = 1;
        std::vector<int> start, next,
            best;  // per node: its numbers, the first present, subtree best
        std::vector<int> items;

        void build(const SpanSlots& slots, const std::vector<int>& members,
                   const std::vector<std::pair<int, int>>& of) {
            // A tree without spans stays empty: first() finds nothing in it
            // and nothing is removed from it, and its node arrays (eight or
            // more per span) would only cost memory.
            if (members.empty()) return;
            size = slots.size();
            start.assign(2 * size + 1, 0);
            for (int i : members) slots.cover(of[i], [&](int v) { ++start[v + 1]; });
            for (int v = 0; v < 2 * size; ++v) start[v + 1] += start[v];
            items.resize(start.back());
            next.assign(start.begin(), start.end() - 1);
            for (int i : members)  // ascending, so each node's numbers are sorted
                slots.cover(of[i], [&](int v) { items[next[v]++] = i; });
            next.assign(start.begin(), start.end() - 1);
            best.assign(2 * size, -1);
            for (int v = 2 * size - 1; v >= 1; --v) best[v] = subtree(v);
        }
        int own(int v) const { return next[v] < start[v + 1] ? items[next[v]] : -1; }
        int subtree(int v) const {
            const int b = own(v);
            return v < size ? std::min({b, best[2 * v], best[2 * v + 1]}, smaller) : b;
        }
        int first(const SpanSlots& slots, std::pair<int, int> range) const {
            if (range.first > range.second || items.empty()) return -1;
            int b = -1;
            slots.cover(range, [&](int v) { b = std::min(b, best[v], smaller); });
            slots.above(range, [&](int v) { b = std::min(b, own(v), smaller); });
            return b;
        }
        void remove(const SpanSlots& slots, std::pair<int, int> range,
                    const std::vector<char>& gone) {
            slots.cover(range, [&](int v) {
                while (next[v] < start[v + 1] && gone[items[next[v]]]) ++next[v];
                // Up from v while the best changes; above that nothing does.
                for (int u = v; u >= 1; u >>= 1) {
                    const int b = subtree(u);
                    if (b == best[u] && u != v) break;
                    best[u] = b;
                }
            });
        }
    };

    SpanSlots slots_;
    std::vector<std::pair<int, int>> of_;  // slot range per number; first > second: not kept
    std::vector<char> gone_;
    std::vector<char> point_;
    Tree trees_[2];  // [0] spans with room between their ends, [1] points
};

// Spans with values, added one by one: the largest value of the spans added
// so far that meet a given span. O(log n) to find, O(log² n) to add.
class SpanMax {
public:
    explicit SpanMax(const SpanSlots& slots) : slots_(slots) {}

    // A span (lo <= hi, both among the slots' ends) with its value.
    void add(double lo, double hi, double value) {
        Tree& t = trees_[lo < hi ? 0 : 1];
        if (t.own.empty()) {  // made at its first span: a page may have no points
            t.own.assign(2 * slots_.size(), -INFINITY);
            t.best = t.own;
        }
        slots_.cover(slots_.of(lo, hi), [&](int v) {
            t.own[v] = std::max(t.own[v], value);
            for (int u = v; u >= 1; u >>= 1) t.best[u] = std::max(t.best[u], value);
        });
    }

    // The largest value of a span meeting (a, b), a <= b; -inf when none.
    double largest(double a, double b) const {
        const auto range = slots_.meeting(a, b);
        double m = -INFINITY;
        if (range.first > range.second) return m;
        for (int k = 0; k < (a < b ? 2 : 1); ++k) {
            const Tree& t = trees_[k];
            if (t.own.empty()) continue;  // no span added yet
            slots_.cover(range, [&](int v) { m = std::max(m, t.best[v]); });
            slots_.above(range, [&](int v) { m = std::max(m, t.own[v]); });
        }
        return m;
    }

private:
    struct Tree {
        std::vector<double> own, best;
    };
    const SpanSlots& slots_;
    Tree trees_[2];  // [0] spans with room between their ends, [1] points
};

// Numbered values of which numbers only ever leave: finds the smallest
// number still present whose value is not below a bound. A NaN value counts
// as above every bound. O(log n) each.
class FirstNotBelow {
public:
    explicit FirstNotBelow(const std::vector<double>& values) {
        while (size_ < static_cast<int>(values.size())) size_ *= 2;
        top_.assign(2 * size_, -INFINITY);
        for (size_t i = 0; i < values.size(); ++i)
            top_[size_ + i] = std::isnan(values[i]) ? INFINITY : values[i];
        for (int v = size_ - 1; v >= 1; --v) top_[v] = std::max(top_[2 * v], top_[2 * v + 1]);
    }
    // The first number present with a value >= bound (bound above -inf, not
    // NaN), or -1.
    int first(double bound) const {
        if (!(top_[1] >= bound)) return -1;
        int v = 1;
        while (v < size_) v = top_[2 * v] >= bound ? 2 * v : 2 * v + 1;
        return v - size_;
    }
    void remove(int i) {
        int v = size_ + i;
        top_[v] = -INFINITY;
        for (v >>= 1; v >= 1; v >>= 1) top_[v] = std::max(top_[2 * v], top_[2 * v + 1]);
    }

private:
    int size_ = 1;
    std::vector<double> top_;  // removed: -inf
};

TextRegion* buildRegions(TextRow* sorted) {
    // The rows keep their places in the sorted list; a taken row leaves the
    // indexes. A region's next row is looked up instead of walked to: the
    // walk ends at the first row left that starts at or below lim, and the
    // row it takes is the first one left that overlaps the region in x, if
    // that comes before the end. Rows whose x span is not an ordered pair
    // of numbers are tried one by one, and a region with such a span walks
    // the list as the rule reads.
    std::vector<TextRow*> at;
    for (TextRow* r = sorted; r; r = r->nextRow) at.push_back(r);
    const int n = static_cast<int>(at.size());
    auto orderedSpan = [](double lo, double hi) {
        return !std::isnan(lo) && !std::isnan(hi) && lo <= hi;
    };
    std::vector<std::pair<double, double>> spans(n);
    std::vector<char> indexed(n, 0);
    std::vector<double> tops(n);
    std::vector<int> odd;  // horizontal rows with other spans
    for (int i = 0; i < n; ++i) {
        spans[i] = {at[i]->xMin, at[i]->xMax};
        tops[i] = at[i]->yMin;
        if (!at[i]->isHorizontal()) continue;
        if (orderedSpan(at[i]->xMin, at[i]->xMax))
            indexed[i] = 1;
        else
            odd.push_back(i);
    }
    SpanIndex across(spans, indexed);
    FirstNotBelow down(tops);
    std::vector<char> taken(n, 0);
    auto take = [&](int i) {
        taken[i] = 1;
        across.remove(i);
        down.remove(i);
    };
    auto overlaps = [](const TextRow* c, const TextRegion* g) {
        return c->xMax > g->xMin && c->xMin < g->xMax && c->isHorizontal() && g->isHorizontal();
    };

    InsertionList<TextRegion, RegionSummary> ordered;
    int head = 0;
    for (;;) {
        while (head < n && taken[head]) ++head;
        if (head == n) break;
        TextRow* r0 = at[head];
        take(head);
        r0->nextRow = r0->chainNext = nullptr;
        TextRegion* g = new TextRegion(r0);
        TextRow* last = r0;
        for (;;) {
            while (head < n && taken[head]) ++head;
            if (head == n) break;
            const double lim = last->yMax + 2 * last->fontSize;
            int end = head;  // nothing starts above a NaN or -inf lim
            if (!std::isnan(lim) && lim > -INFINITY) {
                end = down.first(lim);
                if (end < 0) end = n;
            }
            int q = -1;
            if (!g->isHorizontal()) {
                // no row can join it
            } else if (!orderedSpan(g->xMin, g->xMax)) {
                for (int i = head; i < end; ++i)
                    if (!taken[i] && overlaps(at[i], g)) {
                        q = i;
                        break;
                    }
            } else {
                q = across.first(g->xMin, g->xMax);
                for (int i : odd)
                    if (!taken[i] && (q < 0 || i < q) && overlaps(at[i], g)) q = i;
                if (q >= end) q = -1;
            }
            if (q < 0 || !regionFit(g, at[q])) break;
            TextRow* c = at[q];
            take(q);
            c->nextRow = c->chainNext = nullptr;
            last->nextRow = last->chainNext = c;
            g->xMin = std::min(g->xMin, c->xMin);
            g->xMax = std::max(g->xMax, c->xMax);
            g->yMax = std::max(g->yMax, c->yMax);
            g->freeLeft = std::max(g->freeLeft, c->freeLeft);
            g->freeRight = std::min(g->freeRight, c->freeRight);
            g->maxFontSize = std::max(g->maxFontSize, c->fontSize);
            last = c;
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
    // is known beforehand. A region with one row takes nothing in (rows
    // move only between or beside two of its rows), and that stays so while
    // it takes its turn. A contained b with an ordered box starts within a's
    // box (give or take the 0.05 and rounding): b is listed in the cell of
    // kCell × kCell pixels where its top left corner lies, and a looks in
    // the cells its box covers, one pixel wider each side. Boxes the cells
    // cannot stand for (reversed, NaN, infinite or huge) are looked at by
    // every a; an a with such a box, or covering more cells than regions
    // follow it, looks at every later region.
    constexpr double kCell = 64;
    auto cell = [](double v) { return static_cast<long long>(std::floor(v / kCell)); };
    auto key = [](long long cx, long long cy) { return cx * (1LL << 32) + cy; };
    auto plain = [](double v) { return std::fabs(v) < 1e9; };
    auto plainBox = [&](const TextRegion* g) {
        return plain(g->xMin) && plain(g->xMax) && plain(g->yMin) && plain(g->yMax);
    };
    std::vector<TextRegion*> list;
    for (TextRegion* g = regions; g; g = g->nextRegion) list.push_back(g);
    std::unordered_map<long long, std::vector<size_t>> cells;
    std::vector<size_t> everywhere;
    for (size_t i = 0; i < list.size(); ++i) {
        const TextRegion* b = list[i];
        if (plainBox(b) && b->xMin <= b->xMax && b->yMin <= b->yMax)
            cells[key(cell(b->xMin), cell(b->yMin))].push_back(i);
        else
            everywhere.push_back(i);
    }
    std::vector<size_t> near;
    for (size_t i = 0; i < list.size(); ++i) {
        TextRegion* a = list[i];
        if (!a || !a->isHorizontal() || !a->rows->nextRow) continue;
        near.clear();
        const long long x0 = cell(a->xMin - 1), x1 = cell(a->xMax + 1);
        const long long y0 = cell(a->yMin - 1), y1 = cell(a->yMax + 1);
        const double covered =
            plainBox(a) ? double(std::max(0LL, x1 - x0 + 1)) * double(std::max(0LL, y1 - y0 + 1))
                        : INFINITY;
        if (covered <= double(list.size() - i)) {
            near = everywhere;
            for (long long cx = x0; cx <= x1; ++cx)
                for (long long cy = y0; cy <= y1; ++cy) {
                    auto it = cells.find(key(cx, cy));
                    if (it != cells.end())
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
//
// The space above a region g is the largest bottom, and not below 0, of the
// regions that overlap it in x and end above its top. With the regions
// taken by top and added to a SpanMax by bottom as soon as they end above
// the current top, that is one lookup each; the space below likewise from
// the other side. Regions whose box has a NaN or is reversed are compared
// with every other region as the rule reads.
void findSpaceAboveAndBelow(TextRegion* regions, double pageHeight) {
    std::vector<TextRegion*> plain, odd;
    for (TextRegion* g = regions; g; g = g->nextRegion) {
        g->spaceAbove = 0;
        g->spaceBelow = pageHeight;
        const bool ordered = !std::isnan(g->xMin) && !std::isnan(g->xMax) && g->xMin <= g->xMax &&
                             !std::isnan(g->yMin) && !std::isnan(g->yMax) && g->yMin <= g->yMax;
        (ordered ? plain : odd).push_back(g);
    }
    auto compare = [](TextRegion* g, const TextRegion* e) {
        if (e == g || !(e->xMin < g->xMax && e->xMax > g->xMin)) return;
        if (e->yMax < g->yMin)
            g->spaceAbove = std::max(g->spaceAbove, e->yMax);
        else if (e->yMin > g->yMax)
            g->spaceBelow = std::min(g->spaceBelow, e->yMin);
    };
    std::vector<double> ends;
    for (const TextRegion* g : plain) {
        ends.push_back(g->xMin);
        ends.push_back(g->xMax);
    }
    const SpanSlots slots(std::move(ends));
    auto byTop = plain, byBottom = plain;
    auto topFirst = [](const TextRegion* a, const TextRegion* b) { return a->yMin < b->yMin; };
    auto bottomFirst = [](const TextRegion* a, const TextRegion* b) { return a->yMax < b->yMax; };
    std::sort(byTop.begin(), byTop.end(), topFirst);
    std::sort(byBottom.begin(), byBottom.end(), bottomFirst);
    {
        SpanMax ended(slots);  // regions by bottom, added while they end above the top
        size_t k = 0;
        for (TextRegion* g : byTop) {
            for (; k < byBottom.size() && byBottom[k]->yMax < g->yMin; ++k)
                ended.add(byBottom[k]->xMin, byBottom[k]->xMax, byBottom[k]->yMax);
            const double m = ended.largest(g->xMin, g->xMax);
            if (m > g->spaceAbove) g->spaceAbove = m;
        }
    }
    {
        SpanMax started(slots);  // regions by top from the bottom up, as negated tops
        size_t k = byTop.size();
        for (auto it = byBottom.rbegin(); it != byBottom.rend(); ++it) {
            TextRegion* g = *it;
            for (; k > 0 && byTop[k - 1]->yMin > g->yMax; --k)
                started.add(byTop[k - 1]->xMin, byTop[k - 1]->xMax, -byTop[k - 1]->yMin);
            const double m = -started.largest(g->xMin, g->xMax);
            if (m < g->spaceBelow) g->spaceBelow = m;
        }
    }
    for (TextRegion* g : plain)
        for (const TextRegion* e : odd) compare(g, e);
    for (TextRegion* g : odd)
        for (const TextRegion* e = regions; e; e = e->nextRegion) compare(g, e);
}

TextChain* buildChains(TextRegion* regions, double pageHeight) {
    findSpaceAboveAndBelow(regions, pageHeight);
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
    readingWords.clear();
}

void TextPage::assembleRows(double scale) {
    tk_trace(2, "TextPage::assembleRows");
    endText();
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
