// Runs a program with arguments in a folder and captures both output
// streams and its exit status; no standard input.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

struct program_result {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or -1 when it did not exit normally
};

inline std::string read_whole_file(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

inline program_result run_program(const std::string& program, const std::vector<std::string>& args,
                                  const std::filesystem::path& cwd,
                                  const std::map<std::string, std::string>& env = {}) {
    char out_name[] = "/tmp/halvane_out_XXXXXX";
    char err_name[] = "/tmp/halvane_err_XXXXXX";
    int out_fd = mkstemp(out_name);
    int err_fd = mkstemp(err_name);
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(127);
        int in_fd = open("/dev/null", O_RDONLY);
        dup2(in_fd, 0);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        unsetenv("HALVANE_TRACE");
        unsetenv("HALVANE_TRACE_LEVEL");
        for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    close(out_fd);
    close(err_fd);
    program_result r;
    r.out = read_whole_file(out_name);
    r.err = read_whole_file(err_name);
    unlink(out_name);
    unlink(err_name);
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return r;
}

// A fresh empty folder, removed with everything in it at the end of scope.
class temp_folder {
public:
    temp_folder() {
        char name[] = "/tmp/halvane_test_XXXXXX";
        path_ = mkdtemp(name);
    }
    ~temp_folder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& s) const { return path_ / s; }

private:
    std::filesystem::path path_;
};
