// Real documents through the real program: every page's HTML must carry the
// words pdftotext finds on that page.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::string run(const std::string& cmd, int* status = nullptr) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int st = pclose(p);
    if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

void put_utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The text a reader sees in a page file, as UTF-8, without blanks and
// hyphens (pdftotext joins words hyphenated at a line end; rows do not).
std::string visible_text(const std::string& html) {
    std::string out;
    size_t i = html.find("<nobr><nowrap>");
    if (i == std::string::npos) return out;
    for (; i < html.size(); ++i) {
        char c = html[i];
        if (c == '<') {
            i = html.find('>', i);
            if (i == std::string::npos) break;
            continue;
        }
        if (c == '&') {
            size_t e = html.find(';', i);
            if (e == std::string::npos) break;
            std::string ent = html.substr(i + 1, e - i - 1);
            i = e;
            if (ent == "lt") out += '<';
            else if (ent == "gt") out += '>';
            else if (ent == "amp") out += '&';
            else if (ent == "quot") out += '"';
            else if (!ent.empty() && ent[0] == '#') put_utf8(out, std::strtoul(ent.c_str() + 1, nullptr, 10));
            continue;
        }
        if (c == ' ' || c == '\n' || c == '\t' || c == '-') continue;
        out += c;
    }
    return out;
}

// Words the HTML cannot hold by design: list bullets become list items and
// characters beyond 16 bits are cut.
bool comparable(const std::string& w) {
    if (w == "\xE2\x80\xA2" || w == "\xC2\xB7") return false;
    for (unsigned char c : w)
        if (c >= 0xF0) return false;
    return true;
}

std::string compact(const std::string& w) {
    std::string out;
    for (char c : w)
        if (c != '-') out += c;
    return out;
}

TEST(HtmlCorpus, EveryPageCarriesThePdfsWords) {
    fs::path corpus = HALVANE_CORPUS;
    // From a git worktree the shared folder is one level further up.
    if (!fs::is_directory(corpus))
        corpus = corpus.parent_path().parent_path().parent_path() / "shared" / "corpus";
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    if (std::system("pdftotext -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "no pdftotext";
    char tmpl[] = "/tmp/html_corpus_XXXXXX";
    const fs::path dir = mkdtemp(tmpl);

    for (const auto& entry : fs::directory_iterator(corpus)) {
        if (entry.path().extension() != ".pdf") continue;
        const std::string pdf = entry.path().string();
        const bool locked = pdf.find("password") != std::string::npos;
        const std::string pswd = locked ? "openpassword" : "";
        const fs::path dest = dir / entry.path().stem();
        int status = 0;
        std::string out = run(std::string(HALVANE_BIN) + " --src='" + pdf + "' --dest='" +
                                  dest.string() + "' --pswd='" + pswd + "' 2>&1",
                              &status);
        ASSERT_EQ(status, 0) << pdf << ": " << out;
        const std::string info = run("pdfinfo " + (locked ? "-upw " + pswd + " " : "") + "'" + pdf + "'");
        const size_t at = info.find("Pages:");
        ASSERT_NE(at, std::string::npos) << pdf;
        const int pages = std::atoi(info.c_str() + at + 6);
        for (int p = 1; p <= pages; ++p) {
            char name[32];
            std::snprintf(name, sizeof name, "page_%03d.html", p);
            ASSERT_TRUE(fs::exists(dest / name)) << pdf << " " << name;
            ASSERT_TRUE(fs::exists(dest / (std::string(name, 8) + ".jpg"))) << pdf << " " << p;
            const std::string html = visible_text(read_file(dest / name));
            std::istringstream words(run("pdftotext -f " + std::to_string(p) + " -l " +
                                         std::to_string(p) + " " +
                                         (locked ? "-upw " + pswd + " " : "") + "'" + pdf +
                                         "' -"));
            int total = 0, missing = 0;
            std::string w, first_missing;
            while (words >> w) {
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
