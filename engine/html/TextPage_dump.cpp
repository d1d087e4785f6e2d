// Styled HTML for the rows of a page: one positioned div per row, one span
// with the row's base style, nested spans for words that differ from it,
// anchors for URI links, list items for bullets, sub/sup and underline tags.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <Link.h>

#include "HtmOutputDev.h"
#include "TextPage.h"
#include "html_escape.h"
#include "pdf_width_getter.h"
#include "text_scale.h"
#include "tk_trace.h"

#include "pdf_uline_processor.h"

double text_scale_factor = 1.0;

namespace {

std::string format(const char* fmt, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

std::string format_colour(int c) {
    char buf[32];
    std::snprintf(buf, sizeof buf, " color:#%06x", c);
    return buf;
}

int word_colour(const TextWord* w) {
    const int rr = static_cast<int>(w->color.r * 255);
    const int gg = static_cast<int>(w->color.g * 255);
    const int bb = static_cast<int>(w->color.b * 255);
    return ((rr * 256) + gg) * 256 + bb;
}

double shown_size(const TextWord* w) { return w->effectiveSize() * w->heightFactor; }

bool is_bullet(TextChar ch) {
    switch (ch) {
    case 0x0001: case 0x0002: case 0x0003: case 0x0004: case 0x0080: case 0x0095:
    case 0x0096: case 0x00A5: case 0x00B7: case 0x00D8: case 0x2022:
        return true;
    default:
        return false;
    }
}

// The next word of row R after w, or null at the row's end.
TextWord* next_in_row(const TextRow* r, const TextWord* w) {
    return w == r->lastWord ? nullptr : w->nextWord;
}

bool is_underline(double x, double y) {
    return pdf_uline_processor::instance().is_underline(x, y);
}

void put(FILE* f, const std::string& s) { std::fwrite(s.data(), 1, s.size(), f); }

// Writing state of one page.
struct page_writer {
    explicit page_writer(FILE* file) : f(file) {}

    FILE* f;
    bool anchor_open = false;
    size_t anchor_depth = 0;  // closing tags already pushed when the anchor opened
    std::vector<const char*> closing;

    // Closes the word's tags, innermost first. An anchor opened inside one of
    // them is closed before it, so the markup stays well nested: a browser
    // repairs crossed tags by moving text out of its styled span.
    void close_tags() {
        while (!closing.empty()) {
            if (closing.size() <= anchor_depth) close_anchor();
            std::fputs(closing.back(), f);
            closing.pop_back();
        }
    }

    void close_anchor() {
        if (anchor_open) {
            std::fputs("</a>", f);
            anchor_open = false;
        }
    }

    // Opens an anchor for a word with a URI link, closes an open one at the
    // first word without. A URI that could run script gets no anchor.
    void link(const TextWord* w) {
        const LinkAction* a = w->linkAction;
        if (a && a->getKind() == actionURI) {
            const std::string& uri = static_cast<const LinkURI*>(a)->getURI();
            if (html_uri_is_safe(uri)) {
                if (!anchor_open && !uri.empty()) {
                    put(f, "<a href=\"" + html_escape_attribute(uri) + "\">");
                    anchor_open = true;
                    anchor_depth = closing.size();
                }
                return;
            }
        }
        close_anchor();
    }
};

}  // namespace

//------------------------------------------------------------------------
// TagWord

TagWord::TagWord(const TextWord* w, int c)
    : color(c), family(w->family), bold(w->bold), italic(w->italic), size(shown_size(w)) {}

const std::string& TagWord::getTagWord(const TextWord* w, int c) {
    const double px = pdf_width_getter::instance().get_pixelsX();
    std::string parts;
    bool sep = false;
    auto add_part = [&](const char* p) {
        if (sep)
            parts += ";";
        else
            sep = true;
        parts += p;
    };

    // What the tag shows besides the bold and italic parts: the base style
    // names its family (if any), size (if any) and colour; a word names those
    // that differ from the base.
    double z;
    bool show_size;
    const std::string* new_family;
    bool show_colour;
    if (!w) {
        if (bold) add_part("font-weight:bold");
        if (italic) add_part("font-style:italic");
        z = size;
        show_size = size != 0;
        new_family = family.empty() ? nullptr : &family;
        show_colour = true;
        c = color;
    } else {
        z = shown_size(w);
        show_size = std::fabs(size - z) > 0.1;
        if (bold && !w->bold) add_part("font-weight:normal");
        if (!bold && w->bold) add_part("font-weight:bold");
        if (italic && !w->italic) add_part("font-style:normal");
        if (!italic && w->italic) add_part("font-style:italic");
        new_family = w->family != family ? &w->family : nullptr;
        show_colour = c != color;
        if (!sep && !new_family && !show_colour && !show_size) {
            tag.clear();
            return tag;
        }
    }
    tag = show_size ? format("id=\"_%.1f\" style=\"", z * px) : std::string("style=\"");
    tag += parts;
    if (new_family) {
        if (sep) tag += ";";
        tag += " font-family:" + *new_family;
        sep = true;
    }
    if (show_size) {
        if (sep) tag += ";";
        tag += format(" font-size:%.1fpx", z * px);
        sep = true;
    }
    if (show_colour) {
        if (sep) tag += ";";
        tag += format_colour(c);
    }
    return tag;
}

//------------------------------------------------------------------------
// Row scale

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

double estimated_row_width(const TextRow* r) {
    std::vector<font_row_word> words;
    for (const TextWord* w = r->words; w; w = next_in_row(r, w)) {
        font_row_word rw;
        rw.family = &w->family;
        rw.font_size = w->fontSize;
        rw.bold = w->bold;
        rw.italic = w->italic;
        rw.chars = w->chars.data();
        rw.length = w->length;
        rw.x_min = w->xMin;
        rw.x_max = w->xMax;
        rw.gap_after = w->gapAfter;
        rw.space_ratio = w->spaceRatio;
        words.push_back(rw);
    }
    return font_row_width(r->length, words);
}

//------------------------------------------------------------------------
// TextPage output

void TextPage::dumpChar(FILE* f, TextChar ch) {
    if (ch >= 128) {
        // A reference to a surrogate or past U+10FFFF is a parse error that
        // browsers show as U+FFFD; write that directly.
        if ((ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF) ch = 0xFFFD;
        std::fprintf(f, "&#%u;", static_cast<unsigned>(ch));
    } else if (ch == '<') {
        std::fputs("&lt;", f);
    } else if (ch == '>') {
        std::fputs("&gt;", f);
    } else if (ch == '&') {
        // Written bare, a PDF's "&lt;" would show as "<".
        std::fputs("&amp;", f);
    } else {
        std::fputc(ch, f);
    }
}

void TextPage::dump(FILE* f) {
    tk_trace(2, "TextPage::dump()");
    text_scale_factor = 1.0;
    page_writer out(f);
    const double px = pdf_width_getter::instance().get_pixelsX();
    const int page_top = HtmOutputDev::exists() ? HtmOutputDev::instance().page_top() : 0;

    for (TextRow* row = rows; row; row = row->outputNext) {
        TextWord* first = row->words;
        if (!first) continue;

        const double estimate = estimated_row_width(row) * px;
        text_scale_factor =
            text_scale_for_row(text_scale_factor, row->xMax - row->xMin, estimate, row->length);

        // The row's base style is that of its first word on the baseline; a
        // raised or lowered word before it (a footnote mark) gets its own tags.
        const TextWord* base_word = first;
        while (base_word && (base_word->superscript || base_word->subscript))
            base_word = next_in_row(row, base_word);
        if (!base_word) base_word = first;
        TagWord base(base_word, word_colour(base_word));
        const std::string b = base.getTagWord(nullptr, base.color);
        bool bullet = false;
        bool outer = false;

        // Opens word w's tags: its style differences, its link, sub or sup.
        auto open_word = [&](const TextWord* w) {
            const std::string& g = base.getTagWord(w, word_colour(w));
            if (!g.empty()) {
                put(f, "<span " + g + "\">");
                out.closing.push_back("</span>");
            }
            out.link(w);
            if (w->subscript) {
                std::fputs("<sub>", f);
                out.closing.push_back("</sub>");
            }
            if (w->superscript) {
                std::fputs("<sup>", f);
                out.closing.push_back("</sup>");
            }
        };
        if (first->isHorizontal()) {
            const int left = static_cast<int>(row->xMin);
            const int top = static_cast<int>(row->yMin) + page_top - 2;
            std::fprintf(f, "<div class=\"pos\" id=\"_%d:%d\" style=\"top:%d;left:%d\">\n", left,
                         top, top, left);
            if (!b.empty()) {
                put(f, "<span " + b + "\">\n");
                outer = true;
            }
            open_word(first);
        }
        if (row->length > 0 && is_bullet(row->chars[0]) && first->isHorizontal()) {
            std::fputs("<li type=\"square\">", f);
            bullet = true;
        }

        TextWord* cur = first;
        for (int i = bullet ? 1 : 0; i < row->length; ++i) {
            const double edge = row->edges[i];
            bool left_behind;
            if (cur->isHorizontal())
                left_behind = edge > cur->xMax;
            else
                left_behind = (cur->yMax > cur->yMin && edge > cur->yMax) ||
                              (cur->yMax < cur->yMin && edge < cur->yMax);
            if (left_behind) {
                TextWord* next = next_in_row(row, cur);
                if (!next) {
                    // Characters past the last word: write this one and stop.
                    if (!(bullet && row->chars[i] == 0x0002)) dumpChar(f, row->chars[i]);
                    break;
                }
                cur = next;
                out.close_tags();
                // Spaces are the row text's own (spaceBetween): none is
                // added where the words touch on the page.
                open_word(cur);
            }
            const bool u = !out.anchor_open && is_underline(edge - 0.5, row->baseline) &&
                           cur->isHorizontal();
            if (u) std::fputs("<U>", f);
            if (!(bullet && row->chars[i] == 0x0002)) {
                dumpChar(f, row->chars[i]);
                bullet = false;
            }
            if (u) std::fputs("</U>", f);
        }
        out.close_tags();
        // An anchor ends with its row; the next row's first word opens it
        // again when the link goes on there.
        out.close_anchor();
        if (outer) std::fputs("</span>\n", f);
        std::fputs("</div>\n", f);
    }
}
