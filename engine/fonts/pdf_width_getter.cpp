// Font classification, text measurement and the font-name mapping.
#include "fonts/pdf_width_getter.h"

#include <GfxFont.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <strings.h>
#include <sys/stat.h>
#include <unordered_map>

#include "fonts/screen_font.h"  // screen_font_face_name
#include "tk/tk_trace.h"
#include "tk/tk_utils.h"

// ---- Family table -------------------------------------------------------

int font_family_entry::code() const {
    // Finds the first backslash-f in the entry text and reads the two digits after it. A missing
    // marker or a non-digit gives 0, and the check on p[2] stops p[3] from being read past a
    // terminating NUL. For "{\\f20 Times New Roman;}" the result is 20.
    const char* p = std::strstr(entry_text, "\\f");
    if (!p || !isdigit(static_cast<unsigned char>(p[2])) ||
        !isdigit(static_cast<unsigned char>(p[3])))
        return 0;
    return (p[2] - '0') * 10 + (p[3] - '0');
}

// Drops everything up to the first space, and the closing ";}". For "{\\f10 Arial;}" (13
// characters, space at index 5) this is substr(6, 13 - 2 - 6), which is "Arial". Text with no
// space, or too short to hold the two closing characters, gives an empty family.
std::string font_family_entry::family() const {
    std::string t = entry_text;
    size_t space = t.find(' ');
    if (space == std::string::npos || t.size() < space + 3) return {};
    return t.substr(space + 1, t.size() - 2 - (space + 1));
}

const std::vector<font_family_entry>& font_family_table() {
    // Order matters: classification takes the first entry with a matching alias, so "Narrow" in
    // entry 0 claims "ArialNarrow" before "Arial" in entry 1 can. The space ratios are the
    // defaults kept when no size can be measured.
    static const std::vector<font_family_entry> table = {
        {"{\\f11 Arial Narrow;}", {"Narrow", "MSTT", "Cond", nullptr, nullptr}, 0.11},
        {"{\\f10 Arial;}", {"Arial", "Helvetica", "Tahoma", nullptr, nullptr}, 0.145},
        {"{\\f12 Franklin Gothic;}", {"FranklinGothic", nullptr, nullptr, nullptr, nullptr}, 0.14},
        {"{\\f12 Verdana;}", {"Verdana", nullptr, nullptr, nullptr, nullptr}, 0.3},
        {"{\\f20 Times New Roman;}", {"Roman", "Times", "CMR", "CMBX", "CMCSC"}, 0.14},
        {"{\\f21 Garamond;}", {"Garamond", nullptr, nullptr, nullptr, nullptr}, 0.134},
        {"{\\f22 Palatino Linotype;}", {"Palatino", nullptr, nullptr, nullptr, nullptr}, 0.15},
        {"{\\f30 Courier New;}", {"Courier", "CMTT", "Pica", "Elite", nullptr}, 0.323},
        {"{\\f31 Lucida Console;}", {"Console", nullptr, nullptr, nullptr, nullptr}, 0.31},
        {"{\\f40 Symbol;}", {"Symbol", "CMSY", "Technical", nullptr, nullptr}, 0.14},
        {"{\\f50 Minion;}", {"Minion", "Script", "CMMI", "CMTI", "Cursive"}, 0.1486},
        {"{\\f60 Haettenschweiler;}",
         {"Haettenschweiler", "Condensed", "Impact", nullptr, nullptr},
         0.1},
    };
    return table;
}

// ---- Classification -----------------------------------------------------

namespace {

const char* const serif_keywords[] = {"Roman",    "CMR",      "CMCSC",   "CMBX",
                                      "Garamond", "Palatino", "Bookman", "Georgia"};
const char* const sans_keywords[] = {"Arial",      "Century Gothic", "Sans",           "Swiss",
                                     "AvantGarde", "Helvetica",      "FranklinGothic", "Tahoma",
                                     "Verdana",    "Trebuchet"};
const char* const italic_keywords[] = {"CMTI", "CMMI", "Italic", "Oblique", "CMSL"};
const char* const bold_keywords[] = {"CMBX", "Bold", "Chicago"};

struct font_names {
    const std::string* name;
    const std::string* embedded;
    // The text occurs in the font's name or, failing that, in its embedded name.
    bool has(const char* text) const {
        if (name && name->find(text) != std::string::npos) return true;
        return embedded && embedded->find(text) != std::string::npos;
    }
    template <size_t N>
    bool has_any(const char* const (&list)[N]) const {
        for (const char* k : list)
            if (has(k)) return true;
        return false;
    }
};

// Gives the index of the first table entry whose code satisfies pred. With no match it falls back
// to index 0, Arial Narrow.
int first_entry(bool (*pred)(int code)) {
    const auto& t = font_family_table();
    for (size_t i = 0; i < t.size(); ++i)
        if (pred(t[i].code())) return static_cast<int>(i);
    return 0;
}

// With the present table this is index 1, Arial (code 10).
int first_variant0() {
    return first_entry([](int c) { return c % 10 == 0; });
}

// Bold and italic stay false here for the caller to set.
font_style style_of(int entry) {
    font_style s;
    s.entry = entry;
    s.family = font_family_table()[entry].family();
    s.space_ratio = font_family_table()[entry].space_ratio;
    return s;
}

// Free clones of the standard fonts that share their metrics, under names
// the keyword rules miss (URW's Nimbus fonts of Ghostscript, TeX Gyre). Their
// descriptor flags often say only "symbolic", which would make a Times text
// Arial. Such a name is classified as the standard font it copies, with its
// weight and slant spelt the standard way ("Medi" is URW's bold, "Ital" and
// "Obli" its italic, "Cond" its narrow cut). Any other name is unchanged.
std::string standard_name_of_clone(const std::string& name) {
    static const struct {
        const char* clone;
        const char* standard;
    } clones[] = {
        {"NimbusRomNo9L", "Times"},   {"NimbusSanL", "Helvetica"}, {"NimbusMonL", "Courier"},
        {"NimbusMonoPS", "Courier"},  {"TeXGyreTermes", "Times"},  {"TeXGyreHeros", "Helvetica"},
        {"TeXGyreCursor", "Courier"},
    };
    // Only the first clone found in the name is used, and any text before it, such as a subset
    // prefix, is dropped. For "NimbusRomNo9L-MediItal" the style part is "-MediItal", giving
    // "Times-Bold-Italic". The alias table then reads that as Times New Roman, with the bold and
    // italic keywords present.
    for (const auto& c : clones) {
        const size_t at = name.find(c.clone);
        if (at == std::string::npos) continue;
        const std::string style = name.substr(at + std::strlen(c.clone));
        auto has = [&](const char* t) { return style.find(t) != std::string::npos; };
        std::string standard = c.standard;
        if (has("Cond") || has("Narrow")) standard += "-Narrow";
        if (has("Bold") || has("Medi")) standard += "-Bold";
        if (has("Ital") || has("Obli")) standard += "-Italic";
        return standard;
    }
    return name;
}

}  // namespace

font_style font_classify_names(const std::string* name, const std::string* embedded_name, int flags,
                               bool has_font) {
    if (!has_font) return style_of(first_variant0());
    // Both names go through the clone rewrite first. A null name stays null in f, so has() looks
    // only at the other.
    const std::string standard_name = name ? standard_name_of_clone(*name) : std::string();
    const std::string standard_embedded =
        embedded_name ? standard_name_of_clone(*embedded_name) : std::string();
    font_names f{name ? &standard_name : nullptr, embedded_name ? &standard_embedded : nullptr};
    const auto& t = font_family_table();
    int entry = -1;
    // Aliases are tried entry by entry in table order, and each entry's list stops at its first
    // null. The outer loop ends at the first entry with a hit.
    for (size_t i = 0; i < t.size() && entry < 0; ++i)
        for (const char* alias : t[i].aliases) {
            if (!alias) break;
            if (f.has(alias)) {
                entry = static_cast<int>(i);
                break;
            }
        }
    // These fallbacks apply when no alias matched. Serif keywords give the code-20 entry and sans
    // keywords code 10. Next, the fixed-pitch flag gives the first 3x entry and the serif flag the
    // first 2x entry; otherwise the first entry ending in 0 is used. Keywords win over flags, so a
    // name containing "Sans" stays sans even with the serif flag set.
    if (entry < 0) {
        if (f.has_any(serif_keywords))
            entry = first_entry([](int c) { return c == 20; });
        else if (f.has_any(sans_keywords))
            entry = first_entry([](int c) { return c == 10; });
        else if (flags & fontFixedWidth)
            entry = first_entry([](int c) { return c / 10 == 3; });
        else if (flags & fontSerif)
            entry = first_entry([](int c) { return c / 10 == 2; });
        else
            entry = first_variant0();
    }
    font_style s = style_of(entry);
    // Slant and weight come only from name keywords, whichever entry matched; "CMBX" both selects
    // Times New Roman and marks bold.
    s.italic = f.has_any(italic_keywords);
    s.bold = f.has_any(bold_keywords);
    return s;
}

namespace {

// Steps 1-5 for a PDF font (null: none).
font_style classify_font_names(const GfxFont* font) {
    // A null font takes the has_font=false path: the first entry ending in 0, neither bold nor
    // italic.
    if (!font) return font_classify_names(nullptr, nullptr, 0, false);
    const std::optional<std::string>& name = font->getName();
    const GooString* emb = font->getEmbeddedFontName();
    std::string emb_text = emb ? emb->toStr() : std::string();
    return font_classify_names(name ? &*name : nullptr, emb ? &emb_text : nullptr, font->getFlags(),
                               true);
}

// The space width is measured in the stand-in family `face`; a word without
// a positive size has nothing to measure it against and keeps the default.
void measure_space_ratio(font_style& s, const font_handle& face, double font_size) {
    if (s.family.empty()) return;
    // This runs before the size check, so even a word whose size is not positive needs the
    // measuring instance.
    pdf_width_getter::instance();
    // A NaN, infinite, zero or negative size leaves the table's ratio. For a size of 12 and a
    // measured space of 3 pixels the ratio becomes 0.25.
    if (font_size > 0 && std::isfinite(font_size))
        s.space_ratio = face.space_width(font_size) / font_size;
}

}  // namespace

font_style font_classify(const GfxFont* font, double font_size) {
    font_style s = classify_font_names(font);
    if (!s.family.empty())
        measure_space_ratio(s, stand_in_font(s.family, s.bold, s.italic), font_size);
    return s;
}

const font_style& font_classification::style(const GfxFont* font, double font_size) {
    if (!named_ || font != font_) {
        font_ = font;
        names_ = classify_font_names(font);
        face_ = stand_in_font(names_.family, names_.bold, names_.italic);
        named_ = true;
        sized_ = false;
    }
    // A size that is not a number never equals the last: measured anew.
    if (!sized_ || !(font_size == size_)) {
        // Each remeasure starts from the unsized names_, so one size's ratio never carries over to
        // the next.
        sized_style_ = names_;
        measure_space_ratio(sized_style_, face_, font_size);
        size_ = font_size;
        sized_ = true;
    }
    return sized_style_;
}

// ---- Measuring ----------------------------------------------------------

pdf_width_getter::pdf_width_getter() { tk_trace(2, "pdf_width_getter::pdf_width_getter"); }

pdf_width_getter::~pdf_width_getter() { tk_trace(2, "pdf_width_getter::~pdf_width_getter"); }

double pdf_width_getter::get_pixelsX() const { return 1.0; }

double font_word_width(const font_handle& face, double font_size, const char32_t* chars,
                       int length) {
    pdf_width_getter::instance();  // measuring belongs to a run that has the measurer
    // A length of zero or less measures 0 without touching the face.
    return length > 0 ? face.width(chars, static_cast<size_t>(length), font_size) : 0;
}

double font_row_width(int row_length, const std::vector<font_row_word>& words) {
    (void)row_length;
    double total = 0;
    const font_row_word* prev = nullptr;
    // Words without a face are all measured through this one default-constructed handle.
    static const font_handle none;
    for (const font_row_word& w : words) {
        total += font_word_width(w.face ? *w.face : none, w.font_size, w.chars, w.length);
        // The gap is the distance from the previous word's right edge to this word's left edge,
        // and it is negative when the two overlap. It is skipped when the previous x_max is 0.
        // Example: widths 30 and 40, previous x_max 100, next x_min 105 give 30 + 40 + 5 = 75.
        if (prev && prev->x_max != 0) total += w.x_min - prev->x_max;
        prev = &w;
    }
    // Only the last word's gap_after adds a space, of space_ratio times its size. With a ratio of
    // 0.25 and size 12, the example above becomes 78.
    if (prev && prev->gap_after) total += prev->space_ratio * prev->font_size;
    return total;
}

// ---- Font-name mapping --------------------------------------------------

namespace {

// Larger counts are certainly broken files; making room for them would
// exhaust memory.
constexpr int max_mapping_count = 4096;

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Reads section "FontNameMapping" the way a profile reader does: section and
// key names ignore case, the first key found wins, surrounding blanks and one
// pair of matching quotes are dropped, values are cut to 31 bytes.
class ini_section {
public:
    ini_section(const std::string& path, const char* section) {
        std::ifstream in(path, std::ios::binary);
        std::string line;
        bool in_section = false;
        bool first = true;
        while (in && std::getline(in, line)) {
            // Editors that save UTF-8 may start the file with a byte order mark.
            if (first && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
            first = false;
            std::string t = trim(line);
            if (t.empty()) continue;
            // A header line sets in_section for every line that follows. A header without ']' ends
            // the section. The name is trimmed and compared without case, so "[ fontnamemapping ]"
            // matches.
            if (t[0] == '[') {
                size_t close = t.find(']');
                in_section = close != std::string::npos &&
                             strcasecmp(trim(t.substr(1, close - 1)).c_str(), section) == 0;
                continue;
            }
            // Lines outside the wanted section, ';' comments and lines without '=' are all
            // ignored.
            if (!in_section || t[0] == ';') continue;
            size_t eq = t.find('=');
            if (eq == std::string::npos) continue;
            std::string v = trim(t.substr(eq + 1));
            // Quotes are stripped only when the first and last characters are the same mark:
            // "\"Arial\"" gives Arial, while "'Arial\"" stays as written.
            if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0])
                v = v.substr(1, v.size() - 2);
            // Keys are stored trimmed and lower-cased. Because emplace leaves an earlier value in
            // place, a repeated key keeps its first value.
            values_.emplace(lower(trim(t.substr(0, eq))), v.substr(0, 31));
        }
    }
    std::string get(const char* key, const std::string& def) const {
        auto it = values_.find(lower(key));
        // The default is cut to 31 bytes too, so a value copied by lookup never needs more than 32
        // bytes with its NUL.
        return (it == values_.end() ? def : it->second).substr(0, 31);
    }
    int get_int(const char* key) const {
        auto it = values_.find(lower(key));
        if (it == values_.end()) return 0;
        // Text that is not a number parses as 0. Negatives become 0, and anything above
        // max_mapping_count is clamped to it, so a count of 100000 reads as 4096.
        long n = std::strtol(it->second.c_str(), nullptr, 10);
        if (n < 0) return 0;
        return n > max_mapping_count ? max_mapping_count : static_cast<int>(n);
    }

private:
    static std::string lower(std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }
    std::unordered_map<std::string, std::string> values_;  // emplace keeps the first
};

// No readable program path means no mapping file, not a failure.
std::string program_folder() {
    try {
        return tk_program_folder();
    } catch (const tk_exception&) {
        return {};
    }
}

}  // namespace

// The installed data folder as seen from the program's folder; the build
// sets it from the install layout (bin/ -> share/halvane/).
#ifndef HALVANE_DATA_FROM_BIN
#define HALVANE_DATA_FROM_BIN "../share/halvane/"
#endif

std::string font_mapping_file(const std::string& user_config_folder,
                              const std::string& program_folder,
                              const std::string& installed_from_program) {
    // A path counts only if it can be opened for reading; a file that exists but cannot be opened
    // is passed over.
    auto readable = [](const std::string& path) { return std::ifstream(path).good(); };
    const std::string user =
        user_config_folder.empty() ? std::string() : user_config_folder + "/halvane/config.ini";
    const std::string beside =
        program_folder.empty() ? std::string() : program_folder + "config.ini";
    const std::string installed = program_folder.empty() || installed_from_program.empty()
                                      ? std::string()
                                      : program_folder + installed_from_program + "config.ini";
    // Example: user folder "/home/u/.config" and program folder "/opt/h/bin/" are tried as
    // "/home/u/.config/halvane/config.ini", then "/opt/h/bin/config.ini", then
    // "/opt/h/bin/../share/halvane/config.ini".
    for (const std::string* p : {&user, &beside, &installed})
        if (!p->empty() && readable(*p)) return *p;
    // Returning the path beside the program even when it cannot be read lets load() read it once
    // it appears. With no program folder this path is empty, and no pairs are ever found.
    return beside;
}

font_name_mapping::font_name_mapping(std::string ini_path,
                                     std::chrono::steady_clock::duration recheck)
    : recheck_(recheck), path_(std::move(ini_path)) {}

font_name_mapping& font_name_mapping::process() {
    // The path is chosen once, on the first call, and kept for the rest of the process.
    static font_name_mapping m(
        [] {
            // The user's configuration folder: $XDG_CONFIG_HOME, else ~/.config.
            std::string user;
            // XDG_CONFIG_HOME counts only when it is an absolute path; otherwise HOME plus
            // "/.config" is used. With neither set, the user candidate is skipped.
            if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
                user = xdg;
            else if (const char* home = std::getenv("HOME"); home && *home)
                user = std::string(home) + "/.config";
            return font_mapping_file(user, program_folder(), HALVANE_DATA_FROM_BIN);
        }(),
        std::chrono::seconds(1));
    return m;
}

void font_name_mapping::load() {
    // Once pairs have loaded, the file is never read again, even if it changes.
    if (count_ > 0) return;
    // Without pairs the file is looked at again, but only read when it changed:
    // text drawing asks at every glyph.
    const auto clock = std::chrono::steady_clock::now();
    // The throttle applies only after a first reading and only with a positive recheck. A mapping
    // made with the default zero recheck stats the file on every call.
    if (read_once_ && recheck_.count() > 0 && clock - looked_at_ < recheck_) return;
    looked_at_ = clock;
    file_stamp now;
    struct stat st;
    // A failed stat leaves the stamp at "does not exist", so a file that appears later differs
    // from it and is read.
    if (!path_.empty() && ::stat(path_.c_str(), &st) == 0) {
        now.exists = true;
        now.mtime_sec = static_cast<long long>(st.st_mtim.tv_sec);
        now.mtime_nsec = static_cast<long long>(st.st_mtim.tv_nsec);
        now.size = static_cast<long long>(st.st_size);
    }
    // If existence, modification time and size all match the last reading, the file is not parsed
    // again.
    if (read_once_ && now == read_stamp_) return;
    read_once_ = true;
    read_stamp_ = now;
    ini_section ini(path_, "FontNameMapping");
    int n = ini.get_int("FontCount");
    // A missing or zero count leaves count_ at 0 and default_face_ as it was, so later calls keep
    // looking at the file.
    if (n <= 0) return;
    tk_trace(1, "font_name_mapping: %d pairs from %s", n, path_.c_str());
    static const std::string ms_mincho("\x82\x6C\x82\x72\x20\x96\xBE\x92\xA9");
    // The DefaultFontName value, or the built-in fallback bytes when that key is missing, is
    // converted by screen_font_face_name before it is stored.
    default_face_ = screen_font_face_name(ini.get("DefaultFontName", ms_mincho));
    pdf_names_.assign(n, std::string());
    os_names_.assign(n, std::string());
    char key[32];
    // Keys are numbered from 1 to n. A missing PdfFontName or OsFontName is stored as "Default".
    for (int i = 1; i <= n; ++i) {
        std::snprintf(key, sizeof key, "PdfFontName%d", i);
        pdf_names_[i - 1] = ini.get(key, "Default");
        std::snprintf(key, sizeof key, "OsFontName%d", i);
        os_names_[i - 1] = ini.get(key, "Default");
    }
    // count_ is set only after both vectors are filled, and a nonzero count_ is what makes later
    // loads return at once.
    count_ = n;
}

bool font_name_mapping::lookup(const char* name, char* out) {
    load();
    if (!name || !out) return false;
    // The first matching pair in file order wins, and the comparison is exact and case-sensitive.
    for (int i = 0; i < count_; ++i)
        if (pdf_names_[i] == name) {
            // Copies the value and its NUL. Values are at most 31 bytes, so out needs room for 32.
            std::memcpy(out, os_names_[i].c_str(), os_names_[i].size() + 1);
            return true;
        }
    return false;
}

std::string font_name_mapping::default_face() {
    load();
    return default_face_;
}

int font_name_mapping::count() {
    load();
    return count_;
}

bool font_name_lookup(const char* name, char* out) {
    return font_name_mapping::process().lookup(name, out);
}

std::string font_default_face() { return font_name_mapping::process().default_face(); }
