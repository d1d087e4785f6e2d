// Right-to-left row parts in logical order. See bidi_order.h.
#include "html/bidi_order.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "html/code_point_ranges.h"
#include "html/row_model.h"

namespace {

// The character classes the reordering tells apart, after the browser's
// bidirectional algorithm: right-to-left letters, left-to-right letters,
// numbers, the separators and terminators that join a number (1,000 and
// 15%), and everything else that takes its side from its neighbours.
enum class bidi_class { rtl, ltr, number, separator, terminator, neutral };

bool is_number(char32_t c) {
    return in_range(c, '0', '9') || in_range(c, 0x0660, 0x0669) || in_range(c, 0x06F0, 0x06F9) ||
           in_range(c, 0xFF10, 0xFF19);
}

bidi_class class_of(char32_t c) {
    if (is_number(c)) return bidi_class::number;
    if (is_rtl_letter(c)) return bidi_class::rtl;
    switch (c) {
    case '+': case '-': case ',': case '.': case '/': case ':': case 0x00A0: case 0x060C:
    case 0x066B: case 0x066C:
        return bidi_class::separator;
    case '#': case '$': case '%': case 0x00A2: case 0x00A3: case 0x00A4: case 0x00A5:
    case 0x00B0: case 0x00B1: case 0x066A: case 0x2030: case 0x2031:
        return bidi_class::terminator;
    default:
        break;
    }
    if (c < 0x80) return (in_range(c, 'A', 'Z') || in_range(c, 'a', 'z')) ? bidi_class::ltr : bidi_class::neutral;
    // Latin-1 signs, combining marks, general punctuation and symbols,
    // arrows to miscellaneous symbols, CJK punctuation, small form variants.
    if (in_range(c, 0x00A1, 0x00BF) || c == 0x00D7 || c == 0x00F7 || in_range(c, 0x0300, 0x036F) ||
        in_range(c, 0x2000, 0x206F) || in_range(c, 0x20A0, 0x20CF) || in_range(c, 0x2190, 0x2BFF) ||
        in_range(c, 0x3000, 0x3003) || in_range(c, 0x3008, 0x3020) || in_range(c, 0xFE50, 0xFE6F))
        return c == 0x00AA || c == 0x00B5 || c == 0x00BA ? bidi_class::ltr : bidi_class::neutral;
    return bidi_class::ltr;
}

// Brackets and quotes the browser would draw mirrored in right-to-left
// text: the web font maps each to the glyph printed for it, which the PDF
// had already mirrored.
bool is_mirrored(char32_t c) {
    switch (c) {
    case '(': case ')': case '[': case ']': case '{': case '}': case '<': case '>':
    case 0x00AB: case 0x00BB: case 0x2039: case 0x203A:
        return true;
    default:
        return false;
    }
}

// Each mirrored character of a right-to-left piece is isolated as
// left-to-right text (the writer's <bdi dir="ltr">): it keeps its place among
// its neighbours, and the browser draws the glyph its code point maps to.
// Markup rather than isolate controls (LRI ... PDI), so that copied and
// found text holds only the page's own characters.
void isolate_mirrored(std::vector<row_glyph>& text) {
    for (row_glyph& g : text)
        if (is_mirrored(g.ch)) g.isolated = true;
}

}  // namespace

bool is_rtl_letter(char32_t c) {
    // Hebrew, Arabic, Syriac, Arabic Supplement, Thaana, N'Ko, Samaritan,
    // Mandaic, Syriac Supplement, Arabic Extended-B and -A (the digits and
    // the Arabic comma excepted); the Hebrew and Arabic presentation forms;
    // the right-to-left scripts past the Basic Multilingual Plane.
    if (in_range(c, 0x0590, 0x08FF))
        return !is_number(c) && c != 0x060C && !in_range(c, 0x066A, 0x066C);
    if (c == 0x200F) return true;  // right-to-left mark
    return in_range(c, 0xFB1D, 0xFDFF) || in_range(c, 0xFE70, 0xFEFE) || in_range(c, 0x10800, 0x10FFF) ||
           in_range(c, 0x1E800, 0x1EFFF);
}

std::vector<int> rtl_paragraph_levels(const std::u32string& visual) {
    const size_t n = visual.size();
    std::vector<bidi_class> cls(n);
    for (size_t i = 0; i < n; ++i) cls[i] = class_of(visual[i]);
    // A single separator between two digits is part of the number; so are
    // terminators next to one. The others are neutral.
    for (size_t i = 1; i + 1 < n; ++i)
        if (cls[i] == bidi_class::separator && cls[i - 1] == bidi_class::number &&
            cls[i + 1] == bidi_class::number)
            cls[i] = bidi_class::number;
    for (size_t i = 0; i < n;) {
        size_t j = i;
        while (j < n && cls[j] == bidi_class::terminator) ++j;
        if (j > i && ((i > 0 && cls[i - 1] == bidi_class::number) ||
                      (j < n && cls[j] == bidi_class::number)))
            std::fill(cls.begin() + i, cls.begin() + j, bidi_class::number);
        i = std::max(j, i + 1);
    }
    for (bidi_class& c : cls)
        if (c == bidi_class::separator || c == bidi_class::terminator) c = bidi_class::neutral;

    std::vector<int> levels(n, 1);
    for (size_t i = 0; i < n; ++i)
        if (cls[i] == bidi_class::ltr || cls[i] == bidi_class::number) levels[i] = 2;
    // Neutrals go left to right only between two left-to-right letters; a
    // number counts as right-to-left here, and so do the line's ends.
    for (size_t i = 0; i < n;) {
        if (cls[i] != bidi_class::neutral) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < n && cls[j] == bidi_class::neutral) ++j;
        const bool ltr_before = i > 0 && cls[i - 1] == bidi_class::ltr;
        const bool ltr_after = j < n && cls[j] == bidi_class::ltr;
        std::fill(levels.begin() + i, levels.begin() + j, ltr_before && ltr_after ? 2 : 1);
        i = j;
    }
    return levels;
}

std::vector<size_t> logical_from_visual(const std::vector<int>& levels) {
    // The browser reverses the left-to-right runs, then the whole line; the
    // same two steps in the other order undo it.
    const size_t n = levels.size();
    std::vector<size_t> order(n);
    for (size_t k = 0; k < n; ++k) order[k] = n - 1 - k;
    for (size_t k = 0; k < n;) {
        if (levels[order[k]] < 2) {
            ++k;
            continue;
        }
        size_t e = k;
        while (e < n && levels[order[e]] >= 2) ++e;
        std::reverse(order.begin() + k, order.begin() + e);
        k = e;
    }
    return order;
}

namespace {

// Whether the part holds right-to-left text to reorder: every part of every
// page asks, and nearly all answer no without a copy of their text.
bool needs_reordering(const row_part& part) {
    bool rtl = false;
    for (const row_span& s : part.spans) {
        if (s.list_item) return false;
        rtl = rtl || std::any_of(s.text.begin(), s.text.end(),
                                 [](const row_glyph& g) { return is_rtl_letter(g.ch); });
    }
    return rtl;
}

}  // namespace

bool put_in_logical_order(row_part& part) {
    if (!needs_reordering(part)) return false;
    std::u32string visual;
    for (const row_span& s : part.spans)
        for (const row_glyph& g : s.text) visual += g.ch;
    const std::vector<int> levels = rtl_paragraph_levels(visual);

    // Pieces: a span's characters of one level, each opening the tags that
    // were in force for it, and knowing the run of word-spacing it was in.
    struct piece {
        row_span span;
        int level = 1;
        size_t run = 0;  // 0: the part's own word-spacing
    };
    std::vector<piece> pieces;
    std::vector<std::optional<double>> run_spacing{part.word_spacing};
    const row_span* tags = nullptr;  // the span whose tags are open
    size_t at = 0;
    for (const row_span& s : part.spans) {
        if (s.run_spacing) run_spacing.push_back(s.run_spacing);
        if (s.opens || !tags) tags = &s;
        for (size_t k = 0; k < s.text.size(); ++k, ++at) {
            if (k == 0 || levels[at] != levels[at - 1]) {
                piece p{*tags, levels[at], run_spacing.size() - 1};
                p.span.word = s.word;
                p.span.text.clear();
                p.span.opens = true;
                p.span.run_spacing.reset();
                pieces.push_back(std::move(p));
            }
            pieces.back().span.text.push_back(s.text[k]);
        }
    }
    std::vector<int> piece_levels;
    for (piece& p : pieces) {
        if (p.level == 1) {
            std::reverse(p.span.text.begin(), p.span.text.end());
            isolate_mirrored(p.span.text);
        }
        piece_levels.push_back(p.level);
    }

    std::vector<row_span> spans;
    size_t run = 0;
    for (size_t k : logical_from_visual(piece_levels)) {
        piece& p = pieces[k];
        if (p.run != run) {
            p.span.run_spacing = run_spacing[p.run].value_or(0);
            run = p.run;
        }
        spans.push_back(std::move(p.span));
    }
    part.spans = std::move(spans);
    return true;
}
