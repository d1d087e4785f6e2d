#include "html/embedded_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <GfxFont.h>
#include <GlobalParams.h>
#include <Object.h>
#include <XRef.h>
#include <fofi/FoFiTrueType.h>
#include <goo/gmem.h>

#include <algorithm>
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

// A gmalloc'd map from Poppler, freed on every way out.
struct gmem_ints {
    int* p = nullptr;
    ~gmem_ints() { gfree(p); }
};

// The font dictionary and, for a composite font, its descendant.
struct font_dicts {
    Object font;
    Object descendant;
    const Object& widths_dict() const { return descendant.isDict() ? descendant : font; }
};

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

struct ft_program {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    ft_program(const std::vector<unsigned char>& bytes) {
        if (FT_Init_FreeType(&lib)) return;
        if (FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face))
            face = nullptr;
    }
    ~ft_program() {
        if (face) FT_Done_Face(face);
        if (lib) FT_Done_FreeType(lib);
    }
};

// The glyph a simple Type 1 / CFF font's code reaches: by name, else by the
// Unicode character of the name in the program's own character map.
unsigned gid_by_name(FT_Face face, const char* name) {
    if (!face || !name || !*name) return 0;
    unsigned gid = FT_Get_Name_Index(face, name);
    if (gid == 0 && globalParams && face->charmap &&
        face->charmap->encoding == FT_ENCODING_UNICODE) {
        const Unicode u = globalParams->mapNameToUnicodeText(name);
        if (u) gid = FT_Get_Char_Index(face, u);
    }
    return gid;
}

embedded_web_font make(GfxFont& font, XRef* xref, const std::vector<embedded_font_use>& uses,
                       const web_font_limits& limits) {
    embedded_web_font out;
    out.kind = kind_name(font.getType());
    out.web.face_of.assign(uses.size(), -1);
    const auto none = [&](std::string why) {
        out.web.reason = std::move(why);
        return std::move(out);
    };
    const GfxFontType type = font.getType();
    if (type == fontType3) return none("Type 3 font");
    if (type == fontUnknownType) return none("unknown font type");
    Ref emb;
    if (!font.getEmbeddedFontID(&emb)) return none("font program not embedded");
    std::optional<std::vector<unsigned char>> program = font.readEmbFontFile(xref);
    if (!program || program->empty()) return none("embedded font program cannot be read");
    if (program->size() > limits.max_program_bytes) return none("font program too large");
    const int size = static_cast<int>(program->size());

    const font_dicts dicts = read_dicts(font, xref);
    out.glyphs.reserve(uses.size());
    if (!font.isCIDFont()) {
        auto& simple = static_cast<Gfx8BitFont&>(font);
        gmem_ints code_to_gid;
        std::unique_ptr<ft_program> ft;
        if (type == fontTrueType || type == fontTrueTypeOT) {
            std::unique_ptr<FoFiTrueType> tt = FoFiTrueType::make(program->data(), size);
            if (!tt) return none("TrueType program cannot be read");
            code_to_gid.p = simple.getCodeToGIDMap(tt.get());
        } else {
            ft = std::make_unique<ft_program>(*program);
            if (!ft->face) return none("FreeType cannot read the font program");
        }
        char** enc = simple.getEncoding();
        const auto gid_of = [&](CharCode code) {
            const unsigned c = code & 0xFF;
            return code_to_gid.p ? static_cast<unsigned>(std::max(code_to_gid.p[c], 0))
                                 : gid_by_name(ft->face, enc[c]);
        };
        for (const auto& use : uses) {
            const unsigned c = use.code & 0xFF;
            out.glyphs.push_back({gid_of(use.code),
                                  simple.getWidth(static_cast<unsigned char>(c)) * 1000, use.text});
            if (use.accented) out.glyphs.back().accent_gid = gid_of(use.accent_code);
        }
    } else {
        auto& composite = static_cast<GfxCIDFont&>(font);
        // A CIDToGIDMap belongs to TrueType programs only; a CFF program's
        // CIDs go to FreeType as they are (it reads the charset itself).
        const bool truetype = type == fontCIDType2 || type == fontCIDType2OT;
        const int* cid_to_gid = truetype ? composite.getCIDToGID() : nullptr;
        unsigned cid_to_gid_len = truetype ? composite.getCIDToGIDLen() : 0;
        gmem_ints charset_map;
        if (type == fontCIDType0COT && !cid_to_gid) {
            std::unique_ptr<FoFiTrueType> tt = FoFiTrueType::make(program->data(), size);
            if (tt && tt->isOpenTypeCFF()) {
                int n = 0;
                charset_map.p = tt->getCIDToGIDMap(&n);
                cid_to_gid = charset_map.p;
                cid_to_gid_len = static_cast<unsigned>(std::max(n, 0));
            }
        }
        std::vector<CID> cids;
        for (const auto& use : uses) cids.push_back(use.code);
        const std::vector<double> widths = cid_widths(dicts.widths_dict(), cids);
        const auto gid_of = [&](CID cid) -> unsigned {
            if (!cid_to_gid) return cid;
            return cid < cid_to_gid_len ? static_cast<unsigned>(std::max(cid_to_gid[cid], 0)) : 0;
        };
        for (size_t i = 0; i < uses.size(); ++i) {
            out.glyphs.push_back({gid_of(cids[i]), widths[i], uses[i].text});
            if (uses[i].accented) out.glyphs.back().accent_gid = gid_of(uses[i].accent_code);
        }
    }
    // An accented letter takes its accent along; one whose accent reaches
    // no glyph shows the accented letter from the fonts listed after.
    for (size_t i = 0; i < uses.size(); ++i) {
        if (!uses[i].accented) continue;
        web_font_glyph& g = out.glyphs[i];
        g.accented = true;
        g.accent_dx = uses[i].accent_dx;
        g.accent_dy = uses[i].accent_dy;
        if (g.accent_gid == 0) g.gid = 0;
    }

    // A code that reaches no glyph (index 0, .notdef) draws nothing the page
    // could match; its text stays with the screen font.
    std::vector<web_font_glyph> shown;
    std::vector<size_t> shown_use;
    for (size_t i = 0; i < out.glyphs.size(); ++i) {
        if (out.glyphs[i].gid == 0) continue;
        shown.push_back(out.glyphs[i]);
        shown_use.push_back(i);
    }
    if (shown.empty()) return none("no code reaches a glyph of the program");

    std::string name = font.getNameWithoutSubsetTag();
    web_font built = build_web_font(program->data(), program->size(), shown, name,
                                    descriptor_metrics(dicts), limits);
    std::vector<int> face_of(uses.size(), -1);
    for (size_t k = 0; k < shown_use.size() && k < built.face_of.size(); ++k)
        face_of[shown_use[k]] = built.face_of[k];
    built.face_of = std::move(face_of);
    out.web = std::move(built);
    return out;
}

}  // namespace

embedded_web_font make_embedded_web_font(GfxFont& font, XRef* xref,
                                         const std::vector<embedded_font_use>& uses,
                                         const web_font_limits& limits) {
    try {
        return make(font, xref, uses, limits);
    } catch (const std::bad_alloc&) {
        embedded_web_font out;
        out.kind = kind_name(font.getType());
        out.web.face_of.assign(uses.size(), -1);
        out.web.reason = "out of memory";
        return out;
    }
}

embedded_font_check check_embedded_font(GfxFont& font, XRef* xref, const web_font_limits& limits) {
    embedded_font_check out;
    try {
        const GfxFontType type = font.getType();
        Ref emb;
        if (type == fontType3) {
            out.reason = "Type 3 font";
        } else if (type == fontUnknownType) {
            out.reason = "unknown font type";
        } else if (!font.getEmbeddedFontID(&emb)) {
            out.reason = "font program not embedded";
        } else {
            std::optional<std::vector<unsigned char>> program = font.readEmbFontFile(xref);
            if (!program || program->empty()) {
                out.reason = "embedded font program cannot be read";
            } else if (program->size() > limits.max_program_bytes) {
                out.reason = "font program too large";
            } else {
                const ft_program ft(*program);
                const FT_Face face = ft.face;
                if (!face) {
                    out.reason = "FreeType cannot read the font program";
                } else if (!FT_IS_SCALABLE(face) || face->units_per_EM < 16 ||
                           face->units_per_EM > 16384) {
                    out.reason = "font program has no usable outlines";
                } else {
                    const web_font_metrics_hint hint = descriptor_metrics(read_dicts(font, xref));
                    const double upem = face->units_per_EM;
                    if (hint.ascent > 0 || hint.descent < 0) {
                        out.ascent = hint.ascent;
                        out.descent = -hint.descent;
                    } else if (face->ascender > 0 && face->ascender - face->descender <= 3 * upem) {
                        out.ascent = face->ascender * 1000.0 / upem;
                        out.descent = -face->descender * 1000.0 / upem;
                    } else {
                        out.ascent = font.getAscent() * 1000;
                        out.descent = -font.getDescent() * 1000;
                    }
                    out.ascent = std::clamp(out.ascent, 0.0, 3000.0);
                    out.descent = std::clamp(out.descent, 0.0, 3000.0);
                }
            }
        }
    } catch (const std::bad_alloc&) {
        out.reason = "out of memory";
    }
    return out;
}
