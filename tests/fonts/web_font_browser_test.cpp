// The written WOFF2 faces in Debian's Chromium: the browser loads each one
// (document.fonts says "loaded"), and a word set in it is as wide as the
// advances asked for say, a ligature's included.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "font_programs.h"
#include "fonts/web_font.h"
#include "needs.h"
#include "run_program.h"
#include "test_files.h"

using namespace font_programs;

namespace {

const char* chromium = "/usr/bin/chromium";

struct face_case {
    std::string family;
    std::u32string text;
    double expected_width;  // CSS pixels at font-size 100px
    std::string woff2;
};

std::string utf8(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Faces of `file` (prepared by `prepare`) for `text`, with advances that are
// not the program's: 450, 487.5, 525, ... per 1000 em.
void add_faces(std::vector<face_case>& cases, const char* file,
               std::string (*prepare)(const std::string&), const std::u32string& text) {
    const std::string original = test_support::read_file(file);
    if (original.empty()) return;
    const std::string program = prepare(original);
    const std::vector<web_font_glyph> glyphs = glyphs_for(original, text, 450);
    const web_font font = build_web_font(reinterpret_cast<const unsigned char*>(program.data()),
                                         program.size(), placed_in_faces(glyphs), "Browser Test");
    ASSERT_TRUE(font.ok()) << file << ": " << font.reason;
    ASSERT_EQ(font.faces.size(), 1u);
    // Advances are whole font units: 487.5 / 1000 em is 488 units at 1000
    // units per em.
    double total = 0;
    const double upem = font.units_per_em;
    for (const auto& g : glyphs) total += std::round(g.advance * upem / 1000) * 1000 / upem;
    cases.push_back({"f" + std::to_string(cases.size()), text, total / 10, font.faces[0].woff2});
}

// Liberation's f, i and its "fi" ligature glyph, whose text is "fi": the
// word "fif" is the ligature and an f, 900 + 450 per 1000 em (f, i, f would
// be 1387.5).
void add_ligature_face(std::vector<face_case>& cases) {
    const std::string program = test_support::read_file(liberation_sans);
    if (program.empty()) return;
    ft_font f(program);
    ASSERT_NE(f.char_index(0xFB01), 0u);
    const std::vector<web_font_glyph> glyphs = {{f.char_index('f'), 450, U"f"},
                                                {f.char_index('i'), 487.5, U"i"},
                                                {f.char_index(0xFB01), 900, U"fi"}};
    const web_font font = build_web_font(reinterpret_cast<const unsigned char*>(program.data()),
                                         program.size(), placed_in_faces(glyphs), "Ligature Test");
    ASSERT_TRUE(font.ok()) << font.reason;
    ASSERT_EQ(font.face_of, (std::vector<int>{0, 0, 0}));
    cases.push_back({"f" + std::to_string(cases.size()), U"fif", 135, font.faces[0].woff2});
}

}  // namespace

TEST(web_font_browser, chromium_loads_the_faces_and_lays_out_the_advances) {
    if (!std::filesystem::exists(chromium)) SKIP_FOR_MISSING("chromium missing");
    std::vector<face_case> cases;
    ASSERT_NO_FATAL_FAILURE(add_faces(cases, liberation_sans, as_is, U"Hag\u20AC"));
    ASSERT_NO_FATAL_FAILURE(add_faces(cases, nimbus_sans_otf, bare_cff, U"Hag&W"));
    ASSERT_NO_FATAL_FAILURE(add_faces(cases, nimbus_sans_pfb, pfb_to_pdf_form, U"Hag&W"));
    ASSERT_NO_FATAL_FAILURE(add_faces(cases, droid_fallback, as_is, U"\u6587\u5B57"));
    ASSERT_NO_FATAL_FAILURE(add_ligature_face(cases));
    if (cases.size() < 5)
        SKIP_FOR_MISSING("fonts-liberation, fonts-urw-base35 or fonts-droid-fallback missing");

    test_support::temp_folder dir("halvane_webfont_browser");
    std::string css, body;
    for (const auto& c : cases) {
        std::ofstream(dir.file(c.family + ".woff2"), std::ios::binary) << c.woff2;
        css += "@font-face { font-family: \"" + c.family + "\"; src: url(\"" + c.family +
               ".woff2\") format(\"woff2\"); }\n";
        body += "<span id=\"" + c.family + "\" style=\"font: 100px '" + c.family +
                "', monospace\">" + utf8(c.text) + "</span><br>\n";
    }
    // After every face has loaded or failed, the page lists each face's
    // status and the width of its word.
    const std::string page =
        "<!doctype html><html><head><meta charset=\"utf-8\"><style>" + css +
        "span { white-space: pre; }</style></head><body>" + body +
        "<pre id=\"result\">pending</pre><script>\n"
        "Promise.allSettled([...document.fonts].map(f => f.load())).then(() => {\n"
        "  document.getElementById('result').textContent = [...document.fonts].map(f =>\n"
        "    f.family + ' ' + f.status + ' ' +\n"
        "    document.getElementById(f.family).getBoundingClientRect().width).join(';');\n"
        "});\n</script></body></html>\n";
    std::ofstream(dir.file("page.html")) << page;

    const program_result r = run_program(
        chromium,
        {"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
         "--allow-file-access-from-files", "--user-data-dir=" + dir.file("profile"),
         "--virtual-time-budget=10000", "--dump-dom", "file://" + dir.file("page.html")},
        dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const size_t at = r.out.find("<pre id=\"result\">");
    ASSERT_NE(at, std::string::npos) << r.out;
    const size_t start = at + 17, end = r.out.find('<', start);
    const std::string result = r.out.substr(start, end - start);
    ASSERT_NE(result, "pending");

    std::map<std::string, std::pair<std::string, double>> seen;
    std::istringstream entries(result);
    std::string entry;
    while (std::getline(entries, entry, ';')) {
        std::istringstream e(entry);
        std::string family, status;
        double width = 0;
        e >> family >> status >> width;
        seen[family] = {status, width};
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.family);
        ASSERT_TRUE(seen.count(c.family)) << result;
        EXPECT_EQ(seen[c.family].first, "loaded");
        EXPECT_NEAR(seen[c.family].second, c.expected_width, 0.02);  // layout units are 1/64 px
    }
}
