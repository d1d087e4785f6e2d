// Right-to-left text in logical order, and the clusters of shaped scripts:
// a line as the PDF draws it (left to right) must come back in the order it
// is read, so that the browser's own reordering puts every glyph back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/bidi_order.h"
#include "html/row_model.h"
#include "html/script_clusters.h"
#include "tk/tk_utf8.h"

namespace {

std::u32string u32(const std::string& utf8) {
    std::u32string out;
    for (size_t i = 0; i < utf8.size();) out += static_cast<char32_t>(tk_next_utf8(utf8, i));
    return out;
}
std::string utf8(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) tk_append_utf8(out, c);
    return out;
}

// `visual` (left to right as printed) in logical order.
std::string logical(const std::string& visual) {
    const std::u32string v = u32(visual);
    std::u32string out;
    for (size_t k : logical_from_visual(rtl_paragraph_levels(v))) out += v[k];
    return utf8(out);
}

struct bidi_case {
    const char* what;
    const char* visual;
    const char* logical;
};

TEST(BidiOrder, LinesAsPrintedReadInLogicalOrder) {
    const bidi_case cases[] = {
        {"Hebrew word", "םולש", "שלום"},
        {"Arabic words", "ملاع ابحرم", "مرحبا عالم"},
        {"full stop at the line's left end", ".םלוע ,םולש", "שלום, עולם."},
        {"number inside the run keeps its digits", "2024 הנש", "שנה 2024"},
        {"number with separators", "ךס 1,000.50 ןאכ", "כאן 1,000.50 סך"},
        {"percent sign goes with its number", "15% לש", "של 15%"},
        {"Arabic-Indic digits", "٢٠٢٤ ماع", "عام ٢٠٢٤"},
        {"Latin words keep their order", "PDF file ץבוק", "קובץ PDF file"},
        {"question mark and colon", "?ןכ :ולע", "עלו: כן?"},
    };
    for (const bidi_case& c : cases) EXPECT_EQ(logical(c.visual), c.logical) << c.what;
}

TEST(BidiOrder, LettersOfRightToLeftScriptsOnly) {
    for (char32_t c : {U'\u05D0', U'\u0627', U'\u0710', U'\u0780', U'\u07CA', U'\uFEF5', U'\uFB2A'})
        EXPECT_TRUE(is_rtl_letter(c)) << std::hex << static_cast<unsigned>(c);
    for (char32_t c : {U'a', U'1', U'\u0661', U'\u060C', U' ', U'\u0915', U'\uE000'})
        EXPECT_FALSE(is_rtl_letter(c)) << std::hex << static_cast<unsigned>(c);
}

// A part's spans as modelled (visual order, each span's text starting with
// the space before it), written back in logical order.
row_span span(const std::string& text, std::optional<double> run = std::nullopt) {
    row_span s;
    for (char32_t c : u32(text)) s.text.push_back({c});
    s.run_spacing = run;
    return s;
}

std::vector<std::string> texts(const row_part& part) {
    std::vector<std::string> out;
    for (const row_span& s : part.spans) {
        std::u32string t;
        for (const row_glyph& g : s.text) t += g.ch;
        out.push_back(utf8(t));
    }
    return out;
}

TEST(BidiOrder, PartSpansGoInLogicalOrderWithTheirSpacesAndRuns) {
    row_part part;
    part.word_spacing = -0.5;
    part.spans = {span(".םלוע"), span(" ,םולש", 1.5)};
    ASSERT_TRUE(put_in_logical_order(part));
    EXPECT_EQ(texts(part), (std::vector<std::string>{"שלום, ", "עולם."}));
    // The space keeps the word-spacing of the run it was planned in; the
    // part's own spacing comes back as a run where its words follow.
    ASSERT_TRUE(part.spans[0].run_spacing);
    EXPECT_DOUBLE_EQ(*part.spans[0].run_spacing, 1.5);
    ASSERT_TRUE(part.spans[1].run_spacing);
    EXPECT_DOUBLE_EQ(*part.spans[1].run_spacing, -0.5);
    for (const row_span& s : part.spans) EXPECT_TRUE(s.opens);
}

TEST(BidiOrder, ASpanIsCutWhereANumberStartsInsideIt) {
    row_part part;
    part.spans = {span("15 ב"), span(" שיש")};
    part.spans[0].style.size = 12;  // the word's own style goes with each piece
    ASSERT_TRUE(put_in_logical_order(part));
    EXPECT_EQ(texts(part), (std::vector<std::string>{"שיש ", "ב ", "15"}));
    EXPECT_EQ(part.spans[0].style.size, 0);
    EXPECT_EQ(part.spans[1].style.size, 12);
    EXPECT_EQ(part.spans[2].style.size, 12);
}

// The PDF drew the bracket glyphs already mirrored, and each maps to the
// glyph printed for it: the browser must not mirror them again.
TEST(BidiOrder, BracketsInRightToLeftTextAreIsolatedFromMirroring) {
    row_part part;
    part.spans = {span(")םולש(")};
    ASSERT_TRUE(put_in_logical_order(part));
    EXPECT_EQ(texts(part), (std::vector<std::string>{"(שלום)"}));
    std::string isolated;
    for (const row_glyph& g : part.spans[0].text) isolated += g.isolated ? '^' : '.';
    EXPECT_EQ(isolated, "^....^");
}

TEST(BidiOrder, LeftToRightPartsAndListItemsStayAsModelled) {
    row_part latin;
    latin.spans = {span("Hello"), span(" world")};
    EXPECT_FALSE(put_in_logical_order(latin));
    EXPECT_EQ(texts(latin), (std::vector<std::string>{"Hello", " world"}));
    row_part list;
    list.spans = {span("םולש")};
    list.spans[0].list_item = true;
    EXPECT_FALSE(put_in_logical_order(list));
    EXPECT_EQ(texts(list), (std::vector<std::string>{"םולש"}));
}

struct cluster_case {
    const char* what;
    char32_t prev, c;
    bool continues;
};

TEST(ScriptClusters, MarksAndConjunctsBelongToTheLetterBefore) {
    const cluster_case cases[] = {
        {"Devanagari vowel sign i", U'\u0924', U'\u093F', true},
        {"Devanagari virama", U'\u0915', U'\u094D', true},
        {"consonant after a virama (conjunct)", U'\u094D', U'\u0937', true},
        {"anusvara", U'\u092A', U'\u0902', true},
        {"two consonants", U'\u0915', U'\u0937', false},
        {"space after a virama", U'\u094D', U' ', false},
        {"Bengali vowel sign", U'\u0995', U'\u09BF', true},
        {"Thai tone mark", U'\u0E19', U'\u0E49', true},
        {"Thai sara am is a letter", U'\u0E19', U'\u0E33', false},
        {"Thai vowel above", U'\u0E01', U'\u0E31', true},
        {"Khmer coeng and subscript", U'\u17D2', U'\u1780', true},
        {"Myanmar vowel sign", U'\u1000', U'\u102C', true},
        {"Tibetan subjoined letter", U'\u0F40', U'\u0F90', true},
        {"Arabic fatha", U'\u0628', U'\u064E', true},
        {"Hebrew qamats", U'\u05D1', U'\u05B8', true},
        {"Latin combining acute", U'e', U'\u0301', true},
        {"zero width joiner", U'\u0915', U'\u200D', true},
        {"Latin letters", U'a', U'b', false},
    };
    for (const cluster_case& c : cases) EXPECT_EQ(continues_cluster(c.prev, c.c), c.continues) << c.what;
}

}  // namespace
