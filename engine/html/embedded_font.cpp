#include "html/embedded_font.h"

#include <GfxFont.h>
#include <GlobalParams.h>
#include <Object.h>
#include <XRef.h>
#include <fofi/FoFiTrueType.h>
#include <goo/gmem.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <optional>

std::u32string page_text_of_code(CharCode code, const Unicode* u, int uLen) {
    if (!u || uLen <= 0 || (uLen == 1 && u[0] < 32 && u[0] < code))
        return std::u32string(1, static_cast<char32_t>(code));
    std::u32string text;
    for (int i = 0; i < uLen; ++i) {
        const Unicode a = u[i];
        if (a >= 0xD800 && a <= 0xDBFF && i + 1 < uLen && u[i + 1] >= 0xDC00 &&
            u[i + 1] <= 0xDFFF) {
            text.push_back(0x10000 + ((a - 0xD800) << 10) + (u[i + 1] - 0xDC00));
            ++i;
        } else {
            text.push_back(a);
        }
    }
    return text;
}

void embedded_font_uses::add(const std::shared_ptr<GfxFont>& font, CharCode code,
                             std::u32string text) {
    if (!font) return;
    // Poppler gives a font written directly in a resource dictionary a
    // reference of its own too (from a hash of the dictionary).
    const Ref* id = font->getID();
    auto [at, added] = by_dict_.emplace(std::make_pair(id->num, id->gen), fonts_.size());
    if (added) {
        fonts_.push_back({font, {}});
        seen_.emplace_back();
    }
    if (seen_[at->second].insert(code).second)
        fonts_[at->second].uses.push_back({code, std::move(text)});
}

namespace {

const char* kind_name(GfxFontType t) {
    switch (t) {
    case fontType1:
        return "Type 1";
    case fontType1C:
        return "Type 1C";
    case fontType1COT:
        return "OpenType/CFF";
    case fontType3:
        return "Type 3";
    case fontTrueType:
        return "TrueType";
    case fontTrueTypeOT:
        return "OpenType/TrueType";
    case fontCIDType0:
        return "CID Type 1";
    case fontCIDType0C:
        return "CID CFF";
    case fontCIDType0COT:
        return "CID OpenType/CFF";
    case fontCIDType2:
        return "CID TrueType";
    case fontCIDType2OT:
        return "CID OpenType/TrueType";
    default:
        return "unknown";
    }
}

using font_dicts = embedded_font_dicts;

font_dicts read_dicts(const GfxFont& font, XRef* xref) {
    font_dicts d;
    if (!xref || *font.getID() == Ref::INVALID()) return d;
    d.font = xref->fetch(*font.getID());
    if (!d.font.isDict()) return d;
    Object kids = d.font.dictLookup("DescendantFonts");
    if (kids.isArray() && kids.arrayGetLength() > 0) d.descendant = kids.arrayGet(0);
    return d;
}

// /W and /DW of a composite font: the width of each of `cids`, 1/1000 em.
// One pass over /W, each entry finding the CIDs it covers among the sorted
// ones asked for, so a long /W or a wide range costs no more than it says;
// where entries overlap the first one counts.
std::vector<double> cid_widths(const Object& dict, const std::vector<CID>& cids) {
    double fallback = 1000;
    Object w;
    if (dict.isDict()) {
        Object dw = dict.dictLookup("DW");
        if (dw.isNum()) fallback = dw.getNum();
        w = dict.dictLookup("W");
    }
    std::vector<CID> sorted = cids;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<std::optional<double>> found(sorted.size());
    // Each asked-for CID in [first, last] gets width(cid) unless it has one.
    const auto cover = [&](double first, double last, const auto& width) {
        if (!(first <= last) || last < 0) return;
        auto it =
            std::lower_bound(sorted.begin(), sorted.end(), static_cast<CID>(std::max(first, 0.0)));
        for (; it != sorted.end() && *it <= last; ++it) {
            auto& slot = found[static_cast<size_t>(it - sorted.begin())];
            if (!slot) slot = width(*it);
        }
    };
    const int n = w.isArray() ? w.arrayGetLength() : 0;
    for (int i = 0; i + 1 < n;) {
        Object first = w.arrayGet(i);
        Object next = w.arrayGet(i + 1);
        if (!first.isNum()) break;
        const double c0 = first.getNum();
        if (next.isArray()) {  // c [w0 w1 ...]
            const int k = next.arrayGetLength();
            cover(c0, c0 + k - 1, [&](CID cid) {
                Object v = next.arrayGet(static_cast<int>(cid - c0));
                return v.isNum() ? v.getNum() : fallback;
            });
            i += 2;
        } else {  // c_first c_last w
            if (i + 2 >= n || !next.isNum()) break;
            Object v = w.arrayGet(i + 2);
            const double width = v.isNum() ? v.getNum() : fallback;
            cover(c0, next.getNum(), [&](CID) { return width; });
            i += 3;
        }
    }
    std::vector<double> out;
    out.reserve(cids.size());
    for (CID cid : cids) {
        const auto at = std::lower_bound(sorted.begin(), sorted.end(), cid) - sorted.begin();
        out.push_back(found[static_cast<size_t>(at)].value_or(fallback));
    }
    return out;
}

// /Ascent and /Descent of the font descriptor, when it gives them.
web_font_metrics_hint descriptor_metrics(const font_dicts& d) {
    web_font_metrics_hint hint;
    Object desc =
        d.widths_dict().isDict() ? d.widths_dict().dictLookup("FontDescriptor") : Object();
    if (!desc.isDict()) return hint;
    Object a = desc.dictLookup("Ascent"), ds = desc.dictLookup("Descent");
    if (!a.isNum() || !ds.isNum()) return hint;
    const double asc = a.getNum(), dsc = ds.getNum();
    // Zeros, swapped signs and absurd sizes are common; the program knows better then.
    if (asc > 0 && asc < 3000 && dsc <= 0 && dsc > -3000) {
        hint.ascent = asc;
        hint.descent = dsc;
    }
    return hint;
}

// The glyph a simple Type 1 / CFF font's code reaches: by name, else by the
// Unicode character of the name in the program's own character map.
unsigned gid_by_name(const font_program& program, const char* name) {
    unsigned gid = program.glyph_named(name);
    if (gid == 0 && name && *name && globalParams) {
        const Unicode u = globalParams->mapNameToUnicodeText(name);
        if (u) gid = program.glyph_of_unicode(u);
    }
    return gid;
}

// The families made to the standard fonts' metrics (URW's base 35) and to
// Arial's, Times New Roman's and Courier New's (Liberation), and IBM's
// Courier (every glyph 600 units, as Courier's), which fontconfig prefers
// for Courier where TeX Live's fonts are installed. A generic
// fallback fontconfig offers for another font (DejaVu for a TeX typewriter
// font) is a guess at its shapes: its words keep the screen font, whose
// spaces the row writer plans for.
bool metric_compatible(FT_Face face) {
    static const char* const families[] = {
        "Nimbus Sans",    "Nimbus Sans Narrow",  "Nimbus Roman", "Nimbus Mono PS",
        "Standard Symbols PS", "D050000L",        "URW Gothic",   "URW Bookman",
        "C059",           "P052",                "Z003",         "Liberation Sans",
        "Liberation Sans Narrow", "Liberation Serif", "Liberation Mono", "Courier"};
    if (!face->family_name) return false;
    return std::any_of(std::begin(families), std::end(families),
                       [&](const char* f) { return std::strcmp(face->family_name, f) == 0; });
}

}  // namespace

pdf_font_program::pdf_font_program(GfxFont& font, XRef* xref,
                                             const web_font_limits& limits)
    : font_(font), limits_(limits), kind_(kind_name(font.getType())) {
    try {
        open(xref);
    } catch (const std::bad_alloc&) {
        reason_ = "out of memory";
        program_.reset();
    }
}

pdf_font_program::~pdf_font_program() {
    gfree(code_to_gid_);
    gfree(charset_map_);
}

void pdf_font_program::open(XRef* xref) {
    const GfxFontType type = font_.getType();
    if (type == fontType3) {
        reason_ = "Type 3 font";
        return;
    }
    if (type == fontUnknownType) {
        reason_ = "unknown font type";
        return;
    }
    Ref emb;
    long index = 0;
    std::optional<std::vector<unsigned char>> bytes;
    if (font_.getEmbeddedFontID(&emb)) {
        bytes = font_.readEmbFontFile(xref);
        if (!bytes || bytes->empty()) {
            reason_ = "embedded font program cannot be read";
            return;
        }
    } else {
        bytes = read_substitute(xref, index);
        if (!bytes) return;
    }
    if (bytes->size() > limits_.max_program_bytes) {
        reason_ = "font program too large";
        return;
    }
    program_ = std::make_unique<font_program>(std::move(*bytes), index);
    dicts_ = read_dicts(font_, xref);
    const FT_Face face = program_->face();
    if (!face) {
        reason_ = "FreeType cannot read the font program";
    } else if (!substitute_path_.empty() && !metric_compatible(face)) {
        reason_ = "font program not embedded and its substitute " + substitute_path_ +
                  " is no metric-compatible one";
    } else if (!FT_IS_SCALABLE(face) || face->units_per_EM < 16 || face->units_per_EM > 16384) {
        reason_ = "font program has no usable outlines";
    } else if (!read_glyph_map()) {
        reason_ = "TrueType program cannot be read";
    }
    if (!reason_.empty()) {
        program_.reset();
        return;
    }
    choose_vertical_metrics();
}

// A font the PDF does not embed: the file Poppler draws it with (a
// metric-compatible one fontconfig finds for the standard fonts, Arial,
// Times New Roman...), read whole. Composite fonts keep the screen font:
// their codes reach a system font's glyphs only through Unicode.
std::optional<std::vector<unsigned char>> pdf_font_program::read_substitute(XRef* xref,
                                                                            long& index) {
    if (font_.isCIDFont()) {
        reason_ = "font program not embedded";
        return std::nullopt;
    }
    std::optional<GfxFontLoc> loc = font_.locateFont(xref, nullptr);
    if (!loc || loc->locType != gfxFontLocExternal || loc->path.empty()) {
        reason_ = "font program not embedded and no substitute found";
        return std::nullopt;
    }
    std::vector<unsigned char> bytes;
    FILE* f = std::fopen(loc->path.c_str(), "rb");
    if (f) {
        unsigned char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 &&
               bytes.size() <= limits_.max_program_bytes)
            bytes.insert(bytes.end(), buf, buf + n);
        std::fclose(f);
    }
    if (bytes.empty()) {
        reason_ = "substitute font file cannot be read: " + loc->path;
        return std::nullopt;
    }
    substitute_type_ = loc->fontType;
    substitute_path_ = loc->path;
    index = std::max(loc->fontNum, 0);
    kind_ = std::string(kind_name(loc->fontType)) + " substitute " + loc->path;
    return bytes;
}

bool pdf_font_program::read_glyph_map() {
    const GfxFontType type = substitute_path_.empty() ? font_.getType() : substitute_type_;
    const auto& bytes = program_->bytes();
    const int size = static_cast<int>(bytes.size());
    if (!font_.isCIDFont()) {
        if (type != fontTrueType && type != fontTrueTypeOT) return true;
        std::unique_ptr<FoFiTrueType> tt = FoFiTrueType::make(bytes.data(), size);
        if (!tt) return false;
        code_to_gid_ = static_cast<Gfx8BitFont&>(font_).getCodeToGIDMap(tt.get());
        return true;
    }
    auto& composite = static_cast<GfxCIDFont&>(font_);
    // A CIDToGIDMap belongs to TrueType programs only; a CFF program's
    // CIDs go to FreeType as they are (it reads the charset itself).
    const bool truetype = type == fontCIDType2 || type == fontCIDType2OT;
    cid_to_gid_ = truetype ? composite.getCIDToGID() : nullptr;
    cid_to_gid_len_ = truetype ? composite.getCIDToGIDLen() : 0;
    if (type == fontCIDType0COT && !cid_to_gid_) {
        std::unique_ptr<FoFiTrueType> tt = FoFiTrueType::make(bytes.data(), size);
        if (tt && tt->isOpenTypeCFF()) {
            int n = 0;
            charset_map_ = tt->getCIDToGIDMap(&n);
            cid_to_gid_ = charset_map_;
            cid_to_gid_len_ = static_cast<unsigned>(std::max(n, 0));
        }
    }
    return true;
}

// The descriptor's ascent and descent where it gives sound ones, else the
// program's, else Poppler's; the builder writes the same into the faces.
void pdf_font_program::choose_vertical_metrics() {
    const FT_Face face = program_->face();
    const web_font_metrics_hint hint = descriptor_metrics(dicts_);
    const double upem = face->units_per_EM;
    if (!substitute_path_.empty() && font_.getAscent() > 0) {
        // Poppler's own metrics of a font it substitutes (a standard font's
        // from its built-in tables): those its text boxes have.
        ascent_ = font_.getAscent() * 1000;
        descent_ = -font_.getDescent() * 1000;
    } else if (hint.ascent > 0 || hint.descent < 0) {
        ascent_ = hint.ascent;
        descent_ = -hint.descent;
    } else if (face->ascender > 0 && face->ascender - face->descender <= 3 * upem) {
        ascent_ = face->ascender * 1000.0 / upem;
        descent_ = -face->descender * 1000.0 / upem;
    } else {
        ascent_ = font_.getAscent() * 1000;
        descent_ = -font_.getDescent() * 1000;
    }
    ascent_ = std::clamp(ascent_, 0.0, 3000.0);
    descent_ = std::clamp(descent_, 0.0, 3000.0);
}

unsigned pdf_font_program::glyph_of(CharCode code) const {
    if (!program_) return 0;
    if (!font_.isCIDFont()) {
        const unsigned c = code & 0xFF;
        if (code_to_gid_) return static_cast<unsigned>(std::max(code_to_gid_[c], 0));
        return gid_by_name(*program_, static_cast<Gfx8BitFont&>(font_).getEncoding()[c]);
    }
    if (!cid_to_gid_) return code;
    return code < cid_to_gid_len_ ? static_cast<unsigned>(std::max(cid_to_gid_[code], 0)) : 0;
}

bool pdf_font_program::inked(unsigned gid) const {
    return program_ && gid != 0 && program_->inked(gid);
}

// Each use's glyph and width: the one the pages were measured with, else a
// simple font's from /Widths as Poppler read it, a composite font's from /W
// and /DW.
std::vector<web_font_glyph> pdf_font_program::glyphs_of(
    const std::vector<embedded_font_use>& uses) const {
    std::vector<web_font_glyph> glyphs;
    glyphs.reserve(uses.size());
    std::vector<double> widths;
    if (font_.isCIDFont()) {
        std::vector<CID> cids;
        for (const auto& use : uses) cids.push_back(use.code);
        widths = cid_widths(dicts_.widths_dict(), cids);
    } else {
        const auto& simple = static_cast<const Gfx8BitFont&>(font_);
        for (const auto& use : uses)
            widths.push_back(simple.getWidth(static_cast<unsigned char>(use.code & 0xFF)) * 1000);
    }
    for (size_t i = 0; i < uses.size(); ++i) {
        const double advance = std::isfinite(uses[i].advance) ? uses[i].advance : widths[i];
        glyphs.push_back({glyph_of(uses[i].code), advance, uses[i].text});
        glyphs.back().face = uses[i].face;
        if (!uses[i].accented) continue;
        // An accented letter takes its accent along; one whose accent reaches
        // no glyph shows the accented letter from the fonts listed after.
        web_font_glyph& g = glyphs.back();
        g.accented = true;
        g.accent_gid = glyph_of(uses[i].accent_code);
        g.accent_dx = uses[i].accent_dx;
        g.accent_dy = uses[i].accent_dy;
        if (g.accent_gid == 0) g.gid = 0;
    }
    return glyphs;
}

embedded_web_font pdf_font_program::build(const std::vector<embedded_font_use>& uses,
                                           bool place_here) const {
    embedded_web_font out;
    out.kind = kind_;
    out.web.face_of.assign(uses.size(), -1);
    if (!program_) {
        out.web.reason = reason_;
        return out;
    }
    try {
        out.glyphs = glyphs_of(uses);
        // A code that reaches no glyph (index 0, .notdef) draws nothing the
        // page could match; its text stays with the screen font.
        std::vector<web_font_glyph> shown;
        std::vector<size_t> shown_use;
        for (size_t i = 0; i < out.glyphs.size(); ++i) {
            if (out.glyphs[i].gid == 0) continue;
            shown.push_back(out.glyphs[i]);
            shown_use.push_back(i);
        }
        if (shown.empty()) {
            out.web.reason = "no code reaches a glyph of the program";
            return out;
        }
        // The faces carry the metrics the pages were measured with.
        web_font_metrics_hint metrics{ascent_, -descent_};
        if (metrics.ascent <= 0 && metrics.descent >= 0) metrics = {};
        if (place_here) shown = placed_in_faces(std::move(shown), limits_);
        web_font built = build_web_font(*program_, shown, font_.getNameWithoutSubsetTag(), metrics,
                                        limits_);
        std::vector<int> face_of(uses.size(), -1);
        for (size_t k = 0; k < shown_use.size() && k < built.face_of.size(); ++k)
            face_of[shown_use[k]] = built.face_of[k];
        built.face_of = std::move(face_of);
        out.web = std::move(built);
    } catch (const std::bad_alloc&) {
        out.web.faces.clear();
        out.web.face_of.assign(uses.size(), -1);
        out.web.reason = "out of memory";
    }
    return out;
}

embedded_web_font make_embedded_web_font(GfxFont& font, XRef* xref,
                                         const std::vector<embedded_font_use>& uses,
                                         const web_font_limits& limits) {
    const pdf_font_program program(font, xref, limits);
    return program.build(uses, true);
}

embedded_font_check check_embedded_font(GfxFont& font, XRef* xref, const web_font_limits& limits) {
    const pdf_font_program program(font, xref, limits);
    embedded_font_check out;
    out.reason = program.reason();
    out.ascent = program.ascent();
    out.descent = program.descent();
    return out;
}
