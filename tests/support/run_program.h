// Running code or programs from tests: everything goes through one child
// process with no standard input and both output streams captured
// (run_in_child); the other helpers are forms of it.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "test_files.h"

using test_support::temp_folder;

struct program_result {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or -1 when it did not exit normally
};

// Runs `body` in a child; the child exits 7 when `body` returns.
inline program_result run_in_child(const std::function<void()>& body) {
    char out_name[] = "/tmp/halvane_out_XXXXXX";
    char err_name[] = "/tmp/halvane_err_XXXXXX";
    int out_fd = mkstemp(out_name);
    int err_fd = mkstemp(err_name);
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int in_fd = open("/dev/null", O_RDONLY);
        dup2(in_fd, 0);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        body();
        std::fflush(nullptr);
        _exit(7);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    close(out_fd);
    close(err_fd);
    program_result r{test_support::read_file(out_name), test_support::read_file(err_name),
                     WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1};
    unlink(out_name);
    unlink(err_name);
    return r;
}

// Runs `program` with `args` in the folder `cwd`, without the trace switches
// of the caller's environment and with `env` added; status 127 when it cannot
// be started.
inline program_result run_program(const std::string& program, const std::vector<std::string>& args,
                                  const std::filesystem::path& cwd,
                                  const std::map<std::string, std::string>& env = {}) {
    return run_in_child([&] {
        if (chdir(cwd.c_str()) != 0) _exit(127);
        unsetenv("HALVANE_TRACE");
        unsetenv("HALVANE_TRACE_LEVEL");
        for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    });
}

namespace test_support {

// Runs the shell command `cmd` in the current folder; returns what it wrote
// on standard output (its error output is dropped unless `cmd` redirects
// it). *status gets the exit status, -1 when it did not exit normally.
inline std::string run_command(const std::string& cmd, int* status = nullptr) {
    const program_result r = run_program("/bin/sh", {"-c", cmd}, std::filesystem::current_path());
    if (status) *status = r.status;
    return r.out;
}

// Runs halvane with `args` (shell syntax, quoted by the caller). `out` gets
// its standard output, and its error output too when `with_stderr` (else that
// is dropped). Returns the exit status, -1 when it did not exit normally.
// HALVANE_TEST_WRAPPER, when set, is a command (shell syntax) put in front of
// halvane: scripts/memcheck.sh runs chosen tests' conversions under valgrind.
inline int run_halvane(const std::string& args, std::string& out, bool with_stderr = false) {
    int status = -1;
    const char* wrapper = std::getenv("HALVANE_TEST_WRAPPER");
    out = run_command(std::string(wrapper && *wrapper ? wrapper : "") + " '" + HALVANE_BIN + "' " +
                          args + (with_stderr ? " 2>&1" : " 2>/dev/null"),
                      &status);
    return status;
}

}  // namespace test_support
