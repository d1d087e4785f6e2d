// Drawing device: clip paths.
#include <GfxState.h>

#include "XOutputDev.h"
#include "draw_switches.h"

void XOutputDev::clip(GfxState* state) { doClip(state, FILL_RULE_WINDING); }

void XOutputDev::eoClip(GfxState* state) { doClip(state, FILL_RULE_ALTERNATE); }

void XOutputDev::doClip(GfxState* state, int rule) {
    // With drawing off clip paths are ignored, so pictures are not clipped.
    if (!draw_graphics) return;
    ConvertedPath cp;
    convertPath(state, true, cp);
    // Each compound polygon becomes a region by the rule; the area is their
    // union. A polygon of fewer than three points covers nothing.
    std::vector<std::vector<XPoint>> polys;
    size_t offset = 0;
    for (int i = 0; i < cp.n; ++i) {
        polys.emplace_back(cp.points.begin() + offset, cp.points.begin() + offset + cp.lengths[i]);
        offset += cp.lengths[i] + 1;
    }
    // Separate compound polygons have boxes that do not overlap, so one
    // pass over all of them gives the union of their regions.
    const XRegion area = XRegion::from_polygons(pixelWidth, pixelHeight, polys, rule);
    clipArea.intersect(area);
}
