// The engine run as a user runs it: command lines against the real binary,
// checked on both output streams, the exit status and the files written.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "main/halvane_entry.h"
#include "run_program.h"
#include "test_pdfs.h"

namespace fs = std::filesystem;

namespace {

// Start-up failures compare standard error exactly, so this message keeps its line break. The same
// words appear on one line after "Error:" when a conversion fails partway, in the bad image test
// below.
const std::string kCannotRead =
    "The program cannot read PDF document. It might be corrupted or\n"
    "does not comply with Adobe PDF format.";
// Expected both when the named source does not exist and when it names a folder ("dir").
const std::string kNoSource =
    "Source file does not exist.\nPlease verify the correct file name was given.";

// A folder holding a.pdf (3 pages), enc.pdf is made by the tests that need it,
// notpdf.pdf (text), file.txt and an empty folder dir/.
class engine_run : public ::testing::Test {
protected:
    // Each test gets its own temp_folder, so these files are made fresh every time. a.pdf has 3
    // pages and b.pdf has 1, so the picture count shows which source was converted. notpdf.pdf has
    // a PDF name but text contents, so it gets past the existence check and fails when read.
    // file.txt stands where a destination folder is expected, and dir serves as a folder source
    // and as the working folder for relative paths.
    void SetUp() override {
        text_pdf(3).write(tmp / "a.pdf");
        text_pdf(1).write(tmp / "b.pdf");
        std::ofstream(tmp / "notpdf.pdf") << "This is plain text, not a PDF document.\n";
        std::ofstream(tmp / "file.txt") << "x";
        fs::create_directory(tmp / "dir");
    }
    // Runs in the test folder so relative --src and --dest resolve there; env adds variables for
    // that run only, as the trace test needs.
    program_result run(const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env = {}) {
        return run_program(HALVANE_BIN, args, tmp.path(), env);
    }
    // Paths are relative to the test folder, for example "out/page_001.html".
    bool has(const std::string& rel) { return fs::exists(tmp / rel); }
    // Counts only page_*.jpg files (rfind at position 0 is a prefix test) and sorts them, so the
    // result does not depend on directory iteration order. The folder must exist, because
    // directory_iterator throws on a missing path.
    std::vector<std::string> pictures(const std::string& dest) {
        std::vector<std::string> v;
        for (auto& e : fs::directory_iterator(tmp / dest))
            if (e.path().extension() == ".jpg" &&
                e.path().filename().string().rfind("page_", 0) == 0)
                v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    }
    temp_folder tmp;
};

struct start_case {
    const char* what;
    std::vector<std::string> args;
    // The loop appends the newline before comparing.
    std::string err;  // expected standard error without the final newline
};

}  // namespace

// All cases share one folder and any destination they name is "out" or lies under file.txt. If
// "out" existed, every later case would also fail the last check.
TEST_F(engine_run, StartUpFailuresGoToStandardErrorWithStatus255) {
    // Taken from the program's own entry code, so the expected text follows the real usage rather
    // than a copy.
    const std::string usage = usage_text();
    // Arguments are handled left to right and the first failing one decides the message:
    // "--pages=3-2 --help" reports the range, while "--help --pages=3-2" prints usage. Cases
    // expecting "Invalid page range" use --pages=5-5 on the 3-page a.pdf. That message shows the
    // argument count was accepted and parsing reached the page check. "not a PDF and no
    // destination" shows the source is read before the destination is checked.
    const start_case cases[] = {
        {"no argument", {}, usage},
        {"help alone", {"--help"}, usage},
        {"help with valid options", {"--src=a.pdf", "--dest=out", "--help"}, usage},
        {"prefix match of help", {"--helpme"}, usage},
        {"plain word", {"--src=a.pdf", "--dest=out", "extra"}, usage},
        {"capital option is a plain word", {"--SRC=a.pdf", "--dest=out"}, usage},
        {"option without '='", {"--src", "a.pdf", "--dest=out"}, usage},
        {"seven arguments",
         {"--src=a.pdf", "--dest=out", "--pswd=", "--pages=1", "--single", "--no_graph",
          "--no_pict"},
         usage},
        // The font switch does not count against the six arguments.
        {"six arguments and the font switch",
         {"--src=a.pdf", "--dest=out", "--pswd=", "--pages=5-5", "--single", "--no_graph",
          "--screen_fonts"},
         "Invalid page range"},
        {"seven arguments and the font switch",
         {"--src=a.pdf", "--dest=out", "--pswd=", "--pages=1", "--single", "--no_graph",
          "--no_pict", "--screen_fonts"},
         usage},
        // Nor do the switches of the search, the outline and the links.
        {"six arguments and every later switch",
         {"--src=a.pdf", "--dest=out", "--pswd=", "--pages=5-5", "--single", "--no_graph",
          "--screen_fonts", "--no_search", "--no_outline", "--uri_links_only"},
         "Invalid page range"},
        // Nor does the row order switch; it knows two orders.
        {"six arguments and both switches",
         {"--src=a.pdf", "--dest=out", "--pswd=", "--pages=5-5", "--single", "--no_graph",
          "--screen_fonts", "--row_order=page"},
         "Invalid page range"},
        {"unknown row order", {"--src=a.pdf", "--dest=out", "--row_order=columns"}, usage},
        {"empty row order", {"--src=a.pdf", "--dest=out", "--row_order="}, usage},
        {"bad page range", {"--src=a.pdf", "--dest=out", "--pages=5-5"}, "Invalid page range"},
        {"page 0", {"--src=a.pdf", "--dest=out", "--pages=0"}, "Invalid page range"},
        {"bad range stops before help", {"--pages=3-2", "--help"}, "Invalid page range"},
        {"help stops before bad range", {"--help", "--pages=3-2"}, usage},
        {"no source", {"--dest=out"}, "You must specify the source file"},
        {"empty source", {"--src=", "--dest=out"}, "You must specify the source file"},
        {"missing source", {"--src=missing.pdf", "--dest=out"}, kNoSource},
        {"source is a folder", {"--src=dir", "--dest=out"}, kNoSource},
        {"not a PDF", {"--src=notpdf.pdf", "--dest=out"}, kCannotRead},
        {"not a PDF and no destination", {"--src=notpdf.pdf"}, kCannotRead},
        {"no destination", {"--src=a.pdf"}, "You must specify the destination path"},
        {"destination is a file",
         {"--src=a.pdf", "--dest=file.txt"},
         "You must enter path to the resulting HTML files, not a file name"},
        {"destination below a file", {"--src=a.pdf", "--dest=file.txt/sub"}, std::strerror(EEXIST)},
    };
    for (const start_case& c : cases) {
        SCOPED_TRACE(c.what);
        program_result r = run(c.args);
        // Start-up failures write only to standard error, never standard output, and exit with
        // 255.
        EXPECT_EQ(r.err, c.err + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 255);
        EXPECT_FALSE(has("out"));
    }
}

// Usage goes to standard error. Its first line begins with the name and version, and the rest of
// that line is not compared.
TEST_F(engine_run, UsageTextLines) {
    program_result r = run({});
    EXPECT_EQ(r.err.rfind("HALVANE v2.5, ", 0), 0u);
    const std::string rest =
        "Usage: HALVANE.EXE OPTIONS\n\n"
        "   --atomic     write into a folder beside the destination and rename it\n"
        "                into place when the run succeeds: a failed or killed run\n"
        "                leaves no destination\n"
        "   --dest=...   path to the destination HTML document\n"
        "   --help       display this help message and exit\n"
        "   --no_graph   don't convert PDF drawing (lines, polygon, etc)\n"
        "   --no_pict    don't convert pictures\n"
        "   --no_outline  list pages only in the page list, not the document's\n"
        "                outline\n"
        "   --no_search  no search field across the pages in the navigation bar\n"
        "   --pages=...  page numbers and/or pages ranges separated by commas.\n"
        "                For example: 1,3,5-10\n"
        "   --pswd=...   password for the source PDF document (if any)\n"
        "   --report=... append one JSON line about the run to this file\n"
        "                (- for standard output)\n"
        "   --row_order=page  write each page's text rows in layout order (top to\n"
        "                bottom across the page) instead of reading order\n"
        "                (columns one after another)\n"
        "   --screen_fonts  show all text in screen fonts, not in the document's\n"
        "                own embedded fonts\n"
        "   --single     convert PDF file into a single HTML file\n"
        "   --skip_existing  convert nothing when the destination holds index.html;\n"
        "                the run is reported as skipped, exit status 0\n"
        "   --src=...    path to the source PDF document\n"
        "   --uri_links_only  keep web links only, not links to places in the\n"
        "                document\n\n";
    // Stops early with a size mismatch when the text is too short, instead of a long string diff.
    ASSERT_GE(r.err.size(), rest.size());
    // Skips past the first newline, so the comparison starts at "Usage:".
    EXPECT_EQ(r.err.substr(r.err.find('\n') + 1), rest);
}

struct run_case {
    const char* what;
    std::vector<std::string> args;
    std::string dest;
    std::vector<std::string> pictures;
    // An empty cwd runs the program in the test folder itself.
    std::string cwd = "";  // where the program runs, below the test folder
};

// Each case writes to its own destination, so cases in the shared folder cannot see each other's
// pictures. Pictures are numbered by conversion order, not page number. With --pages=9,2,7-8,3 on
// 3 pages, 9, 7 and 8 are dropped, and pages 2 and 3 become page_001.jpg and page_002.jpg.
// "--pages=2,2" converts page 2 twice into two pictures.
TEST_F(engine_run, ConversionsWriteOnePicturePerConvertedPage) {
    const run_case cases[] = {
        {"every page",
         {"--src=a.pdf", "--dest=out"},
         "out",
         {"page_001.jpg", "page_002.jpg", "page_003.jpg"}},
        {"six arguments are accepted",
         {"--src=a.pdf", "--dest=six", "--pswd=", "--pages=2", "--no_graph", "--no_pict"},
         "six",
         {"page_001.jpg"}},
        {"empty page list means every page",
         {"--src=a.pdf", "--dest=e", "--pages="},
         "e",
         {"page_001.jpg", "page_002.jpg", "page_003.jpg"}},
        {"a later page list replaces an earlier one",
         {"--src=a.pdf", "--dest=two", "--pages=1-3", "--pages=2"},
         "two",
         {"page_001.jpg"}},
        {"a page twice",
         {"--src=a.pdf", "--dest=twice", "--pages=2,2"},
         "twice",
         {"page_001.jpg", "page_002.jpg"}},
        {"pages beyond the end are skipped and not counted",
         {"--src=a.pdf", "--dest=beyond", "--pages=9,2,7-8,3"},
         "beyond",
         {"page_001.jpg", "page_002.jpg"}},
        {"the second source wins",
         {"--src=a.pdf", "--src=b.pdf", "--dest=second"},
         "second",
         {"page_001.jpg"}},
        {"missing levels are created",
         {"--src=a.pdf", "--dest=x/y.1/z", "--pages=1"},
         "x/y.1/z",
         {"page_001.jpg"}},
        {"relative paths from a subfolder",
         {"--src=../a.pdf", "--dest=../rel", "--pages=3"},
         "rel",
         {"page_001.jpg"},
         "dir"},
    };
    for (const run_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Calls run_program directly, not run(), because the relative-path case runs from the
        // "dir" subfolder.
        program_result r = run_program(HALVANE_BIN, c.args, tmp / c.cwd);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        // Stops the case before pictures() iterates a folder that was never made.
        ASSERT_TRUE(fs::is_directory(tmp / c.dest));
        EXPECT_EQ(pictures(c.dest), c.pictures);
    }
}

// Without --single, the same source also gets nav.html and index.html, so their absence in the
// first run comes from the switch alone.
TEST_F(engine_run, SingleFileWritesNoDocumentSet) {
    program_result r = run({"--src=a.pdf", "--dest=single", "--single"});
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(has("single/nav.html"));
    EXPECT_FALSE(has("single/bookmark.html"));
    r = run({"--src=a.pdf", "--dest=set"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(has("set/nav.html"));
    EXPECT_TRUE(has("set/index.html"));
}

// Only pages 2 and 3 exist, so there are two output pages, page_001 and page_002. page_003.html is
// never written and never listed in bookmark.html.
TEST_F(engine_run, PagesBeyondTheEndAreLeftOutOfTheDocumentSet) {
    program_result r = run({"--src=a.pdf", "--dest=out", "--pages=9,2,3,7"});
    ASSERT_EQ(r.status, 0);
    const std::string list = test_support::read_file(tmp / "out/bookmark.html");
    EXPECT_NE(list.find("page_002.html"), std::string::npos);
    EXPECT_EQ(list.find("page_003.html"), std::string::npos);
    EXPECT_TRUE(has("out/page_002.html"));
    EXPECT_FALSE(has("out/page_003.html"));
    // Each page file shows its own picture.
    EXPECT_NE(test_support::read_file(tmp / "out/page_002.html").find("page_002.jpg"),
              std::string::npos);
}

// A folder named page_002.jpg blocks the second picture. Failures during conversion go to standard
// output after "Error:", unlike start-up failures on standard error. Page 1 stays complete.
TEST_F(engine_run, PictureThatCannotBeCreatedEndsTheConversion) {
    fs::create_directories(tmp / "out/page_002.jpg");  // a folder takes the name
    program_result r = run({"--src=a.pdf", "--dest=out"});
    EXPECT_EQ(r.out, "Error:\nCannot open destination file\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 255);
    EXPECT_TRUE(fs::is_regular_file(tmp / "out/page_001.jpg"));
    EXPECT_TRUE(has("out/page_001.html"));
    EXPECT_FALSE(has("out/page_002.html"));  // a page without its picture is not kept
    EXPECT_FALSE(has("out/page_003.html"));
}

// The page file is blocked instead of the picture; page 1's picture and page stay, and conversion
// stops before page 3.
TEST_F(engine_run, PageFileThatCannotBeCreatedEndsTheConversion) {
    fs::create_directories(tmp / "out/page_002.html");  // a folder takes the name
    program_result r = run({"--src=a.pdf", "--dest=out"});
    EXPECT_EQ(r.out, "Error:\nCannot open destination file\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 255);
    EXPECT_TRUE(has("out/page_001.html"));
    EXPECT_TRUE(has("out/page_001.jpg"));
    EXPECT_FALSE(has("out/page_003.html"));
}

// The first page converts, then the bad image stops the run, so exactly one picture remains.
TEST_F(engine_run, BadImageEndsTheConversionAfterTheEarlierPages) {
    bad_image_pdf().write(tmp / "bad.pdf");
    program_result r = run({"--src=bad.pdf", "--dest=out"});
    EXPECT_EQ(r.out,
              "Error:\nThe program cannot read PDF document. It might be corrupted or does not "
              "comply with Adobe PDF format.\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(pictures("out"), std::vector<std::string>{"page_001.jpg"});
}

// with_id defaults to true; only the "no file identifier" case writes the file without an
// identifier.
TEST_F(engine_run, BrokenEncryptionDictionariesCannotBeRead) {
    struct {
        const char* what;
        std::string dict;
        bool with_id = true;
    } const cases[] = {
        {"unknown handler", "<< /Filter /NoSuchHandler /V 1 /R 2 >>"},
        {"filter not a name", "<< /Filter 5 >>"},
        {"weird standard entries", "<< /Filter /Standard /V 1 /R 2 /O (short) /U (short) /P -4 >>"},
        {"no file identifier",
         "<< /Filter /Standard /V 1 /R 2 /O <" + std::string(64, '0') + "> /U <" +
             std::string(64, '0') + "> /P -4 >>",
         false},
        {"unsupported revision", "<< /Filter /Standard /V 9 /R 9 /O <" + std::string(64, '0') +
                                     "> /U <" + std::string(64, '0') + "> /P -4 >>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case overwrites enc.pdf; binary mode writes the bytes unchanged.
        std::ofstream(tmp / "enc.pdf", std::ios::binary) << pdf_with_encrypt(c.dict, c.with_id);
        program_result r = run({"--src=enc.pdf", "--dest=out"});
        EXPECT_EQ(r.err, kCannotRead + "\n");
        EXPECT_EQ(r.status, 255);
    }
}

// Without HALVANE_TRACE no log file appears; the first run only checks that output was written.
TEST_F(engine_run, TraceLogOnlyWhenAskedFor) {
    program_result r = run({"--src=a.pdf", "--dest=out", "--pages=1"});
    ASSERT_EQ(r.status, 0);
    // Checks that "out" holds at least one entry.
    EXPECT_EQ(fs::directory_iterator(tmp / "out") != fs::directory_iterator(), true);
    EXPECT_FALSE(has("trace.log"));

    // Pre-filled so the next run must replace the log rather than append to it.
    std::ofstream(tmp / "trace.log") << "left over from an earlier run\n";
    r = run({"--src=a.pdf", "--dest=out", "--pages=1"},
            {{"HALVANE_TRACE", (tmp / "trace.log").string()}, {"HALVANE_TRACE_LEVEL", "3"}});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    std::string log = test_support::read_file(tmp / "trace.log");
    EXPECT_EQ(log.find("left over"), std::string::npos);
    EXPECT_NE(log.find("Conversion started on "), std::string::npos);
    // The source is logged as an absolute path, the destination as given.
    EXPECT_NE(log.find("src = [" + (tmp / "a.pdf").string() + "]\ndest = [out]"),
              std::string::npos);
    EXPECT_NE(log.find("Conversion ended on "), std::string::npos);
    EXPECT_EQ(log.find("parse_cmd_line"), std::string::npos);  // level 1

    // A trace path inside a missing folder is a start-up failure: message on standard error,
    // status 255.
    r = run({"--src=a.pdf", "--dest=out"},
            {{"HALVANE_TRACE", (tmp / "no/such/trace.log").string()}});
    EXPECT_EQ(r.err, "Logfile path does not exist.\nPlease verify the correct path was given.\n");
    EXPECT_EQ(r.status, 255);
}
