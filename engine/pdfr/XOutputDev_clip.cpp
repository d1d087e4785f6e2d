// Drawing device: clip paths.
#include <GfxState.h>

#include "pdfr/XOutputDev.h"
#include "tk/draw_switches.h"

void XOutputDev::clip(GfxState* state) { doClip(state, FILL_RULE_WINDING); }

void XOutputDev::eoClip(GfxState* state) { doClip(state, FILL_RULE_ALTERNATE); }

void XOutputDev::doClip(GfxState* state, int rule) {
    // With drawing off clip paths are ignored, so pictures are not clipped.
    if (!draw_graphics) return;
    ConvertedPath cp;
    convertPath(state, true, cp);
    // Each compound polygon becomes a region by the rule; the area is their
    // union. A polygon of fewer than three points covers nothing.
    // Separate compound polygons have boxes that do not overlap, so one
    // scan of all of them under the rule gives the union of their regions.
    // The rings are the polygons without the spare point after each.
    std::vector<CBmpPoint> pts;
    pts.reserve(cp.points.size());
    size_t offset = 0;
    for (const int len : cp.lengths) {
        pts.insert(pts.end(), cp.points.begin() + offset, cp.points.begin() + offset + len);
        offset += len + 1;
    }
    const CBmpRegion area =
        CBmpRegion::FromPolyPolygon(pts.data(), cp.lengths.data(), cp.count(), rule);
    clipArea.Intersect(area);
}
