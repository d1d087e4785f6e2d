// Phase 2b: the pieces of one column of vertical text, kept as text over the
// picture that draws them, become one word. See row_phases.h.
#include <cmath>
#include <vector>

#include "html/row_phases.h"

namespace {

bool readsUpwards(const TextWord* w) { return w->yMax < w->yMin; }

// How far along the column vertical word b starts after a ends (a word
// reads from yMin to yMax, upwards where yMax is the smaller).
double columnGap(const TextWord* a, const TextWord* b) {
    return readsUpwards(a) ? a->yMax - b->yMin : b->yMin - a->yMax;
}

// Whether vertical word b continues word a along the same column: both
// drawn by the picture (invisible), read the same way, in one font record
// and size, standing on one line, b shown after a and starting no more
// than the row gap after a's end.
bool continuesColumn(const TextWord* a, const TextWord* b) {
    if (a->isHorizontal() || b->orientation != a->orientation || !a->invisible || !b->invisible ||
        readsUpwards(a) != readsUpwards(b))
        return false;
    const double size = a->fontSize;
    if (b->font != a->font || !(std::fabs(b->fontSize - size) < 0.05)) return false;
    if (!(std::fabs(b->columnX - a->columnX) < 0.05 * size)) return false;
    if (b->firstChar < a->firstChar + a->charCount) return false;
    const double gap = columnGap(a, b);
    return gap > -0.05 * size && gap <= fontMaxGap(a->font) * size;
}

// Appends b's characters to a, after a space where the gap is a word gap.
void joinColumn(TextWord* a, TextWord* b) {
    if (columnGap(a, b) > fontMinGap(a->font) * a->fontSize) {
        a->chars.insert(a->chars.begin() + a->length, U' ');
        a->edges.insert(a->edges.begin() + a->length, b->yMin);
        ++a->length;
        a->capacity = static_cast<int>(a->chars.size());
    }
    const double xMin = std::fmin(a->xMin, b->xMin), xMax = std::fmax(a->xMax, b->xMax);
    const double start = a->yMin;
    a->merge(b);
    // The column runs from a's start to b's end, whichever way it reads.
    a->xMin = xMin;
    a->xMax = xMax;
    a->yMin = start;
    a->yMax = b->yMax;
    delete b;
}

}  // namespace

namespace text_rows {

void joinColumnPieces(TextWord*& head) {
    // The list is by xMin, then yMin: a column's pieces stand together,
    // the next one after a piece read downwards, before one read upwards.
    std::vector<TextWord*> list;
    for (TextWord* w = head; w; w = w->nextWord) list.push_back(w);
    for (size_t i = 0; i < list.size(); ++i) {
        TextWord* a = list[i];
        for (size_t j = i + 1; a && j < list.size() && continuesColumn(a, list[j]); ++j) {
            joinColumn(a, list[j]);
            list[j] = nullptr;
        }
    }
    for (size_t i = list.size(); i-- > 0;) {
        TextWord* a = list[i];
        for (size_t j = i; a && j-- > 0 && list[j] && continuesColumn(a, list[j]);) {
            joinColumn(a, list[j]);
            list[j] = nullptr;
        }
    }
    // The words left keep their keys (a column keeps its first piece's), so
    // the list stays in order.
    TextWord** link = &head;
    for (TextWord* w : list)
        if (w) {
            *link = w;
            link = &w->nextWord;
        }
    *link = nullptr;
}

}  // namespace text_rows
