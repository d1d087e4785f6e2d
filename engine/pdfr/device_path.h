// A path of the graphics state as whole device pixels, the way underline
// detection looks at it: curves flattened (at most 64 segments, at the
// state's flatness), points rounded and pulled in to within a page's size of
// the page, and for fills the subpaths whose boxes overlap merged into one
// compound polygon (a shape with holes counts as one).
//
// Units: device pixels of the page picture (100 dpi, origin top-left, y
// down). Nothing throws.
#pragma once

#include <vector>

class GfxState;

struct device_point {
    int x, y;
};

struct device_path {
    std::vector<device_point> points;  // all polygons, one after the other
    std::vector<int> lengths;          // points per polygon (or per subpath for strokes)
    int count() const { return int(lengths.size()); }
};

// The current path of `state` converted for a stroke (`closing` off: one
// polyline per subpath) or a fill (`closing` on: closed compound polygons,
// each followed by a spare copy of its first point). `page_w`, `page_h`: the
// page picture's size in pixels.
device_path convert_device_path(const GfxState* state, bool closing, int page_w, int page_h);
