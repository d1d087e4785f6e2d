// Broken and hostile documents: pages that cannot be found, page trees with
// nothing in them, pictures that declare far more than they hold, pages that
// never end or eat memory, image faults Poppler skips, and encryption that
// covers only embedded files. Each is a small document made here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "corpus.h"
#include "jpeg_read.h"
#include "run_program.h"
#include "test_pdfs.h"

namespace fs = std::filesystem;

namespace {

const std::string kCannotRead =
    "The program cannot read PDF document. It might be corrupted or\n"
    "does not comply with Adobe PDF format.";

std::string stream_object(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
}

// A page of `content` (object `contents`) under page tree object 2.
std::string page_object(int contents, const std::string& resources = "",
                        const std::string& box = "[0 0 612 792]") {
    return "<< /Type /Page /Parent 2 0 R /MediaBox " + box + " /Resources << " + resources +
           " >> /Contents " + std::to_string(contents) + " 0 R >>";
}

const std::string kHelvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

// Page 1 says "First page"; page 2 shows `content` with `resources`, whose
// extra objects follow from object 7 on.
std::string second_page_pdf(const std::string& content, const std::string& resources,
                            const std::vector<std::string>& extra,
                            const std::string& box = "[0 0 612 792]") {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
        page_object(4, "/Font << /F1 6 0 R >>"),
        stream_object("", "BT /F1 24 Tf 72 700 Td (First page) Tj ET"),
        page_object(7, resources, box),
        kHelvetica,
        stream_object("", content),
    };
    objects.insert(objects.end(), extra.begin(), extra.end());
    return raw_pdf(objects);
}

// Forms nested `depth` deep, each drawing the next ten times; the innermost
// fills a tiny square ten times: 10^(depth+1) fills, far more than a page
// can draw in seconds. The page's XObject /X is object `first`.
std::vector<std::string> endless_forms(int first, int depth) {
    std::vector<std::string> forms;
    std::string ten_calls;
    for (int i = 0; i < 10; ++i) ten_calls += "/X Do ";
    for (int i = 0; i < depth; ++i) {
        const bool last = i == depth - 1;
        std::string body = last ? "" : ten_calls;
        if (last)
            for (int k = 0; k < 10; ++k) body += "0 0 1 1 re f ";
        const std::string res =
            last ? ""
                 : "/Resources << /XObject << /X " + std::to_string(first + i + 1) + " 0 R >> >>";
        forms.push_back(
            stream_object("/Type /XObject /Subtype /Form /BBox [0 0 612 792] " + res, body));
    }
    return forms;
}

class hostile : public ::testing::Test {
protected:
    program_result convert(const std::string& pdf,
                           const std::map<std::string, std::string>& env = {}) {
        std::ofstream(tmp / "in.pdf", std::ios::binary) << pdf;
        return run_program(HALVANE_BIN, {"--src=in.pdf", "--dest=out"}, tmp.path(), env);
    }
    // Names of the page files of kind `ext` (".jpg", ".html") written to out/.
    std::vector<std::string> pages(const std::string& ext) {
        std::vector<std::string> v;
        if (!fs::is_directory(tmp / "out")) return v;
        for (auto& e : fs::directory_iterator(tmp / "out"))
            if (e.path().extension() == ext && e.path().filename().string().rfind("page_", 0) == 0)
                v.push_back(e.path().stem().string());
        std::sort(v.begin(), v.end());
        return v;
    }
    // page_001 ... page_n, each with its picture and its HTML file.
    void expect_pages(int n) {
        std::vector<std::string> want;
        for (int i = 1; i <= n; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "page_%03d", i);
            want.push_back(name);
        }
        EXPECT_EQ(pages(".jpg"), want);
        EXPECT_EQ(pages(".html"), want);
    }
    temp_folder tmp;
};

}  // namespace

TEST_F(hostile, PageTreesWithoutAReadablePageFailAtStartUp) {
    struct {
        const char* what;
        std::vector<std::string> objects;
    } const cases[] = {
        {"kid that is not a page",
         {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "42"}},
        {"count 0 over a missing kid",
         {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [7 0 R] /Count 0 >>"}},
        {"no page tree", {"<< /Type /Catalog /Pages 2 0 R >>", "(not a page tree)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(tmp / "out");
        program_result r = convert(raw_pdf(c.objects));
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, kCannotRead + "\n");
        EXPECT_FALSE(fs::exists(tmp / "out"));
    }
}

TEST_F(hostile, EmptyPageTreeIsADocumentOfNoPages) {
    program_result r = convert(
        raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"}));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_TRUE(fs::is_regular_file(tmp / "out/index.html"));
    expect_pages(0);
}

TEST_F(hostile, PageThatCannotBeFoundEndsTheRunWithoutDrift) {
    // Three kids, the second a string: Poppler finds the first page and
    // loses one of the others.
    const std::string text = "BT /F1 24 Tf 72 700 Td (Page) Tj ET";
    program_result r = convert(raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 6 0 R 4 0 R] /Count 3 >>",
        page_object(5, "/Font << /F1 7 0 R >>"),
        page_object(5, "/Font << /F1 7 0 R >>"),
        stream_object("", text),
        "(not a page)",
        kHelvetica,
    }));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.out.rfind("Error:\nPage ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find(" cannot be read. The PDF document might be corrupted.\n"),
              std::string::npos);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2);
    // Whatever Poppler made of the tree, every page written has its picture
    // under the same number, counted from 001.
    const std::vector<std::string> written = pages(".jpg");
    ASSERT_FALSE(written.empty());
    expect_pages(static_cast<int>(written.size()));
}

TEST_F(hostile, PictureCostsWhatIsDrawnNotWhatIsDeclared) {
    // Each declares hundreds of megabytes of samples and holds a few bytes
    // (the rest of the rows come as Poppler's padding); under a memory
    // budget far below what expanding them would take, each converts.
    const std::string grey40(60000, '\x40');
    struct {
        const char* what;
        std::string content;
        std::vector<std::string> extra;  // objects 8 on; the image is 8
    } const cases[] = {
        {"20000 x 20000 grey",
         "q 500 0 0 700 50 50 cm /Im Do Q",
         {stream_object("/Type /XObject /Subtype /Image /Width 20000 /Height 20000 "
                        "/ColorSpace /DeviceGray /BitsPerComponent 8",
                        grey40)}},
        {"99999999 x 57 RGB",
         "q 500 0 0 100 50 50 cm /Im Do Q",
         {stream_object("/Type /XObject /Subtype /Image /Width 99999999 /Height 57 "
                        "/ColorSpace /DeviceRGB /BitsPerComponent 8",
                        "abc")}},
        {"20000 x 20000 flipped with a soft mask as large",
         "q 500 0 0 -700 50 750 cm /Im Do Q",
         {stream_object("/Type /XObject /Subtype /Image /Width 20000 /Height 20000 "
                        "/ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 9 0 R",
                        grey40),
          stream_object("/Type /XObject /Subtype /Image /Width 20000 /Height 20000 "
                        "/ColorSpace /DeviceGray /BitsPerComponent 8",
                        std::string(40000, '\xff'))}},
        {"stencil masks of 20000 x 20000, upright and turned",
         "q 0 0 0 rg 500 0 0 300 50 400 cm /Im Do Q q 0 0 0 rg 0 300 -500 0 550 50 cm /Im Do Q",
         {stream_object("/Type /XObject /Subtype /Image /Width 20000 /Height 20000 /ImageMask true",
                        std::string(10000, '\x00'))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(tmp / "out");
        program_result r = convert(second_page_pdf(c.content, "/XObject << /Im 8 0 R >>", c.extra),
                                   {{"HALVANE_MEMORY_MB", "400"}});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out, "");
        expect_pages(2);
    }
    // Rows are placed where they belong: an image whose data fills its top
    // tenth (run-length coded) is grey there and white below, the padding
    // painted as (255, 255, 250) by the rule for white.
    std::string runs;
    for (int i = 0; i < 20000 * 2000 / 125; ++i) runs += std::string("\x84\x40", 2);  // 125 x 0x40
    runs += '\x80';
    fs::remove_all(tmp / "out");
    ASSERT_EQ(convert(second_page_pdf(cases[0].content, "/XObject << /Im 8 0 R >>",
                                      {stream_object("/Type /XObject /Subtype /Image /Width 20000 "
                                                     "/Height 20000 /ColorSpace /DeviceGray "
                                                     "/BitsPerComponent 8 /Filter /RunLengthDecode",
                                                     runs)}),
                      {{"HALVANE_MEMORY_MB", "400"}})
                  .status,
              0);
    test_support::rgb_picture pic;
    ASSERT_TRUE(test_support::read_jpeg((tmp / "out/page_002.jpg").string(), pic));
    // The picture spans x 69..763 and y 58..1030 at 100 dpi.
    for (int y : {70, 140}) {
        SCOPED_TRACE(y);
        EXPECT_NEAR(int(pic.rgb(400, y) & 0xFF), 0x40, 8);
        EXPECT_NEAR(int(pic.rgb(400, y) >> 16), 0x40, 8);
    }
    EXPECT_GE(pic.rgb(400, 550) >> 16, 0xF0u);
    EXPECT_NEAR(int(pic.rgb(400, 550) & 0xFF), 250, 4);
    EXPECT_GE(pic.rgb(30, 550) & 0xFF, 0xFCu);  // beside the picture: the white page
}

TEST_F(hostile, TurnedStencilCostsTheRowsItHoldsNotItsDeclaredArea) {
    // A stencil mask given a quarter turn declares 200000 x 200000 bits and
    // holds four striped rows. Resampled over its declared area it would
    // take minutes; under a page budget of 10 seconds (the watchdog ends a
    // page stuck in one drawing 10 seconds later) it must still convert. It takes about
    // 1.5 s alone; the budget leaves room for a machine busy with other
    // tests, since the budget is wall time.
    const std::string striped(25000 * 4, '\x0f');
    program_result r = convert(
        second_page_pdf("q 0 0 1 rg 0 300 -500 0 550 50 cm /Im Do Q", "/XObject << /Im 8 0 R >>",
                        {stream_object("/Type /XObject /Subtype /Image /Width 200000 "
                                       "/Height 200000 /ImageMask true",
                                       striped)}),
        {{"HALVANE_MEMORY_MB", "400"}, {"HALVANE_PAGE_SECONDS", "10"}});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    expect_pages(2);
}

TEST_F(hostile, PageOverItsTimeBudgetEndsTheRun) {
    // With text before the drawings, the page's text has gone to the
    // reading order's analysis when the page runs out of time: the run ends
    // all the same, nothing left hanging.
    std::string text;
    for (int line = 0; line < 40; ++line)
        text += "BT /F1 10 Tf 72 " + std::to_string(740 - 14 * line) + " Td (left words " +
                std::to_string(line) + ") Tj 250 0 Td (right words " + std::to_string(line) +
                ") Tj ET\n";
    const struct {
        const char* what;
        std::string content, resources;
    } cases[] = {
        {"drawings only", "/X Do /X Do", "/XObject << /X 8 0 R >>"},
        {"text, then drawings", text + "/X Do /X Do",
         "/Font << /F1 6 0 R >> /XObject << /X 8 0 R >>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(tmp / "out");
        program_result r = convert(second_page_pdf(c.content, c.resources, endless_forms(8, 9)),
                                   {{"HALVANE_PAGE_SECONDS", "1"}});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out,
                  "Error:\nPage 2 takes longer than the time limit of 1 seconds per page "
                  "(HALVANE_PAGE_SECONDS).\n");
        EXPECT_EQ(r.err, "");
        expect_pages(1);  // the endless page leaves no file of its own
    }
}

TEST_F(hostile, ProcessOverItsMemoryBudgetEndsTheRun) {
    // A 200 x 200 inch page: its canvas alone is 1.6 GB.
    program_result r =
        convert(second_page_pdf("0 0 1 rg 0 0 100 100 re f", "", {}, "[0 0 14400 14400]"),
                {{"HALVANE_MEMORY_MB", "300"}});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out,
              "Error:\nPage 2 needs more memory than the limit of 300 MB (HALVANE_MEMORY_MB).\n");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::is_regular_file(tmp / "out/page_001.jpg"));
    EXPECT_TRUE(fs::is_regular_file(tmp / "out/page_001.html"));
}

TEST_F(hostile, OnlyAnImageColourMapThatCannotBeBuiltStopsTheRun) {
    struct {
        const char* what;
        std::string image;
        bool stops;
    } const cases[] = {
        {"Decode too short for RGB",
         "/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Decode [0 1]", true},
        {"width 0", "/Width 0 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8", false},
        {"soft mask that is not a stream",
         "/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask << >>", false},
        {"soft mask in RGB",
         "/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 9 0 R", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(tmp / "out");
        program_result r = convert(second_page_pdf(
            "q 100 0 0 100 50 50 cm /Im Do Q BT /F1 24 Tf 72 700 Td (Second) Tj ET",
            "/XObject << /Im 8 0 R >> /Font << /F1 6 0 R >>",
            {stream_object("/Type /XObject /Subtype /Image " + c.image, std::string(12, '\x80')),
             stream_object(
                 "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                 "/BitsPerComponent 8",
                 std::string(12, '\x10'))}));
        if (c.stops) {
            EXPECT_EQ(r.status, 255);
            EXPECT_EQ(r.out,
                      "Error:\nThe program cannot read PDF document. It might be corrupted or "
                      "does not comply with Adobe PDF format.\n");
            expect_pages(1);
        } else {
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            EXPECT_EQ(r.out + r.err, "");
            expect_pages(2);
        }
    }
}

TEST_F(hostile, EncryptionOfEmbeddedFilesOnlyOpensLikeNone) {
    if (!test_support::have_program("qpdf")) GTEST_SKIP() << "qpdf missing";
    // qpdf's AES-256 dictionary, made to cover embedded files only (as
    // writers do for "encrypt attachments"): streams and strings in clear,
    // no file identifier (revision 6 needs none).
    text_pdf(1).write(tmp / "plain.pdf");
    ASSERT_EQ(run_program("/bin/sh", {"-c", "qpdf --encrypt user owner 256 -- plain.pdf enc.pdf"},
                          tmp.path())
                  .status,
              0);
    std::ifstream in(tmp / "enc.pdf", std::ios::binary);
    const std::string enc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = enc.find("<< /CF << /StdCF");
    ASSERT_NE(at, std::string::npos);
    std::string dict = enc.substr(at, enc.find(">>\nendobj", at) + 2 - at);
    for (const char* filter : {"/StmF /StdCF", "/StrF /StdCF"}) {
        const size_t f = dict.find(filter);
        ASSERT_NE(f, std::string::npos) << dict;
        dict.replace(f, std::string(filter).size(), std::string(filter).substr(0, 6) + "/Identity");
    }
    dict.insert(dict.size() - 2, "/EFF /StdCF ");
    program_result r = convert(raw_pdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         page_object(4, "/Font << /F1 5 0 R >>"),
         stream_object("", "BT /F1 24 Tf 72 700 Td (Attachments locked) Tj ET"), kHelvetica, dict},
        "/Encrypt 6 0 R"));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out + r.err, "");
    std::ifstream page(tmp / "out/page_001.html");
    const std::string html((std::istreambuf_iterator<char>(page)),
                           std::istreambuf_iterator<char>());
    EXPECT_NE(html.find("Attachments"), std::string::npos);
}
