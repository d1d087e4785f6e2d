// Row parts in reading order. See row_order.h.
#include "html/row_order.h"

#include <algorithm>
#include <cmath>
#include <utility>

// A grid of square cells over the words' extent, each listing the reading
// words it meets, all lists in one array (cell c's words stand from
// first[c] to first[c + 1]). A cell is about as high as a word, so that a
// lookup (a word of the page) meets a few cells of a word or two each. A
// word whose box would cover too many cells, or is not made of numbers, is
// kept in a list every lookup walks. The cells grow where the words lie so
// far apart that the grid would hold far more cells than words.
struct reading_word_finder::grid {
    static constexpr double kSmallest = 8, kLargest = 64;  // pixels, a cell's side
    static constexpr long long kMaxSide = 64;  // cells a box may span on a side

    explicit grid(const std::vector<reading_word>& w) : words(w) {
        double left = 0, top = 0, right = 0, bottom = 0;
        bool any = false;
        for (const reading_word& r : words) {
            if (!plain(r)) continue;
            const double x0 = std::min(r.xMin, r.xMax), x1 = std::max(r.xMin, r.xMax);
            const double y0 = std::min(r.yMin, r.yMax), y1 = std::max(r.yMin, r.yMax);
            left = any ? std::min(left, x0) : x0;
            right = any ? std::max(right, x1) : x1;
            top = any ? std::min(top, y0) : y0;
            bottom = any ? std::max(bottom, y1) : y1;
            any = true;
        }
        if (!any) {
            for (size_t i = 0; i < words.size(); ++i) loose.push_back(i);
            return;
        }
        double side = std::clamp(mean_height(), kSmallest, kLargest);
        const double most = 4.0 * static_cast<double>(words.size()) + 4096;
        while (((right - left) / side + 2) * ((bottom - top) / side + 2) > most) side *= 2;
        per_pixel = 1 / side;
        x_origin = cell(left);
        y_origin = cell(top);
        columns = cell(right) - x_origin + 1;
        rows = cell(bottom) - y_origin + 1;
        // Count each cell's words, then place them.
        first.assign(static_cast<size_t>(columns * rows) + 1, 0);
        std::vector<span> spans(words.size());
        for (size_t i = 0; i < words.size(); ++i) {
            const reading_word& r = words[i];
            span& s = spans[i];
            if (!plain(r) || !cells(r.xMin, r.yMin, r.xMax, r.yMax, s)) {
                s.x0 = 1, s.x1 = 0;  // none
                loose.push_back(i);
                continue;
            }
            for (long long y = s.y0; y <= s.y1; ++y)
                for (long long x = s.x0; x <= s.x1; ++x) ++first[index(x, y) + 1];
        }
        for (size_t c = 1; c < first.size(); ++c) first[c] += first[c - 1];
        listed.resize(first.back());
        std::vector<size_t> filled(first.begin(), first.end() - 1);
        for (size_t i = 0; i < words.size(); ++i) {
            const span& s = spans[i];
            for (long long y = s.y0; y <= s.y1; ++y)
                for (long long x = s.x0; x <= s.x1; ++x) listed[filled[index(x, y)]++] = i;
        }
    }

    // A range of cells, in the grid's own numbering.
    struct span {
        long long x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    };

    // The words' mean height (of those made of numbers).
    double mean_height() const {
        double sum = 0;
        size_t n = 0;
        for (const reading_word& r : words)
            if (plain(r)) {
                sum += std::fabs(r.yMax - r.yMin);
                ++n;
            }
        return n ? sum / static_cast<double>(n) : kLargest;
    }

    static bool plain(double v) { return std::fabs(v) < 1e9; }
    static bool plain(const reading_word& r) {
        return plain(r.xMin) && plain(r.yMin) && plain(r.xMax) && plain(r.yMax);
    }

    // The cells a box meets, unless it is not made of numbers or spans
    // too many of them.
    bool cells(double xMin, double yMin, double xMax, double yMax, span& s) const {
        if (!plain(xMin) || !plain(yMin) || !plain(xMax) || !plain(yMax)) return false;
        s.x0 = cell(std::min(xMin, xMax)) - x_origin;
        s.x1 = cell(std::max(xMin, xMax)) - x_origin;
        s.y0 = cell(std::min(yMin, yMax)) - y_origin;
        s.y1 = cell(std::max(yMin, yMax)) - y_origin;
        return s.x1 - s.x0 < kMaxSide && s.y1 - s.y0 < kMaxSide;
    }
    // A coordinate's cell number, before the origin is taken off. Any
    // mapping that keeps the order of coordinates finds every word a box
    // meets; a multiplication is what a lookup can afford.
    long long cell(double v) const { return static_cast<long long>(std::floor(v * per_pixel)); }
    size_t index(long long x, long long y) const { return static_cast<size_t>(y * columns + x); }
    // The cells of `s` that the grid has, as a range of its own.
    span clipped(span s) const {
        s.x0 = std::max(s.x0, 0LL), s.y0 = std::max(s.y0, 0LL);
        s.x1 = std::min(s.x1, columns - 1), s.y1 = std::min(s.y1, rows - 1);
        return s;
    }

    const std::vector<reading_word>& words;
    double per_pixel = 1 / kLargest;  // cells per pixel
    long long x_origin = 0, y_origin = 0, columns = 0, rows = 0;
    std::vector<size_t> first;   // per cell, where its words start in `listed`
    std::vector<size_t> listed;  // the cells' words, cell after cell
    std::vector<size_t> loose;
};

reading_word_finder::reading_word_finder(const std::vector<reading_word>& words)
    : grid_(std::make_unique<grid>(words)) {}

reading_word_finder::~reading_word_finder() = default;

long long reading_word_finder::best_overlap(double xMin, double yMin, double xMax,
                                            double yMax) const {
    long long best = -1;
    double most = 0;
    const auto look = [&](size_t i) {
        const reading_word& w = grid_->words[i];
        const double across = std::min(xMax, w.xMax) - std::max(xMin, w.xMin);
        const double down = std::min(yMax, w.yMax) - std::max(yMin, w.yMin);
        if (!(across > 0 && down > 0)) return;
        const double area = across * down;
        if (area > most || (area == most && static_cast<long long>(i) < best)) {
            most = area;
            best = static_cast<long long>(i);
        }
    };
    for (size_t i : grid_->loose) look(i);
    grid::span s;
    if (!grid_->cells(xMin, yMin, xMax, yMax, s)) {
        // A box the grid cannot cover is met by every word.
        for (size_t i = 0; i < grid_->words.size(); ++i) look(i);
        return best;
    }
    s = grid_->clipped(s);
    for (long long y = s.y0; y <= s.y1; ++y)
        for (long long x = s.x0; x <= s.x1; ++x) {
            const size_t c = grid_->index(x, y);
            for (size_t k = grid_->first[c]; k < grid_->first[c + 1]; ++k) look(grid_->listed[k]);
        }
    return best;
}

const std::vector<reading_word>& reading_word_finder::words() const { return grid_->words; }

long long reading_word_finder::line_at(double xMin, double yMin, double xMax, double yMax) const {
    const long long i = best_overlap(xMin, yMin, xMax, yMax);
    return i < 0 ? -1 : grid_->words[static_cast<size_t>(i)].line;
}

namespace {

// Where a piece reads: its reading line and its first reading word there;
// line -1 when no word of it meets a reading word.
struct piece_key {
    long long line = -1, word = -1;
    bool operator<(const piece_key& o) const {
        return line != o.line ? line < o.line : word < o.word;
    }
};

// The reading line holding most of the piece's characters (the earlier line
// on a tie) and the first reading word of the piece in it.
piece_key key_of(const text_piece& piece, const reading_word_finder& finder,
                 const std::vector<reading_word>& words) {
    // A piece meets a line or two: a list beats a map.
    struct line_count {
        long long line, characters, first_word;
    };
    std::vector<line_count> lines;
    for (const piece_word& w : piece) {
        const long long i = finder.best_overlap(w.xMin, w.yMin, w.xMax, w.yMax);
        if (i < 0) continue;
        const long long line = words[static_cast<size_t>(i)].line;
        auto it = std::find_if(lines.begin(), lines.end(),
                               [line](const line_count& c) { return c.line == line; });
        if (it == lines.end()) it = lines.insert(lines.end(), {line, 0, i});
        it->characters += w.length;
        it->first_word = std::min(it->first_word, i);
    }
    piece_key key;
    long long most = -1;
    for (const line_count& c : lines)
        if (c.characters > most || (c.characters == most && c.line < key.line)) {
            most = c.characters;
            key = {c.line, c.first_word};
        }
    return key;
}

}  // namespace

std::vector<size_t> reading_order_of(const std::vector<text_piece>& pieces,
                                     const reading_word_finder& finder) {
    const std::vector<reading_word>& words = finder.words();
    std::vector<size_t> order(pieces.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    if (words.empty() || pieces.size() < 2) return order;
    // Each piece's key, an unmatched piece taking the one of the piece
    // before it (the start of the page before any match); the layout order
    // breaks ties.
    std::vector<piece_key> keys(pieces.size());
    piece_key last;
    for (size_t i = 0; i < pieces.size(); ++i) {
        piece_key k = key_of(pieces[i], finder, words);
        if (k.line < 0) k = last;
        last = k;
        keys[i] = k;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&keys](size_t a, size_t b) { return keys[a] < keys[b]; });
    return order;
}

bool reads_apart(const reading_word_finder& finder, const piece_word& a, const piece_word& b,
                 double em) {
    // Justified text spreads its spaces well under half an em.
    if (!(b.xMin - a.xMax > 0.5 * em)) return false;
    const long long la = finder.line_at(a.xMin, a.yMin, a.xMax, a.yMax);
    const long long lb = finder.line_at(b.xMin, b.yMin, b.xMax, b.yMax);
    return la >= 0 && lb >= 0 && la != lb;
}
