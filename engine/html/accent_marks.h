// Accents a document draws as glyphs of their own.
//
// TeX (and other typesetters without a composed glyph at hand) sets an
// accented letter as two glyphs: the spacing accent (¨, ´, ˆ …) and the
// letter, one moved over or under the other. Text collection joins the two
// into the letter with the accent's combining mark, composed where Unicode
// has a composed letter, so the page reads "naïve", not "na¨ıve".
//
// Units: none (code points). Nothing here throws.
#pragma once

#include <string>

// The combining mark spacing accent `ch` stands for (¨ U+00A8 → U+0308 …),
// or 0 when `ch` is no spacing accent.
char32_t combining_mark_of(char32_t ch);

// Letter `letter` with combining mark `mark` (from combining_mark_of): the
// composed letter where one exists (as NFC composes), else the letter and
// the mark. A dotless i or j under a mark above is the plain letter (the
// accent takes the dot's place: ı with ¨ is ï). Empty when `letter` is no
// letter an accent joins.
std::u32string join_accent(char32_t letter, char32_t mark);
