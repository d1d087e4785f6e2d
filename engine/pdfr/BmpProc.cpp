#include "pdfr/BmpProc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <cairo.h>

#include "pdfr/canvas_text.h"
#include "pdfr/jpeg_writer.h"
#include "tk/tk_exception.h"
#include "tk/tk_trace.h"

CBmpProc pageCanvas;

namespace {

// The canvas stands for a 96-dpi display.
constexpr int kScreenDpi = 96;
// Pixels per metre of that display: resolution x 1000 / size in millimetres.
constexpr int kPelsPerMeter = kScreenDpi * 10000 / 254;

// Polygon coordinates are clamped to this range so that wild points (curves
// flung far off the page) neither overflow nor make huge row loops.
constexpr int kCoordLimit = 1 << 16;

int clamp_x(double v) {
    return static_cast<int>(std::clamp(v, double(-kCoordLimit), double(kCoordLimit)));
}

// Cuts the segment to the box (Liang-Barsky); false when nothing is left.
bool clip_segment(double& x0, double& y0, double& x1, double& y1, double lo_x, double lo_y,
                  double hi_x, double hi_y) {
    double t0 = 0, t1 = 1;
    const double dx = x1 - x0, dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - lo_x, hi_x - x0, y0 - lo_y, hi_y - y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    const double sx = x0, sy = y0;
    x0 = sx + t0 * dx;
    y0 = sy + t0 * dy;
    x1 = sx + t1 * dx;
    y1 = sy + t1 * dy;
    return true;
}

// 0x00BBGGRR <-> cairo's RGB24 pixel 0x00RRGGBB: the same swap both ways.
uint32_t swap_red_blue(uint32_t color) {
    return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

// A B, G, R byte triple (the store's order in 24- and 32-bit pictures) as
// cairo's RGB24 pixel.
uint32_t pixel_of_bgr(const unsigned char* p) {
    return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}

uint32_t stride_of(int bitCount, int width) {
    return static_cast<uint32_t>(((static_cast<int64_t>(bitCount) * width + 31) / 32) * 4);
}

// Colour-table bytes that follow a header of this depth and compression;
// a depth/compression mismatch is a broken invariant.
size_t color_table_size(const bmp_info_header& h) {
    if (h.biCompression == 3) {
        TK_ASSERT(h.biBitCount == 16 || h.biBitCount == 32);
        return 12;
    }
    TK_ASSERT(h.biCompression == 0);
    TK_ASSERT(h.biBitCount != 16 && h.biBitCount != 32);
    if (h.biClrUsed != 0) return 4u * h.biClrUsed;
    switch (h.biBitCount) {
    case 1:
        return 2 * 4;
    case 4:
        return 16 * 4;
    case 8:
        return 256 * 4;
    default:
        return 0;
    }
}

// A header and its colour table in one block, or nullptr when memory runs
// out. The table is what a 24-bit display reports for that depth: channel
// masks for 16 and 32 bits, a grey ramp for palettes (black..white).
bmp_info_header* make_format(int width, int height, int bitCount) {
    bmp_info_header h{};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<uint16_t>(bitCount);
    h.biCompression = (bitCount == 16 || bitCount == 32) ? 3 : 0;
    h.biSizeImage = static_cast<uint32_t>(height) * stride_of(bitCount, width);
    h.biXPelsPerMeter = kPelsPerMeter;
    h.biYPelsPerMeter = kPelsPerMeter;
    const size_t table = color_table_size(h);
    auto* block = static_cast<unsigned char*>(std::malloc(40 + table));
    if (!block) return nullptr;
    std::memcpy(block, &h, 40);
    unsigned char* t = block + 40;
    if (h.biCompression == 3) {
        const uint32_t masks16[3] = {0xF800, 0x07E0, 0x001F};
        const uint32_t masks32[3] = {0xFF0000, 0x00FF00, 0x0000FF};
        std::memcpy(t, bitCount == 16 ? masks16 : masks32, 12);
    } else if (table > 0) {
        const int n = static_cast<int>(table / 4);
        for (int i = 0; i < n; ++i) {
            const unsigned char v = static_cast<unsigned char>(n > 1 ? i * 255 / (n - 1) : 0);
            t[4 * i] = t[4 * i + 1] = t[4 * i + 2] = v;
            t[4 * i + 3] = 0;
        }
    }
    return reinterpret_cast<bmp_info_header*>(block);
}

// ---- polygon scan conversion -------------------------------------------

struct Edge {
    int ytop, ybottom;  // rows ytop .. ybottom-1 sample this edge
    double x0, y0, slope;
    int dir;
};

// Pixels whose centre lies inside the rings under the rule, as rectangles.
cairo_region_t* scan_polygon(const CBmpPoint* points, const int* counts, int rings, int rule) {
    std::vector<Edge> edges;
    int offset = 0;
    for (int r = 0; r < rings; ++r) {
        const int n = counts[r];
        if (n >= 3) {
            for (int i = 0; i < n; ++i) {
                const CBmpPoint& a = points[offset + i];
                const CBmpPoint& b = points[offset + (i + 1) % n];
                const int ay = a.y, by = b.y;
                if (ay == by) continue;  // horizontal edges never cross a row centre
                const double ax = a.x, bx = b.x;
                Edge e;
                e.dir = by > ay ? 1 : -1;
                e.ytop = std::min(ay, by);
                e.ybottom = std::max(ay, by);
                e.x0 = ax;
                e.y0 = ay;
                e.slope = (bx - ax) / (double(by) - double(ay));
                edges.push_back(e);
            }
        }
        if (n > 0) offset += n;
    }
    std::vector<cairo_rectangle_int_t> rects;
    if (!edges.empty()) {
        std::sort(edges.begin(), edges.end(),
                  [](const Edge& a, const Edge& b) { return a.ytop < b.ytop; });
        int ymin = edges.front().ytop, ymax = ymin;
        for (const Edge& e : edges) ymax = std::max(ymax, e.ybottom);
        // The geometry stays exact; only the rows and columns produced are
        // limited, so far-off vertices cost nothing and bend no edge.
        ymin = std::max(ymin, -kCoordLimit);
        ymax = std::min(ymax, kCoordLimit);

        std::vector<const Edge*> active;
        std::vector<std::pair<double, int>> cross;
        std::vector<std::pair<int, int>> spans, prev;
        size_t next = 0;
        // Rectangles of the previous rows that may still grow downwards.
        size_t open_from = 0;
        for (int y = ymin; y < ymax; ++y) {
            while (next < edges.size() && edges[next].ytop <= y) active.push_back(&edges[next++]);
            active.erase(std::remove_if(active.begin(), active.end(),
                                        [y](const Edge* e) { return e->ybottom <= y; }),
                         active.end());
            cross.clear();
            const double yc = y + 0.5;
            for (const Edge* e : active)
                cross.emplace_back(e->x0 + (yc - e->y0) * e->slope, e->dir);
            std::sort(cross.begin(), cross.end());
            spans.clear();
            int winding = 0;
            for (size_t i = 0; i + 1 < cross.size(); ++i) {
                winding += rule == ALTERNATE ? 1 : cross[i].second;
                const bool inside = rule == ALTERNATE ? (winding & 1) != 0 : winding != 0;
                if (!inside) continue;
                // Pixel centres px + 0.5 in [xa, xb).
                const int x0 = clamp_x(std::ceil(cross[i].first - 0.5));
                const int x1 = clamp_x(std::ceil(cross[i + 1].first - 0.5));
                if (x1 <= x0) continue;
                if (!spans.empty() && spans.back().second >= x0)
                    spans.back().second = std::max(spans.back().second, x1);
                else
                    spans.emplace_back(x0, x1);
            }
            if (!spans.empty() && spans == prev && open_from < rects.size() &&
                rects.back().y + rects.back().height == y) {
                for (size_t k = open_from; k < rects.size(); ++k) ++rects[k].height;
            } else {
                open_from = rects.size();
                for (const auto& s : spans) rects.push_back({s.first, y, s.second - s.first, 1});
            }
            prev.swap(spans);
        }
    }
    return cairo_region_create_rectangles(rects.data(), static_cast<int>(rects.size()));
}

}  // namespace

// ---- CBmpRegion ----------------------------------------------------------

CBmpRegion::CBmpRegion() : region_(cairo_region_create()) {}
CBmpRegion::CBmpRegion(cairo_region_t* adopted) : region_(adopted) {}
CBmpRegion::CBmpRegion(const CBmpRegion& other) : region_(cairo_region_copy(other.region_)) {}
CBmpRegion::CBmpRegion(CBmpRegion&& other) noexcept : region_(other.region_) {
    other.region_ = cairo_region_create();
}

CBmpRegion& CBmpRegion::operator=(const CBmpRegion& other) {
    if (this != &other) {
        cairo_region_t* copy = cairo_region_copy(other.region_);
        cairo_region_destroy(region_);
        region_ = copy;
    }
    return *this;
}

CBmpRegion& CBmpRegion::operator=(CBmpRegion&& other) noexcept {
    std::swap(region_, other.region_);
    return *this;
}

CBmpRegion::~CBmpRegion() { cairo_region_destroy(region_); }

CBmpRegion CBmpRegion::FromRect(int left, int top, int right, int bottom) {
    if (right <= left || bottom <= top) return CBmpRegion();
    const cairo_rectangle_int_t r{left, top, right - left, bottom - top};
    return CBmpRegion(cairo_region_create_rectangle(&r));
}

CBmpRegion CBmpRegion::FromPolygon(const CBmpPoint* points, int count, int fillRule) {
    if (!points || count < 3) return CBmpRegion();
    return CBmpRegion(scan_polygon(points, &count, 1, fillRule));
}

CBmpRegion CBmpRegion::FromPolyPolygon(const CBmpPoint* points, const int* counts, int ringCount,
                                       int fillRule) {
    if (!points || !counts || ringCount < 1) return CBmpRegion();
    return CBmpRegion(scan_polygon(points, counts, ringCount, fillRule));
}

void CBmpRegion::Union(const CBmpRegion& other) { cairo_region_union(region_, other.region_); }

void CBmpRegion::Intersect(const CBmpRegion& other) {
    cairo_region_intersect(region_, other.region_);
}

void CBmpRegion::IntersectRect(int left, int top, int right, int bottom) {
    if (right <= left || bottom <= top) {
        cairo_region_destroy(region_);
        region_ = cairo_region_create();
        return;
    }
    const cairo_rectangle_int_t r{left, top, right - left, bottom - top};
    cairo_region_intersect_rectangle(region_, &r);
}

bool CBmpRegion::IsEmpty() const { return cairo_region_is_empty(region_); }

bool CBmpRegion::Contains(int x, int y) const { return cairo_region_contains_point(region_, x, y); }

CBmpRect CBmpRegion::Bounds() const {
    if (IsEmpty()) return {0, 0, 0, 0};
    cairo_rectangle_int_t r;
    cairo_region_get_extents(region_, &r);
    return {r.x, r.y, r.x + r.width, r.y + r.height};
}

bool CBmpRegion::operator==(const CBmpRegion& other) const {
    return cairo_region_equal(region_, other.region_);
}

int CBmpRegion::RectCount() const { return cairo_region_num_rectangles(region_); }

CBmpRect CBmpRegion::RectAt(int index) const {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(region_, index, &r);
    return {r.x, r.y, r.x + r.width, r.y + r.height};
}

// ---- CBmpProc ------------------------------------------------------------

CBmpProc::CBmpProc() = default;

CBmpProc::~CBmpProc() {
    try {
        Clear();
    } catch (...) {
        // A destructor cannot report; the store is released below anyway.
    }
    DropContext();
    KeepSpare(nullptr);
    if (bitmap) {
        cairo_surface_destroy(bitmap);
        bitmap = nullptr;
    }
    std::free(format);
    format = nullptr;
}

int CBmpProc::IsValidDibFormat(int bitCount) {
    tk_trace(1, "CBmpProc::IsValidDibFormat(%d)", bitCount);
    switch (bitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        return 1;
    default:
        TK_FAIL();
    }
}

int CBmpProc::Create(int width, int height, int bitCount, const void* bits) {
    tk_trace(1, "CBmpProc::Create(width=%d, height=%d)", width, height);
    if (width <= 0 || height <= 0) return 0;
    IsValidDibFormat(bitCount);

    cairo_surface_t* store = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(store) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(store);
        tk_trace(1, "CBitmap::CreateBitmap failed");
        return 0;
    }
    bmp_info_header* record = make_format(width, height, bitCount);
    if (!record) {
        cairo_surface_destroy(store);
        return 0;
    }
    if (bits && (bitCount == 24 || bitCount == 32)) {
        const auto* src = static_cast<const unsigned char*>(bits);
        const uint32_t srcStride = stride_of(bitCount, width);
        const int step = bitCount / 8;
        unsigned char* data = cairo_image_surface_get_data(store);
        const int stride = cairo_image_surface_get_stride(store);
        for (int y = 0; y < height; ++y) {
            const unsigned char* s = src + static_cast<size_t>(height - 1 - y) * srcStride;
            auto* d = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
            for (int x = 0; x < width; ++x, s += step) d[x] = pixel_of_bgr(s);
        }
        cairo_surface_mark_dirty(store);
    }
    return ClearAndSetData(store, record, 5);
}

int CBmpProc::Reuse(int width, int height, int bitCount) {
    IsValidDibFormat(bitCount);
    if (!spare || cairo_image_surface_get_format(spare) != CAIRO_FORMAT_RGB24 ||
        width != cairo_image_surface_get_width(spare) ||
        height != cairo_image_surface_get_height(spare) ||
        cairo_surface_get_reference_count(spare) != 1)
        return 0;
    bmp_info_header* record = make_format(width, height, bitCount);
    if (!record) return 0;
    tk_trace(1, "CBmpProc::Reuse(width=%d, height=%d)", width, height);
    cairo_surface_t* store = std::exchange(spare, nullptr);
    return ClearAndSetData(store, record, 5);
}

void CBmpProc::KeepSpare(cairo_surface_t* pixels) {
    if (spare) cairo_surface_destroy(spare);
    spare = pixels;
}

int CBmpProc::ClearAndSetData(cairo_surface_t* store, bmp_info_header* record, int how) {
    tk_trace(1, "CBmpProc::ClearAndSetData");
    if (valid) {
        TK_ASSERT(bitmap && format && origin >= 1 && origin <= 5);
        Clear();
    }
    TK_ASSERT(!bitmap && !format && origin == 0);
    TK_ASSERT(how >= 1 && how <= 5);
    bitmap = store;
    format = record;
    origin = how;
    valid = 1;
    return 1;
}

void CBmpProc::Clear() {
    tk_trace(2, "CBmpProc::Clear");
    if (!valid) {
        TK_ASSERT(!bitmap && !format && origin == 0);
        return;
    }
    TK_ASSERT(bitmap && format && origin >= 1 && origin <= 5);
    std::free(format);
    format = nullptr;
    DropContext();
    cairo_surface_destroy(bitmap);
    bitmap = nullptr;
    origin = 0;
    valid = 0;
}

namespace {

cairo_t* saved_context(cairo_t*& context, cairo_surface_t* store) {
    if (!context) context = cairo_create(store);
    cairo_save(context);
    return context;
}

}  // namespace

CBmpProc::Drawing::Drawing(CBmpProc& canvas) : cr(saved_context(canvas.context, canvas.bitmap)) {}

CBmpProc::Drawing::~Drawing() {
    // The saved state has clip, matrix, source, font and pen; the path is
    // not part of it.
    cairo_restore(cr);
    cairo_new_path(cr);
}

void CBmpProc::DropContext() {
    if (context) cairo_destroy(context);
    context = nullptr;
}

int CBmpProc::Width() const { return valid ? cairo_image_surface_get_width(bitmap) : 0; }

int CBmpProc::Height() const { return valid ? cairo_image_surface_get_height(bitmap) : 0; }

CBmpRect CBmpProc::GetBounds() const {
    if (!valid) return {0, 0, 0, 0};
    return {0, 0, Width(), Height()};
}

uint32_t CBmpProc::GetPixel(int x, int y) const {
    if (!valid || x < 0 || y < 0 || x >= Width() || y >= Height()) return 0xFFFFFFFF;
    cairo_surface_flush(bitmap);
    const unsigned char* data = cairo_image_surface_get_data(bitmap);
    const int stride = cairo_image_surface_get_stride(bitmap);
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    return swap_red_blue(row[x] & 0xFFFFFF);
}

namespace {

// Paints every pixel of `area` (already limited to the canvas) with `color`.
void fill_area(cairo_surface_t* store, const CBmpRegion& area, uint32_t color) {
    cairo_surface_flush(store);
    unsigned char* data = cairo_image_surface_get_data(store);
    const int stride = cairo_image_surface_get_stride(store);
    const uint32_t px = swap_red_blue(color);
    // A grey (white: every new page) is one byte in all three colour bytes;
    // the fourth byte of a pixel is unused, so its rows can be set with
    // memset: the fastest fill, and in sanitizer builds one range check per
    // row instead of one per pixel.
    const uint8_t level = static_cast<uint8_t>(px);
    const bool grey = (px >> 8 & 0xFF) == level && (px >> 16 & 0xFF) == level;
    const int n = area.RectCount();
    for (int i = 0; i < n; ++i) {
        const CBmpRect r = area.RectAt(i);
        for (int y = r.top; y < r.bottom; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
            if (grey)
                std::memset(row + r.left, level, static_cast<size_t>(r.right - r.left) * 4);
            else
                std::fill(row + r.left, row + r.right, px);
        }
    }
    cairo_surface_mark_dirty(store);
}

}  // namespace

int CBmpProc::FillRect(uint32_t color, const CBmpRect* rect) {
    if (!valid) return 0;
    const CBmpRect r = rect ? *rect : GetBounds();
    CBmpRegion area = CBmpRegion::FromRect(r.left, r.top, r.right, r.bottom);
    area.IntersectRect(0, 0, Width(), Height());
    fill_area(bitmap, area, color);
    return 1;
}

// Limits `cr` to clipRegion (when set) and the canvas. Only the part of the
// clip inside `reach` (where the drawing can land) is handed to cairo, so a
// complex clip costs little per small drawing call.
void CBmpProc::ApplyClip(cairo_t* cr, const CBmpRect& reach) const {
    if (!clipRegion) return;
    // The reach intersected with the clip, without copying the whole clip
    // first (regions are canonical: the same rectangles either way).
    CBmpRegion area =
        CBmpRegion::FromRect(std::max(reach.left, 0), std::max(reach.top, 0),
                             std::min(reach.right, Width()), std::min(reach.bottom, Height()));
    area.Intersect(*clipRegion);
    const int n = area.RectCount();
    for (int i = 0; i < n; ++i) {
        const CBmpRect r = area.RectAt(i);
        cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    cairo_clip(cr);  // an empty path clips everything away
}

void CBmpProc::DrawLines(int x0, int y0, int x1, int y1, int width, uint32_t color, int style) {
    tk_trace(1, "CBmpProc::DrawLines(x0=%d,y0=%d,x1=%d,y1=%d)", x0, y0, x1, y1);
    tk_trace(1, "color=%08X, width=%d", color, width);
    if (!valid) return;
    const Drawing drawing(*this);
    cairo_t* cr = drawing.cr;
    const int w = std::max(width, 1);
    {
        // Mitre or cap never reaches further than the width from the ends.
        const int64_t pad = int64_t(w) + 2;
        auto lim = [](int64_t v) {
            return static_cast<int>(std::clamp<int64_t>(v, -kCoordLimit, kCoordLimit));
        };
        ApplyClip(cr, {lim(std::min(x0, x1) - pad), lim(std::min(y0, y1) - pad),
                       lim(int64_t(std::max(x0, x1)) + pad + 1),
                       lim(int64_t(std::max(y0, y1)) + pad + 1)});
    }
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, w);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    canvas_set_source(cr, color);
    // Far-off end points are cut back to just beyond the canvas along the
    // segment itself, which keeps its direction (and cairo's fixed-point
    // range).
    double ax = x0 + 0.5, ay = y0 + 0.5, bx = x1 + 0.5, by = y1 + 0.5;
    const double margin = 2.0 * w + 16;
    if (clip_segment(ax, ay, bx, by, -margin, -margin, Width() + margin, Height() + margin) &&
        (ax != bx || ay != by || (x0 == x1 && y0 == y1))) {
        if (style == PS_DASH) {
            // A geometric dash scales with the pen: three widths on, one
            // off, never shorter than a readable dash. The phase counts
            // from the true start point.
            const double dashes[2] = {std::max(3.0 * w, 6.0), std::max(double(w), 3.0)};
            const double period = dashes[0] + dashes[1];
            const double skipped = std::hypot(ax - (x0 + 0.5), ay - (y0 + 0.5));
            cairo_set_dash(cr, dashes, 2, std::fmod(skipped, period));
        }
        cairo_move_to(cr, ax, ay);
        cairo_line_to(cr, bx, by);
        cairo_stroke(cr);
    }
}

void CBmpProc::FillPolygon(const CBmpPoint* points, int count, int fillRule, int width,
                           uint32_t color) {
    tk_trace(1, "CBmpProc::FillPolygon(%d)", count);
    tk_trace(1, "color=%08X, width=%d", color, width);
    if (!points || count < 1) return;
    for (int i = 0; i < count; ++i)
        tk_trace(1, "x[%d]=%d, y[%d]=%d", i, points[i].x, i, points[i].y);
    if (!valid) return;
    CBmpRegion area = CBmpRegion::FromPolygon(points, count, fillRule);
    if (clipRegion) area.Intersect(*clipRegion);
    area.IntersectRect(0, 0, Width(), Height());
    fill_area(bitmap, area, color);
}

// ---- pictures ------------------------------------------------------------

namespace {

// Reads source pixel (x, row counted from the top) as 0x00RRGGBB.
struct SourceReader {
    int bitCount;
    int width, height;
    const unsigned char* bits;
    uint32_t stride;
    uint32_t mask;  // native colour for 1-bit index 1

    uint32_t at(int x, int yTop) const {
        const unsigned char* row = bits + static_cast<size_t>(height - 1 - yTop) * stride;
        switch (bitCount) {
        case 32:
        case 24:
            return pixel_of_bgr(row + static_cast<size_t>(x) * (bitCount / 8));
        case 16: {  // 5-5-5
            const uint16_t v = uint16_t(row[2 * x] | (row[2 * x + 1] << 8));
            const uint32_t r = ((v >> 10) & 31) * 255 / 31, g = ((v >> 5) & 31) * 255 / 31,
                           b = (v & 31) * 255 / 31;
            return (r << 16) | (g << 8) | b;
        }
        case 8: {
            const uint32_t v = row[x];
            return (v << 16) | (v << 8) | v;
        }
        case 4: {
            const uint32_t v = ((row[x / 2] >> (x % 2 ? 0 : 4)) & 15) * 17;
            return (v << 16) | (v << 8) | v;
        }
        default: {  // 1
            const bool set = (row[x / 8] >> (7 - x % 8)) & 1;
            return set ? mask : 0xFFFFFF;
        }
        }
    }
};

// Box-filter weights of the source cells covering destination cell d when
// `src` cells are stretched over `dst` cells; all in units of 1/dst of a
// source cell, so that the weights of one destination cell sum to `src`.
// Only the two end cells of a run can be partly covered, so a run is kept as
// its first cell, its length and its two end weights (the cells between
// weigh `dst` each): the table stays the size of the destination however
// large the source.
struct Taps {
    std::vector<int> first;  // first source index per destination cell
    std::vector<int> count;  // source cells per destination cell
    std::vector<uint32_t> firstWeight, lastWeight;
    uint32_t full = 0;

    uint32_t weight(int d, int i) const {
        if (i == 0) return firstWeight[d];
        return i == count[d] - 1 ? lastWeight[d] : full;
    }
};

Taps make_taps(int src, int dst, int from, int to) {
    Taps t;
    t.full = static_cast<uint32_t>(dst);
    for (int d = from; d < to; ++d) {
        const int64_t lo = int64_t(d) * src, hi = int64_t(d + 1) * src;  // in 1/dst units
        const int s0 = static_cast<int>(lo / dst);
        const int s1 = static_cast<int>(std::min<int64_t>((hi + dst - 1) / dst, src));  // end
        auto overlap = [&](int s) {
            const int64_t a = std::max(lo, int64_t(s) * dst);
            const int64_t b = std::min(hi, int64_t(s + 1) * dst);
            return static_cast<uint32_t>(b - a);
        };
        t.first.push_back(s0);
        t.count.push_back(s1 - s0);
        t.firstWeight.push_back(overlap(s0));
        t.lastWeight.push_back(overlap(s1 - 1));
    }
    return t;
}

}  // namespace

namespace {

// Copies `line` (pixels from page column `left` on) into page row `py`
// (`row`) where the area's rectangles hold it; white stays transparent. The
// rectangles come in y-then-x order, in bands of rows that do not overlap,
// so the band holding the row is found by bisection.
void paint_line(const std::vector<CBmpRect>& pieces, int py, int left, const uint32_t* line,
                uint32_t* row) {
    const auto band = std::partition_point(pieces.begin(), pieces.end(),
                                           [py](const CBmpRect& r) { return r.bottom <= py; });
    for (auto it = band; it != pieces.end() && it->top <= py; ++it) {
        const CBmpRect& r = *it;
        for (int px = r.left; px < r.right; ++px) {
            const uint32_t v = line[px - left];
            if (v != 0xFFFFFF) row[px] = v;
        }
    }
}

// The rows of a whole-picture buffer, as DrawImage gets it, delivered top row
// first.
class BufferRows : public CBmpRowSource {
public:
    explicit BufferRows(const SourceReader& src) : src_(src) {}
    bool NextRow(bool) override {
        ++row_;
        return false;
    }
    void Pixels(int from, int count, uint32_t* out) override {
        for (int i = 0; i < count; ++i) out[i] = src_.at(from + i, row_ - 1);
    }

private:
    const SourceReader& src_;
    int row_ = 0;
};

}  // namespace

int CBmpProc::DrawImage(int bitCount, uint32_t maskColor, int srcWidth, int srcHeight,
                        const void* bits, int x, int y, int dstWidth, int dstHeight) {
    tk_trace(2, "CBmpProc::DrawImage(bitcount=%d, maskColor=%08X)", bitCount, maskColor);
    if (!bits) return 0;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 &&
        bitCount != 32)
        return 1;
    const SourceReader src{bitCount,
                           srcWidth,
                           srcHeight,
                           static_cast<const unsigned char*>(bits),
                           stride_of(bitCount, srcWidth),
                           swap_red_blue(maskColor)};
    BufferRows rows(src);
    DrawImageRows(srcWidth, srcHeight, rows, false, x, y, dstWidth, dstHeight);
    return 1;
}

CBmpRect CBmpProc::VisibleArea(int x, int y, int width, int height,
                               std::vector<CBmpRect>& pieces) const {
    CBmpRegion area = CBmpRegion::FromRect(x, y, x + width, y + height);
    area.IntersectRect(0, 0, Width(), Height());
    if (clipRegion) area.Intersect(*clipRegion);
    pieces.resize(static_cast<size_t>(area.RectCount()));
    for (size_t i = 0; i < pieces.size(); ++i) pieces[i] = area.RectAt(static_cast<int>(i));
    return area.Bounds();
}

void CBmpProc::DrawImageRows(int srcWidth, int srcHeight, CBmpRowSource& rows, bool bottomUp, int x,
                             int y, int dstWidth, int dstHeight) {
    if (!valid || srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0) return;

    // Only the part of the destination that can show is resampled, so a
    // picture stretched far beyond the page costs no more than the page.
    std::vector<CBmpRect> pieces;
    const CBmpRect vis = VisibleArea(x, y, dstWidth, dstHeight, pieces);
    if (pieces.empty()) return;

    const Taps tx = make_taps(srcWidth, dstWidth, vis.left - x, vis.right - x);
    const Taps ty = make_taps(srcHeight, dstHeight, vis.top - y, vis.bottom - y);
    const int visW = vis.right - vis.left, visH = vis.bottom - vis.top;

    // Horizontal pass per source row, kept in 1/256 steps for the source
    // rows the current destination row needs; then the vertical pass.
    // Source rows are numbered in the order they arrive ("stream rows"):
    // from the top, or from the bottom when bottomUp. Destination rows are
    // made in the matching order, so the rows they need only move forwards
    // and a sliding window of them is enough.
    // Source pixels are fetched in pieces, so a row of any declared width
    // costs one piece of memory.
    constexpr int kPiece = 4096;
    std::vector<uint32_t> piece(static_cast<size_t>(std::min(srcWidth, kPiece)));
    auto horizontal = [&](std::vector<uint32_t>& out) {
        out.resize(static_cast<size_t>(visW) * 3);
        const uint64_t total = static_cast<uint64_t>(srcWidth);
        int pieceLo = 0, pieceHi = 0;  // source pixels held in `piece`
        // Source pixels are asked for in increasing order.
        auto fetch = [&](int sx) {
            pieceLo = sx;
            pieceHi = std::min(srcWidth, sx + kPiece);
            rows.Pixels(pieceLo, pieceHi - pieceLo, piece.data());
        };
        auto pixel = [&](int sx) {
            if (sx >= pieceHi) fetch(sx);
            return piece[static_cast<size_t>(sx - pieceLo)];
        };
        for (int dx = 0; dx < visW; ++dx) {
            const int first = tx.first[dx], n = tx.count[dx];
            uint32_t p = pixel(first);
            uint64_t w = tx.firstWeight[dx];
            uint64_t r = w * (p >> 16 & 0xFF), g = w * (p >> 8 & 0xFF), b = w * (p & 0xFF);
            if (n >= 2) {
                // The cells between the two ends weigh the same: sum, then weigh.
                uint64_t mr = 0, mg = 0, mb = 0;
                int sx = first + 1;
                const int end = first + n - 1;
                while (sx < end) {
                    if (sx >= pieceHi) fetch(sx);
                    const int stop = std::min(end, pieceHi);
                    for (const uint32_t* q = &piece[static_cast<size_t>(sx - pieceLo)]; sx < stop;
                         ++sx, ++q) {
                        mr += *q >> 16 & 0xFF;
                        mg += *q >> 8 & 0xFF;
                        mb += *q & 0xFF;
                    }
                }
                r += mr * tx.full;
                g += mg * tx.full;
                b += mb * tx.full;
                p = pixel(end);
                w = tx.lastWeight[dx];
                r += w * (p >> 16 & 0xFF);
                g += w * (p >> 8 & 0xFF);
                b += w * (p & 0xFF);
            }
            out[3 * dx] = static_cast<uint32_t>((r * 256 + total / 2) / total);
            out[3 * dx + 1] = static_cast<uint32_t>((g * 256 + total / 2) / total);
            out[3 * dx + 2] = static_cast<uint32_t>((b * 256 + total / 2) / total);
        }
    };
    int nextStreamRow = 0;       // next row `rows` delivers
    bool lastDelivered = false;  // the row before nextStreamRow was read with pixels
    // Reads stream rows up to `upTo` (exclusive): those below `keepFrom` are
    // only skipped, the others pass the horizontal pass into the window.
    // A row the source calls equal to the one before shares its buffer, so
    // a run of equal rows costs one horizontal pass, and the vertical pass
    // weighs the run as one row.
    using RowBuffer = std::shared_ptr<std::vector<uint32_t>>;
    RowBuffer lastHorizontal;
    std::deque<RowBuffer> window;
    std::vector<RowBuffer> spare;  // rows left behind, for reuse
    int windowLo = 0;              // stream row of window.front()
    auto readUpTo = [&](int keepFrom, int upTo) {
        while (nextStreamRow < upTo) {
            if (nextStreamRow < keepFrom) {
                rows.NextRow(false);
                lastDelivered = false;
            } else {
                const bool same = rows.NextRow(true);
                RowBuffer row;
                if (same && lastDelivered) {
                    row = lastHorizontal;
                } else {
                    if (!spare.empty()) {
                        row = std::move(spare.back());
                        spare.pop_back();
                    } else {
                        row = std::make_shared<std::vector<uint32_t>>();
                    }
                    horizontal(*row);
                    lastHorizontal = row;
                }
                lastDelivered = true;
                if (window.empty()) windowLo = nextStreamRow;
                window.push_back(std::move(row));
            }
            ++nextStreamRow;
        }
    };

    cairo_surface_flush(bitmap);
    unsigned char* data = cairo_image_surface_get_data(bitmap);
    const int stride = cairo_image_surface_get_stride(bitmap);
    const uint64_t totalY = static_cast<uint64_t>(srcHeight) * 256;
    std::vector<uint32_t> line(visW);
    std::vector<const uint32_t*> tapRows;
    std::vector<uint32_t> tapWeights;
    for (int step = 0; step < visH; ++step) {
        const int dy = bottomUp ? visH - 1 - step : step;
        const int py = vis.top + dy;
        const int topRow = ty.first[dy];  // counted from the top
        const int count = ty.count[dy];
        // The same rows as stream rows [need, needEnd).
        const int need = bottomUp ? srcHeight - (topRow + count) : topRow;
        const int needEnd = need + count;
        while (!window.empty() && windowLo < need) {
            RowBuffer left = std::move(window.front());
            window.pop_front();
            if (left.use_count() == 1) spare.push_back(std::move(left));
            ++windowLo;
        }
        if (window.empty()) windowLo = std::max(need, nextStreamRow);
        readUpTo(need, needEnd);
        // The window's rows this destination row weighs, looked up once;
        // neighbours sharing a buffer are one row of their summed weight.
        tapRows.clear();
        tapWeights.clear();
        for (int k = 0; k < count; ++k) {
            const int sy = topRow + k;
            const int streamRow = bottomUp ? srcHeight - 1 - sy : sy;
            const uint32_t* rowData = window[streamRow - windowLo]->data();
            if (!tapRows.empty() && tapRows.back() == rowData) {
                tapWeights.back() += ty.weight(dy, k);
            } else {
                tapRows.push_back(rowData);
                tapWeights.push_back(ty.weight(dy, k));
            }
        }
        const int taps = static_cast<int>(tapRows.size());
        for (int dx = 0; dx < visW; ++dx) {
            uint64_t r = 0, g = 0, b = 0;
            for (int k = 0; k < taps; ++k) {
                const uint32_t* h = tapRows[k] + static_cast<size_t>(dx) * 3;
                const uint32_t w = tapWeights[k];
                r += uint64_t(w) * h[0];
                g += uint64_t(w) * h[1];
                b += uint64_t(w) * h[2];
            }
            line[dx] = static_cast<uint32_t>(((r + totalY / 2) / totalY) << 16 |
                                             ((g + totalY / 2) / totalY) << 8 |
                                             ((b + totalY / 2) / totalY));
        }
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(py) * stride);
        paint_line(pieces, py, vis.left, line.data(), row);
    }
    cairo_surface_mark_dirty(bitmap);
}

namespace {

// Set bits among the first `c` of a mask row, from a table of the set bits
// before every eighth byte.
uint64_t ones_before(const uint8_t* bits, const std::vector<uint64_t>& perBlock, size_t c) {
    const size_t byte = c >> 3;
    uint64_t n = perBlock[byte >> 3];
    for (size_t b = byte & ~size_t(7); b < byte; ++b)
        n += static_cast<uint64_t>(__builtin_popcount(bits[b]));
    if (c & 7) n += static_cast<uint64_t>(__builtin_popcount(bits[byte] >> (8 - (c & 7))));
    return n;
}

}  // namespace

void CBmpProc::DrawTurnedMask(int maskWidth, int maskHeight, CBmpMaskRowSource& rows,
                              bool rowsRightToLeft, bool columnsBottomUp, uint32_t colour, int x,
                              int y, int dstWidth, int dstHeight) {
    if (!valid || maskWidth <= 0 || maskHeight <= 0 || dstWidth <= 0 || dstHeight <= 0) return;
    std::vector<CBmpRect> pieces;
    const CBmpRect vis = VisibleArea(x, y, dstWidth, dstHeight, pieces);
    if (pieces.empty()) return;

    // Stored rows are the source's columns, stored columns its rows.
    const int srcW = maskHeight, srcH = maskWidth;
    const Taps tx = make_taps(srcW, dstWidth, vis.left - x, vis.right - x);
    const Taps ty = make_taps(srcH, dstHeight, vis.top - y, vis.bottom - y);
    const int visW = vis.right - vis.left, visH = vis.bottom - vis.top;
    // Painted weight of each visible pixel, column by column, in the filter's
    // units: 0 untouched, srcW * srcH painted all over.
    std::vector<uint64_t> painted(static_cast<size_t>(visW) * visH, 0);
    std::vector<uint64_t> rowWeight(static_cast<size_t>(visH));  // of the current stored row
    const size_t rowBytes = (static_cast<size_t>(maskWidth) + 7) / 8;
    std::vector<uint64_t> perBlock(rowBytes / 8 + 1);
    // Source columns some visible column covers.
    const int usedLo = tx.first.front(), usedHi = tx.first.back() + tx.count.back();

    for (int r = 0; r < maskHeight; ++r) {
        const uint8_t* bits = rows.NextMaskRow();
        if (!bits) break;  // the rest is clear
        const int sx = rowsRightToLeft ? maskHeight - 1 - r : r;
        if (sx < usedLo || sx >= usedHi) continue;
        uint64_t total = 0;
        for (size_t b = 0; b < rowBytes; ++b) {
            if ((b & 7) == 0) perBlock[b >> 3] = total;
            total += static_cast<uint64_t>(__builtin_popcount(bits[b]));
        }
        if ((rowBytes & 7) == 0) perBlock[rowBytes >> 3] = total;
        if (total == 0) continue;
        // Source rows [a, b) as stored columns.
        auto ones = [&](int a, int b) {
            const size_t c0 = static_cast<size_t>(columnsBottomUp ? maskWidth - b : a);
            const size_t c1 = static_cast<size_t>(columnsBottomUp ? maskWidth - a : b);
            return ones_before(bits, perBlock, c1) - ones_before(bits, perBlock, c0);
        };
        auto bit = [&](int sy) -> uint64_t {
            const int c = columnsBottomUp ? maskWidth - 1 - sy : sy;
            return (bits[c >> 3] >> (7 - (c & 7))) & 1;
        };
        for (int dy = 0; dy < visH; ++dy) {
            const int first = ty.first[dy], n = ty.count[dy];
            uint64_t w = ty.firstWeight[dy] * bit(first);
            if (n >= 2)
                w += ty.lastWeight[dy] * bit(first + n - 1) +
                     uint64_t(ty.full) * ones(first + 1, first + n - 1);
            rowWeight[dy] = w;
        }
        // The visible columns covering source column sx: the first whose
        // cells end after it, and on while they start at or before it.
        int lo = 0, hi = visW;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (tx.first[mid] + tx.count[mid] <= sx)
                lo = mid + 1;
            else
                hi = mid;
        }
        for (int dx = lo; dx < visW && tx.first[dx] <= sx; ++dx) {
            const uint64_t wx = tx.weight(dx, sx - tx.first[dx]);
            uint64_t* column = &painted[static_cast<size_t>(dx) * visH];
            for (int dy = 0; dy < visH; ++dy) column[dy] += wx * rowWeight[dy];
        }
    }

    cairo_surface_flush(bitmap);
    unsigned char* data = cairo_image_surface_get_data(bitmap);
    const int stride = cairo_image_surface_get_stride(bitmap);
    const uint64_t whole = uint64_t(srcW) * uint64_t(srcH);
    // Colour and white mixed by the painted share, rounded to the nearest level.
    auto mix = [whole](uint32_t level, uint64_t share) {
        const unsigned __int128 sum =
            (unsigned __int128)level * share + (unsigned __int128)255 * (whole - share) + whole / 2;
        return static_cast<uint32_t>(sum / whole);
    };
    std::vector<uint32_t> line(static_cast<size_t>(visW));
    // Neighbours mostly share a share (untouched, or painted all over): the
    // last mix is kept, so only a change of share costs the divisions.
    uint64_t lastShare = 0;
    uint32_t lastPixel = 0xFFFFFFu;  // nothing painted: white
    for (int dy = 0; dy < visH; ++dy) {
        for (int dx = 0; dx < visW; ++dx) {
            const uint64_t share = painted[static_cast<size_t>(dx) * visH + dy];
            if (share != lastShare) {
                lastShare = share;
                lastPixel = share == 0 ? 0xFFFFFFu
                                       : mix(colour >> 16 & 0xFF, share) << 16 |
                                             mix(colour >> 8 & 0xFF, share) << 8 |
                                             mix(colour & 0xFF, share);
            }
            line[dx] = lastPixel;
        }
        const int py = vis.top + dy;
        paint_line(pieces, py, vis.left, line.data(),
                   reinterpret_cast<uint32_t*>(data + static_cast<size_t>(py) * stride));
    }
    cairo_surface_mark_dirty(bitmap);
}

// ---- text ----------------------------------------------------------------

void CBmpProc::DrawString(int x, int y, const uint16_t* text, int length, const char* faceName,
                          int fontWidth, int fontHeight, bool bold, bool italic, uint32_t fillColor,
                          uint32_t strokeColor, int renderMode, double angle, bool vertical) {
    if (!faceName || !text || length < 1) return;
    // Angles come from atan2, but keep the integer conversion defined for
    // anything a caller may pass.
    if (!std::isfinite(angle))
        angle = 0;
    else if (std::fabs(angle) > 1e6)
        angle = std::fmod(angle, 360.0);
    const int deg = static_cast<int>(std::trunc(angle + 0.5));

    canvas_text_request req;
    req.width = std::abs(fontWidth - fontHeight) > 3 ? fontWidth / 2 : 0;
    req.height = fontHeight;
    req.bold = bold;
    req.italic = italic;
    req.charSet = charSet & 0xFF;
    std::string face(faceName, strnlen(faceName, 31));
    std::string mapped;
    if (canvas_map_face(face, mapped)) face = mapped;

    if (vertical) {
        if (!face.empty() && face[0] == '@') face.erase(0, 1);
        const uint16_t c = text[0];
        if ((c >= 0x3001 && c <= 0x300F) || c == 0x30FC || c >= 0xFF00) {
            const double r = deg * 0.017453292519444445;
            x = static_cast<int>(std::trunc(x - std::sin(r) * fontWidth));
            y = static_cast<int>(std::trunc(y - std::cos(r) * fontHeight));
            int q = deg % 360;
            if (q < 0) q += 360;
            if (q <= 45 || q > 315) {
                x += fontHeight / 8;
                y += fontWidth / 8;
            } else if (q <= 135) {
                x += fontHeight / 8;
                y -= fontWidth / 8;
            } else {
                x -= fontHeight / 8;
                y += fontWidth / 8;
            }
            face = std::string("@") + face;
        }
    }
    const int escapement = face.size() >= 2 && face[0] == '@' ? 2700 : 0;
    int rotation = static_cast<int>(std::trunc(deg * 10.0 + escapement + 0.5));
    if (rotation < 0)
        rotation += 3600;
    else if (rotation >= 3600)
        rotation -= 3600;
    req.face = face;
    req.rotation = rotation;

    if (renderMode < 0 || renderMode == 3 || renderMode >= 7 || !valid) return;
    const Drawing drawing(*this);
    cairo_t* cr = drawing.cr;
    {
        // Generous reach: every glyph fits in a few em squares from the
        // origin along the run, whichever way it turns.
        const int64_t em =
            std::max(std::abs(int64_t(fontWidth)), std::abs(int64_t(fontHeight))) + 1;
        const int64_t pad =
            std::min<int64_t>(em * 4 * (int64_t(length) + 2), int64_t(kCoordLimit) * 4);
        auto lim = [](int64_t v) {
            return static_cast<int>(std::clamp<int64_t>(v, -kCoordLimit * 4, kCoordLimit * 4));
        };
        ApplyClip(cr, {lim(x - pad), lim(y - pad), lim(x + pad), lim(y + pad)});
    }
    canvas_draw_text(cr, req, x, y, text, length, fillColor, strokeColor, renderMode);
}

// ---- saving --------------------------------------------------------------

bmp_info_header* CBmpProc::ConvertFormat(int bitCount) const {
    TK_ASSERT(format && format->biSize == 40);
    if (bitCount == 0) {
        const size_t size = 40 + color_table_size(*format);
        auto* copy = static_cast<bmp_info_header*>(std::malloc(size));
        if (copy) std::memcpy(copy, format, size);
        return copy;
    }
    return make_format(format->biWidth, format->biHeight, bitCount);
}

int CBmpProc::WriteJpeg(FILE* file) {
    if (!valid) {
        tk_trace(2, "CBmpProc is not valid");
        return 0;
    }
    TK_ASSERT(format && format->biSize == 40);
    // The store always holds full RGB, so whatever depth the record names
    // the picture is written from the true pixels, straight from the store's
    // rows.
    cairo_surface_flush(bitmap);
    report_jpeg_outcome(encode_xrgb_jpeg(Width(), Height(), cairo_image_surface_get_data(bitmap),
                                         cairo_image_surface_get_stride(bitmap), file));
    return 1;
}

cairo_surface_t* CBmpProc::SaveDeferred(FILE* file, int bitCount) {
    tk_trace(1, "CBmpProc::SaveDeferred(%d)", bitCount);
    if (!valid) return nullptr;
    TK_ASSERT(format && format->biSize == 40);
    if (!file) return nullptr;
    if (bitCount != 0) {
        IsValidDibFormat(bitCount);
        bmp_info_header* converted = ConvertFormat(bitCount);
        if (!converted) return nullptr;
        std::free(format);
        format = converted;
    }
    cairo_surface_flush(bitmap);
    return cairo_surface_reference(bitmap);
}

int CBmpProc::SaveBaseSpecifyFormat(FILE* file, int bitCount) {
    tk_trace(1, "CBmpProc::SaveBaseSpecifyFormat(%d)", bitCount);
    if (!valid) return 0;
    TK_ASSERT(format);
    IsValidDibFormat(bitCount);
    bmp_info_header* converted = ConvertFormat(bitCount);
    if (!converted) return 0;
    bmp_info_header* own = format;
    format = converted;
    int result = 0;
    try {
        result = WriteJpeg(file);
    } catch (...) {
        format = own;
        std::free(converted);
        throw;
    }
    format = own;
    std::free(converted);
    return result;
}

int CBmpProc::Save(FILE* file, int bitCount) {
    tk_trace(1, "CBmpProc::Save(%d)", bitCount);
    if (!valid) return 0;
    TK_ASSERT(format && format->biSize == 40);
    if (!file) return 0;
    if (bitCount == 0) return WriteJpeg(file);
    IsValidDibFormat(bitCount);
    const int result = SaveBaseSpecifyFormat(file, bitCount);
    if (!result) return 0;
    bmp_info_header* converted = ConvertFormat(bitCount);
    if (!converted) return 0;
    std::free(format);
    format = converted;
    return result;
}
