#include "fonts/web_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H

#include <brotli/encode.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <new>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <utility>

namespace {

// ---- Big-endian byte writing ----------------------------------------------

struct bytes_out {
    std::string b;
    void u8(unsigned v) { b.push_back(static_cast<char>(v & 0xFF)); }
    void u16(unsigned v) {
        u8(v >> 8);
        u8(v);
    }
    void s16(int v) { u16(static_cast<unsigned>(static_cast<uint16_t>(static_cast<int16_t>(v)))); }
    void u32(uint32_t v) {
        u16(v >> 16);
        u16(v & 0xFFFF);
    }
    void tag(const char* t) { b.append(t, 4); }
    void put(const std::string& s) { b += s; }
    void zeros(size_t n) { b.append(n, '\0'); }
};

int16_t clamp16(double v) {
    return static_cast<int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
}
uint16_t clampu16(double v) {
    return static_cast<uint16_t>(std::clamp(std::lround(v), 0L, 65535L));
}

// ---- Outlines -------------------------------------------------------------

// Coordinates are kept in thirds of a font unit, absolute: the cubic that
// draws a quadratic curve has its control points at thirds, so every point
// of every kind of outline is a whole number of thirds.
using thirds = int64_t;

struct path_op {
    enum kind_t : uint8_t { move, line, curve } kind;
    thirds p[6];  // move/line: p[0..1]; curve: three points
};

struct glyph_outline {
    std::vector<path_op> ops;
    FT_BBox bbox{0, 0, 0, 0};  // output units (see font_facts::scale)
    bool empty = true;
    bool quadratic = false;  // has control points at thirds
};

struct decompose_state {
    glyph_outline* out;
    thirds cx = 0, cy = 0;
};

thirds to_thirds(FT_Pos v) { return static_cast<thirds>(v) * 3; }

// A move or a line to `to`, which becomes the current point.
int to_point(path_op::kind_t kind, const FT_Vector* to, void* user) {
    auto* s = static_cast<decompose_state*>(user);
    s->cx = to_thirds(to->x);
    s->cy = to_thirds(to->y);
    s->out->ops.push_back({kind, {s->cx, s->cy, 0, 0, 0, 0}});
    return 0;
}

int on_move(const FT_Vector* to, void* user) { return to_point(path_op::move, to, user); }
int on_line(const FT_Vector* to, void* user) { return to_point(path_op::line, to, user); }

// The cubic that draws a quadratic curve: its control points lie two thirds
// of the way from each end to the quadratic's control point, (P + 2Q) / 3,
// which in thirds is P + 2Q in units: exact.
int on_conic(const FT_Vector* c, const FT_Vector* to, void* user) {
    auto* s = static_cast<decompose_state*>(user);
    const thirds qx = static_cast<thirds>(c->x), qy = static_cast<thirds>(c->y);
    const thirds ex = to_thirds(to->x), ey = to_thirds(to->y);
    s->out->ops.push_back(
        {path_op::curve,
         {s->cx / 3 + 2 * qx, s->cy / 3 + 2 * qy, ex / 3 + 2 * qx, ey / 3 + 2 * qy, ex, ey}});
    s->out->quadratic = true;
    s->cx = ex;
    s->cy = ey;
    return 0;
}

int on_cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* s = static_cast<decompose_state*>(user);
    s->cx = to_thirds(to->x);
    s->cy = to_thirds(to->y);
    s->out->ops.push_back(
        {path_op::curve,
         {to_thirds(c1->x), to_thirds(c1->y), to_thirds(c2->x), to_thirds(c2->y), s->cx, s->cy}});
    return 0;
}

// Font coordinates beyond this cannot be written as charstring numbers
// (16.16 fixed, deltas included); no real program comes near it.
constexpr FT_Pos max_coordinate = 16000;

// ---- Type 2 charstrings and CFF DICT numbers ------------------------------

void cs_int(bytes_out& o, long v) {
    if (v >= -107 && v <= 107) {
        o.u8(static_cast<unsigned>(v + 139));
    } else if (v >= 108 && v <= 1131) {
        v -= 108;
        o.u8(static_cast<unsigned>(247 + (v >> 8)));
        o.u8(static_cast<unsigned>(v & 0xFF));
    } else if (v >= -1131 && v <= -108) {
        v = -v - 108;
        o.u8(static_cast<unsigned>(251 + (v >> 8)));
        o.u8(static_cast<unsigned>(v & 0xFF));
    } else {
        o.u8(28);
        o.s16(static_cast<int>(v));
    }
}

// A charstring number: whole numbers as integers, others as 16.16 fixed.
void cs_fixed(bytes_out& o, int64_t v16) {
    if (v16 % 65536 == 0) {
        cs_int(o, static_cast<long>(v16 / 65536));
    } else {
        o.u8(255);
        o.u32(static_cast<uint32_t>(static_cast<int32_t>(v16)));
    }
}

// `scale` 3: the font's units are thirds of the program's, every point is a
// whole number. `scale` 1: points at thirds become 16.16 fixed numbers;
// deltas are taken between rounded absolute positions, so they never drift.
std::string charstring(const glyph_outline& g, long width, int scale) {
    bytes_out o;
    bool width_written = false;
    const auto lead = [&] {
        if (!width_written && width != 0) cs_int(o, width);
        width_written = true;
    };
    const auto out_value = [&](thirds t) -> int64_t {
        if (scale == 3) return t * 65536;
        const int64_t twice = t * 2 * 65536 / 3;  // round half away from zero
        return (twice + (twice >= 0 ? 1 : -1)) / 2;
    };
    int64_t x = 0, y = 0;
    for (const path_op& op : g.ops) {
        const int points = op.kind == path_op::curve ? 3 : 1;
        if (op.kind == path_op::move) lead();
        for (int i = 0; i < points; ++i) {
            const int64_t px = out_value(op.p[2 * i]), py = out_value(op.p[2 * i + 1]);
            cs_fixed(o, px - x);
            cs_fixed(o, py - y);
            x = px;
            y = py;
        }
        o.u8(op.kind == path_op::move ? 21 : op.kind == path_op::line ? 5 : 8);
    }
    lead();
    o.u8(14);  // endchar
    return o.b;
}

void dict_int(bytes_out& o, long v) {
    if (v >= -1131 && v <= 1131) {
        cs_int(o, v);
    } else if (v >= -32768 && v <= 32767) {
        o.u8(28);
        o.s16(static_cast<int>(v));
    } else {
        o.u8(29);
        o.u32(static_cast<uint32_t>(static_cast<int32_t>(v)));
    }
}

// A fixed-size integer, for offsets written before they are known.
void dict_int5(bytes_out& o, long v) {
    o.u8(29);
    o.u32(static_cast<uint32_t>(static_cast<int32_t>(v)));
}

void dict_real(bytes_out& o, double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.10g", v);
    std::vector<unsigned> nibbles;
    for (const char* p = text; *p; ++p) {
        if (*p >= '0' && *p <= '9') {
            nibbles.push_back(static_cast<unsigned>(*p - '0'));
        } else if (*p == '.') {
            nibbles.push_back(0xA);
        } else if (*p == '-') {
            nibbles.push_back(0xE);
        } else if (*p == 'e' || *p == 'E') {
            if (p[1] == '-') {
                nibbles.push_back(0xC);
                ++p;
            } else {
                nibbles.push_back(0xB);
                if (p[1] == '+') ++p;
            }
        }
    }
    nibbles.push_back(0xF);
    if (nibbles.size() % 2) nibbles.push_back(0xF);
    o.u8(30);
    for (size_t i = 0; i < nibbles.size(); i += 2) o.u8((nibbles[i] << 4) | nibbles[i + 1]);
}

std::string cff_index(const std::vector<std::string>& items) {
    bytes_out o;
    o.u16(static_cast<unsigned>(items.size()));
    if (items.empty()) return o.b;
    size_t total = 1;
    for (const auto& s : items) total += s.size();
    const unsigned off_size = total < 0x100 ? 1 : total < 0x10000 ? 2 : total < 0x1000000 ? 3 : 4;
    o.u8(off_size);
    size_t off = 1;
    const auto put_off = [&](size_t v) {
        for (unsigned i = off_size; i-- > 0;) o.u8(static_cast<unsigned>(v >> (8 * i)));
    };
    put_off(off);
    for (const auto& s : items) {
        off += s.size();
        put_off(off);
    }
    for (const auto& s : items) o.put(s);
    return o.b;
}

// ---- One face ---------------------------------------------------------------

struct face_glyph {
    size_t outline;  // index into the loaded outlines
    long advance;    // font units
};

struct face_plan {
    std::vector<face_glyph> glyphs;                          // output glyph i + 1 (0 is .notdef)
    std::map<char32_t, uint16_t> cmap;                       // code point -> output glyph
    std::map<std::pair<size_t, long>, uint16_t> by_outline;  // same glyph, same advance: shared
    // Glyphs shown for a text of several code points: the components' glyphs
    // (through the cmap) -> the ligature glyph.
    std::map<std::vector<uint16_t>, uint16_t> ligatures;
};

struct font_facts {
    unsigned upem = 1000;  // of the written font
    int scale = 1;         // written units per program unit
    int ascent = 0;        // font units, positive
    int descent = 0;       // font units, positive below the baseline
    std::string ps_name;
};

// The face's charstrings, .notdef (empty, no advance) first.
std::vector<std::string> face_charstrings(const face_plan& plan,
                                          const std::vector<glyph_outline>& outlines, int scale) {
    std::vector<std::string> charstrings;
    charstrings.reserve(plan.glyphs.size() + 1);
    charstrings.push_back(charstring(glyph_outline{}, 0, scale));
    for (const face_glyph& g : plan.glyphs)
        charstrings.push_back(charstring(outlines[g.outline], g.advance, scale));
    return charstrings;
}

// The Private DICT: no default width and a nominal width of 0, so a
// charstring's width operand is the advance itself.
std::string cff_private_dict() {
    bytes_out priv;
    dict_int(priv, 0);
    priv.u8(20);  // defaultWidthX
    dict_int(priv, 0);
    priv.u8(21);  // nominalWidthX
    return priv.b;
}

// The top DICT. Its size does not depend on the offsets (5-byte integers),
// so it can be measured with zeros before they are known.
std::string cff_top_dict(const font_facts& facts, const FT_BBox& bbox, long charset_off,
                         long charstrings_off, size_t private_size, long private_off) {
    bytes_out t;
    if (facts.upem != 1000) {
        const double s = 1.0 / facts.upem;
        dict_real(t, s);
        dict_int(t, 0);
        dict_int(t, 0);
        dict_real(t, s);
        dict_int(t, 0);
        dict_int(t, 0);
        t.u8(12);
        t.u8(7);  // FontMatrix
    }
    dict_int(t, bbox.xMin);
    dict_int(t, bbox.yMin);
    dict_int(t, bbox.xMax);
    dict_int(t, bbox.yMax);
    t.u8(5);  // FontBBox
    dict_int5(t, charset_off);
    t.u8(15);
    dict_int5(t, charstrings_off);
    t.u8(17);
    dict_int5(t, static_cast<long>(private_size));
    dict_int5(t, private_off);
    t.u8(18);
    return t.b;
}

std::string build_cff(const face_plan& plan, const std::vector<glyph_outline>& outlines,
                      const font_facts& facts, const FT_BBox& bbox) {
    const size_t n = plan.glyphs.size() + 1;
    std::vector<std::string> names;
    names.reserve(n - 1);
    for (size_t i = 1; i < n; ++i) names.push_back("g" + std::to_string(i));

    bytes_out charset;
    charset.u8(2);  // one range: glyph i has the custom string i - 1 (SID 391 + i - 1)
    charset.u16(391);
    charset.u16(static_cast<unsigned>(n - 2));

    const std::string priv = cff_private_dict();
    const std::string name_index = cff_index({facts.ps_name});
    const std::string string_index = cff_index(names);
    const std::string gsubr_index = cff_index({});
    const std::string charstrings_index = cff_index(face_charstrings(plan, outlines, facts.scale));

    const size_t top_index_size =
        cff_index({cff_top_dict(facts, bbox, 0, 0, priv.size(), 0)}).size();
    const size_t charset_off =
        4 + name_index.size() + top_index_size + string_index.size() + gsubr_index.size();
    const size_t charstrings_off = charset_off + charset.b.size();
    const size_t private_off = charstrings_off + charstrings_index.size();

    bytes_out cff;
    cff.u8(1);
    cff.u8(0);
    cff.u8(4);
    cff.u8(4);  // offSize of absolute offsets (unused here)
    cff.put(name_index);
    cff.put(cff_index({cff_top_dict(facts, bbox, static_cast<long>(charset_off),
                                    static_cast<long>(charstrings_off), priv.size(),
                                    static_cast<long>(private_off))}));
    cff.put(string_index);
    cff.put(gsubr_index);
    cff.put(charset.b);
    cff.put(charstrings_index);
    cff.put(priv);
    return cff.b;
}

// Format 4 for the Basic Multilingual Plane: runs of consecutive code
// points with consecutive glyphs make one segment each. `beyond_bmp` is set
// when some code point is left to the format 12 table.
std::string cmap_format4(const std::map<char32_t, uint16_t>& cmap, bool& beyond_bmp) {
    struct segment {
        uint32_t start, end;
        int delta;
    };
    std::vector<segment> segs;
    beyond_bmp = false;
    for (const auto& [cp, gid] : cmap) {
        if (cp > 0xFFFF) {
            beyond_bmp = true;
            continue;
        }
        const int delta = static_cast<int>(gid) - static_cast<int>(cp);
        if (!segs.empty() && segs.back().end + 1 == cp && segs.back().delta == delta)
            segs.back().end = cp;
        else
            segs.push_back({cp, cp, delta});
    }
    // A format 4 table is at most 64 KiB: beyond some 8000 segments the rest of
    // the plane is left to the format 12 table, which browsers prefer anyway.
    constexpr size_t max_segments = 8000;
    if (segs.size() > max_segments) {
        segs.resize(max_segments);
        beyond_bmp = true;
    }
    segs.push_back({0xFFFF, 0xFFFF, 1});

    bytes_out f4;
    const unsigned seg_count = static_cast<unsigned>(segs.size());
    unsigned search = 1, selector = 0;
    while (search * 2 <= seg_count) {
        search *= 2;
        ++selector;
    }
    f4.u16(4);
    f4.u16(static_cast<unsigned>(16 + 8 * seg_count));
    f4.u16(0);
    f4.u16(seg_count * 2);
    f4.u16(search * 2);
    f4.u16(selector);
    f4.u16(seg_count * 2 - search * 2);
    for (const auto& s : segs) f4.u16(s.end);
    f4.u16(0);
    for (const auto& s : segs) f4.u16(s.start);
    for (const auto& s : segs) f4.u16(static_cast<unsigned>(s.delta) & 0xFFFF);
    for (size_t i = 0; i < segs.size(); ++i) f4.u16(0);
    return f4.b;
}

// Format 12: every code point, in groups of consecutive glyphs.
std::string cmap_format12(const std::map<char32_t, uint16_t>& cmap) {
    struct group {
        uint32_t start, end, gid;
    };
    std::vector<group> groups;
    for (const auto& [cp, gid] : cmap) {
        if (!groups.empty() && groups.back().end + 1 == cp &&
            groups.back().gid + (cp - groups.back().start) == gid)
            groups.back().end = cp;
        else
            groups.push_back({cp, cp, gid});
    }
    bytes_out f12;
    f12.u16(12);
    f12.u16(0);
    f12.u32(static_cast<uint32_t>(16 + 12 * groups.size()));
    f12.u32(0);
    f12.u32(static_cast<uint32_t>(groups.size()));
    for (const auto& g : groups) {
        f12.u32(g.start);
        f12.u32(g.end);
        f12.u32(g.gid);
    }
    return f12.b;
}

std::string cmap_table(const std::map<char32_t, uint16_t>& cmap) {
    bool beyond_bmp = false;
    const std::string f4 = cmap_format4(cmap, beyond_bmp);
    const std::string f12 = beyond_bmp ? cmap_format12(cmap) : std::string();
    bytes_out t;
    const unsigned tables = beyond_bmp ? 2 : 1;
    t.u16(0);
    t.u16(tables);
    const uint32_t first = 4 + 8 * tables;
    t.u16(3);
    t.u16(1);
    t.u32(first);
    if (beyond_bmp) {
        t.u16(3);
        t.u16(10);
        t.u32(first + static_cast<uint32_t>(f4.size()));
    }
    t.put(f4);
    t.put(f12);
    return t.b;
}

std::string name_table(const std::string& family, const std::string& ps_name) {
    const std::pair<unsigned, std::string> records[] = {
        {1, family}, {2, "Regular"}, {3, ps_name}, {4, family}, {6, ps_name}};
    bytes_out strings;
    bytes_out t;
    t.u16(0);
    t.u16(static_cast<unsigned>(std::size(records)));
    t.u16(static_cast<unsigned>(6 + 12 * std::size(records)));
    for (const auto& [id, text] : records) {
        const size_t off = strings.b.size();
        for (unsigned char c : text) strings.u16(c);  // ASCII, as UTF-16BE
        t.u16(3);
        t.u16(1);
        t.u16(0x409);
        t.u16(id);
        t.u16(static_cast<unsigned>(strings.b.size() - off));
        t.u16(static_cast<unsigned>(off));
    }
    t.put(strings.b);
    return t.b;
}

uint32_t table_checksum(const std::string& data) {
    uint32_t sum = 0;
    for (size_t i = 0; i < data.size(); i += 4) {
        uint32_t word = 0;
        for (size_t k = 0; k < 4; ++k)
            word =
                (word << 8) | (i + k < data.size() ? static_cast<unsigned char>(data[i + k]) : 0u);
        sum += word;
    }
    return sum;
}

std::string assemble_sfnt(std::vector<std::pair<std::string, std::string>> tables) {
    std::sort(tables.begin(), tables.end());
    const unsigned n = static_cast<unsigned>(tables.size());
    unsigned search = 1, selector = 0;
    while (search * 2 <= n) {
        search *= 2;
        ++selector;
    }
    bytes_out o;
    o.tag("OTTO");
    o.u16(n);
    o.u16(search * 16);
    o.u16(selector);
    o.u16(n * 16 - search * 16);
    size_t offset = 12 + 16 * n;
    size_t head_offset = 0;
    for (const auto& [tag, data] : tables) {
        o.tag(tag.c_str());
        o.u32(table_checksum(data));
        o.u32(static_cast<uint32_t>(offset));
        o.u32(static_cast<uint32_t>(data.size()));
        if (tag == "head") head_offset = offset;
        offset += (data.size() + 3) & ~size_t{3};
    }
    for (const auto& [tag, data] : tables) {
        o.put(data);
        o.zeros(((data.size() + 3) & ~size_t{3}) - data.size());
    }
    const uint32_t adjustment = 0xB1B0AFBAu - table_checksum(o.b);
    for (int i = 0; i < 4; ++i)
        o.b[head_offset + 8 + i] = static_cast<char>(adjustment >> (24 - 8 * i));
    return o.b;
}

// Ligatures by their first component glyph, longest first under each, so
// "ffi" wins over "ff".
using ligature_sets =
    std::map<uint16_t, std::vector<std::pair<std::vector<uint16_t>, uint16_t>>>;

ligature_sets by_first_glyph(const std::map<std::vector<uint16_t>, uint16_t>& ligatures) {
    ligature_sets by_first;
    for (const auto& [components, glyph] : ligatures)
        by_first[components[0]].push_back({components, glyph});
    for (auto& [first, list] : by_first)
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
            return a.first.size() > b.first.size();
        });
    return by_first;
}

// LigatureSubst format 1, then its coverage, then the ligature sets.
std::string ligature_subst(const ligature_sets& by_first) {
    bytes_out sets;
    std::vector<size_t> set_offsets;
    const size_t subst_head = 6 + 2 * by_first.size();
    const size_t coverage_size = 4 + 2 * by_first.size();
    for (const auto& [first, list] : by_first) {
        set_offsets.push_back(subst_head + coverage_size + sets.b.size());
        bytes_out set;
        set.u16(static_cast<unsigned>(list.size()));
        size_t lig_at = 2 + 2 * list.size();
        bytes_out ligs;
        for (const auto& [components, glyph] : list) {
            set.u16(static_cast<unsigned>(lig_at + ligs.b.size()));
            ligs.u16(glyph);
            ligs.u16(static_cast<unsigned>(components.size()));
            for (size_t k = 1; k < components.size(); ++k) ligs.u16(components[k]);
        }
        sets.put(set.b);
        sets.put(ligs.b);
    }
    bytes_out subst;
    subst.u16(1);
    subst.u16(static_cast<unsigned>(subst_head));
    subst.u16(static_cast<unsigned>(by_first.size()));
    for (size_t off : set_offsets) subst.u16(static_cast<unsigned>(off));
    subst.u16(1);  // coverage format 1: the first glyphs, sorted
    subst.u16(static_cast<unsigned>(by_first.size()));
    for (const auto& entry : by_first) subst.u16(entry.first);
    subst.put(sets.b);
    return subst.b;
}

// A GSUB table with one 'liga' lookup under the default script, which
// browsers apply to text of every script: each ligature's component glyphs
// become its glyph.
std::string gsub_table(const std::map<std::vector<uint16_t>, uint16_t>& ligatures) {
    bytes_out t;
    t.u16(1);
    t.u16(0);
    t.u16(10);  // ScriptList
    t.u16(30);  // FeatureList
    t.u16(44);  // LookupList
    // ScriptList: DFLT, whose default LangSys uses feature 0.
    t.u16(1);
    t.tag("DFLT");
    t.u16(8);
    t.u16(4);  // Script: default LangSys right after
    t.u16(0);
    t.u16(0);  // LangSys: no lookup order
    t.u16(0xFFFF);
    t.u16(1);
    t.u16(0);
    // FeatureList: 'liga' with lookup 0.
    t.u16(1);
    t.tag("liga");
    t.u16(8);
    t.u16(0);  // Feature: no parameters
    t.u16(1);
    t.u16(0);
    // LookupList: one ligature lookup with one subtable.
    t.u16(1);
    t.u16(4);
    t.u16(4);  // Lookup type 4
    t.u16(0);
    t.u16(1);
    t.u16(8);
    t.put(ligature_subst(by_first_glyph(ligatures)));
    return t.b;
}

// What the face's metrics tables say of all its glyphs together.
struct face_extent {
    FT_BBox bbox{0, 0, 0, 0};
    long adv_max = 0, min_lsb = 0, min_rsb = 0, max_extent = 0, adv_sum = 0, adv_count = 0;
};

face_extent extent_of(const face_plan& plan, const std::vector<glyph_outline>& outlines) {
    face_extent e;
    bool any = false;
    for (const face_glyph& g : plan.glyphs) {
        e.adv_max = std::max(e.adv_max, g.advance);
        if (g.advance > 0) {
            e.adv_sum += g.advance;
            ++e.adv_count;
        }
        const glyph_outline& o = outlines[g.outline];
        if (o.empty) continue;
        const FT_BBox& b = o.bbox;
        if (!any) {
            e.bbox = b;
            e.min_lsb = b.xMin;
            e.min_rsb = g.advance - b.xMax;
            e.max_extent = b.xMax;
            any = true;
        } else {
            e.bbox.xMin = std::min(e.bbox.xMin, b.xMin);
            e.bbox.yMin = std::min(e.bbox.yMin, b.yMin);
            e.bbox.xMax = std::max(e.bbox.xMax, b.xMax);
            e.bbox.yMax = std::max(e.bbox.yMax, b.yMax);
            e.min_lsb = std::min<long>(e.min_lsb, b.xMin);
            e.min_rsb = std::min<long>(e.min_rsb, g.advance - b.xMax);
            e.max_extent = std::max<long>(e.max_extent, b.xMax);
        }
    }
    return e;
}

std::string head_table(const font_facts& facts, const FT_BBox& bbox) {
    bytes_out head;
    head.u32(0x00010000);
    head.u32(0x00010000);
    head.u32(0);  // checkSumAdjustment, set when the font is assembled
    head.u32(0x5F0F3CF5);
    head.u16(0x000B);  // baseline at y=0, lsb at x=0, integer scaling
    head.u16(facts.upem);
    head.zeros(16);  // created, modified
    head.s16(static_cast<int>(bbox.xMin));
    head.s16(static_cast<int>(bbox.yMin));
    head.s16(static_cast<int>(bbox.xMax));
    head.s16(static_cast<int>(bbox.yMax));
    head.u16(0);  // macStyle
    head.u16(8);  // lowestRecPPEM
    head.s16(2);
    head.s16(0);
    head.s16(0);
    return head.b;
}

std::string hhea_table(const font_facts& facts, const face_extent& e, size_t glyphs) {
    bytes_out hhea;
    hhea.u32(0x00010000);
    hhea.s16(facts.ascent);
    hhea.s16(-facts.descent);
    hhea.s16(0);
    hhea.u16(static_cast<unsigned>(std::min(e.adv_max, 65535L)));
    hhea.s16(static_cast<int>(e.min_lsb));
    hhea.s16(static_cast<int>(std::max(e.min_rsb, -32768L)));
    hhea.s16(static_cast<int>(e.max_extent));
    hhea.s16(1);
    hhea.s16(0);
    hhea.s16(0);
    hhea.zeros(8);
    hhea.s16(0);
    hhea.u16(static_cast<unsigned>(glyphs));
    return hhea.b;
}

std::string hmtx_table(const face_plan& plan, const std::vector<glyph_outline>& outlines) {
    bytes_out hmtx;
    hmtx.u16(0);
    hmtx.s16(0);
    for (const face_glyph& g : plan.glyphs) {
        const glyph_outline& o = outlines[g.outline];
        hmtx.u16(static_cast<unsigned>(g.advance));
        hmtx.s16(o.empty ? 0 : static_cast<int>(o.bbox.xMin));
    }
    return hmtx.b;
}

std::string os2_table(const face_plan& plan, const font_facts& facts, const face_extent& e) {
    const uint32_t first_cp = plan.cmap.empty() ? 0 : plan.cmap.begin()->first;
    const uint32_t last_cp = plan.cmap.empty() ? 0 : plan.cmap.rbegin()->first;
    bytes_out os2;
    os2.u16(4);
    os2.s16(e.adv_count ? static_cast<int>(e.adv_sum / e.adv_count) : 0);
    os2.u16(400);
    os2.u16(5);
    os2.u16(0);  // fsType: installable
    const int em = static_cast<int>(facts.upem);
    for (int v : {em * 65 / 100, em * 60 / 100, 0, em * 7 / 100, em * 65 / 100, em * 60 / 100, 0,
                  em * 48 / 100})
        os2.s16(v);
    os2.s16(em / 20);
    os2.s16(em * 26 / 100);
    os2.s16(0);
    os2.zeros(10);  // panose
    os2.zeros(16);  // unicode ranges: none claimed
    os2.tag("HLVN");
    os2.u16(0x00C0);  // REGULAR, USE_TYPO_METRICS
    os2.u16(std::min<uint32_t>(first_cp, 0xFFFF));
    os2.u16(std::min<uint32_t>(last_cp, 0xFFFF));
    os2.s16(facts.ascent);
    os2.s16(-facts.descent);
    os2.s16(0);
    os2.u16(clampu16(std::max<double>(facts.ascent, e.bbox.yMax)));
    os2.u16(clampu16(std::max<double>(facts.descent, -static_cast<double>(e.bbox.yMin))));
    os2.u32(0);
    os2.u32(0);
    os2.s16(0);  // sxHeight, sCapHeight unknown
    os2.s16(0);
    os2.u16(0);
    os2.u16(0x20);
    size_t context = 1;
    for (const auto& lig : plan.ligatures) context = std::max(context, lig.first.size());
    os2.u16(static_cast<unsigned>(context));
    return os2.b;
}

std::string post_table(const font_facts& facts) {
    const int em = static_cast<int>(facts.upem);
    bytes_out post;
    post.u32(0x00030000);
    post.u32(0);
    post.s16(-em / 10);
    post.s16(em / 20);
    post.zeros(20);
    return post.b;
}

std::string build_face(const face_plan& plan, const std::vector<glyph_outline>& outlines,
                       const font_facts& facts, const std::string& family) {
    const face_extent e = extent_of(plan, outlines);
    const size_t n = plan.glyphs.size() + 1;
    bytes_out maxp;
    maxp.u32(0x00005000);
    maxp.u16(static_cast<unsigned>(n));
    std::vector<std::pair<std::string, std::string>> tables = {
        {"CFF ", build_cff(plan, outlines, facts, e.bbox)},
        {"OS/2", os2_table(plan, facts, e)},
        {"cmap", cmap_table(plan.cmap)},
        {"head", head_table(facts, e.bbox)},
        {"hhea", hhea_table(facts, e, n)},
        {"hmtx", hmtx_table(plan, outlines)},
        {"maxp", maxp.b},
        {"name", name_table(family, facts.ps_name)},
        {"post", post_table(facts)}};
    if (!plan.ligatures.empty()) tables.push_back({"GSUB", gsub_table(plan.ligatures)});
    return assemble_sfnt(std::move(tables));
}

// The WOFF2 table directory of `sfnt` (known tags by index, lengths as
// base-128 numbers, null transforms) into `dir`, its tables in directory
// order into `tables`; returns the table count and, in `sfnt_total`, the
// sfnt's size with every table padded.
unsigned woff2_directory(const std::string& sfnt, bytes_out& dir, std::string& tables,
                         size_t& sfnt_total) {
    static const char* const known_tags[] = {"cmap", "head", "hhea", "hmtx", "maxp",
                                             "name", "OS/2", "post", "cvt ", "fpgm",
                                             "glyf", "loca", "prep", "CFF "};
    const auto base128 = [](bytes_out& o, uint32_t v) {
        uint8_t digits[5];
        int n = 0;
        do {
            digits[n++] = v & 0x7F;
            v >>= 7;
        } while (v);
        while (n-- > 0) o.u8(digits[n] | (n ? 0x80 : 0));
    };
    const auto be32 = [&](size_t at) {
        return (static_cast<uint32_t>(static_cast<unsigned char>(sfnt[at])) << 24) |
               (static_cast<uint32_t>(static_cast<unsigned char>(sfnt[at + 1])) << 16) |
               (static_cast<uint32_t>(static_cast<unsigned char>(sfnt[at + 2])) << 8) |
               static_cast<uint32_t>(static_cast<unsigned char>(sfnt[at + 3]));
    };
    const unsigned num_tables =
        (static_cast<unsigned char>(sfnt[4]) << 8) | static_cast<unsigned char>(sfnt[5]);
    sfnt_total = 12 + 16 * num_tables;
    for (unsigned i = 0; i < num_tables; ++i) {
        const size_t rec = 12 + 16 * i;
        const std::string tag = sfnt.substr(rec, 4);
        const uint32_t offset = be32(rec + 8), length = be32(rec + 12);
        unsigned index = 63;
        for (unsigned k = 0; k < std::size(known_tags); ++k)
            if (tag == known_tags[k]) index = k;
        dir.u8(index);  // transform version 0: none for these tables
        if (index == 63) dir.tag(tag.c_str());
        base128(dir, length);
        tables.append(sfnt, offset, length);
        sfnt_total += (length + 3) & ~uint32_t{3};
    }
    return num_tables;
}

// The tables as one Brotli stream; false when the encoder fails. Brotli's
// quality 5 packs these tables within 8% of quality 10 in a fraction of its
// time, which is a third of a whole conversion of a text document; quality
// 9 is slower than 10 on them. A window no larger than the font keeps the
// encoder's tables small.
bool brotli_packed(const std::string& tables, std::string& packed) {
    const int quality = 5;
    int window = BROTLI_MIN_WINDOW_BITS;
    while (window < BROTLI_DEFAULT_WINDOW && (size_t{1} << window) - 16 < tables.size()) ++window;
    packed.assign(BrotliEncoderMaxCompressedSize(tables.size()), '\0');
    size_t packed_size = packed.size();
    if (packed.empty() ||
        !BrotliEncoderCompress(quality, window, BROTLI_MODE_FONT, tables.size(),
                               reinterpret_cast<const uint8_t*>(tables.data()), &packed_size,
                               reinterpret_cast<uint8_t*>(packed.data())))
        return false;
    packed.resize(packed_size);
    return true;
}

// WOFF2 of an sfnt made here. Debian's libwoff2 encoder reports every font it
// compresses on standard error, which a quiet run cannot have, and a CFF font
// needs none of its transforms: the container is the table directory (known
// tags by index, lengths as base-128 numbers, null transforms) and one Brotli
// stream of the tables in directory order.
bool to_woff2(const std::string& sfnt, std::string& out) {
    bytes_out dir;
    std::string tables, packed;
    size_t sfnt_total = 0;
    const unsigned num_tables = woff2_directory(sfnt, dir, tables, sfnt_total);
    if (!brotli_packed(tables, packed)) return false;

    const size_t total = (48 + dir.b.size() + packed.size() + 3) & ~size_t{3};
    bytes_out o;
    o.tag("wOF2");
    o.tag("OTTO");
    o.u32(static_cast<uint32_t>(total));
    o.u16(num_tables);
    o.u16(0);
    o.u32(static_cast<uint32_t>(sfnt_total));
    o.u32(static_cast<uint32_t>(packed.size()));
    o.u16(1);  // font version 1.0
    o.u16(0);
    o.zeros(20);  // no metadata, no private data
    o.put(dir.b);
    o.put(packed);
    o.zeros(total - o.b.size());
    out = std::move(o.b);
    return true;
}

std::string ps_safe(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (out.size() >= 60) break;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_')
            out.push_back(c);
    }
    return out.empty() ? std::string("WebFont") : out;
}


web_font fail(web_font r, std::string why) {
    r.faces.clear();
    r.reason = std::move(why);
    std::fill(r.face_of.begin(), r.face_of.end(), -1);
    return r;
}

// One build of web fonts from a program, as named steps: load the glyphs'
// outlines, join accents to their letters, choose the written units, place
// the glyphs in faces, add the ligatures, choose the vertical metrics, write
// the faces. A step that ends the build sets `failure`.
class font_builder {
public:
    font_builder(const font_program& program, const std::vector<web_font_glyph>& glyphs,
                 const web_font_metrics_hint& hint, const web_font_limits& limits)
        : program_(program), face_(program.face()), glyphs_(glyphs), hint_(hint),
          limits_(limits), outline_index_(glyphs.size(), left_out) {
        result_.face_of.assign(glyphs.size(), -1);
    }

    web_font build(const std::string& name) {
        if (!check()) return fail(std::move(result_), failure_);
        load();
        accents();
        scale();
        if (!faces() || !ligatures()) return fail(std::move(result_), failure_);
        if (plans_.empty())
            return fail(std::move(result_), problems_ ? first_problem_
                                                      : std::string("no glyph has a single code "
                                                                    "point of text"));
        if (problems_)
            result_.reason =
                first_problem_ +
                (problems_ > 1 ? " (and " + std::to_string(problems_ - 1) + " more)" : "") +
                ": left out";
        metrics(name);
        if (!write()) return fail(std::move(result_), failure_);
        return std::move(result_);
    }

private:
    static constexpr size_t left_out = static_cast<size_t>(-1);

    bool check() {
        const size_t size = program_.bytes().size();
        if (size == 0) failure_ = "empty font program";
        else if (size > limits_.max_program_bytes) failure_ = "font program too large";
        else if (glyphs_.size() > limits_.max_glyphs) failure_ = "too many glyphs";
        else if (glyphs_.empty()) failure_ = "no glyphs asked for";
        else if (!face_) failure_ = "FreeType cannot read the font program";
        else if (!FT_IS_SCALABLE(face_)) failure_ = "font program has no outlines";
        else if (face_->units_per_EM < 16 || face_->units_per_EM > 16384)
            failure_ = "units per em out of range";
        upem_ = face_ ? face_->units_per_EM : 0;
        return failure_.empty();
    }

    // Glyph gid's outline into `g`; the problem when it cannot be used.
    std::string load_outline(unsigned gid, glyph_outline& g) {
        const std::string glyph = "glyph " + std::to_string(gid);
        if (gid >= static_cast<unsigned>(face_->num_glyphs) &&
            !(face_->face_flags & FT_FACE_FLAG_CID_KEYED))
            return glyph + " is not in the program";
        if (FT_Load_Glyph(face_, gid, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP))
            return "FreeType cannot load " + glyph;
        FT_GlyphSlot slot = face_->glyph;
        if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return glyph + " is not an outline";
        FT_Outline& ol = slot->outline;
        if (static_cast<size_t>(ol.n_points) > limits_.max_points)
            return glyph + " has too many points";
        if (ol.n_points == 0) return {};
        FT_BBox cbox;
        FT_Outline_Get_CBox(&ol, &cbox);
        if (cbox.xMin < -max_coordinate || cbox.yMin < -max_coordinate ||
            cbox.xMax > max_coordinate || cbox.yMax > max_coordinate)
            return glyph + " lies out of range";
        static const FT_Outline_Funcs funcs{on_move, on_line, on_conic, on_cubic, 0, 0};
        decompose_state st{&g};
        if (FT_Outline_Decompose(&ol, &funcs, &st)) return glyph + " has a broken outline";
        reach_ = std::max({reach_, -cbox.xMin, -cbox.yMin, cbox.xMax, cbox.yMax});
        FT_Outline_Get_BBox(&ol, &g.bbox);
        g.empty = g.ops.empty();
        if (g.empty) g.bbox = FT_BBox{0, 0, 0, 0};
        return {};
    }

    // Glyph gid's outline, loaded at its first use; left_out when it cannot
    // be (the rest of the program may be sound: broken subsets are common).
    size_t outline_for(unsigned gid) {
        auto found = outline_of_.find(gid);
        if (found != outline_of_.end()) return found->second;
        glyph_outline g;
        const std::string problem = load_outline(gid, g);
        if (!problem.empty()) {
            if (problems_++ == 0) first_problem_ = problem;
            return outline_of_.emplace(gid, left_out).first->second;
        }
        outlines_.push_back(std::move(g));
        return outline_of_.emplace(gid, outlines_.size() - 1).first->second;
    }

    void load() {
        for (size_t i = 0; i < glyphs_.size(); ++i) outline_index_[i] = outline_for(glyphs_[i].gid);
    }

    // An accented letter: the letter's outline and the accent's moved by
    // the printed offset, one outline (made once per letter, accent and
    // offset). Where either part is left out, so is the pair.
    void accents() {
        std::map<std::tuple<size_t, size_t, FT_Pos, FT_Pos>, size_t> accented_of;
        for (size_t i = 0; i < glyphs_.size(); ++i) {
            const web_font_glyph& want = glyphs_[i];
            if (!want.accented || outline_index_[i] == left_out) continue;
            const size_t letter = outline_index_[i];
            outline_index_[i] = left_out;
            const size_t accent = outline_for(want.accent_gid);
            const double dx = want.accent_dx * upem_ / 1000.0, dy = want.accent_dy * upem_ / 1000.0;
            if (accent == left_out || !std::isfinite(dx) || !std::isfinite(dy) ||
                std::fabs(dx) > upem_ || std::fabs(dy) > upem_)
                continue;
            const FT_Pos ux = std::lround(dx), uy = std::lround(dy);
            const auto key = std::make_tuple(letter, accent, ux, uy);
            auto made = accented_of.find(key);
            if (made == accented_of.end()) {
                std::optional<glyph_outline> g = joined(outlines_[letter], outlines_[accent], ux, uy);
                if (!g) continue;
                made = accented_of.emplace(key, outlines_.size()).first;
                outlines_.push_back(std::move(*g));
            }
            outline_index_[i] = made->second;
        }
    }

    // Letter `l` with accent `a` moved by (ux, uy) program units; none when
    // the accent lands out of range.
    std::optional<glyph_outline> joined(const glyph_outline& l, const glyph_outline& a, FT_Pos ux,
                                        FT_Pos uy) {
        glyph_outline g = l;
        for (path_op op : a.ops) {
            for (int k = 0; k < (op.kind == path_op::curve ? 6 : 2); k += 2) {
                op.p[k] += to_thirds(ux);
                op.p[k + 1] += to_thirds(uy);
            }
            g.ops.push_back(op);
        }
        g.quadratic = l.quadratic || a.quadratic;
        const FT_BBox moved{a.bbox.xMin + ux, a.bbox.yMin + uy, a.bbox.xMax + ux, a.bbox.yMax + uy};
        if (!a.empty && (moved.xMin < -max_coordinate || moved.yMin < -max_coordinate ||
                         moved.xMax > max_coordinate || moved.yMax > max_coordinate))
            return std::nullopt;
        if (!a.empty) {
            g.bbox = l.empty ? moved
                             : FT_BBox{std::min(l.bbox.xMin, moved.xMin),
                                       std::min(l.bbox.yMin, moved.yMin),
                                       std::max(l.bbox.xMax, moved.xMax),
                                       std::max(l.bbox.yMax, moved.yMax)};
            g.empty = false;
            reach_ = std::max({reach_, -moved.xMin, -moved.yMin, moved.xMax, moved.yMax});
        }
        return g;
    }

    // Quadratic outlines are written in thirds of the program's unit when
    // the units per em and every charstring delta still fit, so that their
    // cubic control points are whole numbers (exact, and shorter to write
    // than fixed-point ones).
    void scale() {
        const bool quadratic = std::any_of(outlines_.begin(), outlines_.end(),
                                           [](const glyph_outline& g) { return g.quadratic; });
        scale_ = quadratic && upem_ * 3 <= 16384 && reach_ * 3 * 2 <= 32000 ? 3 : 1;
        out_upem_ = upem_ * static_cast<unsigned>(scale_);
        for (auto& g : outlines_) {
            g.bbox.xMin *= scale_;
            g.bbox.yMin *= scale_;
            g.bbox.xMax *= scale_;
            g.bbox.yMax *= scale_;
        }
    }

    std::optional<long> advance_of(size_t i) const {
        const double adv_units = glyphs_[i].advance * out_upem_ / 1000.0;
        if (!std::isfinite(adv_units)) return std::nullopt;
        return std::clamp(std::lround(adv_units), 0L, 32767L);  // a charstring number
    }

    // The output glyph of glyph i with `advance` in `plan`, added when new;
    // 0 when the face is full.
    uint16_t glyph_in(face_plan& plan, size_t i, long advance) {
        const auto key = std::make_pair(outline_index_[i], advance);
        auto shared = plan.by_outline.find(key);
        if (shared != plan.by_outline.end()) return shared->second;
        if (plan.glyphs.size() + 1 >= 65535) return 0;
        plan.glyphs.push_back({outline_index_[i], advance});
        const auto out_gid = static_cast<uint16_t>(plan.glyphs.size());
        plan.by_outline.emplace(key, out_gid);
        output_estimate_ += 8 * outlines_[outline_index_[i]].ops.size() + 16;
        return out_gid;
    }

    // The plan of face `f`, made (with the faces before it) when new.
    face_plan& plan_of(int f) {
        while (plans_.size() <= static_cast<size_t>(f)) plans_.emplace_back();
        return plans_[static_cast<size_t>(f)];
    }

    // A placement the builder does not take: the glyph is left out.
    void refuse(size_t i, const char* why) {
        if (problems_++ == 0)
            first_problem_ = "glyph " + std::to_string(glyphs_[i].gid) + " " + why;
    }

    // Glyph i in a face whose output glyph `there` stands for its text
    // already: that very glyph at this advance shows it, any other is
    // refused (`why`).
    void take_shown(const face_plan& plan, uint16_t there, size_t i, long advance,
                    const char* why) {
        const face_glyph& g = plan.glyphs[there - 1];
        if (g.outline == outline_index_[i] && g.advance == advance)
            result_.face_of[i] = glyphs_[i].face;
        else
            refuse(i, why);
    }

    // Output glyph of glyph i in `plan` (0 when the face is full); false
    // when the output grows too large.
    bool add_glyph(face_plan& plan, size_t i, long advance, uint16_t& out_gid) {
        out_gid = glyph_in(plan, i, advance);
        if (output_estimate_ <= limits_.max_output_bytes) return true;
        failure_ = "web font too large";
        return false;
    }

    // Whether glyph i is one code point its face may map: one a browser
    // draws as it is, white space only when blank, in a face within limits.
    bool single_mappable(size_t i) const {
        const web_font_glyph& g = glyphs_[i];
        if (outline_index_[i] == left_out || g.face < 0 || g.text.size() != 1) return false;
        if (static_cast<size_t>(g.face) >= limits_.max_faces || !web_font_may_map(g.text[0]))
            return false;
        // White space over ink would be collapsed or stretched by the browser.
        return !(is_white_space_point(g.text[0]) && !outlines_[outline_index_[i]].empty);
    }

    // Each glyph of one code point goes into the face it was placed in,
    // where its code point is free or shows this very glyph already (a
    // glyph asked for twice). False when the output grows too large.
    bool faces() {
        for (size_t i = 0; i < glyphs_.size(); ++i) {
            if (!single_mappable(i)) continue;
            const std::optional<long> adv = advance_of(i);
            if (!adv) continue;
            const int f = glyphs_[i].face;
            face_plan& plan = plan_of(f);
            const char32_t cp = glyphs_[i].text[0];
            auto at = plan.cmap.find(cp);
            if (at != plan.cmap.end()) {
                take_shown(plan, at->second, i, *adv, "placed where its text shows another glyph");
                continue;
            }
            uint16_t out_gid = 0;
            if (!add_glyph(plan, i, *adv, out_gid)) return false;
            if (!out_gid) continue;
            plan.cmap.emplace(cp, out_gid);
            result_.face_of[i] = f;
        }
        return true;
    }

    // A glyph whose text is several code points (a ligature "fi") becomes a
    // ligature of their glyphs in the face it was placed in, which must map
    // every one of them and show no other ligature for them.
    bool ligatures() {
        for (size_t i = 0; i < glyphs_.size(); ++i) {
            const web_font_glyph& g = glyphs_[i];
            if (outline_index_[i] == left_out || g.face < 0 || g.text.size() < 2 ||
                static_cast<size_t>(g.face) >= plans_.size())
                continue;
            const std::optional<long> adv = advance_of(i);
            if (!adv) continue;
            face_plan& plan = plans_[static_cast<size_t>(g.face)];
            std::vector<uint16_t> components;
            for (char32_t cp : g.text) {
                auto at = plan.cmap.find(cp);
                if (at == plan.cmap.end()) break;
                components.push_back(at->second);
            }
            if (components.size() != g.text.size()) {
                refuse(i, "placed where its letters are not");
                continue;
            }
            auto existing = plan.ligatures.find(components);
            if (existing != plan.ligatures.end()) {
                take_shown(plan, existing->second, i, *adv,
                           "placed where its letters make another ligature");
                continue;
            }
            uint16_t out_gid = 0;
            if (!add_glyph(plan, i, *adv, out_gid)) return false;
            if (!out_gid) continue;
            plan.ligatures.emplace(std::move(components), out_gid);
            result_.face_of[i] = g.face;
        }
        return true;
    }

    // Vertical metrics: the caller's, else the program's, else the glyphs'.
    void metrics(const std::string& name) {
        facts_.upem = out_upem_;
        facts_.scale = scale_;
        facts_.ps_name = ps_safe(name);
        double asc = 0, desc = 0;  // 1/1000 em, descent positive
        if (hint_.ascent > 0 || hint_.descent < 0) {
            asc = hint_.ascent;
            desc = -hint_.descent;
        } else if (face_->ascender > 0 &&
                   face_->ascender - face_->descender <= 3 * static_cast<long>(upem_)) {
            asc = face_->ascender * 1000.0 / upem_;
            desc = -face_->descender * 1000.0 / upem_;
        } else {
            FT_Pos top = 0, bottom = 0;
            for (const auto& g : outlines_) {
                if (g.empty) continue;
                top = std::max(top, g.bbox.yMax);
                bottom = std::min(bottom, g.bbox.yMin);
            }
            asc = top > 0 ? top * 1000.0 / out_upem_ : 800;
            desc = -bottom * 1000.0 / out_upem_;
        }
        asc = std::clamp(asc, 0.0, 3000.0);
        desc = std::clamp(desc, 0.0, 3000.0);
        facts_.ascent = clamp16(asc * out_upem_ / 1000);
        facts_.descent = clamp16(desc * out_upem_ / 1000);
        result_.ascent = facts_.ascent * 1000.0 / out_upem_;
        result_.descent = facts_.descent * 1000.0 / out_upem_;
        result_.units_per_em = out_upem_;
    }

    bool write() {
        for (size_t f = 0; f < plans_.size(); ++f) {
            web_font_face out;
            const std::string family =
                facts_.ps_name + (f ? "-" + std::to_string(f) : std::string());
            font_facts face_facts = facts_;
            face_facts.ps_name = family;
            out.sfnt = build_face(plans_[f], outlines_, face_facts, family);
            if (!to_woff2(out.sfnt, out.woff2)) {
                failure_ = "WOFF2 compression failed";
                return false;
            }
            result_.faces.push_back(std::move(out));
        }
        return true;
    }

    const font_program& program_;
    FT_Face face_;
    const std::vector<web_font_glyph>& glyphs_;
    const web_font_metrics_hint& hint_;
    const web_font_limits& limits_;
    web_font result_;
    std::string failure_;
    unsigned upem_ = 0, out_upem_ = 0;
    int scale_ = 1;
    FT_Pos reach_ = 0;  // the largest coordinate of any point, program units
    std::vector<glyph_outline> outlines_;
    std::map<unsigned, size_t> outline_of_;
    std::vector<size_t> outline_index_;  // per glyph asked for
    std::string first_problem_;
    size_t problems_ = 0;
    std::vector<face_plan> plans_;
    size_t output_estimate_ = 0;
    font_facts facts_;
};

web_font build(const font_program& program, const std::vector<web_font_glyph>& glyphs,
               const std::string& name, const web_font_metrics_hint& hint,
               const web_font_limits& limits) {
    return font_builder(program, glyphs, hint, limits).build(name);
}

}  // namespace

int web_face_placer::place(char32_t cp, unsigned glyph, double advance) {
    if (!web_font_may_map(cp) || !std::isfinite(advance)) return -1;
    // The same glyph at the same width for the same text is one glyph of a face.
    if (glyph != 0) {
        auto same = face_of_glyph_.find({cp, glyph});
        if (same != face_of_glyph_.end() && same->second.first == advance)
            return same->second.second;
    }
    size_t f = 0;
    while (f < taken_.size() && taken_[f].count(cp)) ++f;
    if (f >= max_faces_) return -1;
    if (f == taken_.size()) {
        taken_.emplace_back();
        ligatures_.emplace_back();
    }
    taken_[f].insert(cp);
    if (glyph != 0) face_of_glyph_.emplace(std::make_pair(cp, glyph), std::make_pair(advance, int(f)));
    return static_cast<int>(f);
}

int web_face_placer::place_ligature(const std::u32string& text, unsigned glyph, double advance) {
    if (text.size() < 2 || text.size() > max_ligature_length || !std::isfinite(advance))
        return -1;
    for (size_t f = 0; f < taken_.size(); ++f) {
        if (!std::all_of(text.begin(), text.end(), [&](char32_t cp) { return maps(f, cp); }))
            continue;
        auto [at, added] = ligatures_[f].emplace(text, std::make_pair(glyph, advance));
        if (added || at->second == std::make_pair(glyph, advance)) return static_cast<int>(f);
    }
    return -1;
}

bool web_face_placer::maps(size_t face, char32_t cp) const {
    return face < taken_.size() && taken_[face].count(cp) != 0;
}

std::vector<web_font_glyph> placed_in_faces(std::vector<web_font_glyph> glyphs,
                                            const web_font_limits& limits) {
    web_face_placer placer(limits.max_faces);
    for (web_font_glyph& g : glyphs)
        if (g.text.size() == 1) g.face = placer.place(g.text[0], g.accented ? 0 : g.gid, g.advance);
    for (web_font_glyph& g : glyphs)
        if (g.text.size() >= 2) g.face = placer.place_ligature(g.text, g.gid, g.advance);
    return glyphs;
}

bool web_font_may_map(char32_t cp) {
    struct range {
        char32_t first, last;
    };
    // Controls, separators and Unicode's default-ignorable code points.
    static const range refused[] = {
        {0x0000, 0x001F}, {0x007F, 0x009F}, {0x00AD, 0x00AD},   {0x034F, 0x034F},
        {0x061C, 0x061C}, {0x115F, 0x1160}, {0x17B4, 0x17B5},   {0x180B, 0x180F},
        {0x200B, 0x200F}, {0x2028, 0x202E}, {0x2060, 0x206F},   {0x3164, 0x3164},
        {0xD800, 0xDFFF}, {0xFDD0, 0xFDEF}, {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},
        {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
        {0xE0000, 0xE0FFF},
    };
    if (cp > 0x10FFFF || (cp & 0xFFFE) == 0xFFFE) return false;  // noncharacters U+xxFFFE/F
    for (const range& r : refused)
        if (cp >= r.first && cp <= r.last) return false;
    return true;
}

bool is_white_space_point(char32_t cp) {
    return cp == 0x20 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) ||
           cp == 0x202F || cp == 0x205F || cp == 0x3000 || (cp >= 0x09 && cp <= 0x0D) ||
           cp == 0x85;
}

web_font build_web_font(const unsigned char* program, size_t size,
                        const std::vector<web_font_glyph>& glyphs, const std::string& name,
                        const web_font_metrics_hint& hint, const web_font_limits& limits) {
    if (!program || size == 0) return build_web_font(font_program({}), glyphs, name, hint, limits);
    if (size > limits.max_program_bytes) {
        web_font r;
        r.face_of.assign(glyphs.size(), -1);
        r.reason = "font program too large";
        return r;
    }
    try {
        return build_web_font(font_program(std::vector<unsigned char>(program, program + size)),
                              glyphs, name, hint, limits);
    } catch (const std::bad_alloc&) {
        web_font r;
        r.face_of.assign(glyphs.size(), -1);
        r.reason = "out of memory";
        return r;
    }
}

web_font build_web_font(const font_program& program, const std::vector<web_font_glyph>& glyphs,
                        const std::string& name, const web_font_metrics_hint& hint,
                        const web_font_limits& limits) {
    try {
        return build(program, glyphs, name, hint, limits);
    } catch (const std::bad_alloc&) {
        web_font r;
        r.face_of.assign(glyphs.size(), -1);
        r.reason = "out of memory";
        return r;
    } catch (const std::length_error&) {
        web_font r;
        r.face_of.assign(glyphs.size(), -1);
        r.reason = "web font too large";
        return r;
    }
}
