// Small file helpers shared by the test areas: reading a whole file, making
// a scratch folder, and a scratch folder that is the working directory for
// as long as the object lives.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace test_support {

// The file's bytes; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A new empty folder /tmp/<prefix>_XXXXXX; empty path when it cannot be made.
inline std::filesystem::path make_temp_dir(const std::string& prefix) {
    std::string tmpl = "/tmp/" + prefix + "_XXXXXX";
    if (!mkdtemp(tmpl.data())) return {};
    return tmpl;
}

// A fresh empty folder, removed with everything in it at the end of scope
// (made writable first, for tests that lock files in it).
class temp_folder {
public:
    explicit temp_folder(const std::string& prefix = "halvane_test")
        : path_(make_temp_dir(prefix)) {}
    ~temp_folder() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& s) const { return path_ / s; }
    // The full name of `name` inside the folder.
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// A temp_folder that is the working directory while the object lives; on
// the way out the old directory comes back before the folder goes.
class temp_cwd {
public:
    explicit temp_cwd(const std::string& prefix = "halvane_test")
        : folder_(prefix), old_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder_.path());
    }
    ~temp_cwd() {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
    }
    temp_cwd(const temp_cwd&) = delete;
    temp_cwd& operator=(const temp_cwd&) = delete;
    const std::filesystem::path& dir() const { return folder_.path(); }

private:
    temp_folder folder_;
    std::filesystem::path old_;
};

}  // namespace test_support
