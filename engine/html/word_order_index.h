// Where a new word goes in the page's word list, ordered by (xMin, yMin)
// with ties in arrival order, found without walking the list.
//
// The keys are kept in order in blocks of a few hundred entries: finding a
// place is a binary search over the blocks' last keys and one in the block,
// and inserting moves part of one block. A tree of nodes would do the same
// in the same number of comparisons, but with an allocation per word and a
// cache miss per level, which on a page of tens of thousands of words
// scattered at random dominates collecting them.
//
// Units: whatever the keys are (device pixels for the page). Keys must
// compare (no NaN); the caller switches to walking the list before one
// that does not. Never throws except std::bad_alloc.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

template <class Item>
class word_order_index {
public:
    // Records `item` under (x, y) after every entry whose key is not above
    // it; returns the entry just before it in that order, or null when it
    // comes first.
    Item* insert(double x, double y, Item* item) {
        const entry e{x, y, item};
        if (blocks_.empty()) {
            blocks_.push_back(block{e});
            return nullptr;
        }
        // The first block whose last key is above the new one takes it
        // (after its equal keys); past every block, the last one does.
        auto b = std::partition_point(blocks_.begin(), blocks_.end(),
                                      [&](const block& k) { return !less(e, k.back()); });
        if (b == blocks_.end()) b = std::prev(blocks_.end());
        auto at = std::upper_bound(b->begin(), b->end(), e, less);
        Item* before = nullptr;
        if (at != b->begin())
            before = std::prev(at)->item;
        else if (b != blocks_.begin())
            before = std::prev(b)->back().item;
        b->insert(at, e);
        if (b->size() >= 2 * kBlock) {
            block upper(b->begin() + kBlock, b->end());
            b->erase(b->begin() + kBlock, b->end());
            blocks_.insert(std::next(b), std::move(upper));
        }
        return before;
    }

    void clear() { blocks_.clear(); }
    bool empty() const { return blocks_.empty(); }

private:
    static constexpr size_t kBlock = 256;
    struct entry {
        double x, y;
        Item* item;
    };
    using block = std::vector<entry>;
    static bool less(const entry& a, const entry& b) {
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    }
    std::vector<block> blocks_;  // none empty
};
