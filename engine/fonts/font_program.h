// A font program's bytes, opened once with FreeType for the whole time a
// document's glyphs are collected and its web fonts built: glyphs are looked
// up by name or character while pages are read (is this glyph inked?) and
// loaded again when the faces are written, without reading the program twice.
//
// The program may be any kind FreeType reads (TrueType, OpenType, bare CFF,
// Type 1). Units: font units of the program (units_per_em). Throws nothing:
// a program FreeType cannot read gives an object whose face() is null.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

class font_program {
public:
    // `index`: the face within a collection (TrueType .ttc).
    explicit font_program(std::vector<unsigned char> bytes, long index = 0);
    ~font_program();
    font_program(const font_program&) = delete;
    font_program& operator=(const font_program&) = delete;

    // Null when FreeType cannot read the program.
    FT_Face face() const { return face_; }
    const std::vector<unsigned char>& bytes() const { return bytes_; }

    // Glyph `gid` (for a CID-keyed program: the CID) draws something: it
    // loads and its outline has points. A glyph that does not load is not.
    bool inked(unsigned gid) const;
    // The glyph named `name` (0: none).
    unsigned glyph_named(const char* name) const;
    // The glyph the program's Unicode character map gives `cp` (0: none, or
    // the program has no Unicode map).
    unsigned glyph_of_unicode(char32_t cp) const;

private:
    std::vector<unsigned char> bytes_;
    FT_Library lib_ = nullptr;
    FT_Face face_ = nullptr;
};
