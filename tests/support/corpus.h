// The shared corpus of real PDFs and what Poppler's command-line tools say
// about them. Tests skip when corpus_dir() is not a folder or a tool is missing.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "run_program.h"

namespace test_support {

// HALVANE_CORPUS as the build set it; when that is no folder, the shared
// folder one level further up (a build inside a git worktree).
inline std::filesystem::path corpus_dir() {
    std::filesystem::path corpus = HALVANE_CORPUS;
    if (!std::filesystem::is_directory(corpus))
        corpus = corpus.parent_path().parent_path().parent_path() / "shared" / "corpus";
    return corpus;
}

// The corpus's PDF files, sorted by name; empty without a corpus.
inline std::vector<std::filesystem::path> corpus_pdfs() {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(corpus_dir(), ec))
        if (e.path().extension() == ".pdf") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

// The user password of a corpus file: the locked one has "password" in its
// name and opens with "openpassword"; the others need none ("").
inline std::string corpus_password(const std::filesystem::path& pdf) {
    return pdf.filename().string().find("password") != std::string::npos ? "openpassword" : "";
}

// True when `program` is on the PATH.
inline bool have_program(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Poppler tool arguments for page `page` of `pdf` opened with `password`.
inline std::string page_args(const std::filesystem::path& pdf, int page,
                             const std::string& password) {
    return "-f " + std::to_string(page) + " -l " + std::to_string(page) +
           (password.empty() ? std::string() : " -upw '" + password + "'") + " '" + pdf.string() +
           "'";
}

// The page's words as pdftotext prints them, split at blanks (words
// hyphenated at a line end come joined).
inline std::vector<std::string> pdftotext_words(const std::filesystem::path& pdf, int page,
                                                const std::string& password = "") {
    std::istringstream text(run_command("pdftotext -q " + page_args(pdf, page, password) + " -"));
    std::vector<std::string> words;
    for (std::string w; text >> w;) words.push_back(w);
    return words;
}

// The page's words as pdftotext -bbox lists them, one per <word> element,
// entities resolved (no joining of hyphenated lines).
inline std::vector<std::string> pdftotext_bbox_words(const std::filesystem::path& pdf, int page,
                                                     const std::string& password = "") {
    const std::string ref =
        run_command("pdftotext -q -bbox " + page_args(pdf, page, password) + " -");
    const std::pair<const char*, const char*> entities[] = {{"&lt;", "<"},    {"&gt;", ">"},
                                                            {"&quot;", "\""}, {"&apos;", "'"},
                                                            {"&#39;", "'"},   {"&amp;", "&"}};
    std::vector<std::string> words;
    for (size_t at = ref.find("<word "); at != std::string::npos; at = ref.find("<word ", at + 1)) {
        const size_t open = ref.find('>', at), close = ref.find("</word>", at);
        if (open == std::string::npos || close == std::string::npos) break;
        std::string w = ref.substr(open + 1, close - open - 1);
        for (auto [from, to] : entities)
            for (size_t e = w.find(from); e != std::string::npos; e = w.find(from, e + 1))
                w.replace(e, std::strlen(from), to);
        words.push_back(w);
    }
    return words;
}

// The page count pdfinfo reports; -1 when it reports none.
inline int pdfinfo_pages(const std::filesystem::path& pdf, const std::string& password = "") {
    const std::string info =
        run_command("pdfinfo " + (password.empty() ? std::string() : "-upw '" + password + "' ") +
                    "'" + pdf.string() + "'");
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

}  // namespace test_support
