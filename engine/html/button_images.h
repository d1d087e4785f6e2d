// The thirteen pictures of the document set: navigation buttons (enabled "e"
// and greyed "d" forms of first, previous, next, last, zoom out, zoom in) and
// the page-list icon. Each is a complete GIF89a file, written out unchanged.
// Drawn by scripts/make_button_gifs.py, which generates button_images.cpp.
// Constant data only: lengths in bytes, nothing throws.
#pragma once

#include <cstdint>

namespace button_images {

struct picture {
    const char* file_name;       // e.g. "dfirst.gif"
    const unsigned char* bytes;  // the whole GIF file
    uint32_t length;             // bytes in the file
};

// In the order the document set writes them: dfirst, dlast, dnext, dprev,
// efirst, elast, enext, eprev, dminus, eminus, dplus, eplus, page.
extern const picture all[13];

// The search's previous and next hit (findprev, findnext), written only
// where the navigation bar has a search field.
extern const picture search[2];

}  // namespace button_images
