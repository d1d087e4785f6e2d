// Measuring in a web font's face. See web_face_font.h.
#include "fonts/web_face_font.h"

#include <algorithm>
#include <cmath>

// Walks this face, then each face linked through next_, and returns a pointer to the first advance
// found for cp, or null when no face in the chain has it.
const double* web_face_font::advance_of(char32_t cp) const {
    for (const web_face_font* f = this; f; f = f->next_) {
        auto at = f->advances_.find(cp);
        if (at != f->advances_.end()) return &at->second;
    }
    return nullptr;
}

double web_face_font::text_width(const char32_t* cps, size_t n, double em) const {
    double units = 0;  // 1/1000 em
    double other = 0;  // page pixels, in the stand-in
    for (size_t i = 0; i < n; ++i) {
        bool joined = false;
        // Only this face's ligatures are tried, longest first, so "ffi" beats "ff". A match moves
        // i past the joined code points, since the loop's ++i adds the last one.
        for (size_t k = std::min(longest_, n - i); k >= 2 && !joined; --k) {
            auto at = ligatures_.find(std::u32string(cps + i, k));
            if (at == ligatures_.end()) continue;
            units += at->second;
            i += k - 1;
            joined = true;
        }
        if (joined) continue;
        if (const double* a = advance_of(cps[i]))
            units += *a;
        else if (stand_in_)
            other += stand_in_->text_width(&cps[i], 1, em);
    }
    return units * em / 1000 + other;
}

int web_face_font::ascent(double em) const {
    return static_cast<int>(std::lround(ascent_ * em / 1000));
}

int web_face_font::baseline_offset(double em) const { return ascent(em); }

int web_face_font::baseline_offset(const std::u32string& text, double em) const {
    const int own = baseline_offset(em);
    if (!stand_in_) return own;
    for (char32_t cp : text)
        if (cp >= 0x20 && !advance_of(cp)) return std::max(own, stand_in_->baseline_offset(em));
    return own;
}
