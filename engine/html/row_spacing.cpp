// Word-spacing runs. See row_spacing.h.
#include "html/row_spacing.h"

#include <algorithm>
#include <cmath>

namespace {

// How far words first..last of a part land from their printed places with
// word-spacing `ws` on that run, when the run's layout starts at page pixel
// `origin` at layout position `base` after `base_spaces` spaces: the largest
// miss of a word's left edge, or of the last word's right edge.
double run_drift(const std::vector<laid_out_word>& words, size_t first, size_t last, double origin,
                 double base, int base_spaces, double ws) {
    auto at = [&](double pos, int spaces) {
        return origin + pos - base + ws * (spaces - base_spaces);
    };
    double drift =
        std::fabs(at(words[last].end, words[last].spaces_to_end) - words[last].page_right);
    for (size_t k = first; k <= last; ++k)
        drift = std::max(
            drift, std::fabs(at(words[k].start, words[k].spaces_to_start) - words[k].page_left));
    return drift;
}

// The word-spacing that keeps run first..last closest to its printed places
// (the least largest miss; the misses are convex in the spacing), searched
// from `min_spacing` (at the lowest -50) to 50 pixels a space.
double best_run_spacing(const std::vector<laid_out_word>& words, size_t first, size_t last,
                        double origin, double base, int base_spaces, double min_spacing) {
    if (words[last].spaces_to_end == base_spaces) return 0;  // no space for a spacing to act on
    double lo = std::clamp(min_spacing, -50.0, 50.0), hi = 50;
    for (int step = 0; step < 60; ++step) {
        const double a = lo + (hi - lo) / 3, b = hi - (hi - lo) / 3;
        if (run_drift(words, first, last, origin, base, base_spaces, a) <
            run_drift(words, first, last, origin, base, base_spaces, b))
            hi = b;
        else
            lo = a;
    }
    return (lo + hi) / 2;
}

}  // namespace

std::vector<spacing_segment> plan_spacing_segments(const std::vector<laid_out_word>& words,
                                                   double left, double right, double max_drift,
                                                   double min_spacing) {
    // A run longer than this is cut where it may be: keeps a pathological
    // row of thousands of words from costing the cube of its length.
    constexpr size_t longest_run = 64;
    const size_t n = words.size();
    if (n == 0) return {};
    // One spacing that ends the part where it ends on the page, when that
    // keeps every word in place.
    const int spaces = words[n - 1].spaces_to_end;
    const double fit = spaces > 0 ? (right - left - words[n - 1].end) / spaces : 0;
    std::vector<laid_out_word> placed = words;
    placed[n - 1].page_right = right;
    if (run_drift(placed, 0, n - 1, left, 0, 0, fit) <= max_drift) return {};

    // Else runs, each as long as its best spacing keeps its words in place,
    // each laid out from where the run before really ends.
    std::vector<spacing_segment> plan;
    double origin = left, base = 0;
    int base_spaces = 0;
    size_t i = 0;
    while (i < n) {
        size_t last = i;
        double spacing = best_run_spacing(placed, i, i, origin, base, base_spaces, min_spacing);
        for (size_t j = i + 1; j < n; ++j) {
            const double ws =
                best_run_spacing(placed, i, j, origin, base, base_spaces, min_spacing);
            const bool can_break =
                words[j].spaces_to_start - words[j].spaces_kept > words[j - 1].spaces_to_end;
            if (can_break && (run_drift(placed, i, j, origin, base, base_spaces, ws) > max_drift ||
                              j - i >= longest_run))
                break;
            last = j;
            spacing = ws;
        }
        plan.push_back({i, spacing});
        origin += placed[last].end - base + spacing * (placed[last].spaces_to_end - base_spaces);
        base = placed[last].end;
        base_spaces = placed[last].spaces_to_end;
        i = last + 1;
        if (i < n) {
            // Spaces written with the word before take this run's spacing.
            origin += spacing * placed[i].spaces_kept;
            base_spaces += placed[i].spaces_kept;
        }
    }
    return plan;
}
