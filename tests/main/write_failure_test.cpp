// Output that cannot be written whole: under a file-size limit (SIGXFSZ
// ignored, so the write itself fails with EFBIG, as on a full disk) every
// kind of output file the engine writes must end the run with "Error:" and
// status 255, never a cut-off file and status 0.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "run_program.h"
#include "test_pdfs.h"

namespace fs = std::filesystem;

namespace {

// Runs halvane in `cwd` with every file it writes limited to `limit` bytes.
program_result run_limited(const std::vector<std::string>& args, const fs::path& cwd,
                           rlim_t limit) {
    return run_in_child([&] {
        if (chdir(cwd.c_str()) != 0) _exit(127);
        std::signal(SIGXFSZ, SIG_IGN);  // inherited through exec
        const rlimit r{limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(126);
        std::vector<char*> argv{const_cast<char*>(HALVANE_BIN)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(HALVANE_BIN, argv.data());
        _exit(127);
    });
}

uintmax_t size_of(const fs::path& p) { return fs::file_size(p); }

// Two pages of text over a hatching of thin lines: a page picture larger
// than any other file the run writes, whichever Huffman tables code it.
MiniPdf hatched_text_pdf() {
    MiniPdf pdf;
    const int font = pdf.add_standard_font("Helvetica");
    std::string hatch = "0.5 w ";
    for (int x = -300; x < 612; x += 6)
        hatch += std::to_string(x) + " 0 m " + std::to_string(x + 300) + " 792 l ";
    hatch += "S ";
    for (int i = 1; i <= 2; ++i)
        pdf.add_page(hatch + "BT /F1 24 Tf 72 700 Td (Page " + std::to_string(i) + ") Tj ET",
                     "/Font << /F1 " + std::to_string(font) + " 0 R >>");
    return pdf;
}

}  // namespace

TEST(WriteFailure, EveryOutputFileCutShortIsReported) {
    temp_folder tmp;
    hatched_text_pdf().write(tmp / "a.pdf");

    // Sizes from an unlimited run decide where each limit cuts.
    const program_result full =
        run_program(HALVANE_BIN, {"--src=a.pdf", "--dest=full"}, tmp.path());
    ASSERT_EQ(full.status, 0) << full.out << full.err;
    const program_result single =
        run_program(HALVANE_BIN, {"--src=a.pdf", "--dest=one", "--single"}, tmp.path());
    ASSERT_EQ(single.status, 0) << single.out << single.err;
    const uintmax_t page_html = size_of(tmp / "one/index.html");
    const uintmax_t picture = size_of(tmp / "full/page_001.jpg");
    uintmax_t biggest_fixed = 0;
    for (const char* f : {"bookmark.html", "nav.html", "func.js"})
        biggest_fixed = std::max(biggest_fixed, size_of(tmp / "full" / f));
    // The test relies on this order of sizes; the messages printed on
    // standard output stay far below every limit.
    ASSERT_LT(page_html, picture);
    ASSERT_GT(biggest_fixed, 256u);

    struct Case {
        const char* what;
        std::vector<std::string> args;
        uintmax_t limit;
    };
    const Case cases[] = {
        {"document set file", {"--src=a.pdf", "--dest=out"}, 256},
        {"page file (single)", {"--src=a.pdf", "--dest=out", "--single"}, page_html - 1},
        {"page picture", {"--src=a.pdf", "--dest=out", "--single"}, page_html + 16},
        {"page picture (separate files)",
         {"--src=a.pdf", "--dest=out"},
         std::max(biggest_fixed, page_html) + 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LT(c.limit, picture);
        std::error_code ec;
        fs::remove_all(tmp / "out", ec);
        const program_result r = run_limited(c.args, tmp.path(), c.limit);
        EXPECT_EQ(r.status, 255) << r.out << r.err;
        EXPECT_EQ(r.out.rfind("Error:\n", 0), 0u) << r.out << r.err;
    }
}
