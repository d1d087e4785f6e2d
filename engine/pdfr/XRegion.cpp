/*
 * Holds a per-pixel mask of w x h bytes, where 1 means inside. The bytes live in a shared vector,
 * so copies share storage until one of them writes; writable() then gives that copy its own
 * vector. from_polygons fills the mask by scan conversion at pixel centres, using the even-odd or
 * the non-zero rule. intersect and unite combine two masks of equal size byte by byte.
 */
#include "XRegion.h"

#include <algorithm>
#include <cmath>

// A new region covers every pixel, and a negative size becomes 0.
XRegion::XRegion(int w, int h)
    : w_(std::max(w, 0)), h_(std::max(h, 0)),
      mask_(std::make_shared<std::vector<uint8_t>>(size_t(w_) * h_, 1)) {}

uint8_t* XRegion::writable() {
    if (!mask_) return nullptr;
    // Copy on write: a shared vector is duplicated before anything writes to it.
    if (mask_.use_count() > 1) mask_ = std::make_shared<std::vector<uint8_t>>(*mask_);
    return mask_->data();
}

namespace {
struct Crossing {
    double x;
    int dir;
};
}  // namespace

XRegion XRegion::from_polygons(int w, int h, const std::vector<std::vector<XPoint>>& polys,
                               int rule) {
    XRegion r;
    r.w_ = std::max(w, 0);
    r.h_ = std::max(h, 0);
    // The mask starts all outside, and polygons only ever set bytes.
    r.mask_ = std::make_shared<std::vector<uint8_t>>(size_t(r.w_) * r.h_, 0);
    if (r.w_ == 0 || r.h_ == 0) return r;

    // Only rows between the lowest and highest point are scanned. With no points, ymin stays h and
    // ymax stays -1, so the loop does not run.
    int ymin = r.h_, ymax = -1;
    for (const auto& p : polys)
        for (const XPoint& q : p) {
            ymin = std::min(ymin, q.y);
            ymax = std::max(ymax, q.y);
        }
    ymin = std::max(ymin, 0);
    ymax = std::min(ymax, r.h_ - 1);

    std::vector<Crossing> xs;
    uint8_t* m = r.mask_->data();
    for (int y = ymin; y <= ymax; ++y) {
        // Sample at the pixel centre; each polygon is closed implicitly.
        const double yc = y + 0.5;
        xs.clear();
        for (const auto& p : polys) {
            const size_t n = p.size();
            if (n < 3) continue;
            for (size_t i = 0; i < n; ++i) {
                const XPoint& a = p[i];
                const XPoint& b = p[(i + 1) % n];
                if (a.y == b.y) continue;
                const bool down = a.y < b.y;
                const double y0 = down ? a.y : b.y, y1 = down ? b.y : a.y;
                // The half-open range [y0, y1) counts a vertex shared by two edges only once.
                if (yc < y0 || yc >= y1) continue;
                // For the edge (0,0)-(10,4) on row 1, yc = 1.5 gives t = 0.375 and x = 3.75.
                const double t = (yc - a.y) / double(b.y - a.y);
                xs.push_back({a.x + t * (b.x - a.x), down ? 1 : -1});
            }
        }
        if (xs.size() < 2) continue;
        std::sort(xs.begin(), xs.end(), [](const Crossing& l, const Crossing& rr) { return l.x < rr.x; });
        int wind = 0;
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            // Rule 1 is even-odd, which counts every crossing. Any other value is non-zero, where
            // a downward edge adds 1 and an upward edge subtracts 1.
            wind += (rule == 1) ? 1 : xs[i].dir;
            const bool inside = (rule == 1) ? (wind & 1) : (wind != 0);
            if (!inside) continue;
            // Pixels whose centre lies in [xs[i], xs[i+1]).
            int xa = int(std::ceil(xs[i].x - 0.5));
            int xb = int(std::ceil(xs[i + 1].x - 0.5));
            xa = std::max(xa, 0);
            xb = std::min(xb, r.w_);
            if (xa < xb) std::fill(m + size_t(y) * r.w_ + xa, m + size_t(y) * r.w_ + xb, 1);
        }
    }
    return r;
}

void XRegion::intersect(const XRegion& other) {
    if (!mask_) return;
    // A size mismatch, or another region without a mask, clears every pixel.
    if (other.w_ != w_ || other.h_ != h_ || !other.mask_) {
        uint8_t* m = writable();
        std::fill(m, m + size_t(w_) * h_, 0);
        return;
    }
    // Intersecting with the same storage changes nothing, so no copy is made.
    if (other.mask_ == mask_) return;
    uint8_t* m = writable();
    const uint8_t* o = other.mask_->data();
    for (size_t i = 0, n = size_t(w_) * h_; i < n; ++i) m[i] &= o[i];
}

void XRegion::unite(const XRegion& other) {
    // Unlike intersect, a size mismatch here leaves the region unchanged.
    if (!mask_ || other.w_ != w_ || other.h_ != h_ || !other.mask_ || other.mask_ == mask_) return;
    uint8_t* m = writable();
    const uint8_t* o = other.mask_->data();
    for (size_t i = 0, n = size_t(w_) * h_; i < n; ++i) m[i] |= o[i];
}

bool XRegion::empty() const {
    if (!mask_) return true;
    return std::find(mask_->begin(), mask_->end(), 1) == mask_->end();
}
