// Line building on whole generated layouts, checked against the rules walked
// one step at a time: every word tried against every row, every list walked
// from its head. The layouts are the ones where looking things up by
// position could go wrong: scattered and piled words, doubled text, turned
// columns, tables with repeated cells, stair-stepped words, paragraphs
// nested in paragraphs, and coordinates that are NaN or infinite.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>

#include "text_support.h"

using namespace text_test;

namespace {

// The text scale factor both line builders are run at.
constexpr double kScale = 1.0;

// ---------------------------------------------------------------- the rules

bool sameText(const TextWord* a, const TextWord* b) {
    // Equal only when the lengths match and every character matches in order; position and size
    // are not compared here.
    if (a->length != b->length) return false;
    for (int i = 0; i < a->length; ++i)
        if (a->chars[i] != b->chars[i]) return false;
    return true;
}

// r reads before c when their baselines lie within 0.6 of r's font size and r starts further left,
// or when r's baseline is more than that above c's. Only r's size is used. With r at baseline 100,
// size 10: c at 105 falls back to xMin; c at 107 puts r first.
bool rowBefore(const TextRow* r, const TextRow* c) {
    return (std::fabs(c->baseline - r->baseline) < 0.6 * r->fontSize && r->xMin < c->xMin) ||
           r->baseline + 0.6 * r->fontSize < c->baseline;
}

// Walks the list through the given member link and inserts r in front of the first row it reads
// before, so r lands after every row it does not precede. Serves both the reading-order list
// (nextRow) and the output list (outputNext).
void insertByRule(TextRow*& head, TextRow* TextRow::*link, TextRow* r) {
    TextRow** at = &head;
    while (*at && !rowBefore(r, *at)) at = &((*at)->*link);
    r->*link = *at;
    *at = r;
}

// Removes from the list after w0 the first word before limit() that
// matches, hands it to take and starts over; stops when none matches.
template <class Limit, class Match, class Take>
void walkFollowers(TextWord* w0, Limit limit, Match match, Take take) {
    // The scan restarts from w0 after every removal because take may change w0 (a merge widens
    // it), and limit() is re-read on each step for the same reason. A follower whose xMin is not
    // below the limit, NaN included, ends the scan.
    for (bool again = true; again;) {
        again = false;
        TextWord* prev = w0;
        for (TextWord* w2 = w0->nextWord; w2 && w2->xMin < limit(); prev = w2, w2 = w2->nextWord)
            if (match(w2)) {
                prev->nextWord = w2->nextWord;
                take(w2);
                again = true;
                break;
            }
    }
}

// Tries to slip t's word tw into c's word list. tw goes before the first word whose left edge is
// within half the larger effective size of t's right edge, or after it when t's left edge is that
// close to its right edge. Example: sizes 4 and 10 give 5, so t->xMax 48 against w->xMin 50 places
// tw before w. On success t is emptied and c takes the union box, the lower baseline and the
// larger size.
bool placeFragment(TextRow* t, TextRow* c) {
    TextWord* tw = t->words;
    const double effT = t->effectiveSize(kScale), effC = c->effectiveSize(kScale);
    const double h = 0.5 * effT, m = std::max(effT, effC);
    const double yMin0 = t->yMin, yMax0 = t->yMax;
    TextWord* prev = nullptr;
    TextWord* w = c->words;
    for (; w; prev = w, w = w->nextWord) {
        // Superscript when t's baseline sits more than half its effective size above c's.
        // Subscript when it does not and c is more than 1.1 times larger. The flagged word's box
        // grows by 5% of its size.
        if (t->baseline + h < c->baseline) tw->superscript = true;
        if (t->baseline + h > c->baseline && effC > 1.1 * effT) tw->subscript = true;
        if (tw->superscript || tw->subscript) {
            if (1.1 * effT > t->yMax - t->yMin && tw->superscript && 0.05 * effT <= t->yMin)
                t->yMin -= 0.05 * effT;
            if (tw->subscript) t->yMax += 0.05 * effT;
        }
        if (std::fabs(t->xMax - w->xMin) < 0.5 * m) {
            tw->nextWord = w;
            (prev ? prev->nextWord : c->words) = tw;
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
    // No word of c was close enough: the flags and t's box are put back as they were, and the
    // caller keeps t as its own row.
    if (!w) {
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

// Returns the first row from s, before the window limit, that could host t. Sizes must be close:
// ratio 2 gives 2 + 0.5 = 2.5 and passes, ratio 2.5 gives 2.9 and fails. Baselines must be within
// half the larger size. t must touch c's left or right edge or lie inside its span. NaN makes
// every test false, so such rows are skipped.
TextRow* findHost(TextRow* s, double limit, const TextRow* t) {
    const double effT = t->effectiveSize(kScale);
    for (TextRow* c = s; c && c->baseline < limit; c = c->nextRow) {
        if (c == t) continue;
        const double effC = c->effectiveSize(kScale), m = std::max(effT, effC);
        if (!(effT / effC + effC / effT < 2.6 && std::fabs(t->baseline - c->baseline) < 0.5 * m))
            continue;
        if (std::fabs(t->xMax - c->xMin) < 0.5 * m || (c->xMin < t->xMin && t->xMax < c->xMax) ||
            std::fabs(t->xMin - c->xMax) < 0.5 * m)
            return c;
    }
    return nullptr;
}

// Flags from earlier runs are cleared first because placeFragment sets them and markRaisedWords
// reads them later.
void joinFragments(TextRow*& head) {
    for (TextRow* r = head; r; r = r->nextRow)
        for (TextWord* w = r->words; w; w = w->nextWord) w->superscript = w->subscript = false;
    if (!head) return;
    // Finds the row linked before x by walking from head; for head itself it returns head, which
    // the t == head branch below handles separately.
    auto before = [&head](TextRow* x) {
        if (x == head) return x;
        TextRow* p = head;
        while (p->nextRow != x) p = p->nextRow;
        return p;
    };
    // s opens a window of rows whose baselines are below s's baseline plus 0.8 of its effective
    // size; l scans that window with p one row behind it, and x is where the next window starts.
    TextRow *s = head, *l = head, *p = head, *x = nullptr;
    double limit = s->baseline + 0.8 * s->effectiveSize(kScale);
    for (;;) {
        // Rows that are not horizontal are passed over without joining.
        while (!l->isHorizontal()) {
            p = l;
            l = l->nextRow;
            if (!l) return;
        }
        for (;;) {  // check
            if (l->baseline >= limit) {
                x = l;
                break;
            }
            TextRow* t = nullptr;
            // A one-word row is the fragment; failing that, a one-word window start is tried, and
            // the scan resets to it so p is its predecessor.
            if (l->wordCount() == 1) {
                t = l;
            } else if (s->wordCount() == 1) {
                t = s;
                p = before(s);
                l = s;
            }
            if (t) {
                if (TextRow* c = findHost(s, limit, t)) {
                    // After any placement attempt the window restarts. On failure it restarts just
                    // past t. On success t is unlinked and deleted, its words now in c, and the
                    // window restarts at t's predecessor, or at the new head.
                    if (!placeFragment(t, c)) {
                        x = t->nextRow;
                    } else if (t == head) {
                        head = x = t->nextRow;
                        delete t;
                    } else {
                        p->nextRow = t->nextRow;
                        x = p;
                        delete t;
                    }
                    break;
                }
                // With no host, a fragment at the window start moves the start along so it is not
                // tried again.
                if (s == l) s = l->nextRow;
            }
            p = l;
            l = l->nextRow;
            if (!l) return;
        }
        s = p = x;
        if (!x) return;
        limit = x->baseline + 0.8 * x->effectiveSize(kScale);
        l = x->nextRow;
        if (!l) return;
    }
}

// Marks a word raised against a neighbour it is not separated from by a gap. That is the next word
// for a row's first word, otherwise the previous one. The word must be smaller, of a close size,
// and have its baseline more than half its size higher. Example: sizes 6 and 10 pass the ratio
// (about 2.27); baseline 95 against 100 gives 95 + 3 < 100, so it is raised.
void markRaisedWords(TextRow* list) {
    auto raised = [](const TextWord* w, const TextWord* ref) {
        if (!ref || !w->isHorizontal() || ref->superscript || ref->subscript) return false;
        const double a = w->effectiveSize(kScale), b = ref->effectiveSize(kScale);
        // !(a > 0) also rejects NaN and zero sizes before they reach the divisions.
        if (!(a > 0) || !(a < b) || a / b + b / a >= 2.6) return false;
        return w->baseline + 0.5 * a < ref->baseline;
    };
    for (TextRow* r = list; r; r = r->nextRow) {
        if (!r->isHorizontal()) continue;
        TextWord* prev = nullptr;
        for (TextWord* w = r->words; w; prev = w, w = w->nextWord) {
            if (w->superscript || w->subscript) continue;
            const TextWord* ref = !prev ? w->nextWord : (prev->gapAfter ? nullptr : prev);
            if (!raised(w, ref)) continue;
            w->superscript = true;
            // A raised first word would otherwise set the row's baseline; the row takes its
            // neighbour's lower one.
            if (!prev) r->baseline = std::max(r->baseline, ref->baseline);
        }
    }
}

// Moves each row q of b into a. Between two consecutive rows of a, q is spliced into both links.
// Level with a row and starting to its right (0.1 slack), q is appended to it and deleted. Only
// rows with a successor are tried, so a one-row region takes nothing. After each move the scan of
// b restarts from its head.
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
            if (qPrev)
                qPrev->nextRow = qPrev->chainNext = q->nextRow;
            else
                b->rows = q->nextRow;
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

// Every phase of line building as the rules read, on p's words.
void assembleByRule(TextPage& p) {
    TextWord*& head = p.words;
    // Doubled text: a follower starting within a tenth of the size of w0's left edge, with the
    // same text and edges within 0.2 (vertical) and 0.1 (right) of the size, is dropped. At size
    // 10 those are 2 and 1.
    for (TextWord* w0 = head; w0; w0 = w0->nextWord) {  // doubled text
        const double sz = w0->fontSize;
        walkFollowers(
            w0, [&] { return w0->xMin + 0.1 * sz; },
            [&](const TextWord* w2) {
                return sameText(w0, w2) && std::fabs(w2->yMin - w0->yMin) < 0.2 * sz &&
                       std::fabs(w2->yMax - w0->yMax) < 0.2 * sz &&
                       std::fabs(w2->xMax - w0->xMax) < 0.1 * sz;
            },
            [](TextWord* w2) { delete w2; });
    }
    // Touching pieces: a follower in the same font, size and baseline (0.05 slack) whose first
    // character directly continues w0's is merged in. Because the limit follows w0's growing right
    // edge, a run of pieces merges in one walk.
    for (TextWord* w0 = head; w0; w0 = w0->nextWord) {  // touching pieces
        if (!w0->isHorizontal()) continue;
        walkFollowers(
            w0, [&] { return w0->xMax + w0->fontSize * fontMinGap(w0->font); },
            [&](const TextWord* w2) {
                return w2->font == w0->font && std::fabs(w2->fontSize - w0->fontSize) < 0.05 &&
                       std::fabs(w2->baseline - w0->baseline) < 0.05 &&
                       w2->firstChar == w0->firstChar + w0->charCount;
            },
            [&](TextWord* w2) {
                w0->merge(w2);
                delete w2;
            });
    }
    std::vector<TextRow*> made;  // rows
    // Each word is tried against every row made so far. rowFit returns a negative value for no
    // fit, and the smallest fit wins, the earlier row on ties. A word that fits nowhere starts a
    // new row.
    while (head) {
        TextWord* w = head;
        head = w->nextWord;
        w->nextWord = nullptr;
        int best = -1;
        double bestFit = 0;
        for (int i = 0; i < static_cast<int>(made.size()); ++i) {
            const double fit = rowFit(made[i], w, nullptr);
            if (fit >= 0 && (best < 0 || fit < bestFit)) {
                best = i;
                bestFit = fit;
            }
        }
        if (best < 0) {
            made.push_back(new TextRow(w));
            continue;
        }
        TextRow* row = made[best];
        // Appending widens the right edge, height and size; xMin and baseline stay those of the
        // row's first word.
        row->lastWord->nextWord = w;
        row->lastWord = w;
        row->xMax = std::max(row->xMax, w->xMax);
        row->yMin = std::min(row->yMin, w->yMin);
        row->yMax = std::max(row->yMax, w->yMax);
        row->fontSize = std::max(row->fontSize, w->fontSize);
    }
    TextRow* sorted = nullptr;  // row text and reading order
    for (TextRow* r : made) {
        r->buildText();
        insertByRule(sorted, &TextRow::nextRow, r);
    }
    TextRow* marker = sorted;  // free space
    for (TextRow* r = sorted; r; r = r->nextRow) {
        while (marker && marker->yMax < r->yMin) marker = marker->nextRow;
        r->freeLeft = 0;
        r->freeRight = p.pageWidth;
        for (TextRow* q = marker; q && q->yMin < r->yMax; q = q->nextRow) {
            if (q->yMax > r->yMin && q->xMax < r->xMin)
                r->freeLeft = std::max(r->freeLeft, q->xMax);
            if (q->yMax > r->yMin && q->xMin > r->xMax)
                r->freeRight = std::min(r->freeRight, q->xMin);
        }
    }
    joinFragments(sorted);
    markRaisedWords(sorted);
    TextRegion* regions = nullptr;  // regions
    // A region grows from the first remaining row. Only the first horizontal row that overlaps it
    // sideways and starts within two font sizes below the last row is considered. With last->yMax
    // 100 and size 10 that is below 120; if regionFit refuses it, the region closes.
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
        // Regions are kept in regionBefore order, each inserted after every region it does not
        // precede.
        TextRegion** at = &regions;
        while (*at && !regionBefore(g, *at)) at = &(*at)->nextRegion;
        g->nextRegion = *at;
        *at = g;
    }
    for (TextRegion* a = regions; a; a = a->nextRegion) {  // regions inside regions
        TextRegion* prev = a;
        for (TextRegion* b = a->nextRegion; b;) {
            // b counts as inside a when both are horizontal and b's box lies within a's, with 0.05
            // slack. Any region left without rows, by this or otherwise, is unlinked and deleted.
            const bool inside = a->isHorizontal() && b->isHorizontal() &&
                                b->xMin + 0.05 > a->xMin && a->xMax + 0.05 > b->xMax &&
                                b->yMin + 0.05 > a->yMin && a->yMax + 0.05 > b->yMax;
            if (inside) absorbRegion(a, b);
            if (!b->rows) {
                prev->nextRegion = b->nextRegion;
                delete b;
                b = prev->nextRegion;
            } else {
                prev = b;
                b = b->nextRegion;
            }
        }
    }
    // A region's space above is the lowest bottom edge of the regions wholly above it that share
    // some of its width, 0 if none. Its space below is the highest top edge of those wholly below,
    // the page height if none.
    for (TextRegion* g = regions; g; g = g->nextRegion) {  // chains
        g->spaceAbove = 0;
        g->spaceBelow = p.pageHeight;
        for (TextRegion* e = regions; e; e = e->nextRegion) {
            if (e == g || !(e->xMin < g->xMax && e->xMax > g->xMin)) continue;
            if (e->yMax < g->yMin)
                g->spaceAbove = std::max(g->spaceAbove, e->yMax);
            else if (e->yMin > g->yMax)
                g->spaceBelow = std::min(g->spaceBelow, e->yMin);
        }
    }
    // Each chain takes the next region in list order while chainFit accepts it. The last row of
    // each region links its chainNext to the next region's first row, so one chainNext walk covers
    // the whole chain. The list is cut after the chain's last region.
    TextChain** tail = &p.chains;
    while (regions) {
        TextChain* k = new TextChain(regions);
        TextRegion* cur = regions;
        while (cur->rows && cur->nextRegion && chainFit(k, cur->nextRegion)) {
            TextRegion* n = cur->nextRegion;
            k->yMin = std::min(k->yMin, n->yMin);
            k->yMax = std::max(k->yMax, n->yMax);
            k->spaceAbove = std::max(k->spaceAbove, n->spaceAbove);
            k->spaceBelow = std::min(k->spaceBelow, n->spaceBelow);
            TextRow* lastRow = cur->rows;
            while (lastRow && lastRow->nextRow) lastRow = lastRow->nextRow;
            if (lastRow) lastRow->chainNext = n->rows;
            cur = n;
        }
        regions = cur->nextRegion;
        cur->nextRegion = nullptr;
        *tail = k;
        tail = &k->nextChain;
    }
    // Every row of every chain is sorted once more by rowBefore into the outputNext list the
    // library exposes as p.rows.
    p.rows = nullptr;  // final order
    for (TextChain* k = p.chains; k; k = k->nextChain)
        for (TextRow* r = k->rows; r; r = r->chainNext)
            insertByRule(p.rows, &TextRow::outputNext, r);
}

// ---------------------------------------------------------------- layouts

// Adds words through `add` (text, x, baseline, size, per-character advance).
using AddWord = std::function<TextWord*(const std::u16string&, double, double, double, double)>;

// A linear congruential generator; unsigned arithmetic wraps modulo 2^32. next() takes sixteen
// bits from bit 8 up, giving values from 0 up to 65535/65536. Equal seeds give both pages the same
// sequence.
struct Random {
    unsigned seed;
    double next() {  // 0 .. 1
        seed = seed * 1103515245u + 12345u;
        return double((seed >> 8) & 0xffff) / 65536.0;
    }
    int below(int n) { return static_cast<int>(next() * n); }
    // One to `letters` characters drawn from a, b and c.
    std::u16string word(int letters) {  // from few letters, so texts repeat
        std::u16string s;
        for (int i = 0, n = 1 + below(letters); i < n; ++i) s += char16_t(u'a' + below(3));
        return s;
    }
};

// 400 words of size 3 to 17 over most of the page. One in eight each gets a shifted copy, a
// smaller word up and to the right, a word on the one shared spot (400, 500), or a slightly lower
// copy with a fixed advance.
void scatterWithPiles(Random& rnd, const AddWord& add) {
    for (int i = 0; i < 400; ++i) {
        const double size = 3 + rnd.below(15), x = 10 + rnd.next() * 700, y = 20 + rnd.next() * 900;
        const std::u16string s = rnd.word(3);
        add(s, x, y, size, -1);
        switch (rnd.below(8)) {
        case 0:
            add(s, x + 0.4, y + 0.3, size, -1);
            break;  // fake bold
        case 1:
            add(rnd.word(2), x + 0.5 * size * s.size() + 1, y - 4, 0.6 * size, -1);
            break;
        case 2:
            add(rnd.word(3), 400, 500, size, -1);
            break;  // one pile
        case 3:
            add(s, x, y + 0.1 * size, size, 0.5 * size + 0.2);
            break;
        default:
            break;
        }
    }
}

void turnedColumns(Random& rnd, const AddWord& add) {
    for (int c = 0; c < 30; ++c)
        for (int k = 0; k < 12; ++k) {
            const double x = 20 + c * 8.3, y = 30 + k * 3.3;
            TextWord* w = add(rnd.word(4), x, y, 1 + rnd.below(2), 0.02);
            if (rnd.below(3) == 0) {  // a tall, narrow vertical word
                w->orientation = 2;
                w->yMax = w->yMin + 40;
                w->xMax = w->xMin + 1;
            }
        }
}

void tableOfNumbers(Random& rnd, const AddWord& add) {
    for (int r = 0; r < 140; ++r)
        for (int k = 0; k < 12; ++k) {
            const std::u16string s = rnd.below(4) ? u"0.00" : rnd.word(4);
            const double x = 30 + k * 45 + (rnd.below(4) ? 0 : 4), y = 40 + r * 7;
            add(s, x, y, 6, -1);
            // Drawn twice: the double comes after the whole column in the list.
            if (rnd.below(6) == 0) add(s, x + 0.3, y + 0.5 * rnd.next(), 6, -1);
        }
}

void stairsAndParagraphs(Random& rnd, const AddWord& add) {
    for (int run = 0; run < 10; ++run)
        for (int k = 0; k < 20; ++k)
            add(rnd.word(4), 30 + (run % 3) * 200 + k * 3, 60 + (run / 3) * 150 + k * 1.1, 6, -1);
    // A paragraph, a smaller one inside it, and lines between its lines.
    for (int l = 0; l < 12; ++l) {
        for (int k = 0; k < 6; ++k) add(rnd.word(5), 100 + k * 40, 700 + l * 14, 10, -1);
        if (l % 3 == 1) add(rnd.word(2), 150, 707 + l * 14, 6, -1);
        if (l > 3 && l < 8) add(rnd.word(3), 352, 700 + l * 14, 10, -1);
    }
}

// Words 20 pixels wide in columns 20 pixels apart, set like a
// checkerboard: neighbouring columns meet exactly at their edges.
void checkerboard(Random& rnd, const AddWord& add) {
    // below(4) / 3 is 1 only when below returns 3, so one cell in four flips the checkerboard
    // parity.
    for (int l = 0; l < 30; ++l)
        for (int col = 0; col < 8; ++col)
            if ((l + col + rnd.below(4) / 3) % 2 == 0)
                add(u"abcd", 50 + col * 20, 100 + l * 12, 10, 5);
}

// Lines of tiny one-word pieces, far enough apart to stay rows of their own,
// at uneven heights, with a larger word now and then to host them: long
// runs of rows on one line, where neighbours of every kind lie both close by
// and far away along it.
void linesOfPieces(Random& rnd, const AddWord& add) {
    for (int l = 0; l < 5; ++l)
        for (int k = 0; k < 130; ++k) {
            const bool large = rnd.below(9) == 0;
            const double size = large ? 5 + rnd.below(4) : 1 + rnd.below(3);
            const double x = 20 + k * 6 + rnd.next() * 2;
            const double y = 60 + l * 25 + (rnd.below(3) - 1) * rnd.next() * 4;
            add(large ? rnd.word(5) : rnd.word(2), x, y, size, large ? 1.5 : 0.3);
        }
}

// Scattered words plus 12 where one field is replaced. i % 4 picks xMax, yMin, baseline or
// fontSize, and i / 4 picks the value; i = 5, for example, sets yMin to infinity.
void oddNumbers(Random& rnd, const AddWord& add) {
    scatterWithPiles(rnd, add);
    const double odd[] = {NAN, INFINITY, -INFINITY, 1e12};
    for (int i = 0; i < 12; ++i) {
        TextWord* w = add(rnd.word(3), 10 + rnd.next() * 700, 20 + rnd.next() * 900, 8, -1);
        switch (i % 4) {
        case 0:
            w->xMax = odd[i / 4 % 4];
            break;
        case 1:
            w->yMin = odd[i / 4 % 4];
            break;
        case 2:
            w->baseline = odd[i / 4 % 4];
            break;
        default:
            w->fontSize = odd[i / 4 % 4];
            break;
        }
    }
}

// Two words with a NaN left edge are added after the table's words.
void nanLeftEdges(Random& rnd, const AddWord& add) {
    tableOfNumbers(rnd, add);
    add(u"nan", NAN, 300, 8, -1);
    add(u"0.00", NAN, 45, 7, -1);
}

// ---------------------------------------------------------------- comparing

bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Precision 17 prints each double exactly, so any bit of difference between the two pages shows in
// the text. Row text is narrowed one char16_t to one char. Each word adds its superscript,
// subscript and gap flags as three digits.
std::string describe(const TextPage& p) {
    std::ostringstream out;
    out.precision(17);
    for (TextChain* k = p.chains; k; k = k->nextChain) {
        out << "chain " << k->yMin << ' ' << k->yMax << ' ' << k->spaceAbove << ' ' << k->spaceBelow
            << '\n';
        for (TextRegion* g = k->regions; g; g = g->nextRegion)
            out << " region " << g->xMin << ' ' << g->xMax << ' ' << g->yMin << ' ' << g->yMax
                << ' ' << g->spaceAbove << ' ' << g->spaceBelow << ' ' << g->freeLeft << ' '
                << g->freeRight << '\n';
    }
    for (TextRow* r : outputRows(p)) {
        const std::u16string t = text(r);
        out << "row " << std::string(t.begin(), t.end()) << " | " << r->xMin << ' ' << r->xMax
            << ' ' << r->yMin << ' ' << r->yMax << ' ' << r->baseline << ' ' << r->fontSize << ' '
            << r->freeLeft << ' ' << r->freeRight << " |";
        for (TextWord* w : rowWords(r)) out << ' ' << w->superscript << w->subscript << w->gapAfter;
        out << '\n';
    }
    return out.str();
}

class TextRowLayouts : public ::testing::Test {
protected:
    pdf_width_getter measurer;
    // One font shared by every word, so the same-font test for touching pieces is decided by
    // sizes, baselines and character numbers alone.
    TextFontInfo font{nullptr};
};

TEST_F(TextRowLayouts, IndexedLineBuildingFollowsTheRulesOnEveryLayout) {
    struct Case {
        const char* what;
        void (*layout)(Random&, const AddWord&);
    } cases[] = {
        {"scattered words with doubles, raised pieces and a pile", scatterWithPiles},
        {"turned columns of tiny type and tall vertical words", turnedColumns},
        {"a table with repeated cells on shared left edges", tableOfNumbers},
        {"stair-stepped words and paragraphs inside paragraphs", stairsAndParagraphs},
        {"columns whose edges meet exactly", checkerboard},
        {"long lines of tiny one-word pieces", linesOfPieces},
        {"infinite, huge and NaN coordinates and sizes", oddNumbers},
        {"NaN left edges: the list is not ordered", nanLeftEdges},
    };
    // Each layout is built with seeds 1 to 3, both pages drawing the same random sequence and so
    // getting identical words.
    for (const Case& c : cases) {
        for (unsigned seed = 1; seed <= 3; ++seed) {
            TextPage built, byRule;
            for (TextPage* p : {&built, &byRule}) {
                p->startPage(nullptr);
                p->pageWidth = 850;
                p->pageHeight = 1100;
                Random rnd{seed};
                int firstChar = 0;
                c.layout(rnd,
                         [&](const std::u16string& s, double x, double y, double size, double adv) {
                             // Every fifth word continues the one before it as a piece.
                             if (rnd.below(5)) firstChar += 50;
                             // Four words in five skip 50 character numbers; only the rest start
                             // where the previous word ended and can be merged as touching pieces.
                             TextWord* w = makeWord(s, x, y, size, &font, firstChar, adv);
                             firstChar += static_cast<int>(s.size());
                             p->addWord(w);
                             return w;
                         });
            }
            // One page goes through the library's line building, the other through the rules
            // above. Afterwards the library's page must have no words left outside rows.
            built.assembleRows(kScale);
            assembleByRule(byRule);
            EXPECT_FALSE(built.words);
            const std::string got = describe(built), want = describe(byRule);
            // The two descriptions must match exactly, and the expected one must contain at least
            // one row.
            EXPECT_EQ(got, want) << c.what << ", seed " << seed;
            EXPECT_NE(want.find("row "), std::string::npos) << c.what;
        }
    }
}

}  // namespace
