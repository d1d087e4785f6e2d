/*
 * Implements the --atomic destination. The constructor resolves the destination to an absolute
 * path, deletes partial folders left by ended runs, refuses a destination that holds foreign
 * files, and makes a fresh partial folder. That folder holds a marker file that stays locked while
 * the run lives. The run writes into partial_path(). commit() removes the marker and renames the
 * partial folder onto the destination; when the rename finds an earlier result there, it first
 * moves that result aside. abandon() is also run by the destructor: the first end call wins, and
 * it deletes the partial folder unless a commit succeeded.
 */
#include "main/atomic_destination.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "html/button_images.h"
#include "tk/tk_exception.h"
#include "tk/tk_fname.h"
#include "tk/tk_trace.h"

namespace fs = std::filesystem;

namespace {

// Lies inside each partial folder; its open descriptor carries the flock that shows the folder's
// run is still alive.
const char kMarkerName[] = ".halvane-partial";
// The marker's first line; a file without it is not taken for a marker.
const char kMarkerMagic[] = "halvane partial output, deleted when its run ends\n";

// Used both before the partial folder is made and again at commit, in case a destination appeared
// or changed in between.
const char kNotAnEarlierResult[] =
    "The destination folder holds files that halvane did not write; --atomic replaces only an "
    "earlier result";

[[noreturn]] void fail(const std::string& text) { throw tk_exception(text, 1); }

std::string errno_text() { return std::strerror(errno); }

bool has_prefix(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// `s` from `at` on is one or more decimal digits (at least `min_digits`)
// followed by `suffix` and nothing else.
bool digits_then(const std::string& s, size_t at, size_t min_digits, const char* suffix) {
    // Example: "page_012.html" with at 5 stops end at 8, so three digits meet min_digits 3 and the
    // rest equals ".html", giving true; "page_12.html" has only two digits and fails.
    size_t end = at;
    while (end < s.size() && std::isdigit(static_cast<unsigned char>(s[end]))) ++end;
    return end - at >= min_digits && s.compare(end, std::string::npos, suffix) == 0;
}

// Exact names come from the fixed set and both button picture tables; page files need at least
// three digits (so "page_1000.jpg" passes), and "tmp-" pictures need at least one.
bool is_halvane_file_name(const std::string& name) {
    for (const char* fixed :
         {"index.html", "bookmark.html", "nav.html", "func.js", "search.js", "find.js"})
        if (name == fixed) return true;
    for (const button_images::picture& p : button_images::all)
        if (name == p.file_name) return true;
    for (const button_images::picture& p : button_images::search)
        if (name == p.file_name) return true;
    if (has_prefix(name, "page_"))
        return digits_then(name, 5, 3, ".html") || digits_then(name, 5, 3, ".jpg");
    if (has_prefix(name, "tmp-")) return digits_then(name, 4, 1, ".jpg");
    return false;
}

// "hfN.woff2" or "hfN-M.woff2".
bool is_web_font_file_name(const std::string& name) {
    if (!has_prefix(name, "hf")) return false;
    size_t at = 2;
    while (at < name.size() && std::isdigit(static_cast<unsigned char>(name[at]))) ++at;
    // At least one digit must follow "hf"; "hf.woff2" fails here.
    if (at == 2) return false;
    if (name.compare(at, std::string::npos, ".woff2") == 0) return true;
    // After the digits, either ".woff2" ends the name or a hyphen and more digits come before it:
    // "hf3-12.woff2" passes, "hf3-.woff2" fails.
    return name[at] == '-' && digits_then(name, at + 1, 1, ".woff2");
}

// Any iteration error, a folder that cannot be opened included, gives false, so an unlistable
// destination is never taken for an earlier result; an empty folder gives true.
bool only_entries(const fs::path& folder, bool (*allowed)(const fs::path&)) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (!allowed(it->path())) return false;
    return !ec;
}

// symlink_status does not follow links, so a symbolic link is neither a plain file nor a plain
// folder and makes its folder count as foreign.
bool is_plain_file(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() == fs::file_type::regular;
}

bool is_plain_folder(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() == fs::file_type::directory;
}

// An unnamed folder beside `parent` made like mkdtemp, with the permissions
// a folder made by mkdir would have (mkdtemp makes it private).
std::string make_sibling_folder(const std::string& parent, const std::string& prefix) {
    // `parent` ends in '/' and the prefix starts with the dot, so for destination "book" under
    // "/out/" the pattern is "/out/" + partial_folder_prefix("book") + "XXXXXX".
    std::string pattern = parent + prefix + "XXXXXX";
    if (!::mkdtemp(pattern.data())) fail("Cannot create folder " + pattern + ": " + errno_text());
    // The umask can only be read by setting it, so it is set to 0 and restored at once; with a
    // mask of 022 the folder ends up 0755.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(pattern.c_str(), 0777 & ~mask);
    return pattern;
}

// Deletes the partial folders of a destination whose runs have ended: named
// so, holding a marker with the marker's text, its lock free.
void clear_stale_partials(const std::string& parent, const std::string& prefix) {
    // An unreadable parent clears nothing, and the constructor goes on.
    DIR* dir = ::opendir(parent.c_str());
    if (!dir) return;
    // Folders are collected first and removed only after closedir, so the listing does not change
    // while readdir walks it.
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (!has_prefix(name, prefix.c_str()) || !is_plain_folder(parent + name)) continue;
        const std::string marker = parent + name + "/" + kMarkerName;
        // O_NOFOLLOW keeps a symbolic link with the marker's name from being opened.
        const int fd = ::open(marker.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        char text[sizeof kMarkerMagic] = {};
        const ssize_t n = ::read(fd, text, sizeof kMarkerMagic - 1);
        // Only a marker whose first bytes are exactly the magic line counts; a short read or any
        // other text leaves the folder alone.
        const bool ours = n == ssize_t(sizeof kMarkerMagic - 1) &&
                          std::memcmp(text, kMarkerMagic, sizeof kMarkerMagic - 1) == 0;
        // A non-blocking lock that succeeds means no live run holds the marker; close drops the
        // lock again before the folder is removed.
        if (ours && ::flock(fd, LOCK_EX | LOCK_NB) == 0) stale.push_back(parent + name);
        ::close(fd);
    }
    ::closedir(dir);
    for (const std::string& folder : stale) {
        tk_trace(3, "Removing the partial folder of an ended run: %s", folder.c_str());
        std::error_code ec;
        // Errors are ignored: a folder that cannot be removed stays where it is, and this run
        // still goes on.
        fs::remove_all(folder, ec);
    }
}

}  // namespace

// For "book" this gives ".book.halvane-partial-"; the leading dot keeps partial folders out of
// ordinary listings.
std::string partial_folder_prefix(const std::string& dest_name) {
    return "." + dest_name + ".halvane-partial-";
}

// stat follows links, and only a regular index.html counts; a folder named index.html does not.
bool finished_destination_exists(const std::string& dest) {
    struct stat st {};
    return ::stat((dest + "/index.html").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// At the top level, a "fonts" folder of web font files and plain files with known names are
// allowed; anything else, other subfolders included, gives false.
bool holds_only_halvane_output(const std::string& folder) {
    return only_entries(folder, [](const fs::path& p) {
        const std::string name = p.filename().string();
        if (name == "fonts" && is_plain_folder(p))
            return only_entries(p, [](const fs::path& f) {
                return is_plain_file(f) && is_web_font_file_name(f.filename().string());
            });
        return is_plain_file(p) && is_halvane_file_name(name);
    });
}

atomic_destination::atomic_destination(const std::string& dest) {
    // Trailing slashes are dropped so that "out/" and "out" give the same name. "/" stays whole,
    // and its empty name is then refused.
    dest_ = tk_fname(dest).full_path();
    while (dest_.size() > 1 && dest_.back() == '/') dest_.pop_back();
    const size_t slash = dest_.rfind('/');
    const std::string name = dest_.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        fail("--atomic needs a destination folder with a name of its own");
    // Keeps the trailing slash, because make_sibling_folder and clear_stale_partials join names
    // directly onto it.
    parent_ = dest_.substr(0, slash + 1);
    common_create_path(parent_);
    const std::string prefix = partial_folder_prefix(name);
    // Runs before this run's own folder exists, so that folder can never be taken for stale.
    clear_stale_partials(parent_, prefix);
    // A missing destination, or one that is not a plain folder, passes here; only an existing
    // folder is inspected.
    if (is_plain_folder(dest_) && !holds_only_halvane_output(dest_)) fail(kNotAnEarlierResult);

    partial_ = make_sibling_folder(parent_, prefix);
    const std::string marker = partial_ + "/" + kMarkerName;
    lock_fd_ = ::open(marker.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    // Locked before it says what it is: a run clearing stale folders never
    // takes a marker still being written for one that is alive.
    if (lock_fd_ < 0 || ::flock(lock_fd_, LOCK_EX) != 0 ||
        ::write(lock_fd_, kMarkerMagic, sizeof kMarkerMagic - 1) !=
            ssize_t(sizeof kMarkerMagic - 1)) {
        // errno is saved before abandon, whose remove_all and close may change it.
        const std::string why = errno_text();
        // A throwing constructor never gets its destructor run, so the new folder must be removed
        // here before the exception leaves.
        abandon();
        fail("Cannot create " + marker + ": " + why);
    }
    tk_trace(2, "atomic_destination: writing into %s", partial_.c_str());
}

// abandon does nothing after a commit, so a committed destination is left alone.
atomic_destination::~atomic_destination() { abandon(); }

void atomic_destination::commit() {
    tk_trace(2, "atomic_destination::commit(%s)", dest_.c_str());
    ::unlink((partial_ + "/" + kMarkerName).c_str());
    // rename replaces only a missing or empty folder; a non-empty one fails with ENOTEMPTY or
    // EEXIST, depending on the system, and takes the move-aside path below.
    if (::rename(partial_.c_str(), dest_.c_str()) != 0) {
        if (errno != ENOTEMPTY && errno != EEXIST)
            fail("Cannot rename " + partial_ + " to " + dest_ + ": " + errno_text());
        // An earlier result is there: moved aside, replaced, then deleted.
        if (!holds_only_halvane_output(dest_)) fail(kNotAnEarlierResult);
        // dest_ begins with parent_, so this is the destination's own name.
        const std::string name = dest_.substr(parent_.size());
        const std::string old = make_sibling_folder(parent_, "." + name + ".halvane-replaced-");
        if (::rename(dest_.c_str(), old.c_str()) != 0) {
            const std::string why = errno_text();
            ::rmdir(old.c_str());
            fail("Cannot move the earlier result " + dest_ + " aside: " + why);
        }
        if (::rename(partial_.c_str(), dest_.c_str()) != 0) {
            const std::string why = errno_text();
            ::rename(old.c_str(), dest_.c_str());
            fail("Cannot rename " + partial_ + " to " + dest_ + ": " + why);
        }
        std::error_code ec;
        // The earlier result is deleted only once the new one is in place; a failure here leaves
        // the aside folder but still counts as a commit.
        fs::remove_all(old, ec);
    }
    // If anything above throws, committed_ stays false and the destructor's abandon removes the
    // partial folder; the lock is dropped only after the rename.
    committed_ = true;
    ended_ = true;
    ::close(lock_fd_);
    lock_fd_ = -1;
}

void atomic_destination::abandon() noexcept {
    // exchange lets only the first caller clean up, whether from commit, the destructor or another
    // thread; an empty partial_ means there is nothing to remove.
    if (ended_.exchange(true) || committed_ || partial_.empty()) return;
    tk_trace(2, "atomic_destination::abandon(%s)", partial_.c_str());
    std::error_code ec;
    fs::remove_all(partial_, ec);
    if (lock_fd_ >= 0) ::close(lock_fd_);
    lock_fd_ = -1;
}
