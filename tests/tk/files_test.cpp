// tk_stdio_file: modes, reads and writes by offset, and their failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tk/tk_exception.h"
#include "test_files.h"
#include "tk/tk_file.h"

namespace fs = std::filesystem;

namespace {

class file_test : public ::testing::Test {
protected:
    void SetUp() override { root = test_support::make_temp_dir("tk_files"); }
    void TearDown() override { fs::remove_all(root); }
    std::string path(const char* n) { return (root / n).string(); }
    std::string contents(const char* n) { return test_support::read_file(root / n); }
    // Every file failure must arrive as a level 1 tk_exception with exactly this text. Getting no
    // exception at all is reported as a failure.
    void expect_error(const std::function<void()>& f, const char* text) {
        try {
            f();
            ADD_FAILURE() << "no exception, expected " << text;
        } catch (const tk_exception& e) {
            EXPECT_STREQ(e.what(), text);
            EXPECT_EQ(e.level(), 1);
        }
    }
    fs::path root;
};

}  // namespace

TEST_F(file_test, CreateModeEmptiesAnExistingFile) {
    std::ofstream(root / "f") << "old contents";
    {
        // Opening with write and create empties an existing file.
        tk_stdio_file f(path("f"), tk_file::mode_write | tk_file::mode_create);
        EXPECT_EQ(f.get_length(), 0u);
        f.put_at(0, "new", 3);
    }
    EXPECT_EQ(contents("f"), "new");
}

TEST_F(file_test, WritingPastTheEndPadsWithZeros) {
    {
        tk_stdio_file f(path("f"), tk_file::mode_write | tk_file::mode_create);
        // Writing at offset 10 of an empty file fills bytes 0 to 9 with zeros, giving a length of
        // 10 + 4 = 14. A later write inside the file keeps that length.
        f.put_at(10, "abcd", 4);
        EXPECT_EQ(f.get_length(), 14u);
        f.put_at(2, "Z", 1);  // overwrite inside
        EXPECT_EQ(f.get_length(), 14u);
    }
    EXPECT_EQ(contents("f"), std::string("\0\0Z\0\0\0\0\0\0\0abcd", 14));
}

TEST_F(file_test, ReadsByOffsetLittleEndian) {
    std::ofstream(root / "f", std::ios::binary)
        << std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c", 12);
    // Mode 0 opens the file read-only, so the write below fails.
    tk_stdio_file f(path("f"), 0);
    EXPECT_EQ(f.get_length(), 12u);
    EXPECT_EQ(f.get_byte_at(0), 0x01);
    // Values are little-endian: bytes 02 03 at offset 1 give 0x0302, and bytes 09 to 0c at offset
    // 8 give 0x0c0b0a09.
    EXPECT_EQ(f.get_word_at(1), 0x0302);
    EXPECT_EQ(f.get_dword_at(8), 0x0c0b0a09u);
    char buf[4] = {'-', '-', '-', '-'};
    // Only 2 of the 4 requested bytes exist from offset 10, so the read fails as a whole and
    // leaves the buffer untouched.
    expect_error([&] { f.get_at(10, buf, 4); }, "Error reading from file");
    EXPECT_EQ(std::string(buf, 4), "----");
    expect_error([&] { f.put_at(0, "x", 1); }, "Cannot write into file");  // opened "rb"
}

TEST_F(file_test, OpeningFailures) {
    // A missing file gives a different text when opened read-only than when opened with write
    // alone, which does not create it. An empty name is an assertion, not a level 1 error.
    expect_error([&] { tk_stdio_file f(path("missing"), 0); },
                 "Bad path or busy with another process");
    expect_error([&] { tk_stdio_file f(path("missing"), tk_file::mode_write); },
                 "Error opening file");
    expect_error([&] { tk_stdio_file f(path("no/such/dir/f"), 3); }, "Error opening file");
    EXPECT_THROW(tk_stdio_file(std::string(), 3), tk_mail_assertion);
}

TEST_F(file_test, RelativeNameIsKeptAbsolute) {
    const fs::path before = fs::current_path();
    fs::current_path(root);
    {
        tk_stdio_file f("rel.bin", 3);
        // The name is made absolute against the working folder at open. The write after switching
        // back therefore still lands in root.
        EXPECT_EQ(f.name(), (fs::canonical(root) / "rel.bin").string());
        fs::current_path(before);
        f.put_at(0, "ok", 2);
    }
    fs::current_path(before);
    EXPECT_EQ(contents("rel.bin"), "ok");
}
