// Line building on hand-made words (device space, no PDF fonts: minGap 0.15,
// maxGap 1.5 of the font size; boxes baseline - 0.95 size .. baseline + 0.35 size
// unless a test sets Helvetica-like ones).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "mini_pdf.h"
#include "text_support.h"

using namespace text_test;

namespace {

class TextRows : public ::testing::Test {
protected:
    void SetUp() override {
        page.startPage(nullptr);
        page.pageWidth = 850;
        page.pageHeight = 1100;
    }
    // Adds a word; ids are given as firstChar far apart so that pieces never
    // join unless a test says so.
    TextWord* word(const std::u16string& s, double x, double y, double size, double adv = -1,
                   int firstChar = -1) {
        if (firstChar < 0) firstChar = (next += 100);
        TextWord* w = makeWord(s, x, y, size, &font, firstChar, adv);
        page.addWord(w);
        return w;
    }
    // Box of a font with ascent 0.7 and descent 0.2 (rows that only touch).
    static void slimBox(TextWord* w) {
        w->yMin = w->baseline - 0.7 * w->fontSize;
        w->yMax = w->baseline + 0.2 * w->fontSize;
    }
    int countWords() {
        int n = 0;
        for (TextRow* r : outputRows(page)) n += r->wordCount();
        return n;
    }
    int countRegions() {
        int n = 0;
        for (TextChain* k = page.chains; k; k = k->nextChain)
            for (TextRegion* g = k->regions; g; g = g->nextRegion) ++n;
        return n;
    }
    // Texts of the first region's rows, top to bottom.
    std::vector<std::u16string> firstRegionRows() {
        std::vector<std::u16string> texts;
        if (!page.chains) return texts;
        for (TextRow* r = page.chains->regions->rows; r; r = r->nextRow) texts.push_back(text(r));
        return texts;
    }

    pdf_width_getter measurer;
    TextFontInfo font{nullptr};
    TextPage page;
    int next = 0;
};

TEST_F(TextRows, EmptyPageGivesNoRowsAndNoChains) {
    page.assembleRows();
    EXPECT_EQ(page.rows, nullptr);
    EXPECT_EQ(page.chains, nullptr);
    EXPECT_EQ(page.words, nullptr);
}

TEST_F(TextRows, DoubledTextIsKeptOnce) {
    struct Case {
        double dx, dy;
        int words;
    } cases[] = {
        {0.5, 0.5, 1},               // drop shadow half a pixel off
        {0, 0, 1},                   // fake bold drawn twice in place
        {0.9, 1.9, 1}, {1.1, 0, 2},  // starts 0.1 size to the right: another word
        {0.5, 2.1, 2},               // 0.2 size lower
    };
    for (const Case& c : cases) {
        page.startPage(nullptr);
        page.pageWidth = 850;
        page.pageHeight = 1100;
        word(u"Hello", 100, 200, 10);
        word(u"Hello", 100 + c.dx, 200 + c.dy, 10);
        page.assembleRows();
        EXPECT_EQ(countWords(), c.words) << c.dx << "," << c.dy;
    }
    // Different text at the same place stays.
    page.startPage(nullptr);
    word(u"Hello", 100, 200, 10);
    word(u"Hallo", 100, 200, 10);
    page.assembleRows();
    EXPECT_EQ(countWords(), 2);
}

TEST_F(TextRows, TouchingPiecesOfOneWordAreJoined) {
    struct Case {
        const char* what;
        double secondX, secondBaseline, secondSize;
        int firstCharGap;  // characters between the pieces in the content stream
        bool sameFont;
        int words;
    } cases[] = {
        {"consecutive", 115, 200, 10, 0, true, 1},
        {"touching with a small gap", 116.4, 200, 10, 0, true, 1},
        {"a space between", 115, 200, 10, 1, true, 2},
        {"beyond minGap", 116.6, 200, 10, 0, true, 2},
        {"other baseline", 115, 200.1, 10, 0, true, 2},
        {"other size", 115, 200, 10.1, 0, true, 2},
        {"other font record", 115, 200, 10, 0, false, 2},
    };
    TextFontInfo other(nullptr);
    for (const Case& c : cases) {
        page.startPage(nullptr);
        page.pageWidth = 850;
        TextWord* a = makeWord(u"Hel", 100, 200, 10, &font, 7);  // 100 .. 115
        TextWord* b = makeWord(u"lo", c.secondX, c.secondBaseline, c.secondSize,
                               c.sameFont ? &font : &other, 7 + 3 + c.firstCharGap, 5);
        page.addWord(a);
        page.addWord(b);
        page.assembleRows();
        auto rows = outputRows(page);
        ASSERT_EQ(rows.size(), 1u) << c.what;
        EXPECT_EQ(rows[0]->wordCount(), c.words) << c.what;
        if (c.words == 1) {
            EXPECT_EQ(text(rows[0]), u"Hello") << c.what;
            EXPECT_EQ(rows[0]->words->charCount, 5) << c.what;
        }
    }
}

TEST(TextRowFit, GapAndBaselineLimits) {
    pdf_width_getter measurer;
    TextFontInfo font(nullptr);
    std::unique_ptr<TextWord> first(makeWord(u"aaaa", 100, 200, 10, &font));  // 100 .. 120
    TextRow row(first.release());
    struct Case {
        const char* what;
        double x, baseline, size;
        bool fits;
    } cases[] = {
        {"adjacent", 121, 200, 10, true},
        {"half a size back", 115, 200, 10, true},
        {"farther back", 114.9, 200, 10, false},
        {"maxGap away", 135, 200, 10, true},
        {"beyond maxGap", 135.1, 200, 10, false},
        {"baseline a bit off", 121, 201.1, 10, true},
        {"baseline off, box mostly shared", 121, 202, 10, true},
        {"baseline off, little overlap", 121, 209, 10, false},
        {"much smaller on the baseline", 121, 200, 7, true},  // fs0 < 1.4 fs1 fails; overlap > 0.8
    };
    for (const Case& c : cases) {
        std::unique_ptr<TextWord> w(makeWord(u"b", c.x, c.baseline, c.size, &font));
        double gap = 0;
        const double fit = rowFit(&row, w.get(), &gap);
        EXPECT_EQ(fit >= 0, c.fits) << c.what;
        EXPECT_DOUBLE_EQ(gap, c.x - 120) << c.what;
        if (c.fits) EXPECT_DOUBLE_EQ(fit, std::fabs(c.baseline - 200)) << c.what;
    }
    // Vertical words never fit a row.
    std::unique_ptr<TextWord> v(new TextWord(nullptr, 121, 200, 0, &font, 10));
    v->addChar(nullptr, 121, 190, 0, 12, u'v');
    double gap;
    EXPECT_LT(rowFit(&row, v.get(), &gap), 0);
}

TEST_F(TextRows, PiecesOfAColumnThePictureDrawsJoinIntoOneRow) {
    // Strings set down columns, 12 pixels a glyph, in content order; the
    // picture draws them (invisible) unless said otherwise.
    struct piece {
        std::u32string text;
        double x, y;
        bool invisible;
    };
    const piece pieces[] = {
        {U"ab", 300, 100, true},  // 100 .. 124
        {U"cd", 300, 124, true},  // right after: no space
        {U"ef", 300, 154, true},  // 6 pixels on, a word gap: a space
        {U"gh", 300, 200, true},  // 22 pixels on, beyond the row gap of 18
        {U"ij", 260, 100, true},  // the next column
        {U"kl", 200, 100, false}, // shown text keeps its pieces (screen fonts' rows)
        {U"mn", 200, 124, false},
        {U"op", 100, 500, true},  // read upwards: 500 .. 476
        {U"qr", 100, 470, true},  // a word gap above: a space
    };
    int first = 0;
    for (const piece& p : pieces) {
        auto* w = new TextWord(nullptr, p.x, p.y, first, &font, 12);
        w->invisible = p.invisible;
        double y = p.y;
        const double step = p.y >= 470 ? -12 : 12;
        for (char32_t c : p.text) {
            w->addChar(nullptr, p.x, y, 0, step, c);
            y += step;
        }
        w->charCount = static_cast<int>(p.text.size());
        first += w->charCount;
        page.addWord(w);
    }
    page.assembleRows();
    std::vector<std::u16string> texts;
    for (TextRow* r : outputRows(page)) texts.push_back(text(r));
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts,
              (std::vector<std::u16string>{u"abcd ef", u"gh", u"ij", u"kl", u"mn", u"op qr"}));
}

TEST_F(TextRows, VisibleGapsBecomeSpacesInTheRowText) {
    // Arial's space at size 10 is 2.78 wide: a gap up to 0.4 of it is none.
    word(u"ab", 100, 200, 10);  // 100 .. 110
    word(u"cd", 111, 200, 10);  // gap 1 <= 1.11: no space
    word(u"ef", 124, 200, 10);  // gap 2 > 1.11: a space
    page.assembleRows();
    auto rows = outputRows(page);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(text(rows[0]), u"abcd ef");
    EXPECT_EQ(rows[0]->length, 7);
    EXPECT_DOUBLE_EQ(rows[0]->edges[4], 124);  // the space ends where the next word starts
    auto w = rowWords(rows[0]);
    ASSERT_EQ(w.size(), 3u);
    EXPECT_FALSE(w[0]->gapAfter);
    EXPECT_TRUE(w[1]->gapAfter);
    EXPECT_FALSE(w[2]->gapAfter);
    EXPECT_DOUBLE_EQ(rows[0]->xMin, 100);
    EXPECT_DOUBLE_EQ(rows[0]->xMax, 134);
}

// Pieces of one cluster of a shaped script never get a space between them,
// however they are drawn; a letter after a virama belongs to the cluster
// only where no space's gap lies between: Tamil's pulli is a visible virama
// that may end a word ("தமிழ் மொழி").
TEST_F(TextRows, ClustersKeepTheirPiecesAndAVisibleViramaEndsAWord) {
    struct Case {
        const char* what;
        std::u16string a, b;
        double gap;  // device pixels from a's end to b's start
        bool space;
    } cases[] = {
        {"vowel sign drawn apart", u"\u0924", u"\u093F", 3, false},
        {"vowel sign over its letter", u"\u0924", u"\u093F", -2, false},
        {"conjunct's next letter touching", u"\u0915\u094D", u"\u0937", 0, false},
        {"word after a pulli and a space", u"\u0BA4\u0BAE\u0BBF\u0BB4\u0BCD", u"\u0BAE\u0BCA", 3,
         true},
        {"two words apart", u"\u0915", u"\u0916", 3, true},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TextWord> a(makeWord(c.a, 100, 200, 10, nullptr));
        std::unique_ptr<TextWord> b(makeWord(c.b, a->xMax + c.gap, 200, 10, nullptr));
        EXPECT_EQ(spaceBetween(a.get(), b.get()), c.space) << c.what;
    }
}

// A vowel sign kerned back under the letters before it, a piece of its own
// (another face of the font keeps line building from joining it), ends the
// word where those letters end: the next cluster, drawn right after them,
// follows without a space ("সংস্কৃতি", not "সংস্কৃ তি"); one a space's gap
// further on still gets its space.
TEST_F(TextRows, AMarkKernedBackEndsItsWordWhereItsLettersEnd) {
    for (const double gap : {0.0, 3.0}) {
        TextWord* letters = makeWord(u"\u09B8\u0982\u09B8\u09CD\u0995", 100, 200, 10, nullptr);
        TextWord* mark = makeWord(u"\u09C3", letters->xMax - 4, 200, 10, nullptr, 0, 0);
        TextWord* next = makeWord(u"\u09A4\u09BF", letters->xMax + gap, 200, 10, nullptr);
        letters->nextWord = mark;
        mark->nextWord = next;
        TextRow row(letters);
        row.words = letters;
        row.buildText();
        EXPECT_EQ(text(&row), gap == 0 ? u"\u09B8\u0982\u09B8\u09CD\u0995\u09C3\u09A4\u09BF"
                                       : u"\u09B8\u0982\u09B8\u09CD\u0995\u09C3 \u09A4\u09BF")
            << gap;
    }
}

TEST_F(TextRows, WordsFarApartOnOneBaselineMakeSeparateRows) {
    word(u"left", 100, 200, 10);   // 100 .. 120
    word(u"right", 136, 200, 10);  // gap 16 > 15
    page.assembleRows();
    auto rows = outputRows(page);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(text(rows[0]), u"left");
    EXPECT_EQ(text(rows[1]), u"right");
}

TEST_F(TextRows, RowsAreReadTopDownThenLeftToRight) {
    // Two-word rows, so that none is taken for a fragment.
    word(u"a1", 300, 100, 10);
    word(u"a2", 315, 100, 10);  // A
    word(u"b1", 100, 103, 10);
    word(u"b2", 115, 103, 10);  // B: 3 lower, but left of A
    word(u"c1", 500, 50, 10);
    word(u"c2", 515, 50, 10);  // C: well above both
    word(u"d1", 100, 140, 10);
    word(u"d2", 115, 140, 10);  // D: below
    page.assembleRows();
    std::vector<std::u16string> order;
    for (TextRow* r : outputRows(page)) order.push_back(text(r));
    EXPECT_EQ(order, (std::vector<std::u16string>{u"c1 c2", u"b1 b2", u"a1 a2", u"d1 d2"}));
}

TEST_F(TextRows, SmallRaisedWordJoinsTheRowAsSuperscript) {
    struct Case {
        const char* what;
        double x;  // left edge of the raised "2" (one character, 4 wide)
        std::vector<std::u16string> words;
    } cases[] = {
        {"before the first word", 95, {u"2", u"alpha", u"beta"}},    // right edge 99, alpha at 100
        {"before the second word", 137, {u"alpha", u"2", u"beta"}},  // right edge 141, beta at 140
        {"after the last word", 166, {u"alpha", u"beta", u"2"}},     // beta ends at 164
    };
    for (const Case& c : cases) {
        page.startPage(nullptr);
        page.pageWidth = 850;
        page.pageHeight = 1100;
        slimBox(word(u"alpha", 100, 200, 12, 6));  // 100 .. 130
        slimBox(word(u"beta", 140, 200, 12, 6));   // 140 .. 164
        TextWord* sup = word(u"2", c.x, 195, 8, 4);
        slimBox(sup);
        page.assembleRows();
        auto rows = outputRows(page);
        ASSERT_EQ(rows.size(), 1u) << c.what;
        std::vector<std::u16string> got;
        for (TextWord* w : rowWords(rows[0])) got.push_back(text(w));
        EXPECT_EQ(got, c.words) << c.what;
        EXPECT_TRUE(sup->superscript) << c.what;
        EXPECT_FALSE(sup->subscript) << c.what;
        EXPECT_FALSE(rows[0]->words->nextWord->subscript) << c.what;
        EXPECT_DOUBLE_EQ(rows[0]->baseline, 200) << c.what;
        EXPECT_LE(rows[0]->xMin, std::min(100.0, c.x)) << c.what;
        // The row text is rebuilt from its words.
        std::u16string all;
        for (auto& s : c.words) all += s;
        std::u16string t = text(rows[0]);
        t.erase(std::remove(t.begin(), t.end(), u' '), t.end());
        EXPECT_EQ(t, all) << c.what;
    }
}

// A footnote mark whose box lies inside the row's is taken in by row building
// as an ordinary word, not as a fragment; it is still marked raised when it
// starts the row or touches the word before it.
TEST_F(TextRows, RaisedMarkTakenInAsAWordBecomesSuperscript) {
    struct Case {
        const char* what;
        bool markFirst;  // the mark starts the row (else it follows "2021")
        double markX, markBaseline, markSize;
        bool raised;
        const char16_t* rowText;
    } cases[] = {
        {"starts a footnote line", true, 100, 195, 8, true, u"1 2021"},
        {"touches the number before it", false, 124, 195, 8, true, u"20211"},
        {"a space after the word before it", false, 130, 195, 8, false, u"2021 1"},
        {"raised less than half its size", true, 100, 197, 8, false, u"1 2021"},
        {"as large as the text", true, 100, 194, 12, false, nullptr},
    };
    for (const Case& c : cases) {
        page.startPage(nullptr);
        page.pageWidth = 850;
        page.pageHeight = 1100;
        TextWord* mark = word(u"1", c.markX, c.markBaseline, c.markSize, 4);
        word(u"2021", c.markFirst ? c.markX + 6 : 100, 200, 12, 6);
        page.assembleRows();
        EXPECT_EQ(mark->superscript, c.raised) << c.what;
        EXPECT_FALSE(mark->subscript) << c.what;
        if (!c.rowText) continue;
        auto rows = outputRows(page);
        ASSERT_EQ(rows.size(), 1u) << c.what;
        EXPECT_EQ(text(rows[0]), c.rowText) << c.what;
        // A row that starts with a raised mark stands on its text's baseline.
        if (c.raised) EXPECT_DOUBLE_EQ(rows[0]->baseline, 200) << c.what;
    }
}

TEST_F(TextRows, SmallLoweredWordJoinsTheRowAsSubscript) {
    // The "2" overlaps the row's first word by 5, too far back for the row
    // building to take it (-0.5 × 8), so only the fragment step can.
    slimBox(word(u"base", 100, 200, 12, 6));  // 100 .. 124
    slimBox(word(u"word", 134, 200, 12, 6));
    TextWord* sub = word(u"2", 97, 202, 8, 8);  // 97 .. 105
    slimBox(sub);
    page.assembleRows();
    auto rows = outputRows(page);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(sub->subscript);
    EXPECT_FALSE(sub->superscript);
    EXPECT_EQ(rows[0]->words, sub);
    EXPECT_DOUBLE_EQ(rows[0]->baseline, 202);  // the lower baseline wins
    EXPECT_DOUBLE_EQ(rows[0]->fontSize, 12);
    EXPECT_DOUBLE_EQ(rows[0]->yMax, 202 + 0.2 * 8 + 0.05 * 8);  // grown by 0.05 size
}

TEST_F(TextRows, FragmentsWithoutAHostStayAsTheyWere) {
    // A lone small raised word inside a row's span but 6.5 from both words.
    slimBox(word(u"alpha", 100, 200, 12, 6));       // 100 .. 130
    slimBox(word(u"beta", 147, 200, 12, 6));        // 147 .. 171
    TextWord* lone = word(u"x", 136.5, 195, 8, 4);  // 136.5 .. 140.5
    slimBox(lone);
    const double yMin = lone->yMin;
    page.assembleRows();
    auto rows = outputRows(page);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_FALSE(lone->superscript);
    EXPECT_FALSE(lone->subscript);
    // Its own row keeps its own top.
    for (TextRow* r : rows)
        if (r->words == lone) EXPECT_DOUBLE_EQ(r->yMin, yMin);
}

TEST_F(TextRows, ScaleFactorDecidesBetweenSuperAndSubscript) {
    // "2" lies 2.9 above the row: more than half its effective size at factor
    // 0.5 (raised), less at factor 1 (lowered relative to its size, and the
    // row is more than 1.1 times larger). The joined row stores its size with
    // the factor applied.
    struct Case {
        double factor;
        bool superscript, subscript;
        double rowSize;
    } cases[] = {{1.0, false, true, 12}, {0.5, true, false, 6}};
    for (const Case& c : cases) {
        page.startPage(nullptr);
        page.pageWidth = 850;
        page.pageHeight = 1100;
        slimBox(word(u"alpha", 100, 200, 12, 6));
        slimBox(word(u"beta", 140, 200, 12, 6));
        TextWord* two = word(u"2", 95, 197.1, 8, 4);
        slimBox(two);
        two->yMin = two->baseline - 12;  // a tall glyph: too little overlap to join as a word
        page.assembleRows(c.factor);
        auto rows = outputRows(page);
        ASSERT_EQ(rows.size(), 1u) << c.factor;
        EXPECT_EQ(rows[0]->words, two) << c.factor;
        EXPECT_EQ(two->superscript, c.superscript) << c.factor;
        EXPECT_EQ(two->subscript, c.subscript) << c.factor;
        EXPECT_DOUBLE_EQ(rows[0]->fontSize, c.rowSize) << c.factor;
    }
}

TEST_F(TextRows, RegionInsideRegionGivesItsRowsToTheLargerOne) {
    // r1 narrow on top, r2 wide below; rB between them on the right is not
    // reached while the region grows (r2 sits higher in nothing but the box),
    // so it first forms a region of its own inside the other.
    word(u"r1a", 100, 100, 10);
    word(u"r1b", 120, 100, 10);  // 100 .. 135
    word(u"rBa", 300, 114, 10);
    word(u"rBb", 320, 114, 10);  // 300 .. 335
    word(u"r2a", 100, 121, 10);
    word(u"r2b", 120, 121, 10);        // 100 .. 135
    word(u"r2c", 140, 121, 10, 86.6);  // .. 400
    page.assembleRows();
    EXPECT_EQ(countRegions(), 1);
    ASSERT_NE(page.chains, nullptr);
    const std::vector<std::u16string> regionRows = firstRegionRows();
    ASSERT_EQ(regionRows.size(), 3u);
    EXPECT_EQ(regionRows[0], u"r1a r1b");
    EXPECT_EQ(regionRows[1], u"rBa rBb");
    // The reading chain follows the same rows.
    int chained = 0;
    for (TextRow* r = page.chains->rows; r; r = r->chainNext) ++chained;
    EXPECT_EQ(chained, 3);
    EXPECT_EQ(outputRows(page).size(), 3u);
}

TEST_F(TextRows, EveryContainedRegionOfAPassIsAbsorbed) {
    // As above with two small regions side by side in the gap: the first
    // slides in between r1 and r2, the second then stands beside it on its
    // baseline and is appended to that row.
    word(u"r1a", 100, 100, 10);
    word(u"r1b", 120, 100, 10);  // 100 .. 135
    word(u"pa", 300, 114, 10);
    word(u"pb", 320, 114, 10);  // 300 .. 330
    word(u"qa", 500, 114, 10);
    word(u"qb", 520, 114, 10);  // 500 .. 530
    word(u"r2a", 100, 121, 10);
    word(u"r2b", 120, 121, 10);
    word(u"r2c", 140, 121, 10, 186.6);  // .. 699.8
    page.assembleRows();
    EXPECT_EQ(countRegions(), 1);
    ASSERT_NE(page.chains, nullptr);
    const std::vector<std::u16string> regionRows = firstRegionRows();
    EXPECT_EQ(regionRows,
              (std::vector<std::u16string>{u"r1a r1b", u"pa pb qa qb", u"r2a r2b r2c"}));
    auto rows = outputRows(page);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_DOUBLE_EQ(rows[1]->xMax, 530);
    EXPECT_DOUBLE_EQ(rows[1]->edges[5], 500);  // the joining space ends at the appended row
}

TEST(TextRowAppend, AppendAddsTheOtherRowAfterASpaceWhereThePageHasAGap) {
    pdf_width_getter measurer;
    TextFontInfo font(nullptr);
    struct Case {
        double qX;  // where "cd" starts; "ab" ends at 110
        const char16_t* text;
    } cases[] = {{130, u"ab cd"}, {110, u"abcd"}};
    for (const Case& c : cases) {
        TextRow a(makeWord(u"ab", 100, 200, 10, &font));
        auto* q = new TextRow(makeWord(u"cd", c.qX, 200, 10, &font));
        a.buildText();
        q->buildText();
        q->freeRight = 500;
        TextWord* qWord = q->words;
        a.append(q);
        delete q;
        const bool space = c.qX > 110;
        EXPECT_EQ(text(&a), c.text);
        EXPECT_EQ(a.length, space ? 5 : 4);
        if (space) EXPECT_DOUBLE_EQ(a.edges[2], c.qX);
        EXPECT_DOUBLE_EQ(a.xMax, c.qX + 10);
        EXPECT_DOUBLE_EQ(a.freeRight, 500);
        EXPECT_EQ(a.lastWord, qWord);
        EXPECT_EQ(a.words->gapAfter, space);
        EXPECT_EQ(a.wordCount(), 2);
    }
}

}  // namespace

namespace {

// Producers that show one glyph per string: the pieces come back as one word,
// and a space string keeps the words apart.
TEST(TextRowsPdf, GlyphPerStringTextIsJoinedBackIntoWords) {
    pdf_width_getter measurer;
    struct Case {
        const char* content;
        std::vector<std::u16string> words;
        std::u16string row;
    } cases[] = {
        {"(H) Tj (e) Tj (l) Tj (l) Tj (o) Tj", {u"Hello"}, u"Hello"},
        {"(He) Tj (l) Tj ( ) Tj (lo) Tj", {u"Hel", u"lo"}, u"Hel lo"},
        {"[(Hel) -30 (lo)] TJ", {u"Hello"}, u"Hello"},         // small kern: one string, one word
        {"[(Hel) -400 (lo)] TJ", {u"Hel", u"lo"}, u"Hel lo"},  // word-sized kern: a gap break
    };
    for (const Case& c : cases) {
        MiniPdf pdf;
        int f = pdf.add_standard_font("Helvetica");
        pdf.add_page(std::string("BT /F1 12 Tf 72 700 Td ") + c.content + " ET",
                     "/Font << /F1 " + std::to_string(f) + " 0 R >>");
        const std::string path = ::testing::TempDir() + "pieces.pdf";
        pdf.write(path);
        auto doc = openDoc(path);
        ASSERT_TRUE(doc);
        CollectDev dev;
        runPage(*doc, 1, dev);
        dev.page.assembleRows();
        auto rows = outputRows(dev.page);
        ASSERT_EQ(rows.size(), 1u) << c.content;
        std::vector<std::u16string> words;
        for (TextWord* w : rowWords(rows[0])) words.push_back(text(w));
        EXPECT_EQ(words, c.words) << c.content;
        EXPECT_EQ(text(rows[0]), c.row) << c.content;
    }
}

}  // namespace

// Fragment joining over whole pages: every band of rows, fragments before,
// inside and after their host, fragments heading a band, several in one
// band, none that fit, sizes too far apart, vertical rows. Each page is
// written as its output rows, words separated by blanks, "^" marking a
// superscript and "_" a subscript, rows by " / ".
TEST_F(TextRows, FragmentJoiningOverBandsOfRows) {
    struct W {
        const char16_t* text;
        double x, baseline, size;
        bool vertical = false;
        double advance = 0;  // per character; half the size when 0
    };
    struct Case {
        const char* what;
        std::vector<W> words;
        const char* rows;
    } cases[] = {
        {"raised word after the host",
         {{u"alpha", 100, 200, 12}, {u"beta", 140, 200, 12}, {u"2", 166, 195, 8}},
         "alpha beta ^2"},
        {"fragment heads the page, its host below it in the band",
         {{u"2", 95, 195, 8}, {u"alpha", 100, 200, 12}, {u"beta", 140, 200, 12}},
         "^2 alpha beta"},
        {"lowered word before the host",
         {{u"base", 100, 200, 12}, {u"word", 134, 200, 12}, {u"2", 97, 202, 8, false, 8}},
         "_2 base word"},
        {"one fragment per line over three lines",
         {{u"one", 100, 100, 12},
          {u"line", 130, 100, 12},
          {u"a", 155, 95, 8},
          {u"two", 100, 200, 12},
          {u"line", 130, 200, 12},
          {u"b", 155, 195, 8},
          {u"three", 100, 300, 12},
          {u"line", 140, 300, 12},
          {u"c", 165, 295, 8}},
         "one line ^a / two line ^b / three line ^c"},
        {"two fragments in one band",
         {{u"alpha", 100, 200, 12},
          {u"beta", 140, 200, 12},
          {u"1", 95, 195, 8},
          {u"2", 166, 195, 8}},
         "^1 alpha beta ^2"},
        {"no host near enough",
         {{u"alpha", 100, 200, 12}, {u"beta", 147, 200, 12}, {u"x", 136.5, 195, 8}},
         "alpha beta / x"},
        {"a band that starts with its fragment, after one whose fragment found no place",
         {{u"alpha", 100, 200, 12},
          {u"beta", 147, 200, 12},
          {u"x", 136.5, 195, 8},
          {u"3", 95, 295, 8},
          {u"gamma", 100, 300, 12},
          {u"delta", 140, 300, 12}},
         "alpha beta / x / ^3 gamma delta"},
        {"small raised word close enough to be taken in as a word",
         {{u"alpha", 100, 200, 24}, {u"beta", 170, 200, 24}, {u"2", 226, 190, 6}},
         "alpha beta 2"},
        {"single words on their own lines",
         {{u"first", 100, 100, 12}, {u"second", 100, 200, 12}, {u"third", 100, 300, 12}},
         "first / second / third"},
        {"a one-word line next to a line of two",
         {{u"lone", 100, 100, 12},
          {u"left", 100, 200, 12},
          {u"right", 140, 200, 12},
          {u"3", 166, 195, 8}},
         "lone / left right ^3"},
        {"vertical row at the head of a band",
         {{u"up", 50, 200, 12, true},
          {u"alpha", 100, 200, 12},
          {u"beta", 140, 200, 12},
          {u"2", 166, 195, 8}},
         "up / alpha beta ^2"},
    };
    for (const Case& c : cases) {
        page.startPage(nullptr);
        page.pageWidth = 850;
        page.pageHeight = 1100;
        for (const W& w : c.words) {
            TextWord* t =
                word(w.text, w.x, w.baseline, w.size, w.advance > 0 ? w.advance : w.size / 2);
            slimBox(t);
            if (w.vertical) t->orientation = 2;
        }
        page.assembleRows();
        std::u16string got;
        for (TextRow* r : outputRows(page)) {
            if (!got.empty()) got += u" / ";
            std::u16string row;
            for (TextWord* w : rowWords(r)) {
                if (!row.empty()) row += u' ';
                if (w->superscript) row += u'^';
                if (w->subscript) row += u'_';
                row += text(w);
            }
            got += row;
        }
        EXPECT_EQ(std::string(got.begin(), got.end()), c.rows) << c.what;
    }
}
