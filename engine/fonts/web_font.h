// Web fonts from a document's own font programs.
//
// build_web_font takes a font program as FreeType reads it (TrueType,
// OpenType with TrueType or CFF outlines, bare CFF including CID-keyed CFF,
// Type 1 as PFA, PFB or the cleartext+binary form PDFs embed) and the glyphs
// a document shows from it, and writes one or more complete OpenType fonts
// that browsers accept.
//
// Every kind takes the same way: FreeType loads each glyph unscaled and
// unhinted, its outline is written as a Type 2 charstring (lines stay lines,
// cubic curves stay as they are, a quadratic TrueType curve becomes the one
// cubic that draws it), and the charstrings go into a bare CFF table inside
// a minimal OpenType font (head, hhea, maxp, OS/2, name, cmap, post, hmtx,
// CFF). The font keeps the program's units per em (a FontMatrix says so when
// that is not 1000), or, for quadratic outlines, three times as many, so
// that the cubics' control points are whole units: the shapes are exactly
// the program's own. Hints are dropped: browsers draw the result unhinted.
//
// Each glyph gets the advance the caller gives (the width the PDF gives its
// code), not the program's own, so the browser lays a word out at its printed
// width. Each face's character map sends a code point to at most one glyph:
// each glyph goes into the face its caller placed it in (web_font_glyph::face,
// from web_face_placer below: two glyphs with the same text end up in two
// faces, listed in font-family order); the builder only checks that
// placement and leaves out a glyph whose face already maps its code point to
// another glyph. A glyph whose text is several code points (a ligature "fi")
// becomes a ligature of their glyphs in its face (a GSUB 'liga' lookup,
// which browsers apply unless letter-spacing is set); one placed in no face
// is shown by the page glyph by glyph from the fonts listed. An accented
// glyph (a letter and a spacing accent the page drew over it) is the two
// outlines in one glyph, placed like any glyph of one code point; it is left
// out when either part
// is, or when the offset is over an em. No code point is invented: a face
// maps only the text the caller gives, never a code point web_font_may_map
// refuses nor white space to an inked glyph (such a glyph lands in no face;
// the caller gives it a Private Use code point instead).
//
// Units: advances, ascent and descent in 1/1000 em (as PDF widths are).
//
// Bounded: the program's size, the number of glyphs asked for and the points
// of each outline have limits (web_font_limits). A program over a limit or
// one FreeType cannot read ends in "no web font" with a reason; a glyph
// FreeType cannot load, or one over a limit, is left out (face -1, noted in
// the reason) and the font is made of the others, unless none is left.
// Nothing here throws (allocation failure is caught and reported as a
// reason too).
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fonts/font_program.h"

struct web_font_glyph {
    unsigned gid = 0;     // glyph index in the program (for bare CID-keyed CFF: the CID)
    double advance = 0;   // 1/1000 em
    std::u32string text;  // the code points the page writes for this glyph
    // An accented letter the page drew as two glyphs: glyph `accent_gid`
    // goes with its outline moved by (accent_dx, accent_dy), 1/1000 em, y
    // up, from glyph `gid`'s origin; one glyph shows both as printed.
    bool accented = false;
    unsigned accent_gid = 0;
    double accent_dx = 0, accent_dy = 0;
    // The face it goes into, as web_face_placer placed it (the page device's
    // registry while the pages were read, or placed_in_faces); -1: none.
    int face = -1;
};

struct web_font_limits {
    size_t max_program_bytes = 32u << 20;
    size_t max_glyphs = 20000;            // requested glyphs, all faces together
    size_t max_points = 20000;            // outline points of one glyph
    size_t max_faces = 16;                // further clashes are left out (face -1)
    size_t max_output_bytes = 64u << 20;  // all faces' sfnt bytes together
};

struct web_font_face {
    std::string sfnt;   // the OpenType font ('OTTO')
    std::string woff2;  // the same font as WOFF2 (Brotli-compressed, no transforms)
};

struct web_font {
    // Empty when no web font could be made; `reason` then says why. With
    // faces, `reason` names glyphs that were left out, if any.
    std::vector<web_font_face> faces;
    std::string reason;
    // For each requested glyph, in request order: the face it landed in
    // (mapped by its code point, or reached as a ligature of its code
    // points), or -1 (no text, a ligature whose code points no face maps, a
    // face limit, or no web font at all).
    std::vector<int> face_of;
    // Vertical metrics shared by all faces, 1/1000 em, descent positive below
    // the baseline; the faces' hhea and OS/2 typo metrics say the same, so a
    // browser's "normal" line is ascent + descent high (line_gap is 0). They
    // come from the caller when given (the PDF's font descriptor), else from
    // the program (its ascender and descender), else from the written glyphs'
    // extent. Glyphs may reach beyond them (only the Windows clipping metrics
    // are widened to every glyph).
    double ascent = 0;
    double descent = 0;
    double line_gap = 0;
    // The faces' units per em: the program's, or three times as many for
    // quadratic outlines.
    unsigned units_per_em = 0;

    bool ok() const { return !faces.empty(); }
};

// Vertical metrics the caller knows better than the program (PDF /Ascent
// and /Descent, 1/1000 em, descent negative as in the PDF); zero for both
// means "take the program's".
struct web_font_metrics_hint {
    double ascent = 0;
    double descent = 0;
};

// Code points a face's character map may send to a glyph. Not: C0 and C1
// controls and DEL, which HTML takes for white space or rereads as
// Windows-1252 letters; the default-ignorable ones (soft hyphen, zero-width
// and bidi controls, variation selectors, ...), which a browser never draws;
// line and paragraph separators; surrogates, noncharacters and anything past
// U+10FFFF.
bool web_font_may_map(char32_t cp);

// White space, which a browser may collapse, break at or stretch: a face
// maps it only to a blank glyph.
bool is_white_space_point(char32_t cp);

// The Private Use code points a glyph without usable text is shown under
// (the same in the page's text and the face's character map).
constexpr char32_t first_private_use = 0xE000, last_private_use = 0xF8FF;

// The most code points a ligature glyph may stand for.
constexpr size_t max_ligature_length = 8;

// Where each glyph of a web font goes: the one rule the page device's
// registry follows while the pages are read (so a word knows its face at
// once) and that the builder only checks. A glyph of one code point goes
// into the face that already shows this very glyph at this advance for it,
// else into the first face where that code point is free (a face is made
// when none is); a glyph of several code points (a ligature "fi") into the
// first face that maps them all and shows no other glyph for them.
class web_face_placer {
public:
    explicit web_face_placer(size_t max_faces = web_font_limits{}.max_faces)
        : max_faces_(max_faces) {}

    // The face of program glyph `glyph` (0: one never shared, such as an
    // accented letter) shown for `cp` at `advance` (1/1000 em); -1 past the
    // face limit, for a code point web_font_may_map refuses, or an advance
    // that is not finite. White space over ink is the caller's to refuse.
    int place(char32_t cp, unsigned glyph, double advance);
    // The face of ligature glyph `glyph` for `text` at `advance`; -1 while
    // no face maps every code point of it (the caller may ask again after
    // more are placed), or when it is not 2 to max_ligature_length long.
    int place_ligature(const std::u32string& text, unsigned glyph, double advance);
    size_t faces() const { return taken_.size(); }
    bool maps(size_t face, char32_t cp) const;

private:
    size_t max_faces_;
    std::vector<std::set<char32_t>> taken_;  // per face
    // (code point, glyph) -> (advance, face) of each glyph placed.
    std::map<std::pair<char32_t, unsigned>, std::pair<double, int>> face_of_glyph_;
    // Per face: the ligatures it shows, text -> (glyph, advance).
    std::vector<std::map<std::u32string, std::pair<unsigned, double>>> ligatures_;
};

// `glyphs` with their faces, placed as a build without the page device's
// registry places them: every glyph of one code point in the order given,
// then the ligatures (an accented glyph is never shared).
std::vector<web_font_glyph> placed_in_faces(std::vector<web_font_glyph> glyphs,
                                            const web_font_limits& limits = {});

// `name` goes into the faces' name tables (a PostScript-safe form of it);
// it does not matter to the browser, which takes the family from @font-face.
web_font build_web_font(const unsigned char* program, size_t size,
                        const std::vector<web_font_glyph>& glyphs, const std::string& name,
                        const web_font_metrics_hint& hint = {}, const web_font_limits& limits = {});
// The same from a program already opened (embedded_font.h keeps one open
// while pages are read); too large a program is refused as above.
web_font build_web_font(const font_program& program, const std::vector<web_font_glyph>& glyphs,
                        const std::string& name, const web_font_metrics_hint& hint = {},
                        const web_font_limits& limits = {});
