// How reported errors look: the handler's output and exit per level, and
// the start-up exit path. Each case runs in a child process.
#include <gtest/gtest.h>

#include <functional>

#include "main/error_handler.h"
#include "run_program.h"

TEST(error_handler, ReportsByLevel) {
    struct {
        const char* what;
        std::function<void()> raise;
        std::string out;
        int status;
    } const cases[] = {
        {"level 0 returns", [] { error_handler().handle(tk_exception("first\nsecond\r", 0)); },
         "Error:\nfirst second\r\n", 7},
        {"level 1 ends",
         [] { error_handler().handle(tk_exception("Cannot open destination file", 1)); },
         "Error:\nCannot open destination file\n", 255},
        {"empty text", [] { error_handler().handle(tk_exception("", 1)); },
         "Error:\nUnknown exception\n", 255},
        {"assertion", [] { error_handler().handle(tk_mail_assertion("a.cpp", 7)); },
         "Internal error:Internal error: \ncode=612e6370705c37\n", 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Running each case in a child lets the level 1 cases end their own process with status
        // 255 while the test runner keeps going.
        program_result r = run_in_child(c.raise);
        EXPECT_EQ(r.out, c.out);
        // The handler's report goes to standard output in every case, so standard error must stay
        // empty.
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, c.status);
    }
}

// Unlike the handler, exit_with_message writes to standard error, keeps the line break inside its
// text instead of joining the lines, and adds one at the end.
TEST(error_handler, ExitWithMessageUsesStandardError) {
    program_result r = run_in_child([] { exit_with_message("two\nlines"); });
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "two\nlines\n");
    EXPECT_EQ(r.status, 255);
}
