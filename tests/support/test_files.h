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

// A fresh folder that is the working directory while the object lives; on
// the way out the old directory comes back and the folder is removed (made
// writable first, for tests that lock files in it).
class temp_cwd {
public:
    explicit temp_cwd(const std::string& prefix = "halvane_test")
        : dir_(make_temp_dir(prefix)), old_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir_);
    }
    ~temp_cwd() {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(dir_, ec);
    }
    temp_cwd(const temp_cwd&) = delete;
    temp_cwd& operator=(const temp_cwd&) = delete;
    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_, old_;
};

}  // namespace test_support
