// Browser fonts: text as a browser lays it out on this system, for the HTML
// pages (screen_font.h is the other kind, the 96-dpi fonts the page picture
// draws with).
//
// The browser takes a CSS family only when fontconfig finds that family or
// one of its strong aliases (Arial -> Liberation Sans); any other family
// shows in its default font, Times New Roman. Advances are unhinted, straight
// from the font's design units, with the font's pair kerning, summed in
// design units and scaled once, so widths are fractional.
//
// Units: page pixels (100 per inch), which are the browser's CSS pixels when
// the page picture is shown at its own size; `em` is the CSS font-size.
// Fonts are cached by (family, bold, italic) for the process and never
// dropped (font handles point at them). Nothing throws.
#pragma once

#include <cstddef>
#include <string>

#include "fonts/font_handle.h"

class browser_font : public measured_font {
public:
    // Width of the code points at font-size `em`: advances plus kerning
    // between neighbours. A code point the font lacks counts half an em, about
    // what a fallback font gives.
    double text_width(const char32_t* cps, size_t n, double em) const override;
    double text_width(const std::u32string& text, double em) const {
        return text_width(text.data(), text.size(), em);
    }
    // Distance from the top of a line box to its baseline for text at `em`
    // with the normal line height: the font's ascent rounded to a pixel plus
    // half its rounded line gap, rounded down.
    int baseline_offset(double em) const override;
    // The font's ascent at `em`, rounded to a whole pixel as the browser does.
    int ascent(double em) const override;
    // Family of the file the browser uses, e.g. "Liberation Serif".
    const std::string& resolved_family() const { return family_; }

    struct impl;
    browser_font(const browser_font&) = delete;
    browser_font& operator=(const browser_font&) = delete;
    ~browser_font() override;

private:
    friend struct browser_font_access;
    browser_font() = default;
    std::string family_;
    impl* impl_ = nullptr;
};

// The font a browser shows for CSS `family` with that weight and slant;
// nullptr only when no font at all can be loaded.
const browser_font* browser_font_get(const std::string& family, bool bold, bool italic);
