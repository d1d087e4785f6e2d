// Hand-made rows for the HTML writer tests: words and rows with every field
// the writer reads set directly, so these tests do not depend on text
// collection or line building.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "html/TextPage.h"
#include "html/web_font_registry.h"
#include "fonts/pdf_width_getter.h"

struct word_spec {
    std::string text;
    double size = 12;  // device font size
    bool bold = false, italic = false;
    std::string family = "Arial";
    TextColor color{0, 0, 0};
    bool gap_after = true;  // a space follows in the row text
    double gap = 6;         // device pixels to the next word
};

// A horizontal word of `spec` at (x, baseline), 7 pixels per character.
inline TextWord* make_word(const word_spec& s, double x, double baseline) {
    auto* w = new TextWord(nullptr, x, baseline, 0, nullptr, s.size);
    w->face = stand_in_font(s.family, s.bold, s.italic);
    w->color = s.color;
    w->fontSize = s.size;
    w->spaceRatio = 0.25;
    w->baseline = baseline;
    w->orientation = 0;
    w->heightFactor = 1.0;
    w->length = w->capacity = static_cast<int>(s.text.size());
    w->chars.clear();
    w->edges.clear();
    double cx = x;
    for (unsigned char c : s.text) {
        w->chars.push_back(c);
        cx += 7;
        w->edges.push_back(cx);
    }
    w->xMin = x;
    w->xMax = cx;
    w->yMin = baseline - 0.95 * s.size;
    w->yMax = baseline + 0.35 * s.size;
    w->gapAfter = s.gap_after;
    return w;
}

// Builds a row at (x, baseline) from `specs`. Row text, edges and box follow
// the line builder's rules (a space after each word with gapAfter that has a
// successor, its edge the successor's xMin).
inline TextRow* make_row(const std::vector<word_spec>& specs, double x, double baseline) {
    std::vector<TextWord*> words;
    for (const word_spec& s : specs) {
        TextWord* w = make_word(s, x, baseline);
        x = w->xMax + s.gap;
        if (!words.empty()) words.back()->nextWord = w;
        words.push_back(w);
    }
    words.back()->gapAfter = false;
    auto* r = new TextRow(words.front());
    r->words = words.front();
    r->lastWord = words.back();
    r->xMin = words.front()->xMin;
    r->xMax = words.back()->xMax;
    r->yMin = words.front()->yMin;
    r->yMax = words.front()->yMax;
    r->baseline = baseline;
    r->fontSize = words.front()->fontSize;
    r->orientation = 0;
    r->chars.clear();
    r->edges.clear();
    for (TextWord* w : words) {
        for (int i = 0; i < w->length; ++i) {
            r->chars.push_back(w->chars[i]);
            r->edges.push_back(w->edges[i]);
        }
        if (w->gapAfter && w->nextWord) {
            r->chars.push_back(32);
            r->edges.push_back(w->nextWord->xMin);
        }
    }
    r->length = static_cast<int>(r->chars.size());
    return r;
}

// Lays the row out as the browser shows it: every character at its measured
// advance, words that have a gap one space apart (a space in the next word's
// font, which is where the writer puts it), words without one touching. The
// writer's estimate then equals the row's width, so the text scale factor
// stays where it is, and rows with gaps need no word-spacing.
inline void fit_row_to_estimate(TextRow* r) {
    double x = r->xMin;
    for (TextWord* w = r->words; w; w = (w == r->lastWord ? nullptr : w->nextWord)) {
        if (w != r->words) {
            TextWord* prev = r->words;
            while (prev->nextWord != w) prev = prev->nextWord;
            if (prev->gapAfter) {
                const char32_t space = U' ';
                x += font_word_width(w->face, w->fontSize, &space, 1);
            }
        }
        std::vector<char32_t> text(w->chars.begin(), w->chars.begin() + w->length);
        w->xMin = x;
        for (int i = 0; i < w->length; ++i)
            w->edges[i] = x + font_word_width(w->face, w->fontSize, text.data(), i + 1);
        w->xMax = w->length > 0 ? w->edges[w->length - 1] : x;
        x = w->xMax;
    }
    r->xMax = r->lastWord->xMax;
    r->edges.clear();
    for (TextWord* w = r->words; w; w = (w == r->lastWord ? nullptr : w->nextWord)) {
        for (int i = 0; i < w->length; ++i) r->edges.push_back(w->edges[i]);
        if (w->gapAfter && w != r->lastWord) r->edges.push_back(w->nextWord->xMin);
    }
}

// Runs TextPage::dump on `rows` (linked in order) and returns what it wrote;
// `scale`, when given, receives the text scale factor the last row left;
// `web_fonts`: the document's own fonts are shown (none is needed to write).
inline std::string dump_rows(const std::vector<TextRow*>& rows, double* scale = nullptr,
                             bool web_fonts = false) {
    web_font_registry registry;
    TextPage page;
    if (web_fonts) page.webFonts = &registry;
    for (size_t i = 0; i + 1 < rows.size(); ++i) rows[i]->outputNext = rows[i + 1];
    page.rows = rows.empty() ? nullptr : rows.front();
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    const double left = page.dump(f, 0);
    if (scale) *scale = left;
    std::fclose(f);
    std::string out(buf, len);
    std::free(buf);
    page.rows = nullptr;  // the rows belong to the test
    for (TextRow* r : rows) delete r;
    return out;
}
