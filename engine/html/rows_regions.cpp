// Line building, phases 8-10: regions, regions inside regions, chains.
// See row_phases.h.
#include "html/row_phases.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "html/row_indexes.h"

namespace text_rows {

namespace {

TextRow* lastRowOf(TextRow* r) {
    while (r && r->nextRow) r = r->nextRow;
    return r;
}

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

}  // namespace

// Phase 8: rows stacked closely on each other with compatible sizes and free
// space form regions; the regions are kept in reading order.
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

namespace {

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

bool containsRegion(const TextRegion* a, const TextRegion* b) {
    return a->isHorizontal() && b->isHorizontal() && b->xMin + 0.05 > a->xMin &&
           a->xMax + 0.05 > b->xMax && b->yMin + 0.05 > a->yMin && a->yMax + 0.05 > b->yMax;
}

}  // namespace

// Phase 9: a region lying inside another gives its rows to the larger one:
// every region a, in list order, takes what fits from each later region b
// it contains, in list order; a b left without rows leaves the list.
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

namespace {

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

}  // namespace

// Phase 10: regions that continue each other vertically are read as one chain.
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

}  // namespace text_rows
