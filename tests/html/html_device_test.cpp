// The HTML page device: page files, heads, picture element, single-file
// mode, failures, and what reaches the drawing device.
#include <gtest/gtest.h>

#include <GfxState.h>
#include <GlobalParams.h>
#include <Link.h>
#include <PDFDoc.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "html/HtmOutputDev.h"
#include "tk/draw_switches.h"
#include "html_test_rows.h"
#include "mini_pdf.h"
#include "pdfr/pdf_uline_processor.h"
#include "test_files.h"
#include "html/text_scale.h"
#include "tk/tk_exception.h"
#include "poppler_setup.h"

namespace fs = std::filesystem;
using test_support::read_file;

namespace {

// Runs every test in its own empty working directory, as the driver does.
class HtmlDevice : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::ensure_global_params();
        draw_pictures = true;
        cwd_.emplace("html_device");
        detector_ = std::make_unique<pdf_uline_processor>();
    }
    void TearDown() override {
        detector_.reset();
        cwd_.reset();
        draw_pictures = true;
    }

    // Interprets every page of `pdf` into `dev` the way the driver does.
    void convert(const MiniPdf& pdf, HtmOutputDev& dev) {
        pdf.write("in.pdf");
        auto doc = std::make_unique<PDFDoc>(std::make_unique<GooString>("in.pdf"));
        ASSERT_TRUE(doc->isOk());
        dev.start_document(doc.get());
        for (int p = 1; p <= doc->getNumPages(); ++p)
            doc->displayPage(&dev, p, 100.0, 100.0, 0, true, false, false);
    }

    // Converts the one-page `pdf` from "x.pdf" and returns its page file.
    std::string convert_one_page(const MiniPdf& pdf) {
        HtmOutputDev dev("x.pdf");
        dev.set_page_count(1);
        convert(pdf, dev);
        return read_file("page_001.html");
    }

    std::optional<test_support::temp_cwd> cwd_;
    std::unique_ptr<pdf_uline_processor> detector_;
};

// A page of 612 x 792 points (850 x 1100 pixels) with a hand-made page state.
struct letter_page {
    PDFRectangle box{0, 0, 612, 792};
    GfxState state{100, 100, &box, 0, true};
};

// Puts two words of black Arial at device size 12 on the page, the first at
// xMin 72.3 / yMin 100.8, spaced so that the row's width on the page is
// `squeeze` times its estimated width.
void add_two_words(TextPage* page, double squeeze = 1.0) {
    page->fonts.push_back(std::make_unique<TextFontInfo>(nullptr));
    TextFontInfo* font = page->fonts.back().get();
    const double baseline = 100.8 + 0.95 * 12;
    TextWord* a = make_word({"Hello"}, 72.3, baseline);
    TextWord* b = make_word({"world"}, 100, baseline);
    const double px = pdf_width_getter::instance().get_pixelsX();
    const double gap = 3;
    const double w1 = (font_word_width(*a) * px + gap * px) * squeeze - gap;
    const double w2 = font_word_width(*b) * px * squeeze;
    for (TextWord* w : {a, b}) {
        w->gapAfter = false;  // the line builder decides
        w->font = font;
        w->yMin = 100.8;
    }
    if (w1 > 0 && w2 > 0) {
        for (int i = 0; i < 5; ++i) a->edges[i] = 72.3 + w1 * (i + 1) / 5;
        a->xMax = 72.3 + w1;
        b->xMin = a->xMax + gap;
        for (int i = 0; i < 5; ++i) b->edges[i] = b->xMin + w2 * (i + 1) / 5;
        b->xMax = b->xMin + w2;
    } else {
        b->xMin = a->xMax + gap;
        b->xMax = b->xMin + 35;
        for (int i = 0; i < 5; ++i) b->edges[i] = b->xMin + 7 * (i + 1);
    }
    a->firstChar = 0;
    a->charCount = 6;
    b->firstChar = 6;
    b->charCount = 5;
    a->nextWord = b;
    page->words = a;
    page->lastInserted = b;
}

const char* const kWorkedHead =
    "<html>\n"
    "<head>\n"
    "<title>a.pdf - page 1 of 2</title>\n"
    "<script language=\"javascript\" src=\"func.js\"></script>\n"
    "<script type=\"text/javascript\">\n"
    "<!--\n"
    "    var pagetitle=\"a.pdf - page 1 of 2\";\n"
    "    var zoomlevel=100;\n"
    "    var oldzoom=100;\n"
    "    var lastsize=0;\n"
    "//-->\n"
    "</script>\n"
    "<style type=\"text/css\">\n"
    "<!--\n"
    "body { font-family: Arial; font-size: 12.0px }\n"
    ".pos { position: absolute; z-index: 0; left: 0px; top: 0px }\n"
    "-->\n"
    "</style>\n"
    "</head>\n"
    "<body  id=\"12.0\" onload=\"setpagenum(1)\">\n"
    "<nobr><nowrap>\n";

const char* const kWorkedPicture =
    "<div class=\"pos\" id=\"_0:0\" style=\"top:0\">\n"
    "<img name=\"_1100:850\" src=\"page_001.jpg\" height=\"1100\" width=\"850\" border=\"0\" "
    "usemap=\"#Map\" alt=\"\"></img></div>\n";

// The worked page in page pixels: sizes are written as collected (device
// size 12 is 12.0px, in the body size, the row's id and its font-size, where
// a 96-dpi screen gave 16.0), and the row's top puts the browser's baseline
// on the row's (baseline 112.2 less Arial 12's ascent of 11 pixels: 101,
// where the box top less 2 gave 98). Everything else is as it was.
const char* const kWorkedRow =
    "<div class=\"pos\" id=\"_72:101\" style=\"top:101;left:72\">\n"
    "<span id=\"_12.0\" style=\" font-family:Arial; font-size:12.0px; color:#000000\">\n"
    "Hello world<br></span>\n"
    "</div>\n";

const char* const kTrailer = "</nowrap></nobr>\n</body>\n</html>\n";

TEST_F(HtmlDevice, WorkedPageByteForByte) {
    HtmOutputDev dev("C:\\docs\\a.pdf");
    dev.set_page_count(2);
    letter_page page;
    dev.startPage(1, &page.state, nullptr);
    add_two_words(dev.text_page());
    dev.endPage();
    EXPECT_EQ(read_file("page_001.html"),
              std::string(kWorkedHead) + kWorkedPicture + kWorkedRow + kTrailer);
    EXPECT_EQ(dev.page_counter(), 2);
    EXPECT_EQ(dev.page_top(), 0);
}

TEST_F(HtmlDevice, ScaleOfThePagesLastRowCarriesIntoTheNextPage) {
    HtmOutputDev dev("x.pdf");
    dev.set_page_count(2);
    for (int n = 1; n <= 2; ++n) {
        letter_page page;
        dev.startPage(n, &page.state, nullptr);
        // Page 1's row has 0.8 of the room it needs: the factor becomes
        // 0.8 + 1.02 * 0.2^3.
        add_two_words(dev.text_page(), n == 1 ? 0.8 : 1.0);
        dev.endPage();
    }
    std::string first = read_file("page_001.html");
    std::string second = read_file("page_002.html");
    EXPECT_NE(first.find("<body  id=\"12.0\""), std::string::npos);
    // 12 * 0.80816 = 9.70
    EXPECT_NE(first.find("<span id=\"_9.7\" style=\" font-family:Arial; font-size:9.7px;"),
              std::string::npos)
        << first;
    // Page 2's head still sees page 1's factor; its own row puts it back to 1.
    EXPECT_NE(second.find("<body  id=\"9.7\""), std::string::npos) << second.substr(0, 900);
    EXPECT_NE(second.find("<span id=\"_12.0\""), std::string::npos);
    EXPECT_DOUBLE_EQ(dev.text_scale(), 1.0);
}

TEST_F(HtmlDevice, PageWithoutTextHasBodySizeTenAndNoRows) {
    HtmOutputDev dev("/data/x.pdf");
    dev.set_page_count(3);
    MiniPdf pdf;
    pdf.add_page("0 0 1 rg 100 100 50 50 re f");
    convert(pdf, dev);
    std::string html = read_file("page_001.html");
    EXPECT_NE(html.find("var pagetitle=\"x.pdf - page 1 of 3\";"), std::string::npos);
    EXPECT_NE(html.find("body { font-family: Arial; font-size: 10.0px }\n"), std::string::npos);
    EXPECT_NE(html.find("<body  id=\"10.0\" onload=\"setpagenum(1)\">\n"), std::string::npos);
    const std::string tail = std::string(kWorkedPicture) + kTrailer;
    ASSERT_GE(html.size(), tail.size());
    EXPECT_EQ(html.substr(html.size() - tail.size()), tail);
}

TEST_F(HtmlDevice, PictureSizeIsThePageSizeRoundedUp) {
    struct {
        double points_w, points_h;
        const char* name;
    } cases[] = {
        {612, 792, "\"_1100:850\" src=\"page_001.jpg\" height=\"1100\" width=\"850\""},
        // 612.144 points are 850.2 pixels.
        {612.144, 792, "\"_1100:851\" src=\"page_001.jpg\" height=\"1100\" width=\"851\""}};
    for (const auto& c : cases) {
        HtmOutputDev dev("x.pdf");
        dev.set_page_count(1);
        MiniPdf pdf;
        MiniPdf::Page& p = pdf.add_page("");
        p.width = c.points_w;
        p.height = c.points_h;
        convert(pdf, dev);
        EXPECT_NE(read_file("page_001.html").find(c.name), std::string::npos) << c.points_w;
    }
}

TEST_F(HtmlDevice, SingleFileStacksPagesAndWritesOneHeadAndTrailer) {
    HtmOutputDev dev("/d/<b>&\".pdf");
    dev.set_single_file(true);
    dev.set_page_count(2);
    for (int n = 1; n <= 2; ++n) {
        letter_page page;
        dev.startPage(n, &page.state, nullptr);
        add_two_words(dev.text_page());
        dev.endPage();
    }
    EXPECT_FALSE(fs::exists("page_001.html"));
    std::string html = read_file("index.html");
    EXPECT_EQ(html.rfind("<html>\n<head>\n<title>&lt;b&gt;&amp;&quot;.pdf</title>\n", 0), 0u)
        << html.substr(0, 200);
    EXPECT_EQ(html.find("<html>"), html.rfind("<html>"));
    EXPECT_NE(html.find("<body>\n<nobr><nowrap>\n"), std::string::npos);
    EXPECT_NE(html.find("<div class=\"pos\" id=\"_0:0\" style=\"top:0\">\n<img name=\"_1100:850\" "
                        "src=\"page_001.jpg\""),
              std::string::npos);
    EXPECT_NE(
        html.find("<div class=\"pos\" id=\"_0:0\" style=\"top:1100\">\n<img name=\"_1100:850\" "
                  "src=\"page_002.jpg\""),
        std::string::npos);
    EXPECT_NE(html.find("id=\"_72:101\" style=\"top:101;left:72\""), std::string::npos);
    EXPECT_NE(html.find("id=\"_72:1201\" style=\"top:1201;left:72\""), std::string::npos);
    EXPECT_EQ(html.find(kTrailer), html.size() - std::string(kTrailer).size());
    EXPECT_EQ(dev.page_top(), 2200);
}

TEST_F(HtmlDevice, SingleFileWithoutTheLastPageHasNoTrailer) {
    HtmOutputDev dev("x.pdf");
    dev.set_single_file(true);
    dev.set_page_count(3);
    MiniPdf pdf;
    pdf.add_page("");
    pdf.add_page("");
    convert(pdf, dev);
    std::string html = read_file("index.html");
    EXPECT_EQ(html.find("</html>"), std::string::npos);
    EXPECT_NE(html.find("top:1100"), std::string::npos);
}

TEST_F(HtmlDevice, PageFileThatCannotBeCreatedStopsTheRun) {
    fs::create_directory("page_001.html");
    HtmOutputDev dev("x.pdf");
    dev.set_page_count(1);
    letter_page page;
    dev.startPage(1, &page.state, nullptr);
    try {
        dev.endPage();
        FAIL() << "no exception";
    } catch (const tk_exception& e) {
        EXPECT_STREQ(e.what(), "Cannot open destination file");
        EXPECT_EQ(e.level(), 1);
    }
}

TEST_F(HtmlDevice, SecondDeviceIsAnInternalError) {
    HtmOutputDev dev("x.pdf");
    EXPECT_THROW(HtmOutputDev("y.pdf"), tk_mail_assertion);
    EXPECT_TRUE(HtmOutputDev::exists());
}

TEST_F(HtmlDevice, TheTitleCannotBreakTheHeadAndStaysAscii) {
    HtmOutputDev dev("/d/x.pdf");
    dev.set_document_title("x\";alert(1)</script><script>\\ \xc3\xa9t\xc3\xa9 \xf0\x9f\x98\x80");
    dev.set_document_language("de-CH");
    dev.set_page_count(1);
    MiniPdf pdf;
    pdf.add_page("");
    convert(pdf, dev);
    std::string html = read_file("page_001.html");
    EXPECT_EQ(html.rfind("<html lang=\"de-CH\">\n<head>\n", 0), 0u) << html.substr(0, 100);
    EXPECT_NE(
        html.find("var pagetitle=\"x\\\";alert(1)\\x3c/script>\\x3cscript>\\\\ \\u00e9t\\u00e9 "
                  "\\ud83d\\ude00 - page 1 of 1\";"),
        std::string::npos)
        << html.substr(0, 500);
    EXPECT_NE(html.find("<title>x&quot;;alert(1)&lt;/script&gt;&lt;script&gt;\\ &#233;t&#233; "
                        "&#128512; - page 1 of 1</title>"),
              std::string::npos);
    EXPECT_EQ(html.find("</script><script>"), std::string::npos);
    for (unsigned char c : html) EXPECT_LT(c, 0x80);
}

TEST_F(HtmlDevice, PagesNameTheFileNotItsFolder) {
    for (const char* path : {"/home/someone/secret/a.pdf", "C:\\Users\\x\\a.pdf", "a.pdf"}) {
        HtmOutputDev dev(path);
        dev.set_document_title("");  // the document has none
        dev.set_page_count(1);
        MiniPdf pdf;
        pdf.add_page("");
        convert(pdf, dev);
        EXPECT_NE(read_file("page_001.html").find("<title>a.pdf - page 1 of 1</title>"),
                  std::string::npos)
            << path;
    }
}

// Counts dark pixels of the page picture inside a box.
int dark_pixels(HtmOutputDev& dev, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1 && y < dev.picture_height(); ++y)
        for (int x = x0; x < x1 && x < dev.picture_width(); ++x) {
            uint32_t c = dev.pixel(x, y);
            if ((c & 0xFF) < 128 && ((c >> 8) & 0xFF) < 128 && ((c >> 16) & 0xFF) < 128) ++n;
        }
    return n;
}

TEST_F(HtmlDevice, PicturesSwitchDecidesWhetherImagesArePainted) {
    // A black 4 x 4 image scaled to 100 x 100 points at (100, 592).
    MiniPdf pdf;
    int img = pdf.add_rgb_image(4, 4, std::string(48, '\0'));
    pdf.add_page("q 100 0 0 100 100 592 cm /Im1 Do Q",
                 "/XObject << /Im1 " + std::to_string(img) + " 0 R >>");
    for (bool on : {true, false}) {
        draw_pictures = on;
        HtmOutputDev dev("x.pdf");
        dev.set_page_count(1);
        convert(pdf, dev);
        // (100..200, 100..200) points -> (139..277, 139..277) pixels.
        const int dark = dark_pixels(dev, 150, 150, 260, 260);
        if (on)
            EXPECT_GT(dark, 100 * 100);
        else
            EXPECT_EQ(dark, 0);
    }
}

TEST_F(HtmlDevice, VerticalGlyphsGoToThePictureNotTheText) {
    MiniPdf pdf;
    int font = pdf.add_standard_font("Helvetica");
    // Rotated text: every advance points up the page.
    pdf.add_page(
        "BT /F1 24 Tf 0 1 -1 0 300 300 Tm (VERTICAL) Tj ET "
        "BT /F1 24 Tf 1 0 0 1 72 700 Tm (Flat) Tj ET",
        "/Font << /F1 " + std::to_string(font) + " 0 R >>");
    const std::string html = convert_one_page(pdf);
    EXPECT_EQ(html.find("VERTICAL"), std::string::npos);
    EXPECT_EQ(html.find("V"), std::string::npos);
}

// One glyph drawn at (100, 500) with the given device advance; returns the
// page file.
std::string page_of_one_glyph(double ddx, double ddy, CharCode code, const Unicode* u, int uLen) {
    HtmOutputDev dev("x.pdf");
    dev.set_page_count(1);
    letter_page page;
    dev.startPage(1, &page.state, nullptr);
    dev.updateFont(&page.state);
    // The page CTM is [k 0 0 -k 0 1100] with k = 100/72.
    const double k = 100.0 / 72;
    dev.beginString(&page.state, nullptr);
    dev.drawChar(&page.state, 100, 500, ddx / k, -ddy / k, 0, 0, code, 1, u, uLen);
    dev.endString(&page.state);
    dev.endPage();
    return read_file("page_001.html");
}

TEST_F(HtmlDevice, GlyphsWithAnUprightAdvanceAreNotText) {
    struct {
        double ddx, ddy;  // device advance
        bool text;
    } cases[] = {{0.5, 12, false}, {1.0, 12, false}, {1.5, 12, true}, {12, 0, true}};
    const Unicode u[1] = {'Q'};
    for (const auto& c : cases) {
        const bool found =
            page_of_one_glyph(c.ddx, c.ddy, 'Q', u, 1).find(">\nQ<br></span>") != std::string::npos;
        EXPECT_EQ(found, c.text) << c.ddx << "," << c.ddy;
    }
}

// A glyph standing for several letters (a ligature, /ActualText) is split
// into one piece per letter. On steep but not upright text its advance
// passes as horizontal while each piece's is upright, so the word is
// vertical: its row is written as text without a positioned div, and so
// without the div's end tag either.
TEST_F(HtmlDevice, UprightPiecesOfAWideGlyphLeaveThePageBalanced) {
    const Unicode ffi[3] = {'f', 'f', 'i'};
    // Device advance (1.5, 12): not upright; each third (0.5, 4) is.
    const std::string html = page_of_one_glyph(1.5, 12, 'f', ffi, 3);
    EXPECT_NE(html.find("ffi"), std::string::npos) << html;
    auto count = [&](const std::string& tag) {
        size_t n = 0;
        for (size_t at = html.find(tag); at != std::string::npos; at = html.find(tag, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("<div"), count("</div>")) << html;
    EXPECT_EQ(count("<span"), count("</span>")) << html;
}

// Text raised or lowered with Ts keeps its own baseline, so it is written as
// a superscript or a subscript of the row it belongs to, not the other way round.
TEST_F(HtmlDevice, TextRiseDecidesSuperscriptOrSubscript) {
    struct rise_case {
        const char* rise;
        const char* tag;
    } cases[] = {{"4", "<sup "}, {"-3", "<sub "}};
    for (const auto& c : cases) {
        MiniPdf pdf;
        int font = pdf.add_standard_font("Helvetica");
        pdf.add_page(std::string("BT /F1 10 Tf 72 700 Td (E = mc) Tj /F1 7 Tf ") + c.rise +
                         " Ts (2) Tj 0 Ts ET",
                     "/Font << /F1 " + std::to_string(font) + " 0 R >>");
        const std::string html = convert_one_page(pdf);
        const size_t tag = html.find(c.tag);
        ASSERT_NE(tag, std::string::npos) << c.rise << "\n" << html;
        EXPECT_LT(html.find("mc"), tag) << html;
        EXPECT_EQ(html.find(std::string(c.tag) == "<sup " ? "<sub" : "<sup"), std::string::npos)
            << html;
    }
}

TEST_F(HtmlDevice, LinkRectangleIncludesItsBorder) {
    Object o(new GooString("https://example.com/"));
    LinkURI action(&o, std::nullopt);
    struct {
        double x1, y1, x2, y2;
        bool linked;
    } cases[] = {{100, 150, 200, 200, true},  // start point on the left and bottom edges
                 {50, 200, 100, 260, true},   // on the right and top edges
                 {100.5, 150, 200, 200, false},
                 {50, 150, 99.5, 199.5, false}};
    for (const auto& c : cases) {
        HtmOutputDev dev("x.pdf");
        letter_page page;
        dev.startPage(1, &page.state, nullptr);
        TextWord* w = make_word({"word"}, 100, 200);
        dev.text_page()->words = w;
        dev.drawLink(c.x1, c.y1, c.x2, c.y2, &action);
        EXPECT_EQ(w->linkAction == &action, c.linked) << c.x1 << " " << c.y1;
    }
}

TEST_F(HtmlDevice, LinkAnnotationsMakeAnchorsForTheWordsTheyCover) {
    MiniPdf pdf;
    int font = pdf.add_standard_font("Helvetica");
    int link = pdf.add_uri_link(70, 690, 200, 720, "https://example.com/?a=1&b=2");
    // "Moved" is drawn in a translated coordinate system: the link is
    // matched where the word is on the page, not in the content's user space.
    int moved = pdf.add_uri_link(70, 590, 200, 620, "https://example.com/moved");
    int bad = pdf.add_uri_link(70, 490, 200, 520, "javascript:alert(1)");
    MiniPdf::Page& p = pdf.add_page(
        "BT /F1 12 Tf 1 0 0 1 72 700 Tm (Linked) Tj ET "
        "BT /F1 12 Tf 1 0 0 1 72 650 Tm (Plain) Tj ET "
        "q 1 0 0 1 72 600 cm BT /F1 12 Tf 1 0 0 1 0 0 Tm (Moved) Tj ET Q "
        "BT /F1 12 Tf 1 0 0 1 72 500 Tm (Script) Tj ET "
        "BT /F1 12 Tf 1 0 0 1 72 400 Tm (End) Tj ET",
        "/Font << /F1 " + std::to_string(font) + " 0 R >>");
    p.annots = {link, moved, bad};
    const std::string html = convert_one_page(pdf);
    const std::string anchor = "<a href=\"https://example.com/?a=1&amp;b=2\">";
    const size_t a = html.find(anchor);
    ASSERT_NE(a, std::string::npos) << html;
    EXPECT_LT(a, html.find("Linked"));
    const size_t close1 = html.find("</a>");
    EXPECT_LT(html.find("Linked"), close1);
    EXPECT_LT(close1, html.find("Plain"));
    const size_t b = html.find("<a href=\"https://example.com/moved\">");
    ASSERT_NE(b, std::string::npos) << html;
    EXPECT_LT(b, html.find("Moved"));
    EXPECT_LT(html.find("Moved"), html.find("</a>", b));
    EXPECT_LT(html.find("</a>", b), html.find("Script"));
    EXPECT_EQ(html.find("javascript:"), std::string::npos);
    EXPECT_NE(html.find("Script"), std::string::npos);
}

}  // namespace

// Text whose glyphs the picture shows (a Type 3 font's drawn glyphs, text
// that only clips) stays text in the page but is not painted by the
// browser: its words are written transparent, and a word ends where the
// kind changes. Shapes and clipped fills reach the picture.
TEST_F(HtmlDevice, GlyphsThePictureShowsAreTransparentText) {
    MiniPdf pdf;
    const int helvetica = pdf.add_standard_font("Helvetica");
    const int square = pdf.add_stream("", "1000 0 0 0 800 800 d1 0 0 800 800 re f");
    const int type3 = pdf.add_object(
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 800 800] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /sq " + std::to_string(square) + " 0 R >> /Encoding << /Type /Encoding "
        "/Differences [120 /sq] >> /FirstChar 120 /LastChar 120 /Widths [1000] >>");
    pdf.add_page("BT /T3 40 Tf 72 700 Td (xx) Tj /F1 40 Tf (Plain) Tj ET "
                 "q BT 7 Tr /F1 40 Tf 72 600 Td (Clip) Tj ET 1 0 0 rg 0 0 612 792 re f Q",
                 "/Font << /F1 " + std::to_string(helvetica) + " 0 R /T3 " + std::to_string(type3) +
                     " 0 R >>");
    HtmOutputDev dev("x.pdf");
    dev.set_page_count(1);
    convert(pdf, dev);
    const std::string html = read_file("page_001.html");
    const auto style_before = [&](const std::string& word) {
        const size_t at = html.find(word);
        if (at == std::string::npos) return std::string("(missing)");
        const size_t open = html.rfind("style=\"", at);
        return html.substr(open, html.find('"', open + 7) - open);
    };
    EXPECT_NE(style_before("\nxx<").find("color:transparent"), std::string::npos) << html;
    EXPECT_EQ(style_before("Plain").find("color:transparent"), std::string::npos) << html;
    EXPECT_NE(style_before("Clip").find("color:transparent"), std::string::npos) << html;
    // 40 points = 55.6 pixels: the first square from (100, 84) to (144, 128),
    // the clipped red fill in the letters of "Clip" (baseline 266.7).
    EXPECT_EQ(dev.pixel(120, 110), 0x000000u);
    int red = 0;
    for (int y = 225; y < 268; ++y)
        for (int x = 100; x < 200; ++x) red += dev.pixel(x, y) == 0x0000FFu;
    EXPECT_GT(red, 100);
    EXPECT_EQ(dev.pixel(400, 600), 0xFFFFFFu);  // the fill stays inside the letters
}
