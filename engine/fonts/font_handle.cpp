// Measuring through a font handle. See font_handle.h.
#include "fonts/font_handle.h"

#include <cmath>

#include "fonts/browser_font.h"

namespace {

// The em a measurement uses: the writer's sizes are measured at single
// precision, and sizes from a hostile file may be anything; nothing
// measures at those.
double measured_em(double em) {
    const float e = static_cast<float>(em);
    return std::isfinite(e) && e > 0 ? e : 0;
}

}  // namespace

const std::string& font_handle::no_family() {
    static const std::string none;
    return none;
}

double font_handle::width(const char32_t* cps, size_t n, double em) const {
    return font_ && n > 0 ? font_->text_width(cps, n, measured_em(em)) : 0;
}

int font_handle::baseline_offset(double em) const {
    return font_ ? font_->baseline_offset(measured_em(em)) : 0;
}

int font_handle::baseline_offset(const std::u32string& text, double em) const {
    return font_ ? font_->baseline_offset(text, measured_em(em)) : 0;
}

double font_handle::list_marker_width(double em) const {
    const double e = measured_em(em);
    if (!font_ || !(e > 0)) return 0;
    return e + std::lround(font_->ascent(e) / 3.0) + 1;
}

font_handle stand_in_font(const std::string& family, bool bold, bool italic) {
    // Longer names than a face name can hold never name a system font.
    return font_handle(family, bold, italic, browser_font_get(family.substr(0, 31), bold, italic));
}
