// The CSS of a row's spans.
//
// One builder writes every style the row writer puts on a span: the row's
// base style in full on the row's outer span, a word's differences from that
// base on the word's own span, and the word-spacing of a run. A span that
// sets a font-size carries the zoom script's size id (zoom_ids.h); a
// letter-spacing is written in em, so it follows the size the zoom script
// sets.
//
// Declarations keep the forms the pages have always had: "font-weight" and
// "font-style" come first and bare, the others after them with a leading
// space, all joined by ";". Units: page pixels; sizes are written times the
// HTML pixels per page pixel given to the builder. Nothing here throws.
#pragma once

#include <optional>
#include <string>

class font_handle;

// What a span shows: its font, its shown size and its colour.
struct span_style {
    const font_handle* face = nullptr;  // family, bold, italic; never null in a built row
    double size = 0;                    // shown font size, page pixels; 0: none
    int colour = 0;                     // 0xRRGGBB
    bool invisible = false;             // kept as text, never shown: transparent
    // Em each character gains (CSS letter-spacing, three decimals); 0: none.
    double letter_spacing = 0;
};

class span_style_builder {
public:
    // `px`: HTML pixels per page pixel; font sizes are written with
    // `size_decimals` decimals (the zoom script's size ids keep one).
    explicit span_style_builder(double px, int size_decimals = 1)
        : px_(px), size_decimals_(size_decimals) {}

    // The start tag of a row part's outer span: `base` in full, and the
    // part's word-spacing (page pixels a space gains) when it has one.
    std::string row_span(const span_style& base, std::optional<double> word_spacing) const;
    // The start tag of a column's outer span (a vertical row): `base` in
    // full, its letter-spacing, and a line as wide as its font-size, on
    // whose middle the browser centres the glyphs.
    std::string column_span(const span_style& base) const;
    // The start tag of a word's span: its differences from `base`; empty when
    // it shows as the base does.
    std::string word_span(const span_style& base, const span_style& word) const;
    // The start tag of a run of words with its own word-spacing.
    std::string run_span(double word_spacing) const;
    // The start tag `tag` ("sub" or "sup") of a lowered or raised word laid
    // out in font-size `em` (HTML pixels): at the size of the span around it
    // (not the browser's smaller one), laid out on the row's baseline and
    // shown `shift` page pixels below it (negative: above). The shift is
    // written in ems of that size, so it follows the size when the page is
    // zoomed. `pull_back` page pixels (positive) start it that much further
    // left, as a negative margin in the same ems: an index stacked under an
    // exponent (or over) where the page prints both.
    std::string shifted(const char* tag, double shift, double em, double pull_back = 0) const;

    // Whether `word`'s size differs from `base`'s by more than the writer
    // shows: it then names its own size.
    static bool own_size(const span_style& base, const span_style& word);

private:
    // `id="…" style="` and the declarations, without the closing quote.
    std::string attributes(double size, bool show_size, const std::string& declarations) const;
    double px_;
    int size_decimals_;
};
