// Line building, phases 6-7: the free space beside every row, one-word
// rows folded into the row they belong to. See row_phases.h.
#include "html/row_phases.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace text_rows {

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

namespace {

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

}  // namespace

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
            if (row->singleWord()) {
                fragment = row;
            } else if (start->singleWord()) {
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

namespace {

// Whether word w stands raised against word ref by the superscript measure
// of fragment joining: smaller (within the size ratio a host accepts) and its
// baseline more than half its own size above ref's.
bool raisedAgainst(const TextWord* w, const TextWord* ref, double scale) {
    if (!ref || !w->isHorizontal() || ref->superscript || ref->subscript) return false;
    const double effW = w->effectiveSize(scale), effR = ref->effectiveSize(scale);
    if (!(effW > 0) || !(effW < effR) || effW / effR + effR / effW >= 2.6) return false;
    return w->baseline + 0.5 * effW < ref->baseline;
}

}  // namespace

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

}  // namespace text_rows
