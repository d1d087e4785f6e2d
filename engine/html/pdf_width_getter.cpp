/*
 * Gives fixed answers for font classification, font name lookup and text measurement, without
 * reading any font or file: widths and counts are 0, lookups fail, names come back empty, and the
 * classifier with output parameters always reports plain Arial with a space ratio of 0.145. Apart
 * from the path the name mapping stores, no argument is read.
 */
#include "pdf_width_getter.h"

int font_family_entry::code() const { return 0; }
std::string font_family_entry::family() const { return {}; }
const std::vector<font_family_entry>& font_family_table() {
    // An empty table, built once and returned by reference on every call.
    static const std::vector<font_family_entry> t;
    return t;
}
font_style font_classify_names(const std::string*, const std::string*, int, bool) { return {}; }
font_style font_classify(const GfxFont*, double) { return {}; }
void font_classify(const GfxFont*, double, std::string& family, bool& bold, bool& italic,
                   double& space_ratio) {
    family = "Arial"; bold = italic = false; space_ratio = 0.145;
}
pdf_width_getter::pdf_width_getter() {}
pdf_width_getter::~pdf_width_getter() {}
// Pixels per point at 96 pixels to the inch: 96 / 72 ≈ 1.333.
double pdf_width_getter::get_pixelsX() const { return 96.0 / 72.0; }
void pdf_width_getter::set_font(const std::string&, float, bool, bool) {}
double pdf_width_getter::get_width(const std::string&) const { return 0; }
double font_word_width(const std::string&, double, bool, bool, const uint16_t*, int) { return 0; }
double font_row_width(int, const std::vector<font_row_word>&) { return 0; }
bool font_name_lookup(const char*, char*) { return false; }
std::string font_default_face() { return {}; }
font_name_mapping::font_name_mapping(std::string ini_path) : path_(std::move(ini_path)) {}
// A single mapping for the whole process, built with an empty path on the first call; every call
// returns that same object.
font_name_mapping& font_name_mapping::process() { static font_name_mapping m(""); return m; }
bool font_name_mapping::lookup(const char*, char*) { return false; }
std::string font_name_mapping::default_face() { return {}; }
int font_name_mapping::count() { return 0; }
void font_name_mapping::load() {}
