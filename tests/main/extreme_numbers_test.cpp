// One-page PDFs that each carry one extreme number, written out in digits
// (PDF has no exponent notation: "1e30" reads as 1). Every one must convert,
// or stop with "Error:" and status 255, without undefined behaviour (the
// sanitizer build runs this table too) and without gigabytes of memory.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "mini_pdf.h"
#include "test_files.h"

namespace fs = std::filesystem;
using namespace test_support;

namespace {

const std::string k1e30 = "1" + std::string(30, '0');
const std::string k1e9 = "1000000000";
const std::string k3e9 = "3000000000";

constexpr long kMemoryBoundKb = 1024L * 1024;  // far above any page of these

struct run_outcome {
    int status = -1;      // exit status; -1 when killed or not started
    std::string out;      // standard output
    std::string err;      // standard error: a sanitizer's report lands here
    long max_rss_kb = 0;  // peak resident memory of the run
};

// Resident memory of process `pid` in KiB (0 when unknown).
long resident_kb(pid_t pid) {
    long pages = 0, resident = 0;
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/statm").c_str(), "r");
    if (!f) return 0;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Runs halvane on `src` into `dest`, standard output captured. A run that
// has not ended after `hang_seconds` (a hang, not a slow run) or that grows
// past twice the memory bound is killed.
run_outcome convert(const fs::path& src, const fs::path& dest, int hang_seconds = 60) {
    run_outcome r;
    const fs::path out_file = dest.string() + ".out", err_file = dest.string() + ".err";
    const pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen("/dev/null", "r", stdin) ||
            !std::freopen(out_file.c_str(), "w", stdout) ||
            !std::freopen(err_file.c_str(), "w", stderr))
            _exit(126);
        const std::string a = "--src=" + src.string(), b = "--dest=" + dest.string();
        execl(HALVANE_BIN, HALVANE_BIN, a.c_str(), b.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int wstatus = 0;
    rusage usage{};
    for (int waited = 0;; ++waited) {
        const pid_t got = wait4(pid, &wstatus, WNOHANG, &usage);
        if (got == pid) break;
        if (waited >= hang_seconds * 10 || resident_kb(pid) > 2 * kMemoryBoundKb) {
            kill(pid, SIGKILL);
            wait4(pid, &wstatus, 0, &usage);
            break;
        }
        usleep(100000);
    }
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    r.out = read_file(out_file);
    r.err = read_file(err_file);
    r.max_rss_kb = usage.ru_maxrss;
    return r;
}

struct ExtremeCase {
    const char* name;
    const char* media_box;        // "[0 0 W H]" with the numbers as they stand
    std::string content;          // page content; Helvetica is /F1, an image /Im1
    bool refused;                 // must stop with Error: and 255
    const char* image = nullptr;  // /Im1: "rgb" 10 x 57, "wide" (the same with
                                  // /Width 99999999) or "mask" 8 x 8
};

void add_image(MiniPdf& pdf, const std::string& kind, std::string& resources) {
    int img;
    if (kind == "mask")
        img = pdf.add_stream(
            "/Type /XObject /Subtype /Image /Width 8 /Height 8 /ImageMask true "
            "/BitsPerComponent 1",
            std::string("\x0F\xF0\x0F\xF0\x0F\xF0\x0F\xF0", 8));
    else
        img = pdf.add_stream("/Type /XObject /Subtype /Image /Width " +
                                 std::string(kind == "wide" ? "99999999" : "10") +
                                 " /Height 57 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                             std::string(10 * 57 * 3, '\x40'));
    resources += " /XObject << /Im1 " + std::to_string(img) + " 0 R >>";
}

class ExtremeNumbers : public ::testing::TestWithParam<ExtremeCase> {};

TEST_P(ExtremeNumbers, ConvertsOrFailsCleanly) {
    const ExtremeCase& c = GetParam();
    const fs::path dir = make_temp_dir(std::string("halvane_extreme_") + c.name);
    ASSERT_FALSE(dir.empty());
    MiniPdf pdf;
    std::string resources =
        "/Font << /F1 " + std::to_string(pdf.add_standard_font("Helvetica")) + " 0 R >>";
    if (c.image) add_image(pdf, c.image, resources);
    pdf.add_page(c.content, resources).media_box = c.media_box;
    pdf.write(dir / "extreme.pdf");

    const run_outcome r = convert(dir / "extreme.pdf", dir / "out");
    EXPECT_LT(r.max_rss_kb, kMemoryBoundKb) << c.name << ": peak memory in KiB";
    if (c.refused) {
        EXPECT_EQ(r.status, 255) << c.name << ": " << r.out << r.err;
        EXPECT_EQ(r.out.rfind("Error:", 0), 0u) << c.name << ": " << r.out << r.err;
        EXPECT_NE(r.out.find("too large"), std::string::npos) << c.name << ": " << r.out << r.err;
    } else if (r.status != 0) {
        EXPECT_EQ(r.status, 255) << c.name << ": " << r.out << r.err;
        EXPECT_EQ(r.out.rfind("Error:", 0), 0u) << c.name << ": " << r.out << r.err;
    } else {
        EXPECT_TRUE(fs::exists(dir / "out" / "page_001.html")) << c.name;
        EXPECT_TRUE(fs::exists(dir / "out" / "page_001.jpg")) << c.name;
    }
    fs::remove_all(dir);
}

const char* const kLetter = "[0 0 612 792]";
const std::string kHello = "BT /F1 12 Tf 72 700 Td (Hello) Tj ET ";

const ExtremeCase kExtremeCases[] = {
    {"page_3e9_points_high", "[0 0 612 3000000000]", kHello, true},
    {"page_1e9_points_high", "[0 0 612 1000000000]", kHello + "1 w 0 0 m 612 792 l S", true},
    {"page_1e30_points_wide", "[0 0 1000000000000000000000000000000 792]", kHello, true},
    {"text_matrix_1e30", kLetter,
     "BT /F1 12 Tf " + k1e30 + " 0 0 " + k1e30 + " 72 700 Tm (Hello) Tj ET", false},
    {"font_size_1e30", kLetter, "BT /F1 " + k1e30 + " Tf 72 700 Td (Hello) Tj ET", false},
    {"line_width_1e30", kLetter, kHello + k1e30 + " w 72 72 m 540 720 l S", false},
    {"thin_line_width_1e9_under_text", kLetter,
     kHello + k1e9 + " w 72 698 m 100 698 l S 0.5 w 72 697 m 100 697 l S", false},
    {"text_far_right", kLetter, "BT /F1 12 Tf " + k1e30 + " 700 Td (Hello) Tj ET", false},
    {"text_far_left", kLetter, "BT /F1 12 Tf -" + k1e30 + " 700 Td (Hello) Tj ET", false},
    {"text_far_below", kLetter, "BT /F1 12 Tf 72 -" + k1e30 + " Td (Hello) Tj ET", false},
    {"text_far_above", kLetter, "BT /F1 12 Tf 72 " + k1e30 + " Td (Hello) Tj ET", false},
    {"vertical_text_1e30_apart", kLetter,
     "BT /F1 12 Tf 0 1 -1 0 300 300 Tm (Up) Tj 0 " + k1e30 + " -" + k1e30 +
         " 0 300 300 Tm (Up) Tj ET",
     false},
    {"path_scaled_by_1e30", kLetter,
     "q " + k1e30 + " 0 0 " + k1e30 + " 0 0 cm 0 0 1 1 re f Q " + kHello, false},
    {"curve_with_flatness_3e9", kLetter, k3e9 + " i 72 72 m 100 500 300 500 540 72 c S " + kHello,
     false},
    {"image_scaled_by_1e30", kLetter, "q " + k1e30 + " 0 0 57 72 600 cm /Im1 Do Q " + kHello, false,
     "rgb"},
    {"mask_scaled_by_1e30", kLetter,
     "q " + k1e30 + " 0 0 " + k1e30 + " 72 600 cm /Im1 Do Q " + kHello, false, "mask"},
    {"mask_sheared_by_1e30", kLetter,
     "q 1 " + k1e30 + " " + k1e30 + " 1 72 600 cm /Im1 Do Q " + kHello, false, "mask"},
    // Scaled, sheared back and moved right, each by 1e30: its corners lie
    // two bounds beyond the origin.
    {"mask_sheared_far_right", kLetter,
     "q " + k1e30 + " 0 -" + k1e30 + " " + k1e30 + " 2" + std::string(30, '0') +
         " 0 cm /Im1 Do Q " + kHello,
     false, "mask"},
    // Its rows are read at drawn size: 100 x 57 points, not 22.8 GB.
    {"image_width_99999999", kLetter, "q 100 0 0 57 72 600 cm /Im1 Do Q " + kHello, false, "wide"},
};

INSTANTIATE_TEST_SUITE_P(Pages, ExtremeNumbers, ::testing::ValuesIn(kExtremeCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
