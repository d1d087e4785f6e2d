// Real-world PDFs of the shared corpus: each converts with status 0 and
// leaves one picture per page.
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "corpus.h"
#include "run_program.h"
#include "poppler_setup.h"

namespace fs = std::filesystem;

// Skips rather than fails when no corpus folder exists. The page count comes from Poppler
// directly, so the expected number of pictures does not depend on the program under test.
TEST(corpus, EveryDocumentConvertsWithOnePicturePerPage) {
    const fs::path corpus = test_support::corpus_dir();
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    // Set up before the PDFDoc below is opened.
    test_support::ensure_global_params();
    temp_folder tmp;
    int seen = 0;
    for (const fs::path& pdf : test_support::corpus_pdfs()) {
        SCOPED_TRACE(pdf.filename().string());
        const std::string pswd = test_support::corpus_password(pdf);
        // The corpus password is passed both as owner and as user password.
        PDFDoc doc(std::make_unique<GooString>(pdf.c_str()), GooString(pswd), GooString(pswd));
        ASSERT_TRUE(doc.isOk());
        const fs::path dest = tmp / pdf.stem().string();
        program_result r = run_program(
            HALVANE_BIN, {"--src=" + pdf.string(), "--dest=" + dest.string(), "--pswd=" + pswd},
            tmp.path());
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out + r.err, "");
        for (int p = 1; p <= doc.getNumPages(); ++p) {
            char name[32];
            std::snprintf(name, sizeof name, "page_%03d.jpg", p);
            EXPECT_TRUE(fs::is_regular_file(dest / name)) << name;
        }
        // A picture numbered one past the page count would mean extra pages were written.
        char after[32];
        std::snprintf(after, sizeof after, "page_%03d.jpg", doc.getNumPages() + 1);
        EXPECT_FALSE(fs::exists(dest / after));
        ++seen;
    }
    // An empty corpus folder would otherwise pass without checking anything.
    EXPECT_GT(seen, 0);
}
