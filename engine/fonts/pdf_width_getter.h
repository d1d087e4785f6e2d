// Font classification, text measurement and the font-name mapping.
//
// The browser shows the text in ordinary system fonts, so every word gets a
// stand-in family from a fixed table (Arial, Times New Roman, Courier New...),
// bold and italic flags from keywords in the PDF font's name, and a space
// width measured in that family. Text is measured the way a browser lays it
// out (unhinted fractional advances with kerning, in the face the browser
// really uses for the family, font_handle.h), so that the HTML writer can
// scale font sizes until every row fills its place on the page.
//
// Units: 100-dpi page pixels throughout. Collected font sizes are already in
// page pixels, and the browser's CSS pixel is a page pixel (the page picture
// is shown at its own size), so a size is written to the HTML as it is:
// ems are page pixels, and word and row widths come back in page pixels.
//
// Throws: only tk_mail_assertion, where a declaration below says so (a second
// pdf_width_getter, or measuring while none exists); the rest never throws.
#pragma once

#include <chrono>

#include <cstdint>
#include <string>
#include <vector>

#include "fonts/font_handle.h"
#include "tk/tk_singleton.h"

class GfxFont;

// ---- Family table -------------------------------------------------------

struct font_family_entry {
    const char* entry_text;      // font-table form, e.g. "{\\f10 Arial;}"
    const char* aliases[5];      // nullptr-terminated when fewer than five
    double space_ratio;          // default width of a space / font size
    int code() const;            // the two digits after "\f", e.g. 10
    std::string family() const;  // text between the first space and the last two chars
};

// The 12 entries, in table order (index 0 is entry 1, "Arial Narrow").
const std::vector<font_family_entry>& font_family_table();

// ---- Classification -----------------------------------------------------

struct font_style {
    int entry = -1;  // index into font_family_table()
    std::string family;
    bool bold = false;
    bool italic = false;
    double space_ratio = 0;
};

// Steps 1-5 of the classification, from plain names: `name` and
// `embedded_name` may be null (a missing name is the empty text); `flags` are
// the font descriptor flags (1 fixed pitch, 2 serif). With has_font false the
// result is entry 2 (Arial), neither bold nor italic. The names of free
// metric clones of Times, Helvetica and Courier (NimbusRomNo9L-Medi,
// TeXGyreCursor-Italic, ...) are read as the standard names they copy
// (Times-Bold, Courier-Italic). Does not measure, does not throw.
font_style font_classify_names(const std::string* name, const std::string* embedded_name, int flags,
                               bool has_font = true);

// The full classification of a word with PDF font `font` (may be null) at
// font size `font_size`: steps 1-5, then the space ratio measured in the
// family's stand-in (needs the pdf_width_getter instance: tk_mail_assertion
// when none exists). A size that
// is not positive keeps the table's default space ratio.
font_style font_classify(const GfxFont* font, double font_size);

// font_classify for the words of one font record, remembered: the names are
// read and the stand-in found once per font, the space ratio measured again
// only when the size differs from the last one asked. Every style equals
// font_classify's for the same arguments (a different font than the last
// starts over). Same needs and throws as font_classify.
class font_classification {
public:
    const font_style& style(const GfxFont* font, double font_size);
    // stand_in_font of the last style's family, bold and italic.
    const font_handle& stand_in() const { return face_; }

private:
    const GfxFont* font_ = nullptr;
    bool named_ = false;  // names_ and face_ are font_'s
    font_style names_;    // steps 1-5, the table's space ratio
    font_handle face_;
    bool sized_ = false;  // sized_style_ is for size_
    double size_ = 0;
    font_style sized_style_;
};

// ---- Measuring ----------------------------------------------------------

// The run's text measuring. One instance, owned by the HTML page device; a
// second construction, or instance() while none exists, throws
// tk_mail_assertion. It holds no font: every measurement names its font
// through a font_handle (font_handle.h).
class pdf_width_getter : public tk_singleton<pdf_width_getter> {
public:
    pdf_width_getter();
    ~pdf_width_getter();

    // HTML pixels per unit of font size: 1, both are page pixels.
    double get_pixelsX() const;
};

// Word width: the measured width of the code points `chars` in `face` at em
// `font_size`, page pixels. Needs the instance (tk_mail_assertion otherwise).
double font_word_width(const font_handle& face, double font_size, const char32_t* chars,
                       int length);

// One word of a row, as the row width estimate sees it.
struct font_row_word {
    const font_handle* face = nullptr;  // null: measures 0
    double font_size = 0;
    const char32_t* chars = nullptr;  // code points
    int length = 0;
    double x_min = 0, x_max = 0;
    bool gap_after = false;
    double space_ratio = 0;
};

// Estimated width of a row of `row_length` characters made of `words` (in row
// order): the words' widths plus the gaps between them, plus a trailing space
// when the last word has gap_after. Short rows get no allowance: measured as
// the browser measures, they are as exact as long ones. Page pixels.
double font_row_width(int row_length, const std::vector<font_row_word>& words);

// Convenience form for word types that carry the usual fields (face,
// fontSize, chars[i], length).
template <class Word>
double font_word_width(const Word& w) {
    std::vector<char32_t> c(w.length > 0 ? w.length : 0);
    for (int i = 0; i < w.length; ++i) c[i] = static_cast<char32_t>(w.chars[i]);
    return font_word_width(w.face, w.fontSize, c.data(), w.length);
}

// ---- Font-name mapping ("config.ini" beside the program) -----------------

// Looks `name` up in section "FontNameMapping" (exact, case-sensitive); on a
// hit copies the system face (at most 31 bytes plus NUL) into `out` and
// returns true; otherwise leaves `out` alone. Loads the file on first use,
// and again while it holds no pairs, whenever the file's modification time
// or size (or its existence) has changed since the last reading; that is
// looked at no more than once a second. Never throws.
bool font_name_lookup(const char* name, char* out);
// The face to retry with when a font cannot be made; empty until the mapping
// has loaded pairs. Already turned into a name fontconfig understands.
std::string font_default_face();

// Which "config.ini" the process-wide mapping reads, first found of: the
// user's own copy `user_config_folder`/halvane/config.ini, the one in
// `program_folder` (the program's folder, with its trailing slash), the
// installed one in `program_folder` + `installed_from_program` (the data
// folder as seen from the program's folder, e.g. "../share/halvane/"). None
// found: the path beside the program, which then simply does not exist.
// Empty folders are passed over. Never throws.
std::string font_mapping_file(const std::string& user_config_folder,
                              const std::string& program_folder,
                              const std::string& installed_from_program);

// The mapping record itself; the process-wide one reads the file
// font_mapping_file picks. Tests make their own from any path.
class font_name_mapping {
public:
    // While no pairs are loaded, the file is looked at again no sooner than
    // `recheck` after the last look (the process-wide one: one second).
    explicit font_name_mapping(std::string ini_path,
                               std::chrono::steady_clock::duration recheck = {});
    static font_name_mapping& process();  // made on first use

    bool lookup(const char* name, char* out);
    std::string default_face();
    int count();

private:
    void load();
    // What the file looked like when it was last read (exists, mtime, size).
    struct file_stamp {
        bool exists = false;
        long long mtime_sec = 0, mtime_nsec = 0, size = 0;
        bool operator==(const file_stamp&) const = default;
    };
    bool read_once_ = false;
    file_stamp read_stamp_;
    std::chrono::steady_clock::duration recheck_;
    std::chrono::steady_clock::time_point looked_at_;
    std::string path_;
    int count_ = 0;
    std::vector<std::string> pdf_names_, os_names_;
    std::string default_face_;
};
