// A PDF font's embedded program as web fonts (fonts/web_font.h), for the
// character codes a document shows in it.
//
// The caller hands over what the page device saw: each code as drawChar
// received it (for a composite font that is the CID) with the text the page
// writes for it (page_text_of_code). This reads the embedded program, finds
// the glyph each code reaches the way a rasterizer of the PDF reaches it, and
// takes each code's width from the PDF as Poppler positions the glyphs:
//
// - TrueType (simple): the code-to-glyph map Poppler builds from the
//   program's cmap and the PDF encoding (Gfx8BitFont::getCodeToGIDMap).
// - Type 1, Type 1C and OpenType/CFF (simple): the glyph named by the code in
//   the font's encoding (FT_Get_Name_Index), else, for a name the program
//   lacks, the glyph its Unicode character map gives that name's character.
// - CIDFontType2 (TrueType): the CIDToGIDMap, else the CID itself.
// - CIDFontType0C (bare CFF): the CID; FreeType maps it through a CID-keyed
//   program's charset, and in a CFF that is not CID-keyed CID and glyph index
//   are the same. OpenType/CFF as CIDFontType0: the CFF charset's map.
// - Widths: /Widths of a simple font as Poppler read it (its defaults where
//   the PDF has none); /W and /DW of a composite font.
//
// A simple font the PDF does not embed is made from the file Poppler draws
// it with, found the same way (pdf_font_program), and its codes go to glyphs
// as for an embedded program of that file's kind; its widths are the PDF's
// (Poppler's built-in ones for the standard fonts without /Widths).
//
// Type 3 fonts, composite fonts without an embedded program, fonts with no
// substitute file, programs FreeType cannot read and the rest of what
// build_web_font refuses give no web font, with the reason. Units: as web_font.h (1/1000 em). Throws nothing.
#pragma once

#include <limits>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <CharTypes.h>
#include <GfxFont.h>
#include <Object.h>

#include "fonts/font_program.h"
#include "fonts/web_font.h"

class GfxFont;
class XRef;

// The text the page writes for a glyph Poppler hands to drawChar: its
// Unicode mapping (a UTF-16 surrogate pair passed as two values is one code
// point), or the code itself when the mapping is missing or is a control
// character below the code.
std::u32string page_text_of_code(CharCode code, const Unicode* u, int uLen);

struct embedded_font_use {
    CharCode code = 0;    // as drawChar receives it (the CID for composite fonts)
    std::u32string text;  // page_text_of_code of it
    // The width the pages were measured with, 1/1000 em; NaN: the font's
    // widths (/Widths, /W and /DW) give it.
    double advance = std::numeric_limits<double>::quiet_NaN();
    // A letter drawn with a spacing accent over or under it: the accent's
    // code and its origin from the letter's, 1/1000 em, y up; `text` is the
    // accented letter, `code` the letter's (web_font_glyph::accented).
    bool accented = false;
    CharCode accent_code = 0;
    double accent_dx = 0, accent_dy = 0;
    // The face its glyph goes into (web_font_glyph::face): as the page
    // device's registry placed it; -1: none.
    int face = -1;
};

struct embedded_web_font {
    // Faces, metrics and reason; web.face_of follows the order of the uses.
    web_font web;
    // The glyph index and advance each use reached, in the order of the uses
    // (empty when the program was not read).
    std::vector<web_font_glyph> glyphs;
    // What kind of program it was, for the trace ("TrueType", "Type 1C", ...).
    std::string kind;
};

// The codes a document draws in each font, each code once, fonts and codes
// in the order first drawn. A font is known by its dictionary, so the font
// objects of different pages that share one count as one.
class embedded_font_uses {
public:
    struct font_uses {
        std::shared_ptr<GfxFont> font;  // the first object seen for the dictionary
        std::vector<embedded_font_use> uses;
    };
    void add(const std::shared_ptr<GfxFont>& font, CharCode code, std::u32string text);
    const std::vector<font_uses>& fonts() const { return fonts_; }

private:
    std::vector<font_uses> fonts_;
    std::map<std::pair<int, int>, size_t> by_dict_;  // font dictionary (num, gen) -> index
    std::vector<std::set<CharCode>> seen_;
};

// The font dictionary and, for a composite font, its descendant.
struct embedded_font_dicts {
    Object font;
    Object descendant;
    const Object& widths_dict() const { return descendant.isDict() ? descendant : font; }
};

// A PDF font's program, read and opened once: the embedded one, or, for a
// simple font the PDF does not embed, the file Poppler draws it with
// (GfxFont::locateFont: the standard fonts' and others' metric-compatible
// substitutes through fontconfig), its codes reaching glyphs as Poppler's
// rasterizer reaches them there. Says whether it can become a web font, the
// glyph each code reaches, whether a glyph is inked, and builds the web font
// of the codes a document used. `font` must outlive the object.
class pdf_font_program {
public:
    pdf_font_program(GfxFont& font, XRef* xref, const web_font_limits& limits = {});
    ~pdf_font_program();
    pdf_font_program(const pdf_font_program&) = delete;
    pdf_font_program& operator=(const pdf_font_program&) = delete;

    // Empty: the program can become a web font.
    const std::string& reason() const { return reason_; }
    bool ok() const { return reason_.empty(); }
    // What kind of program it is, for the trace ("TrueType", "Type 1C", ...).
    const std::string& kind() const { return kind_; }
    // The vertical metrics its faces carry, 1/1000 em, descent positive below.
    double ascent() const { return ascent_; }
    double descent() const { return descent_; }

    // The glyph `code` (the CID for composite fonts) reaches; 0: none.
    unsigned glyph_of(CharCode code) const;
    // Glyph `gid` has an outline with points.
    bool inked(unsigned gid) const;

    // The web font of `uses`, each glyph in the face its use names, or,
    // with `place_here`, placed here in the order of the uses as a build
    // without the page device's registry places them (placed_in_faces).
    embedded_web_font build(const std::vector<embedded_font_use>& uses,
                            bool place_here = false) const;

private:
    void open(XRef* xref);
    std::optional<std::vector<unsigned char>> read_substitute(XRef* xref, long& index);
    bool read_glyph_map();
    void choose_vertical_metrics();
    std::vector<web_font_glyph> glyphs_of(const std::vector<embedded_font_use>& uses) const;

    GfxFont& font_;
    web_font_limits limits_;
    std::string kind_;
    std::string reason_;
    std::unique_ptr<font_program> program_;  // null unless ok()
    // A font the PDF does not embed: the file it is drawn with, and its kind.
    std::string substitute_path_;
    GfxFontType substitute_type_ = fontUnknownType;
    embedded_font_dicts dicts_;
    double ascent_ = 0, descent_ = 0;
    // Where a code goes: a simple TrueType font's code-to-glyph map, a
    // composite font's CID-to-glyph map (Poppler's, or read from an
    // OpenType/CFF program's charset: charset_map_); both gmalloc'd.
    int* code_to_gid_ = nullptr;
    int* charset_map_ = nullptr;
    const int* cid_to_gid_ = nullptr;
    unsigned cid_to_gid_len_ = 0;
};

// The web font of `uses` of `font`, placed here (pdf_font_program::build).
embedded_web_font make_embedded_web_font(GfxFont& font, XRef* xref,
                                         const std::vector<embedded_font_use>& uses,
                                         const web_font_limits& limits = {});

// What the page device asks at a font's first use, before any of its glyphs
// is known: whether it can become a web font (embedded, not Type 3, a
// program FreeType reads), and the vertical metrics its faces will carry,
// chosen as the builder chooses them. Throws nothing.
struct embedded_font_check {
    std::string reason;  // empty: it can
    double ascent = 0;   // 1/1000 em
    double descent = 0;  // 1/1000 em, positive below the baseline
    bool ok() const { return reason.empty(); }
};

embedded_font_check check_embedded_font(GfxFont& font, XRef* xref,
                                        const web_font_limits& limits = {});
