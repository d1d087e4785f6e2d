// Every page of the shared corpus goes through collection and line building,
// and every word pdftotext finds on a page is among the collected text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <set>
#include <sstream>

#include "corpus.h"
#include "text_support.h"
#include "utf8.h"

using namespace text_test;
using namespace test_support;

namespace {

std::string utf8(const std::vector<TextChar>& chars, int length) {
    std::string s;
    for (int i = 0; i < length; ++i) append_utf8(s, chars[i]);
    return s;
}

TEST(TextCorpus, PdftotextWordsAreAllCollected) {
    const auto files = corpus_pdfs();
    if (files.empty()) GTEST_SKIP() << "no corpus at " << corpus_dir();
    if (!have_program("pdftotext")) GTEST_SKIP() << "pdftotext not installed";
    test_support::ensure_global_params();
    pdf_width_getter measurer;

    int pagesSeen = 0, wordsChecked = 0;
    for (const std::filesystem::path& file : files) {
        const std::string path = file.string(), name = file.filename().string();
        const std::string password = corpus_password(file);
        std::optional<GooString> pw;
        if (!password.empty()) pw = GooString(password);
        PDFDoc doc(std::make_unique<GooString>(path), pw, pw);
        ASSERT_TRUE(doc.isOk()) << name;
        for (int n = 1; n <= doc.getNumPages(); ++n) {
            CollectDev dev;
            doc.displayPage(&dev, n, 100, 100, 0, false, true, false);
            // The page's collected text: every word, and every row after
            // line building (which must not lose or garble anything).
            std::string words;
            int wordCount = 0;
            for (TextWord* w : pageWords(dev.page)) {
                words += utf8(w->chars, w->length);
                ++wordCount;
            }
            dev.page.assembleRows();
            std::string rows;
            int rowWordCount = 0;
            for (TextRow* r : outputRows(dev.page)) {
                std::string t = utf8(r->chars, r->length);
                t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
                rows += t;
                rowWordCount += r->wordCount();
                // Row text and words agree.
                int len = 0, words2 = 0;
                for (TextWord* w = r->words; w; w = w->nextWord, ++words2)
                    len += w->length + (w->gapAfter && w->nextWord ? 1 : 0);
                EXPECT_EQ(len, r->length) << name << " page " << n;
            }
            EXPECT_LE(rowWordCount, wordCount) << name << " page " << n;
            ++pagesSeen;

            // pdftotext's own words (-bbox: no joining of hyphenated lines).
            std::vector<std::string> missing;
            // Every word, emoji beyond 16 bits included (the flags of the
            // Google Docs page come from marked-content ActualText).
            for (const std::string& token : pdftotext_bbox_words(file, n, password)) {
                ++wordsChecked;
                if (rows.find(token) == std::string::npos) {
                    missing.push_back(token);
                    if (getenv("TEXT_CORPUS_DEBUG"))
                        fprintf(stderr, "MISSING %s p%d: %s\n", name.c_str(), n, token.c_str());
                }
            }
            EXPECT_TRUE(missing.empty()) << name << " page " << n << ": " << missing.size()
                                         << " words missing, first \"" << missing.front() << "\"";
        }
    }
    EXPECT_GT(pagesSeen, 30);
    EXPECT_GT(wordsChecked, 5000);
}

}  // namespace
