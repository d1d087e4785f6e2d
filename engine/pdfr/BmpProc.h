// CBmpProc: the engine's raster canvas, and CBmpRegion, the pixel area that
// limits its painting.
//
// Units: device pixels of the 100-dpi page, origin at the top-left corner of
// the page picture, x to the right, y downwards. Every coordinate is a whole
// pixel. Colours are 0x00BBGGRR (red in the low byte).
//
// Pixel conventions:
//  - rectangles are left/top inclusive, right/bottom exclusive;
//  - polygon vertices lie on pixel corners: a pixel belongs to a polygon
//    area when its centre (x + 0.5, y + 0.5) is inside under the fill rule;
//  - line end points are pixel centres; a segment covers the pixels whose
//    centre lies in its flat-capped stroke.
//
// Throws: only tk_mail_assertion, for broken invariants (a bad depth, a bad
// format record). Drawing on an empty canvas paints nothing and never throws.
// Not thread-safe: the engine has one canvas, `pageCanvas`, used by the
// conversion thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_region cairo_region_t;
typedef struct _cairo cairo_t;

// Fill rules of polygon areas.
constexpr int ALTERNATE = 1;  // even-odd
constexpr int WINDING = 2;    // non-zero winding

// The largest picture side the canvas can hold, in pixels (cairo's limit).
constexpr int kCanvasMaxSide = 32767;

// Line styles of CBmpProc::DrawLines.
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;

struct CBmpPoint {
    int x;
    int y;
};
// The drawing device's and the underline detector's name for it.
using XPoint = CBmpPoint;

struct CBmpRect {
    int left;
    int top;
    int right;
    int bottom;
    bool operator==(const CBmpRect&) const = default;
};

// An exact pixel area: a set of whole pixels, built from rectangles and
// polygons and combined by union and intersection. A value type; copies are
// independent. Never throws (except std::bad_alloc).
class CBmpRegion {
public:
    CBmpRegion();  // the empty area
    CBmpRegion(const CBmpRegion& other);
    CBmpRegion(CBmpRegion&& other) noexcept;
    CBmpRegion& operator=(const CBmpRegion& other);
    CBmpRegion& operator=(CBmpRegion&& other) noexcept;
    ~CBmpRegion();

    // Pixels left <= x < right, top <= y < bottom (empty when inverted).
    static CBmpRegion FromRect(int left, int top, int right, int bottom);
    // The area of one closed polygon (the last point joins the first) under
    // `fillRule` (ALTERNATE or WINDING). Fewer than 3 points: empty.
    static CBmpRegion FromPolygon(const CBmpPoint* points, int count, int fillRule);
    // Several closed rings taken together under one fill rule (holes work
    // across rings): ring i has counts[i] points, the rings follow each other
    // in `points`.
    static CBmpRegion FromPolyPolygon(const CBmpPoint* points, const int* counts, int ringCount,
                                      int fillRule);

    void Union(const CBmpRegion& other);
    void Intersect(const CBmpRegion& other);
    void IntersectRect(int left, int top, int right, int bottom);

    bool IsEmpty() const;
    bool Contains(int x, int y) const;
    CBmpRect Bounds() const;  // (0,0,0,0) when empty
    bool operator==(const CBmpRegion& other) const;

    // The area as non-overlapping rectangles, in y-then-x order.
    int RectCount() const;
    CBmpRect RectAt(int index) const;

    cairo_region_t* native() const { return region_; }

private:
    explicit CBmpRegion(cairo_region_t* adopted);
    cairo_region_t* region_;
};

// Rows of a picture for CBmpProc::DrawImageRows, handed over one at a time
// in the order they are stored.
class CBmpRowSource {
public:
    virtual ~CBmpRowSource() = default;
    // Moves to the next source row; `wanted` is false when the row does not
    // show and need only be passed over. Returns true when the row is known
    // to equal the one before it (the caller may then reuse its work).
    virtual bool NextRow(bool wanted) = 0;
    // Pixels [from, from + count) of the current (wanted) row as 0x00RRGGBB,
    // left to right as on the page. Asked for in increasing, non-overlapping
    // pieces, each at most once per row.
    virtual void Pixels(int from, int count, uint32_t* out) = 0;
};

// Rows of a one-colour mask for CBmpProc::DrawTurnedMask, in the order they
// are stored.
class CBmpMaskRowSource {
public:
    virtual ~CBmpMaskRowSource() = default;
    // The next stored row as bits, most significant first, a set bit
    // painting; (width + 7) / 8 bytes, valid until the next call. Null once
    // the data has ended: every row after it is clear and none is asked for.
    virtual const uint8_t* NextMaskRow() = 0;
};

// The format record: the 40-byte BMP information header; the colour table
// (if any) follows it in the same block.
#pragma pack(push, 1)
struct bmp_info_header {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
#pragma pack(pop)
static_assert(sizeof(bmp_info_header) == 40, "BMP information header is 40 bytes");

class CBmpProc {
public:
    CBmpProc();
    ~CBmpProc();
    CBmpProc(const CBmpProc&) = delete;
    CBmpProc& operator=(const CBmpProc&) = delete;

    // Makes a width x height store and its format record of `bitCount` bits
    // (1, 4, 8, 16, 24 or 32; anything else throws tk_mail_assertion). The
    // pixels are 8 bits per channel RGB whatever the record says. `bits`, when
    // given, are the initial pixels in the record's layout (24 or 32 bits,
    // bottom row first, rows padded to 4 bytes). Returns 1, or 0 for a zero
    // or negative size or when the store cannot be made (canvas unchanged).
    // Call it on an empty canvas only (Clear first).
    int Create(int width, int height, int bitCount, const void* bits = nullptr);
    // Create without initial pixels on the store KeepSpare was handed, when it
    // is width x height: its pixels are left as the last page drew them, so
    // the caller fills them. Returns 0, and changes nothing, when there is no
    // such spare. A page after a page of the same size thus needs no new
    // memory (fresh pages of pixels cost the system a fault each).
    int Reuse(int width, int height, int bitCount);
    // Takes the reference to `pixels` (a picture store the canvas made, done
    // with by everyone else; null is allowed) and keeps it for Reuse,
    // releasing the spare it kept before.
    void KeepSpare(cairo_surface_t* pixels);
    // Releases the store and the record; clipRegion, charSet and the spare
    // are kept.
    void Clear();

    // (0, 0, width, height); (0, 0, 0, 0) on an empty canvas.
    CBmpRect GetBounds() const;
    // Fills `rect` (default: the bounds) with `color`, ignoring clipRegion.
    // Returns 1, or 0 on an empty canvas.
    int FillRect(uint32_t color, const CBmpRect* rect = nullptr);

    // One segment from (x0, y0) to (x1, y1), `width` pixels wide (below 1
    // counts as 1), flat caps, mitred joins; style PS_SOLID or PS_DASH.
    void DrawLines(int x0, int y0, int x1, int y1, int width, uint32_t color, int style);
    // Solid fill of the polygon's area under `fillRule` (ALTERNATE/WINDING),
    // no outline; `width` only shows in the trace.
    void FillPolygon(const CBmpPoint* points, int count, int fillRule, int width, uint32_t color);
    // A text run with its baseline origin at (x, y). `text` holds `length`
    // UTF-16 code units; fontWidth/fontHeight in pixels; angle in degrees,
    // counter-clockwise as seen on the page; renderMode 0..7 as in PDF.
    void DrawString(int x, int y, const uint16_t* text, int length, const char* faceName,
                    int fontWidth, int fontHeight, bool bold, bool italic, uint32_t fillColor,
                    uint32_t strokeColor, int renderMode, double angle, bool vertical);
    // Resamples the source (srcWidth x srcHeight pixels of `bitCount` bits,
    // bottom row first, rows padded to 4 bytes; 32-bit pixels are B, G, R, x;
    // 24-bit B, G, R; 1-bit: 0 is white, 1 is maskColor; 8-bit grey levels)
    // into dstWidth x dstHeight pixels at (x, y) with an averaging filter.
    // Resampled pixels of exactly 0xFFFFFF leave the page unchanged.
    // Returns 0 when `bits` is null, non-zero otherwise.
    int DrawImage(int bitCount, uint32_t maskColor, int srcWidth, int srcHeight, const void* bits,
                  int x, int y, int dstWidth, int dstHeight);

    // The same resampling with the source handed over row by row, so that
    // a picture costs a few rows of the visible width whatever its declared
    // size: rows arrive top row first, or bottom row first when `bottomUp`;
    // only as many are asked for as the visible part needs (those above or
    // below it are passed over, those after the last needed one never
    // asked for).
    void DrawImageRows(int srcWidth, int srcHeight, CBmpRowSource& rows, bool bottomUp, int x,
                       int y, int dstWidth, int dstHeight);

    // A one-colour mask of maskWidth x maskHeight bits given a quarter turn:
    // stored row r becomes destination column r (counted from the right when
    // `rowsRightToLeft`), stored column c destination row c (counted from the
    // bottom when `columnsBottomUp`), resampled with the same averaging
    // filter into dstWidth x dstHeight pixels at (x, y). Set bits paint
    // `colour` (0x00RRGGBB), clear ones nothing. Each stored row is read once
    // and folded into the visible rectangle straight away, so the cost is
    // the rows the data holds times the visible height, and the memory the
    // visible rectangle plus one row, whatever size the mask declares.
    // The result is rounded once, where DrawImageRows rounds each pass: the
    // two may differ by one level.
    void DrawTurnedMask(int maskWidth, int maskHeight, CBmpMaskRowSource& rows,
                        bool rowsRightToLeft, bool columnsBottomUp, uint32_t colour, int x, int y,
                        int dstWidth, int dstHeight);

    // Writes the picture as a JPEG to `file` (open for binary writing).
    // bitCount 0 keeps the record's depth; any other valid depth replaces the
    // record by one of that depth first. The JPEG always carries the full
    // RGB pixels. Returns non-zero on success, 0 on an empty canvas or a null
    // file. libjpeg failures (such as a write error) end the process with
    // status 1 after a message on standard error.
    int Save(FILE* file, int bitCount);
    // Save without the writing: the same checks and record change, then a
    // new reference to the store (a cairo RGB24 image surface) for the caller
    // to write from, e.g. through jpeg_page_encoder; null where Save would
    // return 0. The canvas must get a new store (Clear, Create) before it
    // draws again.
    cairo_surface_t* SaveDeferred(FILE* file, int bitCount);

    // 1 for 1, 4, 8, 16, 24, 32; throws tk_mail_assertion otherwise.
    static int IsValidDibFormat(int bitCount);

    // Read-only views, mainly for tests and the underline detector.
    bool IsValid() const { return valid != 0; }
    int Width() const;
    int Height() const;
    // The pixel's colour (0x00BBGGRR); 0xFFFFFFFF outside the canvas.
    uint32_t GetPixel(int x, int y) const;
    const bmp_info_header* GetFormat() const { return format; }

    // Set by callers just before a drawing call and reset to nullptr just
    // after; not owned. While set, drawing paints only inside it.
    const CBmpRegion* clipRegion = nullptr;
    // Character set of the fonts DrawString makes (low 8 bits used).
    int32_t charSet = 0;

private:
    int ClearAndSetData(cairo_surface_t* store, bmp_info_header* record, int how);
    int SaveBaseSpecifyFormat(FILE* file, int bitCount);
    bmp_info_header* ConvertFormat(int bitCount) const;
    int WriteJpeg(FILE* file);
    void ApplyClip(cairo_t* cr, const CBmpRect& reach) const;
    // The part of the rectangle at (x, y) that can show (on the canvas,
    // inside clipRegion) as rectangles in y-then-x order, none when nothing
    // shows; returns their bounds.
    CBmpRect VisibleArea(int x, int y, int width, int height, std::vector<CBmpRect>& pieces) const;
    // One cairo context per store, made at the first drawing call. Each call
    // draws inside a Drawing, which saves the context's state and restores
    // it (also when the call throws), so every call starts from the state of
    // a new context.
    class Drawing {
    public:
        explicit Drawing(CBmpProc& canvas);
        ~Drawing();
        Drawing(const Drawing&) = delete;
        Drawing& operator=(const Drawing&) = delete;
        cairo_t* const cr;
    };
    void DropContext();

    cairo_surface_t* bitmap = nullptr;
    cairo_t* context = nullptr;        // on `bitmap`; see Drawing
    cairo_surface_t* spare = nullptr;  // see KeepSpare
    int32_t valid = 0;
    int32_t origin = 0;
    bmp_info_header* format = nullptr;  // owned block: header + colour table
};

// The engine's one canvas: the picture of the page being converted.
extern CBmpProc pageCanvas;
