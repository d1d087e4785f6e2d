// The document's fonts as web fonts. See web_font_registry.h.
#include "html/web_font_registry.h"

#include <GfxFont.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>

#include "tk/tk_exception.h"
#include "tk/tk_file.h"
#include "tk/tk_trace.h"

namespace {

// Standard base64 with '=' padding: every three bytes become four digits, and a last one or two
// bytes become two or three digits padded to four. Four bytes, for example, reserve (4+2)/3*4 = 8
// characters: one full group, then one byte as two digits and "==".
std::string base64(const std::string& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // The loop takes only complete groups of three; `i + 2 < size` leaves a remainder of 0, 1 or 2
    // bytes for the padded tail below.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += digits[v >> 18];
        out += digits[(v >> 12) & 63];
        out += digits[(v >> 6) & 63];
        out += digits[v & 63];
    }
    // With one byte left the third digit is '=' too; with two, only the fourth is.
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (two ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0);
        out += digits[v >> 18];
        out += digits[(v >> 12) & 63];
        out += two ? digits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Any failure to open throws before anything is written; the bytes are then written whole and the
// file handed to tk_close_written.
void write_file(const std::string& name, const std::string& bytes) {
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) throw tk_exception("Cannot open destination file", 1);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    tk_close_written(f);
}

}  // namespace

// Font 3 face 0 gives "hf3"; font 3 face 1 gives "hf3-2", so the suffix is the face index plus one
// and a first face has none.
std::string web_font_registry::family_name(web_face_ref ref) {
    std::string name = "hf" + std::to_string(ref.font);
    if (ref.face > 0) name += "-" + std::to_string(ref.face + 1);
    return name;
}

// A font with a valid object reference is found by (num, gen), so two GfxFont objects for one PDF
// font share a record; one without is found by its pointer alone.
web_font_registry::record& web_font_registry::find_or_add(const std::shared_ptr<GfxFont>& font,
                                                          XRef* xref, const font_handle& stand_in) {
    const Ref id = *font->getID();
    const bool by_ref = id != Ref::INVALID();
    if (by_ref) {
        auto at = by_ref_.find({id.num, id.gen});
        if (at != by_ref_.end()) return *at->second;
    } else {
        auto at = by_pointer_.find(font.get());
        if (at != by_pointer_.end()) return *at->second;
    }
    fonts_.push_back(std::make_unique<record>());
    record& r = *fonts_.back();
    r.font = font;
    r.xref = xref;
    // Numbers start at 1 (the size after the push), which is why handle and page_rules index
    // fonts_ with `font - 1`.
    r.number = static_cast<int>(fonts_.size());
    r.stand_in = stand_in;
    if (by_ref)
        by_ref_[{id.num, id.gen}] = &r;
    else
        by_pointer_[font.get()] = &r;
    const std::string name = font->getName() ? *font->getName() : std::string();
    // Once the fonts are built no program is opened, so a font first seen afterwards always keeps
    // the screen font.
    if (built_) {
        r.reason = "first shown after the fonts were written";
    } else {
        r.program = std::make_unique<pdf_font_program>(*font, xref);
        r.reason = r.program->reason();
        // A program that gives a reason is dropped at once; a record thus has a program only while
        // its reason is empty.
        if (!r.reason.empty()) r.program.reset();
    }
    if (r.reason.empty())
        tk_trace(2, "web font hf%d: %s", r.number, name.c_str());
    else
        tk_trace(2, "screen font for %s: %s", name.c_str(), r.reason.c_str());
    return r;
}

web_face_ref web_font_registry::use(const std::shared_ptr<GfxFont>& font, XRef* xref, CharCode code,
                                    std::u32string& text, double advance,
                                    const font_handle& stand_in) {
    // A null font, a font without a web font, and every later use of such a font give {-1, -1}.
    if (!font) return {};
    record& r = find_or_add(font, xref, stand_in);
    if (!r.reason.empty() || !r.program) return {};
    auto known = r.face_of_code.find(code);
    // A code seen before returns its first face and replaces the text by its Private Use point if
    // it got one; nothing new is recorded.
    if (known != r.face_of_code.end()) {
        if (known->second.private_use) text.assign(1, known->second.private_use);
        return {r.number, known->second.face};
    }

    // A code that reaches no glyph stays with the screen font, as the
    // builder leaves it out.
    const unsigned gid = r.program->glyph_of(code);
    // The Private Use point, when given, replaces the text before the single-code-point test, so
    // an unmappable glyph always counts as one code point.
    const char32_t private_use = private_use_for(r, gid, text);
    if (private_use) text.assign(1, private_use);
    int face = -1;
    if (gid != 0 && text.size() == 1) face = place(r, text[0], advance, gid);
    // A glyph for several code points becomes a ligature of the first face
    // that shows them all, as the builder makes it; its word still takes
    // the face of its letters (the glyph's face stays -1 for the page).
    int built_in = face;
    // A ligature's word is returned with `face` (-1), while its recorded use carries `built_in`;
    // the two differ on purpose.
    if (gid != 0 && text.size() >= 2) {
        built_in = place_ligature(r, text, gid, advance);
        // Its letters may come later.
        if (built_in < 0) r.pending_ligatures.push_back({r.uses.size(), gid, text, advance});
    }
    r.face_of_code.emplace(code, record::code_use{face, private_use});
    embedded_font_use use{code, text};
    // The faces' advances are the widths the pages measured (a composite
    // font's drawn advance); one not known leaves it to the font's widths.
    if (advance > 0) use.advance = advance;
    use.face = built_in;
    r.uses.push_back(std::move(use));
    return {r.number, face};
}

char32_t web_font_registry::private_use_for(record& r, unsigned gid, const std::u32string& text) {
    // A code reaching no glyph draws nothing; its text stays as it is.
    if (gid == 0 || text.empty()) return 0;
    // The text is usable when the browser may map each of its code points and it is not a single
    // white-space point over a glyph that has ink.
    const bool usable =
        std::all_of(text.begin(), text.end(), [](char32_t cp) { return web_font_may_map(cp); }) &&
        !(text.size() == 1 && is_white_space_point(text[0]) && r.program->inked(gid));
    if (usable) return 0;
    auto known = r.private_use_of_glyph.find(gid);
    if (known != r.private_use_of_glyph.end()) return known->second;
    const char32_t cp = next_private_point(r);
    // A point is remembered per glyph, so every code reaching one glyph shares it; a 0 (none left)
    // is not remembered and is asked for again next time.
    if (cp) r.private_use_of_glyph.emplace(gid, cp);
    return cp;
}

char32_t web_font_registry::next_private_point(record& r) {
    // Skip code points the font's own text already shows in its first face.
    while (r.next_private_use <= last_private_use && r.placer.maps(0, r.next_private_use))
        ++r.next_private_use;
    if (r.next_private_use > last_private_use) return 0;
    return r.next_private_use++;
}

web_font_registry::printed_glyph web_font_registry::use_printed(
    const std::shared_ptr<GfxFont>& font, XRef* xref, CharCode code, double advance,
    const font_handle& stand_in) {
    // A non-finite or negative advance is refused before any record is made.
    if (!font || !std::isfinite(advance) || advance < 0) return {};
    record& r = find_or_add(font, xref, stand_in);
    if (!r.reason.empty() || !r.program) return {};
    // Advances a thousandth of an em apart are one glyph of the face.
    const long width = std::lround(advance);
    const auto key = std::make_pair(code, width);
    auto known = r.printed.find(key);
    if (known != r.printed.end()) return known->second;
    printed_glyph glyph;
    const unsigned gid = r.program->glyph_of(code);
    if (gid != 0) glyph.point = next_private_point(r);
    if (glyph.point) {
        const int face = place(r, glyph.point, static_cast<double>(width), gid);
        if (face >= 0) glyph.face = {r.number, face};
        embedded_font_use use{code, std::u32string(1, glyph.point)};
        use.advance = static_cast<double>(width);
        use.face = face;
        r.uses.push_back(std::move(use));
    }
    // A glyph that got no face, or no point, comes back as {} and is remembered so, and the same
    // (code, width) fails at once later.
    if (glyph.face.face < 0) glyph = {};
    r.printed.emplace(key, glyph);
    return glyph;
}

int web_font_registry::place_ligature(record& r, const std::u32string& text, unsigned gid,
                                      double advance) {
    // The placer decides the face; only a placed ligature is measured, in that face, as one glyph.
    const int f = r.placer.place_ligature(text, gid, advance);
    if (f >= 0) r.faces[static_cast<size_t>(f)]->add_ligature(text, advance);
    return f;
}

void web_font_registry::place_pending_ligatures(record& r) {
    auto& pending = r.pending_ligatures;
    // Each pending ligature is retried; one now placed gets its face written into its recorded use
    // and leaves the list, and `erase` yields the next element.
    for (auto it = pending.begin(); it != pending.end();) {
        const int f = place_ligature(r, it->text, it->gid, it->advance);
        if (f < 0) {
            ++it;
            continue;
        }
        r.uses[it->use].face = f;
        it = pending.erase(it);
    }
}

int web_font_registry::place(record& r, char32_t cp, double advance, unsigned gid) {
    const int f = r.placer.place(cp, gid, advance);
    if (f < 0) return -1;
    // A face index equal to the number of faces is a face the placer has just opened; it is
    // measured against the first face (none for face 0) and the screen font.
    if (static_cast<size_t>(f) == r.faces.size()) {
        const web_face_font* first = r.faces.empty() ? nullptr : r.faces.front().get();
        r.faces.push_back(
            std::make_unique<web_face_font>(r.program->ascent(), r.program->descent(), first,
                                            r.stand_in.font()));
    }
    r.faces[static_cast<size_t>(f)]->add(cp, advance);
    // A new letter may complete a pending ligature's set, so the list is retried after every
    // placement; this calls place_ligature, not place, so it does not recurse.
    if (!r.pending_ligatures.empty()) place_pending_ligatures(r);
    return f;
}

web_face_ref web_font_registry::use_accented(const std::shared_ptr<GfxFont>& font, XRef* xref,
                                             const accented_glyph& glyph, double advance,
                                             const font_handle& stand_in) {
    if (!font) return {};
    record& r = find_or_add(font, xref, stand_in);
    if (!r.reason.empty() || !r.program) return {};
    // The first (letter, accent) pair seen fixes the offset: later uses return its face without
    // recording dx, dy again.
    const auto key = std::make_pair(glyph.letter_code, glyph.accent_code);
    auto known = r.face_of_accented.find(key);
    if (known != r.face_of_accented.end()) return {r.number, known->second};
    // Letter and accent each reach a glyph, or the builder leaves the pair out.
    const bool drawn = r.program->glyph_of(glyph.letter_code) != 0 &&
                       r.program->glyph_of(glyph.accent_code) != 0;
    // The accented letter is placed with glyph 0, so the placer never shares its code point with
    // an ordinary glyph.
    const int face = drawn ? place(r, glyph.letter, advance, 0) : -1;
    r.face_of_accented.emplace(key, face);
    embedded_font_use use{glyph.letter_code, std::u32string(1, glyph.letter)};
    if (advance > 0) use.advance = advance;
    use.accented = true;
    use.accent_code = glyph.accent_code;
    use.accent_dx = glyph.dx;
    use.accent_dy = glyph.dy;
    use.face = face;
    r.uses.push_back(std::move(use));
    return {r.number, face};
}

font_handle web_font_registry::handle(web_face_ref ref) const {
    // `at` throws std::out_of_range for a font or face outside the record, e.g. a ref of -1.
    const record& r = *fonts_.at(static_cast<size_t>(ref.font - 1));
    const measured_font* face = r.faces.at(static_cast<size_t>(ref.face)).get();
    // Every word in the face asks; its family list is made once.
    auto made = r.handles.find(ref.face);
    if (made != r.handles.end()) return made->second;
    std::string family = family_name(ref);
    if (ref.face > 0) family += ", " + family_name({ref.font, 0});
    if (!r.stand_in.family().empty()) family += ", " + r.stand_in.family();
    return r.handles
        .emplace(ref.face, font_handle(std::move(family), r.stand_in.bold(), r.stand_in.italic(), face))
        .first->second;
}

std::string web_font_registry::face_rule(const record& r, int face, const std::string& src) const {
    std::string rule = "@font-face { font-family: " + family_name({r.number, face}) +
                       "; src: url(" + src + ") format(\"woff2\")";
    // The face is declared in the weight and slant its words ask for, so
    // that the browser draws it as it is rather than emboldening or slanting it.
    if (r.stand_in.bold()) rule += "; font-weight: bold";
    if (r.stand_in.italic()) rule += "; font-style: italic";
    return rule + " }\n";
}

std::string web_font_registry::page_rules(const std::set<web_face_ref>& used) const {
    std::set<web_face_ref> all;
    for (const web_face_ref& ref : used) {
        // Refs without a web font or face are skipped, and every used face brings its font's first
        // face along, which its family list names.
        if (ref.font < 1 || ref.face < 0) continue;
        all.insert(ref);
        all.insert({ref.font, 0});
    }
    std::string rules;
    // The set orders by font, then face, and drops duplicates, so each face gets one rule and hf3
    // comes before hf3-2.
    for (const web_face_ref& ref : all) {
        const record& r = *fonts_.at(static_cast<size_t>(ref.font - 1));
        rules += face_rule(r, ref.face, "fonts/" + family_name(ref) + ".woff2");
    }
    return rules;
}

std::string web_font_registry::build_and_write(bool files) {
    // Set first, so a font met after this call gets a reason in find_or_add instead of a program.
    built_ = true;
    std::string rules;
    bool folder = false;
    for (const auto& rp : fonts_) {
        record& r = *rp;
        if (!r.reason.empty() || r.faces.empty()) continue;
        embedded_web_font made = r.program->build(r.uses);
        r.program.reset();  // its bytes are not needed any more
        if (!made.web.ok()) {
            tk_trace(2, "web font hf%d (%s) not written: %s", r.number, made.kind.c_str(),
                     made.web.reason.c_str());
            continue;
        }
        // A glyph the builder left out (its outline unreadable, a placement
        // it refused) is shown by the fonts after its face in the page's
        // family list.
        int left_out = 0;
        // The builder's face for each use is compared, index by index, with the face decided here;
        // only the first five mismatches are traced, all are counted.
        for (size_t i = 0; i < r.uses.size() && i < made.web.face_of.size(); ++i) {
            if (made.web.face_of[i] == r.uses[i].face) continue;
            if (left_out++ < 5)
                tk_trace(2, "web font hf%d: code %u (U+%04X%s) placed in face %d, left out",
                         r.number, static_cast<unsigned>(r.uses[i].code),
                         r.uses[i].text.empty() ? 0u : static_cast<unsigned>(r.uses[i].text[0]),
                         r.uses[i].text.size() > 1 ? "..." : "", r.uses[i].face);
        }
        tk_trace(2, "web font hf%d (%s): %zu codes, %zu faces, %d left out", r.number,
                 made.kind.c_str(), r.uses.size(), made.web.faces.size(), left_out);
        for (size_t f = 0; f < made.web.faces.size(); ++f) {
            const web_face_ref ref{r.number, static_cast<int>(f)};
            if (files) {
                if (!folder) {
                    // An existing folder is fine; any other failure shows
                    // when the file is opened.
                    ::mkdir("fonts", 0777);
                    folder = true;
                }
                write_file("fonts/" + family_name(ref) + ".woff2", made.web.faces[f].woff2);
            } else {
                rules += face_rule(r, ref.face,
                                   "data:font/woff2;base64," + base64(made.web.faces[f].woff2));
            }
        }
    }
    // With `files` no rule is added, so the result stays empty.
    return rules;
}
