// Running programs from tests: a shell command with its standard output
// captured, and the halvane binary of this build (HALVANE_BIN) in particular.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace test_support {

// Runs `cmd` through the shell with no standard input; returns what it wrote
// on standard output. *status gets the exit status, -1 when the command did
// not exit normally or could not be started.
inline std::string run_command(const std::string& cmd, int* status = nullptr) {
    std::string out;
    FILE* p = popen((cmd + " < /dev/null").c_str(), "r");
    if (!p) {
        if (status) *status = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int st = pclose(p);
    if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

// Runs halvane with `args` (shell syntax, quoted by the caller). `out` gets
// its standard output, and its error output too when `with_stderr` (else that
// is dropped). Returns the exit status, -1 when it did not exit normally.
inline int run_halvane(const std::string& args, std::string& out, bool with_stderr = false) {
    int status = -1;
    out = run_command(std::string("'") + HALVANE_BIN + "' " + args +
                          (with_stderr ? " 2>&1" : " 2>/dev/null"),
                      &status);
    return status;
}

}  // namespace test_support
