// Writing a modelled row, and TextPage's output. See row_writer.h.
#include "html/row_writer.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fonts/pdf_width_getter.h"
#include "html/bidi_order.h"
#include "html/html_escape.h"
#include "html/text_scale.h"
#include "html/web_font_registry.h"
#include "html/zoom_ids.h"
#include "tk/tk_bounded.h"
#include "tk/tk_number_text.h"
#include "tk/tk_trace.h"

namespace {

void put(FILE* f, const std::string& s) { std::fwrite(s.data(), 1, s.size(), f); }

// The run's glyphs in their face and the word's colour (its characters
// before it are transparent), as their origins follow each other on the page.
void write_printed_glyphs(FILE* f, const TextWord::PrintedRun& run, int colour) {
    std::string tag = "<span class=\"printed\" aria-hidden=\"true\" style=\"font-family:" +
                      web_font_registry::family_name({run.webFont, run.webFace}) + ";color:#";
    tk_append_hex6(tag, static_cast<unsigned>(colour));
    put(f, tag + "\" data-glyphs=\"");
    for (char32_t point : run.points) TextPage::dumpChar(f, point);
    std::fputs("\"></span>", f);
}

// Writing state of one row: the tags open inside the current part.
class row_writer {
public:
    row_writer(FILE* f, const row_model& m, double px)
        : f_(f), m_(m), styles_(px, size_decimals(m.placement)) {}

    void write() {
        for (const row_part& part : m_.parts) write(part);
    }

    // A part ends with every tag it opened closed.
    void write(const row_part& part) {
        start_part(part);
        bool first = true;
        for (const row_span& s : part.spans) {
            // A word's tags close before the next word's open, or before a
            // run starts.
            if (!first && (s.opens || s.run_spacing)) close_tags();
            first = false;
            write_span(s);
        }
        end_part();
    }

private:
    void start_part(const row_part& part) {
        if (m_.column) return start_column(*m_.column);
        if (!m_.horizontal) return;
        const int left = tk_trunc_px(part.left);
        std::string div =
            "<div class=\"pos\" " + zoom_div_position_id(left, m_.top) +
            (part.rtl ? " dir=\"rtl\"" : "") + " style=\"top:";
        tk_append_int(div, m_.top);
        div += ";left:";
        if (m_.placement == row_placement::as_drawn) {
            tk_append_fixed(div, part.left, 2);
            div += "px";
        } else {
            tk_append_int(div, left);
        }
        div += "\">\n";
        put(f_, div);
        put(f_, styles_.row_span(m_.base, part.word_spacing));
    }

    // A vertical row's div: its column top to bottom, centred where the
    // glyphs stand, its line no wider than the outer span's.
    void start_column(const row_column& c) {
        std::string div = "<div class=\"pos\" " +
                          zoom_div_position_id(tk_trunc_px(c.left), tk_trunc_px(c.top)) +
                          " style=\"top:";
        tk_append_fixed(div, c.top, 2);
        div += "px;left:";
        tk_append_fixed(div, c.left, 2);
        div += "px;writing-mode:vertical-rl;line-height:0";
        if (c.upright) div += ";text-orientation:upright";
        if (c.upward) div += ";transform:rotate(180deg)";
        div += "\">\n";
        put(f_, div);
        put(f_, styles_.column_span(m_.base));
    }

    void end_part() {
        close_tags();
        // An anchor ends with its part; the next word opens it again when
        // the link goes on there.
        close_anchor();
        if (run_open_) std::fputs("</span>", f_);
        run_open_ = false;
        // A vertical row that is no column (upright pieces of a glyph
        // whose whole advance is not upright, with screen fonts) opened no
        // div and no row span. A row or column ends its line with a break:
        // a browser copies absolutely placed divs without one between them,
        // running the last word of a row into the first of the next; a
        // break at the end of a block draws nothing.
        std::fputs(m_.horizontal || m_.column ? "<br></span>\n</div>\n" : "\n", f_);
    }

    void write_span(const row_span& s) {
        if (s.run_spacing) start_run(*s.run_spacing);
        if (s.opens) open_word(s);
        if (s.list_item) std::fputs("<li type=\"square\">", f_);
        // A printed run's characters are transparent text taking no width,
        // its glyphs after them take the run's place.
        // (A run's characters cut from its start by a span boundary stay
        // transparent, its glyphs written once.)
        bool hidden = false;
        const TextWord::PrintedRun* run = nullptr;
        const auto end_run = [&] {
            if (!hidden) return;
            std::fputs("</span>", f_);
            if (run) write_printed_glyphs(f_, *run, s.style.colour);
            hidden = false;
            run = nullptr;
        };
        for (const row_glyph& g : s.text) {
            if (hidden && (!g.in_run || g.run)) end_run();
            if (g.in_run && !hidden) {
                std::string tag = "<span class=\"printed-text\"";
                if (g.run_letter_spacing != 0) {
                    tag += " style=\"letter-spacing:";
                    tk_append_fixed(tag, g.run_letter_spacing, 3);
                    tag += "em\"";
                }
                put(f_, tag + ">");
                hidden = true;
                run = g.run;
            }
            // Linked text is underlined by its anchor already.
            const bool u = g.underlined && !anchor_open_;
            if (u) std::fputs("<U>", f_);
            if (g.isolated) std::fputs("<bdi dir=\"ltr\">", f_);
            if (g.shown) TextPage::dumpChar(f_, g.ch);
            if (g.isolated) std::fputs("</bdi>", f_);
            if (u) std::fputs("</U>", f_);
        }
        end_run();
    }

    // Starts a run of its own word-spacing; anchors do not cross its span.
    void start_run(double spacing) {
        close_anchor();
        if (run_open_) std::fputs("</span>", f_);
        put(f_, styles_.run_span(spacing));
        run_open_ = true;
    }

    // Opens a word's tags: its style differences, its link, sub or sup.
    void open_word(const row_span& s) {
        const std::string tag = styles_.word_span(m_.base, s.style);
        if (!tag.empty()) {
            put(f_, tag);
            closing_.push_back("</span>");
        }
        link(s);
        if (s.subscript) {
            put(f_, styles_.shifted("sub", s.shift, s.em, s.pull_back));
            closing_.push_back("</sub>");
        }
        if (s.superscript) {
            // Marked both (line building may): one shift, in the inner tag.
            put(f_, styles_.shifted("sup", s.subscript ? 0 : s.shift, s.em,
                                    s.subscript ? 0 : s.pull_back));
            closing_.push_back("</sup>");
        }
    }

    // Opens an anchor for a span with a URI, closes an open one at the first
    // span without.
    void link(const row_span& s) {
        if (!s.uri) {
            close_anchor();
        } else if (!anchor_open_ && !s.uri->empty()) {
            put(f_, "<a href=\"" + html_escape_attribute(*s.uri) + "\">");
            anchor_open_ = true;
            anchor_depth_ = closing_.size();
        }
    }

    // Closes the word's tags, innermost first. An anchor opened inside one of
    // them is closed before it, so the markup stays well nested: a browser
    // repairs crossed tags by moving text out of its styled span.
    void close_tags() {
        while (!closing_.empty()) {
            if (closing_.size() <= anchor_depth_) close_anchor();
            std::fputs(closing_.back(), f_);
            closing_.pop_back();
        }
    }

    void close_anchor() {
        if (anchor_open_) {
            std::fputs("</a>", f_);
            anchor_open_ = false;
        }
    }

    FILE* f_;
    const row_model& m_;
    span_style_builder styles_;
    bool anchor_open_ = false;
    size_t anchor_depth_ = 0;  // closing tags already pushed when the anchor opened
    std::vector<const char*> closing_;
    bool run_open_ = false;  // a span with a run's own word-spacing
};

}  // namespace

const char* const printed_run_style =
    ".printed-text { display: inline-block; width: 0; white-space: pre; color: transparent }\n"
    ".printed { letter-spacing: 0; word-spacing: 0 }\n"
    ".printed::before { content: attr(data-glyphs) }\n";

void write_row(FILE* f, const row_model& m, double px) { row_writer(f, m, px).write(); }

void write_row_part(FILE* f, const row_model& m, size_t part, double px) {
    row_writer(f, m, px).write(m.parts.at(part));
}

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

double TextPage::dump(FILE* page, int page_top, std::string* text,
                      const std::function<const reading_word_finder&()>& pending_order) {
    tk_trace(2, "TextPage::dump()");
    const double px = pdf_width_getter::instance().get_pixelsX();
    // Each row takes the factor the row before it in layout order left (a
    // page starts at 1) and is modelled in that order, whatever order its
    // parts are written in: the order they are read in never changes their
    // look (only a row that reads apart is cut, below).
    // With web fonts the rows go where the page's rasterizer draws their
    // glyphs; screen fonts keep their whole-pixel places.
    const row_placement placement =
        webFonts ? row_placement::as_drawn : row_placement::whole_pixels;
    const auto box = [](const TextWord* w) {
        return piece_word{w->xMin, w->yMin, w->xMax, w->yMax, w->length};
    };
    // The row modelled at `scale`, the factor it leaves in `scale`.
    const auto model_at = [&](const TextRow* row, double& scale, const part_break& breaks) {
        if (!row->isHorizontal() && placement == row_placement::as_drawn) {
            // A column keeps its printed size and fits its length by its
            // letter-spacing; the rows around it keep their factor.
            return model_row(*row, 1.0, page_top, px, {}, placement, breaks);
        }
        const own_width_words own(*row, webFonts != nullptr);
        if (own.rest_in_web_fonts()) {
            // Its glyphs have their printed advances, or its words are
            // fitted one by one: the row fits at its own sizes.
            scale = 1.0;
        } else {
            const auto fitted = [&own](const TextWord* w) { return own.contains(w); };
            const double estimate = estimated_row_width(row, fitted) * px;
            scale = text_scale_for_row(scale, row->xMax - row->xMin, estimate, row->length);
        }
        return model_row(*row, scale, page_top, px, own, placement, breaks);
    };
    // With web fonts, right-to-left text is written in logical order; its
    // glyphs stay where they are.
    const auto in_logical_order = [&](row_model& m) {
        if (webFonts && m.horizontal)
            for (row_part& part : m.parts) part.rtl = put_in_logical_order(part);
    };
    const auto write_part = [&](const row_model& model, size_t part) {
        write_row_part(page, model, part, px);
        // The search text follows the parts in the order they are written.
        if (text) append_shown_text(model.parts[part], *text);
    };
    double scale = 1.0;
    if (!pending_order && readingWords.empty()) {
        // No reading order: the parts go in layout order, each row written
        // as soon as it is modelled (a page of many thousand rows never
        // holds all their models).
        for (const TextRow* row = rows; row; row = row->outputNext) {
            if (!row->words) continue;
            row_model model = model_at(row, scale, {});
            in_logical_order(model);
            for (size_t p = 0; p < model.parts.size(); ++p) write_part(model, p);
        }
        return scale;
    }
    // With a reading order, a row also splits where it reads apart: two
    // columns set close together, which line building joined. The rows are
    // modelled first as if nothing read apart, keeping the neighbours each
    // asked about (the order may still be being analysed); a row where one
    // pair of them does read apart is modelled again once the order is
    // known.
    struct asked_pair {
        size_t model;
        const TextWord *a, *b;
    };
    std::vector<asked_pair> asked;
    std::vector<const TextRow*> modelled;
    std::vector<double> scale_before;
    std::vector<row_model> models;
    const part_break ask = [&asked, &models](const TextWord* a, const TextWord* b) {
        asked.push_back({models.size(), a, b});
        return false;
    };
    for (const TextRow* row = rows; row; row = row->outputNext) {
        if (!row->words) continue;
        modelled.push_back(row);
        scale_before.push_back(scale);
        models.push_back(model_at(row, scale, ask));
    }
    std::unique_ptr<reading_word_finder> own_finder;
    if (!pending_order) own_finder = std::make_unique<reading_word_finder>(readingWords);
    const reading_word_finder& finder = pending_order ? pending_order() : *own_finder;
    const part_break apart = [&finder, &box](const TextWord* a, const TextWord* b) {
        return reads_apart(finder, box(a), box(b), std::max(a->fontSize, b->fontSize));
    };
    std::vector<char> again(models.size(), 0);
    if (!finder.words().empty())
        for (const asked_pair& q : asked)
            if (!again[q.model] && apart(q.a, q.b)) again[q.model] = 1;
    for (size_t m = 0; m < models.size(); ++m)
        if (again[m]) {
            double s = scale_before[m];
            models[m] = model_at(modelled[m], s, apart);
        }
    // Every part of every row, in layout order, and the words it shows.
    std::vector<std::pair<size_t, size_t>> parts;  // (model, part)
    std::vector<text_piece> pieces;
    for (size_t m = 0; m < models.size(); ++m)
        for (size_t p = 0; p < models[m].parts.size(); ++p) {
            parts.emplace_back(m, p);
            text_piece piece;
            const TextWord* last = nullptr;
            for (const row_span& s : models[m].parts[p].spans) {
                if (!s.word || s.word == last) continue;
                last = s.word;
                piece.push_back(box(s.word));
            }
            pieces.push_back(std::move(piece));
        }
    for (row_model& model : models) in_logical_order(model);
    for (size_t i : reading_order_of(pieces, finder))
        write_part(models[parts[i].first], parts[i].second);
    return scale;
}
