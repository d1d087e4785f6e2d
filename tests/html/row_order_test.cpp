// Row parts mapped onto a reading order given as words with their lines.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "html/row_order.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

reading_word reading(double x0, double y0, double x1, double y1, int line) {
    return {x0, y0, x1, y1, line};
}

// A piece of one word of `length` characters, 7 pixels each, 15 pixels
// high from y.
text_piece piece(double x, double y, int length = 5) {
    return {{x, y, x + 7 * length, y + 15, length}};
}

// Two columns of three lines (x 100 and 400, tops 90, 110, 130), read one
// column after the other.
std::vector<reading_word> two_columns() {
    std::vector<reading_word> r;
    int line = 0;
    for (double x : {100.0, 400.0})
        for (double y : {90.0, 110.0, 130.0}) r.push_back(reading(x, y, x + 40, y + 15, line++));
    return r;
}

// The rows across both columns, as line building leaves them.
const std::vector<text_piece> kAcross = {piece(100, 90),  piece(400, 90),  piece(100, 110),
                                         piece(400, 110), piece(100, 130), piece(400, 130)};

struct order_case {
    const char* what;
    std::vector<text_piece> pieces;     // in layout order
    std::vector<reading_word> reading;  // in reading order
    std::vector<size_t> expected;
};

// The line a box falls in, by walking every word: the most overlap, the
// first word on a tie.
long long line_by_walk(const std::vector<reading_word>& words, double x0, double y0, double x1,
                       double y1) {
    long long best = -1;
    double most = 0;
    for (const reading_word& w : words) {
        const double a = std::min(x1, w.xMax) - std::max(x0, w.xMin);
        const double d = std::min(y1, w.yMax) - std::max(y0, w.yMin);
        if (a > 0 && d > 0 && a * d > most) {
            most = a * d;
            best = w.line;
        }
    }
    return best;
}

}  // namespace

TEST(RowOrder, PiecesFollowTheReadingLinesTheirWordsStandIn) {
    const order_case cases[] = {
        {"two columns: one column after the other", kAcross, two_columns(), {0, 2, 4, 1, 3, 5}},
        {"no reading words keep the layout order", kAcross, {}, {0, 1, 2, 3, 4, 5}},
        // The right column's second row matches nothing: it stays after
        // the piece it follows in layout order (the left column's second).
        {"an unmatched piece follows its predecessor",
         kAcross,
         {reading(100, 90, 140, 105, 0), reading(100, 110, 140, 125, 1),
          reading(100, 130, 140, 145, 2), reading(400, 90, 440, 105, 3),
          reading(400, 130, 440, 145, 4)},
         {0, 2, 3, 4, 1, 5}},
        // Two pieces in one reading line (a gap split them) keep their
        // reading words' order.
        {"pieces of one line by their first word",
         {piece(300, 90, 1), piece(100, 90, 1)},
         {reading(100, 90, 110, 105, 0), reading(300, 90, 310, 105, 0)},
         {1, 0}},
        // A piece over two lines goes with the one holding most characters.
        {"a piece takes the line of most of its characters",
         {{{100, 90, 107, 105, 1}, {113, 90, 169, 105, 8}}, piece(100, 50)},
         {reading(90, 90, 110, 105, 1), reading(110, 90, 200, 105, 2), reading(100, 50, 140, 65, 0)},
         {1, 0}},
        // Words not made of numbers meet no reading word.
        {"a piece at NaN follows its predecessor",
         {piece(400, 90), piece(kNaN, 90), piece(100, 90)},
         {reading(100, 90, 140, 105, 0), reading(400, 90, 440, 105, 1),
          reading(kNaN, kNaN, kNaN, kNaN, 2)},
         {2, 0, 1}},
        // A reading word too large for the position index still matches.
        {"a huge reading word matches",
         {piece(100, 90), piece(5000, 3000)},
         {reading(4000, 2000, 1e6, 1e6, 0), reading(100, 90, 140, 105, 1)},
         {1, 0}},
    };
    for (const order_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(reading_order_of(c.pieces, reading_word_finder(c.reading)), c.expected);
    }
}

// The finder's grid against a walk over every word, on boxes inside,
// across and between cells, over many cells, far away and not numbers.
TEST(RowOrder, FinderFindsWhatAWalkFinds) {
    std::vector<reading_word> words = two_columns();
    words.push_back(reading(0, 0, 5000, 20, 6));        // wider than the grid keeps in cells
    words.push_back(reading(kNaN, 0, 10, 10, 7));       // not a number
    words.push_back(reading(60, 60, 70, 70, 8));        // on a cell corner (64, 64)
    words.push_back(reading(-1e12, -1e12, -1e12 + 5, -1e12 + 5, 9));  // far off
    const reading_word_finder finder(words);
    const double boxes[][4] = {
        {105, 95, 120, 100},  {395, 85, 445, 150}, {60, 60, 66, 66},      {0, 0, 1, 1},
        {1000, 5, 1010, 10},  {200, 200, 210, 210}, {-50, -50, 10000, 10000},
        {kNaN, 95, 120, 100}, {105, 95, kNaN, 100}, {-1e12, -1e12, -1e12 + 1, -1e12 + 1},
        {140, 90, 150, 105},  // touching a word's edge only
    };
    for (const auto& b : boxes) {
        SCOPED_TRACE(std::to_string(b[0]) + "," + std::to_string(b[1]) + " " + std::to_string(b[2]) +
                     "," + std::to_string(b[3]));
        EXPECT_EQ(finder.line_at(b[0], b[1], b[2], b[3]), line_by_walk(words, b[0], b[1], b[2], b[3]));
    }
}

// Words spread over a huge plain area (a page millions of pixels across)
// make the grid's cells grow instead of its cell count: the finder still
// finds what a walk finds, near each word, between them and across all.
TEST(RowOrder, FinderOverWordsFarApartFindsWhatAWalkFinds) {
    std::vector<reading_word> words = two_columns();
    const double far = 5e8;
    words.push_back(reading(far, far, far + 30, far + 15, 6));
    words.push_back(reading(-far, 100, -far + 30, 115, 7));
    words.push_back(reading(100.5, 92, 104, 100, 8));  // inside the first word's cell
    const reading_word_finder finder(words);
    const double boxes[][4] = {
        {105, 95, 120, 100},        {far + 5, far + 2, far + 10, far + 8},
        {far - 1e6, far - 1e6, far + 1e6, far + 1e6},  {-far + 1, 101, -far + 2, 102},
        {-far, 0, far + 40, far + 40},                 {101, 93, 103, 99},
        {far + 30, far, far + 40, far + 15},  // touching the far word's edge only
        {1e6, 1e6, 1e6 + 10, 1e6 + 10},       // between them, meeting nothing
    };
    for (const auto& b : boxes) {
        SCOPED_TRACE(std::to_string(b[0]) + "," + std::to_string(b[1]) + " " + std::to_string(b[2]) +
                     "," + std::to_string(b[3]));
        EXPECT_EQ(finder.line_at(b[0], b[1], b[2], b[3]), line_by_walk(words, b[0], b[1], b[2], b[3]));
        EXPECT_EQ(finder.best_overlap(b[0], b[1], b[2], b[3]) >= 0,
                  line_by_walk(words, b[0], b[1], b[2], b[3]) >= 0);
    }
}

// A row is cut between two words only where the reading order reads them
// in different lines and more than half an em parts them.
TEST(RowOrder, RowsAreCutWhereTheyReadApart) {
    std::vector<reading_word> words = two_columns();
    words.push_back(reading(146, 90, 180, 105, 0));  // the left column's first line goes on
    const reading_word_finder finder(words);
    const piece_word left{100, 90, 140, 105, 5}, right{400, 90, 440, 105, 5};
    const piece_word near_right{146, 90, 180, 105, 5};  // 6 pixels on, in the same line
    const piece_word lost{700, 90, 740, 105, 5};        // meets no reading word
    struct cut_case {
        const char* what;
        piece_word a, b;
        double em;
        bool cut;
    } cases[] = {
        {"two columns", left, right, 14, true},
        {"a gap of more than half an em in one line", left, near_right, 10, false},
        {"a gap wider than the gutter in the em", left, right, 600, false},
        {"a word without a reading line", left, lost, 14, false},
        {"the same word", left, left, 14, false},
        {"not a number", left, {kNaN, 90, 440, 105, 5}, 14, false},
    };
    for (const cut_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(reads_apart(finder, c.a, c.b, c.em), c.cut);
    }
}
