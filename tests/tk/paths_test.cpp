// File names, folder tests, working-directory switches and folder creation.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

#include "test_files.h"
#include "tk/tk_exception.h"
#include "tk/tk_fname.h"
#include "tk/tk_utils.h"

namespace fs = std::filesystem;

namespace {

std::string cwd() { return fs::current_path().string(); }

class scratch : public ::testing::Test {
protected:
    void SetUp() override {
        root = test_support::make_temp_dir("tk_paths");
        std::ofstream(root / "file.txt") << "x";
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

}  // namespace

// The folder keeps its trailing slash, and the extension starts at the last dot of the last part.
// A name that starts with a dot has no extension, while a trailing dot is an extension of its own.
// Repeated slashes and the . and .. steps are resolved, and relative paths resolve against the
// working folder.
TEST(tk_fname, SplitsAndNormalisesPaths) {
    struct {
        std::string path, folder, name, extension, full;
    } const cases[] = {
        {"/a/b/c.pdf", "/a/b/", "c", ".pdf", "/a/b/c.pdf"},
        {"/a/./b/../c.tar.gz", "/a/", "c.tar", ".gz", "/a/c.tar.gz"},
        {"//a///b", "/a/", "b", "", "/a/b"},
        {"/a/b/", "/a/b/", "", "", "/a/b/"},
        {"/", "/", "", "", "/"},
        {"/x/.profile", "/x/", ".profile", "", "/x/.profile"},
        {"/x/name.", "/x/", "name", ".", "/x/name."},
        {"rel/f.txt", cwd() + "/rel/", "f", ".txt", cwd() + "/rel/f.txt"},
        {"../up", fs::current_path().parent_path().string() + "/", "up", "",
         fs::current_path().parent_path().string() + "/up"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        tk_fname f(c.path);
        // None of these cases has a drive, so it stays empty.
        EXPECT_EQ(f.drive, "");
        EXPECT_EQ(f.folder, c.folder);
        EXPECT_EQ(f.name, c.name);
        EXPECT_EQ(f.extension, c.extension);
        EXPECT_EQ(f.full_path(), c.full);
        EXPECT_EQ(f.folder_path(), c.folder);
    }
}

// An empty path stands for the program's own folder, with an empty name. A null pointer is an
// assertion.
TEST(tk_fname, EmptyPathIsTheProgramFolderAndNullIsAnAssertion) {
    tk_fname own("");
    EXPECT_EQ(own.name, "");
    EXPECT_EQ(own.folder_path(), tk_program_folder());
    EXPECT_EQ(tk_program_folder().back(), '/');
    EXPECT_TRUE(fs::is_regular_file(tk_program_path()));
    EXPECT_THROW(tk_fname(static_cast<const char*>(nullptr)), tk_mail_assertion);
}

TEST_F(scratch, ExistenceTests) {
    // tk_read_access and the literal 1 are both accepted as access modes.
    EXPECT_TRUE(tk_is_file_exist((root / "file.txt").string(), tk_read_access));
    EXPECT_TRUE(tk_is_file_exist((root / "file.txt").string(), 1));
    // Only regular files count. Folders, missing names and a FIFO return false, and the FIFO check
    // must return without blocking.
    EXPECT_FALSE(tk_is_file_exist(root.string(), tk_read_access));  // a folder
    EXPECT_FALSE(tk_is_file_exist((root / "none").string(), tk_read_access));
    ASSERT_EQ(mkfifo((root / "pipe").c_str(), 0600), 0);
    EXPECT_FALSE(tk_is_file_exist((root / "pipe").string(), tk_read_access));  // must not block
    // tk_is_path_exist is true only for a folder, so a regular file, which cannot be entered,
    // gives false.
    EXPECT_TRUE(tk_is_path_exist(root.string()));
    EXPECT_FALSE(tk_is_path_exist((root / "file.txt").string()));  // cannot be entered
    EXPECT_FALSE(tk_is_path_exist((root / "none").string()));
}

// The folder test must leave the working folder alone even for a moment:
// other threads of the process resolve relative names against it.
TEST_F(scratch, FolderTestNeverMovesTheWorkingFolderUnderOtherThreads) {
    const std::string before = cwd();
    std::atomic<bool> done{false};
    std::atomic<int> moved{0};
    // The watcher counts every moment that getcwd fails or differs from the starting folder, while
    // the main thread calls the folder test 20000 times.
    std::thread watcher([&] {
        while (!done) {
            char buf[PATH_MAX];
            if (!getcwd(buf, sizeof buf) || before != buf) ++moved;
        }
    });
    for (int i = 0; i < 20000; ++i) ASSERT_TRUE(tk_is_path_exist(root.string()));
    done = true;
    watcher.join();
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(cwd(), before);
}

TEST_F(scratch, CwdKeeperSwitchesAndReturns) {
    const std::string before = cwd();
    {
        // The keeper switches folders when it is built and restores the previous folder when it is
        // destroyed.
        tk_cwd_keeper k(root.string());
        EXPECT_TRUE(k.switched);
        EXPECT_EQ(fs::current_path(), fs::canonical(root));
    }
    EXPECT_EQ(cwd(), before);
    {
        // A missing folder leaves switched false and the working folder unchanged.
        tk_cwd_keeper k((root / "none").string());
        EXPECT_FALSE(k.switched);
        EXPECT_EQ(cwd(), before);
    }
    EXPECT_EQ(cwd(), before);
    {
        // An empty name switches to the program folder, which tk_program_folder reports with a
        // trailing slash.
        tk_cwd_keeper k("");
        EXPECT_TRUE(k.switched);
        EXPECT_EQ(cwd() + "/", tk_program_folder());
    }
    EXPECT_EQ(cwd(), before);
}

TEST_F(scratch, CreatePathMakesEveryMissingLevel) {
    const char* const cases[] = {
        "one",                 // a single level
        "new/",                // trailing separator
        "a/b/c",               // three levels below the deepest existing folder
        "x/v1.2/sub.d/leaf",   // dotted levels keep their whole names
        "one/./two/../three",  // steps resolved
    };
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        // Each case is checked through tk_fname's normalised form. "one/./two/../three" therefore
        // makes one/three and never one/two.
        common_create_path((root / c).string());
        EXPECT_TRUE(fs::is_directory(fs::path(tk_fname((root / c).string()).full_path())));
    }
    EXPECT_TRUE(fs::is_directory(root / "x/v1.2/sub.d/leaf"));
    EXPECT_FALSE(fs::exists(root / "one/two"));
    common_create_path(root.string());  // existing: nothing to do
}

TEST_F(scratch, CreatePathRacesWithOtherMakersOfTheSamePath) {
    // Conversions run side by side into one archive make the same parent
    // folders at the same moment; whoever loses the race must not fail.
    // Processes, as in a batch (the path checks change the working folder,
    // which threads would share).
    for (int round = 0; round < 30; ++round) {
        // Each round uses a fresh parent, so all six processes find both levels missing at the
        // same moment.
        const std::string path = (root / ("r" + std::to_string(round)) / "a" / "b").string();
        std::vector<pid_t> makers;
        for (int p = 0; p < 6; ++p) {
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            // The child leaves through _exit, so no atexit handlers or static destructors
            // inherited from the test process run. Only its exit status reports success or a
            // caught tk_exception.
            if (pid == 0) {
                try {
                    common_create_path(path);
                } catch (const tk_exception&) {
                    _exit(1);
                }
                _exit(0);
            }
            makers.push_back(pid);
        }
        int failures = 0;
        for (pid_t pid : makers) {
            int status = 0;
            waitpid(pid, &status, 0);
            // An abnormal end or a non-zero status counts as a failure of that maker.
            failures += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        ASSERT_EQ(failures, 0) << "round " << round;
        ASSERT_TRUE(fs::is_directory(path));
    }
}

TEST_F(scratch, CreatePathFailuresRaise) {
    try {
        // A level that runs through an existing regular file fails with EEXIST. It is raised as a
        // level 1 exception carrying the system's text for that code.
        common_create_path((root / "file.txt/sub").string());
        FAIL() << "no exception";
    } catch (const tk_exception& e) {
        EXPECT_EQ(e.level(), 1);
        EXPECT_EQ(e.code(), EEXIST);
        EXPECT_STREQ(e.what(), std::strerror(EEXIST));
    }
}

TEST(tk_strings, TrimAndSplit) {
    // Only spaces are trimmed, so tab-edged text stays whole, and all-space or empty text trims to
    // empty.
    EXPECT_EQ(tk_ltrim("   x"), "x");
    EXPECT_EQ(tk_ltrim("x  "), "x  ");
    EXPECT_EQ(tk_rtrim("    "), "");
    EXPECT_EQ(tk_rtrim(" x "), " x");
    EXPECT_EQ(tk_trim("\t x \t"), "\t x \t");
    EXPECT_EQ(tk_trim("  a b  "), "a b");
    EXPECT_EQ(tk_trim(""), "");

    using v = std::vector<std::string>;
    struct {
        std::string text;
        v pieces;
    } const cases[] = {
        {"", {}},          {",", {"", ""}},  {"1,,3", {"1", "", "3"}},
        {"1,", {"1", ""}}, {"abc", {"abc"}}, {",a", {"", "a"}},
    };
    // Splitting yields one more piece than there are separators and keeps empty pieces at either
    // end. Empty text is the exception and yields no pieces at all.
    for (const auto& c : cases) EXPECT_EQ(tk_split(c.text, ','), c.pieces) << c.text;
    EXPECT_EQ(tk_separators[0], ' ');
    EXPECT_EQ(tk_separators[7], ',');
}
