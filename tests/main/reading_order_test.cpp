// The order of a page file's text: a browser copies, finds and reads aloud
// the text in the order the rows stand in the file, so a two-column page
// with numbered lines must hold its rows a column at a time, the line numbers
// apart from the text beside them, in the order pdftotext reads the page;
// --row_order=page gives the rows top to bottom across the page back, and
// either order writes the very same rows.
#include <algorithm>
#include <array>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "html_text.h"
#include "mini_pdf.h"
#include "needs.h"
#include "run_program.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

const char* const kPdfToText = "/usr/bin/pdftotext";  // the reference reading order

std::vector<std::string> words_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Share of `printed`'s words that `shown` has in the same order (their
// longest common subsequence over the printed count).
double in_order(const std::vector<std::string>& printed, const std::vector<std::string>& shown) {
    if (printed.empty()) return 1;
    std::vector<size_t> row(shown.size() + 1, 0), next(shown.size() + 1, 0);
    for (const std::string& p : printed) {
        for (size_t j = 0; j < shown.size(); ++j)
            next[j + 1] = p == shown[j] ? row[j] + 1 : std::max(next[j], row[j + 1]);
        std::swap(row, next);
    }
    return static_cast<double>(row.back()) / static_cast<double>(printed.size());
}

// A heading across the page, two columns of 12 numbered lines each (the
// numbers in the left margin, 3 em from the text; the right column at
// `right`) and a footer. Every word of the columns is unique, so their order
// shows.
std::string two_column_page(int right = 320) {
    std::string c = "BT /F1 14 Tf 72 740 Td (A heading across both columns) Tj ET\n";
    for (int line = 0; line < 12; ++line) {
        const int y = 700 - 14 * line;
        const std::string n = std::to_string(line + 1);
        c += "BT /F1 10 Tf 50 " + std::to_string(y) + " Td (" + n + ") Tj ET\n";
        c += "BT /F1 10 Tf 80 " + std::to_string(y) + " Td (left" + n + "a left" + n + "b left" + n +
             "c left" + n + "d) Tj ET\n";
        c += "BT /F1 10 Tf " + std::to_string(right) + " " + std::to_string(y) + " Td (right" + n + "a right" + n +
             "b right" + n + "c right" + n + "d) Tj ET\n";
    }
    c += "BT /F1 9 Tf 280 60 Td (footer 7) Tj ET\n";
    return c;
}

struct converted {
    std::string html;
    std::vector<std::string> printed;
};

converted convert(const test_support::temp_folder& dir, const std::string& order_switch,
                  int right = 320) {
    MiniPdf pdf;
    const int font = pdf.add_standard_font("Times-Roman");
    pdf.add_page(two_column_page(right), "/Font << /F1 " + std::to_string(font) + " 0 R >>");
    const std::string path = dir.file("columns.pdf");
    pdf.write(path);
    const fs::path out = dir / ("out" + order_switch);
    std::vector<std::string> args = {"--src=" + path, "--dest=" + out.string()};
    if (!order_switch.empty()) args.push_back(order_switch);
    const program_result r = run_program(HALVANE_BIN, args, dir.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const program_result text = run_program(kPdfToText, {path, "-"}, dir.path());
    EXPECT_EQ(text.status, 0) << text.err;
    return {test_support::read_file(out / "page_001.html"), words_of(text.out)};
}

std::vector<std::string> sorted_lines(const std::string& s) {
    std::vector<std::string> lines;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    std::sort(lines.begin(), lines.end());
    return lines;
}

}  // namespace

TEST(reading_order, two_columns_with_line_numbers_read_a_column_at_a_time) {
    if (!fs::exists(kPdfToText)) SKIP_FOR_MISSING("poppler-utils missing");
    test_support::temp_folder dir("halvane_reading");
    const converted reading = convert(dir, "");
    const converted page = convert(dir, "--row_order=page");
    ASSERT_FALSE(reading.printed.empty());
    const std::string text = test_support::page_text(reading.html);
    EXPECT_EQ(in_order(reading.printed, words_of(text)), 1.0) << text;
    // A column's lines follow each other; no line number breaks into them.
    EXPECT_NE(text.find("left1d left2a"), std::string::npos) << text;
    EXPECT_NE(text.find("right11d right12a"), std::string::npos) << text;

    // Layout order runs across the columns, and both orders write the very
    // same rows (places and styles), only in another order.
    EXPECT_LT(in_order(page.printed, words_of(test_support::page_text(page.html))), 0.8);
    EXPECT_NE(reading.html, page.html);
    EXPECT_EQ(sorted_lines(reading.html), sorted_lines(page.html));
}

TEST(reading_order, columns_set_close_together_are_cut_apart_and_read_a_column_at_a_time) {
    if (!fs::exists(kPdfToText)) SKIP_FOR_MISSING("poppler-utils missing");
    test_support::temp_folder dir("halvane_reading_close");
    // The longest left lines end about 7 points (0.7 em) before the right
    // column: line building joins those rows across the gutter, and only
    // the reading order cuts them.
    const converted reading = convert(dir, "", 207);
    const converted page = convert(dir, "--row_order=page", 207);
    const std::string text = test_support::page_text(reading.html);
    EXPECT_EQ(in_order(reading.printed, words_of(text)), 1.0) << text;
    EXPECT_NE(text.find("left12d"), std::string::npos) << text;
    EXPECT_EQ(text.find("left12d right12a"), std::string::npos) << text;
    const std::string joined = test_support::page_text(page.html);
    EXPECT_NE(joined.find("left12d right12a"), std::string::npos) << joined;
}

namespace {

// A tagged page: two columns of four lines each, their lines interleaved in
// the content stream (left 1, right 1, left 2, ...), every line marked
// content of its own id (left i: i, right i: 4 + i) and a page number
// marked as an artifact. The structure tree puts the right column first,
// as an author may (a summary set beside the text it sums up), so its
// order shows against Poppler's, which reads the left column first.
enum class tagging { none, whole, right_column_only };

std::string tagged_columns_page() {
    std::string c;
    for (int line = 0; line < 4; ++line) {
        const int y = 700 - 14 * line;
        const std::string n = std::to_string(line + 1);
        c += "/P << /MCID " + std::to_string(line) + " >> BDC BT /F1 10 Tf 72 " + std::to_string(y) +
             " Td (left" + n + "a left" + n + "b left" + n + "c) Tj ET EMC\n";
        c += "/P << /MCID " + std::to_string(4 + line) + " >> BDC BT /F1 10 Tf 320 " +
             std::to_string(y) + " Td (right" + n + "a right" + n + "b right" + n + "c) Tj ET EMC\n";
    }
    c += "/Artifact BMC BT /F1 9 Tf 300 60 Td (page 7) Tj ET EMC\n";
    return c;
}

std::string convert_tagged(const test_support::temp_folder& dir, tagging tags) {
    MiniPdf pdf;
    const int font = pdf.add_standard_font("Times-Roman");  // 1
    if (tags != tagging::none) {
        // 2 root, 3 document, 4 right section, 5 left section; the page is 6.
        const std::string page = "6 0 R";
        const bool whole = tags == tagging::whole;
        pdf.add_object(std::string("<< /Type /StructTreeRoot /K [3 0 R] /ParentTree << /Nums [0 [") +
                       (whole ? "5 0 R 5 0 R 5 0 R 5 0 R " : "null null null null ") +
                       "4 0 R 4 0 R 4 0 R 4 0 R]] >> >>");
        pdf.add_object(std::string("<< /Type /StructElem /S /Document /P 2 0 R /K [4 0 R") +
                       (whole ? " 5 0 R" : "") + "] >>");
        pdf.add_object("<< /Type /StructElem /S /Sect /P 3 0 R /Pg " + page + " /K [4 5 6 7] >>");
        pdf.add_object("<< /Type /StructElem /S /Sect /P 3 0 R /Pg " + page + " /K [0 1 2 3] >>");
        pdf.catalog_extra = "/StructTreeRoot 2 0 R /MarkInfo << /Marked true >>";
    }
    MiniPdf::Page& page =
        pdf.add_page(tagged_columns_page(), "/Font << /F1 " + std::to_string(font) + " 0 R >>");
    page.extra = "/StructParents 0";
    const std::string path = dir.file("tagged.pdf");
    pdf.write(path);
    const fs::path out = dir / ("out" + std::to_string(static_cast<int>(tags)));
    const program_result r =
        run_program(HALVANE_BIN, {"--src=" + path, "--dest=" + out.string()}, dir.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return test_support::page_text(test_support::read_file(out / "page_001.html"));
}

std::vector<std::string> column_words(const char* side) {
    std::vector<std::string> words;
    for (int line = 1; line <= 4; ++line)
        for (const char* w : {"a", "b", "c"}) words.push_back(side + std::to_string(line) + w);
    return words;
}

}  // namespace

TEST(reading_order, a_structure_tree_covering_the_page_gives_the_authors_order) {
    test_support::temp_folder dir("halvane_tagged");
    std::vector<std::string> right_first = column_words("right"), left_first = column_words("left");
    const std::vector<std::string> left = left_first, right = right_first;
    right_first.insert(right_first.end(), left.begin(), left.end());
    left_first.insert(left_first.end(), right.begin(), right.end());
    // The page number, an artifact Poppler reads last, ends the page either way.
    for (auto* order : {&right_first, &left_first}) order->insert(order->end(), {"page", "7"});
    const struct {
        tagging tags;
        const std::vector<std::string>& expected;
    } cases[] = {
        {tagging::whole, right_first},
        // Untagged, or a tree that leaves the left column out: Poppler's order.
        {tagging::none, left_first},
        {tagging::right_column_only, left_first},
    };
    for (const auto& c : cases) {
        const std::string text = convert_tagged(dir, c.tags);
        SCOPED_TRACE(static_cast<int>(c.tags));
        const std::vector<std::string> words = words_of(text);
        EXPECT_EQ(in_order(c.expected, words), 1.0) << text;
    }
}

namespace {

// The first page file of `path` converted in reading order and with
// --row_order=page.
std::array<std::string, 2> page_in_both_orders(const test_support::temp_folder& dir,
                                               const std::string& path) {
    std::array<std::string, 2> html;
    const char* order[2] = {"", "--row_order=page"};
    for (int k = 0; k < 2; ++k) {
        const fs::path out = dir / ("out" + std::to_string(k));
        std::vector<std::string> args = {"--src=" + path, "--dest=" + out.string()};
        if (*order[k]) args.push_back(order[k]);
        const program_result r = run_program(HALVANE_BIN, args, dir.path());
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        html[static_cast<size_t>(k)] = test_support::read_file(out / "page_001.html");
    }
    return html;
}

}  // namespace

TEST(reading_order, a_page_of_thousands_of_scattered_rows_keeps_layout_order) {
    // Poppler's analysis orders blocks pairwise: a page of more than 2,000
    // rows, most of them a word of its own, would cost seconds. Such a page
    // is written in layout order, as --row_order=page writes it, even where
    // part of it (the two columns on top) would read otherwise.
    test_support::temp_folder dir("halvane_scattered");
    std::string c = "q 1 0 0 1 0 3500 cm\n" + two_column_page() + "Q\nBT /F1 1 Tf\n";
    for (int i = 0; i < 2000; ++i)
        c += "1 0 0 1 " + std::to_string(40 + (i * 37) % 500) + " " +
             std::to_string(4000 - 2 * i) + " Tm (w" + std::to_string(i) + ") Tj\n";
    c += "ET\n";
    MiniPdf pdf;
    const int font = pdf.add_standard_font("Times-Roman");
    auto& page = pdf.add_page(c, "/Font << /F1 " + std::to_string(font) + " 0 R >>");
    page.height = 4300;
    const std::string path = dir.file("scattered.pdf");
    pdf.write(path);
    const std::array<std::string, 2> html = page_in_both_orders(dir, path);
    size_t divs = 0;
    for (size_t at = 0; (at = html[0].find("<div class=\"pos\"", at)) != std::string::npos; ++at)
        ++divs;
    EXPECT_GT(divs, size_t(2000));  // the scattered words each a row of their own
    EXPECT_EQ(html[0], html[1]);
}

TEST(reading_order, a_page_of_more_words_than_rows_worth_ordering_still_reads_in_order) {
    // 2,100 words in 100 rows: too many words to be sure the rows stay few
    // (the page is analysed on the page's own thread, after line building
    // counted them), few enough rows to be worth an order.
    if (!fs::exists(kPdfToText)) SKIP_FOR_MISSING("poppler-utils missing");
    test_support::temp_folder dir("halvane_wordy");
    std::string c;
    for (int line = 0; line < 50; ++line)
        for (const char* side : {"L", "R"}) {
            c += std::string("BT /F1 3 Tf ") + (*side == 'L' ? "40 " : "320 ") +
                 std::to_string(700 - 4 * line) + " Td (";
            for (int w = 0; w < 21; ++w)
                c += (w ? " " : "") + std::string(side) + std::to_string(line) + "w" +
                     std::to_string(w);
            c += ") Tj ET\n";
        }
    MiniPdf pdf;
    const int font = pdf.add_standard_font("Courier");
    pdf.add_page(c, "/Font << /F1 " + std::to_string(font) + " 0 R >>");
    const std::string path = dir.file("wordy.pdf");
    pdf.write(path);
    const std::array<std::string, 2> html = page_in_both_orders(dir, path);
    const std::string text[2] = {test_support::page_text(html[0]), test_support::page_text(html[1])};
    const program_result printed = run_program(kPdfToText, {path, "-"}, dir.path());
    ASSERT_EQ(printed.status, 0) << printed.err;
    const std::vector<std::string> want = words_of(printed.out);
    ASSERT_GT(want.size(), size_t(2000));
    EXPECT_EQ(in_order(want, words_of(text[0])), 1.0);
    EXPECT_LT(in_order(want, words_of(text[1])), 0.8);  // layout order runs across
}

namespace {

// Two columns of six lines from `top` down under a heading, every word
// beginning with `page` so each page's words are its own. With
// `actual_text` each line of the left column is drawn inside an
// /ActualText span giving its very text.
std::string lettered_columns(const std::string& page, int top, bool actual_text) {
    std::string c = "BT /F1 14 Tf 72 740 Td (" + page + "heading) Tj ET\n";
    for (int line = 0; line < 6; ++line) {
        const std::string y = std::to_string(top - 14 * line), n = std::to_string(line + 1);
        const std::string left = page + "left" + n + "a " + page + "left" + n + "b " + page +
                                 "left" + n + "c";
        const std::string shown = "BT /F1 10 Tf 80 " + y + " Td (" + left + ") Tj ET";
        c += actual_text ? "/Span << /ActualText (" + left + ") >> BDC " + shown + " EMC\n"
                         : shown + "\n";
        c += "BT /F1 10 Tf 320 " + y + " Td (" + page + "right" + n + "a " + page + "right" + n +
             "b " + page + "right" + n + "c) Tj ET\n";
    }
    return c;
}

}  // namespace

TEST(reading_order, every_page_of_a_document_reads_in_its_own_order) {
    // One text analysis serves every page in turn: each page must get its
    // own order (its columns stand lower than
    // the page's before, so another page's order would meet none of its
    // words), also after a page too scattered to be ordered, and text in
    // /ActualText spans after it (on pages 3 and 4) must still reach the
    // analysis.
    if (!fs::exists(kPdfToText)) SKIP_FOR_MISSING("poppler-utils missing");
    test_support::temp_folder dir("halvane_reading_pages");
    MiniPdf pdf;
    const int font = pdf.add_standard_font("Times-Roman");
    const std::string resources = "/Font << /F1 " + std::to_string(font) + " 0 R >>";
    pdf.add_page(lettered_columns("p", 700, false), resources);
    std::string scattered = "BT /F1 1 Tf\n";
    for (int i = 0; i < 2100; ++i)
        scattered += "1 0 0 1 " + std::to_string(40 + (i * 37) % 500) + " " +
                     std::to_string(780 - (i % 390) * 2) + " Tm (s" + std::to_string(i) + ") Tj\n";
    pdf.add_page(scattered + "ET\n", resources);
    pdf.add_page(lettered_columns("q", 600, true), resources);
    pdf.add_page(lettered_columns("r", 500, true), resources);
    const std::string path = dir.file("pages.pdf");
    pdf.write(path);
    const fs::path out = dir / "out";
    const program_result r =
        run_program(HALVANE_BIN, {"--src=" + path, "--dest=" + out.string()}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (int page : {1, 3, 4}) {
        SCOPED_TRACE(page);
        const std::string n = std::to_string(page);
        const program_result printed =
            run_program(kPdfToText, {"-f", n, "-l", n, path, "-"}, dir.path());
        ASSERT_EQ(printed.status, 0) << printed.err;
        char name[32];
        std::snprintf(name, sizeof name, "page_%03d.html", page);
        const std::string text = test_support::page_text(test_support::read_file(out / name));
        ASSERT_FALSE(words_of(printed.out).empty());
        EXPECT_EQ(in_order(words_of(printed.out), words_of(text)), 1.0) << text;
    }
}
