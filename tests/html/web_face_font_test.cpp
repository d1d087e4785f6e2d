// Measuring in a web font's face before it is built: the PDF's advances for
// the code points the face shows, its first face and then the screen font
// for the rest, as the browser walks the family list.
#include <gtest/gtest.h>

#include "fonts/web_face_font.h"

namespace {

// A screen font whose every character is half an em wide, with a fixed
// baseline offset.
class half_em_font : public measured_font {
public:
    explicit half_em_font(int offset) : offset_(offset) {}
    double text_width(const char32_t*, size_t n, double em) const override { return n * em / 2; }
    int baseline_offset(double) const override { return offset_; }
    int ascent(double) const override { return offset_; }

private:
    int offset_;
};

}  // namespace

TEST(web_face_font, widths_come_from_the_face_then_the_first_face_then_the_screen_font) {
    const half_em_font screen(14);
    web_face_font first(700, 200, nullptr, &screen);
    web_face_font second(700, 200, &first, &screen);
    first.add(U'A', 600);
    first.add(U'b', 400);
    first.add(U'A', 999);  // a later advance for a taken code point is ignored
    second.add(U'A', 800);
    struct {
        const web_face_font* face;
        std::u32string text;
        double width;  // at em 20
    } cases[] = {
        {&first, U"Ab", (600 + 400) * 20 / 1000.0},
        {&second, U"Ab", (800 + 400) * 20 / 1000.0},
        {&second, U"A b", (800 + 400) * 20 / 1000.0 + 10},  // the space from the screen font
        {&first, U"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        EXPECT_DOUBLE_EQ(c.face->text_width(c.text.data(), c.text.size(), 20), c.width);
    }
}

// The browser joins "fi" (and "ffi") into one glyph where the face has the
// ligature: those measure as the ligature's advance, the longest first.
TEST(web_face_font, ligatures_measure_as_one_glyph) {
    web_face_font face(700, 200, nullptr, nullptr);
    face.add(U'f', 300);
    face.add(U'i', 250);
    face.add_ligature(U"fi", 520);
    face.add_ligature(U"ffi", 800);
    struct {
        std::u32string text;
        double units;  // 1/1000 em
    } cases[] = {
        {U"fi", 520}, {U"ffi", 800}, {U"ff", 600}, {U"fif", 820}, {U"iffi", 1050}, {U"f", 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        EXPECT_DOUBLE_EQ(face.text_width(c.text.data(), c.text.size(), 10), c.units / 100);
    }
}

TEST(web_face_font, a_character_shown_by_the_screen_font_can_set_the_baseline) {
    const half_em_font tall(14), short_font(5);
    web_face_font face(700, 200, nullptr, &tall);
    web_face_font below(700, 200, nullptr, &short_font);
    for (web_face_font* f : {&face, &below}) {
        f->add(U'a', 500);
        f->add(U'b', 500);
    }
    EXPECT_EQ(face.baseline_offset(20), 14);  // 0.7 em at 20 px
    EXPECT_EQ(face.baseline_offset(U"ab", 20), 14);
    EXPECT_EQ(face.ascent(10), 7);
    EXPECT_EQ(face.baseline_offset(U"ab", 10), 7);
    EXPECT_EQ(face.baseline_offset(U"a b", 10), 14);  // the space is the screen font's
    EXPECT_EQ(face.baseline_offset(U"a\x01"
                                   U"b",
                                   10),
              7);                                     // control characters show nothing
    EXPECT_EQ(below.baseline_offset(U"a b", 10), 7);  // the face's own when it is the larger
}
