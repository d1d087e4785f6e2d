// The indexes line building finds its candidates through, each against the
// plain walk it stands for: the same answer on every query, with many ties,
// infinities and NaN where the index's contract lets them in, and with
// numbers leaving between queries. (text_rows_layouts_test checks the
// phases that use them against the rules on whole pages.)
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "html/row_indexes.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Case {
    const char* what;
    int count;
    int distinct;     // values drawn from this many: many ties when small
    double nanShare;  // share of NaN among the values (where allowed)
    double infShare;  // share of infinities
};

const Case kCases[] = {
    {"scattered", 2000, 1000000, 0, 0},
    {"many ties", 2000, 6, 0, 0},
    {"a few NaN", 1500, 50, 0.02, 0},
    {"mostly NaN", 300, 20, 0.8, 0},
    {"infinities", 1500, 40, 0, 0.05},
    {"one item", 1, 3, 0, 0},
    {"none", 0, 3, 0, 0},
};

class Values {
public:
    Values(const Case& c, unsigned seed) : c_(c), rnd_(seed) {}
    double operator()(bool allowNaN = true) {
        std::uniform_real_distribution<double> share(0, 1);
        const double s = share(rnd_);
        if (allowNaN && s < c_.nanShare) return kNaN;
        if (s > 1 - c_.infShare) return share(rnd_) < 0.5 ? -INFINITY : INFINITY;
        return std::uniform_int_distribution<int>(0, c_.distinct - 1)(rnd_) * 0.5;
    }
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rnd_); }

private:
    const Case& c_;
    std::mt19937 rnd_;
};

// Whether spans (lo, hi) and (a, b), lo <= hi and a <= b, share a point: an
// open span holds the points strictly between its ends, a span with equal
// ends that one point; two points never meet.
bool meets(double lo, double hi, double a, double b) {
    if (lo < hi && a < b) return lo < b && a < hi;
    if (lo < hi) return lo < a && a < hi;
    if (a < b) return a < lo && lo < b;
    return false;
}

std::pair<double, double> spanOf(Values& v, bool allowNaN) {
    double lo = v(allowNaN), hi = v(allowNaN);
    if (hi < lo) std::swap(lo, hi);
    return {lo, hi};
}

// Checks a SpanIndex over random spans against a plain scan while numbers
// leave: after each query, `leaving(found, v, c)` names the number that
// leaves (-1: none). With `someLeftOut`, spans may have NaN ends and some
// are never indexed, as the caller leaves such spans out.
template <class Leaving>
void checkSpanIndex(unsigned seed, bool someLeftOut, Leaving leaving) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Values v(c, seed);
        std::vector<std::pair<double, double>> spans;
        std::vector<char> use;
        for (int i = 0; i < c.count; ++i) {
            spans.push_back(spanOf(v, someLeftOut));
            use.push_back(!someLeftOut || (!std::isnan(spans.back().first) &&
                                           !std::isnan(spans.back().second) && v.below(8) != 0));
        }
        SpanIndex index(spans, use);
        std::vector<char> present = use;
        for (int q = 0; q < 3 * c.count + 20; ++q) {
            const auto [a, b] = spanOf(v, false);
            int expected = -1;
            for (int i = 0; i < c.count && expected < 0; ++i)
                if (present[i] && meets(spans[i].first, spans[i].second, a, b)) expected = i;
            ASSERT_EQ(index.first(a, b), expected)
                << "query " << q << ": (" << a << ", " << b << ")";
            const int i = leaving(expected, v, c);
            if (i >= 0) {
                index.remove(i);
                present[i] = 0;
            }
        }
    }
}

TEST(RowIndexes, SpanIndexFindsTheFirstPresentSpanMeetingAQuery) {
    // Numbers leave at random, including those never indexed or gone.
    checkSpanIndex(7, true, [](int, Values& v, const Case& c) {
        return c.count > 0 && v.below(3) == 0 ? v.below(c.count) : -1;
    });
}

// As line building uses it: the number found is the one that leaves, so
// the smallest numbers of many nodes go at once, from both ends of a range.
TEST(RowIndexes, SpanIndexKeepsUpWhenTheNumberFoundLeaves) {
    checkSpanIndex(17, false, [](int found, Values&, const Case&) { return found; });
}

TEST(RowIndexes, SpanMaxGivesTheLargestValueOfTheSpansMeetingAQuery) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Values v(c, 11);
        // Spans are added with ends among the slots' ends, never NaN.
        std::vector<std::pair<double, double>> spans;
        std::vector<double> ends;
        for (int i = 0; i < c.count; ++i) {
            spans.push_back(spanOf(v, false));
            ends.push_back(spans.back().first);
            ends.push_back(spans.back().second);
        }
        const SpanSlots slots(ends);
        SpanMax index(slots);
        std::vector<double> values;
        for (int i = 0; i < c.count; ++i) {
            values.push_back(v(false));
            index.add(spans[i].first, spans[i].second, values.back());
            for (int q = 0; q < 3; ++q) {
                const auto [a, b] = spanOf(v, false);
                double expected = -INFINITY;
                for (int j = 0; j <= i; ++j)
                    if (meets(spans[j].first, spans[j].second, a, b) && values[j] > expected)
                        expected = values[j];
                ASSERT_EQ(index.largest(a, b), expected)
                    << "after " << i + 1 << " spans: (" << a << ", " << b << ")";
            }
        }
    }
}

TEST(RowIndexes, FirstNotBelowFindsTheFirstPresentValueAtOrAboveABound) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Values v(c, 13);
        std::vector<double> values;
        for (int i = 0; i < c.count; ++i) values.push_back(v());
        FirstNotBelow index(values);
        std::vector<char> present(values.size(), 1);
        for (int q = 0; q < 3 * c.count + 20; ++q) {
            double bound = v(false);
            if (bound == -INFINITY) bound = 0;  // the bound is above -inf
            int expected = -1;
            for (int i = 0; i < c.count && expected < 0; ++i)
                if (present[i] && (std::isnan(values[i]) || values[i] >= bound)) expected = i;
            ASSERT_EQ(index.first(bound), expected) << "query " << q << ": " << bound;
            if (c.count > 0 && v.below(2) == 0) {
                const int i = v.below(c.count);
                index.remove(i);
                present[i] = 0;
            }
        }
    }
}

// An item for InsertionList, under a rule shaped like the reading order of
// rows: not a sort key (not transitive), and false on NaN.
struct Item {
    double y, x;
    Item* next = nullptr;
};

bool itemBefore(const Item* r, const Item* c) {
    return (std::fabs(c->y - r->y) < 1 && r->x < c->x) || r->y + 1 < c->y;
}

// What a block of items may hold: itemBefore(r, c) needs c.y above r.y - 1,
// and on r's line a c right of r. NaN left out, as itemBefore fails on it.
struct ItemSummary {
    double maxY = -INFINITY, maxX = -INFINITY;
    void add(const Item* c) {
        if (c->y > maxY) maxY = c->y;
        if (c->x > maxX) maxX = c->x;
    }
    void merge(const ItemSummary& o) {
        if (o.maxY > maxY) maxY = o.maxY;
        if (o.maxX > maxX) maxX = o.maxX;
    }
    static bool mayHold(const ItemSummary& s, const Item* r) {
        const double slack = 1e-9 * (2 + std::fabs(r->y));
        if (!std::isfinite(r->y)) return true;
        if (!(s.maxY >= r->y - 1 - slack)) return false;
        return s.maxY >= r->y + 1 - slack || s.maxX > r->x;
    }
};

TEST(RowIndexes, InsertionListPutsEachItemWhereTheWalkWould) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Values v(c, 17);
        std::vector<Item> items(c.count);
        for (Item& it : items) it = Item{v(), v()};
        InsertionList<Item, ItemSummary> list;
        std::vector<const Item*> walked;  // the rule walked over a plain list
        for (Item& it : items) {
            list.insert(&it, itemBefore, ItemSummary::mayHold);
            size_t at = 0;
            while (at < walked.size() && !itemBefore(&it, walked[at])) ++at;
            walked.insert(walked.begin() + static_cast<std::ptrdiff_t>(at), &it);
        }
        size_t i = 0;
        for (const Item* it = list.link(&Item::next); it; it = it->next, ++i) {
            ASSERT_LT(i, walked.size());
            ASSERT_EQ(it, walked[i]) << "position " << i;
        }
        EXPECT_EQ(i, walked.size());
    }
}

}  // namespace
