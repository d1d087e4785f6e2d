/*
 * Loads a font program held in memory into its own FreeType library and face, then answers glyph
 * questions: whether a glyph has outline points, and which glyph a name or Unicode code point
 * selects. A failed load leaves the face null, so every query returns false or glyph 0.
 */
#include "fonts/font_program.h"

#include <utility>

font_program::font_program(std::vector<unsigned char> bytes, long index) : bytes_(std::move(bytes)) {
    if (bytes_.empty() || FT_Init_FreeType(&lib_)) return;
    // FreeType reads the bytes in place, so bytes_ must stay alive as long as face_ does.
    if (FT_New_Memory_Face(lib_, bytes_.data(), static_cast<FT_Long>(bytes_.size()), index,
                           &face_))
        face_ = nullptr;
}

font_program::~font_program() {
    // The face goes before the library that owns it.
    if (face_) FT_Done_Face(face_);
    if (lib_) FT_Done_FreeType(lib_);
}

bool font_program::inked(unsigned gid) const {
    if (!face_) return false;
    if (FT_Load_Glyph(face_, gid, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP))
        return false;
    const FT_GlyphSlot slot = face_->glyph;
    return slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_points > 0;
}

unsigned font_program::glyph_named(const char* name) const {
    if (!face_ || !name || !*name) return 0;
    return FT_Get_Name_Index(face_, name);
}

unsigned font_program::glyph_of_unicode(char32_t cp) const {
    // Code points are looked up only when the selected charmap is Unicode; any other charmap, or
    // none, gives 0.
    if (!face_ || !face_->charmap || face_->charmap->encoding != FT_ENCODING_UNICODE) return 0;
    return FT_Get_Char_Index(face_, cp);
}
