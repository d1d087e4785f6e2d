// The text scale factor of a row. See text_scale.h.
#include "html/text_scale.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <GfxFont.h>

#include "fonts/pdf_width_getter.h"
#include "html/TextPage.h"

double text_scale_for_row(double current, double span, double estimate, int length) {
    // A row that measures nothing says nothing about the scale.
    if (!(estimate > 0) || !std::isfinite(estimate)) return current;
    if (std::fabs(span - estimate) <= 0.5) return current;
    double r = span / estimate;
    // Short rows measure badly: their ratio is held at 0.71 before the curve.
    if (length < 10 && r < 0.7) r = 0.71;
    if (r < 1) r = r + 1.02 * (1 - r) * (1 - r) * (1 - r);
    if (std::fabs(current - r) > 0.02) return r;
    return current;
}

bool set_in_type3(const TextWord* w) {
    return w->font && w->font->pdfFont && w->font->pdfFont->getType() == fontType3;
}

double estimated_row_width(const TextRow* r,
                           const std::function<bool(const TextWord*)>& at_printed_width) {
    std::vector<font_row_word> words;
    size_t k = 0;
    for (const TextWord* w = r->words; w; w = next_in_row(r, w)) ++k;
    words.reserve(k);
    for (const TextWord* w = r->words; w; w = next_in_row(r, w)) {
        font_row_word rw;
        rw.face = &w->face;
        rw.font_size = w->fontSize;
        rw.chars = w->chars.data();
        rw.length = w->length;
        rw.x_min = w->xMin;
        rw.x_max = w->xMax;
        rw.gap_after = w->gapAfter;
        rw.space_ratio = w->spaceRatio;
        words.push_back(rw);
    }
    double width = font_row_width(r->length, words);
    // A Type 3 word counts with its printed width, so that it cannot shrink or
    // grow the sizes of the row and of the rows after it. So does a word the
    // row writer fits to its printed width on its own.
    k = 0;
    for (const TextWord* w = r->words; w; w = next_in_row(r, w), ++k) {
        if (!set_in_type3(w) && !(at_printed_width && at_printed_width(w))) continue;
        const font_row_word& rw = words[k];
        width +=
            (rw.x_max - rw.x_min) - font_word_width(*rw.face, rw.font_size, rw.chars, rw.length);
    }
    return width;
}
