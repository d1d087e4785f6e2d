// Exceptions, single instances, the scanner and the trace log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "test_files.h"
#include "tk/tk_cmdli.h"
#include "tk/tk_error_converter.h"
#include "tk/tk_exception.h"
#include "tk/tk_singleton.h"
#include "tk/tk_trace.h"

namespace fs = std::filesystem;

// Code 0 and an empty text both fall back to the generic message. A plain text-and-level exception
// carries code 0.
TEST(tk_exception, TextsLevelsAndCodes) {
    EXPECT_STREQ(tk_exception(0).what(), "Unknown exception");
    EXPECT_STREQ(tk_exception("", 1).what(), "Unknown exception");
    tk_exception e("text", 0);
    EXPECT_EQ(e.level(), 0);
    EXPECT_EQ(e.code(), 0);

    // tk_exception_ex takes its code from errno and its text from the system message for that
    // code. errno must therefore be set just before it is built: here that gives level 1, ENOENT
    // and the matching strerror text.
    errno = ENOENT;
    tk_exception_ex ex;
    EXPECT_EQ(ex.level(), 1);
    EXPECT_EQ(ex.code(), ENOENT);
    EXPECT_STREQ(ex.what(), "No such file or directory");

    // An internal assertion is level 2, and its message is fixed text followed by a code.
    tk_mail_assertion a("tk_cmdli.cpp", 19);
    EXPECT_EQ(a.level(), 2);
    EXPECT_STREQ(a.what(), "Internal error: \ncode=746b5f636d646c692e6370705c3139");
    EXPECT_EQ(tk_final_exception().level(), 0);
}

namespace {
struct only_one : tk_singleton<only_one> {};
}  // namespace

TEST(tk_singleton, OneInstanceAtATime) {
    EXPECT_FALSE(only_one::exists());
    // Asking for the instance while none exists is an assertion, not a null.
    EXPECT_THROW(only_one::instance(), tk_mail_assertion);
    {
        only_one first;
        EXPECT_EQ(&only_one::instance(), &first);
        // Building a second instance while one lives throws.
        EXPECT_THROW(only_one second, tk_mail_assertion);
        EXPECT_EQ(&only_one::instance(), &first);  // the failed second left the slot alone
    }
    EXPECT_FALSE(only_one::exists());
}

TEST(tk_cmdli, ClassifiesByFirstMatchingPrefix) {
    // The list ends at the id -1 entry and prefixes are tried in order, so "--dest=" must come
    // before the shorter "--d", which would otherwise catch it.
    const tk_cmdli_option options[] = {{0, "--dest="}, {1, "--help"}, {2, "--d"}, {-1, ""}};
    const char* args[] = {"prog", "--dest=x", "--helpme", "--dx", "plain", "--DEST=y", "--dest="};
    // argv[0] is skipped. Each later argument yields the id of its first matching prefix and the
    // text after it: "--helpme" gives 1 with "me", "--dx" misses "--dest=" and gives 2 with "x",
    // and a bare "--dest=" gives 0 with an empty value.
    tk_cmdli cmd(7, const_cast<char**>(args), options);
    std::vector<std::pair<int, std::string>> seen;
    while (cmd.has_more()) {
        seen.emplace_back(cmd.option_id, cmd.option_value);
        cmd.next();
    }
    // Matching is case-sensitive, so "--DEST=y", like "plain", comes back as id -1 with its whole
    // text and is stored as a positional argument.
    const std::vector<std::pair<int, std::string>> expected = {
        {0, "x"}, {1, "me"}, {2, "x"}, {-1, "plain"}, {-1, "--DEST=y"}, {0, ""}};
    EXPECT_EQ(seen, expected);
    ASSERT_EQ(cmd.positional_count, 2);
    EXPECT_STREQ(cmd.positional[1], "--DEST=y");
    EXPECT_THROW(cmd.next(), tk_mail_assertion);

    const char* none[] = {"prog"};
    tk_cmdli empty(1, const_cast<char**>(none), options);
    EXPECT_FALSE(empty.has_more());
}

TEST(tk_cmdli, TwentyFirstPlainArgumentIsAnAssertion) {
    const tk_cmdli_option options[] = {{-1, ""}};
    std::vector<const char*> args(22, "word");
    tk_cmdli cmd(22, const_cast<char**>(args.data()), options);
    // The constructor classifies the first of the 21 plain words and these 19 calls the next 19.
    // The call that reaches the twenty-first throws.
    for (int i = 1; i < 20; ++i) cmd.next();
    EXPECT_THROW(cmd.next(), tk_mail_assertion);
}

TEST(tk_error_converter, LooksUpRegisteredCodesOnly) {
    tk_error_converter c;
    // An unregistered code converts to an empty string rather than throwing.
    EXPECT_EQ(c.convert(5), "");
    c.add(5, "five");
    EXPECT_EQ(c.convert(5), "five");
}

TEST(tk_log, FiltersByLevelAndEmptiesTheFileOnce) {
    const fs::path dir = test_support::make_temp_dir("tk_log");
    const fs::path file = dir / "trace.log";
    std::ofstream(file) << "stale\n";
    tk_trace(3, "no log object: %d", 1);  // silent
    {
        // With threshold 2, level 1 entries are dropped and levels 2 and 3 are kept.
        tk_log log(file.string(), 2, true, false);
        tk_trace(1, "detail %d", 1);
        tk_trace(2, "entry %s", "x");
        bool done = false;
        {
            // init_conversion logs a constructor line and a start stamp when built, and a
            // destructor line and an end stamp when destroyed. It sets the flag only when
            // destroyed.
            init_conversion marker(&done);
            EXPECT_FALSE(done);
        }
        EXPECT_TRUE(done);
        tk_trace(3, "kept");
    }
    const std::string log = test_support::read_file(file);
    EXPECT_EQ(log.find("stale"), std::string::npos);
    EXPECT_EQ(log.find("detail"), std::string::npos);
    // rfind at position 0 checks that the log starts with these lines, so the stale text was
    // removed rather than appended to.
    EXPECT_EQ(log.rfind("entry x\ninit_conversion::ctor\nConversion started on ", 0), 0u) << log;
    EXPECT_NE(log.find("init_conversion::dtor\nConversion ended on "), std::string::npos);
    EXPECT_NE(log.find("\nkept\n"), std::string::npos);

    // A log that cannot be opened throws and leaves no log object registered.
    EXPECT_THROW(tk_log((dir / "no/such/log").string(), 1), tk_exception);
    EXPECT_FALSE(tk_log::exists());
    fs::remove_all(dir);
}
