#include "tk/tk_fname.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <vector>

#include "tk/tk_exception.h"
#include "tk/tk_trace.h"
#include "tk/tk_utils.h"

namespace fs = std::filesystem;

namespace {

std::string absolute_form(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(path), ec);
    TK_ASSERT(!ec);
    std::string s = p.lexically_normal().string();
    TK_ASSERT(s.size() < PATH_MAX);
    return s;
}

std::string drop_trailing_separator(std::string s) {
    if (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

std::string checked(const char* path) {
    TK_ASSERT(path != nullptr);
    return path;
}

}  // namespace

tk_fname::tk_fname(const char* path) : tk_fname(checked(path)) {}

tk_fname::tk_fname(const std::string& path) {
    const bool own_program = path.empty();
    std::string full = own_program ? tk_program_path() : absolute_form(path);
    size_t slash = full.rfind('/');
    folder = full.substr(0, slash + 1);
    std::string file = full.substr(slash + 1);
    // The extension starts at the last dot of the file name, unless that dot
    // begins the name (".profile" is a name, not an extension).
    size_t dot = file.rfind('.');
    if (dot != std::string::npos && dot > 0 && file != "..") {
        name = file.substr(0, dot);
        extension = file.substr(dot);
    } else {
        name = file;
    }
    if (own_program) name.clear();
}

bool tk_is_file_exist(const std::string& path, int access) {
    tk_trace(1, "tk_is_file_exist(%s)", path.c_str());
    bool ok = false;
    // Non-blocking so that a named pipe without a writer answers at once.
    int fd = ::open(path.c_str(), (access == 1 ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        struct stat st {};
        ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        ::close(fd);
    }
    if (!ok) tk_trace(1, "File not exists!");
    return ok;
}

bool tk_is_path_exist(const std::string& path) {
    tk_trace(1, "tk_is_path_exist(%s)", path.c_str());
    // Asked, not tried: switching the working folder to find out would move
    // it under every other thread of the process for the moment of the test.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

tk_cwd_keeper::tk_cwd_keeper(const std::string& path) {
    std::string target = path.empty() ? tk_program_folder() : path;
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf)) return;
    previous = buf;
    switched = ::chdir(target.c_str()) == 0;
}

tk_cwd_keeper::~tk_cwd_keeper() {
    if (switched && ::chdir(previous.c_str()) != 0) {
        // Nowhere to report from a destructor; the old folder is gone.
    }
}

namespace {
bool is_folder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

void common_create_path(const std::string& path) {
    tk_trace(2, "common_create_path(%s)", path.c_str());
    if (tk_is_path_exist(path)) return;
    std::string current = drop_trailing_separator(tk_fname(path).full_path());
    // Names of the missing levels below the highest missing one, deepest
    // first. The whole last component is kept: "v1.2" is a folder name.
    std::vector<std::string> levels;
    for (;;) {
        tk_fname f(current);
        tk_trace(1, "Store level '%s'", f.name.c_str());
        std::string parent = f.folder_path();
        tk_trace(1, "Drivepath=%s", parent.c_str());
        if (tk_is_path_exist(parent)) break;
        if (f.name.empty() && f.extension.empty())
            throw tk_exception("The program cannot resolve the path specified", 1);
        levels.push_back(f.name + f.extension);
        current = drop_trailing_separator(parent);
    }
    std::string target = current;
    for (;;) {
        tk_trace(1, "tmp_path=%s", target.c_str());
        // Another process (a batch of conversions into one archive) may make
        // the same level between the check above and here: a folder there is
        // what was wanted.
        if (::mkdir(target.c_str(), 0777) != 0 && !(errno == EEXIST && is_folder(target)))
            throw tk_exception_ex();
        if (levels.empty()) return;
        target += "/" + levels.back();
        levels.pop_back();
    }
}
