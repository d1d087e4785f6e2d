/*
 * Converts the graphics state's current path into whole device pixels. convert_device_path walks
 * each subpath through transform_subpath, which transforms the points and hands each Bezier curve
 * to flatten_curve. For fills it also closes each subpath, records its bounding Box and leaves a
 * spare slot after it. After every point is clamped toward the page, the fill case walks the
 * subpaths in order, folds overlapping runs into compound polygons, and rewrites the spare slots
 * and the lengths.
 */
#include "pdfr/device_path.h"

#include <GfxState.h>

#include <algorithm>

#include "tk/tk_bounded.h"

namespace {

// Bounding box of one subpath's rounded points, taken before clamping; an empty subpath gets all
// zeros.
struct Box {
    int xMin, xMax, yMin, yMax;
};

void flatten_curve(std::vector<device_point>& pts, int flatness, double x0, double y0, double x1,
                   double y1, double x2, double y2, double x3, double y3) {
    double flat = double(flatness) * flatness;  // the file's flatness may be any int
    if (flat < 1) flat = 1;
    // Nodes 0..64: start point and two control points; at most six halvings.
    double cx[65][3], cy[65][3];
    // next[p] is the node that ends p's piece. A piece from p to q splits at (p+q)/2, so nodes
    // stay on the 0..64 grid, and a piece of width 1 cannot split again.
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
        // A piece is emitted when both control points lie within flatness of its chord's midpoint
        // (squared distances against flat), or when it can no longer split. Only end points are
        // pushed, because the caller has already pushed the curve's start.
        if (q - p <= 1 || (d1 <= flat && d2 <= flat)) {
            pts.push_back({tk_round_px(ex), tk_round_px(ey)});
            p = q;
        } else {
            // De Casteljau split at t = 1/2: node p keeps the left half (controls l1, l2), and the
            // new node m starts at the curve midpoint r0 with the right half's controls r1, r2.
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

void transform_subpath(const GfxState* state, const GfxSubpath* sub, int flatness,
                       std::vector<device_point>& pts) {
    const int n = sub->getNumPoints();
    int i = 0;
    while (i < n) {
        // A curve at index i takes i-1 as its start, i and i+1 as controls and i+2 as its end. A
        // curve flag on the first point, or one without two points after it, is treated as a plain
        // point.
        if (i >= 1 && sub->getCurve(i) && i + 2 < n) {
            double x0, y0, x1, y1, x2, y2, x3, y3;
            state->transform(sub->getX(i - 1), sub->getY(i - 1), &x0, &y0);
            state->transform(sub->getX(i), sub->getY(i), &x1, &y1);
            state->transform(sub->getX(i + 1), sub->getY(i + 1), &x2, &y2);
            state->transform(sub->getX(i + 2), sub->getY(i + 2), &x3, &y3);
            flatten_curve(pts, flatness, x0, y0, x1, y1, x2, y2, x3, y3);
            i += 3;
        } else {
            double x, y;
            state->transform(sub->getX(i), sub->getY(i), &x, &y);
            pts.push_back({tk_round_px(x), tk_round_px(y)});
            ++i;
        }
    }
}

}  // namespace

device_path convert_device_path(const GfxState* state, bool closing, int page_w, int page_h) {
    device_path out;
    out.points.reserve(256);
    const GfxPath* path = state->getPath();
    if (!path) return out;
    const int flatness = state->getFlatness();
    const int nSub = path->getNumSubpaths();
    std::vector<Box> boxes;
    std::vector<device_point>& P = out.points;
    for (int i = 0; i < nSub; ++i) {
        const size_t j = P.size();
        transform_subpath(state, path->getSubpath(i), flatness, P);
        if (closing) {
            Box b{0, 0, 0, 0};
            if (P.size() > j) {
                b = {P[j].x, P[j].x, P[j].y, P[j].y};
                for (size_t k = j; k < P.size(); ++k) {
                    b.xMin = std::min(b.xMin, P[k].x);
                    b.xMax = std::max(b.xMax, P[k].x);
                    b.yMin = std::min(b.yMin, P[k].y);
                    b.yMax = std::max(b.yMax, P[k].y);
                }
                // Closes the polygon by repeating its first point unless it already ends there;
                // the length recorded below counts that point.
                if (P.back().x != P[j].x || P.back().y != P[j].y) P.push_back(P[j]);
            }
            boxes.push_back(b);
        }
        out.lengths.push_back(int(P.size() - j));
        if (closing) P.push_back({0, 0});  // spare point, see the merge below
    }
    // Pull far-away points in so that huge shapes still paint their visible part.
    for (device_point& p : P) {
        p.x = std::clamp(p.x, -page_w, 2 * page_w);
        p.y = std::clamp(p.y, -page_h, 2 * page_h);
    }
    if (!closing) return out;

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
        // The group's own spare becomes a copy of its first point; L counts it only once a later
        // subpath joins the group.
        P[k + len[i]] = P[k0];
        k += len[i] + 1;
        ++i;
        while (i < n) {
            int ii = i;
            // Finds the next subpath whose box strictly overlaps the group's growing box; boxes
            // that only touch do not count.
            while (ii < n && !(boxes[ii].xMax > rect.xMin && boxes[ii].xMin < rect.xMax &&
                               boxes[ii].yMax > rect.yMin && boxes[ii].yMin < rect.yMax))
                ++ii;
            if (ii >= n) break;
            // Every subpath from i to ii joins, including non-overlapping ones in between, because
            // a group must stay contiguous in P. Example: lengths 5 and 4 with overlapping boxes
            // give one length of 5 + 1 + 4 = 10, covering the first subpath, the return to its
            // start and the second subpath; the trailing spare stays uncounted.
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
    return out;
}

