// Font classification: stand-in family, bold and italic from the PDF font's
// names and flags, and the space ratio measured in the stand-in family.
#include <GfxFont.h>
#include <GfxState.h>
#include <GlobalParams.h>
#include <OutputDev.h>
#include <PDFDoc.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "mini_pdf.h"
#include "fonts/pdf_width_getter.h"
#include "tk/tk_exception.h"
#include "poppler_setup.h"

namespace {

TEST(FontFamilyTable, EntriesParseIntoCodesAndFamilies) {
    const auto& t = font_family_table();
    ASSERT_EQ(t.size(), 12u);
    struct {
        int index;
        int code;
        const char* family;
    } cases[] = {
        {0, 11, "Arial Narrow"},      {1, 10, "Arial"},           {2, 12, "Franklin Gothic"},
        {3, 12, "Verdana"},           {4, 20, "Times New Roman"}, {6, 22, "Palatino Linotype"},
        {7, 30, "Courier New"},       {8, 31, "Lucida Console"},  {10, 50, "Minion"},
        {11, 60, "Haettenschweiler"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(t[c.index].code(), c.code) << c.family;
        EXPECT_EQ(t[c.index].family(), c.family);
    }
}

struct classify_case {
    const char* name;      // nullptr: no name
    const char* embedded;  // nullptr: no embedded name
    int flags;
    int entry;  // 1-based, as the family table numbers them
    bool bold, italic;
};

TEST(FontClassify, NamesAndFlagsPickEntryAndStyle) {
    const classify_case cases[] = {
        {"ABCDEF+Helvetica-Bold", nullptr, 0, 2, true, false},
        {"TimesNewRomanPS-ItalicMT", nullptr, 0, 5, false, true},  // "Roman" before "Times"
        {"Futura-Book", nullptr, 1, 8, false, false},
        {"Futura-Book", nullptr, 2, 5, false, false},
        {"Futura-Book", nullptr, 0, 2, false, false},
        {"Futura-Book", nullptr, 3, 8, false, false},  // fixed pitch wins over serif
        {"CMBX10", nullptr, 0, 5, true, false},
        {"OpenSans", nullptr, 2, 2, false, false},     // "Sans" keyword before the flags
        {"ArialNarrow", nullptr, 0, 1, false, false},  // entry 1's "Narrow" first
        {"Arial-BoldItalicMT", nullptr, 0, 2, true, true},
        {"Georgia", nullptr, 0, 5, false, false},  // serif keyword
        {"Verdana", nullptr, 0, 4, false, false},
        {"MinionPro-Regular", nullptr, 0, 11, false, false},
        {"Impact", nullptr, 0, 12, false, false},
        {"SymbolMT", nullptr, 0, 10, false, false},
        {"CMTI10", nullptr, 0, 11, false, true},
        {"CMSL10", nullptr, 2, 5, false, true},         // italic keyword, no alias
        {"courier-bold", nullptr, 2, 5, false, false},  // case-sensitive: no match at all
        {"F1", "Courier-Oblique", 0, 8, false, true},   // embedded name when the name misses
        {nullptr, "Georgia-Bold", 0, 5, true, false},
        {nullptr, nullptr, 1, 8, false, false},
        {"", nullptr, 0, 2, false, false},
        // metric clones of the standard fonts, whose flags often say only "symbolic"
        {"OLMHVN+NimbusRomNo9L-Regu", nullptr, 4, 5, false, false},
        {"NimbusRomNo9L-MediItal", nullptr, 4, 5, true, true},  // URW's "Medi" is the bold cut
        {"XMKENB+NimbusSanL-Bold", nullptr, 4, 2, true, false},
        {"NimbusSanL-ReguCondItal", nullptr, 4, 1, false, true},  // narrow cut: Arial Narrow
        {"JNNPWA+NimbusMonL-Regu", nullptr, 4, 8, false, false},
        {"NimbusMonL-BoldObli", nullptr, 4, 8, true, true},
        {"NimbusMonoPS-Regular", nullptr, 0, 8, false, false},
        {"F3", "TeXGyreTermes-Italic", 0, 5, false, true},
        {"TeXGyreHeros-Regular", nullptr, 2, 2, false, false},  // not serif, whatever the flags say
        {"NimbusRomanX", nullptr, 0, 5, false, false},  // not a clone name: the "Roman" alias
    };
    for (const auto& c : cases) {
        std::string name = c.name ? c.name : "", emb = c.embedded ? c.embedded : "";
        font_style s =
            font_classify_names(c.name ? &name : nullptr, c.embedded ? &emb : nullptr, c.flags);
        std::string label = std::string(c.name ? c.name : "(none)") + "/" +
                            (c.embedded ? c.embedded : "(none)") + " flags " +
                            std::to_string(c.flags);
        EXPECT_EQ(s.entry + 1, c.entry) << label;
        EXPECT_EQ(s.family, font_family_table()[c.entry - 1].family()) << label;
        EXPECT_EQ(s.space_ratio, font_family_table()[c.entry - 1].space_ratio) << label;
        EXPECT_EQ(s.bold, c.bold) << label;
        EXPECT_EQ(s.italic, c.italic) << label;
    }
}

TEST(FontClassify, NoFontIsPlainArial) {
    std::string bold = "Bold";
    font_style s = font_classify_names(&bold, &bold, 1, false);
    EXPECT_EQ(s.entry, 1);
    EXPECT_EQ(s.family, "Arial");
    EXPECT_FALSE(s.bold);
    EXPECT_FALSE(s.italic);
}

TEST(FontClassify, NeedsTheMeasurer) {
    ASSERT_FALSE(pdf_width_getter::exists());
    EXPECT_THROW(font_classify(nullptr, 12.0), tk_mail_assertion);
}

TEST(FontClassify, SpaceRatioIsMeasuredInTheFamily) {
    pdf_width_getter g;
    for (double z : {4.0, 9.0, 12.0, 17.5}) {
        font_style s = font_classify(nullptr, z);
        const font_handle arial = stand_in_font("Arial", false, false);
        EXPECT_GT(arial.space_width(z), 0);
        EXPECT_DOUBLE_EQ(s.space_ratio, arial.space_width(z) / z) << z;
    }
    // Nothing to measure against: the table's ratio stays (no division by 0).
    EXPECT_EQ(font_classify(nullptr, 0.0).space_ratio, 0.145);
}

void expect_same_style(const font_style& got, const font_style& want) {
    EXPECT_EQ(got.entry, want.entry);
    EXPECT_EQ(got.family, want.family);
    EXPECT_EQ(got.bold, want.bold);
    EXPECT_EQ(got.italic, want.italic);
    if (std::isnan(want.space_ratio))
        EXPECT_TRUE(std::isnan(got.space_ratio));
    else
        EXPECT_EQ(got.space_ratio, want.space_ratio);
}

TEST(FontClassify, RememberedClassificationFollowsEverySize) {
    pdf_width_getter g;
    font_classification remembered;
    // Repeats, changes back and sizes with nothing to measure against.
    const double sizes[] = {12.0, 12.0, 9.0, 12.0, 0.0, -0.0, -3.0, NAN, NAN, 9.0, INFINITY, 9.0};
    for (double z : sizes) {
        SCOPED_TRACE(z);
        expect_same_style(remembered.style(nullptr, z), font_classify(nullptr, z));
        EXPECT_EQ(remembered.stand_in().family(), "Arial");
        EXPECT_EQ(remembered.stand_in().font(), stand_in_font("Arial", false, false).font());
    }
}

TEST(FontClassify, RememberedClassificationNeedsTheMeasurer) {
    ASSERT_FALSE(pdf_width_getter::exists());
    font_classification remembered;
    EXPECT_THROW(remembered.style(nullptr, 12.0), tk_mail_assertion);
}

// Collects the classification of every drawn character's font, and what one
// remembered classification says for the same font and size.
class classify_dev : public OutputDev {
public:
    bool upsideDown() override { return true; }
    bool useDrawChar() override { return true; }
    bool interpretType3Chars() override { return false; }
    void drawChar(GfxState* state, double, double, double, double, double, double, CharCode, int,
                  const Unicode*, int) override {
        const GfxFont* f = state->getFont().get();
        const double z = state->getTransformedFontSize();
        seen.push_back(font_classify(f, z));
        remembered_seen.push_back(remembered.style(f, z));
        faces.push_back(remembered.stand_in().family());
    }
    std::vector<font_style> seen, remembered_seen;
    std::vector<std::string> faces;
    font_classification remembered;
};

TEST(FontClassify, FontsOfARealPage) {
    test_support::ensure_global_params();
    MiniPdf pdf;
    int helv = pdf.add_standard_font("Helvetica-Bold");
    int desc = pdf.add_object(
        "<< /Type /FontDescriptor /FontName /ABCDEF+Futura-Book /Flags 33 "
        "/FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 900 /Descent -200 "
        "/CapHeight 700 /StemV 80 >>");
    int futura = pdf.add_object(
        "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Futura-Book "
        "/FirstChar 32 /LastChar 126 /Widths [" +
        [] {
            std::string w;
            for (int i = 32; i <= 126; ++i) w += "600 ";
            return w;
        }() +
        "] /FontDescriptor " + std::to_string(desc) + " 0 R >>");
    pdf.add_page(
        "BT /F1 12 Tf 72 700 Td (A) Tj ET BT /F2 10 Tf 72 650 Td (B) Tj ET "
        "BT /F2 14 Tf 72 600 Td (C) Tj /F1 12 Tf (D) Tj /F1 7 Tf (E) Tj ET",
        "/Font << /F1 " + std::to_string(helv) + " 0 R /F2 " + std::to_string(futura) + " 0 R >>");
    std::string path = (std::filesystem::temp_directory_path() / "font_classify_page.pdf").string();
    pdf.write(path);

    pdf_width_getter g;
    PDFDoc doc(std::make_unique<GooString>(path));
    ASSERT_TRUE(doc.isOk());
    classify_dev dev;
    doc.displayPage(&dev, 1, 100, 100, 0, true, false, false);
    ASSERT_EQ(dev.seen.size(), 5u);
    // One remembered classification across font and size changes says what
    // classifying each glyph afresh says.
    for (size_t i = 0; i < dev.seen.size(); ++i) {
        SCOPED_TRACE(i);
        expect_same_style(dev.remembered_seen[i], dev.seen[i]);
        EXPECT_EQ(dev.faces[i], dev.seen[i].family);
    }
    EXPECT_EQ(dev.seen[0].family, "Arial");
    EXPECT_TRUE(dev.seen[0].bold);
    EXPECT_EQ(dev.seen[1].family, "Courier New");  // fixed-pitch flag, no alias
    EXPECT_FALSE(dev.seen[1].bold);
    std::filesystem::remove(path);
}

}  // namespace
