// Bounded conversions of reals that come from a PDF file into whole numbers:
// coordinates, sizes and widths in 100-dpi device pixels. A file can carry
// any number; converting one that does not fit an int is undefined
// behaviour, so every such conversion goes through these. Nothing throws.
#pragma once

#include <cmath>

// Positions and sizes are held within +-tk_pixel_bound, so that the sum of
// two of them (a row top plus the page's top in a single file) still fits
// an int.
constexpr int tk_pixel_bound = 1000000000;

// trunc(v), toward zero, held within +-tk_pixel_bound; NaN gives
// -tk_pixel_bound.
inline int tk_trunc_px(double v) {
    if (!(v > -tk_pixel_bound)) return -tk_pixel_bound;
    if (v > tk_pixel_bound) return tk_pixel_bound;
    return static_cast<int>(v);
}

// trunc(v + 0.5), toward zero (so -1.7 gives -1), bounded as tk_trunc_px.
inline int tk_round_px(double v) { return tk_trunc_px(v + 0.5); }

// tk_trunc_px(v) held within [lo, hi].
inline int tk_clamp_px(double v, int lo, int hi) {
    const int n = tk_trunc_px(v);
    return n < lo ? lo : n > hi ? hi : n;
}
