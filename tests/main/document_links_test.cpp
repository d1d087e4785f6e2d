// Links inside the document and the outline, through the real engine on
// small documents made here: where GoTo links lead (explicit and named
// destinations, a page outside the converted list, other actions), what
// --uri_links_only and --no_outline give back, hostile outlines (deep,
// wide, cyclic, broken) that must neither hang nor crash, and the title a
// document gives its pages (Info, XMP).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "html/document_search.h"
#include "main/document_names.h"
#include "run_program.h"
#include "test_pdfs.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

// Objects 3..: font, then two pages (page object, content) of one line
// each; page 1 carries the annotations `annots` (objects from 8 on), the
// catalog `catalog_extra`, and `extra` follow.
std::vector<std::string> two_pages(const std::string& catalog_extra,
                                   const std::vector<std::string>& annots,
                                   const std::vector<std::string>& extra = {}) {
    // Annotations start at object 8 because the fixed list below holds objects 1 to 7 in order:
    // catalog, page tree, font, page 1 and its content, page 2 and its content.
    std::string refs;
    for (size_t i = 0; i < annots.size(); ++i) refs += std::to_string(8 + i) + " 0 R ";
    const auto content = [](const std::string& text) {
        // /Length counts only the stream data between the keywords.
        const std::string data = "BT /F1 12 Tf 72 700 Td (" + text + ") Tj ET";
        return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
    };
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R " + catalog_extra + " >>",
        "<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R "
        "/Resources << /Font << /F1 3 0 R >> >> /Annots [" + refs + "] >>",
        content("Link here"),
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 7 0 R "
        "/Resources << /Font << /F1 3 0 R >> >> >>",
        content("Second page"),
    };
    // Annotations follow as 8 onward, then extra. So extra starts at 8 plus the number of
    // annotations, which is 8 when there are none.
    objects.insert(objects.end(), annots.begin(), annots.end());
    objects.insert(objects.end(), extra.begin(), extra.end());
    return objects;
}

// The rectangle covers "Link here" at (72, 700) in 12 pt, so the anchor wraps that text, which the
// test's pattern expects.
std::string link_with(const std::string& action) {
    return "<< /Type /Annot /Subtype /Link /Rect [70 690 200 715] /Border [0 0 0] " + action +
           " >>";
}

class document_links_run : public ::testing::Test {
protected:
    // The caller's arguments follow --src and --dest. HALVANE_PAGE_SECONDS is set to 60 for every
    // run here.
    program_result convert(const std::string& pdf, std::vector<std::string> args = {}) {
        std::ofstream(tmp / "in.pdf", std::ios::binary) << pdf;
        args.insert(args.begin(), {"--src=in.pdf", "--dest=out"});
        return run_program(HALVANE_BIN, args, tmp.path(), {{"HALVANE_PAGE_SECONDS", "60"}});
    }
    std::string out_file(const char* name) { return test_support::read_file(tmp / "out" / name); }
    temp_folder tmp;
};

}  // namespace

// The destination y of 500 lies 292 points below the top of a 792 pt page. At 100/72 pixels per
// point that gives 405.6, and the anchor id keeps 405. /Fit carries no y, so only the page is
// linked. GoToR to this same file uses a zero-based page index, so 1 means page 2. Object 3 is the
// font, not a page.
TEST_F(document_links_run, GoToLinksLeadToTheirPlaceOrStayUnlinked) {
    // (792 - 500) points are 405.6 page pixels.
    struct link_case {
        const char* what;
        std::string action;
        std::vector<std::string> args;
        std::string href;  // "" : no anchor
    } cases[] = {
        {"explicit destination", "/A << /S /GoTo /D [6 0 R /XYZ 0 500 null] >>", {},
         "page_002.html#p2y405"},
        {"named destination", "/Dest (two)", {}, "page_002.html#p2y405"},
        {"page without height", "/Dest [6 0 R /Fit]", {}, "page_002.html"},
        {"single file", "/Dest (two)", {"--single"}, "#p2y405"},
        {"page outside the list", "/Dest (two)", {"--pages=1"}, ""},
        {"unknown name", "/Dest (none)", {}, ""},
        {"not a page", "/Dest [3 0 R /Fit]", {}, ""},
        {"URI links only", "/Dest (two)", {"--uri_links_only"}, ""},
        {"launch", "/A << /S /Launch /F (x.exe) >>", {}, ""},
        {"script", "/A << /S /JavaScript /JS (app.alert(1)) >>", {}, ""},
        {"another file", "/A << /S /GoToR /F (other.pdf) /D [0 /Fit] >>", {}, ""},
        {"this same file", "/A << /S /GoToR /F (in.pdf) /D [1 /XYZ 0 500 null] >>", {},
         "page_002.html#p2y405"},
    };
    const std::string names = "/Names << /Dests << /Names [(two) [6 0 R /XYZ 0 500 null]] >> >>";
    for (const link_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removed each time so a page_002.html left by an earlier case cannot satisfy a later one.
        fs::remove_all(tmp / "out");
        const program_result r = convert(raw_pdf(two_pages(names, {link_with(c.action)})), c.args);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        // Only the single-file case puts --single first.
        const bool single = !c.args.empty() && c.args[0] == "--single";
        const std::string first = out_file(single ? "index.html" : "page_001.html");
        std::smatch m;
        const bool linked = std::regex_search(first, m, std::regex("<a href=\"([^\"]*)\">Link"));
        EXPECT_EQ(linked ? m[1].str() : "", c.href);
        if (c.href.find("#p2y405") != std::string::npos) {
            // The anchor stands at that height, in a div the zoom script moves.
            const std::string target = single ? first : out_file("page_002.html");
            const int top = single ? 1100 + 405 : 405;
            EXPECT_NE(target.find("<div class=\"pos\" id=\"_0:" + std::to_string(top) +
                                  "\" style=\"top:" + std::to_string(top) +
                                  "\"><a id=\"p2y405\"></a></div>"),
                      std::string::npos);
        }
    }
}

// The numbers work out as follows: root 8, Cycle 9, Back 10, Deep 0 to 2999 at 11 to 3010, Wide 0
// to 7999 at 3011 to 11010. Cycle's kid Back has Cycle as its kid, and the last Wide leads back to
// Wide 0. The C++ "\\(" becomes the PDF escape \(, so the title reads "Cycle (kid)".
TEST_F(document_links_run, HostileOutlinesAreBoundedAndBrokenEntriesKeepTheirTitles) {
    // Outline root, then: an entry whose kid has it as its own kid, a chain
    // 3000 deep (each entry the only kid of the one before), 8000 siblings
    // whose last one leads back to the first.
    const int first = 8;  // no annotations: extra objects start at 8
    const int cyc = first + 1, back = cyc + 1;
    const int deep = back + 1, deep_n = 3000;
    const int wide = deep + deep_n, wide_n = 8000;
    const auto ref = [](int n) { return " " + std::to_string(n) + " 0 R"; };
    std::vector<std::string> extra;
    extra.push_back("<< /Type /Outlines /First" + ref(cyc) + " /Last" + ref(wide) + " >>");
    extra.push_back("<< /Title (Cycle \\(kid\\)) /Dest [6 0 R /Fit] /Next" + ref(deep) +
                    " /First" + ref(back) + " >>");
    extra.push_back("<< /Title (Back) /A << /S /Launch /F (x) >> /First" + ref(cyc) + " >>");
    for (int i = 0; i < deep_n; ++i) {
        std::string e = "<< /Title (Deep " + std::to_string(i) + ") /Dest [4 0 R /Fit]";
        if (i + 1 < deep_n) e += " /First" + ref(deep + i + 1);
        if (i == 0) e += " /Next" + ref(wide);
        extra.push_back(e + " >>");
    }
    for (int i = 0; i < wide_n; ++i)
        extra.push_back("<< /Title (Wide " + std::to_string(i) + ") /Dest (nowhere) /Next" +
                        ref(i + 1 < wide_n ? wide + i + 1 : wide) + " >>");
    const std::string pdf =
        raw_pdf(two_pages("/Outlines " + std::to_string(first) + " 0 R", {}, extra));
    const program_result r = convert(pdf);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string list = out_file("bookmark.html");
    // Searching from at + 1 counts every occurrence, overlapping ones included.
    const auto count = [&list](const std::string& s) {
        size_t n = 0;
        for (size_t at = list.find(s); at != std::string::npos; at = list.find(s, at + 1)) ++n;
        return n;
    };
    // More than 11000 entries are reachable, but at most 5000 items and 13 nested lists are
    // written.
    EXPECT_LE(count("<li>"), 5000u);
    EXPECT_LE(count("<ul class=\"outline\">"), 12u + 1);
    EXPECT_NE(list.find("<li><a href=\"page_002.html\" target=\"text\">Cycle (kid)</a>\n"),
              std::string::npos);
    EXPECT_NE(list.find("<li>Back</li>"), std::string::npos);  // a launch: no link
    EXPECT_NE(list.find("<li><a href=\"page_001.html\" target=\"text\">Deep 0</a>"), std::string::npos);
    EXPECT_NE(list.find("<li>Wide 0</li>"), std::string::npos);  // no such name: no link
    // The deep chain is cut off before its thirteenth entry.
    EXPECT_EQ(list.find("Deep 12<"), std::string::npos);
    // The page list follows the outline as before.
    EXPECT_NE(list.find("<a href=\"page_002.html\" target=\"text\">Page&nbsp;002</a>"),
              std::string::npos);

    // The same document with --no_outline leaves only the page list.
    fs::remove_all(tmp / "out");
    ASSERT_EQ(convert(pdf, {"--no_outline"}).status, 0);
    EXPECT_EQ(out_file("bookmark.html").find("outline"), std::string::npos);
}

// The first rdf:li wins, surrounding spaces are trimmed, and decimal and hex character references
// both decode to UTF-8 é. A bare dc:title text is taken as is. An empty item, no dc:title, or an
// unclosed item gives "".
TEST(document_names, XmpTitleIsTheFirstEntryOfDcTitle) {
    struct {
        const char* xmp;
        const char* title;
    } cases[] = {
        {"<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\"> A &amp; B &#233;t&#xE9; </rdf:li>"
         "<rdf:li xml:lang=\"de\">Zwei</rdf:li></rdf:Alt></dc:title>",
         "A & B \xc3\xa9t\xc3\xa9"},
        {"<dc:title>Plain</dc:title>", "Plain"},
        {"<dc:title><rdf:Alt><rdf:li/></rdf:Alt></dc:title>", ""},
        {"<dc:creator>Someone</dc:creator>", ""},
        {"<dc:title><rdf:Alt><rdf:li>unclosed", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(xmp_title(c.xmp), c.title) << c.xmp;
}

TEST(document_search, PageTextsAreScriptStringsOfTheirOwnBytes) {
    const std::string script = search_data_script(
        {"say \"hi\" \\ now  ", "tab\there \xe2\x80\xa8 line", "\xc3\xa9t\xc3\xa9"});
    EXPECT_EQ(script,
              "// The text of every page, for the search in nav.html (find.js).\n"
              "var halvane_pages = [\n"
              "\"say \\\"hi\\\" \\\\ now\",\n"
              "\"tab\\u0009here \\u2028 line\",\n"
              "\"\xc3\xa9t\xc3\xa9\"\n"
              "];\n");
    EXPECT_EQ(search_data_script({}), "// The text of every page, for the search in nav.html "
                                      "(find.js).\nvar halvane_pages = [\n];\n");
}
