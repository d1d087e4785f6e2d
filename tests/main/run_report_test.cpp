// Batch runs: the --report line of every way a run ends, many processes
// sharing one report, --atomic destinations that are complete or absent
// (also when the run is killed), and --skip_existing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "corpus.h"
#include "main/halvane_entry.h"
#include "main/run_report.h"
#include "needs.h"
#include "run_program.h"
#include "test_pdfs.h"

namespace fs = std::filesystem;

namespace {

// The \\n stays a JSON escape inside the expected report line. The damaged-page case expects the
// same sentence joined by a space instead.
const std::string kCannotRead =
    "The program cannot read PDF document. It might be corrupted or\\n"
    "does not comply with Adobe PDF format.";

// The report line with its two measured values replaced by S and M (after
// checking they are numbers).
std::string measured_out(const std::string& line) {
    // Seconds must have exactly three decimals and memory exactly one, each followed by a comma. A
    // line whose numbers do not match keeps them and so differs from expected_line.
    static const std::regex seconds("\"seconds\":[0-9]+\\.[0-9]{3},");
    static const std::regex memory("\"peak_memory_mib\":[0-9]+\\.[0-9],");
    std::string s = std::regex_replace(line, seconds, "\"seconds\":S,");
    return std::regex_replace(s, memory, "\"peak_memory_mib\":M,");
}

// The fields come in a fixed order, with destination always "out" and version "2.5". `asked` and
// `error` are pasted in raw, so callers pass either null or an already quoted JSON string.
std::string expected_line(const std::string& source, const std::string& status, int exit_status,
                          int converted, const std::string& asked, const std::string& error) {
    return "{\"source\":\"" + source + "\",\"destination\":\"out\",\"status\":\"" + status +
           "\",\"exit_status\":" + std::to_string(exit_status) +
           ",\"pages_converted\":" + std::to_string(converted) + ",\"pages_asked\":" + asked +
           ",\"seconds\":S,\"peak_memory_mib\":M,\"error\":" + error + ",\"version\":\"2.5\"}\n";
}

// `line` with `fields` added at its end.
std::string with_hex(std::string line, const std::string& fields) {
    // The insertion goes before the last two characters, the closing brace and newline, so the
    // fields land inside the object.
    return line.insert(line.size() - 2, fields);
}

// Each line keeps its newline. A last line without one runs to the end of the text, and empty text
// gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> v;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size() - 1;
        v.push_back(text.substr(at, end - at + 1));
        at = end + 1;
    }
    return v;
}

// Every file below `folder` with its bytes, by path relative to it.
std::map<std::string, std::string> files_below(const fs::path& folder) {
    // Maps each regular file's path, relative to `folder`, to its bytes, so two trees compare
    // equal only when they have the same names and the same contents.
    std::map<std::string, std::string> files;
    for (auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            files[fs::relative(e.path(), folder).string()] = test_support::read_file(e.path());
    return files;
}

// Names beside `dest` that start like its partial or replaced folders.
std::vector<std::string> leftovers_beside(const fs::path& dest) {
    std::vector<std::string> v;
    // For dest "sub/out" the prefix is ".out.halvane-". The rfind(prefix, 0) == 0 test is a
    // starts-with check.
    const std::string prefix = "." + dest.filename().string() + ".halvane-";
    for (auto& e : fs::directory_iterator(dest.parent_path()))
        if (e.path().filename().string().rfind(prefix, 0) == 0)
            v.push_back(e.path().filename().string());
    return v;
}

class batch_run : public ::testing::Test {
protected:
    void SetUp() override {
        text_pdf(3).write(tmp / "a.pdf");
        bad_image_pdf().write(tmp / "damaged.pdf");
        std::ofstream(tmp / "notpdf.pdf") << "This is plain text, not a PDF document.\n";
        endless_second_page_pdf().write(tmp / "endless.pdf");
    }
    // The program runs with the test folder as its working folder, so relative --src, --dest and
    // --report paths resolve there.
    program_result run(const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env = {}) {
        return run_program(HALVANE_BIN, args, tmp.path(), env);
    }
    std::string report() { return test_support::read_file(tmp / "report.jsonl"); }

    // Starts halvane in the test folder, output streams to /dev/null.
    pid_t start(const std::vector<std::string>& args,
                const std::map<std::string, std::string>& env = {}) {
        // Flushing before fork keeps buffered output from being written twice, once by each
        // process.
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            // Unlike run_program, this keeps the trace variables and captures nothing. It returns
            // at once, so the test can signal the running process.
            const int null_fd = open("/dev/null", O_RDWR);
            dup2(null_fd, 0);
            dup2(null_fd, 1);
            dup2(null_fd, 2);
            if (chdir(tmp.path().c_str()) != 0) _exit(127);
            for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
            std::vector<char*> argv{const_cast<char*>(HALVANE_BIN)};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(HALVANE_BIN, argv.data());
            _exit(127);
        }
        return pid;
    }
    // Waits up to 60 s until page 1 of a run into a partial folder of
    // `dest` is finished.
    bool wait_for_first_page(const fs::path& dest) {
        // The wait is 6000 tries of 10 ms each, about 60 s. It returns true once any partial
        // folder beside `dest` holds page_001.jpg.
        for (int i = 0; i < 6000; ++i) {
            for (const std::string& name : leftovers_beside(dest))
                if (fs::exists(dest.parent_path() / name / "page_001.jpg")) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Returns the raw wait status; callers decode it with WIFEXITED and WEXITSTATUS.
    int wait_status(pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }
    // The folder is removed with everything in it when each test ends.
    temp_folder tmp;
};

struct report_case {
    const char* what;
    std::vector<std::string> args;  // besides --report and --dest=out
    std::map<std::string, std::string> env;
    std::string line;  // expected, measured values as S and M
};

}  // namespace

TEST(report_line, JsonStringsEscapeEveryByteSafely) {
    const struct {
        std::string bytes, json;
        bool lossy;
    } cases[] = {
        {"plain/a b.pdf", "\"plain/a b.pdf\"", false},
        {"q\"b\\s", "\"q\\\"b\\\\s\"", false},
        {"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\"", false},
        {std::string("\x01\x1f\x7f", 3) + std::string(1, '\0'), "\"\\u0001\\u001f\\u007f\\u0000\"",
         false},
        {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"", false},
        {std::string("a\xff") + "b", "\"a\\ufffdb\"", true},
        {"\xc0\xaf", "\"\\ufffd\\ufffd\"", true},                        // overlong '/'
        {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\"", true},             // a surrogate
        {"\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\"", true},  // beyond U+10FFFF
        {"\xe2\x82", "\"\\ufffd\\ufffd\"", true},                        // cut short
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        bool lossy = false;
        EXPECT_EQ(json_quoted(c.bytes, &lossy), c.json);
        EXPECT_EQ(lossy, c.lossy);
    }
}

TEST(report_line, PathsThatAreNotUtf8AlsoComeInHex) {
    run_report_fields f;
    f.source = "a\xff.pdf";
    f.destination = "out";
    f.result = run_result::skipped;
    f.error = "two\nlines";
    f.version = "2.5";
    EXPECT_EQ(run_report_line(f),
              "{\"source\":\"a\\ufffd.pdf\",\"destination\":\"out\",\"status\":\"skipped\","
              "\"exit_status\":0,\"pages_converted\":0,\"pages_asked\":null,\"seconds\":0.000,"
              "\"peak_memory_mib\":0.0,\"error\":\"two\\nlines\",\"version\":\"2.5\","
              "\"source_hex\":\"61ff2e706466\"}\n");
}

TEST_F(batch_run, ReportLineForEveryWayARunEnds) {
    // The copied name holds a quote, a newline and a byte that is not UTF-8, so its report line
    // also needs source_hex.
    fs::copy_file(tmp / "a.pdf", tmp / "we\"ird\n\xff.pdf");
    // The first page is empty. The second is 14400 points square, large enough to pass the 300 MB
    // limit set below.
    MiniPdf huge;
    huge.add_page("BT ET");
    huge.add_page("0 0 1 rg 0 0 100 100 re f").media_box = "[0 0 14400 14400]";
    huge.write(tmp / "huge.pdf");
    // With --pages=2,9 on three pages only page 2 is asked for and converted. The time-limit and
    // memory-limit cases both stop at page 2 after converting page 1, with pages_asked 2. Failures
    // before any page is known report null for pages_asked.
    const report_case cases[] = {
        {"success", {"--src=a.pdf"}, {}, expected_line("a.pdf", "converted", 0, 3, "3", "null")},
        {"pages beyond the end are not asked for",
         {"--src=a.pdf", "--pages=2,9"},
         {},
         expected_line("a.pdf", "converted", 0, 1, "1", "null")},
        {"a name of any bytes",
         {"--src=we\"ird\n\xff.pdf"},
         {},
         with_hex(expected_line("we\\\"ird\\n\\ufffd.pdf", "converted", 0, 3, "3", "null"),
                  ",\"source_hex\":\"7765226972640aff2e706466\"")},
        {"not a PDF at all",
         {"--src=notpdf.pdf"},
         {},
         expected_line("notpdf.pdf", "failed", 255, 0, "null", "\"" + kCannotRead + "\"")},
        {"a damaged page after a good one",
         {"--src=damaged.pdf"},
         {},
         expected_line("damaged.pdf", "failed", 255, 1, "3",
                       "\"The program cannot read PDF document. It might be corrupted or "
                       "does not comply with Adobe PDF format.\"")},
        {"a usage error",
         {"--src=a.pdf", "word"},
         {},
         expected_line("a.pdf", "failed", 255, 0, "null", json_quoted(usage_text()))},
        {"missing source",
         {"--src=missing.pdf"},
         {},
         expected_line("missing.pdf", "failed", 255, 0, "null",
                       "\"Source file does not exist.\\nPlease verify the correct file name "
                       "was given.\"")},
        {"a page over its time limit",
         {"--src=endless.pdf"},
         {{"HALVANE_PAGE_SECONDS", "1"}},
         expected_line("endless.pdf", "over_time_limit", 255, 1, "2",
                       "\"Page 2 takes longer than the time limit of 1 seconds per page "
                       "(HALVANE_PAGE_SECONDS).\"")},
        {"the process over its memory limit",
         {"--src=huge.pdf"},
         {{"HALVANE_MEMORY_MB", "300"}},
         expected_line("huge.pdf", "over_memory_limit", 255, 1, "2",
                       "\"Page 2 needs more memory than the limit of 300 MB "
                       "(HALVANE_MEMORY_MB).\"")},
    };
    // Each case runs twice, first without --report, to prove that adding the report changes
    // neither the exit status nor either output stream.
    for (const report_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the report leaves only this case's line in it. Removing out keeps the second
        // run from seeing the first run's pages.
        fs::remove(tmp / "report.jsonl");
        fs::remove_all(tmp / "out");
        std::vector<std::string> args = c.args;
        args.push_back("--dest=out");
        program_result plain = run(args, c.env);  // without the report, for its outputs
        fs::remove_all(tmp / "out");
        args.push_back("--report=report.jsonl");
        program_result r = run(args, c.env);
        EXPECT_EQ(r.status, plain.status);
        EXPECT_EQ(r.out, plain.out);
        EXPECT_EQ(r.err, plain.err);
        EXPECT_EQ(measured_out(report()), c.line);
    }
}

TEST_F(batch_run, WrongPasswordIsReported) {
    // qpdf encrypts a.pdf with user password userpw and 256-bit keys.
    if (!test_support::have_program("qpdf")) SKIP_FOR_MISSING("qpdf missing");
    program_result q = run_program(
        "/usr/bin/qpdf", {"--encrypt", "userpw", "ownerpw", "256", "--", "a.pdf", "enc.pdf"},
        tmp.path());
    ASSERT_EQ(q.status, 0) << q.err;
    // With --report=- the line goes to standard output while the error message goes to standard
    // error.
    program_result r = run({"--src=enc.pdf", "--pswd=wrong", "--dest=out", "--report=-"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "Incorrect password\n");
    EXPECT_EQ(measured_out(r.out),
              expected_line("enc.pdf", "failed", 255, 0, "null", "\"Incorrect password\""));
    // The right user password converts all three pages.
    r = run({"--src=enc.pdf", "--pswd=userpw", "--dest=out", "--report=-"});
    EXPECT_EQ(measured_out(r.out), expected_line("enc.pdf", "converted", 0, 3, "3", "null"));
}

// The report is opened before any conversion: failing to open it exits 255, and no destination is
// created.
TEST_F(batch_run, ReportThatCannotBeOpenedStopsTheRunBeforeItStarts) {
    program_result r = run({"--src=a.pdf", "--dest=out", "--report=no/such/folder/r.jsonl"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err,
              "Cannot open the report file no/such/folder/r.jsonl: No such file or "
              "directory\n");
    EXPECT_FALSE(fs::exists(tmp / "out"));
}

// The two children run at the same time, each making 200 runs in a row with a missing source. Each
// of the 400 lines must match a whole expected line.
TEST_F(batch_run, TwoProcessesShareOneReportWithoutTornLines) {
    // Long lines (a source path of some 3000 bytes) make a torn write likely
    // if appends were not whole: each process ends 200 runs at start-up.
    std::string deep;
    // Sixty 40-byte folder names make 2400 bytes of path before the run number.
    for (int i = 0; i < 60; ++i) deep += "a-folder-name-of-forty-bytes-0123456789/";
    std::vector<pid_t> writers;
    for (const char* who : {"first", "second"}) {
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            for (int i = 0; i < 200; ++i)
                run_program(HALVANE_BIN,
                            {"--src=" + std::string(who) + "/" + deep + std::to_string(i),
                             "--dest=out", "--report=report.jsonl"},
                            tmp.path());
            // _exit leaves the child without running the test framework's exit handlers.
            _exit(0);
        }
        writers.push_back(pid);
    }
    for (pid_t pid : writers) EXPECT_EQ(wait_status(pid), 0);
    const std::vector<std::string> lines = lines_of(report());
    ASSERT_EQ(lines.size(), 400u);
    std::map<std::string, int> runs;
    for (const std::string& line : lines) {
        // The text `{"source":"` is 11 characters, so the name before the first slash is "first"
        // or "second".
        const std::string who = line.substr(11, line.find('/') - 11);
        // The run number is the text between the deep path and the end of the source value.
        const std::string n =
            line.substr(line.find(deep) + deep.size(),
                        line.find("\",\"destination\"") - line.find(deep) - deep.size());
        EXPECT_EQ(measured_out(line),
                  expected_line(who + "/" + deep + n, "failed", 255, 0, "null",
                                "\"Source file does not exist.\\nPlease verify the correct file "
                                "name was given.\""));
        // 400 distinct keys mean no run's line was lost or written twice.
        ++runs[who + n];
    }
    EXPECT_EQ(runs.size(), 400u);  // every run of both, once
}

// Both a source that converts and one that fails must give the same status and the same output
// streams with and without --atomic. The atomic destination sits inside sub, which is removed
// before each run.
TEST_F(batch_run, AtomicRunWritesTheSameFilesAsAPlainOne) {
    for (const char* pdf : {"a.pdf", "damaged.pdf"}) {
        SCOPED_TRACE(pdf);
        fs::remove_all(tmp / "plain");
        fs::remove_all(tmp / "sub");
        program_result plain = run({std::string("--src=") + pdf, "--dest=plain"});
        program_result atomic = run({std::string("--src=") + pdf, "--dest=sub/out", "--atomic"});
        EXPECT_EQ(atomic.status, plain.status);
        EXPECT_EQ(atomic.out, plain.out);
        EXPECT_EQ(atomic.err, plain.err);
        // On success both trees hold the same files. On failure the plain run keeps its first
        // page, while the atomic one leaves no destination. Either way no partial folder remains.
        if (plain.status == 0)
            EXPECT_EQ(files_below(tmp / "sub/out"), files_below(tmp / "plain"));
        else  // the failed run kept its first page; the atomic one nothing
            EXPECT_FALSE(fs::exists(tmp / "sub/out"));
        EXPECT_EQ(leftovers_beside(tmp / "sub/out"), std::vector<std::string>{});
    }
}

TEST_F(batch_run, AtomicRunReplacesOnlyAnEarlierResult) {
    // The first run writes only page 1. The atomic run then replaces the whole folder, so page 3
    // appears.
    ASSERT_EQ(run({"--src=a.pdf", "--dest=out", "--pages=1"}).status, 0);
    ASSERT_EQ(run({"--src=a.pdf", "--dest=out", "--atomic"}).status, 0);
    EXPECT_TRUE(fs::exists(tmp / "out/page_003.html"));
    EXPECT_EQ(leftovers_beside(tmp / "out"), std::vector<std::string>{});

    // A file that halvane did not write makes --atomic refuse with 255. The file is kept, and no
    // partial folder is left behind.
    std::ofstream(tmp / "out/notes.txt") << "mine";
    program_result r = run({"--src=a.pdf", "--dest=out", "--atomic", "--report=-"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err,
              "The destination folder holds files that halvane did not write; --atomic "
              "replaces only an earlier result\n");
    EXPECT_EQ(test_support::read_file(tmp / "out/notes.txt"), "mine");
    EXPECT_EQ(leftovers_beside(tmp / "out"), std::vector<std::string>{});
}

TEST_F(batch_run, KilledAtomicRunLeavesNoDestinationAndTheNextRunClearsItsFolder) {
    // HALVANE_PAGE_SECONDS=0 sets no time limit, so the endless second page runs until the process
    // is killed.
    const std::map<std::string, std::string> no_limit = {{"HALVANE_PAGE_SECONDS", "0"}};
    const pid_t pid = start({"--src=endless.pdf", "--dest=out", "--atomic"}, no_limit);
    ASSERT_TRUE(wait_for_first_page(tmp / "out"));
    // SIGKILL gives the run no chance to clean up: out never appears, and exactly one partial
    // folder stays.
    kill(pid, SIGKILL);
    wait_status(pid);
    EXPECT_FALSE(fs::exists(tmp / "out"));
    ASSERT_EQ(leftovers_beside(tmp / "out").size(), 1u);  // nothing could clear it

    // The next atomic run clears the dead run's partial folder and writes the full result.
    ASSERT_EQ(run({"--src=a.pdf", "--dest=out", "--atomic"}).status, 0);
    EXPECT_TRUE(fs::exists(tmp / "out/page_003.jpg"));
    EXPECT_EQ(leftovers_beside(tmp / "out"), std::vector<std::string>{});
}

// SIGTERM makes the run exit with 128 + 15 = 143, remove its partial folder and report
// "interrupted" with one page converted of the two asked.
TEST_F(batch_run, StoppedRunReportsItAndClearsItsFolder) {
    const pid_t pid =
        start({"--src=endless.pdf", "--dest=out", "--atomic", "--report=report.jsonl"},
              {{"HALVANE_PAGE_SECONDS", "0"}});
    ASSERT_TRUE(wait_for_first_page(tmp / "out"));
    kill(pid, SIGTERM);
    const int status = wait_status(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM);
    EXPECT_FALSE(fs::exists(tmp / "out"));
    EXPECT_EQ(leftovers_beside(tmp / "out"), std::vector<std::string>{});
    EXPECT_EQ(measured_out(report()), expected_line("endless.pdf", "interrupted", 143, 1, "2",
                                                    "\"Interrupted by signal 15 (TERM)\""));
}

// A folder is cleared only when three things hold: its name has this destination's prefix, its
// marker file holds exactly the marker text, and no process holds the marker's lock.
TEST_F(batch_run, OnlyPartialFoldersOfEndedRunsAreCleared) {
    // Named like a partial folder of out/, each with or without its marker.
    const std::string marker_text = "halvane partial output, deleted when its run ends\n";
    const struct {
        const char* name;
        std::string marker;  // empty: no marker file
        bool locked;         // a live run holds the marker's lock
        bool cleared;
    } cases[] = {
        {".out.halvane-partial-ended1", marker_text, false, true},
        {".out.halvane-partial-alive1", marker_text, true, false},
        {".out.halvane-partial-nomark", "", false, false},
        {".out.halvane-partial-other1", "something else\n", false, false},
        {".other.halvane-partial-ended", marker_text, false, false},  // another destination's
    };
    // Descriptors stay open holding an exclusive flock, standing for a live run, and are closed
    // only after the check.
    std::vector<int> locks;
    for (const auto& c : cases) {
        fs::create_directory(tmp / c.name);
        std::ofstream(tmp / c.name / "page_001.html") << "x";
        if (c.marker.empty()) continue;
        std::ofstream(tmp / c.name / ".halvane-partial") << c.marker;
        if (c.locked) {
            const int fd = open((tmp / c.name / ".halvane-partial").c_str(), O_RDONLY);
            ASSERT_EQ(flock(fd, LOCK_EX), 0);
            locks.push_back(fd);
        }
    }
    ASSERT_EQ(run({"--src=a.pdf", "--dest=out", "--atomic"}).status, 0);
    // Each folder must exist exactly when it was not to be cleared.
    for (const auto& c : cases) EXPECT_EQ(fs::exists(tmp / c.name), !c.cleared) << c.name;
    for (int fd : locks) close(fd);
}

// A destination that holds index.html counts as finished. --skip_existing does not read the
// changed five-page source, reports "skipped" with exit 0, and leaves every file and its write
// time untouched.
TEST_F(batch_run, SkipExistingLeavesAFinishedDestinationAlone) {
    ASSERT_EQ(run({"--src=a.pdf", "--dest=out"}).status, 0);
    const auto before = files_below(tmp / "out");
    const auto written = fs::last_write_time(tmp / "out/page_001.jpg");
    // The source may even have changed since: it is not read.
    text_pdf(5).write(tmp / "a.pdf");
    program_result r =
        run({"--src=a.pdf", "--dest=out", "--skip_existing", "--atomic", "--report=-"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(measured_out(r.out), expected_line("a.pdf", "skipped", 0, 0, "null", "null"));
    EXPECT_EQ(files_below(tmp / "out"), before);
    EXPECT_EQ(fs::last_write_time(tmp / "out/page_001.jpg"), written);

    // Without index.html the folder is not finished: converted.
    fs::remove(tmp / "out/index.html");
    // After index.html is removed, the run converts the new five-page source.
    r = run({"--src=a.pdf", "--dest=out", "--skip_existing", "--report=-"});
    EXPECT_EQ(measured_out(r.out), expected_line("a.pdf", "converted", 0, 5, "5", "null"));
    // A missing source is still an error, finished destination or not.
    r = run({"--src=gone.pdf", "--dest=out", "--skip_existing"});
    // A missing source still exits 255, whatever the destination holds.
    EXPECT_EQ(r.status, 255);
}

// All ten arguments are accepted together, the run converts, and the report gets exactly one line.
TEST_F(batch_run, NewSwitchesDoNotCountAgainstTheSixArguments) {
    program_result r =
        run({"--src=a.pdf", "--dest=out", "--pswd=", "--pages=1", "--single", "--no_graph",
             "--screen_fonts", "--atomic", "--skip_existing", "--report=report.jsonl"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(tmp / "out/index.html"));
    EXPECT_EQ(lines_of(report()).size(), 1u);
}
