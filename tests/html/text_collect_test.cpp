// Text collection: glyphs into words (breaks, spacing, leading correction,
// code points and ActualText, list order), fed straight from a GfxState.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unistd.h>

#include "html/accent_marks.h"
#include "mini_pdf.h"
#include "html/text_scale.h"
#include "pdfr/pdf_uline_processor.h"
#include "text_support.h"

using namespace text_test;

namespace {

constexpr double K = 100.0 / 72.0;  // device pixels per PDF unit

class TextCollect : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::ensure_global_params();
        state = makeState();
        state->setFont(nullptr, 10);  // 10 units = 13.89 px; no PDF font
        page.startPage(state.get());
        page.updateFont(state.get());
    }
    // One glyph at user (x, y) with user advance dx, mapped to `u`.
    void glyph(double x, double y, double dx, CharCode c, std::vector<Unicode> u) {
        page.addChar(state.get(), x, y, dx, 0, c, u.empty() ? nullptr : u.data(),
                     static_cast<int>(u.size()));
    }
    void glyph(double x, double y, double dx, char c) {
        glyph(x, y, dx, static_cast<CharCode>(c), {static_cast<Unicode>(c)});
    }
    pdf_width_getter measurer;
    std::unique_ptr<GfxState> state;
    TextPage page;
};

TEST_F(TextCollect, StartPageTakesDeviceSizeAndEmptyPageLeavesNothing) {
    EXPECT_DOUBLE_EQ(page.pageWidth, 850);
    EXPECT_DOUBLE_EQ(page.pageHeight, 1100);
    EXPECT_NEAR(page.currentFontSize, 10 * K, 1e-9);
    // A string with no glyph between its start and end leaves no word.
    page.beginWord(state.get(), 100, 700);
    page.endWord();
    EXPECT_EQ(page.words, nullptr);
    page.startPage(nullptr);
    EXPECT_EQ(page.pageWidth, 0);
    EXPECT_TRUE(page.fonts.empty());
}

TEST_F(TextCollect, SpaceEndsWordAndIsCountedButNotStored) {
    page.beginWord(state.get(), 100, 700);
    glyph(100, 700, 5, 'a');
    glyph(105, 700, 3, ' ');
    glyph(108, 700, 5, 'b');
    page.endWord();
    auto w = pageWords(page);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(text(w[0]), u"a");
    EXPECT_EQ(text(w[1]), u"b");
    EXPECT_EQ(w[0]->charCount, 2);
    EXPECT_EQ(w[1]->charCount, 1);
    EXPECT_EQ(w[1]->firstChar, 2);
    EXPECT_EQ(page.charCounter, 3);
    // Box and edges in device space; baseline from the CTM.
    EXPECT_NEAR(w[0]->xMin, 100 * K, 1e-9);
    EXPECT_NEAR(w[0]->xMax, 105 * K, 1e-9);
    EXPECT_NEAR(w[0]->baseline, (792 - 700) * K, 1e-9);
    EXPECT_NEAR(w[0]->yMin, w[0]->baseline - 0.95 * 10 * K, 1e-9);
    EXPECT_NEAR(w[0]->yMax, w[0]->baseline + 0.35 * 10 * K, 1e-9);
    EXPECT_DOUBLE_EQ(w[0]->originX, 100);
    EXPECT_DOUBLE_EQ(w[0]->originY, 700);
}

TEST_F(TextCollect, GapAboveMinGapBreaksTheWord) {
    // Without a PDF font minGap is 0.15 of the font size: 2.08 px.
    struct Case {
        double secondX;  // user x of the second glyph; the first ends at 105
        size_t words;
    } cases[] = {{105, 1}, {106.4, 1}, {106.6, 2}, {130, 2}};
    for (const Case& c : cases) {
        page.startPage(state.get());
        page.updateFont(state.get());
        glyph(100, 700, 5, 'a');
        glyph(c.secondX, 700, 5, 'b');
        page.endWord();
        EXPECT_EQ(pageWords(page).size(), c.words) << "second glyph at " << c.secondX;
    }
}

TEST_F(TextCollect, NestedStartsCancelTheGapBreak) {
    page.beginWord(state.get(), 100, 700);
    page.beginWord(state.get(), 100, 700);
    glyph(100, 700, 5, 'a');
    glyph(200, 700, 5, 'b');  // far gap: endWord/beginWord only move the nesting
    page.endWord();
    EXPECT_EQ(page.words, nullptr);  // still open
    page.endWord();
    auto w = pageWords(page);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(text(w[0]), u"ab");
}

TEST_F(TextCollect, BackwardsGlyphStartsNewWordWithPositiveWidth) {
    glyph(100, 700, 5, 'a');
    glyph(200, 700, -5, 'b');
    page.endWord();
    auto w = pageWords(page);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(text(w[0]), u"a");
    EXPECT_EQ(text(w[1]), u"b");
    EXPECT_NEAR(w[1]->xMin, 195 * K, 1e-9);
    EXPECT_NEAR(w[1]->xMax, 200 * K, 1e-9);
    EXPECT_DOUBLE_EQ(w[1]->originX, 195);  // begun at the far end
}

TEST_F(TextCollect, CharacterAndWordSpacingAreTakenOffTheAdvance) {
    state->setCharSpace(1);
    state->setWordSpace(2);
    glyph(100, 700, 6, 'a');                 // 6 - 1
    glyph(106, 700, 9, 32, {Unicode('x')});  // code 32: 9 - 1 - 2
    glyph(115, 700, 6, 'y', {Unicode(32)});  // Unicode space: ends the word
    page.endWord();
    auto w = pageWords(page);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(text(w[0]), u"ax");
    EXPECT_NEAR(w[0]->edges[0], 105 * K, 1e-9);
    EXPECT_NEAR(w[0]->edges[1], 112 * K, 1e-9);
    EXPECT_EQ(w[0]->charCount, 3);
}

TEST_F(TextCollect, UnicodeListsBecomeCodePoints) {
    glyph(100, 700, 9, 0x41, {});                       // no mapping: the code
    glyph(109, 700, 3, 0x42, {0x05});                   // control below the code: the code
    glyph(112, 700, 3, 0x03, {0x02});                   // control below the code: the code
    glyph(115, 700, 3, 0x01, {0x02});                   // control above the code: kept
    glyph(118, 700, 9, 0xFB03, {'f', 'f', 'i'});        // one glyph, three characters
    glyph(127, 700, 3, 0x50, {0x1D44E});                // beyond 16 bits: whole
    glyph(130, 700, 6, 0x51, {0x1F1EE, 0x1F1E9});       // a flag: two indicators in order
    glyph(136, 700, 4, 0x52, {0xD835, 0xDC00, 0x301});  // split surrogate pair, then a mark
    page.endWord();
    auto w = pageWords(page);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(std::u32string(w[0]->chars.begin(), w[0]->chars.begin() + w[0]->length),
              (std::u32string{U'A', U'B', 0x03, 0x02, U'f', U'f', U'i', 0x1D44E, 0x1F1EE, 0x1F1E9,
                              0x1D400, 0x301}));
    // The ligature's advance is split in three equal parts, the flag's in
    // two, the last glyph's in two (the pair is one character).
    EXPECT_NEAR(w[0]->edges[4], 121 * K, 1e-9);
    EXPECT_NEAR(w[0]->edges[5], 124 * K, 1e-9);
    EXPECT_NEAR(w[0]->edges[6], 127 * K, 1e-9);
    EXPECT_NEAR(w[0]->edges[8], 133 * K, 1e-9);
    EXPECT_NEAR(w[0]->edges[10], 138 * K, 1e-9);
    EXPECT_NEAR(w[0]->edges[11], 140 * K, 1e-9);
    EXPECT_EQ(w[0]->charCount, 8);
}

TEST_F(TextCollect, ActualTextReplacesTheGlyphsItCovers) {
    auto actual = [&](const std::string& bytes) {
        const GooString s(bytes);
        page.beginActualText(&s);
    };
    glyph(100, 700, 5, 'a');
    // Two glyphs that stand for one flag: the first carries the text, the
    // second only widens the word.
    actual(std::string("\xFE\xFF\xD8\x3C\xDD\xEE\xD8\x3C\xDD\xE9", 10));
    glyph(105, 700, 6, 0x4B, {0xF03B2});
    glyph(111, 700, 4, 0x4C, {0xF03D9});
    page.endActualText();
    glyph(115, 700, 5, 'b');
    // An empty text hides its glyph; a nested span is ignored.
    actual("");
    actual("zz");
    glyph(120, 700, 5, 'c');
    page.endActualText();
    glyph(125, 700, 5, 'd');
    page.endActualText();
    glyph(130, 700, 5, 'e');
    page.endWord();
    auto w = pageWords(page);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(std::u32string(w[0]->chars.begin(), w[0]->chars.begin() + w[0]->length),
              (std::u32string{U'a', 0x1F1EE, 0x1F1E9, U'b', U'e'}));
    EXPECT_NEAR(w[0]->edges[1], 108 * K, 1e-9);
    EXPECT_NEAR(w[0]->edges[2], 115 * K, 1e-9);  // stretched over the second glyph
    EXPECT_NEAR(w[0]->edges[3], 130 * K, 1e-9);  // and over the hidden glyphs
    EXPECT_EQ(w[0]->charCount, 7);
    EXPECT_EQ(page.actualText.depth, 0);
}

// A Devanagari cluster drawn vowel sign first, each glyph a string of its
// own (as cairo writes its TJ arrays): the word that carries the cluster's
// text reaches over both glyphs, so nothing opens a gap inside the word.
TEST_F(TextCollect, ActualTextWidensItsWordOverGlyphsShownAsStringsOfTheirOwn) {
    const GooString ti(std::string("\xFE\xFF\x09\x24\x09\x3F", 6));  // ति
    page.beginActualText(&ti);
    glyph(100, 700, 3, 0x04, {0xFFFD});
    page.endWord();
    glyph(103, 700, 6, 0x05, {0x0924});
    page.endWord();
    page.endActualText();
    auto w = pageWords(page);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(std::u32string(w[0]->chars.begin(), w[0]->chars.begin() + w[0]->length),
              U"\u0924\u093F");
    EXPECT_NEAR(w[0]->xMax, 109 * K, 1e-9);
}

TEST_F(TextCollect, DeleteCodeIsDroppedAfterOpeningAWord) {
    glyph(100, 700, 5, 127, {127});
    ASSERT_NE(page.currentWord, nullptr);
    EXPECT_EQ(page.currentWord->length, 0);
    page.endWord();
    EXPECT_EQ(page.words, nullptr);
    EXPECT_EQ(page.charCounter, 0);
}

TEST_F(TextCollect, GlyphsOffThePageAreDroppedEdgesAccepted) {
    struct Case {
        double x, y;
        bool kept;
    } cases[] = {
        {612, 700, true},     // device x exactly the page width
        {612.1, 700, false},  // past it
        {-0.1, 700, false},   // left of the page
        {100, 0, true},       // device y exactly the page height
        {100, -0.1, false},   // below the page
    };
    for (const Case& c : cases) {
        page.startPage(state.get());
        page.updateFont(state.get());
        glyph(c.x, c.y, 5, 'a');
        page.endWord();
        EXPECT_EQ(page.words != nullptr, c.kept) << c.x << "," << c.y;
    }
}

TEST_F(TextCollect, GlyphsAboveThePageMoveDownByWholeLeadings) {
    // Device y = (792 - y) * K. The leading is compared with the device y as a
    // plain number and moves the glyph in user space.
    struct Case {
        double deviceY, leading;
        bool kept;
        double expectY;  // device y after the move
    } cases[] = {
        {-5, -12, true, -5 + 12},        // k = 1
        {-30, -12, true, -30 + 3 * 12},  // k = 3
        {-5, 0, false, 0},               // non-negative leading: dropped
        {-5, 3, false, 0},
        {-20000, -12, false, 0},                // no k below 1000
        {-12 * 20 + 0.5, -12, true, 0.5 + 12},  // k = 20 lands within 0.1 L: one more line
    };
    for (const Case& c : cases) {
        page.startPage(state.get());
        page.updateFont(state.get());
        state->setLeading(c.leading);
        glyph(100, 792 - c.deviceY / K, 5, 'a');
        page.endWord();
        auto w = pageWords(page);
        ASSERT_EQ(!w.empty(), c.kept) << c.deviceY << " leading " << c.leading;
        // The glyph's device point gives the box: yMax = y + 0.35 size.
        if (c.kept) EXPECT_NEAR(w[0]->yMax - 0.35 * 10 * K, c.expectY, 1e-6) << c.deviceY;
    }
}

TEST_F(TextCollect, WordListIsOrderedByLeftThenTopAndKeepsArrivalOnTies) {
    TextFontInfo f(nullptr);
    auto add = [&](const char16_t* s, double x, double y, int id) {
        TextWord* w = makeWord(s, x, y, 10, &f);
        w->firstChar = id;
        page.addWord(w);
    };
    add(u"c", 300, 100, 1);
    add(u"a", 100, 100, 2);
    add(u"b", 200, 300, 3);
    add(u"b", 200, 100, 4);  // same x, higher: before id 3
    add(u"b", 200, 100, 5);  // equal to id 4: after it
    add(u"d", 400, 100, 6);
    page.addWord(new TextWord(nullptr, 0, 0, 7, &f, 10));  // empty: deleted
    std::vector<int> ids;
    for (TextWord* w : pageWords(page)) ids.push_back(w->firstChar);
    EXPECT_EQ(ids, (std::vector<int>{2, 4, 5, 3, 1, 6}));
}

// Large pages: the order found through the position index is the order of
// the rule itself (insert after the last word not after the new one, the
// search starting after the last inserted word when that one is before it),
// also with many ties and with coordinates that do not compare (NaN).
TEST_F(TextCollect, WordListOrderOnLargePagesFollowsTheInsertionRule) {
    TextFontInfo f(nullptr);
    const double nan = std::nan("");
    struct Case {
        const char* what;
        int words;
        int nanEvery;
    };
    for (const Case c : {Case{"ties, no NaN", 3000, 0}, Case{"a NaN now and then", 400, 97}}) {
        page.startPage(state.get());
        std::vector<const TextWord*> rule;  // the rule applied to a plain array
        const TextWord* last = nullptr;
        auto before = [](const TextWord* a, const TextWord* b) {
            return a->xMin < b->xMin || (a->xMin == b->xMin && a->yMin < b->yMin);
        };
        uint32_t seed = 7;
        for (int i = 0; i < c.words; ++i) {
            seed = seed * 1103515245 + 12345;
            // Few distinct positions, so that most words tie with others.
            TextWord* w =
                makeWord(u"w", 10.0 * ((seed >> 8) % 23), 10.0 * ((seed >> 16) % 7), 10, &f);
            w->firstChar = i;
            if (c.nanEvery && i % c.nanEvery == c.nanEvery - 1)
                ((seed >> 4) & 1 ? w->xMin : w->yMin) = nan;
            size_t at = 0;
            if (last && before(last, w))
                at = std::find(rule.begin(), rule.end(), last) - rule.begin() + 1;
            while (at < rule.size() && !before(w, rule[at])) ++at;
            rule.insert(rule.begin() + at, w);
            last = w;
            page.addWord(w);
        }
        std::vector<int> want, got;
        for (const TextWord* w : rule) want.push_back(w->firstChar);
        for (const TextWord* w : pageWords(page)) got.push_back(w->firstChar);
        EXPECT_EQ(got, want) << c.what;
    }
}

TEST(TextWordTest, VerticalFirstCharacterMakesAVerticalWord) {
    pdf_width_getter measurer;
    TextFontInfo f(nullptr);
    TextWord w(nullptr, 100, 50, 0, &f, 10);
    w.addChar(nullptr, 100, 50, 0.5, 12, u'a');
    w.addChar(nullptr, 100, 62, 0.5, 12, u'b');
    EXPECT_EQ(w.orientation, 2);
    EXPECT_DOUBLE_EQ(w.heightFactor, 0.95);
    EXPECT_DOUBLE_EQ(w.yMin, 50);
    EXPECT_DOUBLE_EQ(w.yMax, 74);
    EXPECT_DOUBLE_EQ(w.xMin, 100 - 9.5);
    EXPECT_DOUBLE_EQ(w.xMax, 100 + 3.5);
    EXPECT_DOUBLE_EQ(w.edges[1], 74);
}

TEST(TextWordTest, MergeAppendsTextAndWidensTheBox) {
    pdf_width_getter measurer;
    TextFontInfo f(nullptr);
    std::unique_ptr<TextWord> a(makeWord(u"ab", 100, 50, 10, &f));
    std::unique_ptr<TextWord> b(makeWord(u"cd", 110, 52, 12, &f));
    // Push past one growth step to check capacity handling.
    std::unique_ptr<TextWord> c(makeWord(u"0123456789abcdef", 120, 50, 10, &f));
    a->merge(b.get());
    a->merge(c.get());
    EXPECT_EQ(text(a.get()), u"abcd0123456789abcdef");
    EXPECT_EQ(a->length, 20);
    EXPECT_GE(a->capacity, 20);
    EXPECT_EQ(a->charCount, 20);
    EXPECT_DOUBLE_EQ(a->xMax, c->xMax);
    EXPECT_DOUBLE_EQ(a->yMin, 50 - 9.5);
    EXPECT_DOUBLE_EQ(a->yMax, 52 + 12 * 0.35);
    EXPECT_DOUBLE_EQ(a->edges[3], b->edges[1]);
    EXPECT_DOUBLE_EQ(a->fontSize, 10);
}

TEST(TextWordTest, APieceWithoutAWebFaceTakesTheFaceOfThePieceJoinedToIt) {
    // TeX's "(\014)1(nite)": a ligature alone (no face of its own), then
    // the rest of the word in face 0 of web font 3. The joined word shows
    // in that face; a piece that has a face keeps it.
    pdf_width_getter measurer;
    TextFontInfo f(nullptr);
    std::unique_ptr<TextWord> fi(makeWord(u"fi", 100, 50, 10, &f));
    std::unique_ptr<TextWord> nite(makeWord(u"nite", 110, 50, 10, &f));
    nite->webFont = 3;
    nite->webFace = 0;
    nite->face = font_handle("hf3, Times", false, false, nullptr);
    fi->merge(nite.get());
    EXPECT_EQ(fi->webFont, 3);
    EXPECT_EQ(fi->webFace, 0);
    EXPECT_EQ(fi->face.family(), "hf3, Times");
    std::unique_ptr<TextWord> more(makeWord(u"s", 130, 50, 10, &f));
    fi->merge(more.get());
    EXPECT_EQ(fi->webFace, 0);
}

// ---- Through Poppler: real fonts, font records, Type 3 size guess --------

std::string writeTemp(const MiniPdf& pdf, const char* name) {
    std::string path = ::testing::TempDir() + name;
    pdf.write(path);
    return path;
}

TEST(TextCollectPdf, RaisedAndLoweredStringsStartOnTheirOwnBaseline) {
    // Text rise moves a string's words off the line in device pixels (100/72
    // per point, y down), as the HTML page device sees them.
    pdf_width_getter measurer;
    MiniPdf pdf;
    int f1 = pdf.add_standard_font("Helvetica");
    pdf.add_page("BT /F1 12 Tf 72 700 Td (base) Tj 4 Ts (up) Tj -3 Ts (down) Tj 0 Ts (back) Tj ET",
                 "/Font << /F1 " + std::to_string(f1) + " 0 R >>");
    auto doc = openDoc(writeTemp(pdf, "rise.pdf"));
    ASSERT_TRUE(doc);
    CollectDev dev;
    runPage(*doc, 1, dev);
    auto w = pageWords(dev.page);
    ASSERT_EQ(w.size(), 4u);
    const double base = w[0]->baseline;
    const double expect_shift[4] = {0, -4, 3, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(w[i]->baseline - base, expect_shift[i] * 100.0 / 72.0, 1e-6) << i;
}

TEST(TextCollectPdf, FontRecordsAreReusedForSameFontAndScaling) {
    pdf_width_getter measurer;
    MiniPdf pdf;
    int f1 = pdf.add_standard_font("Helvetica");
    int f2 = pdf.add_standard_font("Times-Roman");
    pdf.add_page(
        "BT /F1 12 Tf 72 700 Td (One) Tj /F2 12 Tf (Two) Tj 100.5 Tz /F1 20 Tf (Three) Tj "
        "110 Tz /F1 12 Tf (Four) Tj ET",
        "/Font << /F1 " + std::to_string(f1) + " 0 R /F2 " + std::to_string(f2) + " 0 R >>");
    auto doc = openDoc(writeTemp(pdf, "fontrecords.pdf"));
    ASSERT_TRUE(doc);
    CollectDev dev;
    runPage(*doc, 1, dev);
    auto w = pageWords(dev.page);
    ASSERT_EQ(w.size(), 4u);
    TextFontInfo* helv = w[0]->font;
    ASSERT_TRUE(helv && helv->pdfFont);
    EXPECT_NE(w[1]->font, helv);
    EXPECT_EQ(w[2]->font, helv);  // same font, 100.5% is within 0.01 of 100%
    EXPECT_NE(w[3]->font, helv);  // 110%: a record of its own
    EXPECT_EQ(w[3]->font->pdfFont, helv->pdfFont);
    EXPECT_NEAR(w[3]->font->hScale, 1.1, 1e-9);
    int helvRecords = 0;
    for (auto& f : dev.page.fonts) helvRecords += f->pdfFont == helv->pdfFont;
    EXPECT_EQ(helvRecords, 2);
    // Gap thresholds from the mean glyph width.
    EXPECT_GT(helv->avgWidth, 0.3);
    EXPECT_NEAR(helv->minGap, helv->avgWidth * 0.3, 1e-9);
    EXPECT_NEAR(helv->maxGap, helv->avgWidth * 2, 1e-9);
    EXPECT_NEAR(w[2]->fontSize, 20 * K, 1e-9);
    // Helvetica's ascent and descent give the box.
    EXPECT_LT(w[0]->yMin, w[0]->baseline - 0.6 * 12 * K);
    EXPECT_GT(w[0]->yMax, w[0]->baseline);
}

TEST(TextCollectPdf, Type3SizeIsGuessedFromGlyphWidths) {
    pdf_width_getter measurer;
    // Glyph space 1000 units per em; the font matrix has equal a and d.
    // /Widths are in glyph space: 300 -> 0.3 text space.
    struct Case {
        int first;
        std::string differences, widths, text;
        double factor;  // word size / transformed size
        std::string matrix = "0.001 0 0 0.001 0 0";
    } cases[] = {
        {109, "[109 /m /n]", "[300 400]", "mn", 0.3 / 0.6},      // the "m" rule
        {65, "[65 /X /bullet]", "[300 400]", "AB", 0.3 / 0.5},   // first one-letter name
        {33, "[33 /bullet /dot]", "[0 400]", "!\"", 0.4 / 0.5},  // first named glyph with width
        // A taller than wide glyph space scales by |d / a|.
        {109, "[109 /m /n]", "[600 400]", "mn", 0.6 / 0.6 * 2, "0.001 0 0 0.002 0 0"},
    };
    for (const Case& c : cases) {
        MiniPdf pdf;
        int proc = pdf.add_stream("", "0 0 0 0 0 0 d1");
        int font = pdf.add_object(
            "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [" + c.matrix +
            "] /CharProcs << /m " + std::to_string(proc) + " 0 R /n " + std::to_string(proc) +
            " 0 R /bullet " + std::to_string(proc) + " 0 R /dot " + std::to_string(proc) +
            " 0 R /X " + std::to_string(proc) +
            " 0 R >> /Encoding << /Type /Encoding /Differences " + c.differences +
            " >> /FirstChar " + std::to_string(c.first) + " /LastChar " +
            std::to_string(c.first + 1) + " /Widths " + c.widths + " /Resources << >> >>");
        pdf.add_page("BT /T3 10 Tf 72 700 Td (" + c.text + ") Tj ET",
                     "/Font << /T3 " + std::to_string(font) + " 0 R >>");
        auto doc = openDoc(writeTemp(pdf, "type3.pdf"));
        ASSERT_TRUE(doc);
        CollectDev dev;
        runPage(*doc, 1, dev);
        ASSERT_NE(dev.page.words, nullptr) << c.differences;
        EXPECT_NEAR(dev.page.words->fontSize, 10 * K * c.factor, 1e-6) << c.differences;
    }
}

// A Type 3 glyph beside ordinary text: its guessed size (twice the text's
// here, from a full-em glyph) must not make the row's width estimate, and so
// the text scale of this row and the rows after it, miss the printed width.
TEST(TextCollectPdf, Type3WordsCountInTheRowEstimateWithTheirPrintedWidth) {
    pdf_width_getter measurer;
    MiniPdf pdf;
    int proc = pdf.add_stream("", "1000 0 d0");
    int t3 = pdf.add_object(
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 "
        "0] "
        "/CharProcs << /flag " +
        std::to_string(proc) +
        " 0 R >> /Encoding << /Type /Encoding /Differences [65 /flag] >> "
        "/FirstChar 65 /LastChar 65 /Widths [1000] /Resources << >> >>");
    int helv = pdf.add_object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    pdf.add_page(
        "BT /F1 12 Tf 72 700 Td (Germany) Tj ET BT /T3 12 Tf 125 700 Td (A) Tj ET "
        "BT /F1 12 Tf 145 700 Td (Austria) Tj ET",
        "/Font << /F1 " + std::to_string(helv) + " 0 R /T3 " + std::to_string(t3) + " 0 R >>");
    auto doc = openDoc(writeTemp(pdf, "type3row.pdf"));
    ASSERT_TRUE(doc);
    CollectDev dev;
    runPage(*doc, 1, dev);
    dev.page.assembleRows();
    const std::vector<TextRow*> rows = outputRows(dev.page);
    ASSERT_EQ(rows.size(), 1u);
    const TextRow* row = rows[0];
    ASSERT_EQ(rowWords(row).size(), 3u);
    EXPECT_NEAR(rowWords(row)[1]->fontSize, 2 * 12 * K, 1e-6);  // the guess
    // Helvetica's metrics are Arial's: the estimate is the printed span.
    EXPECT_NEAR(estimated_row_width(row), row->xMax - row->xMin, 1.0);
}

}  // namespace

namespace {

TEST_F(TextCollect, EveryCharacterIsReportedToTheUnderlineDetector) {
    pdf_uline_processor detector;
    // "ab" on device baseline (792 - 700) K, then a thin rule 1 pixel below it.
    glyph(100, 700, 5, 'a');
    glyph(105, 700, 5, 'b');
    page.endWord();
    const double base = (792 - 700) * K;
    const int y = static_cast<int>(base + 1);
    device_point line[2] = {{static_cast<int>(100 * K), y}, {static_cast<int>(110 * K) + 1, y}};
    ASSERT_TRUE(detector.set_points(2, line));
    detector.process_line(nullptr);
    ASSERT_EQ(detector.get_underlines().size(), 1u);
    EXPECT_NEAR(detector.get_underlines()[0].y, base, 1e-9);
    // The characters' right edges less 0.5 lie on it.
    EXPECT_TRUE(detector.is_underline(105 * K - 0.5, base));
    EXPECT_TRUE(detector.is_underline(110 * K - 0.5, base));
    detector.flush();
}

// A letter and a spacing accent drawn over or under it: the composed letter
// where Unicode has one, else the letter and the combining mark; nothing for
// what is no letter.
TEST(AccentMarks, JoinComposesWhereALetterExists) {
    const struct {
        char32_t letter, accent;
        std::u32string joined;
    } cases[] = {
        {U'e', 0x00B4, U"\u00e9"},
        {0x0131, 0x00A8, U"\u00ef"},        // the accent takes the dotless i's dot
        {0x0237, 0x02C7, U"\u01f0"},        // dotless j with caron
        {U'O', 0x02DB, U"\u01ea"},          // ogonek under a capital
        {0x0131, 0x00B8, U"\u0131\u0327"},  // a mark below keeps the i dotless
        {U'q', 0x02C6, U"q\u0302"},         // no composed letter
        {0x017F, 0x02D9, U"\u017f\u0307"},  // long s keeps its form
        {U'1', 0x00B4, U""},                // a digit takes no accent
    };
    for (const auto& c : cases) {
        const char32_t mark = combining_mark_of(c.accent);
        const unsigned letter = c.letter, accent = c.accent;
        ASSERT_NE(mark, 0u) << std::hex << accent;
        EXPECT_TRUE(join_accent(c.letter, mark) == c.joined) << std::hex << letter << " " << accent;
    }
    // Letters and marks that are already combining are no spacing accents.
    for (char32_t ch : {U'a', U'^', U'~', char32_t{0x0308}})
        EXPECT_EQ(static_cast<unsigned>(combining_mark_of(ch)), 0u);
}

}  // namespace
