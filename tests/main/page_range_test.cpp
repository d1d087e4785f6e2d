// Page-list texts as "--pages=" gives them.
#include <gtest/gtest.h>

#include "main/pdf2html_convertor.h"
#include "tk/tk_exception.h"

// One converter takes every text in turn, so each set_page_range call must replace the earlier
// list and text rather than add to them. Pages come out in the order written, with duplicates
// kept. A range expands in full, so "5-10" gives six pages. Spaces and tabs around numbers and
// dashes are skipped. Trailing letters after a number are ignored ("3x" gives 3), while an item
// that is only letters ("1,x") is rejected. The empty text gives an empty list.
TEST(page_range, TextsAndTheirPageLists) {
    pdf2html_convertor conv;
    using v = std::vector<uint32_t>;
    struct {
        const char* text;
        v pages;
    } const good[] = {
        {"", {}},
        {"1,3,5-10", {1, 3, 5, 6, 7, 8, 9, 10}},
        {"7,2-3,2", {7, 2, 3, 2}},
        {"2,2", {2, 2}},
        {" 1, 3 ,5 ", {1, 3, 5}},
        {"3x", {3}},
        {"\t1", {1}},
        {" 2 - 4", {2, 3, 4}},
    };
    for (const auto& c : good) {
        SCOPED_TRACE(c.text);
        conv.set_page_range(c.text);
        EXPECT_EQ(conv.pages, c.pages);
        EXPECT_EQ(conv.page_range_text, c.text);
    }
    // Every text here must throw tk_exception with the exact message and level 1. Rejected texts
    // include a single-page range "5-5", zero as either end, a reversed range, a missing end, an
    // empty item, a second dash and a bare letter.
    const char* const bad[] = {"5-5", "0",     "-4", "4-",  "3-2", "1,,3",
                               ",",   "1-2-3", "a",  "1,x", "0-3", "2-0"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        try {
            conv.set_page_range(text);
            ADD_FAILURE() << "accepted";
        } catch (const tk_exception& e) {
            EXPECT_STREQ(e.what(), "Invalid page range");
            EXPECT_EQ(e.level(), 1);
        }
    }
}

// The end value is too large for 32 bits, yet it does not fail: the range starting at 16777215
// stops after 16777216, so the list holds just those two pages.
TEST(page_range, HugeRangesAreCutAtTheLastPossiblePage) {
    pdf2html_convertor conv;
    conv.set_page_range("16777215-99999999999");
    EXPECT_EQ(conv.pages, (std::vector<uint32_t>{16777215, 16777216}));
}

// Constructing a converter sets both drawing switches to true, even after they were cleared, and
// makes it the one instance(). A second converter built while the first still lives throws
// tk_mail_assertion.
TEST(page_range, ConvertorIsTheOnlyOneAndSetsTheSwitches) {
    draw_graphics = draw_pictures = false;
    pdf2html_convertor conv;
    EXPECT_TRUE(draw_graphics);
    EXPECT_TRUE(draw_pictures);
    EXPECT_EQ(&pdf2html_convertor::instance(), &conv);
    EXPECT_THROW(pdf2html_convertor second, tk_mail_assertion);
}
