// Vertical rows as columns. See row_column.h.
#include "html/row_column.h"

#include <algorithm>
#include <cmath>

#include <GfxFont.h>

bool in_vertical_font(const TextWord* w) {
    return w && w->font && w->font->pdfFont && w->font->pdfFont->getWMode() == 1;
}

row_column column_of(const TextRow& r, double em, int page_top) {
    row_column c;
    c.upright = in_vertical_font(r.words);
    c.upward = r.yMax < r.yMin;
    // A vertical font puts its glyphs' origin on their centre line. Other
    // text stands on its baseline (columnX), its box measured from there
    // towards the left, as text turned to read upwards has its glyphs' tops;
    // turned to read downwards, they point right, and the line is the
    // box's middle mirrored about the baseline.
    const double middle = 0.5 * (r.xMin + r.xMax);
    const double centre = c.upright  ? r.words->columnX
                          : c.upward ? middle
                                     : 2 * r.words->columnX - middle;
    c.left = centre - 0.5 * em;
    c.top = std::min(r.yMin, r.yMax) + page_top;
    c.length = std::fabs(r.yMax - r.yMin);
    return c;
}

double column_letter_spacing(const row_column& column, const std::u32string& text, double em,
                             double sideways_width) {
    if (text.empty() || !(em > 0) || !std::isfinite(column.length)) return 0;
    const double n = static_cast<double>(text.size());
    const double natural = column.upright ? n * em : sideways_width;
    // The browser adds the spacing after every character, the last one
    // included, so the column ends where the printed one does.
    const double gain = (column.length - natural) / n;
    return std::round(gain / em * 1000) / 1000;
}
