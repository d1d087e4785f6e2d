// The order a page's row parts are written in: the reading order of its text.
//
// Line building leaves the rows in the order its layout rules settle them
// (roughly top to bottom across the whole page), and a row crossing a
// gutter is written as several parts, one div each (row_model.h). A
// reader, a browser's copy and find, and a screen reader take the page
// file's text in source order, so the parts are written as the text reads
// instead: a column top to bottom before the next one, margin notes and line
// numbers apart from the text beside them. The reading order itself comes
// from the PDF library's text analysis (reading_order_device.h) as a list of
// words with their lines; the parts are mapped onto it by where their words
// stand. Only the order changes: every part keeps its place and look.
//
// Units: device pixels (100 dpi, origin top-left, y down). Nothing here
// throws; coordinates that are not numbers only leave a word unmatched.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

// One word of the reading order: its box and the rank of its line (lines
// ranked in reading order, from 0). Words come in reading order.
struct reading_word {
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    int line = 0;
};

// One word of a piece written as a unit (a row part): its box and its
// number of characters.
struct piece_word {
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    int length = 0;
};
using text_piece = std::vector<piece_word>;

// The page's reading words found by position: which one a box overlaps
// most (the first in reading order on a tie). Boxes and words whose
// coordinates are not numbers overlap nothing.
class reading_word_finder {
public:
    // Keeps a reference to `words`, which must outlive the finder.
    explicit reading_word_finder(const std::vector<reading_word>& words);
    ~reading_word_finder();
    reading_word_finder(const reading_word_finder&) = delete;
    reading_word_finder& operator=(const reading_word_finder&) = delete;

    // The index of the word, or -1 when none overlaps the box.
    long long best_overlap(double xMin, double yMin, double xMax, double yMax) const;
    // The line rank of that word, or -1.
    long long line_at(double xMin, double yMin, double xMax, double yMax) const;
    const std::vector<reading_word>& words() const;

private:
    struct grid;
    std::unique_ptr<grid> grid_;
};

// The indexes of `pieces` (given in layout order) in reading order. Each
// piece goes where the reading line holding most of its characters stands,
// pieces of one line by the first reading word they meet there; a piece
// none of whose words meets a reading word stays right after the piece it
// follows in layout order. With no reading words the order is the layout
// order.
std::vector<size_t> reading_order_of(const std::vector<text_piece>& pieces,
                                     const reading_word_finder& finder);

// Whether a row is cut into two parts between its neighbouring words a and
// b (a left of b; `em` the larger of their font sizes): the reading order
// puts them in different lines and more than half an em parts them, as
// the gutter between two columns set close together. Line building joins
// such columns into one row; cut, each column's part can be written with
// its column. A word that meets no reading word cuts nothing.
bool reads_apart(const reading_word_finder& finder, const piece_word& a, const piece_word& b,
                 double em);
