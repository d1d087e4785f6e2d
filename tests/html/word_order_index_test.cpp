// The index that tells addWord where a word goes: it must name the same
// predecessor as inserting into a list kept sorted by (x, y) with ties in
// arrival order, across block splits and with many equal keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "html/word_order_index.h"

namespace {

struct item {
    double x, y;
};

TEST(WordOrderIndex, PredecessorIsThatOfAStableSortedList) {
    struct Case {
        const char* what;
        int count;
        int distinct;  // keys drawn from this many x and y values: ties
        bool ascending;
    };
    const Case cases[] = {
        {"scattered, few ties", 5000, 1000000, false},
        {"many equal keys across blocks", 5000, 7, false},
        {"all one key", 1500, 1, false},
        {"arriving in order", 3000, 1000000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t seed = 12345;
        auto next = [&] {
            seed = seed * 1103515245u + 12345u;
            return static_cast<int>((seed >> 8) % static_cast<uint32_t>(c.distinct));
        };
        std::vector<item> items(c.count);
        for (int i = 0; i < c.count; ++i)
            items[i] = c.ascending ? item{double(i), double(next())}
                                   : item{double(next()), double(next() % 3)};
        word_order_index<item> index;
        std::vector<item*> list;  // the reference: sorted, ties by arrival
        for (int i = 0; i < c.count; ++i) {
            item* it = &items[i];
            auto at =
                std::upper_bound(list.begin(), list.end(), it, [](const item* a, const item* b) {
                    return a->x < b->x || (a->x == b->x && a->y < b->y);
                });
            item* want = at == list.begin() ? nullptr : *std::prev(at);
            list.insert(at, it);
            ASSERT_EQ(index.insert(it->x, it->y, it), want) << "item " << i;
        }
    }
}

TEST(WordOrderIndex, ClearStartsOver) {
    item a{1, 1}, b{0, 0};
    word_order_index<item> index;
    EXPECT_TRUE(index.empty());
    EXPECT_EQ(index.insert(1, 1, &a), nullptr);
    EXPECT_EQ(index.insert(1, 1, &b), &a);  // an equal key goes after
    index.clear();
    EXPECT_TRUE(index.empty());
    EXPECT_EQ(index.insert(0, 0, &b), nullptr);
    EXPECT_EQ(index.insert(2, 0, &a), &b);
}

}  // namespace
