// Drawing device: path conversion, curve flattening, stroke and fill.
#include <GfxState.h>

#include <algorithm>
#include <cmath>

#include "pdfr/XOutputDev.h"
#include "tk/draw_switches.h"
#include "pdfr/pdf_uline_processor.h"
#include "tk/tk_bounded.h"
#include "tk/tk_trace.h"

// This is rounding half up by truncation, so -0.7 gives 0, not -1.
int XOutputDev::roundPx(double v) { return tk_round_px(v); }

namespace {

struct Box {
    int xMin, xMax, yMin, yMax;
};

}  // namespace

// Splits the cubic at its middle, de Casteljau style, into at most 64 pieces and appends only the
// end point of each piece. The start point must already be in pts. Node indexes 0..64 act as a
// binary tree, where a split of p..q makes a new node at (p+q)/2.
void XOutputDev::flattenCurve(std::vector<XPoint>& pts, double x0, double y0, double x1, double y1,
                              double x2, double y2, double x3, double y3) const {
    // flat is squared because d1 and d2 are squared distances. The floor of 1 stops a flatness of
    // 0 from forcing all 64 pieces, so control points within one pixel of the chord's midpoint are
    // enough.
    double flat = double(flatness) * flatness;  // the file's flatness may be any int
    if (flat < 1) flat = 1;
    // Nodes 0..64: start point and two control points; at most six halvings.
    double cx[65][3], cy[65][3];
    // next[p] is the node where the piece starting at p currently ends. The walk goes left to
    // right and stops when it reaches node 64.
    int next[65];
    cx[0][0] = x0;
    cy[0][0] = y0;
    cx[0][1] = x1;
    cy[0][1] = y1;
    cx[0][2] = x2;
    cy[0][2] = y2;
    cx[64][0] = x3;
    cy[64][0] = y3;
    next[0] = 64;
    int p = 0;
    while (p < 64) {
        const int q = next[p];
        const double sx = cx[p][0], sy = cy[p][0];
        const double c1x = cx[p][1], c1y = cy[p][1];
        const double c2x = cx[p][2], c2y = cy[p][2];
        const double ex = cx[q][0], ey = cy[q][0];
        const double mx = (sx + ex) / 2, my = (sy + ey) / 2;
        const double d1 = (c1x - mx) * (c1x - mx) + (c1y - my) * (c1y - my);
        const double d2 = (c2x - mx) * (c2x - mx) + (c2y - my) * (c2y - my);
        // When q - p is 1, the piece cannot split any further. From 0..64 that happens after six
        // halvings: 32, 16, 8, 4, 2, 1.
        if (q - p <= 1 || (d1 <= flat && d2 <= flat)) {
            pts.push_back({roundPx(ex), roundPx(ey)});
            p = q;
        } else {
            // Split at t = 1/2. The left half is s, l1, l2, r0 and the right half is r0, r1, r2,
            // e. The left half stays at p, so the next pass tests it again before moving on.
            const double l1x = (sx + c1x) / 2, l1y = (sy + c1y) / 2;
            const double hx = (c1x + c2x) / 2, hy = (c1y + c2y) / 2;
            const double l2x = (l1x + hx) / 2, l2y = (l1y + hy) / 2;
            const double r2x = (c2x + ex) / 2, r2y = (c2y + ey) / 2;
            const double r1x = (hx + r2x) / 2, r1y = (hy + r2y) / 2;
            const double r0x = (l2x + r1x) / 2, r0y = (l2y + r1y) / 2;
            const int m = (p + q) / 2;
            cx[p][1] = l1x;
            cy[p][1] = l1y;
            cx[p][2] = l2x;
            cy[p][2] = l2y;
            next[p] = m;
            cx[m][0] = r0x;
            cy[m][0] = r0y;
            cx[m][1] = r1x;
            cy[m][1] = r1y;
            cx[m][2] = r2x;
            cy[m][2] = r2y;
            next[m] = q;
        }
    }
}

void XOutputDev::transformSubpath(GfxState* state, const GfxSubpath* sub,
                                  std::vector<XPoint>& pts) const {
    const int n = sub->getNumPoints();
    int i = 0;
    while (i < n) {
        // A curve needs a preceding point as its start, plus both control points and the end
        // point. Otherwise the point is taken as a straight-line vertex.
        if (i >= 1 && sub->getCurve(i) && i + 2 < n) {
            double x0, y0, x1, y1, x2, y2, x3, y3;
            state->transform(sub->getX(i - 1), sub->getY(i - 1), &x0, &y0);
            state->transform(sub->getX(i), sub->getY(i), &x1, &y1);
            state->transform(sub->getX(i + 1), sub->getY(i + 1), &x2, &y2);
            state->transform(sub->getX(i + 2), sub->getY(i + 2), &x3, &y3);
            flattenCurve(pts, x0, y0, x1, y1, x2, y2, x3, y3);
            // Skips both control points and the end point, since flattenCurve has already emitted
            // the end.
            i += 3;
        } else {
            double x, y;
            state->transform(sub->getX(i), sub->getY(i), &x, &y);
            pts.push_back({roundPx(x), roundPx(y)});
            ++i;
        }
    }
}

// Appends each subpath's points in rounded device pixels and records one length per subpath. For
// fills and clips (closing), each subpath is also closed, its box is recorded and a spare point is
// appended. Groups of subpaths are then merged into compound polygons, and lengths then holds one
// entry per group.
void XOutputDev::convertPath(GfxState* state, bool closing, ConvertedPath& out) const {
    out.points.clear();
    out.points.reserve(256);
    out.lengths.clear();
    const GfxPath* path = state->getPath();
    // With no path the output stays empty, and count() is 0.
    if (!path) return;
    const int nSub = path->getNumSubpaths();
    std::vector<Box> boxes;
    std::vector<XPoint>& P = out.points;
    for (int i = 0; i < nSub; ++i) {
        const size_t j = P.size();
        transformSubpath(state, path->getSubpath(i), P);
        if (closing) {
            // An empty subpath still gets a box, so boxes stays index-aligned with the lengths.
            Box b{0, 0, 0, 0};
            if (P.size() > j) {
                b = {P[j].x, P[j].x, P[j].y, P[j].y};
                for (size_t k = j; k < P.size(); ++k) {
                    b.xMin = std::min(b.xMin, P[k].x);
                    b.xMax = std::max(b.xMax, P[k].x);
                    b.yMin = std::min(b.yMin, P[k].y);
                    b.yMax = std::max(b.yMax, P[k].y);
                }
                // Closes the ring by repeating its first point, unless the last point already
                // equals it. The length then counts this point but not the spare one.
                if (P.back().x != P[j].x || P.back().y != P[j].y) P.push_back(P[j]);
            }
            boxes.push_back(b);
        }
        out.lengths.push_back(int(P.size() - j));
        if (closing) P.push_back({0, 0});  // spare point, see the merge below
    }
    // Pull far-away points in so that huge shapes still paint their visible part.
    for (XPoint& p : P) {
        // The boxes were taken before this clamp, so merging uses the unclamped coordinates.
        p.x = std::clamp(p.x, -pixelWidth, 2 * pixelWidth);
        p.y = std::clamp(p.y, -pixelHeight, 2 * pixelHeight);
    }
    if (!closing) return;

    // Merge subpaths whose boxes overlap into compound polygons so that a
    // shape with holes fills as one polygon. Each subpath is followed by a
    // spare point that becomes the compound polygon's first point.
    const std::vector<int> len = out.lengths;
    std::vector<int> merged;
    int i = 0, k = 0;
    const int n = nSub;
    while (i < n) {
        Box rect = boxes[i];
        int L = len[i];
        const int k0 = k;
        P[k + len[i]] = P[k0];
        k += len[i] + 1;
        ++i;
        while (i < n) {
            int ii = i;
            // Boxes that only touch do not overlap, so x ranges 0..10 and 10..20 stay apart. Every
            // subpath from i up to the first overlapping one joins the group, including those in
            // between, and the group's box grows with each.
            while (ii < n && !(boxes[ii].xMax > rect.xMin && boxes[ii].xMin < rect.xMax &&
                               boxes[ii].yMax > rect.yMin && boxes[ii].yMin < rect.yMax))
                ++ii;
            if (ii >= n) break;
            for (int m = i; m <= ii; ++m) {
                rect.xMin = std::min(rect.xMin, boxes[m].xMin);
                rect.xMax = std::max(rect.xMax, boxes[m].xMax);
                rect.yMin = std::min(rect.yMin, boxes[m].yMin);
                rect.yMax = std::max(rect.yMax, boxes[m].yMax);
                L += len[m] + 1;
                P[k + len[m]] = P[k0];
                k += len[m] + 1;
            }
            i = ii + 1;
        }
        merged.push_back(L);
    }
    out.lengths = merged;
}

bool XOutputDev::offerToUnderlines(const ConvertedPath& cp, unsigned colour, int rule, int width,
                                   bool dashed) {
    // Only a path of exactly one polygon is offered, and only when the processor exists and
    // accepts its points.
    if (cp.count() != 1 || !pdf_uline_processor::exists() ||
        !pdf_uline_processor::instance().set_points(int(cp.points.size()), cp.points.data()))
        return false;
    tk_trace(1, "GOT POSSIBLE UNDERLINE!");
    std::unique_ptr<pdf_line_record> rec;
    // With drawing off, the processor gets a null record: the line is still detected but nothing
    // is stored for later painting.
    if (draw_graphics) {
        rec = std::make_unique<pdf_line_record>();
        rec->colour = colour;
        // Only the polygon's own points are copied, not the spare point that closed paths carry
        // after it.
        rec->points.assign(cp.points.begin(), cp.points.begin() + cp.lengths[0]);
        rec->fill_rule = rule;
        rec->width = width;
        rec->dashed = dashed;
    }
    pdf_uline_processor::instance().process_line(std::move(rec));
    return true;
}

void XOutputDev::stroke(GfxState* state) {
    tk_trace(1, "XOutputDev::stroke");
    ConvertedPath cp;
    // An open conversion adds no spare points, so the offset below advances by the exact length.
    convertPath(state, false, cp);
    tk_trace(1, "convertPath: %d subpaths, %d points", cp.count(), int(cp.points.size()));
    // Wider than twice the largest canvas, a pen covers the whole page anyway.
    const int width =
        tk_clamp_px(state->transformWidth(state->getLineWidth()) + 0.5, 1, 2 * kCanvasMaxSide);
    double dashStart;
    const bool dashed = !state->getLineDash(&dashStart).empty();
    const unsigned colour = strokeColour(state);

    // The offer comes before the draw_graphics check, so underlines are still detected when
    // drawing is off.
    if (offerToUnderlines(cp, colour, FILL_RULE_NONE, width, dashed)) return;
    if (!draw_graphics) {
        tk_trace(1, "PDF drawing is OFF");
        return;
    }
    size_t offset = 0;
    for (int i = 0; i < cp.count(); ++i) {
        XDrawLines(cp.points.data() + offset, cp.lengths[i], width, colour, dashed);
        offset += cp.lengths[i];
    }
}

void XOutputDev::fill(GfxState* state) {
    tk_trace(1, "XOutputDev::fill");
    doFill(state, FILL_RULE_WINDING);
}

void XOutputDev::eoFill(GfxState* state) {
    tk_trace(1, "XOutputDev::eoFill");
    doFill(state, FILL_RULE_ALTERNATE);
}

void XOutputDev::doFill(GfxState* state, int rule) {
    tk_trace(1, "XOutputDev::doFill");
    ConvertedPath cp;
    convertPath(state, true, cp);
    tk_trace(1, "convertPath: %d subpaths, %d points", cp.count(), int(cp.points.size()));
    const unsigned colour = fillColour(state);

    if (offerToUnderlines(cp, colour, rule, 1, false)) return;
    if (!draw_graphics) {
        tk_trace(1, "PDF drawing is OFF");
        return;
    }
    // A lone shape also gets a 1-pixel outline so that one thinner than a
    // pixel still shows.
    const bool outline = state->getPath()->getNumSubpaths() == 1;
    size_t offset = 0;
    for (int i = 0; i < cp.count(); ++i) {
        XFillPolygon(cp.points.data() + offset, cp.lengths[i], rule, colour);
        if (outline) XDrawLines(cp.points.data() + offset, cp.lengths[i], 1, colour, false);
        // The extra 1 skips the spare point after each merged polygon.
        offset += cp.lengths[i] + 1;
    }
}
