// A clip area of the page picture: one byte per pixel, non-zero = paintable.
// Device pixels (origin top-left, y down). Copies share their pixels until
// one of them changes (saved graphics states are cheap).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pdf_uline_processor.h"  // XPoint

class XRegion {
public:
    XRegion() = default;
    // The whole rectangle (0,0)-(w,h).
    XRegion(int w, int h);

    int width() const { return w_; }
    int height() const { return h_; }
    bool contains(int x, int y) const {
        return x >= 0 && y >= 0 && x < w_ && y < h_ && (*mask_)[size_t(y) * w_ + x] != 0;
    }
    // Row y of the mask (w bytes) or null for an empty region.
    const uint8_t* row(int y) const { return mask_ ? mask_->data() + size_t(y) * w_ : nullptr; }

    // Region covered by polygons under a fill rule (1 even-odd, 2 winding),
    // clipped to (0,0)-(w,h). Each polygon is a run of points.
    static XRegion from_polygons(int w, int h, const std::vector<std::vector<XPoint>>& polys,
                                 int rule);

    // this := this ∩ other (sizes must match; a mismatch empties this).
    void intersect(const XRegion& other);
    void unite(const XRegion& other);

    bool empty() const;

private:
    uint8_t* writable();
    int w_ = 0, h_ = 0;
    std::shared_ptr<std::vector<uint8_t>> mask_;
};
