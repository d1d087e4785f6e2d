// The font-name mapping file "config.ini", section FontNameMapping.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "fonts/pdf_width_getter.h"
#include "fonts/screen_font.h"

namespace {

// Each test gets its own mapping file in the temp folder; write() replaces its contents and
// TearDown deletes it, so no test sees another test's file.
class FontMapping : public ::testing::Test {
protected:
    // The process id in the name keeps test processes that run at the same time from sharing one
    // file.
    std::string path_ = (std::filesystem::temp_directory_path() /
                         ("font_mapping_" + std::to_string(::getpid()) + ".ini"))
                            .string();
    // Binary mode writes the "\r\n" line ends exactly as given. The temporary stream closes at the
    // end of the statement, so the text is on disk before the next lookup.
    void write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
    void TearDown() override { std::filesystem::remove(path_); }
    // Result of a lookup, or "(miss)" with the buffer left untouched.
    static std::string look(font_name_mapping& m, const char* name) {
        // 32 bytes holds the 31-byte values that ProfileFormDetails expects, plus the terminator.
        char out[32];
        std::strcpy(out, "untouched");
        // "(miss)" followed by the buffer shows whether a failed lookup wrote anything;
        // "(miss)untouched" means it did not.
        if (!m.lookup(name, out)) return std::string("(miss)") + out;
        return out;
    }
};

TEST_F(FontMapping, MapsExactNamesOnly) {
    // With CRLF line ends, only the exact name matches: a change of case, a trailing space, or
    // looking up the OS name instead all miss.
    write("[FontNameMapping]\r\nFontCount=1\r\nPdfFontName1=SimSun\r\nOsFontName1=Arial\r\n");
    font_name_mapping m(path_);
    EXPECT_EQ(look(m, "SimSun"), "Arial");
    EXPECT_EQ(look(m, "simsun"), "(miss)untouched");
    EXPECT_EQ(look(m, "SimSun "), "(miss)untouched");
    EXPECT_EQ(look(m, "Arial"), "(miss)untouched");
    EXPECT_EQ(m.count(), 1);
}

TEST_F(FontMapping, MissingKeysTakeDefault) {
    // The OsFontName2 under [Other] must not fill the pair in FontNameMapping. Pair 2 has no OS
    // name, so "Gulim" maps to "Default".
    write(
        "[Other]\nOsFontName2=Wrong\n[FontNameMapping]\nFontCount=2\nPdfFontName1=A\nOsFontName1="
        "B\n"
        "PdfFontName2=Gulim\n");
    font_name_mapping m(path_);
    EXPECT_EQ(look(m, "A"), "B");
    EXPECT_EQ(look(m, "Gulim"), "Default");
    // The default face: code page 932 "MS Mincho", as fontconfig knows it.
    EXPECT_EQ(m.default_face(), "MS Mincho");
    // A negative size asks for an em of that many pixels, as in HeightsMetricsAndSyntheticStyles.
    // The default face must resolve to a real screen font.
    EXPECT_NE(screen_font_get(m.default_face(), -16, 0, false), nullptr);
}

TEST_F(FontMapping, ProfileFormDetails) {
    // Covers a UTF-8 byte order mark, lower-case section and key names, a comment line, spaces
    // around the key and the value, and double and single quotes being stripped.
    write(
        "\xEF\xBB\xBF[fontnamemapping]\n; comment\n  fontcount = 3 \n"
        "PdfFontName1=\"Quoted Name\"\nOsFontName1='Times New Roman'\n"
        "PdfFontName2=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\nOsFontName2="
        "0123456789012345678901234567890123\n"
        "PdfFontName3=First\nPdfFontName3=Second\nOsFontName3=Courier New\n"
        "DefaultFontName=Liberation Serif\n");
    font_name_mapping m(path_);
    EXPECT_EQ(look(m, "Quoted Name"), "Times New Roman");
    // Values are cut to 31 bytes, on both sides.
    EXPECT_EQ(look(m, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"), "0123456789012345678901234567890");
    // The stored name was cut to its first 31 bytes (26 letters plus "01234"), so the full 36-byte
    // name no longer matches.
    EXPECT_EQ(look(m, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"), "(miss)untouched");
    EXPECT_EQ(look(m, "First"), "Courier New");
    // When a key appears twice, the first value is kept.
    EXPECT_EQ(look(m, "Second"), "(miss)untouched");
    EXPECT_EQ(m.default_face(), "Liberation Serif");
}

TEST_F(FontMapping, NoPairsMeansNoMappingAndTryAgain) {
    struct {
        const char* text;
    } empty_files[] = {
        {"[FontNameMapping]\nFontCount=0\nPdfFontName1=SimSun\nOsFontName1=Arial\n"},
        {"[FontNameMapping]\nFontCount=-3\nPdfFontName1=SimSun\nOsFontName1=Arial\n"},
        {"[FontNameMapping]\nFontCount=many\n"},
        {"[Elsewhere]\nFontCount=1\nPdfFontName1=SimSun\nOsFontName1=Arial\n"},
    };
    // A count of zero, a negative count, a count that is not a number, or no FontNameMapping
    // section all give no pairs and an empty default face.
    for (const auto& f : empty_files) {
        write(f.text);
        font_name_mapping m(path_);
        EXPECT_EQ(look(m, "SimSun"), "(miss)untouched") << f.text;
        EXPECT_EQ(m.default_face(), "") << f.text;
    }
    // A file that does not exist behaves like a file with no pairs.
    font_name_mapping missing(path_ + ".absent");
    EXPECT_EQ(look(missing, "SimSun"), "(miss)untouched");

    // While it holds no pairs every lookup reads the file again; once it has
    // pairs it is never read again.
    write("[FontNameMapping]\nFontCount=0\n");
    font_name_mapping m(path_);
    EXPECT_EQ(look(m, "SimSun"), "(miss)untouched");
    write("[FontNameMapping]\nFontCount=1\nPdfFontName1=SimSun\nOsFontName1=Arial\n");
    EXPECT_EQ(look(m, "SimSun"), "Arial");
    write("[FontNameMapping]\nFontCount=1\nPdfFontName1=SimSun\nOsFontName1=Verdana\n");
    // Once pairs are loaded, a changed file is not read again, so "Verdana" never appears.
    EXPECT_EQ(look(m, "SimSun"), "Arial");
}

TEST_F(FontMapping, FileWithoutPairsIsReadAgainOnlyWhenItChanges) {
    // Both texts have the same size; only the modification time tells them apart.
    const char* none = "[FontNameMapping]\nFontCount=0\nPdfFontName1=SimSun\nOsFontName1=Arial\n";
    // This text differs from the one above only by '0' versus '1', so both files have the same
    // size.
    const char* one = "[FontNameMapping]\nFontCount=1\nPdfFontName1=SimSun\nOsFontName1=Arial\n";
    write(none);
    const auto stamp = std::filesystem::last_write_time(path_);
    font_name_mapping m(path_);
    EXPECT_EQ(look(m, "SimSun"), "(miss)untouched");
    write(one);
    // Putting back the old modification time makes the changed file look unchanged, so it is not
    // read again.
    std::filesystem::last_write_time(path_, stamp);
    EXPECT_EQ(look(m, "SimSun"), "(miss)untouched");  // looks unchanged: not read
    // One second later than the recorded time counts as a change, and the pair is loaded.
    std::filesystem::last_write_time(path_, stamp + std::chrono::seconds(1));
    EXPECT_EQ(look(m, "SimSun"), "Arial");

    // A file that appears later is read then.
    font_name_mapping late(path_ + ".late");
    EXPECT_EQ(look(late, "SimSun"), "(miss)untouched");
    std::ofstream(path_ + ".late", std::ios::binary) << one;
    EXPECT_EQ(look(late, "SimSun"), "Arial");
    std::filesystem::remove(path_ + ".late");

    // With a recheck interval the file is not looked at again before it ends.
    font_name_mapping slow(path_ + ".slow", std::chrono::hours(1));
    EXPECT_EQ(look(slow, "SimSun"), "(miss)untouched");
    std::ofstream(path_ + ".slow", std::ios::binary) << one;
    EXPECT_EQ(look(slow, "SimSun"), "(miss)untouched");
    std::filesystem::remove(path_ + ".slow");
}

TEST_F(FontMapping, AbsurdCountDoesNotExhaustMemory) {
    // A count of two billion still finds pair 1, while the number of stored pairs stays at most
    // 4096.
    write("[FontNameMapping]\nFontCount=2000000000\nPdfFontName1=SimSun\nOsFontName1=Arial\n");
    font_name_mapping m(path_);
    EXPECT_EQ(look(m, "SimSun"), "Arial");
    EXPECT_LE(m.count(), 4096);
}

// Code page 932 and UTF-8 names become fontconfig names, and a leading '@' is kept. Bytes that fit
// neither encoding are read as Windows-1252 and re-encoded as UTF-8.
TEST(ScreenFontFaceName, WindowsNamesBecomeFontconfigNames) {
    struct {
        std::string in, out;
    } cases[] = {
        {"\x82\x6C\x82\x72\x20\x96\xBE\x92\xA9", "MS Mincho"},  // code page 932
        {"@\x82\x6C\x82\x72\x20\x96\xBE\x92\xA9", "@MS Mincho"},
        {"\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF",
         "MS Gothic"},  // UTF-8
        {"Arial", "Arial"},
        {"Caf\xE9", "Caf\xC3\xA9"},  // not code page 932 either: Windows-1252
    };
    for (const auto& c : cases) EXPECT_EQ(screen_font_face_name(c.in), c.out) << c.in;
    // "@Arial" gives a vertical font whose face is "Arial" without the '@'. It measures "abc"
    // exactly like plain Arial.
    const screen_font* v = screen_font_get("@Arial", -20, 0, false);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->vertical());
    EXPECT_EQ(v->face(), "Arial");
    EXPECT_EQ(v->text_width("abc"), screen_font_get("Arial", -20, 0, false)->text_width("abc"));
}

}  // namespace

// The mapping file is the user's own copy when there is one, else the one
// beside the program, else the installed one; with none the path beside the
// program (no mapping).
TEST(FontMappingFile, UserCopyThenBesideProgramThenInstalled) {
    namespace fs = std::filesystem;
    // A per-process tree stands in for a user config folder and a program folder usr/bin, with the
    // installed copy under usr/share beside it.
    const fs::path root =
        fs::temp_directory_path() / ("font_mapping_file_" + std::to_string(::getpid()));
    const std::string user = (root / "config").string();
    const std::string bin = (root / "usr/bin/").string();
    const std::string user_ini = user + "/halvane/config.ini";
    const std::string beside_ini = bin + "config.ini";
    const std::string installed_ini = bin + "../share/halvane/config.ini";
    struct {
        bool user, beside, installed;
        std::string expect;
    } cases[] = {
        {true, true, true, user_ini},        {false, true, true, beside_ini},
        {false, false, true, installed_ini}, {true, false, false, user_ini},
        {false, false, false, beside_ini},
    };
    // Each case starts from an empty tree, so files from the previous case cannot decide the
    // result.
    for (const auto& c : cases) {
        fs::remove_all(root);
        fs::create_directories(root / "config/halvane");
        fs::create_directories(root / "usr/bin");
        fs::create_directories(root / "usr/share/halvane");
        if (c.user) std::ofstream(user_ini) << "[FontNameMapping]\n";
        if (c.beside) std::ofstream(beside_ini) << "[FontNameMapping]\n";
        if (c.installed) std::ofstream(installed_ini) << "[FontNameMapping]\n";
        SCOPED_TRACE(c.expect);
        // The user copy beats the one beside the program, which beats the installed one. With none
        // present, the path beside the program is returned even though no file exists there.
        EXPECT_EQ(font_mapping_file(user, bin, "../share/halvane/"), c.expect);
    }
    // No user folder (no HOME) and no program folder: passed over.
    std::ofstream(installed_ini) << "[FontNameMapping]\n";
    // An empty user folder is skipped. With an empty program folder, neither the path beside the
    // program nor the installed path can be built, and no user copy exists after the last case, so
    // the result is empty.
    EXPECT_EQ(font_mapping_file("", bin, "../share/halvane/"), installed_ini);
    EXPECT_EQ(font_mapping_file(user, "", "../share/halvane/"), "");
    fs::remove_all(root);
}
