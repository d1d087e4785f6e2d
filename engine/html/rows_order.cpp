// Line building, phases 5 and 11: rows by reading order. See row_phases.h.
#include "html/row_phases.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "html/row_indexes.h"

namespace text_rows {

namespace {

// Reading order of two rows: r goes before c.
bool rowBefore(const TextRow* r, const TextRow* c) {
    return (std::fabs(c->baseline - r->baseline) < 0.6 * r->fontSize && r->xMin < c->xMin) ||
           r->baseline + 0.6 * r->fontSize < c->baseline;
}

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

}  // namespace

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

// Phase 11: every row of every chain into the output list by reading order
// (the rule of phase 5 on another link).
TextRow* orderForOutput(TextChain* chains) {
    ReadingOrderList out;
    for (TextChain* k = chains; k; k = k->nextChain) {
        for (TextRow* r = k->rows; r; r = r->chainNext) insertByReadingOrder(out, r);
    }
    return out.link(&TextRow::outputNext);
}

}  // namespace text_rows
