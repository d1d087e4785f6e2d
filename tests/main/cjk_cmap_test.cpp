// Japanese text in a Type 0 font with a predefined CMap (UniJIS-UCS2-H) and a
// font that is not embedded: Poppler needs the CMaps of poppler-data to read
// it, and without them the text is lost.
#include <gtest/gtest.h>

#include <string>

#include "run_program.h"
#include "test_files.h"
#include "test_pdfs.h"

TEST(cjk, PredefinedCMapKeepsItsText) {
    temp_folder tmp;
    MiniPdf pdf;
    const int desc = pdf.add_object(
        "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /KozMinPro-Regular "
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 4 >> "
        "/FontDescriptor << /Type /FontDescriptor /FontName /KozMinPro-Regular /Flags 6 "
        "/FontBBox [-195 -272 1110 1075] /ItalicAngle 0 /Ascent 880 /Descent -120 "
        "/CapHeight 740 /StemV 58 >> /DW 1000 >>");
    const int font = pdf.add_object(
        "<< /Type /Font /Subtype /Type0 /BaseFont /KozMinPro-Regular-UniJIS-UCS2-H "
        "/Encoding /UniJIS-UCS2-H /DescendantFonts [" +
        std::to_string(desc) + " 0 R] >>");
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
