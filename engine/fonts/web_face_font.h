// How the browser lays text out in one face of a web font made from a
// document's own font program (web_font.h), known before the face is built.
//
// Each glyph of the face has the advance the PDF gives its code, so a code
// point's width is that advance; the face learns its code points as the
// document shows them (add). A code point the face lacks is shown by the
// fonts after it in the span's font-family list: an earlier face of the same
// font (a further face names its font's first face next), then the screen
// font that stands in for the font. The vertical metrics are the ones the
// built faces will carry (ascent and descent, no line gap).
//
// Units: advances, ascent and descent in 1/1000 em; widths and offsets in
// page pixels at font-size `em` (font_handle.h). Nothing here throws.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>

#include "fonts/font_handle.h"

class web_face_font : public measured_font {
public:
    // `next`: the face after this one in the family list (may be null);
    // `stand_in`: the screen font after the web font (may be null).
    web_face_font(double ascent, double descent, const web_face_font* next,
                  const measured_font* stand_in)
        : ascent_(ascent), descent_(descent), next_(next), stand_in_(stand_in) {}

    // Code point `cp` shows a glyph `advance` wide in this face; the first
    // advance given for a code point stays.
    void add(char32_t cp, double advance) { advances_.emplace(cp, advance); }
    bool has(char32_t cp) const { return advances_.count(cp) != 0; }
    // The face turns the code points `text` (two or more, each in the face)
    // into one glyph `advance` wide, as the browser does with its standard
    // ligatures; the first advance given for a sequence stays.
    void add_ligature(const std::u32string& text, double advance) {
        ligatures_.emplace(text, advance);
        longest_ = std::max(longest_, text.size());
    }

    // A ligature's advance where the face has one for the code points (the
    // longest first); else each code point's advance in the first face of the list that has it,
    // else its width in the stand-in; no kerning between them (the faces
    // have none, and a browser shapes each font's run on its own).
    double text_width(const char32_t* cps, size_t n, double em) const override;
    // The ascent rounded to a pixel: the faces have no line gap.
    int baseline_offset(double em) const override;
    // With a character of `text` in no face of the list (a space a font
    // never drew, a ligature's letters), the stand-in's offset when larger.
    int baseline_offset(const std::u32string& text, double em) const override;
    int ascent(double em) const override;

private:
    const double* advance_of(char32_t cp) const;

    double ascent_, descent_;
    const web_face_font* next_;
    const measured_font* stand_in_;
    std::unordered_map<char32_t, double> advances_;
    std::map<std::u32string, double> ligatures_;
    size_t longest_ = 0;
};
