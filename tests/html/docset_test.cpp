// The document set around the pages: fixed texts byte for byte, page list
// rows, the navigation bar's page count, the button pictures, writing into a
// folder and the failure path when a file cannot be written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "html/button_images.h"
#include "main/error_handler.h"
#include "html/html_files_collection.h"
#include "mini_pdf.h"
#include "run_program.h"
#include "test_files.h"

namespace fs = std::filesystem;
using test_support::make_temp_dir;
using test_support::read_file;
using test_support::temp_cwd;

namespace {

// Expected opening of bookmark.html, byte for byte, up to and including the table tag that the
// page rows go into.
const std::string kBookmarkHead =
    "<html>\n"
    "<head>\n"
    "<style type=\"text/css\">\n"
    "<!--\n"
    "    .page  {text-decoration: none; font-family: Geneva, Arial, Helvetica,sans-serif; "
    "font-size: 14px; }\n"
    "    .small {font-family: Arial, Helvetica, sans-serif; font-size: 11px; }\n"
    "    A:link {text-decoration: none; color: #3300FF}\n"
    "    A:visited {text-decoration: none; color: #CC00FF}\n"
    "    A:active {text-decoration: #FF0000}\n"
    "    A:hover {text-decoration: underline; color:#FF0000}\n"
    "    img { border: 0px }\n"
    "-->\n"
    "</style>\n"
    "</head>\n"
    "<body bgcolor=\"#FFFFFF\">\n"
    "<table>\n";

// One page list row as bookmark_text should write it. num appears twice, in the link target
// page_<num>.html and in the visible label, so each extra digit adds two bytes to the row.
std::string bookmark_row(const std::string& num) {
    return "  <tr>\n"
           "    <td class=\"page\"><img align=\"absbottom\" src=\"page.gif\"></img>&nbsp;<a "
           "href=\"page_" +
           num + ".html\" target=\"text\">Page&nbsp;" + num +
           "</a></td>\n"
           "  </tr>\n";
}

// Text after the last row; it begins with a blank line.
const std::string kBookmarkTail = "\n</table>\n</body>\n</html>\n";

// index.html as the frameset is laid out; the message listener that lets
// pages opened from disk set the title sits between kIndexTop and kIndexBottom.
const std::string kIndexTop =
    "<html>\n"
    "<head>\n"
    "<title>.</title>\n"
    "<script type=\"text/javascript\"><!--\n"
    "function settitle(str)\n"
    "{\n"
    "    document.title=str;\n"
    "}\n";
// Rest of index.html after the listener: a 200-pixel left column with a 30-pixel nav frame over
// the bookmark frame, and a text frame that opens on page_001.html.
const std::string kIndexBottom =
    "//-->\n"
    "</script>\n"
    "</head>\n"
    "<frameset cols='200,*' frameborder='YES' border='1' framespacing='1' rows='*'>\n"
    "<frameset  rows='30,*' frameborder='no' framespacing=0>\n"
    "<frame name='nav' src='nav.html' scrolling='no' marginheight=0 marginwidth=0 border=0>\n"
    "<frame name='menu' src='bookmark.html'>\n"
    "</frameset>\n"
    "<frame name='text' src='page_001.html'>\n"
    "</frameset>\n"
    "<noframes>\n"
    "<body bgcolor='#FFFFFF'>\n"
    "<p>Frames support is necessary to view the document</p>\n"
    "</body>\n"
    "</noframes>\n"
    "</html>\n";

// Start of nav.html up to the icon array. last is written into the script as lastpage, while
// firstpage, curpage and curzoom start at 1, 1 and 100.
std::string nav_top(int last) {
    return "<html>\n"
           "<head>\n"
           "<title>.</title>\n"
           "<style type=\"text/css\">\n"
           "<!--\n"
           "    body{ margin-top: 5px; margin-right: 5px; margin-bottom: 5px; margin-left: 5px; "
           "background-color: #ECEADC}\n"
           "    .inputBox { width: 60px; font: 10px Arial, Helvetica, Verdana, sans-serif; color: "
           "#000000; margin-top: -1px; margin-right: 0px; margin-bottom: 0px; margin-left: 0px}\n"
           "    img { border: 0}\n"
           "-->\n"
           "</style>\n"
           "<script type=\"text/javascript\">\n"
           "<!--\n"
           "    var firstpage = 1;\n"
           "    var lastpage = " +
           std::to_string(last) +
           ";\n"
           "    var curpage = 1;\n"
           "    var curzoom = 100;\n"
           "    var dp = 'dprev.gif';\n"
           "    var ep = 'eprev.gif';\n"
           "    var df = 'dfirst.gif';\n"
           "    var ef = 'efirst.gif';\n"
           "    var dn = 'dnext.gif';\n"
           "    var en = 'enext.gif';\n"
           "    var dl = 'dlast.gif';\n"
           "    var el = 'elast.gif';\n"
           "    var pd = 'dplus.gif';\n"
           "    var pl = 'eplus.gif';\n"
           "    var md = 'dminus.gif';\n"
           "    var ms = 'eminus.gif';\n"
           "    var icons=new Array(12);\n";
}

// End of nav.html, from the script's close to </html>, with no trailing line feed. It holds the
// four page buttons, zoom out, a zoom menu from 200% down to 50% with 100% selected, and zoom in.
// First and Previous start with the d pictures and the other buttons with the e ones.
const std::string kNavBottom =
    "//-->\n"
    "</script>\n"
    "</head>\n"
    "<body>\n"
    "<table class=\"inputBox\">\n"
    "  <tr>\n"
    "    <td valign=\"baseline\"><a href=\"#\" onClick=\"javascript:gfp(); return false\" title=\"First Page\" aria-label=\"First Page\"><IMG "
    "src=\"dfirst.gif\" alt=\"First Page\" name=\"rf\"></IMG></a></td>\n"
    "    <td valign=\"baseline\"><a href=\"#\" onClick=\"javascript:gpp(); return false\" title=\"Previous Page\" aria-label=\"Previous Page\"><IMG "
    "src=\"dprev.gif\" alt=\"Previous Page\" name=\"pp\"></IMG></a></td>\n"
    "    <td valign=\"baseline\"><a href=\"#\" onClick=\"javascript:gnp(); return false\" title=\"Next Page\" aria-label=\"Next Page\"><IMG "
    "src=\"enext.gif\" alt=\"Next Page\" name=\"np\"></IMG></a></td>\n"
    "    <td valign=\"baseline\"><a href=\"#\" onClick=\"javascript:glp(); return false\" title=\"Last Page\" aria-label=\"Last Page\"><IMG "
    "src=\"elast.gif\" alt=\"Last Page\" name=\"rl\"></IMG></a></td>\n"
    "    <td valign=\"baseline\"><a href=\"#\" onClick=\"javascript:zot(); return false\" title=\"Zoom Out\" aria-label=\"Zoom Out\"><IMG "
    "src=\"eminus.gif\" alt=\"Zoom Out\" name=\"zo\"></IMG></a></td>\n"
    "    <td valign=\"top\">\n"
    "      <form name=\"zoomfield\">\n"
    "      <select name=\"zoomlevel\" onChange=\"_zoommenu(this)\" class=\"inputBox\" title=\"Zoom\" aria-label=\"Zoom\">\n"
    "        <option value=\"200\">200%</option>\n"
    "        <option value=\"190\">190%</option>\n"
    "        <option value=\"180\">180%</option>\n"
    "        <option value=\"170\">170%</option>\n"
    "        <option value=\"160\">160%</option>\n"
    "        <option value=\"150\">150%</option>\n"
    "        <option value=\"140\">140%</option>\n"
    "        <option value=\"130\">130%</option>\n"
    "        <option value=\"120\">120%</option>\n"
    "        <option value=\"110\">110%</option>\n"
    "        <option value=\"100\" selected>100%</option>\n"
    "        <option value=\"90\">90%</option>\n"
    "        <option value=\"80\">80%</option>\n"
    "        <option value=\"70\">70%</option>\n"
    "        <option value=\"60\">60%</option>\n"
    "        <option value=\"50\">50%</option>\n"
    "      </select>\n"
    "     </form>\n"
    "   </td>\n"
    "   <td valign=\"baseline\"><a href=\"#\" onClick=\"javascript:zin(); return false\" title=\"Zoom In\" aria-label=\"Zoom In\"><IMG "
    "src=\"eplus.gif\" alt=\"Zoom In\" name=\"zi\"></IMG></a></td>\n"
    "  </tr>\n"
    "</table>\n"
    "</body>\n"
    "</html>";

// compare clamps the length it reads, so a string shorter than p simply compares unequal.
bool starts_with(const std::string& s, const std::string& p) {
    return s.compare(0, p.size(), p) == 0;
}
// The size check comes first because s.size() - p.size() would wrap around for a shorter s.
bool ends_with(const std::string& s, const std::string& p) {
    return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

// Names of the set's files. The first 13 are in the same order as button_images::all and the last
// four are the text files; several tests index this array by position, so the order matters.
const char* const kAllFiles[] = {
    "dfirst.gif", "dlast.gif",     "dnext.gif",  "dprev.gif",  "efirst.gif", "elast.gif",
    "enext.gif",  "eprev.gif",     "dminus.gif", "eminus.gif", "dplus.gif",  "eplus.gif",
    "page.gif",   "bookmark.html", "index.html", "nav.html",   "func.js"};

}  // namespace

// Pins the byte counts of the fixed texts so that any edit to them shows up here as well. 588 is
// the index without the listener between its two ends.
TEST(DocsetText, FixedPiecesHaveTheirSizes) {
    EXPECT_EQ(kBookmarkHead.size(), 500u);
    EXPECT_EQ(kBookmarkTail.size(), 26u);
    // 149 bytes with the two "%03d" placeholders, 147 once they hold three digits.
    EXPECT_EQ(bookmark_row("001").size(), 147u);
    EXPECT_EQ(kIndexTop.size() + kIndexBottom.size(), 588u);
}

// bookmark_text(n) must be exactly the head, one row per page numbered from 001, and the tail.
TEST(DocsetText, BookmarkRowsFollowThePageCount) {
    struct Case {
        int count;
        std::vector<std::string> numbers;
    };
    // Zero pages gives the head and tail with no rows between them.
    const Case cases[] = {
        {0, {}},
        {1, {"001"}},
        {3, {"001", "002", "003"}},
    };
    for (const Case& c : cases) {
        std::string expected = kBookmarkHead;
        for (const std::string& n : c.numbers) expected += bookmark_row(n);
        expected += kBookmarkTail;
        EXPECT_EQ(html_files_collection::bookmark_text(c.count), expected) << "count " << c.count;
    }
}

// Past page 999 the number outgrows its three-digit padding instead of being cut.
TEST(DocsetText, BookmarkRowsPastThreeDigitsGrow) {
    const std::string text = html_files_collection::bookmark_text(1000);
    // Rows 001 to 999 take 147 bytes each. The row for 1000 has its four digits twice, so it takes
    // 149: 500 + 146853 + 149 + 26 = 147528.
    EXPECT_EQ(text.size(), 500u + 999u * 147u + 149u + 26u);
    EXPECT_TRUE(starts_with(text, kBookmarkHead + bookmark_row("001") + bookmark_row("002")));
    EXPECT_TRUE(ends_with(text, bookmark_row("999") + bookmark_row("1000") + kBookmarkTail));
}

// With an outline, bookmark_text puts a nested, HTML-escaped list between the body tag and the
// page table.
TEST(DocsetText, OutlineHeadsThePageListAsNestedEscapedLinks) {
    // A child entry whose title has non-ASCII bytes and markup, placed on page 2 at y 266.
    outline_entry kid{"1.1 \xc3\x9c<b>", page_place{2, 266}, {}};
    // y -1 gives a link to the page alone, with no anchor, as the expected list shows.
    outline_entry top{"1 A & B", page_place{1, -1}, {kid}};
    // An entry with no place comes out as escaped text with no link.
    outline_entry broken{"Broken \"entry\"", std::nullopt, {}};
    const std::string text = html_files_collection::bookmark_text(2, {top, broken});
    const std::string list =
        "<nav aria-label=\"Contents\">\n"
        "<ul class=\"outline\">\n"
        "  <li><a href=\"page_001.html\" target=\"text\">1 A &amp; B</a>\n"
        "    <ul class=\"outline\">\n"
        "      <li><a href=\"page_002.html#p2y266\" target=\"text\">1.1 &#220;&lt;b&gt;</a></li>\n"
        "    </ul>\n"
        "  </li>\n"
        "  <li>Broken &quot;entry&quot;</li>\n"
        "</ul>\n"
        "</nav>\n"
        "<table>\n";
    // In the expected text the non-ASCII letter becomes a numeric character reference, and &, <, >
    // and double quotes become entities. y 266 adds the anchor #p2y266, and children nest in an
    // inner ul inside the parent's li.
    EXPECT_NE(text.find("</head>\n<body bgcolor=\"#FFFFFF\">\n" + list + bookmark_row("001") +
                        bookmark_row("002") + kBookmarkTail),
              std::string::npos)
        << text;
    // The outline also adds its own rule to the head's style sheet, so the head is no longer
    // kBookmarkHead.
    EXPECT_NE(text.find("    ul.outline {"), std::string::npos);  // in the head's style sheet
    // An empty outline must give the same text as no outline at all.
    EXPECT_EQ(html_files_collection::bookmark_text(2, {}), html_files_collection::bookmark_text(2));
}

// With search, nav_text keeps the plain opening and adds a search box, a Next Hit button and a
// call to findpageloaded.
TEST(DocsetText, SearchAddsItsRowAndScriptsAndATallerBar) {
    const std::string nav = html_files_collection::nav_text(3, true);
    EXPECT_TRUE(starts_with(nav, nav_top(3)));
    EXPECT_NE(nav.find("<input type=\"search\" id=\"find\""), std::string::npos);
    EXPECT_NE(nav.find("aria-label=\"Next Hit\""), std::string::npos);
    EXPECT_NE(nav.find("findpageloaded(pagenum, request);"), std::string::npos);
    // The page texts and the search load after the bar's own script.
    EXPECT_LT(nav.find("</table>"), nav.find("<script src=\"search.js\" charset=\"utf-8\">"));
    // find.js is the last script, just before the body closes.
    EXPECT_TRUE(ends_with(nav, "<script src=\"find.js\" charset=\"utf-8\"></script>\n</body>\n</html>"));
    const std::string index = html_files_collection::index_text(true);
    EXPECT_NE(index.find("<frameset  rows='64,*' frameborder='no' framespacing=0>"),
              std::string::npos);
    // 30 and 64 have the same number of digits, so the search index keeps the plain index's
    // length.
    EXPECT_EQ(index.size(), html_files_collection::index_text().size());
}

// index_text must be kIndexTop, then a listener, then kIndexBottom. The middle is cut out using
// the known lengths of the two ends.
TEST(DocsetText, IndexIsTheFramesetWithATitleListener) {
    const std::string text = html_files_collection::index_text();
    ASSERT_TRUE(starts_with(text, kIndexTop));
    ASSERT_TRUE(ends_with(text, kIndexBottom));
    const std::string added =
        text.substr(kIndexTop.size(), text.size() - kIndexTop.size() - kIndexBottom.size());
    // The middle must register a message listener that calls settitle, which kIndexTop defines.
    EXPECT_NE(added.find("addEventListener(\"message\""), std::string::npos);
    EXPECT_NE(added.find("settitle("), std::string::npos);
}

// 0, 1, 7 and 1000 cover no pages, one page, several pages and a count past three digits.
TEST(DocsetText, NavCarriesLastPageAndKeepsItsBar) {
    for (int last : {0, 1, 7, 1000}) {
        const std::string text = html_files_collection::nav_text(last);
        EXPECT_TRUE(starts_with(text, nav_top(last))) << last;
        EXPECT_TRUE(ends_with(text, kNavBottom)) << last;  // no line feed after </html>
    }
    // Every function of the bar, in order.
    const std::string text = html_files_collection::nav_text(3);
    // at carries the last match forward, so each function must appear after the one before it,
    // which checks their order.
    size_t at = 0;
    for (const char* fn : {"preloadIcons()", "pagerefresh()", "setzoom(zoom)", "zoombutrefresh()",
                           "navbutrefresh()", "setcurpage(pagenum, request)", "gfp()", "glp()", "gpp()",
                           "gnp()", "openpage(pagenum)", "zin()", "zot()", "_zoommenu(selObj)"}) {
        size_t found = text.find(std::string("    function ") + fn, at);
        EXPECT_NE(found, std::string::npos) << fn;
        // On a miss at stays where it was, so one missing function does not hide the order of the
        // rest.
        if (found != std::string::npos) at = found;
    }
}

TEST(DocsetText, FuncJsDefinesThePageFunctions) {
    const std::string text = html_files_collection::func_js_text();
    for (const char* fn : {"function ie_getElementsByTagName(str)", "function refresh()",
                           "function setpagenum(num)"})
        EXPECT_NE(text.find(fn), std::string::npos) << fn;
    // func.js may hold no percent sign at all and must use line feeds alone as line ends.
    EXPECT_EQ(text.find('%'), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

// Parses every button picture as GIF89a and checks that it holds one full-size image with a
// 256-colour global table and nothing else.
TEST(DocsetPictures, AreSingleImageGifsOfTheirSize) {
    ASSERT_EQ(std::size(button_images::all), 13u);
    std::vector<button_images::picture> pictures(std::begin(button_images::all),
                                                 std::end(button_images::all));
    // The search's buttons, written only with search, are drawn the same way.
    pictures.insert(pictures.end(), std::begin(button_images::search),
                    std::end(button_images::search));
    for (size_t i = 0; i < pictures.size(); ++i) {
        const button_images::picture& p = pictures[i];
        SCOPED_TRACE(p.file_name);
        // Only the first 13 have names in kAllFiles; the search pictures are checked for their
        // shape alone.
        if (i < 13) EXPECT_STREQ(p.file_name, kAllFiles[i]);
        const std::string gif(reinterpret_cast<const char*>(p.bytes), p.length);
        // page.gif is 18 pixels square and every other button is 16.
        const unsigned w = std::string(p.file_name) == "page.gif" ? 18 : 16;
        // The smallest possible file: 13-byte header and screen descriptor, 768-byte table,
        // 10-byte image descriptor, a code size byte, and at least two more bytes. Any shorter and
        // the reads below would run off the end.
        ASSERT_GT(gif.size(), 13u + 768u + 10u + 2u);
        auto u8 = [&](size_t at) { return static_cast<unsigned char>(gif[at]); };
        // GIF stores 16-bit fields little-endian.
        auto u16 = [&](size_t at) { return u8(at) | (u8(at + 1) << 8); };
        EXPECT_EQ(gif.substr(0, 6), "GIF89a");
        // Bytes 6 to 9 are the logical screen width and height.
        EXPECT_EQ(u16(6), w);
        EXPECT_EQ(u16(8), w);
        // 0x80 flags a global table, and the low three bits set to 7 give 2^(7+1) = 256 colours.
        // 256 colours × 3 bytes = 768, which is where the descriptor offset below comes from.
        EXPECT_EQ(u8(10) & 0x87, 0x87);  // global table of 256 entries
        // Straight after the table: the one image descriptor, no extensions.
        const size_t desc = 13 + 768;
        // 0x2C starts an image descriptor; position 0,0 and a size equal to the screen follow.
        EXPECT_EQ(u8(desc), 0x2C);
        EXPECT_EQ(u16(desc + 1), 0u);
        EXPECT_EQ(u16(desc + 3), 0u);
        EXPECT_EQ(u16(desc + 5), w);
        EXPECT_EQ(u16(desc + 7), w);
        // With the local table flag clear, image data starts straight after the descriptor.
        EXPECT_EQ(u8(desc + 9) & 0x80, 0);  // no local table
        // Walk the data sub-blocks to the trailer: exactly one image.
        size_t at = desc + 11;
        while (at < gif.size() && u8(at) != 0) at += 1 + u8(at);
        // desc + 10 holds the LZW minimum code size, so the sub-blocks start at desc + 11. Each
        // block is a length byte plus that many bytes, and a zero length ends the image. Only the
        // trailer may follow, so at + 2 is the file size.
        EXPECT_EQ(at + 2, gif.size());
        EXPECT_EQ(u8(gif.size() - 1), 0x3B);
    }
    // Enabled and greyed forms differ.
    EXPECT_NE(std::string(reinterpret_cast<const char*>(button_images::all[0].bytes),
                          button_images::all[0].length),
              std::string(reinterpret_cast<const char*>(button_images::all[4].bytes),
                          button_images::all[4].length));
}

// Builds the set for a two-page document over files already present; each of the 17 must end up
// with exactly the expected bytes.
TEST(DocsetWrite, GenerateWritesAndReplacesEveryFile) {
    temp_cwd cwd("docset_test");
    // Leftovers of an earlier, longer run must not survive in the new files.
    for (const char* name : kAllFiles) {
        // 200000 bytes is longer than any file written, so a file reopened without truncation
        // would keep a tail of x.
        std::ofstream(name, std::ios::binary) << std::string(200000, 'x');
    }
    html_files_collection(cwd.dir().string() + "/a.pdf", 2).generate();

    for (size_t i = 0; i < 13; ++i) {
        const button_images::picture& p = button_images::all[i];
        EXPECT_EQ(read_file(kAllFiles[i]),
                  std::string(reinterpret_cast<const char*>(p.bytes), p.length))
            << kAllFiles[i];
    }
    EXPECT_EQ(read_file("bookmark.html"), html_files_collection::bookmark_text(2));
    EXPECT_EQ(read_file("index.html"), html_files_collection::index_text());
    EXPECT_EQ(read_file("nav.html"), html_files_collection::nav_text(2));
    EXPECT_EQ(read_file("func.js"), html_files_collection::func_js_text());
    size_t files = 0;
    // Exactly the 17 files of kAllFiles: no search files and nothing else.
    for (const auto& e : fs::directory_iterator(cwd.dir())) files += e.is_regular_file();
    EXPECT_EQ(files, 17u);
}

// The driver ends the process on the writer's failure, so it runs in a
// child.
program_result generate_in_child(const fs::path& dir, int pages) {
    // The test reads the child's exit status and standard output from the result.
    return run_in_child([&] {
        // 99 marks a failed chdir, distinct from the 255 the failure path should give.
        if (chdir(dir.c_str()) != 0) _exit(99);
        error_handler handler;
        try {
            html_files_collection("/tmp/x.pdf", pages).generate();
        } catch (const tk_exception& e) {
            handler.handle(e);  // as the driver does
        }
        // _exit skips stdio's own flushing, so without this the error message could be lost.
        std::fflush(stdout);
        // Reached only if handle returns. The tests expect 255, so the handler must end the
        // process itself.
        _exit(0);
    });
}

// index.html is written after the pictures and bookmark.html and before nav.html and func.js. A
// failure there must leave the earlier files and none of the later ones.
TEST(DocsetWrite, UnwritableIndexStopsAfterEarlierFiles) {
    // A folder in the way stops even root; a read-only file only the others.
    struct Case {
        const char* what;
        bool make_dir;
    };
    const Case cases[] = {{"folder named index.html", true}, {"read-only index.html", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Under root this case is skipped with a note rather than failed.
        if (!c.make_dir && geteuid() == 0) {
            std::printf("[   NOTE   ] read-only case skipped: root writes read-only files\n");
            continue;
        }
        const fs::path dir = make_temp_dir("docset_fail");
        if (c.make_dir) {
            fs::create_directory(dir / "index.html");
        } else {
            std::ofstream(dir / "index.html") << "old";
            // Readable by everyone and writable by no one.
            chmod((dir / "index.html").c_str(), 0444);
        }
        const program_result r = generate_in_child(dir, 4);
        EXPECT_EQ(r.status, 255);
        // The exit status and this exact two-line message are what the handler gives when a file
        // cannot be opened.
        EXPECT_EQ(r.out, "Error:\nError opening file\n");
        for (int i = 0; i < 13; ++i) EXPECT_TRUE(fs::exists(dir / kAllFiles[i])) << kAllFiles[i];
        EXPECT_EQ(read_file(dir / "bookmark.html"), html_files_collection::bookmark_text(4));
        EXPECT_FALSE(fs::exists(dir / "nav.html"));
        EXPECT_FALSE(fs::exists(dir / "func.js"));
        // The read-only file keeps its old text, so the writer failed before changing it.
        if (!c.make_dir) EXPECT_EQ(read_file(dir / "index.html"), "old");
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
}

// Through the engine itself: the set comes before the pages, and only
// without --single.
namespace {

// Exit status and captured output of one engine run; status stays -1 until the run sets it.
struct engine_run {
    int status = -1;
    std::string out;
};

// Writes a two-page PDF with the same line of Helvetica text on each page, then runs the engine on
// it into work/out with extra appended to the options.
engine_run run_engine(const fs::path& work, const std::string& extra) {
    MiniPdf pdf;
    int font = pdf.add_standard_font("Helvetica");
    for (int i = 0; i < 2; ++i)
        pdf.add_page("BT /F1 12 Tf 72 700 Td (Page text) Tj ET",
                     "/Font << /F1 " + std::to_string(font) + " 0 R >>");
    pdf.write((work / "two.pdf").string());
    engine_run r;
    r.status = test_support::run_halvane("--src='" + (work / "two.pdf").string() + "' --dest='" +
                                             (work / "out").string() + "' " + extra,
                                         r.out, true);
    return r;
}

}  // namespace

// Defaults write the set and the search files, --no_search writes the set alone, and --single
// writes neither.
TEST(DocsetEngine, WritesTheSetUnlessSingleWithSearchUnlessTurnedOff) {
    const char* const search_files[] = {"findprev.gif", "findnext.gif", "find.js", "search.js"};
    struct Case {
        const char* extra;
        bool set_expected;
        bool search_expected;
    };
    for (const Case& c : {Case{"", true, true}, Case{"--no_search", true, false},
                          Case{"--single", false, false}}) {
        SCOPED_TRACE(c.extra);
        temp_cwd cwd("docset_test");
        const engine_run r = run_engine(cwd.dir(), c.extra);
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, "");
        const fs::path out = cwd.dir() / "out";
        for (const char* name : kAllFiles) {
            if (std::string(name) == "index.html") continue;  // the single page file with --single
            EXPECT_EQ(fs::exists(out / name), c.set_expected) << name;
        }
        for (const char* name : search_files)
            EXPECT_EQ(fs::exists(out / name), c.search_expected) << name;
        // With --single there is no set, so the text checks stop here.
        if (!c.set_expected) continue;
        // Without search, the set is exactly what it always was.
        EXPECT_EQ(read_file(out / "nav.html"), html_files_collection::nav_text(2, c.search_expected));
        EXPECT_EQ(read_file(out / "index.html"),
                  html_files_collection::index_text(c.search_expected));
        // page_001.html refers to find.js exactly when search is on.
        const std::string page = read_file(out / "page_001.html");
        EXPECT_EQ(page.find("find.js") != std::string::npos, c.search_expected);
        // search.js is a script array of each page's text in page order, here the same string
        // twice.
        if (c.search_expected)
            EXPECT_EQ(read_file(out / "search.js"),
                      "// The text of every page, for the search in nav.html (find.js).\n"
                      "var halvane_pages = [\n\"Page text\",\n\"Page text\"\n];\n");
    }
}

// Through the engine, a failure at index.html must stop the run before any page file is written.
TEST(DocsetEngine, UnwritableIndexEndsTheRunBeforeAnyPage) {
    temp_cwd cwd("docset_test");
    // create_directories also makes out, and a folder named index.html inside it blocks that file.
    fs::create_directories(cwd.dir() / "out" / "index.html");
    const engine_run r = run_engine(cwd.dir(), "");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "Error:\nError opening file\n");
    // Files written before index.html stay, while nav.html and the first page never appear.
    EXPECT_TRUE(fs::exists(cwd.dir() / "out" / "page.gif"));
    EXPECT_TRUE(fs::exists(cwd.dir() / "out" / "bookmark.html"));
    EXPECT_FALSE(fs::exists(cwd.dir() / "out" / "nav.html"));
    EXPECT_FALSE(fs::exists(cwd.dir() / "out" / "page_001.html"));
}
