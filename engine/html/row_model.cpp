// Building a row's model: its parts and spans, its place, its word-spacing.
// See row_model.h.
#include "html/row_model.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <Link.h>

#include "html/html_escape.h"
#include "html/row_spacing.h"
#include "html/text_scale.h"
#include "pdfr/pdf_uline_processor.h"
#include "tk/tk_bounded.h"
#include "tk/tk_utf8.h"

namespace {

int word_colour(const TextWord* w) {
    const int rr = static_cast<int>(w->color.r * 255);
    const int gg = static_cast<int>(w->color.g * 255);
    const int bb = static_cast<int>(w->color.b * 255);
    return ((rr * 256) + gg) * 256 + bb;
}

span_style style_of(const TextWord* w, double scale) {
    span_style s{&w->face, w->effectiveSize(scale) * w->heightFactor, word_colour(w)};
    s.invisible = w->invisible;
    return s;
}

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

// The font size the HTML gives a word, as the browser reads it back: the
// shown size in page pixels, to the decimals written.
double written_size(double shown, double px, row_placement placement) {
    double unit = 1;  // 10 to the decimals, exactly, without pow for each word
    for (int d = size_decimals(placement); d > 0; --d) unit *= 10;
    return std::round(shown * px * unit) / unit;
}

// The font-size word w's span has: its own when the span names one, else
// the row's. Raised and lowered words are laid out in it too: their tags
// set no size of their own.
double span_em(const span_style& base, const TextWord* w, double scale, double px,
               row_placement placement) {
    const span_style own = style_of(w, scale);
    return written_size(span_style_builder::own_size(base, own) ? own.size : base.size, px,
                        placement);
}

// The row's base style is that of its first word on the baseline; a raised
// or lowered word before it (a footnote mark) gets its own tags.
const TextWord* base_word(const TextRow& r) {
    const TextWord* w = r.words;
    while (w && (w->superscript || w->subscript)) w = next_in_row(&r, w);
    return w ? w : r.words;
}

// Walks a row's words alongside its text, which holds the words' characters
// in order with a space after each word that has a gap after it.
class row_word_cursor {
public:
    explicit row_word_cursor(const TextRow* row) : row_(row), word_(row->words) {}
    TextWord* word() const { return word_; }
    TextWord* next() const { return next_in_row(row_, word_); }
    // On to the next word; the space the row text has after a word with a
    // gap goes to the next word's span but is none of its characters.
    void advance() {
        taken_ = word_->gapAfter ? -1 : 0;
        word_ = next();
    }
    // Counts a character of the row text given to the word.
    void took() { ++taken_; }
    // The index in the word of the character it takes next; negative for
    // the space before it.
    int taken() const { return taken_; }
    // Whether the word has all its characters: the row text is its words'
    // characters in order, each followed by a space where a gap follows
    // (TextRow::buildText). Counted, not found by where the characters end
    // on the page: an index printed under an exponent may end before the
    // exponent does.
    bool past_word() const { return taken_ >= word_->length; }

private:
    const TextRow* row_;
    TextWord* word_;
    int taken_ = 0;  // characters of the row text given to word_, less its gap's space
};

// Whether the gap from word a to the next word b on the same row is wider
// than any space between words: a gutter between two columns, or a tab
// stop. Justified text spreads its spaces far less than an em.
bool crosses_gutter(const TextWord* a, const TextWord* b) {
    if (!a->isHorizontal() || !b->isHorizontal()) return false;
    const double em = std::max(a->fontSize, b->fontSize);
    return em > 0 && b->xMin - a->xMax > em;
}

// The URI word w links to: a place in this document that link matching
// found, or a URI link a page may carry (one that could run script gets no
// anchor).
std::optional<std::string> safe_uri(const TextWord* w) {
    if (w->linkHref) return *w->linkHref;  // a page of this document
    const LinkAction* a = w->linkAction;
    if (!a || a->getKind() != actionURI) return std::nullopt;
    const std::string& uri = static_cast<const LinkURI*>(a)->getURI();
    if (!html_uri_is_safe(uri)) return std::nullopt;
    return uri;
}

row_span make_span(const TextWord* w, const row_model& m, double px, bool opens) {
    row_span s;
    s.word = w;
    s.style = style_of(w, m.scale);
    s.em = span_em(m.base, w, m.scale, px, m.placement);
    s.opens = opens;
    s.superscript = w->superscript;
    s.subscript = w->subscript;
    if (m.horizontal && w->isHorizontal()) {
        // Where line building left it on the row, a word printed off the
        // row's baseline (an index or exponent set by moving the text
        // matrix) is lowered or raised all the same.
        const double shift = w->baseline - m.baseline;
        const double size = std::max(w->fontSize, 0.0);
        // Off the baseline, the side it stands on names the tag (fragment
        // joining marks a smaller word raised by less than half its size a
        // subscript).
        if (std::isfinite(shift) &&
            std::fabs(shift) > std::max(min_baseline_shift, off_baseline_share * size)) {
            s.superscript = shift < 0;
            s.subscript = shift > 0;
        }
        if (s.superscript || s.subscript) s.shift = std::isfinite(shift) ? shift : 0;
    }
    s.uri = safe_uri(w);
    // Its characters and the space after it, at once.
    s.text.reserve(static_cast<size_t>(std::max(w->length, 0)) + 1);
    return s;
}

// Pixels before a glyph's origin where the browser draws it as a PDF
// rasterizer does (row_placement::as_drawn): the browser rounds a glyph's
// left to the nearest quarter pixel, the rasterizer down to one.
constexpr double drawn_left_shift = 0.125;

// The left of a part whose first word starts at page pixel x.
double part_left(double x, row_placement placement) {
    if (placement == row_placement::as_drawn) return x - drawn_left_shift;
    return tk_trunc_px(x);
}

// Marks character `index` of word w, taken into `g`, as one of a printed
// run's characters (TextWord::PrintedRun), the first of them bringing the run.
void mark_printed_run(const TextWord& w, int index, row_glyph& g) {
    for (const TextWord::PrintedRun& run : w.printedRuns)
        if (index >= run.from && index < run.to) {
            g.in_run = true;
            if (index == run.from) g.run = &run;
            return;
        }
}

// Fills the model's parts with the row's text, word by word. A row is one
// part, or several where it crosses a gap wider than any space (two columns
// joined by line building) or where `breaks` says: each part is a div at
// its own left.
void collect_text(const TextRow& r, row_model& m, double px, const part_break& breaks) {
    const TextWord* first = r.words;
    m.parts.push_back({part_left(r.xMin, m.placement), r.xMax, 0, std::nullopt, {}});
    // The first word of a vertical row opens no tags of its own.
    m.parts.back().spans.push_back(make_span(first, m, px, m.horizontal));
    bool bullet = false;
    if (r.length > 0 && is_bullet(r.chars[0]) && m.horizontal) {
        bullet = true;
        m.parts.back().spans.back().list_item = true;
        // The browser's square marker takes the bullet's place.
        m.parts.back().lead =
            m.base.face->list_marker_width(written_size(m.base.size, px, m.placement));
    }
    row_word_cursor words(&r);
    if (bullet) words.took();
    for (int i = bullet ? 1 : 0; i < r.length; ++i) {
        const double edge = r.edges[i];
        const TextChar ch = r.chars[i];
        // A list item's marker replaces the filler after its bullet.
        const bool shown = !(bullet && ch == 0x0002);
        if (words.past_word()) {
            TextWord* next = words.next();
            if (!next) {
                // Characters past the last word: this one is shown, the rest not.
                if (shown) m.parts.back().spans.back().text.push_back({ch, false, true});
                break;
            }
            if (crosses_gutter(words.word(), next) ||
                (breaks && next->isHorizontal() && breaks(words.word(), next))) {
                m.parts.back().right = words.word()->xMax;
                m.parts.push_back(
                    {part_left(next->xMin, m.placement), r.xMax, 0, std::nullopt, {}});
            }
            words.advance();
            // Spaces are the row text's own (spaceBetween): none is added
            // where the words touch on the page.
            m.parts.back().spans.push_back(make_span(next, m, px, true));
        }
        const bool u = words.word()->isHorizontal() &&
                       pdf_uline_processor::instance().is_underline(edge - 0.5, r.baseline);
        if (u || shown) {
            row_glyph g{ch, u, shown};
            mark_printed_run(*words.word(), words.taken(), g);
            m.parts.back().spans.back().text.push_back(g);
        }
        words.took();
        if (shown) bullet = false;
    }
}

// How far a word fitted on its own may be narrowed or widened against its
// width in the font it is shown in: beyond that the font shows other glyphs
// than the printed ones (a symbol it lacks), and squeezing or spreading
// them further would make them unreadable.
constexpr double min_fit = 0.6, max_fit = 2.0;

// The visible characters of a span without its leading and trailing
// spaces: what its letter-spacing spreads over.
std::u32string span_core(const row_span& s) {
    std::u32string shown;
    for (const row_glyph& g : s.text)
        if (g.shown && g.ch >= 0x20) shown += g.ch;
    const size_t first = shown.find_first_not_of(U' ');
    if (first == std::u32string::npos) return {};
    return shown.substr(first, shown.find_last_not_of(U' ') - first + 1);
}

// Whether the face of span `s` joins some of `core`'s characters into a
// ligature glyph, which a browser drops under letter-spacing.
bool joins_ligature(const row_span& s, const std::u32string& core, double measured) {
    double apart = 0;
    for (char32_t c : core) apart += s.style.face->width(&c, 1, s.em);
    return std::fabs(apart - measured) > 0.01;
}

// The width a text measured `measured` page pixels wide is fitted to when
// printed `printed` wide: the printed width, within min_fit..max_fit of the
// measured one.
double fit_target(double printed, double measured) {
    return std::clamp(printed, min_fit * measured, max_fit * measured);
}

// The letter-spacing (in em of font-size `em`, HTML pixels, to the three
// decimals written) that spreads `target` - `measured` page pixels over
// `chars` characters.
double spreading_letter_spacing(double target, double measured, size_t chars, double px,
                                double em) {
    const double gain = (target - measured) / static_cast<double>(chars);
    return std::round(gain * px / em * 1000) / 1000;
}

// Gives span `s` the letter-spacing (in em of the span's font-size, to the
// three decimals written) that makes its visible characters, in the font it
// is shown in, as wide as its word is printed, unless they are within half
// a pixel already. The browser adds the spacing after every character, the
// last one included, so the word's box ends where the printed one does.
void fit_span_width(row_span& s, const std::u32string& core, double measured, double px) {
    const double printed = s.word->xMax - s.word->xMin;
    const double declared = s.em;  // the span's font-size, HTML pixels
    if (!(measured > 0) || !(printed > 0) || !(declared > 0)) return;
    const double target = fit_target(printed, measured);
    if (std::fabs(target - measured) <= 0.5) return;
    const double ems = spreading_letter_spacing(target, measured, core.size(), px, declared);
    if (ems == 0) return;
    s.style.letter_spacing = ems;
    s.letter_px = ems * declared / px;
}

// Fits each word in `own` to its printed width (fit_span_width), and, where
// the row is placed as drawn, each web-font word the page kerned or spaced
// out (its advances in the face, the PDF's widths, then add up to another
// width than printed: TeX's "AVA" is narrower), so that its end does not
// run into the printed gap after it. A word whose face shows a ligature
// keeps it instead.
void fit_own_widths(row_model& m, const own_width_words& own, double px) {
    const bool as_drawn = m.placement == row_placement::as_drawn;
    for (row_part& part : m.parts)
        for (row_span& s : part.spans) {
            const bool web = as_drawn && s.word->webFace >= 0;
            // Spacing a Type 3 word's stand-in glyphs out to its pictures'
            // widths would not show them any better.
            if (!(own.contains(s.word) || web) || s.list_item || set_in_type3(s.word)) continue;
            // Printed glyphs have their printed advances already.
            if (std::any_of(s.text.begin(), s.text.end(),
                            [](const row_glyph& g) { return g.in_run; }))
                continue;
            const std::u32string core = span_core(s);
            if (core.empty()) continue;
            const double measured = s.style.face->width(core, s.em);
            if (web && joins_ligature(s, core, measured)) continue;
            fit_span_width(s, core, measured, px);
        }
}

// Gives each printed run's first character the letter-spacing that makes
// the run's characters, in the font the span shows them in, as wide as its
// glyphs (within the bounds of fit_span_width).
void fit_printed_text(row_model& m, double px) {
    for (row_part& part : m.parts)
        for (row_span& s : part.spans)
            for (size_t i = 0; i < s.text.size(); ++i) {
                row_glyph& first = s.text[i];
                if (!first.run || !(s.em > 0)) continue;
                std::u32string chars;
                for (size_t j = i; j < s.text.size() && s.text[j].in_run && (j == i || !s.text[j].run);
                     ++j)
                    if (s.text[j].shown && s.text[j].ch >= 0x20) chars += s.text[j].ch;
                const double measured = s.style.face->width(chars, s.em);
                const double printed = first.run->width / 1000 * s.em;
                if (chars.empty() || !(measured > 0) || !(printed > 0)) continue;
                first.run_letter_spacing = spreading_letter_spacing(
                    fit_target(printed, measured), measured, chars.size(), px, s.em);
            }
}

// The spaces a span of a word in `own` starts with, when the word before it
// is not in `own`, become a span that continues the word before: the
// printed space before a run in another font is the text's own, and in the
// run's font it would be as wide as that font's space (a typewriter space
// is twice a serif one). Not after a raised or lowered word (the space
// would be small too) nor across a change of link (an anchor would take it).
void split_leading_spaces(row_model& m, const own_width_words& own) {
    for (row_part& part : m.parts)
        for (size_t i = 1; i < part.spans.size(); ++i) {
            const row_span& prev = part.spans[i - 1];
            row_span& s = part.spans[i];
            if (!own.contains(s.word) || own.contains(prev.word) || prev.word == s.word ||
                prev.superscript || prev.subscript || prev.uri != s.uri)
                continue;
            size_t n = 0;
            while (n < s.text.size() && s.text[n].ch == U' ') ++n;
            if (n == 0 || n == s.text.size()) continue;
            row_span space = prev;
            space.word = s.word;
            space.opens = false;
            space.list_item = false;
            space.run_spacing.reset();
            space.text.assign(s.text.begin(), s.text.begin() + static_cast<long>(n));
            s.text.erase(s.text.begin(), s.text.begin() + static_cast<long>(n));
            part.spans.insert(part.spans.begin() + static_cast<long>(i), std::move(space));
            ++i;
        }
}

// The device y of the row's baseline: that of its first word on the line
// (not a raised or lowered one).
double row_baseline(const TextRow& r) {
    for (const TextWord* w = r.words; w; w = next_in_row(&r, w))
        if (!w->superscript && !w->subscript) return w->baseline;
    return r.baseline;
}

// Page pixels from the top of the row's line box to its baseline in the
// browser: the deepest of its words' fonts. Raised and lowered words count
// too: they are laid out on the baseline and only shown moved.
int row_baseline_offset(const TextRow& r, const row_model& m, double px) {
    // Each word's characters as its span shows them (spaces included): a
    // character its font lacks is shown, and counts, in another font. Spans
    // follow their words' order, so the words with spans come up in this
    // list's order as the row's words are walked.
    const std::u32string none;
    std::vector<std::pair<const TextWord*, std::u32string>> shown;
    for (const row_part& part : m.parts)
        for (const row_span& s : part.spans) {
            if (shown.empty() || shown.back().first != s.word) shown.push_back({s.word, {}});
            for (const row_glyph& g : s.text)
                if (g.shown) shown.back().second += g.ch;
        }
    int offset = 0;
    size_t next = 0;
    for (const TextWord* w = r.words; w; w = next_in_row(&r, w)) {
        const bool has_spans = next < shown.size() && shown[next].first == w;
        const std::u32string& text = has_spans ? shown[next++].second : none;
        offset = std::max(
            offset, w->face.baseline_offset(text, span_em(m.base, w, m.scale, px, m.placement)));
    }
    return offset;
}

// What the browser lays out for one part: the characters as written, each
// run in the font of the span whose tags are open, with spaces collapsed as
// HTML collapses them.
struct laid_run {
    row_span* span;
    std::u32string text;
    // Per character: NaN where its font measures it; else it is a printed
    // run's (TextWord::PrintedRun), which lays out as its glyphs: the
    // run's first character brings their width, the others none.
    std::vector<double> printed;
};

std::vector<laid_run> browser_runs(row_part& part) {
    std::vector<laid_run> runs;
    bool after_space = true;  // collapsed: at the line start or after a space
    for (row_span& s : part.spans) {
        runs.push_back({&s, {}, {}});
        for (const row_glyph& g : s.text) {
            if (!g.shown || g.ch < 0x20) continue;  // control bytes show nothing
            const bool space = g.ch == U' ' && !g.in_run;
            if (space && after_space) continue;
            after_space = space;
            runs.back().text += g.ch;
            runs.back().printed.push_back(!g.in_run ? std::nan("")
                                          : g.run   ? g.run->width / 1000 * s.em
                                                    : 0.0);
        }
    }
    return runs;
}

// Page pixels the browser lays out the `n` characters of `r` from `pos` in.
double run_width(const laid_run& r, size_t pos, size_t n) {
    std::u32string measured;
    double printed = 0;
    for (size_t i = pos; i < pos + n && i < r.text.size(); ++i) {
        if (std::isnan(r.printed[i]))
            measured += r.text[i];
        else
            printed += r.printed[i];
    }
    return r.span->style.face->width(measured, r.span->em) +
           r.span->letter_px * static_cast<double>(measured.size()) + printed;
}

// Page pixels from the part's left to the end of its last visible
// character, and the number of spaces before that end: the part's natural
// width and its spaces, the two numbers that fix its word-spacing.
void natural_width(const std::vector<laid_run>& runs, double lead, double& width, int& spaces) {
    width = lead;
    spaces = 0;
    double pending = 0;  // trailing spaces count only when text follows
    int pending_spaces = 0;
    for (const laid_run& r : runs) {
        if (r.text.empty()) continue;
        const size_t end = r.text.find_last_not_of(U' ');
        const size_t trailing =
            end == std::u32string::npos ? r.text.size() : r.text.size() - end - 1;
        const int inner =
            static_cast<int>(std::count(r.text.begin(), r.text.end(), U' ') - trailing);
        if (end != std::u32string::npos) {
            width += pending + run_width(r, 0, end + 1);
            spaces += pending_spaces + inner;
            pending = 0;
            pending_spaces = 0;
        }
        if (trailing > 0) {
            pending += run_width(r, r.text.size() - trailing, trailing);
            pending_spaces += static_cast<int>(trailing);
        }
    }
}

// Each run with visible characters, where the browser lays it out with no
// word-spacing, and where its word stands on the page; `placed` receives
// their spans in the same order.
std::vector<laid_out_word> word_places(const std::vector<laid_run>& runs, double lead,
                                       std::vector<row_span*>& placed) {
    std::vector<laid_out_word> got;
    double x = lead;
    int spaces = 0;
    int kept = 0;  // spaces written in the tags of the word before
    for (const laid_run& r : runs) {
        if (r.text.empty()) continue;
        const size_t first = r.text.find_first_not_of(U' ');
        if (first == std::u32string::npos) {
            x += run_width(r, 0, r.text.size());
            spaces += static_cast<int>(r.text.size());
            if (!r.span->opens) kept += static_cast<int>(r.text.size());
            continue;
        }
        const size_t last = r.text.find_last_not_of(U' ');
        const std::u32string core = r.text.substr(first, last - first + 1);
        x += run_width(r, 0, first);
        spaces += static_cast<int>(first);
        laid_out_word p{r.span->word->xMin, r.span->word->xMax, x, 0, spaces, 0, kept};
        kept = 0;
        x += run_width(r, first, last - first + 1);
        spaces += static_cast<int>(std::count(core.begin(), core.end(), U' '));
        p.end = x;
        p.spaces_to_end = spaces;
        got.push_back(p);
        placed.push_back(r.span);
        const size_t trailing = r.text.size() - last - 1;
        if (trailing > 0) {
            x += run_width(r, last + 1, trailing);
            spaces += static_cast<int>(trailing);
        }
    }
    return got;
}

// A raised or lowered word that follows another with no space between and
// starts, as printed, before that one ends (an index under an exponent, or
// over) is drawn back to where it stands from the other's start; every word
// after it in the part then lays out that much further left too. Returns
// the page pixels drawn back in all.
double stack_scripts(std::vector<laid_out_word>& places, const std::vector<row_span*>& placed) {
    const auto script = [](const row_span* s) { return s->superscript || s->subscript; };
    double pulled = 0;
    for (size_t k = 1; k < places.size(); ++k) {
        laid_out_word& p = places[k];
        p.start -= pulled;
        p.end -= pulled;
        const laid_out_word& before = places[k - 1];
        row_span* s = placed[k];
        if (!script(s) || !script(placed[k - 1]) || !s->opens || s->word == placed[k - 1]->word ||
            p.spaces_to_start != before.spaces_to_end || !(p.page_left < before.page_right - 0.5))
            continue;
        const double back = (p.start - before.start) - (p.page_left - before.page_left);
        if (!(back > 0.25)) continue;
        s->pull_back = back;
        p.start -= back;
        p.end -= back;
        pulled += back;
    }
    return pulled;
}

// Page pixels a word's left edge may land from its printed place before its
// row part gets a further run of its own word-spacing. One spacing per part
// is uniform, while justified text set in another font than the substitute
// spreads its words unevenly.
constexpr double max_word_drift = 2.0;
// The same where the words show in web fonts with their printed advances
// and the row is placed as drawn: a word a quarter pixel off already shows
// against the page.
constexpr double max_web_word_drift = 0.25;
// A run's spacing never takes more than this share of a space away: where
// the substitute font's words are wider than the printed ones, words stay
// apart rather than land exactly. Web-font words are as wide as printed,
// so a spacing there may take a whole space and more: a space the row text
// has between pieces the page prints overlapping (the A and the E of the
// LaTeX logo, kerned into their neighbours) would else push every word
// after it to the right and close the printed gaps there.
constexpr double kept_space_share = 0.5;
constexpr double unlimited_space_share = 1e9;

// Whether a spacing shows as "0.00" with the two decimals written.
bool written_as_zero(double ws) { return !std::signbit(ws) && ws < 0.005; }

// How close a part's words are kept to their places: `word`, a word's left
// edge before the part gets a further run (above);
// `end`, its last visible character's end before a single spacing is
// written at all; `space_share`, how much of the row's space a run's
// spacing may take away (above).
struct part_fit {
    double word, end, space_share;
};
constexpr part_fit screen_font_fit{max_word_drift, 0.5, kept_space_share};
constexpr part_fit web_font_fit{max_web_word_drift, 0.05, unlimited_space_share};

// Whether every word of row `r` shows in a web font made from its own font.
bool shown_in_web_fonts(const TextRow& r) {
    for (const TextWord* w = r.words; w; w = next_in_row(&r, w))
        if (w->webFace < 0) return false;
    return true;
}

// The word-spacing part `part` needs: where one spacing keeps every word in
// place, the one that makes its last visible character end at its right
// edge on the page, spread over its spaces (none when the natural width is
// within `fit.end` or there is no space to spread over); else runs of
// their own spacing, the first on the part's outer span. The words' page
// places count `shift` pixels further left, as the part's left does.
void plan_part(row_part& part, const span_style& base, double px, const part_fit& fit, double shift,
               row_placement placement) {
    const std::vector<laid_run> runs = browser_runs(part);
    std::vector<row_span*> placed;
    std::vector<laid_out_word> places = word_places(runs, part.lead, placed);
    for (laid_out_word& p : places) {
        p.page_left -= shift;
        p.page_right -= shift;
    }
    const double pulled = stack_scripts(places, placed);
    const double right = part.right - shift;
    const double space = base.face->space_width(written_size(base.size, px, placement));
    const std::vector<spacing_segment> plan =
        plan_spacing_segments(places, part.left, right, fit.word, -fit.space_share * space);
    if (plan.empty()) {
        double width = 0;
        int spaces = 0;
        natural_width(runs, part.lead, width, spaces);
        width -= pulled;
        const double miss = right - part.left - width;
        if (spaces != 0 && std::fabs(miss) > fit.end) part.word_spacing = miss / spaces;
        return;
    }
    if (!written_as_zero(plan[0].word_spacing)) part.word_spacing = plan[0].word_spacing;
    for (size_t k = 1; k < plan.size(); ++k)
        placed[plan[k].first]->run_spacing = plan[k].word_spacing;
}

// Places vertical row `r` as a column, its letter-spacing fitting the
// characters to its printed length.
void place_column(const TextRow& r, row_model& m, int page_top) {
    const double em = m.base.size;
    m.column = column_of(r, em, page_top);
    std::u32string text;
    for (const row_part& part : m.parts)
        for (const row_span& s : part.spans)
            for (const row_glyph& g : s.text)
                if (g.shown) text += g.ch;
    const double sideways = m.base.face->width(text, em);
    m.base.letter_spacing = column_letter_spacing(*m.column, text, em, sideways);
}

}  // namespace

int size_decimals(row_placement placement) { return placement == row_placement::as_drawn ? 2 : 1; }

own_width_words::own_width_words(const TextRow& r, bool own_fonts) {
    const bool fitting = own_fonts && r.words->isHorizontal();
    bool any_web = false;
    for (const TextWord* w = r.words; w; w = next_in_row(&r, w)) any_web |= w->webFace >= 0;
    // Among stand-ins only, the row's font is the family most of its
    // characters are in (the base word's on a tie): a label in another font
    // does not make the row's text fit word by word. Among web-font words
    // every stand-in is fitted, whatever its family.
    std::string family;
    if (fitting && !any_web) {
        std::map<std::string, int> chars;
        for (const TextWord* w = r.words; w; w = next_in_row(&r, w))
            chars[w->face.family()] += std::max(w->length, 0);
        family = base_word(r)->face.family();
        for (const auto& [f, n] : chars)
            if (n > chars[family]) family = f;
    }
    rest_in_web_fonts_ = true;
    for (const TextWord* w = r.words; w; w = next_in_row(&r, w)) {
        if (w->webFace >= 0) continue;
        if (fitting && (any_web || w->face.family() != family))
            words_.insert(w);
        else
            rest_in_web_fonts_ = false;
    }
}

bool own_width_words::contains(const TextWord* w) const { return words_.count(w) != 0; }

row_model model_row(const TextRow& r, double scale, int page_top, double px,
                    const own_width_words& own, row_placement placement,
                    const part_break& breaks) {
    row_model m;
    m.horizontal = r.words->isHorizontal();
    m.placement = placement;
    m.scale = scale;
    m.base = style_of(base_word(r), scale);
    m.baseline = row_baseline(r);
    collect_text(r, m, px, breaks);
    if (!m.horizontal) {
        if (placement == row_placement::as_drawn) place_column(r, m, page_top);
        return m;
    }
    fit_own_widths(m, own, px);
    fit_printed_text(m, px);
    split_leading_spaces(m, own);
    // The baseline lands where the browser puts it under a line box
    // starting at the row's top.
    const bool as_drawn = placement == row_placement::as_drawn;
    const double baseline = as_drawn ? std::floor(m.baseline) : m.baseline;
    m.top = tk_trunc_px(std::round(baseline - row_baseline_offset(r, m, px))) + page_top;
    const part_fit& fit = as_drawn && shown_in_web_fonts(r) ? web_font_fit : screen_font_fit;
    const double shift = as_drawn ? drawn_left_shift : 0;
    for (row_part& part : m.parts) plan_part(part, m.base, px, fit, shift, placement);
    return m;
}

void append_shown_text(const row_part& part, std::string& out) {
    for (const row_span& span : part.spans)
        for (const row_glyph& g : span.text)
            if (g.shown) tk_append_utf8(out, g.ch);
    out += ' ';
}
