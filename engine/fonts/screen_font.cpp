// Screen fonts on fontconfig + FreeType. See screen_font.h.
//
// Caches, each filled on first use and kept to the end of the process:
//   matches  (face, bold, italic)                  -> font file and index
//   files    (file, index)                         -> FreeType face used to measure
//   sized    (file, index, size, faked bold)       -> FreeType size and advances
//   fonts    (face, bold, italic, height)          -> screen_font over a sized face
// The cached path does exactly what the uncached one would: the same FreeType
// face, the same size, the same load flags and the same rounding; only the
// results are kept.
#include "fonts/screen_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_SIZES_H
#include <iconv.h>
#include <strings.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fonts/font_match.h"
#include "tk/tk_trace.h"
#include "tk/tk_utf8.h"

namespace {

// Em height used for a request of height 0 (GDI's "reasonable default").
constexpr int default_em_px = 12;
// Larger requests are clamped: nothing on a page needs more, and FreeType
// refuses sizes above 0xFFFF.
constexpr int max_height_px = 16384;

const uint16_t cp1252_high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

using match_result = font_match_result;

struct file_face {
    FT_Face face = nullptr;
    FT_Size active = nullptr;                       // size object currently active on `face`
    // Handed out by screen_font::ft_face: whatever callers set on it cannot
    // disturb the sizes measured on `face`.
    FT_Face caller_face = nullptr;
};

// A font file at one size: the FreeType size object and the advances
// measured so far. Requests that resolve to the same file at the same size
// (say "Verdana" and "Minion", both standing in as DejaVu Sans) share it.
struct sized_face {
    file_face* file = nullptr;
    long size_26_6 = 0;
    bool synth_bold = false;
    // Each size keeps its own FreeType size object: switching between sizes
    // then costs no new hinting set-up.
    FT_Size size = nullptr;
    int byte_adv[256];                      // by Windows-1252 byte, -1 until measured
    int low_adv[0x250];                     // by code point below U+0250
    std::unordered_map<uint32_t, int> adv;  // the rest

    sized_face() {
        std::fill(std::begin(byte_adv), std::end(byte_adv), -1);
        std::fill(std::begin(low_adv), std::end(low_adv), -1);
    }
    ~sized_face() {
        if (!size) return;
        if (file->active == size) file->active = nullptr;
        FT_Done_Size(size);
    }

    int advance(uint32_t cp) {
        if (cp < std::size(low_adv)) {
            int& a = low_adv[cp];
            if (a < 0) a = measure(cp);
            return a;
        }
        auto it = adv.find(cp);
        if (it != adv.end()) return it->second;
        int a = measure(cp);
        adv.emplace(cp, a);
        return a;
    }

    int measure(uint32_t cp) {
        FT_Face f = file->face;
        if (!size) {
            if (FT_New_Size(f, &size) != 0) size = nullptr;
            if (size) {
                FT_Activate_Size(size);
                FT_Set_Char_Size(f, 0, size_26_6, 72, 72);
                file->active = size;
            }
        }
        if (size && file->active != size) {
            FT_Activate_Size(size);
            file->active = size;
        } else if (!size) {
            FT_Set_Char_Size(f, 0, size_26_6, 72, 72);
            file->active = nullptr;
        }
        FT_UInt g = FT_Get_Char_Index(f, cp);
        int a = 0;
        if (FT_Load_Glyph(f, g, FT_LOAD_DEFAULT) == 0)
            a = static_cast<int>((f->glyph->advance.x + 32) >> 6);
        // A simulated bold glyph is one pixel wider on the screen.
        if (synth_bold) a += 1;
        return a;
    }
};

}  // namespace

namespace {

bool valid_utf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = s[i];
        int extra = c < 0x80             ? 0
                    : (c & 0xE0) == 0xC0 ? 1
                    : (c & 0xF0) == 0xE0 ? 2
                    : (c & 0xF8) == 0xF0 ? 3
                                         : -1;
        if (extra < 0 || (extra == 1 && c < 0xC2)) return false;
        for (int k = 1; k <= extra; ++k)
            if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

bool cp932_to_utf8(const std::string& in, std::string& out) {
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::string buf(in.size() * 4 + 4, '\0');
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char* dst = buf.data();
    size_t dst_left = buf.size();
    size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1) || src_left != 0) return false;
    out.assign(buf.data(), buf.size() - dst_left);
    return true;
}

// The screen's own face substitutes, applied before fontconfig matches a
// face: the base names PDFs use for the standard fonts, and the PostScript
// names of the Windows core faces, stand for the screen's metric twins as
// they do on a Windows screen. Left to fontconfig, Helvetica would come out
// in a face whose cell is much taller than its em (visibly smaller), and the
// PostScript names, which it does not know, in DejaVu Sans. Weight and slant
// come from the request, not from the name.
std::string substitute_face(const std::string& face) {
    static const std::pair<const char*, const char*> pairs[] = {
        {"Helvetica", "Arial"},
        {"Helv", "Arial"},
        {"ArialMT", "Arial"},
        {"Arial-BoldMT", "Arial"},
        {"Arial-ItalicMT", "Arial"},
        {"Arial-BoldItalicMT", "Arial"},
        {"Times", "Times New Roman"},
        {"Times-Roman", "Times New Roman"},
        {"Tms Rmn", "Times New Roman"},
        {"TimesNewRomanPSMT", "Times New Roman"},
        {"TimesNewRomanPS", "Times New Roman"},  // a PostScript name less its style
        {"TimesNewRomanPS-BoldMT", "Times New Roman"},
        {"TimesNewRomanPS-ItalicMT", "Times New Roman"},
        {"TimesNewRomanPS-BoldItalicMT", "Times New Roman"},
        {"Courier", "Courier New"},
        {"CourierNewPSMT", "Courier New"},
        {"CourierNewPS", "Courier New"},
        {"CourierNewPS-BoldMT", "Courier New"},
        {"CourierNewPS-ItalicMT", "Courier New"},
        {"CourierNewPS-BoldItalicMT", "Courier New"},
    };
    for (const auto& [from, to] : pairs)
        if (face == from) return to;
    return face;
}

class font_cache {
public:
    static font_cache& get() {
        // Never destroyed: a late static may still hold a face while the
        // process ends.
        static font_cache* c = new font_cache();
        return *c;
    }

    ~font_cache() {
        clear();
        if (ft_) FT_Done_FreeType(ft_);
    }

    void clear();
    const match_result& match(const std::string& face, bool bold, bool italic);
    file_face* file(const std::string& path, int index);
    const screen_font* font(const std::string& face, int height, int weight, bool italic);
    FT_Library ft() { return ft_; }

private:
    font_cache() {
        if (FT_Init_FreeType(&ft_) != 0) ft_ = nullptr;
    }
    FT_Library ft_ = nullptr;
    std::map<std::tuple<std::string, bool, bool>, match_result> matches_;
    std::map<std::pair<std::string, int>, std::unique_ptr<file_face>> files_;
    std::map<std::tuple<std::string, int, long, bool>, std::unique_ptr<sized_face>> sized_;
    sized_face* sized(file_face* f, const std::string& path, int index, long size_26_6,
                      bool synth_bold);
    struct font_key {
        std::string face;
        int height;
        bool bold, italic;
        bool operator==(const font_key&) const = default;
    };
    struct font_key_hash {
        size_t operator()(const font_key& k) const {
            return std::hash<std::string>()(k.face) ^
                   (static_cast<size_t>(k.height) * 0x9E3779B97F4A7C15ull) ^ (k.bold ? 0x51 : 0) ^
                   (k.italic ? 0x1F3 : 0);
        }
    };
    std::unordered_map<font_key, std::unique_ptr<screen_font>, font_key_hash> fonts_;
    // Last lookup: text asks for a font per string, mostly the same one.
    font_key last_key_{"", 0, false, false};
    const screen_font* last_font_ = nullptr;
    bool last_valid_ = false;
};

}  // namespace

struct screen_font::impl {
    file_face* file = nullptr;
    sized_face* sized = nullptr;
    std::string path;
    int index = 0;
};

struct screen_font_access {
    static screen_font* make() { return new screen_font(); }
    static void set(screen_font& s, const std::string& face, const std::string& family, bool bold,
                    bool italic, bool vertical, bool sb, bool si, double em,
                    const screen_font_metrics& m, screen_font::impl* impl) {
        s.face_ = face;
        s.resolved_family_ = family;
        s.bold_ = bold;
        s.italic_ = italic;
        s.vertical_ = vertical;
        s.synth_bold_ = sb;
        s.synth_italic_ = si;
        s.em_px_ = static_cast<int>(std::lround(em));
        s.em_exact_ = em;
        s.metrics_ = m;
        s.impl_ = impl;
    }
};

namespace {

void font_cache::clear() {
    fonts_.clear();
    sized_.clear();
    last_valid_ = false;
    last_font_ = nullptr;
    for (auto& [key, f] : files_) {
        if (f->caller_face) FT_Done_Face(f->caller_face);
        if (f->face) FT_Done_Face(f->face);
    }
    files_.clear();
    matches_.clear();
}

const match_result& font_cache::match(const std::string& face, bool bold, bool italic) {
    auto key = std::make_tuple(face, bold, italic);
    auto it = matches_.find(key);
    if (it != matches_.end()) return it->second;
    FcPattern* m = fc_best_match(face, bold, italic);
    match_result r = read_match(m);
    if (m) FcPatternDestroy(m);
    tk_trace(1, "screen_font: '%s'%s%s -> %s", face.c_str(), bold ? " bold" : "",
             italic ? " italic" : "", r.ok ? r.file.c_str() : "(none)");
    return matches_.emplace(key, r).first->second;
}

file_face* font_cache::file(const std::string& path, int index) {
    auto key = std::make_pair(path, index);
    auto it = files_.find(key);
    if (it != files_.end()) return it->second.get();
    auto f = std::make_unique<file_face>();
    if (!ft_ || FT_New_Face(ft_, path.c_str(), index, &f->face) != 0) f->face = nullptr;
    if (f->face && !(f->face->face_flags & FT_FACE_FLAG_SCALABLE)) {
        FT_Done_Face(f->face);
        f->face = nullptr;
    }
    return files_.emplace(key, std::move(f)).first->second.get();
}

sized_face* font_cache::sized(file_face* f, const std::string& path, int index, long size_26_6,
                              bool synth_bold) {
    auto key = std::make_tuple(path, index, size_26_6, synth_bold);
    auto it = sized_.find(key);
    if (it != sized_.end()) return it->second.get();
    auto sf = std::make_unique<sized_face>();
    sf->file = f;
    sf->size_26_6 = size_26_6;
    sf->synth_bold = synth_bold;
    return sized_.emplace(key, std::move(sf)).first->second.get();
}


const screen_font* font_cache::font(const std::string& face_in, int height, int weight,
                                    bool italic) {
    const bool bold = weight >= 600;
    if (last_valid_ && last_key_.height == height && last_key_.bold == bold &&
        last_key_.italic == italic && last_key_.face == face_in)
        return last_font_;
    font_key key{face_in, height, bold, italic};
    auto it = fonts_.find(key);
    const screen_font* result = nullptr;
    if (it != fonts_.end()) {
        result = it->second.get();
    } else {
        std::string face = screen_font_face_name(face_in);
        bool vertical = false;
        if (!face.empty() && face[0] == '@') {
            vertical = true;
            face.erase(0, 1);
        }
        const match_result& m = match(substitute_face(face), bold, italic);
        file_face* f = m.ok ? file(m.file, m.index) : nullptr;
        std::unique_ptr<screen_font> sf;
        if (f && f->face) {
            FT_Face ft = f->face;
            // Bold or italic the file lacks is faked, as a screen font does.
            const bool synth_bold = bold && !(ft->style_flags & FT_STYLE_FLAG_BOLD);
            const bool synth_italic = italic && !(ft->style_flags & FT_STYLE_FLAG_ITALIC);
            const double upem = ft->units_per_EM ? ft->units_per_EM : 2048;
            const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
            double asc_u = ft->ascender, desc_u = -ft->descender;
            if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
                asc_u = os2->usWinAscent;
                desc_u = os2->usWinDescent;
            }
            int h = height;
            if (h == 0) h = -default_em_px;
            if (h > max_height_px) h = max_height_px;
            if (h < -max_height_px) h = -max_height_px;
            // Negative: the em is that many pixels. Positive: the cell
            // (ascent + descent) is, and the em follows from the font's design.
            double em = h < 0 ? -h : h * upem / (asc_u + desc_u);
            long size_26_6 = std::lround(em * 64.0);
            if (size_26_6 < 64) size_26_6 = 64;
            em = size_26_6 / 64.0;

            auto* im = new screen_font::impl();
            im->file = f;
            im->path = m.file;
            im->index = m.index;
            im->sized = sized(f, m.file, m.index, size_26_6, synth_bold);

            screen_font_metrics mt;
            mt.ascent = static_cast<int>(std::ceil(asc_u * em / upem - 1e-6));
            mt.descent = static_cast<int>(std::ceil(desc_u * em / upem - 1e-6));
            mt.height = mt.ascent + mt.descent;
            mt.internal_leading = mt.height - static_cast<int>(std::lround(em));
            if (mt.internal_leading < 0) mt.internal_leading = 0;
            double avg_u = os2 && os2->version != 0xFFFF && os2->xAvgCharWidth > 0
                               ? os2->xAvgCharWidth
                               : upem / 2;
            mt.avg_char_width = static_cast<int>(std::lround(avg_u * em / upem));
            mt.max_char_width = static_cast<int>(std::lround(ft->max_advance_width * em / upem));

            sf.reset(screen_font_access::make());
            screen_font_access::set(*sf, face, m.family, bold, italic, vertical, synth_bold,
                                    synth_italic, em, mt, im);
            result = sf.get();
        }
        fonts_.emplace(std::move(key), std::move(sf));
    }
    last_key_ = font_key{face_in, height, bold, italic};
    last_font_ = result;
    last_valid_ = true;
    return result;
}

}  // namespace

FcPattern* fc_best_match(const std::string& family, bool bold, bool italic) {
    if (family.empty() || !FcInit()) return nullptr;
    FcPattern* p = FcPatternCreate();
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(p, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(p, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(p, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult res = FcResultNoMatch;
    FcPattern* m = FcFontMatch(nullptr, p, &res);
    FcPatternDestroy(p);
    return m;
}

match_result read_match(FcPattern* m) {
    match_result r;
    FcChar8* file = nullptr;
    if (m && FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch && file) {
        r.ok = true;
        r.file = reinterpret_cast<const char*>(file);
        int index = 0;
        FcPatternGetInteger(m, FC_INDEX, 0, &index);
        r.index = index;
        FcChar8* fam = nullptr;
        if (FcPatternGetString(m, FC_FAMILY, 0, &fam) == FcResultMatch && fam)
            r.family = reinterpret_cast<const char*>(fam);
    }
    return r;
}

FT_Library font_freetype_library() { return font_cache::get().ft(); }

screen_font::~screen_font() { delete impl_; }

FT_Face screen_font::ft_face() const {
    file_face* f = impl_->file;
    if (!f->caller_face) {
        FT_Library lib = font_cache::get().ft();
        if (!lib || FT_New_Face(lib, impl_->path.c_str(), impl_->index, &f->caller_face) != 0)
            f->caller_face = nullptr;
    }
    return f->caller_face;
}

unsigned screen_font::glyph_index(uint32_t code_point) const {
    return FT_Get_Char_Index(impl_->file->face, code_point);
}

int screen_font::text_width(const char* bytes, size_t n) const {
    int w = 0;
    sized_face* sf = impl_->sized;
    int* table = sf->byte_adv;
    for (size_t i = 0; i < n; ++i) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        int a = table[b];
        if (a < 0) a = table[b] = sf->advance(screen_font_cp1252(b));
        w += a;
    }
    return w;
}

const screen_font* screen_font_get(const std::string& face, int height, int weight, bool italic) {
    return font_cache::get().font(face, height, weight, italic);
}

const screen_font* screen_font_system() {
    // The stock font of a fresh screen context: bold sans, 16 pixel cell.
    return screen_font_get("sans-serif", 16, 700, false);
}

uint32_t screen_font_cp1252(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? cp1252_high[byte - 0x80] : byte;
}

std::string screen_font_face_name(const std::string& face_bytes) {
    std::string utf8;
    if (valid_utf8(face_bytes)) {
        utf8 = face_bytes;
    } else if (!cp932_to_utf8(face_bytes, utf8)) {
        utf8.clear();
        for (unsigned char c : face_bytes) tk_append_utf8(utf8, screen_font_cp1252(c));
    }
    std::string prefix;
    std::string name = utf8;
    if (!name.empty() && name[0] == '@') {
        prefix = "@";
        name.erase(0, 1);
    }
    // Windows' localized face names, as fontconfig's aliases know them.
    static const std::pair<const char*, const char*> known[] = {
        {"\xEF\xBC\xAD\xEF\xBC\xB3 \xE6\x98\x8E\xE6\x9C\x9D", "MS Mincho"},  // ＭＳ 明朝
        {"\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE6\x98\x8E\xE6\x9C\x9D",
         "MS PMincho"},  // ＭＳ Ｐ明朝
        {"\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF",
         "MS Gothic"},  // ＭＳ ゴシック
        {"\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF",
         "MS PGothic"},                                                  // ＭＳ Ｐゴシック
        {"\xE3\x83\xA1\xE3\x82\xA4\xE3\x83\xAA\xE3\x82\xAA", "Meiryo"},  // メイリオ
        {"\xE6\xB8\xB8\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF",
         "Yu Gothic"},                                          // 游ゴシック
        {"\xE6\xB8\xB8\xE6\x98\x8E\xE6\x9C\x9D", "Yu Mincho"},  // 游明朝
        {"\xE5\xAE\x8B\xE4\xBD\x93", "SimSun"},                 // 宋体
        {"\xE9\xBB\x91\xE4\xBD\x93", "SimHei"},                 // 黑体
    };
    for (const auto& [local, latin] : known)
        if (name == local) return prefix + latin;
    return utf8;
}

void screen_font_cache_clear() { font_cache::get().clear(); }
