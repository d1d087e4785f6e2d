// Web fonts from the programs small PDFs embed: each kind of font, the glyph
// each code reaches, the width the PDF gives it, the text the page writes,
// and the fonts that must fall back.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <GfxFont.h>
#include <GfxState.h>
#include <OutputDev.h>
#include <PDFDoc.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "font_programs.h"
#include "corpus.h"
#include "html/embedded_font.h"
#include "mini_pdf.h"
#include "needs.h"
#include "poppler_setup.h"
#include "test_files.h"

using namespace font_programs;

namespace {

// What the page device sees: every font drawn with, and the codes drawn in
// it with their page text, each code once.
class use_recorder : public OutputDev {
public:
    bool upsideDown() override { return true; }
    bool useDrawChar() override { return true; }
    bool interpretType3Chars() override { return false; }
    void drawChar(GfxState* state, double, double, double, double, double, double, CharCode code,
                  int, const Unicode* u, int uLen) override {
        uses.add(state->getFont(), code, page_text_of_code(code, u, uLen));
    }
    embedded_font_uses uses;
};

std::string hex4(unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "%04X", v);
    return b;
}
std::string hex2(unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02X", v);
    return b;
}

// A ToUnicode CMap from codes of `bytes` bytes to single code points.
std::string to_unicode(const std::vector<std::pair<unsigned, char32_t>>& map, int bytes) {
    const auto code = [&](unsigned c) { return bytes == 1 ? hex2(c) : hex4(c); };
    std::string s =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def "
        "/CMapName /Test-UCS def /CMapType 2 def 1 begincodespacerange <" +
        code(0) + "> <" + code(bytes == 1 ? 0xFF : 0xFFFF) + "> endcodespacerange " +
        std::to_string(map.size()) + " beginbfchar ";
    for (const auto& [c, u] : map)
        s += "<" + code(c) + "> <" + hex4(static_cast<unsigned>(u)) + "> ";
    return s + "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";
}

const char* descriptor_common =
    "/Flags 32 /FontBBox [-200 -250 1200 950] /ItalicAngle 0 /Ascent 905 "
    "/Descent -212 /CapHeight 700 /StemV 80";

// A simple font's /Widths for codes 32..126: 500 + code, so that no width is
// the program's own.
std::string simple_widths() {
    std::string w = "/FirstChar 32 /LastChar 126 /Widths [";
    for (int c = 32; c <= 126; ++c) w += std::to_string(500 + c) + " ";
    return w + "]";
}

// A font descriptor embedding `program` as `key` (FontFile, FontFile2 or
// FontFile3, the latter with its /Subtype in `stream_entries`).
int add_descriptor(MiniPdf& pdf, const std::string& name, const std::string& key,
                   const std::string& stream_entries, const std::string& program) {
    const int file = pdf.add_stream(stream_entries, program);
    return pdf.add_object("<< /Type /FontDescriptor /FontName /" + name + " " + descriptor_common +
                          " /" + key + " " + std::to_string(file) + " 0 R >>");
}

// A composite font with Identity-H over a descendant of `subtype` with
// `entries` (widths, maps), and a ToUnicode from `uni`.
int add_type0(MiniPdf& pdf, const std::string& name, const std::string& subtype,
              const std::string& entries, int desc,
              const std::vector<std::pair<unsigned, char32_t>>& uni) {
    const int cid = pdf.add_object(
        "<< /Type /Font /Subtype /" + subtype + " /BaseFont /" + name +
        " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> " + entries +
        " /FontDescriptor " + std::to_string(desc) + " 0 R >>");
    const int tu = pdf.add_stream("", to_unicode(uni, 2));
    return pdf.add_object("<< /Type /Font /Subtype /Type0 /BaseFont /" + name +
                          " /Encoding /Identity-H /DescendantFonts [" + std::to_string(cid) +
                          " 0 R] /ToUnicode " + std::to_string(tu) + " 0 R >>");
}

// A simple font's dictionary over descriptor `desc`, with the widths of
// simple_widths() and `entries` (encoding, ToUnicode).
std::string simple_font(const std::string& subtype, const std::string& name,
                        const std::string& entries, int desc) {
    return "<< /Type /Font /Subtype /" + subtype + " /BaseFont /" + name + " " + simple_widths() +
           " " + entries + " /FontDescriptor " + std::to_string(desc) + " 0 R >>";
}

// One font on one page, shown with `shown` (a PDF string operand).
struct pdf_fixture {
    MiniPdf pdf;
    int font = 0;
    std::string shown;
};

struct expected_glyph {
    char32_t text;
    unsigned gid;  // in the program
    double width;  // 1/1000 em
};

struct loaded {
    std::unique_ptr<PDFDoc> doc;
    use_recorder rec;
};

void load(pdf_fixture& f, const test_support::temp_folder& dir, loaded& out) {
    f.pdf.add_page("BT /F1 24 Tf 72 700 Td " + f.shown + " Tj ET",
                   "/Font << /F1 " + std::to_string(f.font) + " 0 R >>");
    const std::string path = dir.file("font.pdf");
    f.pdf.write(path);
    out.doc = std::make_unique<PDFDoc>(std::make_unique<GooString>(path));
    ASSERT_TRUE(out.doc->isOk());
    out.doc->displayPage(&out.rec, 1, 100, 100, 0, true, false, false);
    ASSERT_EQ(out.rec.uses.fonts().size(), 1u);
}

struct kind_case {
    const char* name;
    const char* file;
    GfxFontType type;
    // Adds the font to the fixture; returns the program as embedded and the
    // glyphs the shown codes must reach.
    std::string (*make)(pdf_fixture& f, const std::string& file_bytes,
                        std::vector<expected_glyph>& expect);
};

void PrintTo(const kind_case& c, std::ostream* os) { *os << c.name; }

std::vector<expected_glyph> by_char(const std::string& program, const std::u32string& text,
                                    const std::vector<double>& widths) {
    ft_font f(program);
    std::vector<expected_glyph> out;
    for (size_t i = 0; i < text.size(); ++i)
        out.push_back({text[i], f.char_index(text[i]), widths[i]});
    return out;
}

std::string truetype_winansi(pdf_fixture& f, const std::string& ttf,
                             std::vector<expected_glyph>& expect) {
    const int desc = add_descriptor(f.pdf, "ABCDEF+LiberationSans", "FontFile2",
                                    "/Length1 " + std::to_string(ttf.size()), ttf);
    f.font = f.pdf.add_object(
        simple_font("TrueType", "ABCDEF+LiberationSans", "/Encoding /WinAnsiEncoding", desc));
    f.shown = "(Hag&W)";
    expect = by_char(ttf, U"Hag&W", {500 + 'H', 500 + 'a', 500 + 'g', 500 + '&', 500 + 'W'});
    return ttf;
}

// Bare CFF with its own names for the codes: code A shows the glyph "H", and
// its text is what the name says ('H'), not the code.
std::string type1c_differences(pdf_fixture& f, const std::string& otf,
                               std::vector<expected_glyph>& expect) {
    const std::string cff = sfnt_table(otf, "CFF ");
    const int desc =
        add_descriptor(f.pdf, "ABCDEF+NimbusSans-Regular", "FontFile3", "/Subtype /Type1C", cff);
    f.font = f.pdf.add_object(simple_font(
        "Type1", "ABCDEF+NimbusSans-Regular",
        "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /H /a /g /ampersand /W] >>",
        desc));
    f.shown = "(ABCDE)";
    expect = by_char(otf, U"Hag&W", {500 + 'A', 500 + 'B', 500 + 'C', 500 + 'D', 500 + 'E'});
    return cff;
}

// Type 1 as PDFs embed it, with its built-in (standard) encoding.
std::string type1_builtin(pdf_fixture& f, const std::string& pfb,
                          std::vector<expected_glyph>& expect) {
    const std::string program = pfb_to_pdf_form(pfb);
    const int desc = add_descriptor(f.pdf, "NimbusSans-Regular", "FontFile",
                                    "/Length1 0 /Length2 0 /Length3 0", program);
    f.font = f.pdf.add_object(simple_font("Type1", "NimbusSans-Regular", "", desc));
    f.shown = "(Hag&W)";
    expect = by_char(program, U"Hag&W", {500 + 'H', 500 + 'a', 500 + 'g', 500 + '&', 500 + 'W'});
    return program;
}

std::string opentype_cff(pdf_fixture& f, const std::string& otf,
                         std::vector<expected_glyph>& expect) {
    const int desc =
        add_descriptor(f.pdf, "NimbusSans-Regular", "FontFile3", "/Subtype /OpenType", otf);
    f.font = f.pdf.add_object(
        simple_font("Type1", "NimbusSans-Regular", "/Encoding /WinAnsiEncoding", desc));
    f.shown = "(Hag\\200)";  // \200 is the euro sign in WinAnsi
    expect = by_char(otf, U"Hag\u20AC", {500 + 'H', 500 + 'a', 500 + 'g', 0});
    expect[3].width = 0;  // code 128 lies beyond /LastChar: Poppler's missing width
    return otf;
}

// A composite font over a TrueType program: CIDs 1..4 reach their glyphs
// through a CIDToGIDMap stream; widths from /W, the last one from /DW.
std::string cid_truetype(pdf_fixture& f, const std::string& ttf,
                         std::vector<expected_glyph>& expect) {
    ft_font tt(ttf);
    const std::u32string text = U"Hag&";
    std::string map(2 * (text.size() + 1), '\0');
    std::vector<std::pair<unsigned, char32_t>> uni;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned gid = tt.char_index(text[i]);
        map[2 * (i + 1)] = static_cast<char>(gid >> 8);
        map[2 * (i + 1) + 1] = static_cast<char>(gid & 0xFF);
        uni.push_back({static_cast<unsigned>(i + 1), text[i]});
    }
    const int cidmap = f.pdf.add_stream("", map);
    const int desc = add_descriptor(f.pdf, "ABCDEF+LiberationSans", "FontFile2",
                                    "/Length1 " + std::to_string(ttf.size()), ttf);
    f.font = add_type0(
        f.pdf, "ABCDEF+LiberationSans", "CIDFontType2",
        "/DW 777 /W [1 [611 622] 3 3 633] /CIDToGIDMap " + std::to_string(cidmap) + " 0 R", desc,
        uni);
    f.shown = "<0001000200030004>";
    expect = by_char(ttf, text, {611, 622, 633, 777});
    return ttf;
}

// A composite font whose CIDs are the glyph indices of `font` (the file the
// program comes from), embedding `program` as FontFile3 of `stream_subtype`,
// widths from /DW 700.
std::string cid_by_glyph_index(pdf_fixture& f, const std::string& font, const std::string& program,
                               const std::string& stream_subtype, const std::string& cid_subtype,
                               const std::string& entries, std::vector<expected_glyph>& expect) {
    ft_font o(font);
    const std::u32string text = U"Hag";
    std::vector<std::pair<unsigned, char32_t>> uni;
    std::string shown = "<";
    for (char32_t c : text) {
        uni.push_back({o.char_index(c), c});
        shown += hex4(o.char_index(c));
    }
    f.shown = shown + ">";
    const int desc =
        add_descriptor(f.pdf, "ABCDEF+Font", "FontFile3", "/Subtype /" + stream_subtype, program);
    f.font = add_type0(f.pdf, "ABCDEF+Font", cid_subtype, "/DW 700 " + entries, desc, uni);
    expect = by_char(font, text, {700, 700, 700});
    return program;
}

// Bare CFF (not CID-keyed) under a composite font: CID = glyph index.
std::string cid_cff(pdf_fixture& f, const std::string& otf, std::vector<expected_glyph>& expect) {
    return cid_by_glyph_index(f, otf, sfnt_table(otf, "CFF "), "CIDFontType0C", "CIDFontType0", "",
                              expect);
}

// OpenType/CFF under a composite font: the CFF charset's map.
std::string cid_opentype_cff(pdf_fixture& f, const std::string& otf,
                             std::vector<expected_glyph>& expect) {
    return cid_by_glyph_index(f, otf, otf, "OpenType", "CIDFontType0", "", expect);
}

class embedded_kinds : public ::testing::TestWithParam<kind_case> {};

}  // namespace

// Each kind of embedded program: the codes reach the glyphs the PDF draws,
// at the PDF's widths, under the page's text, in faces browsers accept.
TEST_P(embedded_kinds, codes_reach_the_drawn_glyphs_at_the_pdf_widths) {
    const kind_case& c = GetParam();
    const std::string file_bytes = test_support::read_file(c.file);
    if (file_bytes.empty()) SKIP_FOR_MISSING(std::string(c.file) + " missing");
    if (!ots_available()) SKIP_FOR_MISSING("ots-sanitize (opentype-sanitizer) missing");
    test_support::ensure_global_params();
    test_support::temp_folder dir("halvane_embfont");
    pdf_fixture f;
    std::vector<expected_glyph> expect;
    const std::string program = c.make(f, file_bytes, expect);
    loaded l;
    ASSERT_NO_FATAL_FAILURE(load(f, dir, l));
    GfxFont& font = *l.rec.uses.fonts()[0].font;
    EXPECT_EQ(font.getType(), c.type);
    const auto& uses = l.rec.uses.fonts()[0].uses;
    ASSERT_EQ(uses.size(), expect.size());

    const embedded_web_font web = make_embedded_web_font(font, l.doc->getXRef(), uses);
    ASSERT_TRUE(web.web.ok()) << web.web.reason;
    ASSERT_EQ(web.glyphs.size(), uses.size());
    for (size_t i = 0; i < uses.size(); ++i) {
        SCOPED_TRACE("use " + std::to_string(i));
        ASSERT_NE(expect[i].gid, 0u);
        EXPECT_EQ(uses[i].text, std::u32string(1, expect[i].text));
        EXPECT_EQ(web.glyphs[i].gid, expect[i].gid);
        EXPECT_NEAR(web.glyphs[i].advance, expect[i].width, 1e-9);
        EXPECT_EQ(web.web.face_of[i], 0);
    }
    expect_faithful(web.web, program, web.glyphs);
    // The descriptor's ascent and descent are the faces' metrics.
    EXPECT_NEAR(web.web.ascent, 905, 1);
    EXPECT_NEAR(web.web.descent, 212, 1);
}

INSTANTIATE_TEST_SUITE_P(
    kinds, embedded_kinds,
    ::testing::Values(kind_case{"TrueType", liberation_sans, fontTrueType, truetype_winansi},
                      kind_case{"Type1C", nimbus_sans_otf, fontType1C, type1c_differences},
                      kind_case{"Type1", nimbus_sans_pfb, fontType1, type1_builtin},
                      kind_case{"OpenType_CFF", nimbus_sans_otf, fontType1COT, opentype_cff},
                      kind_case{"CID_TrueType", liberation_sans, fontCIDType2, cid_truetype},
                      kind_case{"CID_CFF", nimbus_sans_otf, fontCIDType0C, cid_cff},
                      kind_case{"CID_OpenType_CFF", nimbus_sans_otf, fontCIDType0COT,
                                cid_opentype_cff}),
    [](const auto& info) { return std::string(info.param.name); });

// Two codes whose ToUnicode gives the same text but that draw different
// glyphs: the second glyph goes to a second face, each face maps 'A' once,
// and the page's text stays 'A' for both.
TEST(embedded_font, codes_sharing_a_text_get_two_faces) {
    const std::string ttf = test_support::read_file(liberation_sans);
    if (ttf.empty()) SKIP_FOR_MISSING("fonts-liberation missing");
    test_support::ensure_global_params();
    test_support::temp_folder dir("halvane_embfont");
    pdf_fixture f;
    // Liberation with a ToUnicode that gives B the text of A.
    const int tu = f.pdf.add_stream("", to_unicode({{'A', U'A'}, {'B', U'A'}}, 1));
    const int desc = add_descriptor(f.pdf, "ABCDEF+LiberationSans", "FontFile2",
                                    "/Length1 " + std::to_string(ttf.size()), ttf);
    f.font = f.pdf.add_object(
        simple_font("TrueType", "ABCDEF+LiberationSans",
                    "/Encoding /WinAnsiEncoding /ToUnicode " + std::to_string(tu) + " 0 R", desc));
    f.shown = "(AB)";
    loaded l;
    ASSERT_NO_FATAL_FAILURE(load(f, dir, l));
    const auto& uses = l.rec.uses.fonts()[0].uses;
    ASSERT_EQ(uses.size(), 2u);
    EXPECT_EQ(uses[0].text, U"A");
    EXPECT_EQ(uses[1].text, U"A");
    const embedded_web_font web =
        make_embedded_web_font(*l.rec.uses.fonts()[0].font, l.doc->getXRef(), uses);
    ASSERT_TRUE(web.web.ok()) << web.web.reason;
    EXPECT_EQ(web.web.face_of, (std::vector<int>{0, 1}));
    ASSERT_EQ(web.web.faces.size(), 2u);
    expect_faithful(web.web, ttf, web.glyphs);
    ft_font tt(ttf), face1(web.web.faces[1].sfnt);
    EXPECT_EQ(web.glyphs[1].gid, tt.char_index('B'));
    EXPECT_EQ(picture_difference(draw_glyph(tt.face(), tt.char_index('B')),
                                 draw_glyph(face1.face(), face1.char_index('A')), quadratic),
              "");
}

namespace {

// ---- A CID-keyed CFF program, written here ----------------------------------
// No CID-keyed CFF font is installed, so the test makes one: .notdef and two
// glyphs, a square at CID 100 and a triangle at CID 200 (glyph indices 1 and
// 2), so that a code taken for a glyph index reaches nothing or the wrong
// shape.

void cff_number(std::string& o, int v) {
    if (v >= -107 && v <= 107) {
        o += static_cast<char>(v + 139);
    } else {
        o += static_cast<char>(28);
        o += static_cast<char>((v >> 8) & 0xFF);
        o += static_cast<char>(v & 0xFF);
    }
}
void cff_offset(std::string& o, uint32_t v) {  // a DICT integer of fixed size
    o += static_cast<char>(29);
    for (int i = 3; i >= 0; --i) o += static_cast<char>((v >> (8 * i)) & 0xFF);
}
std::string cff_index(const std::vector<std::string>& items) {
    std::string o;
    o += static_cast<char>(items.size() >> 8);
    o += static_cast<char>(items.size() & 0xFF);
    if (items.empty()) return o;
    o += static_cast<char>(4);
    uint32_t off = 1;
    const auto put = [&](uint32_t v) {
        for (int i = 3; i >= 0; --i) o += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put(off);
    for (const auto& s : items) put(off += static_cast<uint32_t>(s.size()));
    for (const auto& s : items) o += s;
    return o;
}
std::string polygon(const std::vector<std::pair<int, int>>& points) {
    std::string cs;
    int x = 0, y = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        cff_number(cs, points[i].first - x);
        cff_number(cs, points[i].second - y);
        cs += static_cast<char>(i == 0 ? 21 : 5);  // rmoveto, then rlineto
        x = points[i].first;
        y = points[i].second;
    }
    return cs + static_cast<char>(14);  // endchar
}

std::string cid_keyed_cff() {
    const std::vector<std::string> charstrings = {
        std::string(1, 14), polygon({{100, 0}, {400, 0}, {400, 300}, {100, 300}}),
        polygon({{50, 0}, {450, 0}, {250, 400}})};
    std::string charset(1, '\0');  // format 0: the CIDs of glyphs 1 and 2
    for (unsigned cid : {100u, 200u}) {
        charset += static_cast<char>(cid >> 8);
        charset += static_cast<char>(cid & 0xFF);
    }
    const std::string fdselect(4, '\0');  // format 0: each of the 3 glyphs in font DICT 0
    std::string priv;
    cff_number(priv, 0);
    priv += static_cast<char>(20);  // defaultWidthX
    const std::string name = cff_index({"TestCID"});
    const std::string strings = cff_index({"Adobe", "Identity"});
    const std::string gsubrs = cff_index({});
    const std::string chars = cff_index(charstrings);
    const auto top = [&](uint32_t charset_at, uint32_t fdselect_at, uint32_t chars_at,
                         uint32_t fdarray_at) {
        std::string t;
        cff_number(t, 391);
        cff_number(t, 392);
        cff_number(t, 0);
        t += "\x0C\x1E";  // ROS
        cff_offset(t, charset_at);
        t += static_cast<char>(15);
        cff_offset(t, fdselect_at);
        t += "\x0C\x25";
        cff_offset(t, chars_at);
        t += static_cast<char>(17);
        cff_offset(t, fdarray_at);
        t += "\x0C\x24";
        return t;
    };
    const auto font_dict = [&](uint32_t private_at) {
        std::string d;
        cff_offset(d, static_cast<uint32_t>(priv.size()));
        cff_offset(d, private_at);
        d += static_cast<char>(18);
        return d;
    };
    const size_t top_size = cff_index({top(0, 0, 0, 0)}).size();
    const uint32_t charset_at =
        static_cast<uint32_t>(4 + name.size() + top_size + strings.size() + gsubrs.size());
    const uint32_t fdselect_at = charset_at + static_cast<uint32_t>(charset.size());
    const uint32_t chars_at = fdselect_at + static_cast<uint32_t>(fdselect.size());
    const uint32_t fdarray_at = chars_at + static_cast<uint32_t>(chars.size());
    const uint32_t private_at =
        fdarray_at + static_cast<uint32_t>(cff_index({font_dict(0)}).size());
    return std::string("\x01\x00\x04\x04", 4) + name +
           cff_index({top(charset_at, fdselect_at, chars_at, fdarray_at)}) + strings + gsubrs +
           charset + fdselect + chars + cff_index({font_dict(private_at)}) + priv;
}

}  // namespace

// A CID-keyed CFF program: CIDs reach their glyphs through the program's
// charset, not as glyph indices.
TEST(embedded_font, cid_keyed_cff_reaches_glyphs_through_its_charset) {
    if (!ots_available()) SKIP_FOR_MISSING("ots-sanitize (opentype-sanitizer) missing");
    test_support::ensure_global_params();
    test_support::temp_folder dir("halvane_embfont");
    const std::string cff = cid_keyed_cff();
    {
        ft_font check(cff);
        ASSERT_TRUE(check.face()) << "the test's CID-keyed CFF does not load";
        ASSERT_TRUE(FT_IS_CID_KEYED(check.face()));
    }
    pdf_fixture f;
    const int desc = add_descriptor(f.pdf, "TestCID", "FontFile3", "/Subtype /CIDFontType0C", cff);
    f.font = add_type0(f.pdf, "TestCID", "CIDFontType0", "/W [100 [600] 200 [700]]", desc,
                       {{100, U'A'}, {200, U'B'}});
    f.shown = "<006400C8>";
    loaded l;
    ASSERT_NO_FATAL_FAILURE(load(f, dir, l));
    EXPECT_EQ(l.rec.uses.fonts()[0].font->getType(), fontCIDType0C);
    const auto& uses = l.rec.uses.fonts()[0].uses;
    ASSERT_EQ(uses.size(), 2u);
    const embedded_web_font web =
        make_embedded_web_font(*l.rec.uses.fonts()[0].font, l.doc->getXRef(), uses);
    ASSERT_TRUE(web.web.ok()) << web.web.reason;
    EXPECT_EQ(web.web.face_of, (std::vector<int>{0, 0}));
    EXPECT_EQ(face_complaint(web.web.faces[0].sfnt), "");
    ft_font face(web.web.faces[0].sfnt);
    ASSERT_TRUE(face.face());
    struct shape {
        char32_t text;
        FT_BBox box;
        long advance;
    };
    for (const shape& s :
         {shape{U'A', {100, 0, 400, 300}, 600}, shape{U'B', {50, 0, 450, 400}, 700}}) {
        SCOPED_TRACE(static_cast<char>(s.text));
        ASSERT_EQ(FT_Load_Glyph(face.face(), face.char_index(s.text), FT_LOAD_NO_SCALE), 0);
        FT_BBox box;
        FT_Outline_Get_CBox(&face.face()->glyph->outline, &box);
        EXPECT_EQ(box.xMin, s.box.xMin);
        EXPECT_EQ(box.yMin, s.box.yMin);
        EXPECT_EQ(box.xMax, s.box.xMax);
        EXPECT_EQ(box.yMax, s.box.yMax);
        EXPECT_EQ(face.face()->glyph->advance.x, s.advance);
    }
}

// Fonts that cannot become web fonts say why, and nothing is placed.
TEST(embedded_font, fonts_without_a_usable_program_fall_back) {
    test_support::ensure_global_params();
    test_support::temp_folder dir("halvane_embfont");
    struct fallback_case {
        const char* what;
        std::string (*font)(MiniPdf& pdf);
        const char* reason;
    };
    const fallback_case cases[] = {
        {"damaged TrueType program",
         [](MiniPdf& pdf) {
             // A TrueType header claiming nine tables, then nothing of them.
             std::string junk = std::string("\x00\x01\x00\x00\x00\x09", 6) + "junk";
             junk.resize(3000, '\x5A');
             return simple_font("TrueType", "Broken", "/Encoding /WinAnsiEncoding",
                                add_descriptor(pdf, "Broken", "FontFile2", "/Length1 3000", junk));
         },
         "cannot"},
        {"damaged Type 1C program",
         [](MiniPdf& pdf) {
             return simple_font("Type1", "Broken", "",
                                add_descriptor(pdf, "Broken", "FontFile3", "/Subtype /Type1C",
                                               std::string("\x01\x00\x04\x01\xFF\xFF\x7F", 7)));
         },
         "FreeType cannot read"},
        {"composite font not embedded",
         [](MiniPdf&) {
             return std::string(
                 "<< /Type /Font /Subtype /Type0 /BaseFont /MSMincho /Encoding /Identity-H "
                 "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /MSMincho "
                 "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>] "
                 ">>");
         },
         "not embedded"},
        {"Type 3",
         [](MiniPdf& pdf) {
             const int proc = pdf.add_stream("", "500 0 0 0 400 700 d1 0 0 400 700 re f");
             return "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 500 700] /FontMatrix [0.001 0 0 "
                    "0.001 0 0] "
                    "/CharProcs << /a " +
                    std::to_string(proc) +
                    " 0 R >> /Encoding << /Type /Encoding /Differences [65 /a] >> /FirstChar 65 "
                    "/LastChar 65 "
                    "/Widths [500] /Resources << >> >>";
         },
         "Type 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pdf_fixture f;
        f.font = f.pdf.add_object(c.font(f.pdf));
        f.shown = "(AAB)";
        loaded l;
        ASSERT_NO_FATAL_FAILURE(load(f, dir, l));
        const auto& uses = l.rec.uses.fonts()[0].uses;
        const embedded_web_font web =
            make_embedded_web_font(*l.rec.uses.fonts()[0].font, l.doc->getXRef(), uses);
        EXPECT_FALSE(web.web.ok());
        EXPECT_NE(web.web.reason, "");
        EXPECT_NE(web.web.reason.find(c.reason), std::string::npos) << web.web.reason;
        EXPECT_EQ(web.web.face_of, std::vector<int>(uses.size(), -1));
    }
}

// Composite dictionaries that say absurd things: a /W range over four
// billion CIDs and entries that are not numbers cost nothing and give the
// width they say or /DW; a CIDToGIDMap too short for the CIDs shown leaves
// no glyph to show.
TEST(embedded_font, absurd_composite_dictionaries) {
    const std::string ttf = test_support::read_file(liberation_sans);
    if (ttf.empty()) SKIP_FOR_MISSING("fonts-liberation missing");
    test_support::ensure_global_params();
    test_support::temp_folder dir("halvane_embfont");
    ft_font tt(ttf);
    const unsigned h = tt.char_index('H');
    struct absurd_case {
        const char* what;
        std::string entries;
        std::vector<double> widths;  // empty: no web font
    };
    const absurd_case cases[] = {
        {"huge range", "/DW 321 /W [0 4000000000 555]", {555, 555}},
        {"junk entries",
         "/DW 321 /W [" + std::to_string(h) + " [/x 600] (junk) 9 9 9]",
         {321, 600}},
        {"short CIDToGIDMap", "/CIDToGIDMap 999999 0 R /DW 321", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pdf_fixture f;
        std::string entries = c.entries;
        const size_t ref = entries.find("999999 0 R");
        if (ref != std::string::npos)
            entries.replace(ref, 6, std::to_string(f.pdf.add_stream("", std::string("\0\1", 2))));
        const int desc = add_descriptor(f.pdf, "ABCDEF+LiberationSans", "FontFile2",
                                        "/Length1 " + std::to_string(ttf.size()), ttf);
        f.font = add_type0(f.pdf, "ABCDEF+LiberationSans", "CIDFontType2", entries, desc,
                           {{h, U'H'}, {h + 1, U'I'}});
        f.shown = "<" + hex4(h) + hex4(h + 1) + ">";
        loaded l;
        ASSERT_NO_FATAL_FAILURE(load(f, dir, l));
        const auto& uses = l.rec.uses.fonts()[0].uses;
        ASSERT_EQ(uses.size(), 2u);
        const embedded_web_font web =
            make_embedded_web_font(*l.rec.uses.fonts()[0].font, l.doc->getXRef(), uses);
        if (c.widths.empty()) {
            EXPECT_FALSE(web.web.ok());
            EXPECT_NE(web.web.reason.find("no code reaches a glyph"), std::string::npos)
                << web.web.reason;
            continue;
        }
        ASSERT_TRUE(web.web.ok()) << web.web.reason;
        ASSERT_EQ(web.glyphs.size(), 2u);
        EXPECT_EQ(web.glyphs[0].advance, c.widths[0]);
        EXPECT_EQ(web.glyphs[1].advance, c.widths[1]);
    }
}

// The codes of a document by font: pages that share a font dictionary add to
// one list, each code once, in the order first drawn.
TEST(embedded_font, uses_are_gathered_by_font_dictionary) {
    const std::string ttf = test_support::read_file(liberation_sans);
    if (ttf.empty()) SKIP_FOR_MISSING("fonts-liberation missing");
    test_support::ensure_global_params();
    test_support::temp_folder dir("halvane_embfont");
    MiniPdf pdf;
    const int desc = add_descriptor(pdf, "ABCDEF+LiberationSans", "FontFile2",
                                    "/Length1 " + std::to_string(ttf.size()), ttf);
    const int font = pdf.add_object(
        simple_font("TrueType", "ABCDEF+LiberationSans", "/Encoding /WinAnsiEncoding", desc));
    const int other = pdf.add_standard_font("Helvetica");
    const std::string fonts =
        "/Font << /F1 " + std::to_string(font) + " 0 R /F2 " + std::to_string(other) + " 0 R >>";
    pdf.add_page("BT /F1 12 Tf 72 700 Td (abca) Tj /F2 12 Tf (zz) Tj ET", fonts);
    pdf.add_page("BT /F1 12 Tf 72 700 Td (dab) Tj ET", fonts);
    pdf.write(dir.file("two.pdf"));
    PDFDoc doc(std::make_unique<GooString>(dir.file("two.pdf")));
    ASSERT_TRUE(doc.isOk());
    use_recorder rec;
    for (int p = 1; p <= 2; ++p) doc.displayPage(&rec, p, 100, 100, 0, true, false, false);
    ASSERT_EQ(rec.uses.fonts().size(), 2u);
    std::u32string codes;
    for (const auto& use : rec.uses.fonts()[0].uses) {
        EXPECT_EQ(use.text, std::u32string(1, static_cast<char32_t>(use.code)));
        codes += static_cast<char32_t>(use.code);
    }
    EXPECT_EQ(codes, U"abcd");
    EXPECT_EQ(rec.uses.fonts()[1].uses.size(), 1u);
}

// The page's text of a code: its mapping, surrogate pairs joined, the code
// itself when the mapping is missing or a control character below it.
TEST(embedded_font, page_text_of_a_code) {
    const Unicode pair[] = {0xD835, 0xDC00};
    const Unicode fi[] = {'f', 'i'};
    const Unicode control[] = {0x07};
    const Unicode space[] = {0x20};
    EXPECT_EQ(page_text_of_code(65, nullptr, 0), U"A");
    EXPECT_EQ(page_text_of_code(0x41, pair, 2), U"\U0001D400");
    EXPECT_EQ(page_text_of_code(0x0C, fi, 2), U"fi");
    EXPECT_EQ(page_text_of_code(0x63, control, 1), U"c");     // control below the code: the code
    EXPECT_EQ(page_text_of_code(0x03, control, 1), U"\x07");  // not below it: kept
    EXPECT_EQ(page_text_of_code(0x20, space, 1), U" ");
}

// Real documents: every embedded font of the corpus (subset TrueType from
// office programs, CID TrueType from a browser, Type 1 from TeX) becomes
// faces that browsers accept and that draw the document's own glyphs; Type 3
// and fonts that are not embedded fall back with a reason.
TEST(embedded_font, corpus_fonts) {
    const auto pdfs = test_support::corpus_pdfs();
    if (pdfs.empty()) GTEST_SKIP() << "no corpus at " << test_support::corpus_dir();
    if (!ots_available()) SKIP_FOR_MISSING("ots-sanitize (opentype-sanitizer) missing");
    test_support::ensure_global_params();
    int made = 0;
    for (const auto& path : pdfs) {
        SCOPED_TRACE(path.filename().string());
        const std::string pw = test_support::corpus_password(path);
        PDFDoc doc(std::make_unique<GooString>(path.string()),
                   pw.empty() ? std::optional<GooString>() : GooString(pw),
                   pw.empty() ? std::optional<GooString>() : GooString(pw));
        if (!doc.isOk()) continue;
        // A font used on several pages is made once, from the codes of all.
        use_recorder rec;
        for (int p = 1; p <= doc.getNumPages(); ++p)
            doc.displayPage(&rec, p, 100, 100, 0, true, false, false);
        for (const auto& f : rec.uses.fonts()) {
            GfxFont& font = *f.font;
            SCOPED_TRACE(font.getName().value_or("(no name)"));
            const embedded_web_font web = make_embedded_web_font(font, doc.getXRef(), f.uses);
            Ref emb;
            if (font.getType() == fontType3) {
                EXPECT_FALSE(web.web.ok());
                EXPECT_NE(web.web.reason, "");
                continue;
            }
            // Not embedded: made from the file it is drawn with, when that
            // is a metric-compatible substitute.
            if (!font.getEmbeddedFontID(&emb)) {
                for (const auto& face : web.web.faces) EXPECT_EQ(face_complaint(face.sfnt), "");
                if (!web.web.ok()) EXPECT_NE(web.web.reason, "");
                continue;
            }
            ASSERT_TRUE(web.web.ok()) << web.kind << ": " << web.web.reason;
            const auto program = font.readEmbFontFile(doc.getXRef());
            ASSERT_TRUE(program);
            std::vector<web_font_glyph> placed;
            web_font only_placed = web.web;
            only_placed.face_of.clear();
            for (size_t i = 0; i < web.glyphs.size(); ++i) {
                if (web.web.face_of[i] < 0) continue;
                placed.push_back(web.glyphs[i]);
                only_placed.face_of.push_back(web.web.face_of[i]);
            }
            EXPECT_FALSE(placed.empty());
            expect_faithful(only_placed, std::string(program->begin(), program->end()), placed);
            ++made;
        }
    }
    EXPECT_GT(made, 0);
}
