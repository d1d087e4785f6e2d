/*
 * Reports toolkit exceptions and end-of-start-up messages, then ends the process through
 * end_process, which records the run's end with run_ends before calling the replaceable
 * process_exit.
 */
#include "main/error_handler.h"

#include <cstdio>
#include <cstdlib>

#include "main/run_end.h"
#include "tk/tk_trace.h"

void (*process_exit)(int status) = &std::exit;

namespace {

// `message` is what was printed, for the run's report.
[[noreturn]] void end_process(int status, const std::string& message) {
    run_ends(status, message);
    process_exit(status);
    // If a replacement process_exit returns, the process aborts, which keeps the [[noreturn]]
    // promise.
    std::abort();  // a replacement that returned
}

}  // namespace

error_handler::error_handler() { tk_trace(2, "error_handler::empty ctor"); }

error_handler::~error_handler() = default;

void error_handler::handle(const tk_exception& e) {
    tk_trace(2, "error_handler::handle");
    if (e.level() == 2) {
        tk_trace(3, "Internal error:\n%s", e.what());
        std::fprintf(stdout, "Internal error:%s\n", e.what());
        std::fflush(stdout);
        end_process(-1, std::string("Internal error:") + e.what());
    }
    // The converter's text for the error code wins; when it gives "", the exception's own text is
    // used.
    std::string text = converter_.convert(e.code());
    if (text.empty()) text = e.what();
    tk_trace(3, "Error:\n%s", text.c_str());
    for (char& c : text)
        if (c == '\n') c = ' ';
    std::fputs("Error:\n", stdout);
    std::fflush(stdout);
    std::fputs(text.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    if (e.level() == 1) {
        tk_trace(1, "Got 1-level error");
        end_process(-1, text);
    }
    tk_trace(1, "Got 0-level error");
}

void exit_with_message(const std::string& text) {
    tk_trace(3, "%s", text.c_str());
    std::fputs(text.c_str(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    end_process(-1, text);
}
