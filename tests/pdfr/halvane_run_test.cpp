// The drawing side seen from the command line: page pictures of a real run,
// the drawing and picture switches, a damaged image stopping the run, and
// pictures compared with pdftoppm's.
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <vector>

#include "corpus.h"
#include "draw_harness.h"
#include "jpeg_read.h"
#include "needs.h"
#include "run_program.h"
#include "test_files.h"

using namespace test_support;

namespace {

// A blue square drawn as a path and a red image beside it (page 100 x 100 px).
std::string write_switch_fixture(const ScratchDir& dir) {
    MiniPdf pdf;
    const int img = pdf.add_rgb_image(1, 1, std::string("\xFF\x00\x00", 3));
    add_square_page(
        pdf, std::string(kPixelSpace) + "0 0 1 rg 10 30 30 40 re f q 30 0 0 40 60 30 cm /Im1 Do Q",
        image_resources(img));
    return write_pdf(pdf, dir, "switches.pdf");
}

// Converts `src` into the folder `dest`, `flags` (shell syntax) first;
// returns the exit status, standard output in `out`.
int convert(const std::string& src, const std::string& dest, std::string& out,
            const std::string& flags = "") {
    return run_halvane(flags + " --dest=\"" + dest + "\" --src=\"" + src + "\"", out);
}

TEST(HalvaneRun, DrawingAndPictureSwitches) {
    ScratchDir dir;
    const std::string src = write_switch_fixture(dir);
    const struct {
        const char* flags;
        bool path, picture;
    } cases[] = {{"", true, true}, {"--no_graph", false, true}, {"--no_pict", true, false}};
    int k = 0;
    for (const auto& c : cases) {
        const std::string dest = dir.file("out" + std::to_string(k++));
        std::string out;
        ASSERT_EQ(convert(src, dest, out, c.flags), 0) << c.flags << ": " << out;
        rgb_picture img;
        ASSERT_TRUE(read_jpeg(dest + "/page_001.jpg", img)) << c.flags;
        ASSERT_EQ(img.width, 100);
        EXPECT_EQ(near(img.bgr(25, 50), 0xFF0000), c.path) << c.flags;     // blue square
        EXPECT_EQ(near(img.bgr(75, 50), 0x0000FF), c.picture) << c.flags;  // red image
        EXPECT_TRUE(near(img.bgr(50, 10), 0xFFFFFF)) << c.flags;
    }
}

TEST(HalvaneRun, DamagedImageStopsAfterEarlierPages) {
    ScratchDir dir;
    MiniPdf pdf;
    // A colour space that names nothing: no colour map can be built.
    const int bad = pdf.add_stream(
        "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /NoSuchSpace "
        "/BitsPerComponent 8",
        "x");
    add_square_page(pdf, std::string(kPixelSpace) + "0 0 1 rg 10 10 50 50 re f");
    add_square_page(pdf, std::string(kPixelSpace) + "q 50 0 0 50 10 10 cm /Im1 Do Q",
                    image_resources(bad));
    const std::string src = write_pdf(pdf, dir, "bad.pdf");
    const std::string dest = dir.file("out");
    std::string out;
    EXPECT_EQ(convert(src, dest, out), 255);
    EXPECT_NE(out.find("Error:"), std::string::npos) << out;
    // One line: the message's line feed became a blank.
    EXPECT_NE(out.find("The program cannot read PDF document. It might be corrupted or does not"),
              std::string::npos)
        << out;
    rgb_picture img;
    ASSERT_TRUE(read_jpeg(dest + "/page_001.jpg", img));
    EXPECT_TRUE(near(img.bgr(30, 60), 0xFF0000));
    EXPECT_FALSE(std::filesystem::exists(dest + "/page_002.jpg"));
}

// Underlines found while the page is interpreted: kept out of the picture
// and written as <U> around the text; a rule far below the text is painted.
TEST(HalvaneRun, UnderlinesLeaveThePictureForTheHtml) {
    ScratchDir dir;
    MiniPdf pdf;
    const int font = pdf.add_standard_font("Helvetica");
    add_square_page(pdf,
                    std::string(kPixelSpace) +
                        "BT /F1 12 Tf 10 60 Td (Underlined) Tj ET 10 58 60 1 re f "
                        "BT /F1 12 Tf 10 30 Td (Plain) Tj ET 10 15 60 1 re f",
                    font_resources(font));
    const std::string src = write_pdf(pdf, dir, "uline.pdf");
    const std::string dest = dir.file("out");
    std::string out;
    ASSERT_EQ(convert(src, dest, out), 0) << out;
    rgb_picture img;
    ASSERT_TRUE(read_jpeg(dest + "/page_001.jpg", img));
    int underlineInk = 0, ruleInk = 0;
    for (int x = 12; x < 68; ++x) {
        for (int y = 40; y <= 43; ++y) underlineInk += !near(img.bgr(x, y), 0xFFFFFF, 60);
        for (int y = 83; y <= 86; ++y) ruleInk += !near(img.bgr(x, y), 0xFFFFFF, 60);
    }
    EXPECT_EQ(underlineInk, 0);
    EXPECT_GT(ruleInk, 20);
    const std::string text = read_file(dest + "/page_001.html");
    EXPECT_NE(text.find("<U>"), std::string::npos) << text;
}

// Reads a binary PGM (P5, maxval 255) as written by pdftoppm -gray.
bool read_pgm(const std::string& path, int& w, int& h, std::vector<uint8_t>& px) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    int maxv = 0;
    const bool ok = std::fscanf(f, "P5 %d %d %d", &w, &h, &maxv) == 3 && maxv == 255;
    std::fgetc(f);
    px.resize(size_t(w) * h);
    const bool full = ok && std::fread(px.data(), 1, px.size(), f) == px.size();
    std::fclose(f);
    return full;
}

// Every corpus page converts, and nothing is painted into its picture where
// pdftoppm shows an empty page: drawings and pictures land where they belong
// (horizontal text is left out of the picture, so the reverse is not checked).
TEST(HalvaneRun, CorpusPicturesInkOnlyWherePdftoppmDoes) {
    if (!std::filesystem::exists(corpus_dir())) GTEST_SKIP() << "no corpus";
    if (!have_program("pdftoppm")) SKIP_FOR_MISSING("no pdftoppm");
    ScratchDir dir;
    int checked = 0;
    for (const std::filesystem::path& pdf : corpus_pdfs()) {
        const std::string name = pdf.filename().string();
        const std::string pswd = corpus_password(pdf);
        const std::string dest = dir.file(name + ".out");
        std::string out;
        ASSERT_EQ(convert(pdf.string(), dest, out, "--pswd=\"" + pswd + "\""), 0)
            << name << ": " << out;
        const std::string ref = dir.file(name + ".ref");
        const std::string cmd = "pdftoppm -r 100 -gray " +
                                (pswd.empty() ? std::string() : "-upw " + pswd + " ") + "\"" +
                                pdf.string() + "\" \"" + ref + "\"";
        int status = -1;
        run_command(cmd, &status);
        ASSERT_EQ(status, 0) << name;
        for (int page = 1;; ++page) {
            char jpg[32];
            std::snprintf(jpg, sizeof jpg, "/page_%03d.jpg", page);
            rgb_picture ours;
            if (!read_jpeg(dest + jpg, ours)) break;
            // pdftoppm numbers its files with as many digits as the page count needs.
            std::string refPath;
            for (int digits = 1; digits <= 3 && refPath.empty(); ++digits) {
                char suffix[32];
                std::snprintf(suffix, sizeof suffix, "-%0*d.pgm", digits, page);
                if (std::filesystem::exists(ref + suffix)) refPath = ref + suffix;
            }
            int w, h;
            std::vector<uint8_t> r;
            ASSERT_TRUE(read_pgm(refPath, w, h, r)) << name << " page " << page;
            int stray = 0;
            for (int y = 0; y < std::min(h, ours.height); ++y)
                for (int x = 0; x < std::min(w, ours.width); ++x) {
                    const uint32_t c = ours.bgr(x, y);
                    const int grey = ((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)) / 3;
                    if (grey >= 128) continue;
                    bool refInk = false;  // one pixel of slack for rounding
                    for (int dy = -1; dy <= 1 && !refInk; ++dy)
                        for (int dx = -1; dx <= 1 && !refInk; ++dx) {
                            const int xx = x + dx, yy = y + dy;
                            refInk = xx >= 0 && yy >= 0 && xx < w && yy < h &&
                                     r[size_t(yy) * w + xx] < 230;
                        }
                    stray += !refInk;
                }
            EXPECT_LT(stray, 50) << name << " page " << page;
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}

// Samples of `bits` bits packed into rows of `cols` samples, each row
// starting on a byte; 16-bit samples are big-endian.
std::string pack_samples(const std::vector<std::vector<uint32_t>>& rows, int bits) {
    std::string out;
    for (const auto& row : rows) {
        uint32_t acc = 0;
        int held = 0;
        for (const uint32_t v : row) {
            acc = (acc << bits) | v;
            held += bits;
            while (held >= 8) {
                held -= 8;
                out += char((acc >> held) & 0xFF);
            }
        }
        if (held > 0) out += char((acc << (8 - held)) & 0xFF);
    }
    return out;
}

// Soft masks of every sample depth, one with an inverted /Decode, each over
// a grey image of 4 x 2 cells of 24 x 24 pixels (the mask has one sample per
// cell). Every cell draws as pdftoppm draws it: the image laid over the
// background by the mask's value, partial ones blended.
// Compared: a 6 x 6 block at each cell's centre, away from the resampled
// edges; the background and image greys are ones the JPEG keeps exactly.
TEST(HalvaneRun, SoftMasksOfEveryDepthDrawAsPdftoppmDoes) {
    if (!have_program("pdftoppm")) SKIP_FOR_MISSING("no pdftoppm");
    const struct {
        int bits;
        bool inverted;
    } masks[] = {{1, false}, {2, false}, {4, false}, {8, false}, {8, true}, {16, false}};
    constexpr int kCols = 4, kRows = 2, kCell = 24, kBackground = 102;  // 0.4 g
    const uint32_t greys[kRows][kCols] = {{20, 50, 80, 110}, {140, 170, 200, 230}};
    // Per cell: none, full, just below one half, just above.
    enum Level { kNone, kFull, kBelow, kAbove };
    const Level levels[kRows][kCols] = {{kNone, kFull, kBelow, kAbove},
                                        {kFull, kNone, kAbove, kBelow}};
    const auto sample = [](int bits, Level level) {
        const uint32_t max = (1u << bits) - 1;
        const uint32_t values[] = {0, max, max / 2, max / 2 + 1};
        return values[level];
    };
    const auto left = [](int i) { return 20 + (i % 2) * 130; };
    const auto top = [](int i) { return 20 + (i / 2) * 80; };
    constexpr int kPage = 300;  // pixels

    MiniPdf pdf;
    std::string content = std::string(kPixelSpace) + "0.4 g 0 0 " + std::to_string(kPage) + " " +
                          std::to_string(kPage) + " re f\n";
    std::string xobjects;
    std::vector<std::vector<uint32_t>> image(kRows);
    for (int r = 0; r < kRows; ++r) image[size_t(r)].assign(greys[r], greys[r] + kCols);
    for (int i = 0; i < int(std::size(masks)); ++i) {
        std::vector<std::vector<uint32_t>> samples(kRows);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c)
                samples[size_t(r)].push_back(sample(masks[i].bits, levels[r][c]));
        const int mask = pdf.add_stream(
            "/Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceGray "
            "/BitsPerComponent " +
                std::to_string(masks[i].bits) + (masks[i].inverted ? " /Decode [1 0]" : ""),
            pack_samples(samples, masks[i].bits));
        const int img = pdf.add_stream(
            "/Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceGray "
            "/BitsPerComponent 8 /SMask " +
                std::to_string(mask) + " 0 R",
            pack_samples(image, 8));
        xobjects += " /Im" + std::to_string(i) + " " + std::to_string(img) + " 0 R";
        content += "q 96 0 0 48 " + std::to_string(left(i)) + " " +
                   std::to_string(kPage - top(i) - 48) + " cm /Im" + std::to_string(i) + " Do Q\n";
    }
    auto& page = pdf.add_page(content, "/XObject <<" + xobjects + " >>");
    page.width = page.height = kPage * 0.72;
    ScratchDir dir;
    const std::string src = write_pdf(pdf, dir, "soft_masks.pdf");

    const std::string dest = dir.file("out");
    std::string out;
    ASSERT_EQ(convert(src, dest, out), 0) << out;
    rgb_picture ours;
    ASSERT_TRUE(read_jpeg(dest + "/page_001.jpg", ours));
    int status = -1;
    run_command("pdftoppm -r 100 -gray \"" + src + "\" \"" + dir.file("ref") + "\"", &status);
    ASSERT_EQ(status, 0);
    int w = 0, h = 0;
    std::vector<uint8_t> ref;
    ASSERT_TRUE(read_pgm(dir.file("ref-1.pgm"), w, h, ref));
    ASSERT_EQ(ours.width, kPage);
    ASSERT_EQ(ours.height, kPage);
    ASSERT_EQ(w, kPage);
    ASSERT_EQ(h, kPage);

    for (int i = 0; i < int(std::size(masks)); ++i) {
        const double max = double((1u << masks[i].bits) - 1);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) {
                double alpha = sample(masks[i].bits, levels[r][c]) / max;
                if (masks[i].inverted) alpha = 1 - alpha;
                const int expected =
                    int(std::lround(alpha * greys[r][c] + (1 - alpha) * kBackground));
                const int cx = left(i) + c * kCell + kCell / 2, cy = top(i) + r * kCell + kCell / 2;
                int worst = 0, worstRef = 0;
                for (int y = cy - 3; y < cy + 3; ++y)
                    for (int x = cx - 3; x < cx + 3; ++x) {
                        const uint32_t p = ours.rgb(x, y);
                        const int grey =
                            int(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) + 1) / 3;
                        worst = std::max(worst, std::abs(grey - expected));
                        worstRef =
                            std::max(worstRef, std::abs(grey - int(ref[size_t(y) * w + x])));
                    }
                const std::string where = std::to_string(masks[i].bits) + " bits" +
                                          (masks[i].inverted ? " inverted" : "") + ", cell " +
                                          std::to_string(r) + "," + std::to_string(c);
                EXPECT_LE(worst, 1) << where << ": expected grey " << expected;
                EXPECT_LE(worstRef, 1) << where << ": pdftoppm differs";
            }
    }
}

}  // namespace
