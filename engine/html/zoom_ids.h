// The ids the zoom script reads back.
//
// The page script the document set writes (refresh() in func.js, from
// html_files_collection.cpp) rescales a page by reading numbers out of its
// markup: the body's id is the body font size, an img's name is
// "_<height>:<width>", a span's id is "_<font size>" (used only on spans that
// set a font-size), and a div's id is "_<left>:<top>". Every such attribute
// is made here, so its form changes together with the script. Units: page
// pixels. Nothing here throws.
#pragma once

#include <string>

#include "tk/tk_number_text.h"

// id="_<size>" on a span whose style sets font-size `size` (one decimal).
inline std::string zoom_span_size_id(double size) {
    std::string id = "id=\"_";
    tk_append_fixed(id, size, 1);
    return id + '"';
}

// id="_<left>:<top>" on a positioned div.
inline std::string zoom_div_position_id(int left, int top) {
    std::string id = "id=\"_";
    tk_append_int(id, left);
    id += ':';
    tk_append_int(id, top);
    return id + '"';
}

// name="_<height>:<width>" on the page picture.
inline std::string zoom_picture_size_name(int height, int width) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "name=\"_%d:%d\"", height, width);
    return buf;
}

// id="<size>" on the body: the page's body font size (one decimal).
inline std::string zoom_body_size_id(double size) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "id=\"%.1f\"", size);
    return buf;
}
