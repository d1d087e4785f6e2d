// Screen fonts: the engine's stand-in for the fonts of a Windows screen.
//
// A font is asked for by face name, height, weight and italic flag, the way a
// GDI LOGFONT asks for it; fontconfig picks the file (with fonts-liberation
// installed, "Arial", "Times New Roman" and "Courier New" resolve to their
// metric-compatible faces) and FreeType loads it hinted at the pixel size,
// for measuring. Before fontconfig sees it, a face that
// a Windows screen substitutes is replaced by its stand-in: the standard
// font names (Helvetica, Times, Courier and their old short forms) and the
// PostScript names of the core faces (ArialMT, TimesNewRomanPSMT,
// CourierNewPSMT and their bold/italic forms) ask for Arial, Times New Roman
// or Courier New; face() still reports the name asked for.
//
// Units: everything here is in pixels of a fixed 96-dpi screen. Advances are
// whole pixels, rounded as a hinted screen font reports them, so a width is
// the same whether it comes from a fresh font or from the cache.
//
// Fonts are cached by (face, bold, italic, pixel height) and live until the
// end of the process (or screen_font_cache_clear). Nothing here throws: a
// font that cannot be made comes back as nullptr.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

typedef struct FT_FaceRec_* FT_Face;

// Dots per inch of the screen all measuring is done for.
constexpr int screen_dpi = 96;

struct screen_font_metrics {
    int ascent = 0;            // pixels above the baseline (cell)
    int descent = 0;           // pixels below the baseline (cell), positive
    int height = 0;            // ascent + descent: the cell height
    int internal_leading = 0;  // height - em size
    int avg_char_width = 0;    // width of 'x'-ish average character (OS/2 xAvgCharWidth, scaled)
    int max_char_width = 0;
};

class screen_font {
public:
    // Request as given (face after normalisation, see screen_font_face_name).
    const std::string& face() const { return face_; }
    // Family fontconfig chose for the face, e.g. "Liberation Sans" for "Arial".
    const std::string& resolved_family() const { return resolved_family_; }
    bool bold() const { return bold_; }
    bool italic() const { return italic_; }
    // True when the face name began with '@' (vertical-writing variant); the
    // '@' is not part of face().
    bool vertical() const { return vertical_; }
    // Bold / slant that the file lacks (a faked bold measures a pixel wider).
    bool synthetic_bold() const { return synth_bold_; }
    bool synthetic_italic() const { return synth_italic_; }

    // Em size in pixels (FreeType pixel size).
    int pixel_size() const { return em_px_; }
    // The exact em size in pixels (a cell height gives a fractional em).
    double em_size() const { return em_exact_; }
    const screen_font_metrics& metrics() const { return metrics_; }

    // FreeType face of the font file for callers' own use (shared by all
    // sizes of the file: set the size before use). nullptr if it cannot load.
    FT_Face ft_face() const;
    // Glyph index for a Unicode code point (0 when the font lacks it).
    unsigned glyph_index(uint32_t code_point) const;

    // Width in pixels of 8-bit text in the Windows-1252 code page (what a
    // byte-string text extent measures); no kerning, as on the screen.
    int text_width(const char* bytes, size_t n) const;
    int text_width(const std::string& bytes) const {
        return text_width(bytes.data(), bytes.size());
    }

    struct impl;
    screen_font(const screen_font&) = delete;
    screen_font& operator=(const screen_font&) = delete;
    ~screen_font();

private:
    friend struct screen_font_access;
    screen_font() = default;
    std::string face_, resolved_family_;
    bool bold_ = false, italic_ = false, vertical_ = false;
    bool synth_bold_ = false, synth_italic_ = false;
    int em_px_ = 0;
    double em_exact_ = 0;
    screen_font_metrics metrics_;
    impl* impl_ = nullptr;
};

// A font as GDI's CreateFontIndirect makes it. `height` < 0 asks for that
// character (em) height in pixels, > 0 for that cell height, 0 for the
// default height. `weight` >= 600 is bold (700 is FW_BOLD; 0 means normal).
// Returns nullptr when no font can be made (empty face, no usable file).
const screen_font* screen_font_get(const std::string& face, int height, int weight, bool italic);

// The font a fresh screen context holds: sans-serif at the default height.
const screen_font* screen_font_system();

// Turns a face name in engine bytes into what fontconfig understands: UTF-8
// stays, other bytes are read as code page 932 (then 1252); well-known
// Japanese Windows face names become their Latin names ("MS Mincho").
// A leading '@' is kept.
std::string screen_font_face_name(const std::string& face_bytes);

// Unicode value of a Windows-1252 byte.
uint32_t screen_font_cp1252(unsigned char byte);


// Drops every cached screen font (tests only: pointers handed out become
// invalid). Browser fonts (browser_font.h) are not screen fonts and stay.
void screen_font_cache_clear();
