#include "pdfr/canvas_text.h"

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include "fonts/pdf_width_getter.h"
#include "fonts/screen_font.h"
#include "tk/tk_utf8.h"

namespace {

// UTF-16 code units to code points; unpaired surrogates become U+FFFD and
// a NUL a space (it would end cairo's text early).
std::vector<uint32_t> code_points(const uint16_t* text, int length) {
    std::vector<uint32_t> out;
    out.reserve(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        } else if (c == 0) {
            c = 0x20;
        }
        out.push_back(c);
    }
    return out;
}

// The family of an installed font that has `cp`, or "" when none has it.
// A screen links such fallback faces to every font, so characters the
// chosen face lacks (typically CJK in a Latin face) still show.
const std::string& fallback_family(uint32_t cp) {
    static std::map<uint32_t, std::string> cache;
    auto it = cache.find(cp);
    if (it != cache.end()) return it->second;
    std::string family;
    FcPattern* pat = FcPatternCreate();
    FcCharSet* cs = FcCharSetCreate();
    FcCharSetAddChar(cs, cp);
    FcPatternAddCharSet(pat, FC_CHARSET, cs);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    if (FcPattern* match = FcFontMatch(nullptr, pat, &result)) {
        FcCharSet* has = nullptr;
        FcChar8* name = nullptr;
        if (FcPatternGetCharSet(match, FC_CHARSET, 0, &has) == FcResultMatch &&
            FcCharSetHasChar(has, cp) &&
            FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch)
            family = reinterpret_cast<const char*>(name);
        FcPatternDestroy(match);
    }
    FcCharSetDestroy(cs);
    FcPatternDestroy(pat);
    return cache.emplace(cp, family).first->second;
}

// A horizontal hatch: one line every 8 pixels, gaps transparent, anchored to
// the canvas origin.
cairo_pattern_t* hatch_pattern(uint32_t color) {
    cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    cairo_t* t = cairo_create(tile);
    canvas_set_source(t, color);
    cairo_rectangle(t, 0, 3, 8, 1);
    cairo_fill(t);
    cairo_destroy(t);
    cairo_pattern_t* p = cairo_pattern_create_for_surface(tile);
    cairo_surface_destroy(tile);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
    return p;
}

// Whether a character stands upright in a vertical-writing ("@") face.
// Such faces hold ideographs, kana and full-width forms turned a quarter
// counter-clockwise, so that on the turned baseline they read upright;
// brackets, dashes, the long vowel mark and every half-width character stay
// on their side, which is how they look in a column.
bool stands_upright(uint32_t c) {
    switch (c) {
    case 0x30FC:
    case 0xFF08:
    case 0xFF09:
    case 0xFF0D:
    case 0xFF1C:
    case 0xFF1D:
    case 0xFF1E:
    case 0xFF3B:
    case 0xFF3D:
    case 0xFF3F:
    case 0xFF5B:
    case 0xFF5C:
    case 0xFF5D:
    case 0xFF5E:
    case 0xFF5F:
    case 0xFF60:
    case 0xFFE3:
        return false;
    default:
        break;
    }
    if ((c >= 0x3008 && c <= 0x3011) || (c >= 0x3014 && c <= 0x301F)) return false;
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF01 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || c >= 0x20000;
}

const screen_font* find_font(const canvas_text_request& req) {
    const int weight = req.bold ? 700 : 0;
    if (const screen_font* f = screen_font_get(req.face, req.height, weight, req.italic)) return f;
    const std::string fallback = font_default_face();
    if (fallback.empty()) return nullptr;
    return screen_font_get(fallback, req.height, weight, req.italic);
}

}  // namespace

void canvas_set_source(cairo_t* cr, uint32_t color) {
    cairo_set_source_rgb(cr, (color & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0,
                         ((color >> 16) & 0xFF) / 255.0);
}

bool canvas_map_face(const std::string& face, std::string& out) {
    char buf[64] = {0};
    if (!font_name_lookup(face.c_str(), buf)) return false;
    out.assign(buf, strnlen(buf, 31));
    return true;
}

void canvas_draw_text(cairo_t* cr, const canvas_text_request& req, int x, int y,
                      const uint16_t* text, int length, uint32_t fillColor, uint32_t strokeColor,
                      int renderMode) {
    // A zero height would give the screen's default font, which has nothing
    // to do with the (sub-pixel) text asked for.
    if (req.height == 0) return;
    const screen_font* font = find_font(req);
    if (!font || !font->cairo_face()) return;
    const double em = font->pixel_size();
    double sx = em;
    const int avg = font->metrics().avg_char_width;
    if (req.width > 0 && avg > 0) sx = em * req.width / avg;

    // Runs of characters that one font draws: the chosen face, or for a
    // character it lacks, a face that has it.
    struct Segment {
        const screen_font* font;
        std::string utf8;
        bool upright;  // one character, turned upright in its cell
    };
    const bool columnFace = !req.face.empty() && req.face[0] == '@';
    std::vector<Segment> segments;
    const int weight = req.bold ? 700 : 0;
    for (uint32_t cp : code_points(text, length)) {
        const screen_font* f = font;
        if (cp > 0x20 && font->glyph_index(cp) == 0) {
            const std::string& family = fallback_family(cp);
            if (!family.empty())
                if (const screen_font* alt =
                        screen_font_get(family, req.height, weight, req.italic))
                    if (alt->cairo_face() && alt->glyph_index(cp) != 0) f = alt;
        }
        const bool upright = columnFace && stands_upright(cp);
        if (upright || segments.empty() || segments.back().font != f || segments.back().upright)
            segments.push_back({f, {}, upright});
        tk_append_utf8(segments.back().utf8, cp);
    }
    const double squeeze = sx / em;  // the requested width applies to every run
    auto select = [&](const screen_font* f) {
        cairo_set_font_face(cr, f->cairo_face());
        cairo_matrix_t fm;
        cairo_matrix_init_scale(&fm, f->pixel_size() * squeeze, f->pixel_size());
        cairo_set_font_matrix(cr, &fm);
    };
    // Shows or outlines one run at the current point and moves past it.
    auto emit = [&](const Segment& seg, bool outline) {
        select(seg.font);
        auto put = [&] {
            if (outline)
                cairo_text_path(cr, seg.utf8.c_str());
            else
                cairo_show_text(cr, seg.utf8.c_str());
        };
        if (!seg.upright) {
            put();
            return;
        }
        double px = 0, py = 0;
        cairo_get_current_point(cr, &px, &py);
        cairo_text_extents_t te;
        cairo_text_extents(cr, seg.utf8.c_str(), &te);
        cairo_font_extents_t fe;
        cairo_font_extents(cr, &fe);
        // Turn the glyph a quarter back about the middle of its cell.
        const double cx = te.x_advance / 2, cy = (fe.descent - fe.ascent) / 2;
        cairo_save(cr);
        cairo_translate(cr, px + cx, py + cy);
        cairo_rotate(cr, -M_PI / 2);
        cairo_move_to(cr, -cx, -cy);
        put();
        cairo_restore(cr);
        cairo_move_to(cr, px + te.x_advance, py);
    };

    cairo_font_options_t* opts = cairo_font_options_create();
    cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_SLIGHT);
    cairo_set_font_options(cr, opts);
    cairo_font_options_destroy(opts);

    cairo_translate(cr, x, y);
    if (req.rotation != 0) cairo_rotate(cr, -req.rotation * M_PI / 1800.0);
    cairo_move_to(cr, 0, 0);

    if (renderMode == 0) {
        canvas_set_source(cr, fillColor);
        for (const Segment& seg : segments) emit(seg, false);
        return;
    }
    for (const Segment& seg : segments) emit(seg, true);
    // Fill and stroke in device space so the pen is whole pixels and the
    // hatch stays on the canvas grid whatever the rotation.
    cairo_identity_matrix(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);  // GDI paths are aliased
    cairo_pattern_t* interior = nullptr;
    uint32_t pen = strokeColor;
    double penWidth = 1;
    switch (renderMode) {
    case 1:
        interior = cairo_pattern_create_rgb(1, 1, 1);
        break;
    case 2:
        interior =
            cairo_pattern_create_rgb((fillColor & 0xFF) / 255.0, ((fillColor >> 8) & 0xFF) / 255.0,
                                     ((fillColor >> 16) & 0xFF) / 255.0);
        penWidth = 2;
        break;
    case 4:
        interior = hatch_pattern(fillColor);
        pen = fillColor;
        break;
    case 5:
        interior = hatch_pattern(0xFFFFFF);
        break;
    case 6:
        interior = hatch_pattern(fillColor);
        break;
    default:
        cairo_new_path(cr);
        return;
    }
    cairo_set_source(cr, interior);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(interior);
    canvas_set_source(cr, pen);
    cairo_set_line_width(cr, penWidth);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_stroke(cr);
}
