// Runs code or a program in a child process with both output streams
// captured and no standard input, and gives back what it wrote and its exit
// status.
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
#include <system_error>
#include <vector>

#include "test_files.h"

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

// A fresh empty folder, removed with everything in it at the end of scope.
class temp_folder {
public:
    temp_folder() : path_(test_support::make_temp_dir("halvane_test")) {}
    ~temp_folder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& s) const { return path_ / s; }

private:
    std::filesystem::path path_;
};
