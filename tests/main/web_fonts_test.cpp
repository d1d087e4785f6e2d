// The document's own fonts in the pages: small PDFs embedding each kind of
// font program are converted, and the pages must name a web font face for
// their words, write it once into fonts/ (or inline with --single) in a form
// browsers accept, keep the page's text as it is, and fall back to the screen
// font where a program cannot be used, without failing the conversion.
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../fonts/font_programs.h"
#include "mini_pdf.h"
#include "needs.h"
#include "run_program.h"
#include "test_files.h"
#include "type1_program.h"

using namespace font_programs;
namespace fs = std::filesystem;

namespace {

const char* const descriptor_common =
    "/Flags 32 /FontBBox [-200 -300 1200 1000] /ItalicAngle 0 /Ascent 905 /Descent -212 "
    "/CapHeight 700 /StemV 80";

std::string hex4(unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "%04X", v);
    return b;
}

// A ToUnicode CMap sending each code (of `bytes` bytes) to one character.
std::string to_unicode(const std::vector<std::pair<unsigned, char32_t>>& map, int bytes) {
    std::string s =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /U def "
        "1 begincodespacerange <" +
        std::string(bytes == 1 ? "00" : "0000") + "> <" + (bytes == 1 ? "FF" : "FFFF") +
        "> endcodespacerange\n" + std::to_string(map.size()) + " beginbfchar\n";
    for (const auto& [code, ch] : map) {
        const std::string c = hex4(code);
        s += "<" + (bytes == 1 ? c.substr(2) : c) + "> <" + hex4(static_cast<unsigned>(ch)) + ">\n";
    }
    return s + "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";
}

int add_descriptor(MiniPdf& pdf, const std::string& name, const std::string& key,
                   const std::string& stream_entries, const std::string& program) {
    const int file = pdf.add_stream(stream_entries, program);
    return pdf.add_object("<< /Type /FontDescriptor /FontName /" + name + " " + descriptor_common +
                          " /" + key + " " + std::to_string(file) + " 0 R >>");
}

// Widths a little wider than the program's own, so that a page laid out in
// the program's advances would not match the print.
std::string simple_font(const std::string& subtype, const std::string& name,
                        const std::string& entries, int desc) {
    std::string w = "/FirstChar 32 /LastChar 126 /Widths [";
    for (int c = 32; c <= 126; ++c) w += std::to_string(450 + c) + " ";
    return "<< /Type /Font /Subtype /" + subtype + " /BaseFont /" + name + " " + w + "] " +
           entries + " /FontDescriptor " + std::to_string(desc) + " 0 R >>";
}

// One font, the program as embedded and what the page shows in it.
struct font_fixture {
    int font = 0;
    std::string shown;  // a PDF string operand
};

using font_maker = font_fixture (*)(MiniPdf& pdf);

font_fixture truetype(MiniPdf& pdf) {
    const std::string ttf = test_support::read_file(liberation_sans);
    const int desc = add_descriptor(pdf, "ABCDEF+LiberationSans", "FontFile2",
                                    "/Length1 " + std::to_string(ttf.size()), ttf);
    return {pdf.add_object(simple_font("TrueType", "ABCDEF+LiberationSans",
                                       "/Encoding /WinAnsiEncoding", desc)),
            "(Hag Wax)"};
}

font_fixture type1(MiniPdf& pdf) {
    const std::string program = pfb_to_pdf_form(test_support::read_file(nimbus_sans_pfb));
    const int desc = add_descriptor(pdf, "NimbusSans-Regular", "FontFile",
                                    "/Length1 0 /Length2 0 /Length3 0", program);
    return {pdf.add_object(simple_font("Type1", "NimbusSans-Regular", "", desc)), "(Hag Wax)"};
}

font_fixture type1c(MiniPdf& pdf) {
    const std::string cff = bare_cff(test_support::read_file(nimbus_sans_otf));
    const int desc =
        add_descriptor(pdf, "ABCDEF+NimbusSans-Regular", "FontFile3", "/Subtype /Type1C", cff);
    return {pdf.add_object(simple_font("Type1", "ABCDEF+NimbusSans-Regular",
                                       "/Encoding /WinAnsiEncoding", desc)),
            "(Hag Wax)"};
}

// A composite font over Liberation Sans (program `ttf`), CIDs being glyph
// indices, every glyph 640 wide, its codes read through ToUnicode `uni`.
int cid_liberation(MiniPdf& pdf, const std::string& ttf,
                   const std::vector<std::pair<unsigned, char32_t>>& uni) {
    const int desc = add_descriptor(pdf, "ABCDEF+LiberationSans", "FontFile2",
                                    "/Length1 " + std::to_string(ttf.size()), ttf);
    const int cid = pdf.add_object(
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+LiberationSans "
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 640 "
        "/CIDToGIDMap /Identity /FontDescriptor " +
        std::to_string(desc) + " 0 R >>");
    const int tu = pdf.add_stream("", to_unicode(uni, 2));
    return pdf.add_object("<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+LiberationSans "
                          "/Encoding /Identity-H /DescendantFonts [" +
                          std::to_string(cid) + " 0 R] /ToUnicode " + std::to_string(tu) +
                          " 0 R >>");
}

// A composite font over the TrueType program, CIDs being glyph indices.
font_fixture cid_truetype(MiniPdf& pdf) {
    const std::string ttf = test_support::read_file(liberation_sans);
    ft_font tt(ttf);
    std::vector<std::pair<unsigned, char32_t>> uni;
    std::string shown = "<";
    for (char32_t c : std::u32string(U"Hag")) {
        uni.push_back({tt.char_index(c), c});
        shown += hex4(tt.char_index(c));
    }
    return {cid_liberation(pdf, ttf, uni), shown + ">"};
}

// Codes A and B both read as "A" but draw the glyphs A and B.
font_fixture shared_text(MiniPdf& pdf) {
    const std::string ttf = test_support::read_file(liberation_sans);
    const int desc = add_descriptor(pdf, "ABCDEF+LiberationSans", "FontFile2",
                                    "/Length1 " + std::to_string(ttf.size()), ttf);
    const int tu = pdf.add_stream("", to_unicode({{'A', U'A'}, {'B', U'A'}, {'C', U'C'}}, 1));
    return {pdf.add_object(simple_font(
                "TrueType", "ABCDEF+LiberationSans",
                "/Encoding /WinAnsiEncoding /ToUnicode " + std::to_string(tu) + " 0 R", desc)),
            "(CAB)"};
}

// A program that is no font at all.
font_fixture damaged(MiniPdf& pdf) {
    const std::string junk(3000, '\x5a');
    const int desc = add_descriptor(pdf, "ABCDEF+Broken", "FontFile2", "/Length1 3000", junk);
    return {pdf.add_object(
                simple_font("TrueType", "ABCDEF+Broken", "/Encoding /WinAnsiEncoding", desc)),
            "(Hag Wax)"};
}

// Shapes under names no glyph list knows, as in TeX's math fonts, at codes
// that are a tab, a space, and C1 controls read as codes; code 65 is "A".
const std::vector<test_support::type1_glyph> textless_glyphs = {
    {9, "tabmark", 600, {{100, 0}, {500, 700}, {550, 0}}},
    {32, "parenleftBigg", 400, {{100, -1100}, {300, -1100}, {300, 700}, {100, 700}}},
    {133, "bigcupdisplay", 700, {{50, 700}, {150, 700}, {150, 150}, {500, 150}, {500, 700},
                                 {600, 700}, {600, 50}, {50, 50}}},
    {152, "wavyline", 600, {{50, 300}, {300, 600}, {550, 300}, {300, 0}}},
    {65, "A", 650, {{0, 0}, {300, 700}, {350, 700}, {650, 0}}},
};

font_fixture textless(MiniPdf& pdf) {
    const test_support::type1_program program =
        test_support::make_type1_program("MathShapes", textless_glyphs);
    const int desc = add_descriptor(pdf, "MathShapes", "FontFile",
                                    "/Length1 " + std::to_string(program.length1) +
                                        " /Length2 " + std::to_string(program.length2) +
                                        " /Length3 0",
                                    program.bytes);
    std::string widths, differences;
    for (unsigned code = 9; code <= 152; ++code) {
        int w = 0;
        for (const auto& g : textless_glyphs)
            if (g.code == code) {
                w = g.width;
                differences += std::to_string(code) + " /" + g.name + " ";
            }
        widths += std::to_string(w) + " ";
    }
    return {pdf.add_object("<< /Type /Font /Subtype /Type1 /BaseFont /MathShapes /FirstChar 9 "
                           "/LastChar 152 /Widths [" +
                           widths + "] /Encoding << /Differences [" + differences +
                           "] >> /FontDescriptor " + std::to_string(desc) + " 0 R >>"),
            "(\\011 \\205\\230A)"};
}

bool fonts_installed() {
    return fs::exists(liberation_sans) && fs::exists(nimbus_sans_pfb) &&
           fs::exists(nimbus_sans_otf);
}

// A page showing `f`'s text twice (two rows) in the fixture's font.
std::string write_pdf(const test_support::temp_folder& dir, font_maker make) {
    MiniPdf pdf;
    const font_fixture f = make(pdf);
    pdf.add_page("BT /F1 24 Tf 72 700 Td " + f.shown + " Tj 0 -40 Td " + f.shown + " Tj ET",
                 "/Font << /F1 " + std::to_string(f.font) + " 0 R >>");
    const std::string path = dir.file("font.pdf");
    pdf.write(path);
    return path;
}

int convert(const std::string& pdf, const fs::path& dest, const std::string& extra = "") {
    std::string out;
    return test_support::run_halvane("--src='" + pdf + "' --dest='" + dest.string() + "' " + extra,
                                     out);
}

std::string visible_text(const std::string& html) {
    std::string body = html.substr(html.find("<body"));
    return std::regex_replace(body, std::regex("<[^>]*>|\n"), "");
}

struct kind_case {
    const char* name;
    font_maker make;
};

void PrintTo(const kind_case& c, std::ostream* os) { *os << c.name; }

class web_font_kinds : public ::testing::TestWithParam<kind_case> {};

}  // namespace

// Each kind of program becomes one face, named in the page's head and the
// words' family lists, written once as a WOFF2 that ots-sanitize accepts;
// the page's text is the document's own.
TEST_P(web_font_kinds, words_show_in_the_embedded_font) {
    if (!fonts_installed()) SKIP_FOR_MISSING("fonts-liberation or fonts-urw-base35 missing");
    if (!ots_available()) SKIP_FOR_MISSING("ots-sanitize (opentype-sanitizer) missing");
    test_support::temp_folder dir("halvane_webfont");
    const std::string pdf = write_pdf(dir, GetParam().make);
    ASSERT_EQ(convert(pdf, dir / "out"), 0);
    const std::string page = test_support::read_file(dir / "out" / "page_001.html");
    EXPECT_NE(page.find("@font-face { font-family: hf1; src: url(fonts/hf1.woff2) "
                        "format(\"woff2\") }\n"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find(" font-family:hf1, Arial;"), std::string::npos) << page;
    EXPECT_NE(visible_text(page).find("Hag"), std::string::npos) << page;
    const std::vector<fs::path> written = {fs::directory_iterator(dir / "out" / "fonts"), {}};
    ASSERT_EQ(written.size(), 1u);
    const std::string woff2 = test_support::read_file(dir / "out" / "fonts" / "hf1.woff2");
    ASSERT_EQ(woff2.compare(0, 4, "wOF2"), 0);
    EXPECT_EQ(face_complaint(woff2), "");
}

INSTANTIATE_TEST_SUITE_P(kinds, web_font_kinds,
                         ::testing::Values(kind_case{"TrueType", truetype},
                                           kind_case{"Type1", type1}, kind_case{"Type1C", type1c},
                                           kind_case{"CID_TrueType", cid_truetype}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two codes with one text: the second glyph is shown from a second face
// whose family list falls back to the first, and the page reads "CAA".
TEST(web_fonts, a_second_glyph_for_a_text_shows_from_a_further_face) {
    if (!fonts_installed()) SKIP_FOR_MISSING("fonts-liberation missing");
    if (!ots_available()) SKIP_FOR_MISSING("ots-sanitize (opentype-sanitizer) missing");
    test_support::temp_folder dir("halvane_webfont");
    ASSERT_EQ(convert(write_pdf(dir, shared_text), dir / "out"), 0);
    const std::string page = test_support::read_file(dir / "out" / "page_001.html");
    EXPECT_NE(page.find("@font-face { font-family: hf1-2; src: url(fonts/hf1-2.woff2)"),
              std::string::npos)
        << page;
    const std::string text = visible_text(page);
    EXPECT_NE(text.find("CAA"), std::string::npos) << text;
    // "CA" in the first face, then the second A in its own span.
    EXPECT_NE(page.find("font-family:hf1, Arial;"), std::string::npos) << page;
    EXPECT_NE(page.find("<span style=\" font-family:hf1-2, hf1, Arial\">A</span>"),
              std::string::npos)
        << page;
    for (const char* face : {"hf1.woff2", "hf1-2.woff2"}) {
        SCOPED_TRACE(face);
        EXPECT_EQ(face_complaint(test_support::read_file(dir / "out" / "fonts" / face)), "");
    }
}

// A program FreeType cannot read: the words keep the screen font, no face
// is named or written, the conversion succeeds and the trace says why.
TEST(web_fonts, a_damaged_program_falls_back_to_the_screen_font) {
    if (!fonts_installed()) SKIP_FOR_MISSING("fonts-liberation missing");
    test_support::temp_folder dir("halvane_webfont");
    const std::string pdf = write_pdf(dir, damaged);
    const std::string trace = dir.file("trace.log");
    const program_result r =
        run_program(HALVANE_BIN, {"--src=" + pdf, "--dest=" + (dir / "out").string()}, dir.path(),
                    {{"HALVANE_TRACE", trace}, {"HALVANE_TRACE_LEVEL", "2"}});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    const std::string page = test_support::read_file(dir / "out" / "page_001.html");
    EXPECT_EQ(page.find("@font-face"), std::string::npos);
    EXPECT_EQ(page.find("hf1"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "out" / "fonts"));
    EXPECT_NE(test_support::read_file(trace).find(
                  "screen font for ABCDEF+Broken: FreeType cannot read the font program"),
              std::string::npos);
}

// With --single the faces travel inside index.html as data: URLs, after the
// pages and before the trailer; the file names no font file.
TEST(web_fonts, a_single_file_carries_its_fonts_inline) {
    if (!fonts_installed()) SKIP_FOR_MISSING("fonts-liberation missing");
    test_support::temp_folder dir("halvane_webfont");
    ASSERT_EQ(convert(write_pdf(dir, shared_text), dir / "out", "--single"), 0);
    const std::string html = test_support::read_file(dir / "out" / "index.html");
    EXPECT_FALSE(fs::exists(dir / "out" / "fonts"));
    EXPECT_EQ(html.find("fonts/"), std::string::npos);
    const std::regex source("url\\(([^)]*)\\)");
    int sources = 0;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), source);
         it != std::sregex_iterator(); ++it, ++sources)
        EXPECT_EQ(it->str(1).rfind("data:font/woff2;base64,", 0), 0u) << it->str(1).substr(0, 40);
    EXPECT_EQ(sources, 2);  // hf1 and hf1-2
    const size_t style = html.rfind("<style type=\"text/css\">\n@font-face");
    ASSERT_NE(style, std::string::npos);
    EXPECT_LT(html.rfind("</div>"), style);
    EXPECT_EQ(html.substr(html.size() - 33), "</nowrap></nobr>\n</body>\n</html>\n");
}

// --screen_fonts: no face anywhere, as if nothing were embedded.
TEST(web_fonts, screen_fonts_switch_names_no_web_font) {
    if (!fonts_installed()) SKIP_FOR_MISSING("fonts-liberation missing");
    test_support::temp_folder dir("halvane_webfont");
    const std::string pdf = write_pdf(dir, truetype);
    ASSERT_EQ(convert(pdf, dir / "out", "--screen_fonts"), 0);
    const std::string page = test_support::read_file(dir / "out" / "page_001.html");
    EXPECT_EQ(page.find("@font-face"), std::string::npos);
    EXPECT_EQ(page.find("hf1"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "out" / "fonts"));
}

// A page whose height in pixels has a fraction (A4: 1169.29): the picture is
// the page's size rounded, and with web fonts its element names that size,
// so the browser shows it pixel for pixel; --screen_fonts keeps the element
// at the size rounded up. With web fonts the picture has its own Huffman
// tables (smaller, the same pixels).
TEST(web_fonts, the_picture_element_names_the_pictures_own_size) {
    if (!fonts_installed()) SKIP_FOR_MISSING("fonts-liberation missing");
    test_support::temp_folder dir("halvane_webfont");
    MiniPdf pdf;
    const font_fixture f = truetype(pdf);
    MiniPdf::Page& page = pdf.add_page(
        "0 0 0 RG 2 w 72 400 m 500 400 l S BT /F1 24 Tf 72 700 Td " + f.shown + " Tj ET",
        "/Font << /F1 " + std::to_string(f.font) + " 0 R >>");
    page.width = 595.276;
    page.height = 841.89;
    const std::string path = dir.file("a4.pdf");
    pdf.write(path);
    ASSERT_EQ(convert(path, dir / "web"), 0);
    ASSERT_EQ(convert(path, dir / "screen", "--screen_fonts"), 0);
    // The size in the JPEG's frame header (SOF0: FF C0, length, precision,
    // height, width).
    auto jpeg_size = [](const std::string& jpeg) {
        const size_t at = jpeg.find("\xFF\xC0");
        EXPECT_NE(at, std::string::npos);
        auto u16 = [&](size_t i) { return (uint8_t(jpeg[i]) << 8) | uint8_t(jpeg[i + 1]); };
        return std::pair{u16(at + 5), u16(at + 7)};
    };
    const std::string web_jpeg = test_support::read_file(dir / "web" / "page_001.jpg");
    const std::string screen_jpeg = test_support::read_file(dir / "screen" / "page_001.jpg");
    EXPECT_EQ(jpeg_size(web_jpeg), (std::pair{1169, 827}));
    EXPECT_EQ(jpeg_size(screen_jpeg), (std::pair{1169, 827}));
    EXPECT_NE(test_support::read_file(dir / "web" / "page_001.html")
                  .find("src=\"page_001.jpg\" height=\"1169\" width=\"827\""),
              std::string::npos);
    EXPECT_NE(test_support::read_file(dir / "screen" / "page_001.html")
                  .find("src=\"page_001.jpg\" height=\"1170\" width=\"827\""),
              std::string::npos);
    EXPECT_LT(web_jpeg.size(), screen_jpeg.size() / 2);
}

// Accents set as TeX sets them, a spacing accent moved over its letter (as
// its own string, raised by text rise over a capital): the page reads the
// accented letters, the words stay in their web font, and the face maps each
// accented letter to one glyph drawing the letter and the accent where the
// page prints them (1/8 em right, and 1/4 em up over the capital).
TEST(web_fonts, accents_over_letters_show_as_printed) {
    if (!fonts_installed()) SKIP_FOR_MISSING("fonts-urw-base35 missing");
    if (!ots_available()) SKIP_FOR_MISSING("ots-sanitize (opentype-sanitizer) missing");
    test_support::temp_folder dir("halvane_webfont");
    MiniPdf pdf;
    // Nimbus Sans with its own widths: the diaeresis (octal 250) is 333 wide.
    const std::string program = pfb_to_pdf_form(test_support::read_file(nimbus_sans_pfb));
    const int desc = add_descriptor(pdf, "NimbusSans-Regular", "FontFile",
                                    "/Length1 0 /Length2 0 /Length3 0", program);
    const int font = pdf.add_object(
        "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular /Encoding "
        "/WinAnsiEncoding /FontDescriptor " +
        std::to_string(desc) + " 0 R >>");
    pdf.add_page(
        "BT /F1 24 Tf 72 700 Td [(G) -125 (\\250) 458 (odel)] TJ 0 -40 Td [-125] TJ "
        "6 Ts (\\250) Tj 0 Ts [458 (Otto)] TJ ET",
        "/Font << /F1 " + std::to_string(font) + " 0 R >>");
    const std::string path = dir.file("accents.pdf");
    pdf.write(path);
    ASSERT_EQ(convert(path, dir / "out"), 0);
    const std::string page = test_support::read_file(dir / "out" / "page_001.html");
    const std::string text = visible_text(page);
    EXPECT_NE(text.find("G&#246;del"), std::string::npos) << text;
    EXPECT_NE(text.find("&#214;tto"), std::string::npos) << text;
    EXPECT_EQ(page.find("font-family:Arial"), std::string::npos) << page;

    const std::string woff2 = test_support::read_file(dir / "out" / "fonts" / "hf1.woff2");
    EXPECT_EQ(face_complaint(woff2), "");
    const ft_font web(woff2), original(test_support::read_file(nimbus_sans_pfb));
    ASSERT_TRUE(web.face());
    const struct {
        char32_t letter, shown;
        int dx, dy;  // pixels at 64 px per em
    } pairs[] = {{U'o', 0x00F6, 8, 0}, {U'O', 0x00D6, 8, 16}};
    for (const auto& pair : pairs) {
        const unsigned glyph = web.char_index(pair.shown);
        ASSERT_NE(glyph, 0u) << "U+" << std::hex << unsigned(pair.shown);
        const glyph_picture want =
            overlay(draw_glyph(original.face(), original.char_index(pair.letter)),
                    draw_glyph(original.face(), original.char_index(0x00A8)), pair.dx, pair.dy);
        EXPECT_EQ(picture_difference(want, draw_glyph(web.face(), glyph)), "")
            << "U+" << std::hex << unsigned(pair.shown);
    }
}

// Codes whose text a browser would not draw as the glyph (a tab, a space
// over ink, C1 controls): each shows under a Private Use code point of its
// own, in the page's text and in the face; a code with text keeps it.
TEST(web_fonts, glyphs_without_usable_text_show_under_private_use_code_points) {
    if (!ots_available()) SKIP_FOR_MISSING("ots-sanitize (opentype-sanitizer) missing");
    test_support::temp_folder dir("halvane_webfont");
    ASSERT_EQ(convert(write_pdf(dir, textless), dir / "out"), 0);
    const std::string page = test_support::read_file(dir / "out" / "page_001.html");
    const std::string text = visible_text(page);
    EXPECT_NE(text.find("&#57344;&#57345;&#57346;&#57347;A"), std::string::npos) << text;
    for (const char* control : {"&#9;", "&#133;", "&#152;", "\t"})
        EXPECT_EQ(text.find(control), std::string::npos) << control << " in " << text;
    const std::string woff2 = test_support::read_file(dir / "out" / "fonts" / "hf1.woff2");
    EXPECT_EQ(face_complaint(woff2), "");
    const ft_font web(woff2);
    ASSERT_TRUE(web.face());
    for (char32_t cp : {0xE000, 0xE001, 0xE002, 0xE003, 0x41})
        EXPECT_NE(web.char_index(cp), 0u) << "U+" << std::hex << unsigned(cp);
    EXPECT_EQ(web.char_index(0x20), 0u);

    // The screen fonts keep the codes' own text.
    ASSERT_EQ(convert(dir.file("font.pdf"), dir / "screen", "--screen_fonts"), 0);
    EXPECT_NE(visible_text(test_support::read_file(dir / "screen" / "page_001.html"))
                  .find("&#133;&#152;A"),
              std::string::npos);
}

// The fourteen standard fonts, none embedded: each becomes a web font made
// from the metric-compatible file Poppler draws it with, every face sound;
// the trace names the substitute.
TEST(web_fonts, standard_fonts_not_embedded_show_in_their_substitutes) {
    if (!fonts_installed()) SKIP_FOR_MISSING("fonts-urw-base35 missing");
    if (!ots_available()) SKIP_FOR_MISSING("ots-sanitize (opentype-sanitizer) missing");
    const char* const standard[] = {
        "Helvetica",   "Helvetica-Bold",   "Helvetica-Oblique", "Helvetica-BoldOblique",
        "Times-Roman", "Times-Bold",       "Times-Italic",      "Times-BoldItalic",
        "Courier",     "Courier-Bold",     "Courier-Oblique",   "Courier-BoldOblique",
        "Symbol",      "ZapfDingbats"};
    test_support::temp_folder dir("halvane_webfont");
    MiniPdf pdf;
    std::string content = "BT", resources = "/Font <<";
    int n = 0;
    for (const char* name : standard) {
        const bool symbolic = std::string(name) == "Symbol" || std::string(name) == "ZapfDingbats";
        const int font = symbolic ? pdf.add_object(std::string("<< /Type /Font /Subtype /Type1 "
                                                               "/BaseFont /") +
                                                   name + " >>")
                                  : pdf.add_standard_font(name);
        ++n;
        resources += " /F" + std::to_string(n) + " " + std::to_string(font) + " 0 R";
        content += " /F" + std::to_string(n) + " 14 Tf 1 0 0 1 60 " + std::to_string(760 - 40 * n) +
                   " Tm (Sphinx of black quartz 1234) Tj";
    }
    pdf.add_page(content + " ET", resources + " >>");
    const std::string path = dir.file("standard.pdf");
    pdf.write(path);
    const std::string trace = dir.file("trace.log");
    const program_result r =
        run_program(HALVANE_BIN, {"--src=" + path, "--dest=" + (dir / "out").string()},
                    dir.path(), {{"HALVANE_TRACE", trace}, {"HALVANE_TRACE_LEVEL", "2"}});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string page = test_support::read_file(dir / "out" / "page_001.html");
    EXPECT_EQ(page.find("font-family:Arial"), std::string::npos) << page;
    const std::vector<fs::path> written = {fs::directory_iterator(dir / "out" / "fonts"), {}};
    EXPECT_EQ(written.size(), 14u);
    for (const fs::path& face : written) {
        SCOPED_TRACE(face.filename().string());
        EXPECT_EQ(face_complaint(test_support::read_file(face)), "");
    }
    EXPECT_NE(test_support::read_file(trace).find("substitute /usr/share/fonts/"),
              std::string::npos);
    // The screen fonts switch keeps them all in screen fonts.
    ASSERT_EQ(convert(path, dir / "screen", "--screen_fonts"), 0);
    EXPECT_FALSE(fs::exists(dir / "screen" / "fonts"));
}

// The face each glyph is named in while pages are read is the one it is
// built in: a ligature drawn before its letters, a second code for the same
// glyph and text, and a code that reaches no glyph of the program.
TEST(web_fonts, pages_name_the_face_each_glyph_is_built_in) {
    test_support::temp_folder dir("halvane_webfont");
    const std::vector<test_support::type1_glyph> glyphs = {
        {65, "A", 600, {{0, 0}, {300, 700}, {600, 0}}},
        {66, "B", 600, {{0, 0}, {0, 700}, {500, 350}}},
        {97, "A", 600, {{0, 0}, {300, 700}, {600, 0}}},
        {3, "AB.lig", 1000, {{0, 0}, {500, 700}, {1000, 0}}},
    };
    const test_support::type1_program program = test_support::make_type1_program("Lig", glyphs);
    MiniPdf pdf;
    const int desc = add_descriptor(pdf, "Lig", "FontFile",
                                    "/Length1 " + std::to_string(program.length1) +
                                        " /Length2 " + std::to_string(program.length2) +
                                        " /Length3 0",
                                    program.bytes);
    const int tu = pdf.add_stream(
        "", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /U def "
            "1 begincodespacerange <00> <FF> endcodespacerange\n2 beginbfchar\n"
            "<03> <00410042>\n<43> <0043>\nendbfchar endcmap CMapName currentdict /CMap "
            "defineresource pop end end");
    std::string widths;
    for (int code = 3; code <= 97; ++code)
        widths += code == 3 ? "1000 " : (code == 65 || code == 66 || code == 67 || code == 97)
                                            ? "600 "
                                            : "0 ";
    const int font = pdf.add_object(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Lig /FirstChar 3 /LastChar 97 /Widths [" +
        widths +
        "] /Encoding << /Differences [3 /AB.lig 65 /A /B /missing 97 /A] >> /ToUnicode " +
        std::to_string(tu) + " 0 R /FontDescriptor " + std::to_string(desc) + " 0 R >>");
    pdf.add_page("BT /F1 24 Tf 72 700 Td (\\003 AB aC) Tj ET",
                 "/Font << /F1 " + std::to_string(font) + " 0 R >>");
    const std::string path = dir.file("lig.pdf");
    pdf.write(path);
    const std::string trace = dir.file("trace.log");
    const program_result r =
        run_program(HALVANE_BIN, {"--src=" + path, "--dest=" + (dir / "out").string()},
                    dir.path(), {{"HALVANE_TRACE", trace}, {"HALVANE_TRACE_LEVEL", "2"}});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string log = test_support::read_file(trace);
    EXPECT_NE(log.find("web font hf1 (Type 1): 6 codes, 1 faces, 0 left out"),
              std::string::npos)
        << log;
    EXPECT_NE(visible_text(test_support::read_file(dir / "out" / "page_001.html")).find("AC"),
              std::string::npos);
}

namespace {

// The composite font over Liberation Sans whose ToUnicode reads glyph H as
// DEVANAGARI LETTER KA and glyph g as the vowel sign U; a and b read as
// themselves.
struct shaped_fixture {
    int font = 0;
    unsigned a = 0, b = 0, ka = 0, u = 0;  // glyph indices, the CIDs
};

shaped_fixture shaped_font(MiniPdf& pdf) {
    const std::string ttf = test_support::read_file(liberation_sans);
    ft_font tt(ttf);
    shaped_fixture f{0, tt.char_index(U'a'), tt.char_index(U'b'), tt.char_index(U'H'),
                     tt.char_index(U'g')};
    f.font = cid_liberation(pdf, ttf, {{f.a, U'a'}, {f.b, U'b'}, {f.ka, 0x0915}, {f.u, 0x0941}});
    return f;
}

// The advance of the glyph `cp` shows in `face`, 1/1000 em.
long advance_of(const ft_font& face, char32_t cp) {
    if (FT_Load_Glyph(face.face(), face.char_index(cp), FT_LOAD_NO_SCALE)) return -1;
    return std::lround(face.face()->glyph->advance.x * 1000.0 / face.face()->units_per_EM);
}

}  // namespace

// Glyphs drawn in another order than their text reads (an /ActualText span
// "ab" drawn b first, the a pulled back 0.2 em, as a vowel sign is drawn
// before its consonant) and glyphs of a shaped script (Devanagari, drawn by
// the PDF's own shaping) show as printed: their text is the page's, once,
// in a transparent span taking no width, and their glyphs follow it under
// private code points of the web face at the printed advances, as
// generated content no copy or reader takes. Equal glyphs at equal advances
// share a code point; --screen_fonts writes the text alone, as before.
TEST(web_fonts, glyphs_drawn_otherwise_than_their_text_reads_show_as_printed) {
    if (!fonts_installed()) SKIP_FOR_MISSING("fonts-liberation missing");
    if (!ots_available()) SKIP_FOR_MISSING("ots-sanitize (opentype-sanitizer) missing");
    test_support::temp_folder dir("halvane_webfont");
    MiniPdf pdf;
    const shaped_fixture f = shaped_font(pdf);
    const std::string span = "/Span << /ActualText <FEFF00610062> >> BDC [<" + hex4(f.b) +
                             "> 200 <" + hex4(f.a) + ">] TJ EMC ";
    pdf.add_page("BT /F1 24 Tf 72 700 Td " + span + "0 -40 Td " + span + "0 -40 Td [<" +
                     hex4(f.ka) + "> 100 <" + hex4(f.u) + ">] TJ ET",
                 "/Font << /F1 " + std::to_string(f.font) + " 0 R >>");
    const std::string path = dir.file("shaped.pdf");
    pdf.write(path);

    ASSERT_EQ(convert(path, dir / "out"), 0);
    const std::string page = test_support::read_file(dir / "out" / "page_001.html");
    // The text spaced out (or in) to the glyphs' width, which selecting it marks.
    const auto run = [](const std::string& text, const std::string& points) {
        return std::regex("<span class=\"printed-text\"( style=\"letter-spacing:-?[0-9.]+em\")?>" +
                          text +
                          "</span><span class=\"printed\" aria-hidden=\"true\" "
                          "style=\"font-family:hf1;color:#000000\" data-glyphs=\"" +
                          points + "\"></span>");
    };
    EXPECT_TRUE(std::regex_search(page, run("ab", "&#57344;&#57345;"))) << page;
    // The second row shares the first one's code points.
    const std::regex shared("data-glyphs=\"&#57344;&#57345;\"");
    EXPECT_EQ(std::distance(std::sregex_iterator(page.begin(), page.end(), shared),
                            std::sregex_iterator()),
              2)
        << page;
    EXPECT_TRUE(std::regex_search(page, run("&#2325;&#2369;", "&#57346;&#57347;"))) << page;
    EXPECT_NE(page.find(".printed::before { content: attr(data-glyphs) }"), std::string::npos);
    // The text, once and in reading order; no private code point in it.
    const std::string text = visible_text(page);
    EXPECT_NE(text.find("abab&#2325;&#2369;"), std::string::npos) << text;
    EXPECT_EQ(text.find("&#5734"), std::string::npos) << text;

    const std::string woff2 = test_support::read_file(dir / "out" / "fonts" / "hf1.woff2");
    EXPECT_EQ(face_complaint(woff2), "");
    const ft_font web(woff2);
    ASSERT_TRUE(web.face());
    // b reaches to where a is drawn (640 - 200), a and the vowel sign have
    // their own width, the letter reaches to its sign (640 - 100).
    EXPECT_EQ(advance_of(web, 0xE000), 440);
    EXPECT_EQ(advance_of(web, 0xE001), 640);
    EXPECT_EQ(advance_of(web, 0xE002), 540);
    EXPECT_EQ(advance_of(web, 0xE003), 640);

    ASSERT_EQ(convert(path, dir / "single", "--single"), 0);
    const std::string single = test_support::read_file(dir / "single" / "index.html");
    EXPECT_NE(single.find(".printed::before { content: attr(data-glyphs) }"), std::string::npos);

    ASSERT_EQ(convert(path, dir / "screen", "--screen_fonts"), 0);
    const std::string screen = test_support::read_file(dir / "screen" / "page_001.html");
    EXPECT_EQ(screen.find("printed"), std::string::npos);
    EXPECT_NE(visible_text(screen).find("ab"), std::string::npos);
}
