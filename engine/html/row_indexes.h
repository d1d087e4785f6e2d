// The order-keeping indexes line building finds its candidates through:
// each answers what a plain walk over a list would, in fewer steps. None of
// them knows rows or regions; the phases give them plain numbers, spans and
// summaries. InsertionList keeps rows and regions in reading order
// (rows_order.cpp, rows_regions.cpp); SpanIndex, SpanMax and FirstNotBelow
// find regions by their x span and height (rows_regions.cpp).
//
// Units: whatever the caller's coordinates are (device pixels for a page).
// Never throws except std::bad_alloc.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

// A list built by insertion: each new item goes before the first item it
// comes before (by a rule that is no sort key: it need not be transitive),
// after every other. The list is cut into blocks that keep a summary of their
// items, so an insertion skips each block whose summary shows that no item in
// it can come after the new one, and tests the rule only in the others. A
// tree over the blocks keeps the summaries of runs of blocks, so runs that
// can hold no such item are skipped together.
// Summary must provide add(const T*), merge(const Summary&) (a summary of
// both item sets, or one that concludes no more than they would) and a
// default state for "empty".
template <class T, class Summary>
class InsertionList {
public:
    // before(x, c): x goes before c. mayHold(summary, x): false only when no
    // item c of the summarised items has before(x, c).
    template <class Before, class MayHold>
    void insert(T* x, Before before, MayHold mayHold) {
        for (size_t b = next(0, x, mayHold); b < blocks_.size(); b = next(b + 1, x, mayHold)) {
            Block& block = blocks_[b];
            for (size_t i = 0; i < block.items.size(); ++i)
                if (before(x, block.items[i])) return put(b, i, x);
        }
        if (blocks_.empty()) {
            blocks_.emplace_back();
            rebuild();
        }
        put(blocks_.size() - 1, blocks_.back().items.size(), x);
    }

    // Links the items in list order through `next`; returns the first.
    T* link(T* T::*next) const {
        T* head = nullptr;
        T** tail = &head;
        for (const Block& block : blocks_)
            for (T* item : block.items) {
                *tail = item;
                tail = &(item->*next);
            }
        *tail = nullptr;
        return head;
    }

private:
    static constexpr size_t kBlock = 64;
    struct Block {
        std::vector<T*> items;
        Summary summary;
    };

    // The first block from `from` on whose summary may hold an item x goes
    // before; the block count when none does.
    template <class MayHold>
    size_t next(size_t from, const T* x, MayHold mayHold) const {
        while (from < blocks_.size()) {
            // Up from the leaf to the first subtree starting at or after
            // `from` that may hold one, then down to its first such leaf.
            size_t v = from + size_;
            while (!mayHold(tree_[v], x)) {
                while (v & 1) v >>= 1;  // to the next subtree on the right
                if (v == 0) return blocks_.size();
                ++v;
            }
            while (v < size_) v = mayHold(tree_[2 * v], x) ? 2 * v : 2 * v + 1;
            const size_t b = v - size_;
            if (b >= blocks_.size()) break;
            if (mayHold(blocks_[b].summary, x)) return b;
            from = b + 1;  // a run's summary says more than its blocks'
        }
        return blocks_.size();
    }

    void rebuild() {
        size_ = 1;
        while (size_ < blocks_.size()) size_ *= 2;
        tree_.assign(2 * size_, Summary());
        for (size_t b = 0; b < blocks_.size(); ++b) tree_[size_ + b] = blocks_[b].summary;
        for (size_t v = size_ - 1; v >= 1; --v) {
            tree_[v] = tree_[2 * v];
            tree_[v].merge(tree_[2 * v + 1]);
        }
    }

    void put(size_t b, size_t i, T* x) {
        Block& block = blocks_[b];
        block.items.insert(block.items.begin() + static_cast<std::ptrdiff_t>(i), x);
        block.summary.add(x);
        if (block.items.size() < 2 * kBlock) {
            for (size_t v = b + size_; v >= 1; v >>= 1) tree_[v].add(x);
            return;
        }
        Block tail;
        tail.items.assign(block.items.begin() + kBlock, block.items.end());
        block.items.resize(kBlock);
        block.summary = Summary();
        for (T* item : block.items) block.summary.add(item);
        for (T* item : tail.items) tail.summary.add(item);
        blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::move(tail));
        rebuild();
    }

    std::vector<Block> blocks_;
    size_t size_ = 1;            // leaves of the tree: blocks, then empty ones
    std::vector<Summary> tree_;  // node v summarises its leaves' blocks
};

// A line cut into slots at a set of ends: each end is one slot and each
// stretch between two neighbouring ends (and before the first, after the
// last) another. A span (lo, hi) with lo < hi holds the points strictly
// between its ends, a span with lo == hi the point lo; two spans meet when
// they share a point, so an open span (lo, hi) meets (a, b) exactly when
// lo < b and hi > a, and a point p meets it when a < p < b. Spans whose ends
// are among the cut ends then meet a span exactly when their slot ranges
// share a slot, except that two points never meet. A tree over the slots
// keeps each span at the few nodes that together cover its slots; the nodes
// meeting a slot range are those inside its covering nodes and those above
// its two end slots.
class SpanSlots {
public:
    // `ends`: every end of the spans to be kept (numbers; infinities allowed).
    explicit SpanSlots(std::vector<double> ends) : ends_(std::move(ends)) {
        std::sort(ends_.begin(), ends_.end());
        ends_.erase(std::unique(ends_.begin(), ends_.end()), ends_.end());
        while (size_ < 2 * static_cast<int>(ends_.size()) + 1) size_ *= 2;
    }

    int size() const { return size_; }

    // The slots of a kept span: lo <= hi, both among the ends.
    std::pair<int, int> of(double lo, double hi) const {
        return lo < hi ? std::make_pair(2 * find(lo) + 2, 2 * find(hi))
                       : std::make_pair(2 * find(lo) + 1, 2 * find(lo) + 1);
    }

    // The slots that spans meeting (a, b) have, a <= b both numbers, not
    // necessarily among the ends. For a point (a == b) only the one slot
    // holding it, which is met by the spans around it and by no point.
    std::pair<int, int> meeting(double a, double b) const {
        if (a < b) {
            const int i =
                static_cast<int>(std::upper_bound(ends_.begin(), ends_.end(), a) - ends_.begin()) -
                1;  // the last end at or below a
            return {i < 0 ? 0 : 2 * i + 2, 2 * find(b)};
        }
        const int j = find(a);
        const int slot = j < static_cast<int>(ends_.size()) && ends_[j] == a ? 2 * j + 1 : 2 * j;
        return {slot, slot};
    }

    // Calls visit(node) for the nodes that together cover slots lo..hi.
    template <class Visit>
    void cover(std::pair<int, int> slots, Visit visit) const {
        for (int l = slots.first + size_, r = slots.second + size_ + 1; l < r; l >>= 1, r >>= 1) {
            if (l & 1) visit(l++);
            if (r & 1) visit(--r);
        }
    }

    // Calls visit(node) for the nodes above the two end slots of lo..hi.
    template <class Visit>
    void above(std::pair<int, int> slots, Visit visit) const {
        for (int v = (slots.first + size_) >> 1; v >= 1; v >>= 1) visit(v);
        for (int v = (slots.second + size_) >> 1; v >= 1; v >>= 1) visit(v);
    }

private:
    int find(double x) const {  // the first end at or above x
        return static_cast<int>(std::lower_bound(ends_.begin(), ends_.end(), x) - ends_.begin());
    }

    std::vector<double> ends_;
    int size_ = 1;
};

// Numbered spans, of which numbers only ever leave: finds the smallest
// number still present whose span meets a given span. Each node keeps the
// numbers it covers in ascending order and the smallest present at it or
// below it. Finding takes O(log n), letting a number leave O(log² n).
class SpanIndex {
public:
    // spans[i] for number i, left out where use[i] is 0; a used span has
    // ends that are numbers (infinities allowed) with lo <= hi.
    SpanIndex(const std::vector<std::pair<double, double>>& spans, const std::vector<char>& use)
        : slots_(endsOf(spans, use)),
          of_(spans.size(), {1, 0}),
          gone_(spans.size(), 0),
          point_(spans.size(), 0) {
        std::vector<int> members[2];
        for (size_t i = 0; i < spans.size(); ++i) {
            if (!use[i]) continue;
            of_[i] = slots_.of(spans[i].first, spans[i].second);
            point_[i] = !(spans[i].first < spans[i].second);
            members[point_[i] ? 1 : 0].push_back(static_cast<int>(i));
        }
        for (int t = 0; t < 2; ++t) trees_[t].build(slots_, members[t], of_);
    }

    // The smallest number present whose span meets (a, b), a <= b both
    // numbers; -1 when none does.
    int first(double a, double b) const {
        const auto range = slots_.meeting(a, b);
        const int spans = trees_[0].first(slots_, range);
        return a < b ? std::min(spans, trees_[1].first(slots_, range), smaller) : spans;
    }

    void remove(int i) {
        if (gone_[i] || of_[i].first > of_[i].second) return;
        gone_[i] = 1;
        trees_[point_[i] ? 1 : 0].remove(slots_, of_[i], gone_);
    }

private:
    // -1 stands for "none" and is never the smaller.
    struct Smaller {
        bool operator()(int x, int y) const { return y < 0 || (x >= 0 && x < y); }
    };
    static constexpr Smaller smaller{};

    static std::vector<double> endsOf(const std::vector<std::pair<double, double>>& spans,
                                      const std::vector<char>& use) {
        std::vector<double> ends;
        for (size_t i = 0; i < spans.size(); ++i)
            if (use[i]) {
                ends.push_back(spans[i].first);
                ends.push_back(spans[i].second);
            }
        return ends;
    }

    struct Tree {
        int size = 1;
        std::vector<int> start, next,
            best;  // per node: its numbers, the first present, subtree best
        std::vector<int> items;

        void build(const SpanSlots& slots, const std::vector<int>& members,
                   const std::vector<std::pair<int, int>>& of) {
            // A tree without spans stays empty: first() finds nothing in it
            // and nothing is removed from it, and its node arrays (eight or
            // more per span) would only cost memory.
            if (members.empty()) return;
            size = slots.size();
            start.assign(2 * size + 1, 0);
            for (int i : members) slots.cover(of[i], [&](int v) { ++start[v + 1]; });
            for (int v = 0; v < 2 * size; ++v) start[v + 1] += start[v];
            items.resize(start.back());
            next.assign(start.begin(), start.end() - 1);
            for (int i : members)  // ascending, so each node's numbers are sorted
                slots.cover(of[i], [&](int v) { items[next[v]++] = i; });
            next.assign(start.begin(), start.end() - 1);
            best.assign(2 * size, -1);
            for (int v = 2 * size - 1; v >= 1; --v) best[v] = subtree(v);
        }
        int own(int v) const { return next[v] < start[v + 1] ? items[next[v]] : -1; }
        int subtree(int v) const {
            const int b = own(v);
            return v < size ? std::min({b, best[2 * v], best[2 * v + 1]}, smaller) : b;
        }
        int first(const SpanSlots& slots, std::pair<int, int> range) const {
            if (range.first > range.second || items.empty()) return -1;
            int b = -1;
            slots.cover(range, [&](int v) { b = std::min(b, best[v], smaller); });
            slots.above(range, [&](int v) { b = std::min(b, own(v), smaller); });
            return b;
        }
        void remove(const SpanSlots& slots, std::pair<int, int> range,
                    const std::vector<char>& gone) {
            slots.cover(range, [&](int v) {
                while (next[v] < start[v + 1] && gone[items[next[v]]]) ++next[v];
                // Up from v while the best changes; above that nothing does.
                for (int u = v; u >= 1; u >>= 1) {
                    const int b = subtree(u);
                    if (b == best[u] && u != v) break;
                    best[u] = b;
                }
            });
        }
    };

    SpanSlots slots_;
    std::vector<std::pair<int, int>> of_;  // slot range per number; first > second: not kept
    std::vector<char> gone_;
    std::vector<char> point_;
    Tree trees_[2];  // [0] spans with room between their ends, [1] points
};

// Spans with values, added one by one: the largest value of the spans added
// so far that meet a given span. O(log n) to find, O(log² n) to add.
class SpanMax {
public:
    explicit SpanMax(const SpanSlots& slots) : slots_(slots) {}

    // A span (lo <= hi, both among the slots' ends) with its value.
    void add(double lo, double hi, double value) {
        Tree& t = trees_[lo < hi ? 0 : 1];
        if (t.own.empty()) {  // made at its first span: a page may have no points
            t.own.assign(2 * slots_.size(), -INFINITY);
            t.best = t.own;
        }
        slots_.cover(slots_.of(lo, hi), [&](int v) {
            t.own[v] = std::max(t.own[v], value);
            for (int u = v; u >= 1; u >>= 1) t.best[u] = std::max(t.best[u], value);
        });
    }

    // The largest value of a span meeting (a, b), a <= b; -inf when none.
    double largest(double a, double b) const {
        const auto range = slots_.meeting(a, b);
        double m = -INFINITY;
        if (range.first > range.second) return m;
        for (int k = 0; k < (a < b ? 2 : 1); ++k) {
            const Tree& t = trees_[k];
            if (t.own.empty()) continue;  // no span added yet
            slots_.cover(range, [&](int v) { m = std::max(m, t.best[v]); });
            slots_.above(range, [&](int v) { m = std::max(m, t.own[v]); });
        }
        return m;
    }

private:
    struct Tree {
        std::vector<double> own, best;
    };
    const SpanSlots& slots_;
    Tree trees_[2];  // [0] spans with room between their ends, [1] points
};

// Numbered values of which numbers only ever leave: finds the smallest
// number still present whose value is not below a bound. A NaN value counts
// as above every bound. O(log n) each.
class FirstNotBelow {
public:
    explicit FirstNotBelow(const std::vector<double>& values) {
        while (size_ < static_cast<int>(values.size())) size_ *= 2;
        top_.assign(2 * size_, -INFINITY);
        for (size_t i = 0; i < values.size(); ++i)
            top_[size_ + i] = std::isnan(values[i]) ? INFINITY : values[i];
        for (int v = size_ - 1; v >= 1; --v) top_[v] = std::max(top_[2 * v], top_[2 * v + 1]);
    }
    // The first number present with a value >= bound (bound above -inf, not
    // NaN), or -1.
    int first(double bound) const {
        if (!(top_[1] >= bound)) return -1;
        int v = 1;
        while (v < size_) v = top_[2 * v] >= bound ? 2 * v : 2 * v + 1;
        return v - size_;
    }
    void remove(int i) {
        int v = size_ + i;
        top_[v] = -INFINITY;
        for (v >>= 1; v >= 1; v >>= 1) top_[v] = std::max(top_[2 * v], top_[2 * v + 1]);
    }

private:
    int size_ = 1;
    std::vector<double> top_;  // removed: -inf
};
