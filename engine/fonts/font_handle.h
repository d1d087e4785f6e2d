// One font of the HTML text, for both writing and measuring.
//
// A word's font is named once, when the word is classified: a font_handle
// carries what the HTML writes for it (the CSS family list, bold, italic) and
// the measured_font that tells how the browser lays text out in it. Every
// measurement goes through the handle, so a font the browser gets from the
// page itself (not one fontconfig knows by name) measures as itself once a
// measured_font for it exists; today's handles are stand-ins, the system
// font the browser picks for a family (browser_font.h).
//
// Units: page pixels (100 per inch), which are the browser's CSS pixels; `em`
// is the CSS font-size in page pixels. Nothing here throws.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>

// How a browser lays text out in one font (one weight and slant), at any
// size. Implementations live as long as the process (handles point at them).
class measured_font {
public:
    virtual ~measured_font() = default;
    // Width of the code points at font-size `em`: advances plus kerning.
    virtual double text_width(const char32_t* cps, size_t n, double em) const = 0;
    // Distance from the top of a line box to its baseline for text at `em`
    // with the normal line height, whole pixels.
    virtual int baseline_offset(double em) const = 0;
    // The same for a line holding `text` in this font: where the font lacks
    // a character, the font the browser shows it in counts too (its ascent
    // may be the larger). By default the font's own.
    virtual int baseline_offset(const std::u32string& text, double em) const {
        return baseline_offset(em);
    }
    // The font's ascent at `em`, whole pixels.
    virtual int ascent(double em) const = 0;
};

class font_handle {
public:
    font_handle() = default;
    // `font` may be null (nothing measures: every width is 0).
    font_handle(std::string family, bool bold, bool italic, const measured_font* font)
        : family_(family.empty() ? nullptr
                                 : std::make_shared<const std::string>(std::move(family))),
          bold_(bold),
          italic_(italic),
          font_(font) {}

    // The CSS font-family the HTML names (may be empty: none named).
    const std::string& family() const { return family_ ? *family_ : no_family(); }
    bool bold() const { return bold_; }
    bool italic() const { return italic_; }
    const measured_font* font() const { return font_; }

    // The measurements below take `em` as the writer computes it; it is
    // measured at single precision, and a size that is not finite and
    // positive measures 0.
    double width(const char32_t* cps, size_t n, double em) const;
    double width(const std::u32string& text, double em) const {
        return width(text.data(), text.size(), em);
    }
    double space_width(double em) const { return width(U" ", 1, em); }
    int baseline_offset(double em) const;
    int baseline_offset(const std::u32string& text, double em) const;
    // Page pixels from a list item's left to its text, with the square
    // marker the browser draws in front of it (inside, as an item outside a
    // list gets it): the em, a third of the ascent and a pixel.
    double list_marker_width(double em) const;

private:
    static const std::string& no_family();
    // Shared by the copies: every word holds its font's handle, and a family
    // list such as "hf3, Courier New" is longer than a string keeps inline.
    std::shared_ptr<const std::string> family_;
    bool bold_ = false, italic_ = false;
    const measured_font* font_ = nullptr;
};

// The handle for CSS family `family` shown in a system font: what the browser
// really uses for it (browser_font_get; an unknown family shows in the
// browser's default font). Never throws.
font_handle stand_in_font(const std::string& family, bool bold, bool italic);
