// Real documents through the real program: every page's HTML must carry the
// words pdftotext finds on that page.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "corpus.h"
#include "html_text.h"
#include "run_program.h"
#include "test_files.h"

namespace fs = std::filesystem;
using namespace test_support;

namespace {

// The text a reader sees in a page file, as UTF-8, without blanks and
// hyphens (pdftotext joins words hyphenated at a line end; rows do not).
std::string visible_text(const std::string& html) {
    std::string out;
    for (char c : page_text(html))
        if (c != ' ' && c != '-') out += c;
    return out;
}

// Words the HTML cannot hold by design: list bullets become list items.
bool comparable(const std::string& w) { return w != "\xE2\x80\xA2" && w != "\xC2\xB7"; }

std::string compact(const std::string& w) {
    std::string out;
    for (char c : w)
        if (c != '-') out += c;
    return out;
}

TEST(HtmlCorpus, EveryPageCarriesThePdfsWords) {
    const fs::path corpus = corpus_dir();
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    if (!have_program("pdftotext")) GTEST_SKIP() << "no pdftotext";
    const fs::path dir = make_temp_dir("html_corpus");

    for (const fs::path& pdf : corpus_pdfs()) {
        const std::string pswd = corpus_password(pdf);
        const fs::path dest = dir / pdf.stem();
        std::string out;
        const int status = run_halvane(
            "--src='" + pdf.string() + "' --dest='" + dest.string() + "' --pswd='" + pswd + "'",
            out, true);
        ASSERT_EQ(status, 0) << pdf << ": " << out;
        const int pages = pdfinfo_pages(pdf, pswd);
        ASSERT_GE(pages, 0) << pdf;
        for (int p = 1; p <= pages; ++p) {
            char name[32];
            std::snprintf(name, sizeof name, "page_%03d.html", p);
            ASSERT_TRUE(fs::exists(dest / name)) << pdf << " " << name;
            ASSERT_TRUE(fs::exists(dest / (std::string(name, 8) + ".jpg"))) << pdf << " " << p;
            const std::string html = visible_text(read_file(dest / name));
            int total = 0, missing = 0;
            std::string first_missing;
            for (const std::string& w : pdftotext_words(pdf, p, pswd)) {
                if (!comparable(w)) continue;
                ++total;
                if (html.find(compact(w)) == std::string::npos) {
                    ++missing;
                    if (first_missing.empty()) first_missing = w;
                }
            }
            // A glyph placed far from its line may land in another row; a
            // handful of such words per page are not lost text.
            EXPECT_LE(missing, total / 100 + 1)
                << pdf << " page " << p << ": " << missing << " of " << total
                << " words missing, first: " << first_missing;
        }
    }
    fs::remove_all(dir);
}

}  // namespace
