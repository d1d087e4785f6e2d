// Text reads as printed, through the real program: characters beyond 16 bits
// (from a glyph's mapping or from marked-content ActualText), spaces only
// where the page shows a gap, and raised footnote marks written as <sup>.
// One generated PDF holds one case per page; each case checks its page's text
// with the tags removed and the entities decoded.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "html_text.h"
#include "mini_pdf.h"
#include "run_program.h"
#include "test_files.h"

namespace fs = std::filesystem;
using namespace test_support;

namespace {

struct printed_case {
    const char* name;
    const char* content;  // the page's content stream
    const char* text;     // page_text of the page file (UTF-8)
    const char* tags;     // when set, a regular expression the page's HTML must contain
};

// Fonts: F1 Helvetica, F2 Helvetica-Oblique, F3 Courier, F4 Helvetica whose
// codes 1 and 2 map to MATHEMATICAL ITALIC SMALL A and the flag of Indonesia
// (two regional indicators from one glyph).
const printed_case kCases[] = {
    {"FlagPairFromOneGlyph", "BT /F1 12 Tf 72 700 Td (Flag ) Tj /F4 12 Tf <02> Tj ET",
     "Flag \U0001F1EE\U0001F1E9", "&#127470;&#127465;"},
    {"FlagFromActualText",
     "BT /F1 12 Tf 72 700 Td (Germany ) Tj "
     "/Span << /ActualText <FEFFD83CDDE9D83CDDEA> >> BDC (K) Tj EMC ( Austria) Tj ET",
     "Germany \U0001F1E9\U0001F1EA Austria", nullptr},
    {"MathItalicLetter", "BT /F1 12 Tf 72 700 Td (let ) Tj /F4 12 Tf <01> Tj /F1 12 Tf ( be) Tj ET",
     "let \U0001D44E be", "&#119886;"},
    {"ItalicMiddleTouching",
     "BT /F1 12 Tf 72 700 Td (better than *) Tj /F2 12 Tf (right) Tj /F1 12 Tf (* now.) Tj ET",
     "better than *right* now.", "\\*<span style=\"font-style:italic\">right</span>\\*"},
    {"KernedCommaAfterCode",
     "BT /F3 12 Tf 72 700 Td (magic) Tj /F1 12 Tf [40 (, subclasses)] TJ ET", "magic, subclasses",
     nullptr},
    {"NarrowRealSpace", "BT /F1 12 Tf 72 700 Td [(narrow) -200 (space)] TJ ET", "narrow space",
     nullptr},
    {"FootnoteLineStartsRaised",
     "BT /F1 7 Tf 72 604 Td (1) Tj ET BT /F1 12 Tf 77 600 Td (2021 estimate) Tj ET",
     "1 2021 estimate",
     // The row's base style is the text's, not the mark's: the outer span
     // is larger than the mark's own.
     "<span id=\"_(1[5-9]|2[0-9])\\.[0-9]\"[^>]*>\\s*<span id=\"_([5-9]|1[0-2])\\.[0-9]\"[^>]*>"
     "<sup style=\"font-size:100%[^\"]*\">1</sup></span> 2021 estimate"},
    {"RaisedDigitAfterNumber",
     "BT /F1 12 Tf 72 700 Td (Population 273.879.750) Tj /F1 7 Tf 4 Ts (1) Tj ET",
     "Population 273.879.7501",
     // Raised 4 points at 7: 5.56 of 9.7 pixels.
     "273\\.879\\.750<span[^>]*><sup style=\"font-size:100%;vertical-align:baseline;"
     "position:relative;top:-0\\.57[0-9]em\">1</sup></span>"},
    // An index and an exponent set by moving the text matrix, as TeX sets
    // them: smaller glyphs whose boxes stay inside the row's, so line
    // building takes them as ordinary words of the row. Lowered 2 points at
    // 10: 2.78 of 13.9 pixels.
    {"IndexSetByTextMatrix",
     "BT /F1 12 Tf 1 0 0 1 72 700 Tm (Let U) Tj /F1 10 Tf 1 0 0 1 100.68 698 Tm (1) Tj "
     "/F1 12 Tf 1 0 0 1 106.24 700 Tm ( be) Tj ET",
     "Let U1 be",
     "U<span[^>]*><sub style=\"font-size:100%;vertical-align:baseline;position:relative;"
     "top:0\\.(199|200)em\">1</sub></span> be"},
    {"ExponentSetByTextMatrix",
     "BT /F1 12 Tf 1 0 0 1 72 700 Tm (area x) Tj /F1 10 Tf 1 0 0 1 105.35 703 Tm (n) Tj "
     "/F1 12 Tf 1 0 0 1 110.91 700 Tm ( here) Tj ET",
     "area xn here", "x<span[^>]*><sup style=\"[^\"]*top:-0\\.(299|300)em\">n</sup></span> here"},
    // Words on the row's baseline get no tags, also where their size differs.
    {"SmallerWordOnTheBaseline",
     "BT /F1 12 Tf 72 700 Td (plain ) Tj /F1 10 Tf (small) Tj /F1 12 Tf ( text) Tj ET",
     "plain small text",
     // Its own size, no sub or sup; the next word may start a run of its own.
     "plain<span id=\"_13\\.9\" style=\" font-size:13\\.89px\"> small</span>"
     "( |<span style=\"word-spacing:[-0-9.]+px\"> )text"},
    // Accents drawn as glyphs of their own over the letter (TeX's \\accent):
    // the page reads the composed letters. F5 is Times with TeX's codes for
    // the dotless i (16), the acute (19) and the diaeresis (127).
    {"DiaeresisOverDotlessI", "BT /F5 12 Tf 72 700 Td [(na) 27.5 (\\177) 305.5 (\\020ve)] TJ ET",
     "na\u00efve", "na&#239;ve"},
    {"AcuteAfterItsLetter", "BT /F5 12 Tf 72 700 Td [(cafe) 388.5 (\\023)] TJ ( noir) Tj ET",
     "caf\u00e9 noir", "caf&#233;"},
    {"AcuteOverCapital", "BT /F5 12 Tf 72 700 Td [-139 (\\023) 472 (Etude)] TJ ET", "\u00c9tude",
     nullptr},
    // Over a capital the accent is raised: a string of its own.
    {"RaisedAccentOverCapital",
     "BT /F5 12 Tf 1 0 0 1 74.334 702.5 Tm (\\177) Tj 1 0 0 1 72 700 Tm (Otto) Tj ET", "\u00d6tto",
     nullptr},
    // An accent beside its letter, not over it, stays as it is.
    {"AccentBesideALetter", "BT /F5 12 Tf 72 700 Td (e\\023) Tj ET", "e\u00b4", nullptr},
};

void PrintTo(const printed_case& c, std::ostream* os) { *os << c.name; }

class PrintedText : public ::testing::TestWithParam<printed_case> {
protected:
    // Converts the one PDF with every case once for the whole suite.
    static void SetUpTestSuite() {
        dir_ = make_temp_dir("printed_text");
        MiniPdf pdf;
        const int f1 = pdf.add_standard_font("Helvetica");
        const int f2 = pdf.add_standard_font("Helvetica-Oblique");
        const int f3 = pdf.add_standard_font("Courier");
        const int cmap =
            pdf.add_stream("",
                           "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                           "/CMapName /Test-UCS def /CMapType 2 def\n"
                           "1 begincodespacerange <00> <FF> endcodespacerange\n"
                           "2 beginbfchar\n<01> <D835DC4E>\n<02> <D83CDDEED83CDDE9>\nendbfchar\n"
                           "endcmap CMapName currentdict /CMap defineresource pop end end");
        const int f4 = pdf.add_object(
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 1 /LastChar 2 "
            "/Widths [500 1000] /ToUnicode " +
            std::to_string(cmap) + " 0 R >>");
        const int f5 = pdf.add_object(
            "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding << /Type /Encoding "
            "/BaseEncoding /WinAnsiEncoding /Differences [16 /dotlessi 19 /acute 127 /dieresis] "
            ">> >>");
        const std::string fonts = "/Font << /F1 " + std::to_string(f1) + " 0 R /F2 " +
                                  std::to_string(f2) + " 0 R /F3 " + std::to_string(f3) +
                                  " 0 R /F4 " + std::to_string(f4) + " 0 R /F5 " +
                                  std::to_string(f5) + " 0 R >>";
        for (const printed_case& c : kCases) pdf.add_page(c.content, fonts);
        pdf.write((dir_ / "cases.pdf").string());
        // Its standard fonts show in web fonts made from their substitutes,
        // and with --screen_fonts in screen fonts; both read as printed.
        for (const char* mode : {"html", "screen"}) {
            std::string out;
            status_ = run_halvane("--src='" + (dir_ / "cases.pdf").string() + "' --dest='" +
                                      (dir_ / mode).string() + "'" +
                                      (std::string(mode) == "screen" ? " --screen_fonts" : ""),
                                  out, true);
            output_ += out;
            if (status_ != 0) break;
        }
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // The page file of case number `index` (0-based).
    static std::string page_html(size_t index, const char* mode = "html") {
        char name[32];
        std::snprintf(name, sizeof name, "page_%03zu.html", index + 1);
        return read_file(dir_ / mode / name);
    }

    static fs::path dir_;
    static int status_;
    static std::string output_;
};

fs::path PrintedText::dir_;
int PrintedText::status_ = -1;
std::string PrintedText::output_;

TEST_P(PrintedText, PageReadsAsPrinted) {
    ASSERT_EQ(status_, 0) << output_;
    const printed_case& c = GetParam();
    size_t index = 0;
    while (std::string(kCases[index].name) != c.name) ++index;
    const std::string html = page_html(index);
    ASSERT_FALSE(html.empty()) << "no page file for case " << index;
    EXPECT_EQ(page_text(html), c.text) << html;
    const std::string screen = page_html(index, "screen");
    EXPECT_EQ(page_text(screen), c.text) << screen;
    // A row in web fonts may split into runs of their own word-spacing and
    // name its family in a span; the tags hold in one of the two.
    if (c.tags)
        EXPECT_TRUE(std::regex_search(html, std::regex(c.tags)) ||
                    std::regex_search(screen, std::regex(c.tags)))
            << c.tags << "\n" << html << "\n" << screen;
}

INSTANTIATE_TEST_SUITE_P(Cases, PrintedText, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
