// The document's own fonts as web fonts, for the whole run.
//
// The page device records every glyph a page shows in an embedded font the
// first time it is drawn (its code and the text the page writes for it),
// and each word names the web font face that shows its glyphs, before any
// face is built: a glyph goes into the first face of its font where its code
// point is still free, in the order glyphs are first seen, which is the
// order the builder (embedded_font.h) places them in. After the last page
// every font is built once from all the glyphs the document showed in it.
//
// Each font gets the CSS family "hf" and a number in order of first use; its
// further faces (a second glyph for a code point taken) are "hfN-2",
// "hfN-3"... The family list of a word in a further face names its font's
// first face and the screen font after it; a word in a first face names the
// screen font after it. A font that cannot become a web font (not embedded,
// Type 3, a program FreeType cannot read) keeps the screen font, and the
// trace says why; so does one that fails when it is built, whose faces the
// browser then cannot load and replaces by the fonts after them.
//
// Units: advances in 1/1000 em. Throws: build_and_write throws
// tk_exception("Cannot write into file", 1) when a font file cannot be
// written; nothing else throws.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <CharTypes.h>
#include <Object.h>

#include "fonts/font_handle.h"
#include "fonts/web_face_font.h"
#include "html/embedded_font.h"

class GfxFont;
class XRef;

// A face of a web font: the font's number (its family "hf<font>") and the
// face in it (0 the first); font -1: no web font.
struct web_face_ref {
    int font = -1;
    int face = -1;
    bool operator<(const web_face_ref& o) const {
        return font != o.font ? font < o.font : face < o.face;
    }
};

class web_font_registry {
public:
    web_font_registry() = default;
    web_font_registry(const web_font_registry&) = delete;
    web_font_registry& operator=(const web_font_registry&) = delete;

    // The face that shows the glyph of `code` in `font`, whose page text is
    // `text` and whose PDF width is `advance`; the first use of a code is
    // recorded. `stand_in` is the screen font the font's words get (its
    // weight and slant go into the @font-face rules). Face -1: the glyph
    // shows in the screen font (no web font for this font, or a text that is
    // not one code point).
    //
    // A glyph whose text a browser would not draw as it is (a control, a
    // zero-width or bidi mark, white space over an inked glyph, ...: what
    // web_font_may_map and is_white_space_point refuse) is shown under a
    // Private Use code point of its own instead, one per glyph of the font:
    // `text` is then replaced by it, for the page to write.
    web_face_ref use(const std::shared_ptr<GfxFont>& font, XRef* xref, CharCode code,
                     std::u32string& text, double advance, const font_handle& stand_in);

    // An accented letter the page drew as a letter and a spacing accent of
    // one font: the face whose glyph `letter` shows both as printed (the
    // accent moved by dx, dy from the letter's origin, 1/1000 em, y up).
    // The first offset seen for a letter and accent is the one every later
    // use shows. `advance` is the letter's PDF width. Face -1 as for `use`.
    struct accented_glyph {
        CharCode letter_code = 0, accent_code = 0;
        char32_t letter = 0;  // the composed letter the page writes
        double dx = 0, dy = 0;
    };
    web_face_ref use_accented(const std::shared_ptr<GfxFont>& font, XRef* xref,
                              const accented_glyph& glyph, double advance,
                              const font_handle& stand_in);

    // A glyph drawn where its text is not its own (inside an /ActualText
    // span: a vowel sign printed before its consonant, a conjunct): the
    // face and Private Use code point that show the glyph of `code` in
    // `font` alone, at `advance` (1/1000 em, the distance to the next
    // glyph drawn, so no browser positioning is needed), one code point per
    // glyph and advance. Face -1 (and code point 0) where it cannot be shown.
    struct printed_glyph {
        web_face_ref face;
        char32_t point = 0;
    };
    printed_glyph use_printed(const std::shared_ptr<GfxFont>& font, XRef* xref, CharCode code,
                              double advance, const font_handle& stand_in);

    // The font handle of a word shown in face `ref` (font and face not -1).
    font_handle handle(web_face_ref ref) const;

    // The CSS family of a face: "hf3", "hf3-2".
    static std::string family_name(web_face_ref ref);

    // @font-face rules for the faces `used` and the first faces of their
    // fonts, their sources in fonts/ beside the page.
    std::string page_rules(const std::set<web_face_ref>& used) const;

    // Builds every font once. With `files` the faces are written into
    // "fonts/" under the working directory as WOFF2; the result is then
    // empty. Without, nothing is written and the result is the @font-face
    // rules of every face built, each carrying its font as a data: URL.
    std::string build_and_write(bool files);

    bool empty() const { return fonts_.empty(); }

private:
    struct record {
        std::shared_ptr<GfxFont> font;
        XRef* xref = nullptr;
        int number = 0;
        std::string reason;  // empty: a web font is being collected
        std::unique_ptr<pdf_font_program> program;  // open while reason is empty
        font_handle stand_in;
        mutable std::map<int, font_handle> handles;  // by face, made by handle() once
        std::vector<embedded_font_use> uses;  // each with the face it goes into
        struct code_use {
            int face = -1;
            char32_t private_use = 0;  // 0: the page's own text
        };
        std::unordered_map<CharCode, code_use> face_of_code;
        std::unordered_map<unsigned, char32_t> private_use_of_glyph;
        // Glyphs shown under a code point of their own at one advance
        // (use_printed): (code, advance) -> face and code point.
        std::map<std::pair<CharCode, long>, printed_glyph> printed;
        // Ligatures whose letters no face showed all yet: the use, its
        // glyph, text and width.
        struct pending_ligature {
            size_t use;
            unsigned gid;
            std::u32string text;
            double advance;
        };
        std::vector<pending_ligature> pending_ligatures;
        char32_t next_private_use = first_private_use;
        std::map<std::pair<CharCode, CharCode>, int> face_of_accented;  // (letter, accent)
        // Where each glyph goes (the builder takes it as decided here), and
        // each face's measurements.
        web_face_placer placer;
        std::vector<std::unique_ptr<web_face_font>> faces;
    };

    // The face glyph `gid` (0: an accented letter, never shared) shows `cp`
    // in (web_face_placer), its measurements made when new; -1: none.
    int place(record& r, char32_t cp, double advance, unsigned gid);
    // The face ligature glyph `gid` for `text` goes into, measured there as
    // one glyph of `advance`; -1: none yet.
    static int place_ligature(record& r, const std::u32string& text, unsigned gid,
                              double advance);
    static void place_pending_ligatures(record& r);
    // The Private Use code point glyph `gid` of the font shows under when
    // `text` cannot be shown as it is; 0 when it can (or none is left).
    static char32_t private_use_for(record& r, unsigned gid, const std::u32string& text);
    // The next Private Use code point no text of the font's first face
    // shows; 0 when none is left.
    static char32_t next_private_point(record& r);
    record& find_or_add(const std::shared_ptr<GfxFont>& font, XRef* xref,
                        const font_handle& stand_in);
    std::string face_rule(const record& r, int face, const std::string& src) const;

    std::vector<std::unique_ptr<record>> fonts_;
    std::map<std::pair<int, int>, record*> by_ref_;
    std::map<const GfxFont*, record*> by_pointer_;  // fonts without an object number
    bool built_ = false;
};
