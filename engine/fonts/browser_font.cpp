// Browser fonts on fontconfig + FreeType. See browser_font.h.
#include "fonts/browser_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <strings.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>

#include "fonts/font_match.h"
#include "fonts/screen_font.h"  // screen_font_face_name
#include "tk/tk_trace.h"

struct browser_font::impl {
    FT_Face face = nullptr;
    double upem = 2048;
    bool kerning = false;
    // A code point's glyph and its design-unit advance (-2: no glyph), read
    // once: text is measured per word, so the cmap and the glyph loads are
    // not repeated for every character.
    struct glyph_metrics {
        FT_UInt glyph = 0;
        int adv = -1;  // -1: not read yet
    };
    glyph_metrics low[0x250];
    std::unordered_map<uint32_t, glyph_metrics> high;
    double ascent = 0, line_gap = 0;  // in ems

    ~impl() {
        if (face) FT_Done_Face(face);
    }

    const glyph_metrics& metrics(uint32_t cp) {
        glyph_metrics& m = cp < std::size(low) ? low[cp] : high[cp];
        if (m.adv == -1) {
            m.glyph = FT_Get_Char_Index(face, cp);
            m.adv = m.glyph != 0 && FT_Load_Glyph(face, m.glyph,
                                                  FT_LOAD_NO_SCALE | FT_LOAD_IGNORE_TRANSFORM) == 0
                        ? static_cast<int>(face->glyph->advance.x)
                        : -2;
        }
        return m;
    }
};

struct browser_font_access {
    static browser_font* make() { return new browser_font(); }
    static void set(browser_font& f, std::string family, browser_font::impl* im) {
        f.family_ = std::move(family);
        f.impl_ = im;
    }
};

browser_font::~browser_font() { delete impl_; }

double browser_font::text_width(const char32_t* cps, size_t n, double em) const {
    impl& im = *impl_;
    long units = 0;
    double missing_ems = 0;
    FT_UInt prev = 0;
    for (size_t i = 0; i < n; ++i) {
        const auto& m = im.metrics(cps[i]);
        const FT_UInt g = m.glyph;
        const int a = m.adv;
        if (a < 0) {
            missing_ems += 0.5;
            prev = 0;
            continue;
        }
        units += a;
        if (im.kerning && prev && g) {
            FT_Vector k;
            if (FT_Get_Kerning(im.face, prev, g, FT_KERNING_UNSCALED, &k) == 0) units += k.x;
        }
        prev = g;
    }
    return units * em / im.upem + missing_ems * em;
}

int browser_font::ascent(double em) const {
    return static_cast<int>(std::lround(impl_->ascent * em));
}

int browser_font::baseline_offset(double em) const {
    const long gap = std::lround(impl_->line_gap * em);
    return ascent(em) + static_cast<int>(gap / 2);
}

namespace {

// Families a browser treats as one when fontconfig offers one for another:
// the metric twins (the same widths, by design).
const char* const browser_twins[][3] = {
    {"Arial", "Arimo", "Liberation Sans"},
    {"Times New Roman", "Tinos", "Liberation Serif"},
    {"Courier New", "Cousine", "Liberation Mono"},
    {"Symbol", "Symbol Neu", "Symbol Neu"},
};

int twin_class(const char* family) {
    for (size_t i = 0; i < std::size(browser_twins); ++i)
        for (const char* name : browser_twins[i])
            if (strcasecmp(name, family) == 0) return static_cast<int>(i);
    return -1;
}

// What fontconfig matches for `family`, and whether a browser accepts it: the
// matched font must carry the family asked for, or be its metric twin; any
// other fallback fontconfig offers (DejaVu Sans for "Verdana", Liberation
// Sans Narrow for "Arial Narrow") the browser turns down.
font_match_result browser_match(const std::string& family, bool bold, bool italic, bool& accepted) {
    accepted = false;
    FcPattern* m = fc_best_match(family, bold, italic);
    font_match_result r = read_match(m);
    if (r.ok) {
        const int wanted_class = twin_class(family.c_str());
        FcChar8* fam = nullptr;
        for (int i = 0; !accepted && FcPatternGetString(m, FC_FAMILY, i, &fam) == FcResultMatch;
             ++i) {
            const char* name = reinterpret_cast<const char*>(fam);
            accepted = strcasecmp(name, family.c_str()) == 0 ||
                       (wanted_class >= 0 && twin_class(name) == wanted_class);
        }
    }
    if (m) FcPatternDestroy(m);
    return r;
}

// The font the browser shows for text whose families all fail.
constexpr const char* browser_default_family = "Times New Roman";

}  // namespace

const browser_font* browser_font_get(const std::string& family, bool bold, bool italic) {
    static std::map<std::tuple<std::string, bool, bool>, std::unique_ptr<browser_font>> fonts;
    auto key = std::make_tuple(family, bold, italic);
    auto it = fonts.find(key);
    if (it != fonts.end()) return it->second.get();

    bool accepted = false;
    font_match_result m = browser_match(screen_font_face_name(family), bold, italic, accepted);
    if (!accepted && family != browser_default_family)
        m = browser_match(browser_default_family, bold, italic, accepted);
    std::unique_ptr<browser_font> f;
    FT_Library lib = font_freetype_library();
    FT_Face face = nullptr;
    if (m.ok && lib && FT_New_Face(lib, m.file.c_str(), m.index, &face) == 0) {
        auto* im = new browser_font::impl();
        im->face = face;
        if (face->units_per_EM) im->upem = face->units_per_EM;
        im->kerning = FT_HAS_KERNING(face);
        // The ascender and line height of the horizontal header, as the
        // browser's font engine reads them.
        im->ascent = face->ascender / im->upem;
        im->line_gap = (face->height - (face->ascender - face->descender)) / im->upem;
        if (im->line_gap < 0) im->line_gap = 0;
        f.reset(browser_font_access::make());
        browser_font_access::set(*f, m.family, im);
        tk_trace(1, "browser_font: '%s'%s%s -> %s", family.c_str(), bold ? " bold" : "",
                 italic ? " italic" : "", m.file.c_str());
    }
    return fonts.emplace(std::move(key), std::move(f)).first->second.get();
}
