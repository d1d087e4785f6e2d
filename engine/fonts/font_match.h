// fontconfig matching and the FreeType library, shared by the two kinds of
// font of this layer (screen_font.cpp, browser_font.cpp); not for other
// layers. Nothing here throws.
#pragma once

#include <string>

typedef struct _FcPattern FcPattern;
typedef struct FT_LibraryRec_* FT_Library;

// A font file fontconfig chose.
struct font_match_result {
    bool ok = false;
    std::string file;
    int index = 0;
    std::string family;  // first family name of the match
};

// fontconfig's best scalable font for `family` in the given style, or null;
// the caller destroys the returned pattern.
FcPattern* fc_best_match(const std::string& family, bool bold, bool italic);

// The file, face index and first family name of a matched pattern.
font_match_result read_match(FcPattern* m);

// The process's FreeType library (null when it cannot start); lives to the
// end of the process.
FT_Library font_freetype_library();
