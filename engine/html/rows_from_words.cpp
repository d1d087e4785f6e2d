// Line building, phases 1-3: doubled text dropped, pieces of one word
// joined, words into rows. See row_phases.h.
#include "html/row_phases.h"

#include <algorithm>
#include <cmath>
#include <queue>
#include <unordered_map>
#include <vector>

namespace text_rows {

namespace {

bool sameText(const TextWord* a, const TextWord* b) {
    if (a->length != b->length) return false;
    for (int i = 0; i < a->length; ++i)
        if (a->chars[i] != b->chars[i]) return false;
    return true;
}

// Unlinks every word after w0 that starts before limit() and passes match,
// and hands it to take, which disposes of it. The scan starts over after each
// one taken, as take may move w0's end.
template <class Limit, class Match, class Take>
void takeFollowers(TextWord* w0, Limit limit, Match match, Take take) {
    TextWord* prev = w0;
    for (TextWord* w2 = w0->nextWord; w2 && w2->xMin < limit();) {
        if (match(w2)) {
            prev->nextWord = w2->nextWord;
            take(w2);
            prev = w0;
            w2 = w0->nextWord;
        } else {
            prev = w2;
            w2 = w2->nextWord;
        }
    }
}

bool doubles(const TextWord* w0, const TextWord* w2) {
    const double sz = w0->fontSize;
    return (w2->invisible || !w0->invisible) && sameText(w0, w2) &&
           std::fabs(w2->yMin - w0->yMin) < 0.2 * sz && std::fabs(w2->yMax - w0->yMax) < 0.2 * sz &&
           std::fabs(w2->xMax - w0->xMax) < 0.1 * sz;
}

// The rule walked literally; used when the list is not ordered by xMin (a
// NaN among them), where the walk's stopping point is all that defines it.
void dropDoubledTextByWalk(TextWord*& head) {
    for (TextWord* w0 = head; w0; w0 = w0->nextWord) {
        const double sz = w0->fontSize;
        takeFollowers(
            w0, [&] { return w0->xMin + 0.1 * sz; },
            [&](const TextWord* w2) { return doubles(w0, w2); }, [](TextWord* w2) { delete w2; });
    }
}

}  // namespace

// Phase 1: the same text drawn again almost on top of itself (fake bold,
// drop shadows) is kept once. An invisible word never takes the place of a
// shown one: that would hide text the page shows.
void dropDoubledText(TextWord*& head) {
    std::vector<TextWord*> list;
    for (TextWord* w = head; w; w = w->nextWord) {
        if (std::isnan(w->xMin) || (!list.empty() && w->xMin < list.back()->xMin))
            return dropDoubledTextByWalk(head);
        list.push_back(w);
    }
    // With xMin ascending along the list, the walk from w0 looks at exactly
    // the later words with xMin below its limit, and removing one changes
    // nothing for the others: w0 drops every one of them that doubles it.
    // The first kWalk of them are looked at directly. Beyond that, as a
    // double has w0's text and a top within 0.2 × w0's size of w0's, the
    // words are looked up by text and band of kBand pixels of their top
    // (list positions ascending), in the bands w0's tops reach; that index
    // is made the first time it is needed. Tops the bands cannot stand for,
    // or reaching over more than kMaxBands, are met by walking on.
    constexpr size_t kWalk = 64;
    constexpr double kBand = 8;
    constexpr long long kMaxBands = 64;
    auto band = [](double y) { return static_cast<long long>(std::floor(y / kBand)); };
    auto plain = [](double v) { return std::fabs(v) < 1e9; };
    auto textKey = [](const TextWord* w) {
        size_t h = static_cast<size_t>(w->length);
        for (int i = 0; i < w->length; ++i) h = h * 1000003u ^ w->chars[i];
        return h;
    };
    auto key = [](size_t text, long long b) {
        return text ^ (static_cast<size_t>(b) * 0x9E3779B97F4A7C15ull);
    };
    std::unordered_map<size_t, std::vector<size_t>> listed;
    std::vector<size_t> texts;
    auto makeIndex = [&] {
        texts.resize(list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            texts[i] = textKey(list[i]);
            if (plain(list[i]->yMin)) listed[key(texts[i], band(list[i]->yMin))].push_back(i);
        }
    };
    std::vector<char> gone(list.size(), 0);
    for (size_t i = 0; i < list.size(); ++i) {
        if (gone[i]) continue;
        const TextWord* w0 = list[i];
        const double sz = w0->fontSize;
        const double limit = w0->xMin + 0.1 * sz;
        auto look = [&](size_t j) {
            if (!gone[j] && doubles(w0, list[j])) gone[j] = 1;
        };
        size_t j = i + 1;
        for (; j < list.size() && j <= i + kWalk && list[j]->xMin < limit; ++j) look(j);
        if (j == list.size() || !(list[j]->xMin < limit)) continue;
        const double lo = w0->yMin - 0.2 * sz, hi = w0->yMin + 0.2 * sz;
        if (!plain(lo) || !plain(hi) || band(hi) - band(lo) > kMaxBands) {
            for (; j < list.size() && list[j]->xMin < limit; ++j) look(j);
            continue;
        }
        if (texts.empty()) makeIndex();
        for (long long b = band(std::min(lo, hi)), e = band(std::max(lo, hi)); b <= e; ++b) {
            auto it = listed.find(key(texts[i], b));
            if (it == listed.end()) continue;
            const std::vector<size_t>& at = it->second;
            for (auto k = std::lower_bound(at.begin(), at.end(), j);
                 k != at.end() && list[*k]->xMin < limit; ++k)
                look(*k);
        }
    }
    head = nullptr;
    TextWord** tail = &head;
    for (size_t i = 0; i < list.size(); ++i) {
        if (gone[i]) {
            delete list[i];
            continue;
        }
        *tail = list[i];
        tail = &list[i]->nextWord;
    }
    *tail = nullptr;
}

namespace {

bool continuesPiece(const TextWord* w0, const TextWord* w2) {
    return w2->font == w0->font && w2->invisible == w0->invisible &&
           std::fabs(w2->fontSize - w0->fontSize) < 0.05 &&
           std::fabs(w2->baseline - w0->baseline) < 0.05 &&
           w2->firstChar == w0->firstChar + w0->charCount;
}

double pieceReach(const TextWord* w0) { return w0->xMax + w0->fontSize * fontMinGap(w0->font); }

// The rule walked literally; used when the list is not ordered by xMin (a NaN
// among them), where the walk's stopping point is all that defines it.
void joinTouchingPiecesByWalk(TextWord*& head) {
    for (TextWord* w0 = head; w0; w0 = w0->nextWord) {
        if (!w0->isHorizontal()) continue;
        takeFollowers(
            w0, [&] { return pieceReach(w0); },
            [&](const TextWord* w2) { return continuesPiece(w0, w2); },
            [&](TextWord* w2) {
                w0->merge(w2);
                delete w2;
            });
    }
}

}  // namespace

// Phase 2: pieces of one word shown by consecutive strings are joined: w0
// takes the first word after it in the list that starts before w0's end plus
// a word gap and continues w0's characters, as often as one does.
void joinTouchingPieces(TextWord*& head) {
    std::vector<TextWord*> list;
    for (TextWord* w = head; w; w = w->nextWord) {
        if (std::isnan(w->xMin) || (!list.empty() && w->xMin < list.back()->xMin))
            return joinTouchingPiecesByWalk(head);
        list.push_back(w);
    }
    // With xMin ascending along the list, the walk's candidates are exactly
    // the later words with xMin below the reach; the one it takes is the
    // first of them, in list order, that continues w0's characters. Words
    // are looked up by the character number they start at: (number, list
    // position) pairs in order, one flat array rather than a list per number.
    std::vector<std::pair<int, size_t>> byFirstChar(list.size());
    for (size_t i = 0; i < list.size(); ++i) byFirstChar[i] = {list[i]->firstChar, i};
    std::sort(byFirstChar.begin(), byFirstChar.end());
    for (size_t i = 0; i < list.size(); ++i) {
        TextWord* w0 = list[i];
        if (!w0 || !w0->isHorizontal()) continue;
        for (;;) {
            const int next = w0->firstChar + w0->charCount;
            const double reach = pieceReach(w0);
            TextWord* taken = nullptr;
            for (auto j = std::upper_bound(byFirstChar.begin(), byFirstChar.end(),
                                           std::make_pair(next, i));
                 j != byFirstChar.end() && j->first == next; ++j) {
                TextWord* w2 = list[j->second];
                if (!w2) continue;  // already joined to another word
                if (!(w2->xMin < reach)) break;
                if (continuesPiece(w0, w2)) {
                    taken = w2;
                    list[j->second] = nullptr;
                    break;
                }
            }
            if (!taken) break;
            w0->merge(taken);
            delete taken;
        }
    }
    head = nullptr;
    TextWord** tail = &head;
    for (TextWord* w : list) {
        if (!w) continue;
        *tail = w;
        tail = &w->nextWord;
    }
    *tail = nullptr;
}

namespace {

// The rows a word may fit, found by position instead of trying every row.
//
// Across the page: the words arrive by ascending xMin (unless some xMin is
// not a number; then every row stays open to every word). rowFit passes a
// word only between 0.5 × the row's size left of the row's end and the
// row's size × maxGap right of it. So a new row waits until the words reach
// its end less half its size (a small allowance for rounding keeps this on
// the safe side; words piled on one spot thus never see each other's rows),
// and a row is retired for good once rowFit's own comparison finds a word
// beyond its reach, since every later word starts at least as far right. A
// row is queued by where its reach ends; when a word passes that point and
// the row has taken words since, it is queued again by its new reach. Rows
// with an end or size that is not a finite number are always open.
//
// Down the page: rowFit passes a word only on a horizontal row whose box
// overlaps the word's box vertically (ov > 0.8 needs a positive overlap when
// both heights are positive) or whose baseline lies within 0.12 × its size
// of the word's. So an open row is listed under every band of kBand pixels
// its box or that baseline zone reaches (one band wider each side for
// rounding), and a word looks in the bands of its box and of its baseline.
// Rows and words with geometry the bands cannot stand for (NaN, infinite or
// huge values, heights not above zero, negative sizes) are tried against
// every open row, as before.
class RowFinder {
public:
    explicit RowFinder(bool ordered) : ordered_(ordered) {}

    // Candidates for w, in creation order; `all` when w must try every row.
    // Opens and retires rows for w's position first.
    const std::vector<int>& candidates(const TextWord* w, const std::vector<TextRow*>& made,
                                       bool& all) {
        if (ordered_) sweepTo(w, made);
        found_.clear();
        all = false;
        if (!w->isHorizontal()) return found_;  // rowFit passes no row
        all = !plainWord(w);
        if (all) return found_;
        for (long long b = band(w->yMin), e = band(w->yMax); b <= e; ++b) take(b);
        take(band(w->baseline));
        dropClosed(everywhere_);
        found_.insert(found_.end(), everywhere_.begin(), everywhere_.end());
        std::sort(found_.begin(), found_.end());
        found_.erase(std::unique(found_.begin(), found_.end()), found_.end());
        return found_;
    }

    // Row `index` is new, or has just taken a word (its box and size only
    // ever grow; its end moves).
    void update(const TextRow* r, int index) {
        if (index < static_cast<int>(rows_.size())) {  // an open row took a word
            list(r, index);
            return;
        }
        rows_.resize(index + 1);
        if (!r->isHorizontal()) return;  // rowFit never passes it: listed nowhere
        const double end = r->lastWord->xMax, size = r->fontSize;
        const double opens = end - 0.5 * size - 1e-9 * (1 + std::fabs(end) + std::fabs(size));
        const double reach = end + size * fontMaxGap(r->lastWord->font);
        if (!ordered_ || !std::isfinite(opens) || !std::isfinite(reach)) {
            list(r, index);
            return;
        }
        waiting_.push({opens, index});
        reach_.push({reach, index});
    }

private:
    static constexpr double kBand = 8;
    static constexpr long long kMaxBands = 4096;

    struct State {
        bool open = false;
        bool everywhere = false;
        long long lo = 1, hi = 0;  // bands listed
    };
    struct Event {
        double at;
        int index;
        bool operator<(const Event& o) const { return at > o.at; }  // smallest on top
    };

    static bool plain(double v) { return std::fabs(v) < 1e9; }  // false for NaN too
    static bool plainWord(const TextWord* w) {
        return plain(w->yMin) && plain(w->yMax) && plain(w->baseline) && w->yMax > w->yMin &&
               band(w->yMax) - band(w->yMin) <= kMaxBands;
    }
    static bool plainRow(const TextRow* r) {
        return plain(r->yMin) && plain(r->yMax) && plain(r->baseline) && plain(r->fontSize) &&
               r->fontSize >= 0 && r->yMax > r->yMin;
    }
    static long long band(double y) { return static_cast<long long>(std::floor(y / kBand)); }

    // Opens the rows word w reaches and retires those it is past.
    void sweepTo(const TextWord* w, const std::vector<TextRow*>& made) {
        while (!waiting_.empty() && waiting_.top().at <= w->xMin) {
            const int i = waiting_.top().index;
            waiting_.pop();
            list(made[i], i);
        }
        while (!reach_.empty() && reach_.top().at < w->xMin) {
            const Event e = reach_.top();
            reach_.pop();
            const TextRow* r = made[e.index];
            const double g = w->xMin - r->lastWord->xMax;  // as rowFit compares it
            const double reach = r->lastWord->xMax + r->fontSize * fontMaxGap(r->lastWord->font);
            if (g > r->fontSize * fontMaxGap(r->lastWord->font))
                rows_[e.index].open = false;
            else if (reach > e.at && std::isfinite(reach))  // grown since: queued again
                reach_.push({reach, e.index});
            // else (rounding, or an end that moved back) it stays open for good
        }
    }

    // Opens row `index` and lists it under the bands it reaches.
    void list(const TextRow* r, int index) {
        State& st = rows_[index];
        st.open = true;
        if (st.everywhere) return;
        const double zone = 0.12 * r->fontSize;
        const double yLo = std::min(r->yMin, r->baseline - zone);
        const double yHi = std::max(r->yMax, r->baseline + zone);
        if (!plainRow(r) || !plain(yLo) || !plain(yHi) || band(yHi) - band(yLo) > kMaxBands) {
            st.everywhere = true;
            everywhere_.push_back(index);
            return;
        }
        const long long lo = band(yLo) - 1, hi = band(yHi) + 1;
        for (long long b = lo; b <= hi; ++b)
            if (b < st.lo || b > st.hi) bands_[b].push_back(index);
        st.lo = lo;
        st.hi = hi;
    }

    void take(long long b) {
        auto it = bands_.find(b);
        if (it == bands_.end()) return;
        dropClosed(it->second);
        found_.insert(found_.end(), it->second.begin(), it->second.end());
    }

    // A retired row leaves a list the first time the list is looked at.
    void dropClosed(std::vector<int>& list) {
        list.erase(
            std::remove_if(list.begin(), list.end(), [this](int i) { return !rows_[i].open; }),
            list.end());
    }

    const bool ordered_;
    std::unordered_map<long long, std::vector<int>> bands_;
    std::vector<int> everywhere_;
    std::vector<State> rows_;
    std::priority_queue<Event> waiting_;  // new rows by where the words reach their end
    std::priority_queue<Event> reach_;    // rows by where they may go out of reach
    std::vector<int> found_;
};

}  // namespace

// Phase 3: every word goes to the best-fitting row made so far, or starts one.
// Returns the rows in creation order, linked through nextRow.
TextRow* buildRows(TextWord*& head) {
    // The sweep across the page needs the list in xMin order, which it is
    // unless some xMin is not a number.
    bool ordered = true;
    for (const TextWord* w = head; w && ordered; w = w->nextWord)
        ordered = !std::isnan(w->xMin) && (!w->nextWord || !(w->nextWord->xMin < w->xMin));
    std::vector<TextRow*> made;
    RowFinder finder(ordered);
    while (head) {
        TextWord* w = head;
        head = w->nextWord;
        w->nextWord = nullptr;

        int best = -1;
        double bestFit = 0;
        auto consider = [&](int i) {
            const double fit = rowFit(made[i], w, nullptr);
            if (fit >= 0 && (best < 0 || fit < bestFit)) {
                best = i;
                bestFit = fit;
            }
        };
        bool all;
        const std::vector<int>& near = finder.candidates(w, made, all);
        if (all) {
            for (int i = 0; i < static_cast<int>(made.size()); ++i) consider(i);
        } else {
            for (int i : near) consider(i);
        }
        // rowFit passes horizontal words and rows only. The row's text,
        // length and spaces are filled in by buildText once every word is
        // placed.
        if (best >= 0) {
            TextRow* row = made[best];
            row->lastWord->nextWord = w;
            row->lastWord = w;
            row->xMax = std::max(row->xMax, w->xMax);
            row->yMin = std::min(row->yMin, w->yMin);
            row->yMax = std::max(row->yMax, w->yMax);
            row->fontSize = std::max(row->fontSize, w->fontSize);
            finder.update(row, best);
        } else {
            made.push_back(new TextRow(w));
            finder.update(made.back(), static_cast<int>(made.size()) - 1);
        }
    }
    for (size_t i = 0; i + 1 < made.size(); ++i) made[i]->nextRow = made[i + 1];
    return made.empty() ? nullptr : made.front();
}

}  // namespace text_rows
