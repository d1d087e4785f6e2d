// One row of text as the HTML will show it, before any of it is written.
//
// A row is modelled as a value (model_row) and then written by the row
// writer (row_writer.h), which decides nothing about layout. The model holds
// the row's parts (a row crossing a column gutter or a tab stop is cut into
// parts, each its own positioned div), in each part the spans of its words
// with their styles and text, and the word-spacing the part and its runs
// need, planned from where the browser lays the part out (measured through
// each span's font handle) against where its words stand on the page.
//
// Units: page pixels (100 dpi, origin top-left); `top` includes the page's
// top in the HTML file. Nothing here throws, except the toolkit assertions
// named below.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "html/TextPage.h"
#include "html/row_column.h"
#include "html/span_style.h"

// One character of a span: shown as it is (unless `shown` is false: a list
// item's filler that the marker replaces), underlined when a line detected
// on the page runs under it.
// A character whose glyphs the page printed otherwise (TextWord::PrintedRun)
// is text drawn transparent; the first of a run brings the run's glyphs,
// written before it.
struct row_glyph {
    TextChar ch = 0;
    bool underlined = false;
    bool shown = true;
    // A bracket of right-to-left text, printed mirrored already: written in
    // a left-to-right isolate so that the browser does not mirror it again.
    bool isolated = false;
    const TextWord::PrintedRun* run = nullptr;  // starts here
    bool in_run = false;
    // On a run's first character: the letter-spacing (em) that makes the
    // run's characters as wide as its glyphs, so that selecting them marks
    // the glyphs; 0: none.
    double run_letter_spacing = 0;
};

// One word's run of text inside a part, with the tags that open for it.
struct row_span {
    const TextWord* word = nullptr;  // where it stands on the page
    span_style style;                // what it shows; differences from the base become its span
    double em = 0;                   // the font-size the browser lays it out in, page pixels
    // Its style, link and sub/sup tags are written; a span that opens none
    // goes on in the tags of the span before it (at a run's start, in the
    // part's outer span).
    bool opens = true;
    // Raised or lowered: standing off the row's baseline by more than
    // off_baseline_share of its size (above: superscript, below:
    // subscript), else as line building marked it. Either way `shift` is
    // where it is printed: page pixels its baseline lies below the row's
    // (negative: above), which the writer restores.
    bool superscript = false, subscript = false;
    double shift = 0;
    // Page pixels a raised or lowered word starts left of where the browser
    // would lay it out after the word before: an index and an exponent the
    // page prints one over the other (x with both), which the browser would
    // otherwise set one after the other.
    double pull_back = 0;
    // A URI the span links to (may be empty: an anchor already open stays
    // open); none: an open anchor ends before it.
    std::optional<std::string> uri;
    bool list_item = false;             // a list item's marker stands in for its bullet
    std::optional<double> run_spacing;  // starts a run of its own word-spacing
    // Page pixels each character gains from the style's letter-spacing, as
    // the browser resolves it.
    double letter_px = 0;
    std::vector<row_glyph> text;
};

// One positioned div of a row.
struct row_part {
    double left = 0;   // the div's left (whole pixels when placed on whole pixels)
    double right = 0;  // where its last visible character ends on the page
    double lead = 0;   // pixels the browser takes before its first character (a list marker)
    std::optional<double> word_spacing;  // of the part's outer span
    std::vector<row_span> spans;
    // Its spans are in logical order, in a right-to-left div that the
    // browser reorders as printed (bidi_order.h).
    bool rtl = false;
};

// Where a row's divs go. `whole_pixels`: the top from the rounded baseline,
// the left at the first word's edge truncated. `as_drawn`: where a PDF
// rasterizer at 100 dpi draws the glyphs (the page picture, and what PDF
// viewers show): a glyph sits on the pixel row its baseline falls in (the
// baseline rounded down) and at the quarter pixel at or left of its origin,
// while the browser rounds both to the nearest. So the top comes from the
// floored baseline and the left, to hundredths, lies an eighth of a pixel
// before the printed edge; a row all in web fonts (printed advances) also
// splits into runs of their own word-spacing wherever a word would land a
// quarter pixel off.
enum class row_placement { whole_pixels, as_drawn };

struct row_model {
    // Vertical rows placed as drawn are written as a positioned column, with
    // the outer span's letter-spacing (`base`) fitting its printed length;
    // others get no positioned start tags and no outer span.
    bool horizontal = true;
    std::optional<row_column> column;
    row_placement placement = row_placement::whole_pixels;
    int top = 0;          // the divs' top
    double baseline = 0;  // device y of the row's baseline, which the divs' top puts in place
    span_style base;      // the style of the row's outer spans
    double scale = 1;     // the text scale factor the row's sizes were taken at
    std::vector<row_part> parts;
};

// A word whose baseline lies more than this share of its size (and at least
// min_baseline_shift page pixels) off its row's is raised or lowered.
constexpr double off_baseline_share = 0.05;
constexpr double min_baseline_shift = 0.5;

// The words of a row that keep their own printed width, each through a
// letter-spacing of its span, instead of through the row's text scale
// factor: a run in another font than the row's would otherwise come out
// wider or narrower than printed and close the spaces around it. Only in a
// horizontal row where the document's own fonts are shown (`own_fonts`): in
// a row with words in web fonts (their advances are the printed ones),
// every word shown in a stand-in font; in a row of stand-ins only, every
// word in another family than most of the row's characters. Otherwise none. A Type 3
// word among them gets
// no letter-spacing (its pictures are not what the stand-in draws); it only
// takes no share in the row's factor.
class own_width_words {
public:
    own_width_words() = default;
    own_width_words(const TextRow& r, bool own_fonts);
    bool contains(const TextWord* w) const;
    // Whether every word of the row either is in this set or shows in a web
    // font: the row then fits at its own sizes (factor 1).
    bool rest_in_web_fonts() const { return rest_in_web_fonts_; }

private:
    std::unordered_set<const TextWord*> words_;
    bool rest_in_web_fonts_ = false;
};

// Whether a horizontal row starts a new part between its word a and the
// next word b, besides where it crosses a gutter: the text's reading order
// reads them apart (row_order.h). Empty: gutters only.
using part_break = std::function<bool(const TextWord* a, const TextWord* b)>;

// The model of row `r` (which has words) at text scale factor `scale`, on a
// page starting at `page_top` in the HTML file; `px`: HTML pixels per page
// pixel; the words of `own` keep their printed widths; `placement` says
// where its divs go (a vertical row's column only as drawn); `breaks` where
// else it splits into parts. Asks the
// underline detector where lines run under a horizontal row's characters
// (tk_mail_assertion when none exists).
row_model model_row(const TextRow& r, double scale, int page_top, double px,
                    const own_width_words& own = {},
                    row_placement placement = row_placement::whole_pixels,
                    const part_break& breaks = {});

// Appends the characters a row part shows, as UTF-8, to `out`, followed by a
// blank (the reader sees a gap there).
void append_shown_text(const row_part& part, std::string& out);

// Decimals of the font sizes written for a row placed so: two as drawn (a
// web font's advances are the printed ones, so a size a twentieth of a pixel
// off moves a word's end a third of a pixel in a hundred), else one.
int size_decimals(row_placement placement);
