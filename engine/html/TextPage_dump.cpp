// Styled HTML for the rows of a page: one positioned div per row, one span
// with the row's base style, nested spans for words that differ from it,
// anchors for URI links, list items for bullets, sub/sup and underline tags.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include <GfxFont.h>
#include <Link.h>

#include "html/TextPage.h"
#include "html/html_escape.h"
#include "fonts/pdf_width_getter.h"
#include "html/text_scale.h"
#include "tk/tk_bounded.h"
#include "tk/tk_trace.h"

#include "pdfr/pdf_uline_processor.h"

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
    case 0x0001:
    case 0x0002:
    case 0x0003:
    case 0x0004:
    case 0x0080:
    case 0x0095:
    case 0x0096:
    case 0x00A5:
    case 0x00B7:
    case 0x00D8:
    case 0x2022:
        return true;
    default:
        return false;
    }
}

// The next word of row R after w, or null at the row's end.
TextWord* next_in_row(const TextRow* r, const TextWord* w) {
    return w == r->lastWord ? nullptr : w->nextWord;
}

// Walks a row's words alongside its text. The row text holds the words'
// characters in order, spaces between, with each character's right edge in
// `edges` (x, or y for a vertical row); a character whose edge lies past the
// current word's end belongs to a later word.
class row_word_cursor {
public:
    explicit row_word_cursor(const TextRow* row) : row_(row), word_(row->words) {}
    TextWord* word() const { return word_; }
    TextWord* next() const { return next_in_row(row_, word_); }
    void advance() { word_ = next(); }
    // Whether a character whose right edge is `edge` lies past the word.
    bool past_word(double edge) const {
        if (word_->isHorizontal()) return edge > word_->xMax;
        return (word_->yMax > word_->yMin && edge > word_->yMax) ||
               (word_->yMax < word_->yMin && edge < word_->yMax);
    }

private:
    const TextRow* row_;
    TextWord* word_;
};

bool is_underline(double x, double y) { return pdf_uline_processor::instance().is_underline(x, y); }

void put(FILE* f, const std::string& s) { std::fwrite(s.data(), 1, s.size(), f); }

// The font size the HTML gives a word, as the browser reads it back: the
// shown size in page pixels, to the one decimal written.
double written_size(double shown, double px) { return std::round(shown * px * 10) / 10; }

// What the browser lays out for one row: the characters as written, each in
// the font of the word whose tags are open, with spaces collapsed as HTML
// collapses them. Gives the row's natural width and its spaces, the two
// numbers that fix its word-spacing.
class row_layout {
public:
    row_layout(const TagWord& base, double px) : base_(base), px_(px) {}

    // The characters that follow are word w's.
    void start_word(const TextWord* w) { runs_.push_back({w, {}}); }
    // A new line box starts: nothing laid out yet.
    void restart() {
        runs_.clear();
        after_space_ = true;
        lead_ = 0;
    }
    // Page pixels the line box takes before the first character.
    void set_lead(double lead) { lead_ = lead; }

    void add(char32_t ch) {
        if (runs_.empty() || ch < 0x20) return;  // control bytes show nothing
        const bool space = ch == U' ';
        if (space && after_space_) return;  // collapsed: at the line start or after a space
        after_space_ = space;
        runs_.back().text += ch;
    }

    // Page pixels from the row's left to the end of its last visible
    // character, and the number of spaces before that end.
    void measure(double& width, int& spaces) const {
        pdf_width_getter& g = pdf_width_getter::instance();
        width = lead_;
        spaces = 0;
        double pending = 0;  // trailing spaces count only when text follows
        int pending_spaces = 0;
        for (const run& r : runs_) {
            if (r.text.empty()) continue;
            g.set_font(r.word->family, static_cast<float>(size_of(r.word)), r.word->bold,
                       r.word->italic);
            const size_t end = r.text.find_last_not_of(U' ');
            const size_t trailing =
                end == std::u32string::npos ? r.text.size() : r.text.size() - end - 1;
            const int inner =
                static_cast<int>(std::count(r.text.begin(), r.text.end(), U' ') - trailing);
            if (end != std::u32string::npos) {
                width += pending + g.get_width(r.text.substr(0, end + 1));
                spaces += pending_spaces + inner;
                pending = 0;
                pending_spaces = 0;
            }
            if (trailing > 0) {
                pending += g.get_width(std::u32string(trailing, U' '));
                pending_spaces += static_cast<int>(trailing);
            }
        }
    }

    // Each word with visible characters, where the browser lays it out with
    // no word-spacing (its page place left for the caller).
    std::vector<laid_out_word> places() const {
        pdf_width_getter& g = pdf_width_getter::instance();
        std::vector<laid_out_word> got;
        double x = lead_;
        int spaces = 0;
        for (const run& r : runs_) {
            if (r.text.empty()) continue;
            g.set_font(r.word->family, static_cast<float>(size_of(r.word)), r.word->bold,
                       r.word->italic);
            const size_t first = r.text.find_first_not_of(U' ');
            if (first == std::u32string::npos) {
                x += g.get_width(r.text);
                spaces += static_cast<int>(r.text.size());
                continue;
            }
            const size_t last = r.text.find_last_not_of(U' ');
            const std::u32string core = r.text.substr(first, last - first + 1);
            x += g.get_width(r.text.substr(0, first));
            spaces += static_cast<int>(first);
            laid_out_word p{r.word->xMin, r.word->xMax, x, 0, spaces, 0};
            x += g.get_width(core);
            spaces += static_cast<int>(std::count(core.begin(), core.end(), U' '));
            p.end = x;
            p.spaces_to_end = spaces;
            got.push_back(p);
            const size_t trailing = r.text.size() - last - 1;
            if (trailing > 0) {
                x += g.get_width(std::u32string(trailing, U' '));
                spaces += static_cast<int>(trailing);
            }
        }
        return got;
    }
    // The words whose runs places() reports, in the same order.
    std::vector<const TextWord*> placed_words() const {
        std::vector<const TextWord*> got;
        for (const run& r : runs_)
            if (r.text.find_first_not_of(U' ') != std::u32string::npos) got.push_back(r.word);
        return got;
    }

    // The size word w shows in: its own when its tags name one, else the
    // row's; raised and lowered words are smaller, as the browser sets them.
    double size_of(const TextWord* w) const {
        const double z = shown_size(w);
        double size = written_size(std::fabs(base_.size - z) > 0.1 ? z : base_.size, px_);
        if (w->superscript || w->subscript) size /= 1.2;
        return size;
    }

private:
    struct run {
        const TextWord* word;
        std::u32string text;
    };
    const TagWord& base_;
    double px_;
    std::vector<run> runs_;
    bool after_space_ = true;
    double lead_ = 0;
};

// The measurer, set to the row's base font at the size the HTML writes.
pdf_width_getter& base_font(const TagWord& base, double px) {
    pdf_width_getter& g = pdf_width_getter::instance();
    g.set_font(base.family, static_cast<float>(written_size(base.size, px)), base.bold,
               base.italic);
    return g;
}

// The width of the list marker in front of a bullet row's text: in the
// row's base font, where the list item sits.
double list_marker_lead(const TagWord& base, double px) {
    return base_font(base, px).list_marker_width();
}

// Page pixels from the top of the row's line box to its baseline in the
// browser: the deepest of its words' fonts (raised and lowered words left out,
// unless there are no others).
int row_baseline_offset(const TextRow* r, const row_layout& layout) {
    pdf_width_getter& g = pdf_width_getter::instance();
    int offset = 0;
    bool any = false;
    for (int pass = 0; pass < 2 && !any; ++pass)
        for (const TextWord* w = r->words; w; w = next_in_row(r, w)) {
            if (pass == 0 && (w->superscript || w->subscript)) continue;
            g.set_font(w->family, static_cast<float>(layout.size_of(w)), w->bold, w->italic);
            offset = std::max(offset, g.baseline_offset());
            any = true;
        }
    return offset;
}

// The device y of the row's baseline: that of its first word on the line
// (not a raised or lowered one).
double row_baseline(const TextRow* r) {
    for (const TextWord* w = r->words; w; w = next_in_row(r, w))
        if (!w->superscript && !w->subscript) return w->baseline;
    return r->baseline;
}

// Whether the gap from word a to the next word b on the same row is wider
// than any space between words: a gutter between two columns, or a tab
// stop. Justified text spreads its spaces far less than an em.
bool crosses_gutter(const TextWord* a, const TextWord* b) {
    if (!a->isHorizontal() || !b->isHorizontal()) return false;
    const double em = std::max(a->fontSize, b->fontSize);
    return em > 0 && b->xMin - a->xMax > em;
}

// The style part that makes the part's last visible character end at
// `right`, its right edge on the page, spread over the row's spaces; empty when the
// natural width is within half a pixel or there is no space to spread over.
std::string row_word_spacing(double right, int left, const row_layout& layout) {
    double width = 0;
    int spaces = 0;
    layout.measure(width, spaces);
    const double miss = right - left - width;
    if (spaces == 0 || std::fabs(miss) <= 0.5) return {};
    char buf[64];
    std::snprintf(buf, sizeof buf, "; word-spacing:%.2fpx", miss / spaces);
    return buf;
}

// Page pixels a word's left edge may land from its printed place before its
// row part gets a further run of its own word-spacing. One spacing per part
// is uniform, while justified text set in another font than the substitute
// spreads its words unevenly.
constexpr double max_word_drift = 2.0;
// A run's spacing never takes more than this share of a space away: where
// the substitute font's words are wider than the printed ones, words stay
// apart rather than land exactly.
constexpr double kept_space_share = 0.5;

// Page pixels of a space in the row's base font, as the browser shows it.
double base_space_width(const TagWord& base, double px) {
    return base_font(base, px).get_width(std::u32string(U" "));
}

// The runs of their own word-spacing a row's parts need: the spacing of each
// split part's outer span (its first run), and the words that start a further
// run with theirs.
struct row_spacing_plan {
    std::unordered_map<int, std::string> part_spacing;
    std::unordered_map<const TextWord*, double> run_starts;

    bool empty() const { return part_spacing.empty() && run_starts.empty(); }

    bool spacing_of_part(int part, std::string& spacing) const {
        const auto it = part_spacing.find(part);
        if (it == part_spacing.end()) return false;
        spacing = it->second;
        return true;
    }

    // Plans part number `part`, laid out in `layout` from page pixel `left`
    // to `right`; a part that the usual spacing (ending it in place) keeps
    // in place is left as it is.
    void note_part(int part, const row_layout& layout, int left, double right, double space_width) {
        const std::vector<laid_out_word> places = layout.places();
        const std::vector<spacing_segment> runs = plan_spacing_segments(
            places, left, right, max_word_drift, -kept_space_share * space_width);
        if (runs.empty()) return;
        const std::vector<const TextWord*> words = layout.placed_words();
        char buf[64];
        std::snprintf(buf, sizeof buf, "; word-spacing:%.2fpx", runs[0].word_spacing);
        part_spacing[part] = std::strcmp(buf, "; word-spacing:0.00px") == 0 ? "" : buf;
        for (size_t k = 1; k < runs.size(); ++k)
            run_starts[words[runs[k].first]] = runs[k].word_spacing;
    }
};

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
    std::vector<std::u32string> texts;  // the words' characters as code points
    for (const TextWord* w = r->words; w; w = next_in_row(r, w))
        texts.emplace_back(w->chars.begin(), w->chars.begin() + std::max(w->length, 0));
    size_t k = 0;
    for (const TextWord* w = r->words; w; w = next_in_row(r, w), ++k) {
        font_row_word rw;
        rw.family = &w->family;
        rw.font_size = w->fontSize;
        rw.bold = w->bold;
        rw.italic = w->italic;
        rw.chars = texts[k].data();
        rw.length = w->length;
        rw.x_min = w->xMin;
        rw.x_max = w->xMax;
        rw.gap_after = w->gapAfter;
        rw.space_ratio = w->spaceRatio;
        words.push_back(rw);
    }
    double width = font_row_width(r->length, words);
    // A Type 3 font's size is a guess from its glyph widths, and its glyphs
    // (pictures, flags, symbols) are seldom what the substitute font draws:
    // such a word counts with its printed width, so that it cannot shrink or
    // grow the sizes of the row and of the rows after it.
    k = 0;
    for (const TextWord* w = r->words; w; w = next_in_row(r, w), ++k) {
        const bool type3 = w->font && w->font->pdfFont && w->font->pdfFont->getType() == fontType3;
        if (!type3) continue;
        const font_row_word& rw = words[k];
        width += (rw.x_max - rw.x_min) -
                 font_word_width(*rw.family, rw.font_size, rw.bold, rw.italic, rw.chars, rw.length);
    }
    return width;
}

//------------------------------------------------------------------------
// Word-spacing runs

namespace {

// How far words first..last of a part land from their printed places with
// word-spacing `ws` on that run, when the run's layout starts at page pixel
// `origin` at layout position `base` after `base_spaces` spaces: the largest
// miss of a word's left edge, or of the last word's right edge.
double run_drift(const std::vector<laid_out_word>& words, size_t first, size_t last, double origin,
                 double base, int base_spaces, double ws) {
    auto at = [&](double pos, int spaces) {
        return origin + pos - base + ws * (spaces - base_spaces);
    };
    double drift =
        std::fabs(at(words[last].end, words[last].spaces_to_end) - words[last].page_right);
    for (size_t k = first; k <= last; ++k)
        drift = std::max(
            drift, std::fabs(at(words[k].start, words[k].spaces_to_start) - words[k].page_left));
    return drift;
}

// The word-spacing that keeps run first..last closest to its printed places
// (the least largest miss; the misses are convex in the spacing), searched
// from `min_spacing` to 50 pixels a space.
double best_run_spacing(const std::vector<laid_out_word>& words, size_t first, size_t last,
                        double origin, double base, int base_spaces, double min_spacing) {
    if (words[last].spaces_to_end == base_spaces) return 0;  // no space for a spacing to act on
    double lo = std::min(min_spacing, 50.0), hi = 50;
    for (int step = 0; step < 60; ++step) {
        const double a = lo + (hi - lo) / 3, b = hi - (hi - lo) / 3;
        if (run_drift(words, first, last, origin, base, base_spaces, a) <
            run_drift(words, first, last, origin, base, base_spaces, b))
            hi = b;
        else
            lo = a;
    }
    return (lo + hi) / 2;
}

}  // namespace

std::vector<spacing_segment> plan_spacing_segments(const std::vector<laid_out_word>& words,
                                                   double left, double right, double max_drift,
                                                   double min_spacing) {
    // A run longer than this is cut where it may be: keeps a pathological
    // row of thousands of words from costing the cube of its length.
    constexpr size_t longest_run = 64;
    const size_t n = words.size();
    if (n == 0) return {};
    // One spacing that ends the part where it ends on the page, when that
    // keeps every word in place.
    const int spaces = words[n - 1].spaces_to_end;
    const double fit = spaces > 0 ? (right - left - words[n - 1].end) / spaces : 0;
    std::vector<laid_out_word> placed = words;
    placed[n - 1].page_right = right;
    if (run_drift(placed, 0, n - 1, left, 0, 0, fit) <= max_drift) return {};

    // Else runs, each as long as its best spacing keeps its words in place,
    // each laid out from where the run before really ends.
    std::vector<spacing_segment> plan;
    double origin = left, base = 0;
    int base_spaces = 0;
    size_t i = 0;
    while (i < n) {
        size_t last = i;
        double spacing = best_run_spacing(placed, i, i, origin, base, base_spaces, min_spacing);
        for (size_t j = i + 1; j < n; ++j) {
            const double ws =
                best_run_spacing(placed, i, j, origin, base, base_spaces, min_spacing);
            const bool can_break = words[j].spaces_to_start > words[j - 1].spaces_to_end;
            if (can_break && (run_drift(placed, i, j, origin, base, base_spaces, ws) > max_drift ||
                              j - i >= longest_run))
                break;
            last = j;
            spacing = ws;
        }
        plan.push_back({i, spacing});
        origin += placed[last].end - base + spacing * (placed[last].spaces_to_end - base_spaces);
        base = placed[last].end;
        base_spaces = placed[last].spaces_to_end;
        i = last + 1;
    }
    return plan;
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

void TextPage::dump(FILE* page, int page_top) {
    tk_trace(2, "TextPage::dump()");
    text_scale_factor = 1.0;
    page_writer out(page);
    const double px = pdf_width_getter::instance().get_pixelsX();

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
        const bool outer = first->isHorizontal() && !b.empty();
        const int top =
            first->isHorizontal()
                // The baseline lands where the browser puts it
                // under a line box starting at the row's top.
                ? tk_trunc_px(std::round(row_baseline(row) -
                                         row_baseline_offset(row, row_layout(base, px)))) +
                      page_top
                : 0;

        // Writes the row into `to`. With `plan`, parts and words it names get
        // the spacing it gives; with `planned`, the runs each part needs are
        // noted there.
        auto write_row = [&](FILE* to, const row_spacing_plan* plan, row_spacing_plan* planned) {
            bool bullet = false;
            row_layout layout(base, px);
            layout.start_word(first);
            // A row is written as one part, or as several where it crosses a
            // gap wider than any space (two columns joined by line building):
            // each part is a div at its own left. A part's text goes to memory
            // first, since its start tags carry the word-spacing that the
            // characters written decide.
            char* text_buf = nullptr;
            size_t text_len = 0;
            FILE* f = to;
            int left = tk_trunc_px(row->xMin);
            double right = row->xMax;
            int part = 0;
            bool run_open = false;  // a span with a run's own word-spacing
            auto start_tags = [&](FILE* dest, const std::string& spacing) {
                std::fprintf(dest, "<div class=\"pos\" id=\"_%d:%d\" style=\"top:%d;left:%d\">\n",
                             left, top, top, left);
                if (outer) put(dest, "<span " + b + spacing + "\">\n");
            };
            auto start_part = [&]() {
                FILE* mem = open_memstream(&text_buf, &text_len);
                f = mem ? mem : to;
                out.f = f;
                if (!mem && first->isHorizontal()) start_tags(to, "");
            };
            auto end_part = [&]() {
                out.close_tags();
                // An anchor ends with its part; the next word opens it again
                // when the link goes on there.
                out.close_anchor();
                if (run_open) std::fputs("</span>", f);
                run_open = false;
                if (outer) std::fputs("</span>\n", f);
                std::fputs("</div>\n", f);
                if (planned && outer)
                    planned->note_part(part, layout, left, right, base_space_width(base, px));
                if (f != to) {
                    std::fclose(f);
                    if (first->isHorizontal()) {
                        // A part planned just now keeps its planned spacing
                        // unmeasured: the row is written again with it.
                        const row_spacing_plan* known = plan ? plan : planned;
                        std::string spacing;
                        if (outer && !(known && known->spacing_of_part(part, spacing)))
                            spacing = row_word_spacing(right, left, layout);
                        start_tags(to, spacing);
                    }
                    std::fwrite(text_buf, 1, text_len, to);
                    std::free(text_buf);
                    text_buf = nullptr;
                }
                f = out.f = to;
                ++part;
            };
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
            // Starts a run of its own word-spacing at word w when the plan
            // says so; anchors do not cross the run's span.
            auto start_run = [&](const TextWord* w) {
                if (!plan) return;
                const auto it = plan->run_starts.find(w);
                if (it == plan->run_starts.end()) return;
                out.close_anchor();
                if (run_open) std::fputs("</span>", f);
                std::fprintf(f, "<span style=\"word-spacing:%.2fpx\">", it->second);
                run_open = true;
            };
            start_part();
            if (first->isHorizontal()) open_word(first);
            auto emit = [&](TextChar ch) {
                dumpChar(f, ch);
                layout.add(ch);
            };
            if (row->length > 0 && is_bullet(row->chars[0]) && first->isHorizontal()) {
                std::fputs("<li type=\"square\">", f);
                bullet = true;
                // The browser's square marker takes the bullet's place.
                layout.set_lead(list_marker_lead(base, px));
            }

            row_word_cursor words(row);
            for (int i = bullet ? 1 : 0; i < row->length; ++i) {
                const double edge = row->edges[i];
                if (words.past_word(edge)) {
                    TextWord* next = words.next();
                    if (!next) {
                        // Characters past the last word: write this one and stop.
                        if (!(bullet && row->chars[i] == 0x0002)) emit(row->chars[i]);
                        break;
                    }
                    if (crosses_gutter(words.word(), next)) {
                        right = words.word()->xMax;
                        end_part();
                        left = tk_trunc_px(next->xMin);
                        right = row->xMax;
                        layout.restart();
                        start_part();
                    }
                    words.advance();
                    out.close_tags();
                    start_run(next);
                    layout.start_word(next);
                    // Spaces are the row text's own (spaceBetween): none is
                    // added where the words touch on the page.
                    open_word(next);
                }
                const bool u = !out.anchor_open && is_underline(edge - 0.5, row->baseline) &&
                               words.word()->isHorizontal();
                if (u) std::fputs("<U>", f);
                if (!(bullet && row->chars[i] == 0x0002)) {
                    emit(row->chars[i]);
                    bullet = false;
                }
                if (u) std::fputs("</U>", f);
            }
            end_part();
        };

        // The row is written once into memory, noting where its words land;
        // only a row that needs runs of their own spacing is written again.
        char* scratch_buf = nullptr;
        size_t scratch_len = 0;
        FILE* scratch = open_memstream(&scratch_buf, &scratch_len);
        if (!scratch) {
            write_row(page, nullptr, nullptr);
            continue;
        }
        row_spacing_plan plan;
        write_row(scratch, nullptr, &plan);
        std::fclose(scratch);
        if (plan.empty())
            std::fwrite(scratch_buf, 1, scratch_len, page);
        else
            write_row(page, &plan, nullptr);
        std::free(scratch_buf);
        out.f = page;
    }
}
