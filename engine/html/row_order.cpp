// Row parts in reading order. See row_order.h.
#include "html/row_order.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <utility>

// A grid of square cells over the page, each listing the reading words it
// meets. A word whose box would cover too many cells, or is not made of
// numbers, is kept in a list every lookup walks.
struct reading_word_finder::grid {
    static constexpr double kCell = 64;        // pixels
    static constexpr long long kMaxSide = 16;  // cells a box may span on a side

    explicit grid(const std::vector<reading_word>& w) : words(w) {
        for (size_t i = 0; i < words.size(); ++i) {
            const reading_word& r = words[i];
            long long x0, y0, x1, y1;
            if (!cells(r.xMin, r.yMin, r.xMax, r.yMax, x0, y0, x1, y1)) {
                loose.push_back(i);
                continue;
            }
            for (long long y = y0; y <= y1; ++y)
                for (long long x = x0; x <= x1; ++x) cell[key(x, y)].push_back(i);
        }
    }

    static bool cells(double xMin, double yMin, double xMax, double yMax, long long& x0,
                      long long& y0, long long& x1, long long& y1) {
        const auto plain = [](double v) { return std::fabs(v) < 1e9; };
        if (!plain(xMin) || !plain(yMin) || !plain(xMax) || !plain(yMax)) return false;
        x0 = static_cast<long long>(std::floor(std::min(xMin, xMax) / kCell));
        x1 = static_cast<long long>(std::floor(std::max(xMin, xMax) / kCell));
        y0 = static_cast<long long>(std::floor(std::min(yMin, yMax) / kCell));
        y1 = static_cast<long long>(std::floor(std::max(yMin, yMax) / kCell));
        return x1 - x0 < kMaxSide && y1 - y0 < kMaxSide;
    }
    static long long key(long long x, long long y) { return x * 1000003LL + y; }

    const std::vector<reading_word>& words;
    std::unordered_map<long long, std::vector<size_t>> cell;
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
    long long x0, y0, x1, y1;
    if (!grid::cells(xMin, yMin, xMax, yMax, x0, y0, x1, y1)) {
        // A box the grid cannot cover is met by every word.
        for (size_t i = 0; i < grid_->words.size(); ++i) look(i);
        return best;
    }
    for (long long y = y0; y <= y1; ++y)
        for (long long x = x0; x <= x1; ++x) {
            const auto it = grid_->cell.find(grid::key(x, y));
            if (it != grid_->cell.end())
                for (size_t i : it->second) look(i);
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
    std::map<long long, std::pair<long long, long long>> lines;  // line -> (characters, first word)
    for (const piece_word& w : piece) {
        const long long i = finder.best_overlap(w.xMin, w.yMin, w.xMax, w.yMax);
        if (i < 0) continue;
        auto [it, fresh] = lines.try_emplace(words[static_cast<size_t>(i)].line, 0, i);
        it->second.first += w.length;
        it->second.second = std::min(it->second.second, i);
    }
    piece_key key;
    long long most = -1;
    for (const auto& [line, found] : lines)
        if (found.first > most) {
            most = found.first;
            key = {line, found.second};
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
