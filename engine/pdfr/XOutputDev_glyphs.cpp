// Drawing device: vertical text, painted as glyph runs into the picture.
#include <GfxFont.h>
#include <GfxState.h>
#include <Object.h>
#include <XRef.h>

#include <cmath>
#include <string>
#include <vector>

#include "pdfr/XOutputDev.h"
#include "pdfr/XOutputDev_canvas.h"
#include "tk/tk_bounded.h"
#include "tk/tk_trace.h"

void XOutputDev::drawChar(GfxState* state, double x, double y, double dx, double dy, double originX,
                          double originY, CharCode /*code*/, int /*nBytes*/, const Unicode* u,
                          int uLen) {
    tk_trace(1, "XOutputDev::drawChar");
    const int render = state->getRender();
    // Render mode 3 is invisible and mode 7 only adds to the clip, so neither paints anything.
    if (render == 3 || render == 7) return;
    const double* m = state->getCTM();
    double tx, ty;
    // Subtracting the origin moves the point from the pen position to where the glyph is placed,
    // which matters for vertical writing.
    state->transform(x - originX, y - originY, &tx, &ty);
    // Only the linear part of the CTM applies, because an advance is a distance, not a position.
    // For example, dx = 10, dy = 0 and m[0] = 1.39 give 13.9.
    const double adv = dx * m[0] + dy * m[2];
    // Glyph text as UTF-16 code units.
    std::vector<unsigned short> text;
    // A null u or a uLen of 0 leaves the text empty, and a zero-length run is still handed on.
    for (int i = 0; u && i < uLen; ++i) {
        const Unicode c = u[i];
        // Code points above the BMP become surrogate pairs. U+1F600 gives 0xF600 after subtracting
        // 0x10000, which becomes 0xD83D (0xD800 + 0x3D) and 0xDE00 (0xDC00 + 0x200).
        if (c >= 0x10000 && c <= 0x10FFFF) {
            text.push_back(static_cast<unsigned short>(0xD800 + ((c - 0x10000) >> 10)));
            text.push_back(static_cast<unsigned short>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            // Everything else is cast straight to 16 bits.
            text.push_back(static_cast<unsigned short>(c));
        }
    }
    // Glyphs far off the page, or wider than any canvas, are held to bounds
    // that keep the canvas's own arithmetic in range.
    XDrawGlyphs(state, tk_trunc_px(tx), tk_trunc_px(ty),
                tk_clamp_px(adv, -2 * kCanvasMaxSide, 2 * kCanvasMaxSide), text.data(),
                int(text.size()));
}

// Only CID fonts consult the font object. Any other font, no font, or no xref gives 1.
int XOutputDev::fontCharSet(GfxState* state) const {
    const std::shared_ptr<GfxFont>& font = state->getFont();
    if (!font || !xref || !font->isCIDFont()) return 1;
    const Ref* id = font->getID();
    // A font without a usable object id cannot be cached, so it gets 1.
    if (!id || id->num < 0) return 1;
    const auto key = std::make_pair(id->num, id->gen);
    auto known = charSetByFont.find(key);
    if (known != charSetByFont.end()) return known->second;
    auto look = [&]() {
        Object fontObj = xref->fetch(*id);
        if (!fontObj.isDict()) return 1;
        Object desc = fontObj.dictLookup("DescendantFonts");
        if (!desc.isArray() || desc.arrayGetLength() < 1) return 1;
        Object cid = desc.arrayGet(0);
        if (!cid.isDict()) return 1;
        Object cs = cid.dictLookup("WinCharSet");
        return cs.isInt() ? cs.getInt() : 1;
    };
    // The fallback of 1 is cached as well, so a font with no WinCharSet is still fetched only
    // once.
    return charSetByFont[key] = look();
}

namespace {

// Cuts `face` at the first of the markers found; true when one was.
bool cut_suffix(std::string& face, std::initializer_list<const char*> markers) {
    // Markers are tried in list order and can match anywhere in the name, not only at its end. For
    // "Arial,BoldItalic", the italic pass cuts at "Italic" to give "Arial,Bold", and the bold pass
    // then gives "Arial".
    for (const char* mk : markers) {
        const size_t at = face.find(mk);
        if (at != std::string::npos) {
            face.erase(at);
            return true;
        }
    }
    return false;
}

double angle_of(double y, double x) {
    // A vector within 1e-6 of zero gives 0 instead of whatever atan2 makes of rounding noise.
    if (std::fabs(x) < 1e-6 && std::fabs(y) < 1e-6) return 0;
    return std::atan2(y, x);
}

}  // namespace

void XOutputDev::faceFromFontName(std::string& face, bool& bold, bool& italic) {
    if (cut_suffix(face, {",Italic", "-Italic", "Italic"})) italic = true;
    if (cut_suffix(face, {",Bold", "-Bold", "Bold", "-Black"})) bold = true;
    // Everything up to the first '+' anywhere is dropped. So "ABCDEF+STSong-Bold" sets bold,
    // becomes "STSong", and maps to "SimSun".
    const size_t plus = face.find('+');
    if (plus != std::string::npos) face = face.substr(plus + 1);
    if (face.find("STHeiti") != std::string::npos) face = "SimHei";
    if (face.find("STSong") != std::string::npos) face = "SimSun";
}

void XOutputDev::XDrawGlyphs(GfxState* state, int x, int y, int adv, const unsigned short* text,
                             int length) {
    // drawChar has already left out the invisible render modes (3 and 7).
    const unsigned fill = fillColour(state);
    const unsigned stroke = strokeColour(state);
    const int render = state->getRender();

    // Courier is used when there is no font or the name is empty. Names are kept to 199
    // characters.
    std::string face = "Courier";
    bool bold = false, italic = false, vertical = false;
    if (const std::shared_ptr<GfxFont>& font = state->getFont()) {
        if (font->getName() && !font->getName()->empty()) face = font->getName()->substr(0, 199);
        // These are the PDF font-descriptor flags ForceBold (bit 19) and Italic (bit 7). Name
        // suffixes can add to them but cannot clear them.
        bold = (font->getFlags() & 0x40000) != 0;
        italic = (font->getFlags() & 0x40) != 0;
        vertical = font->getWMode() != 0;
        // Without a font the canvas keeps the charset of the previous run.
        canvas_set_charset(fontCharSet(state));
        XOutputDev::faceFromFontName(face, bold, italic);
    }
    if (!vertical && insideVerticalPointText()) vertical = true;

    double m11, m12, m21, m22;
    state->getFontTransMat(&m11, &m12, &m21, &m22);
    // The angle is in degrees, and -m12 is used because device y points down. For m11 = 0 and m12
    // = -10, angle_of(10, 0) is pi/2, which gives 90.
    const double angle = angle_of(-m12, m11) * 57.295779;
    // The size is the length of the matrix's y column, worked in thousandths and given a floor of
    // 1 before scaling back. m21 = 0 and m22 = 12 give L = 12000, so the size is 12.
    const double vx = 1000 * m21, vy = 1000 * m22;
    double L = 1;
    if (!(std::fabs(vx) < 1e-6 && std::fabs(vy) < 1e-6)) {
        L = std::sqrt(vx * vx + vy * vy);
        if (L < 1) L = 1;
    }
    const int size = tk_clamp_px(L * 0.001, 0, 2 * kCanvasMaxSide);

    // A sheared matrix at angle 0 reads as slanted type.
    if (angle == 0 && !(std::fabs(m12) < 1e-4 && std::fabs(m21) < 1e-4)) {
        double tx = angle_of(m12, m11);
        const double ty = angle_of(m22, m21);
        while (tx < ty) tx += 6.28318530718;
        if (std::fabs(tx - ty - 1.5707963268) >= 1e-6) italic = true;
    }

    beginCanvasClip();
    canvas_draw_string(x, y, text, length, face.c_str(), adv, size, bold, italic, fill, stroke,
                       render, angle, vertical);
    endCanvasClip();
}
