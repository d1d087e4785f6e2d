// Japanese text in a Type 0 font with a predefined CMap (UniJIS-UCS2-H, or
// -V for vertical writing) and a font that is not embedded: Poppler needs
// the CMaps of poppler-data to read it, and without them the text is lost.
#include <gtest/gtest.h>

#include <string>

#include "run_program.h"
#include "test_files.h"
#include "test_pdfs.h"

namespace {

// Kozuka Mincho, not embedded, through the predefined CMap `cmap`;
// returns the Type 0 font's object number.
int kozmin_font(MiniPdf& pdf, const std::string& cmap) {
    const int desc = pdf.add_object(
        "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /KozMinPro-Regular "
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 4 >> "
        "/FontDescriptor << /Type /FontDescriptor /FontName /KozMinPro-Regular /Flags 6 "
        "/FontBBox [-195 -272 1110 1075] /ItalicAngle 0 /Ascent 880 /Descent -120 "
        "/CapHeight 740 /StemV 58 >> /DW 1000 >>");
    return pdf.add_object("<< /Type /Font /Subtype /Type0 /BaseFont /KozMinPro-Regular-" + cmap +
                          " /Encoding /" + cmap + " /DescendantFonts [" + std::to_string(desc) +
                          " 0 R] >>");
}

}  // namespace

TEST(cjk, PredefinedCMapKeepsItsText) {
    temp_folder tmp;
    MiniPdf pdf;
    const int font = kozmin_font(pdf, "UniJIS-UCS2-H");
    // UCS-2 codes: 日本語のテキスト
    pdf.add_page("BT /F1 24 Tf 72 700 Td <65E5672C8A9E306E30C630AD30B930C8> Tj ET",
                 "/Font << /F1 " + std::to_string(font) + " 0 R >>");
    pdf.write(tmp / "ja.pdf");

    const program_result r = run_program(HALVANE_BIN, {"--src=ja.pdf", "--dest=out"}, tmp.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string html = test_support::read_file(tmp / "out" / "page_001.html");
    // The page carries the characters, as UTF-8 or as character references.
    const std::string nihon_utf8 = "\xE6\x97\xA5\xE6\x9C\xAC";
    const bool has_text = html.find(nihon_utf8) != std::string::npos ||
                          html.find("&#26085;&#26412;") != std::string::npos ||
                          html.find("&#x65E5;&#x672C;") != std::string::npos;
    EXPECT_TRUE(has_text) << "no 日本 in the page:\n" << html;
}

// Columns in vertical writing mode: the page picture draws their glyphs, and
// the page keeps their text as transparent columns where they stand, the
// right one first, as they are read; --screen_fonts keeps the picture only.
TEST(cjk, VerticalColumnsAreTransparentTextWherePrinted) {
    temp_folder tmp;
    MiniPdf pdf;
    const int font = kozmin_font(pdf, "UniJIS-UCS2-V");
    const int heading = pdf.add_standard_font("Helvetica");
    // UCS-2 codes: 縦書き at x 400, 日本語 at x 340, both from y 700.
    pdf.add_page("BT /F2 18 Tf 72 740 Td (Heading) Tj ET "
                 "BT /F1 24 Tf 1 0 0 1 400 700 Tm <7E2666F8304D> Tj ET "
                 "BT /F1 24 Tf 1 0 0 1 340 700 Tm <65E5672C8A9E> Tj ET",
                 "/Font << /F1 " + std::to_string(font) + " 0 R /F2 " + std::to_string(heading) +
                     " 0 R >>");
    pdf.write(tmp / "v.pdf");

    program_result r = run_program(HALVANE_BIN, {"--src=v.pdf", "--dest=out"}, tmp.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string html = test_support::read_file(tmp / "out" / "page_001.html");
    const std::string right = "&#32294;&#26360;&#12365;", left = "&#26085;&#26412;&#35486;";
    const size_t h = html.find("Heading"), a = html.find(right), b = html.find(left);
    ASSERT_NE(a, std::string::npos) << html;
    ASSERT_NE(b, std::string::npos) << html;
    EXPECT_LT(h, a);
    EXPECT_LT(a, b) << "columns are read right to left";
    // The right column: centred on x 400 pt, from y 700 pt, its glyphs 24
    // points (shown at 0.95 of 33.33 pixels), three ems long as printed.
    const size_t div = html.rfind("<div", a);
    EXPECT_EQ(html.substr(div, a - div),
              "<div class=\"pos\" id=\"_539:127\" style=\"top:127.78px;left:539.72px;"
              "writing-mode:vertical-rl;line-height:0;text-orientation:upright\">\n"
              "<span id=\"_31.7\" style=\" font-family:Times New Roman; font-size:31.67px; "
              "color:transparent; letter-spacing:0.053em; line-height:1\">\n");
    // The document search finds them.
    const std::string search = test_support::read_file(tmp / "out" / "search.js");
    EXPECT_NE(search.find("Heading \xE7\xB8\xA6\xE6\x9B\xB8\xE3\x81\x8D "
                          "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"),
              std::string::npos)
        << search;

    r = run_program(HALVANE_BIN, {"--src=v.pdf", "--dest=screen", "--screen_fonts"}, tmp.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string screen = test_support::read_file(tmp / "screen" / "page_001.html");
    EXPECT_EQ(screen.find("&#32294;"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("writing-mode"), std::string::npos) << screen;
}
