// Text collection: glyphs into words, words into the page's position-ordered list.
#include "html/TextPage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include <GfxFont.h>
#include <GfxState.h>
#include <UTF.h>
#include <goo/gmem.h>

#include "fonts/pdf_width_getter.h"
#include "html/accent_marks.h"
#include "html/bidi_order.h"
#include "html/script_clusters.h"
#include "html/embedded_font.h"
#include "html/web_font_registry.h"
#include "tk/tk_trace.h"

#include "pdfr/pdf_uline_processor.h"

namespace {

// Horizontal scaling of the state, corrected for a text matrix that stretches
// x and y differently.
double correctedHScale(GfxState* state) {
    double h = state->getHorizScaling();
    const double* tm = state->getTextMat();
    double t1 = std::fabs(tm[0]), t2 = std::fabs(tm[3]);
    if (t1 > 0.01 && t2 > 0.01) h = h * t1 / t2;
    return h;
}

bool isType3(const GfxFont* f) { return f && (f->getType() == fontType3); }

// Stretches the last character of horizontal word w over a glyph at device
// (x, y) with advance (dx, dy) that brings no text of its own.
void widenOver(TextWord* w, double x, double y, double dx) {
    if (!w || w->length == 0 || !w->isHorizontal()) return;
    if (pdf_uline_processor::exists())
        pdf_uline_processor::instance().set_text_xy(x, x + dx, y, w->fontSize);
    double& edge = w->edges[w->length - 1];
    edge = std::max(edge, std::max(x, x + dx));
    w->xMax = std::max(w->xMax, edge);
}

// User-space displacement (du, dv) in the current font's text space, in
// 1/1000 em: x in the em the horizontal scaling widens, y in the font's.
// False where the text matrix, the size or the scaling is zero.
bool user_delta_in_em(GfxState* state, double du, double dv, double& ex, double& ey) {
    const double* tm = state->getTextMat();
    const double det = tm[0] * tm[3] - tm[1] * tm[2];
    const double em = state->getFontSize();
    const double hscale = state->getHorizScaling();
    if (det == 0 || em == 0 || hscale == 0) return false;
    ex = (tm[3] * du - tm[2] * dv) / det / (em * hscale) * 1000;
    ey = (tm[0] * dv - tm[1] * du) / det / em * 1000;
    return true;
}

}  // namespace

//------------------------------------------------------------------------
// TextFontInfo

TextFontInfo::TextFontInfo(GfxState* state) {
    if (!state) return;  // defaults: no font, hScale 1
    pdfFont = state->getFont();
    avgWidth = 0;
    hScale = correctedHScale(state);
    minGap = hScale * defaultMinGap;
    maxGap = hScale * defaultMaxGap;
    if (pdfFont && !pdfFont->isCIDFont() && !isType3(pdfFont.get())) {
        auto* f8 = static_cast<Gfx8BitFont*>(pdfFont.get());
        double sum = 0;
        int n = 0;
        for (int c = 0; c < 256; ++c) {
            double w = f8->getWidth(static_cast<unsigned char>(c));
            if (w > 0) {
                sum += w;
                ++n;
            }
        }
        if (n > 0) {
            avgWidth = sum / n;
            minGap = avgWidth * hScale * 0.3;
            maxGap = avgWidth * hScale * 2;
        }
    }
}

bool TextFontInfo::matches(GfxState* state) const {
    return state->getFont().get() == pdfFont.get() &&
           std::fabs(correctedHScale(state) - hScale) < 0.01;
}

//------------------------------------------------------------------------
// TextWord

TextWord::TextWord(GfxState* state, double x0, double y0, int firstCharA, TextFontInfo* fontA,
                   double fontSizeA)
    : baseline(y0),
      originX(x0),
      originY(y0),
      firstChar(firstCharA),
      font(fontA),
      fontSize(fontSizeA) {
    if (state) {
        GfxColorSpace* cs = state->getFillColorSpace();
        if (cs) {
            GfxRGB rgb;
            cs->getRGB(state->getFillColor(), &rgb);
            color.r = colToDbl(rgb.r);
            color.g = colToDbl(rgb.g);
            color.b = colToDbl(rgb.b);
        }
        const double* m = state->getCTM();
        baseline = x0 * m[1] + y0 * m[3] + m[5];
        invisible = invisibleRender(state);
    }
    if (font) {
        spaceRatio = font->classified.style(font->pdfFont.get(), fontSize).space_ratio;
        face = font->classified.stand_in();
    } else {
        const font_style style = font_classify(nullptr, fontSize);
        face = stand_in_font(style.family, style.bold, style.italic);
        spaceRatio = style.space_ratio;
    }
}

bool invisibleRender(const GfxState* state) {
    const int mode = state->getRender();
    return mode == 3 || mode == 7 || isType3(state->getFont().get());
}

void TextWord::addChar(GfxState* state, double x, double y, double dx, double dy, TextChar ch) {
    // Invisible text underlines nothing: a rule under it stays in the picture.
    if (pdf_uline_processor::exists() && !invisible)
        pdf_uline_processor::instance().set_text_xy(x, x + dx, y, fontSize);
    if (length == capacity) {
        // Most words are short: start small, then double, so a page of
        // tiny words holds little unused room and a long word moves few times.
        capacity = capacity < 8 ? 8 : 2 * capacity;
        chars.resize(capacity);
        edges.resize(capacity);
    }
    chars[length] = ch;
    if (length == 0) {
        const bool vertical = std::fabs(dx) < 1 && std::fabs(dy) > 1;
        if (vertical) {
            yMin = y;
            columnX = x;
            orientation = (state && state->getTextMat()[1] < 0) ? 3 : 2;
            heightFactor = 0.95;
        } else {
            xMin = x;
        }
        double a, d;
        if (font && font->pdfFont) {
            a = font->pdfFont->getAscent() * fontSize;
            d = font->pdfFont->getDescent() * fontSize;
        } else {
            a = 0.95 * fontSize;
            d = -0.35 * fontSize;
        }
        if (vertical) {
            xMin = x - a;
            xMax = x - d;
        } else {
            yMin = y - a;
            yMax = y - d;
        }
    }
    if (orientation != 0) {
        edges[length] = y + dy;
        yMax = y + dy;
    } else {
        edges[length] = x + dx;
        xMax = x + dx;
    }
    ++length;
}

void TextWord::merge(TextWord* other) {
    xMax = other->xMax;
    if (other->yMin < yMin) yMin = other->yMin;
    if (other->yMax > yMax) yMax = other->yMax;
    if (length + other->length > capacity) {
        capacity = length + other->length;
        chars.resize(capacity);
        edges.resize(capacity);
    }
    for (int i = 0; i < other->length; ++i) {
        chars[length + i] = other->chars[i];
        edges[length + i] = other->edges[i];
    }
    for (PrintedRun run : other->printedRuns) {
        run.from += length;
        run.to += length;
        printedRuns.push_back(std::move(run));
    }
    length += other->length;
    charCount += other->charCount;
    // A piece with no web face of its own (only a ligature glyph, TeX's "fi"
    // before a kern, "(\014)1(nite)") takes the face of the piece it is
    // joined to, as a word takes the face of its first glyph that has one;
    // it would else show the whole word in the screen font.
    if (webFace < 0 && other->webFace >= 0) {
        face = other->face;
        webFont = other->webFont;
        webFace = other->webFace;
    }
}

double TextWord::effectiveSize(double scale) const { return fontSize > 0 ? fontSize * scale : 0; }

//------------------------------------------------------------------------
// TextPage: collection

TextPage::TextPage() = default;

TextPage::~TextPage() { clear(); }

void TextPage::startPage(GfxState* state) {
    tk_trace(2, "TextPage::startPage");
    clear();
    if (state) {
        pageWidth = state->getPageWidth();
        pageHeight = state->getPageHeight();
    } else {
        pageWidth = pageHeight = 0;
    }
}

void TextPage::clear() {
    delete currentWord;
    currentWord = nullptr;
    delete heldWord;
    heldWord = nullptr;
    while (words) {
        TextWord* w = words;
        words = w->nextWord;
        delete w;
    }
    clearRows();
    lastInserted = nullptr;
    wordIndex.clear();
    wordIndexOff = false;
    currentFont = nullptr;
    faceFonts.clear();
    fonts.clear();
    currentFontSize = 0;
    charCounter = 0;
    nesting = 0;
    actualText = ActualText{};
    openRun = OpenRun{};
    lastGlyph = LastGlyph{};
    lastStart = GlyphStart{};
}

void TextPage::updateFont(GfxState* state) {
    currentFont = nullptr;
    for (auto& f : fonts) {
        if (f->matches(state)) {
            currentFont = f.get();
            break;
        }
    }
    if (!currentFont) {
        fonts.push_back(std::make_unique<TextFontInfo>(state));
        currentFont = fonts.back().get();
    }
    currentFontSize = state->getTransformedFontSize();

    // Type 3 glyph space is arbitrary: guess the em from typical glyph widths.
    const GfxFont* gf = state->getFont().get();
    if (isType3(gf)) {
        auto* f8 = static_cast<const Gfx8BitFont*>(gf);
        int mCode = -1, letterCode = -1, anyCode = -1;
        for (int code = 0; code < 256; ++code) {
            const char* name = f8->getCharName(code);
            const double w = f8->getWidth(static_cast<unsigned char>(code));
            if (name) {
                if (std::strcmp(name, "m") == 0) mCode = code;
                if (letterCode < 0 && name[0] && !name[1] &&
                    ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
                    letterCode = code;
                if (anyCode < 0 && w > 0) anyCode = code;
            }
        }
        double w;
        if (mCode >= 0 && (w = f8->getWidth(static_cast<unsigned char>(mCode))) > 0)
            currentFontSize *= w / 0.6;
        else if (letterCode >= 0 && (w = f8->getWidth(static_cast<unsigned char>(letterCode))) > 0)
            currentFontSize *= w / 0.5;
        else if (anyCode >= 0 && (w = f8->getWidth(static_cast<unsigned char>(anyCode))) > 0)
            currentFontSize *= w / 0.5;
        const double* fm = gf->getFontMatrix();
        if (fm[0] != 0) currentFontSize *= std::fabs(fm[3] / fm[0]);
    }
}

void TextPage::beginString(GfxState* state) {
    double riseX, riseY;
    state->textTransformDelta(0, state->getRise(), &riseX, &riseY);
    beginWord(state, state->getCurX() + riseX, state->getCurY() + riseY);
}

bool TextPage::isVerticalGlyph(const GfxState* state, double dx, double dy) {
    const double* m = state->getCTM();
    const double ddx = dx * m[0] + dy * m[2];
    const double ddy = dx * m[1] + dy * m[3];
    return std::fabs(ddx) <= 1 && std::fabs(ddy) >= 1;
}

void TextPage::beginWord(GfxState* state, double x, double y) {
    if (currentWord) {
        ++nesting;
        return;
    }
    currentWord = new TextWord(state, x, y, charCounter, currentFont, currentFontSize);
}

void TextPage::endWord() {
    if (nesting > 0) {
        --nesting;
        return;
    }
    if (currentWord) {
        // The later glyphs of an /ActualText span still join the run of
        // the word that took its text, whatever string they come in.
        if (actualText.depth == 0 || openRun.word != actualText.word) endPrintedRun();
        TextWord* w = currentWord;
        currentWord = nullptr;
        settleHeldWord();
        if (w == lastGlyph.word && w->length == lastGlyph.length && w->isHorizontal() &&
            combining_mark_of(w->chars[w->length - 1])) {
            // Its accent may belong to the letter the next string starts with.
            heldWord = w;
            return;
        }
        addWord(w);
    }
}

void TextPage::beginActualText(const GooString* text) {
    if (actualText.depth++ > 0) return;
    actualText.placed = false;
    actualText.text.clear();
    if (!text) return;
    Unicode* ucs4 = nullptr;
    const int n = TextStringToUCS4(text->toStr(), &ucs4);
    if (ucs4) actualText.text.assign(ucs4, ucs4 + std::max(n, 0));
    gfree(ucs4);
}

void TextPage::endActualText() {
    if (actualText.depth > 0 && --actualText.depth == 0) actualText = ActualText{};
}

void TextPage::notePrintedGlyph(GfxState* state, double x, double y, double dx, double dy,
                                CharCode code, TextWord* word, int from, int to) {
    OpenRun& open = openRun;
    double x1, y1;
    state->transform(x, y, &x1, &y1);
    const bool continues = open.word == word && from == open.run.to &&
                           open.font == currentFont && open.fontSize == currentFontSize;
    if (!continues) {
        endPrintedRun();
        // A later glyph of a span whose run was not open starts none.
        if (from == to || !currentFont || !currentFont->pdfFont) return;
        open.word = word;
        open.font = currentFont;
        open.fontSize = currentFontSize;
        open.baseline = y1;
        open.run.from = from;
        open.run.font = currentFont->pdfFont;
        open.run.pxPerMille = currentFontSize * state->getHorizScaling() / 1000;
    }
    // Marks above or below the line would need more than advances.
    if (std::fabs(y1 - open.baseline) > 0.01 * currentFontSize) open.printable = false;
    open.run.to = to;
    open.run.glyphs.push_back({code, x1, pdfAdvance(state, code, dx, dy)});
}

void TextPage::endPrintedRun() {
    if (!openRun.word) return;
    OpenRun open = std::move(openRun);
    openRun = OpenRun{};
    TextWord* W = open.word;
    if (!open.printable || !W || open.run.glyphs.empty() || open.run.from >= open.run.to ||
        open.run.to > W->length || !(open.run.pxPerMille > 0))
        return;
    W->printedRuns.push_back(std::move(open.run));
}

namespace {

// Runs that follow each other in one font and size become one: each glyph
// then reaches to the next one's origin across the pieces of a word.
std::vector<TextWord::PrintedRun> joined_runs(std::vector<TextWord::PrintedRun>& runs) {
    std::vector<TextWord::PrintedRun> joined;
    for (TextWord::PrintedRun& run : runs) {
        TextWord::PrintedRun* last = joined.empty() ? nullptr : &joined.back();
        if (last && last->to == run.from && last->font == run.font &&
            std::fabs(last->pxPerMille - run.pxPerMille) <= 1e-6 * run.pxPerMille) {
            last->to = run.to;
            last->glyphs.insert(last->glyphs.end(), run.glyphs.begin(), run.glyphs.end());
        } else {
            joined.push_back(std::move(run));
        }
    }
    runs.clear();
    return joined;
}

}  // namespace

bool TextPage::facePrintedRun(TextWord::PrintedRun& run, const font_handle& standIn) {
    for (size_t k = 0; k < run.glyphs.size(); ++k) {
        const TextWord::PrintedGlyph& g = run.glyphs[k];
        double advance = g.advance;
        if (k + 1 < run.glyphs.size()) advance = (run.glyphs[k + 1].x - g.x) / run.pxPerMille;
        // A glyph drawn left of the one before cannot follow it.
        if (advance < -0.5) return false;
        // Shown at the thousandth of an em the face has.
        advance = static_cast<double>(std::lround(std::max(advance, 0.0)));
        const web_font_registry::printed_glyph shown =
            webFonts->use_printed(run.font, xref, g.code, advance, standIn);
        if (shown.face.face < 0 || (run.webFont >= 0 && (shown.face.font != run.webFont ||
                                                         shown.face.face != run.webFace)))
            return false;
        run.webFont = shown.face.font;
        run.webFace = shown.face.face;
        run.points += shown.point;
        run.width += advance;
    }
    run.glyphs.clear();
    run.glyphs.shrink_to_fit();
    return true;
}

void TextPage::showPrintedRuns(TextWord* list) {
    for (TextWord* W = list; W; W = W->nextWord) {
        if (W->printedRuns.empty()) continue;
        for (TextWord::PrintedRun& run : joined_runs(W->printedRuns))
            if (facePrintedRun(run, W->face)) W->printedRuns.push_back(std::move(run));
        // A word without a face of its own (its text all from /ActualText)
        // shows its glyphs at their printed advances: it is placed as a word
        // of its web font is.
        if (W->webFace < 0 && !W->printedRuns.empty()) {
            const web_face_ref ref{W->printedRuns.front().webFont, W->printedRuns.front().webFace};
            W->face = webFonts->handle(ref);
            W->webFont = ref.font;
            W->webFace = ref.face;
        }
    }
}

bool TextPage::showsPrinted(const std::u32string& added, bool rtl, bool invisible) const {
    if (!webFonts || invisible || rtl || !currentWord || !currentWord->isHorizontal() ||
        added.empty())
        return false;
    return actualText.depth > 0 || std::any_of(added.begin(), added.end(), is_shaped_letter);
}

double TextPage::pdfAdvance(GfxState* state, CharCode code, double dx, double dy) const {
    if (!currentFont->pdfFont->isCIDFont())
        return static_cast<const Gfx8BitFont*>(currentFont->pdfFont.get())
                   ->getWidth(static_cast<unsigned char>(code & 0xFF)) *
               1000;
    double advance = 0, across = 0;
    if (!user_delta_in_em(state, dx, dy, advance, across)) return 0;
    return advance;
}

void TextPage::addChar(GfxState* state, double x, double y, double dx, double dy, CharCode c,
                       const Unicode* u, int uLen, bool painted) {
    double x1, y1;
    state->transform(x, y, &x1, &y1);

    // Glyphs above the page: text set with a negative leading ran upwards
    // off the page; bring it back down by whole lines.
    if (y1 < 0) {
        const double L = state->getLeading();
        if (L >= 0) return;
        int k;
        if (L <= y1) {
            k = 1;
        } else {
            for (k = 2; k < 1000 && k * L > y1; ++k) {}
            if (k >= 1000) return;
        }
        y += k * L;
        y1 -= k * L;
        if (k > 15 && y1 < std::fabs(0.1 * L)) {
            y += L;
            y1 -= L;
        }
    }

    if (x1 < 0 || x1 > pageWidth || y1 > pageHeight) return;

    if (!currentWord) beginWord(state, x, y);
    // Shown and invisible glyphs never share a word: each word is styled whole.
    const bool invisible = painted || invisibleRender(state);
    if (currentWord->invisible != invisible) {
        if (currentWord->length > 0) {
            endWord();
            beginWord(state, x, y);
        }
        if (currentWord->length == 0) currentWord->invisible = invisible;
    }

    // Code 127 shows nothing, except in fonts that keep an accent there
    // (TeX's diaeresis), which must reach its letter.
    if (c == 127 && !(uLen == 1 && u && combining_mark_of(u[0]))) return;

    // Advance without the character and word spacing.
    double w = state->getCharSpace();
    if (c == 32) w += state->getWordSpace();
    double sx, sy;
    state->textTransformDelta(w * state->getHorizScaling(), 0, &sx, &sy);
    dx -= sx;
    dy -= sy;
    double w1, h1;
    state->transformDelta(dx, dy, &w1, &h1);

    // Inside an /ActualText span the first glyph carries the span's text;
    // the later ones only widen the word (their own mapping is what the span
    // replaces). An empty span text hides the glyphs' text.
    if (actualText.depth > 0) {
        if (actualText.placed || actualText.text.empty()) {
            // Drawn for the text the span's first glyph carries.
            TextWord* carrier = actualText.word ? actualText.word : currentWord;
            if (openRun.word && openRun.word == carrier && !invisible)
                notePrintedGlyph(state, x, y, dx, dy, c, carrier, openRun.run.to, openRun.run.to);
            else
                endPrintedRun();
            lastGlyph = LastGlyph{};
            settleHeldWord();
            // The word that carries the text, though the glyph may start a
            // string (a word) of its own.
            widenOver(carrier, x1, y1, w1);
            if (currentWord) ++currentWord->charCount;
            ++charCounter;
            return;
        }
        actualText.placed = true;
        u = actualText.text.data();
        uLen = static_cast<int>(actualText.text.size());
    }

    // The glyph's text, read once for the word and for its web font face.
    std::u32string text = page_text_of_code(c, u, uLen);
    bool space = uLen == 1 && u[0] == 32;
    // A painted glyph whose font gives it no text (a control: the code
    // itself, or nothing mapped) stands in its column as the replacement
    // character, which a browser keeps and a reader recognizes.
    if (painted && !text.empty() &&
        std::all_of(text.begin(), text.end(), [](char32_t ch) { return ch < 0x20; }))
        text = U"\uFFFD";
    // Glyphs inside an /ActualText span carry text that is not their own.
    // A web font may show the glyph under a code point of its own (a space
    // over ink, a control): the glyph is then a letter of the word.
    double advance = 0;
    // Painted glyphs show in the picture: their text needs no glyph.
    if (webFonts && actualText.depth == 0 && !painted) {
        advance = useWebFace(state, x, y, dx, dy, c, text, space);
        if (space && text != U" ") space = false;
    }

    if (space) {
        lastGlyph = LastGlyph{};
        lastStart = GlyphStart{};
        settleHeldWord();
        // currentWord may be absent again only through nesting games; guard.
        if (currentWord) ++currentWord->charCount;
        ++charCounter;
        endWord();
        return;
    }

    TextWord* W = currentWord;
    if (W && W->length > 0) {
        const double last = W->edges[W->length - 1];
        const double gap = W->orientation == 0 ? x1 - last : y1 - last;
        if (gap > fontMinGap(W->font) * W->fontSize) {
            endWord();
            beginWord(state, x, y);
        }
    }

    const RtlPlace rtl = rtlPlace(x1, y1, text);
    if (rtl == RtlPlace::leftward && currentWord == lastStart.word) {
        endWord();
        beginWord(state, x, y);
    }
    const bool besideCluster = rtl == RtlPlace::sameCluster && currentWord &&
                               currentWord != lastStart.word && currentWord->length == 0;
    if (besideCluster) x1 = lastStart.x - std::max(w1, 0.0) - 0.01;

    if (w1 < 0) {
        endWord();
        beginWord(state, x + dx, y + dy);
        x1 += w1;
        y1 += h1;
        w1 = -w1;
        h1 = -h1;
    }

    // An accent drawn over its letter joins it; the glyph may then add
    // nothing to the open word.
    const GlyphSource glyph{c, currentFont, state->getFontSize(), x, y, advance};
    std::u32string added =
        text.size() == 1 ? joinAccent(state, x1, y1, w1, text[0], glyph) : text;
    const bool addedRtl = std::any_of(added.begin(), added.end(), is_rtl_letter);
    // A right-to-left ligature (lam-alef) stands in the word in the order
    // of its line, the visual one; the row writer turns it back.
    if (webFonts && added.size() > 1 && addedRtl) std::reverse(added.begin(), added.end());
    settleHeldWord();
    if (added.empty()) {
        // Joined to a letter of the run: the run lacks the accent's glyph.
        openRun.printable = false;
        endPrintedRun();
        ++charCounter;
        return;
    }
    // Several characters share the glyph's advance.
    const int n = static_cast<int>(added.size());
    const double glyphWidth = w1;
    w1 /= n;
    h1 /= n;
    const int before = currentWord->length;
    const double xMaxBefore = currentWord->xMax;
    for (int k = 0; k < n; ++k)
        currentWord->addChar(state, x1 + k * w1, y1 + k * h1, w1, h1, added[k]);
    ++currentWord->charCount;
    ++charCounter;
    if (actualText.depth > 0) actualText.word = currentWord;
    // Right-to-left words keep their clusters as rtlPlace orders them, and
    // an accent joined to its letter is no glyph of its own.
    if (added == text && rtl == RtlPlace::none && showsPrinted(added, addedRtl, invisible))
        notePrintedGlyph(state, x, y, dx, dy, c, currentWord, before, before + n);
    else
        endPrintedRun();
    if (besideCluster) {
        lastStart = {currentWord, lastStart.x, lastStart.y, before, true};
    } else if (rtl == RtlPlace::sameCluster && currentWord == lastStart.word &&
               lastStart.index <= before) {
        // In front of its cluster, which the row writer reverses: after it
        // in the page's text. It ends where the cluster's first glyph ends.
        TextWord* W = currentWord;
        std::rotate(W->chars.begin() + lastStart.index, W->chars.begin() + before,
                    W->chars.begin() + W->length);
        const double edge = W->edges[lastStart.index];
        std::rotate(W->edges.begin() + lastStart.index, W->edges.begin() + before,
                    W->edges.begin() + W->length);
        for (int k = lastStart.index; k < lastStart.index + n; ++k) W->edges[k] = edge;
        W->xMax = std::max(xMaxBefore, W->xMax);
    } else if (currentWord->isHorizontal()) {
        lastStart = {currentWord, x1, y1, before, addedRtl};
    } else {
        lastStart = GlyphStart{};
    }
    if (n == 1 && currentWord->isHorizontal())
        lastGlyph = {currentWord, currentWord->length, x1, x1 + glyphWidth, glyph};
    else
        lastGlyph = LastGlyph{};
}

std::u32string TextPage::joinAccent(GfxState* state, double x, double y, double w, TextChar ch,
                                    const GlyphSource& glyph) {
    const std::u32string alone(1, ch);
    TextWord* W = currentWord;
    TextWord* T = lastGlyph.word;
    if (!W || !T || !T->isHorizontal() || T->length == 0 || T->length != lastGlyph.length ||
        T->invisible != W->invisible)
        return alone;
    // Across words only from the word just closed (held back when it ends in
    // an accent) to the first glyph of the open one.
    if (T != W && (W->length != 0 || (T != heldWord && combining_mark_of(T->chars[T->length - 1]))))
        return alone;
    if (W->length != 0 && !W->isHorizontal()) return alone;
    const int last = T->length - 1;
    const TextChar prev = T->chars[last];
    const char32_t prevMark = combining_mark_of(prev), mark = combining_mark_of(ch);
    if ((prevMark != 0) == (mark != 0)) return alone;
    // The accent's box and the letter's, in the order the page drew them.
    double ax0 = lastGlyph.x0, ax1 = lastGlyph.x1, lx0 = x, lx1 = x + w;
    if (mark) {
        std::swap(ax0, lx0);
        std::swap(ax1, lx1);
    }
    // Typesetters centre the accent on its letter (shifted by the slant in
    // italics, never past the letter's side).
    const double centre = 0.5 * (ax0 + ax1);
    if (!(centre > std::min(lx0, lx1) && centre < std::max(lx0, lx1))) return alone;
    const std::u32string joined = join_accent(mark ? prev : ch, mark ? mark : prevMark);
    if (joined.empty()) return alone;
    const GlyphSource before = lastGlyph.glyph;
    lastGlyph = LastGlyph{};
    // The letter's glyph and the accent's, for the web font glyph of both.
    const GlyphSource& base = mark ? before : glyph;
    const GlyphSource& accent = mark ? glyph : before;
    if (T != W && T->length == 1 && prevMark) {
        // A word that is only the accent: the open word takes the letter
        // in its place, and the accent's place in the content stream.
        W->firstChar = T->firstChar;
        W->charCount += T->charCount;
        heldWord = nullptr;
        if (actualText.word == T) actualText.word = W;
        if (openRun.word == T) openRun = OpenRun{};
        if (lastStart.word == T) lastStart = GlyphStart{};
        delete T;
        if (webFonts && joined.size() == 1) useAccentedWebFace(base, accent, state, W, joined[0]);
        return joined;
    }
    // The letter takes the earlier glyph's place and reaches as far as
    // either of the two.
    const double right = std::max({T->edges[last], ax0, ax1, lx0, lx1});
    T->chars[last] = joined[0];
    T->edges[last] = right;
    T->xMax = std::max(T->xMax, right);
    for (size_t k = 1; k < joined.size(); ++k) T->addChar(state, right, y, 0, 0, joined[k]);
    ++T->charCount;
    if (webFonts && joined.size() == 1) useAccentedWebFace(base, accent, state, T, joined[0]);
    // Taken by the earlier word, the glyph is not the open word's: that
    // starts after it in the content stream.
    if (T != W) ++W->firstChar;
    return {};
}

TextPage::RtlPlace TextPage::rtlPlace(double x1, double y1, const std::u32string& text) const {
    // Screen fonts show each word's text as it came (the browser shapes
    // and orders it); only the document's own fonts show glyphs as printed.
    const TextWord* W = currentWord;
    if (!webFonts || !W || !lastStart.word || !W->isHorizontal() || text.empty())
        return RtlPlace::none;
    if (!lastStart.rtl && std::none_of(text.begin(), text.end(), is_rtl_letter))
        return RtlPlace::none;
    // Joined letters overlap; a glyph starting left of the last one's start
    // is the next cluster of a line drawn leftwards.
    const double near = 0.01 * W->fontSize + 1e-6;
    // A mark stands off the baseline (above or below its letter).
    const bool mark = is_cluster_mark(text[0]);
    if (std::fabs(y1 - lastStart.y) > (mark ? W->fontSize : near)) return RtlPlace::none;
    if (mark || std::fabs(x1 - lastStart.x) <= near) return RtlPlace::sameCluster;
    return x1 < lastStart.x ? RtlPlace::leftward : RtlPlace::none;
}

void TextPage::useAccentedWebFace(const GlyphSource& base, const GlyphSource& accent,
                                  GfxState* state, const TextWord* word, char32_t letter) {
    // Both glyphs from one font at one size, in a word shown in that font.
    if (actualText.depth > 0 || !base.font || !base.font->pdfFont || !word ||
        accent.font != base.font || accent.fontSize != base.fontSize || word->webFace < 0 ||
        !word->font || word->font->pdfFont != base.font->pdfFont)
        return;
    // The accent's origin from the letter's, in em.
    web_font_registry::accented_glyph glyph;
    if (!user_delta_in_em(state, accent.ux - base.ux, accent.uy - base.uy, glyph.dx, glyph.dy))
        return;
    glyph.letter = letter;
    glyph.letter_code = base.code;
    glyph.accent_code = accent.code;
    webFonts->use_accented(base.font->pdfFont, xref, glyph, base.advance, word->face);
}

void TextPage::settleHeldWord() {
    if (!heldWord) return;
    TextWord* w = heldWord;
    heldWord = nullptr;
    addWord(w);
}

void TextPage::endText() {
    endPrintedRun();
    settleHeldWord();
}

double TextPage::useWebFace(GfxState* state, double x, double y, double dx, double dy,
                            CharCode code, std::u32string& text, bool space) {
    if (!currentFont || !currentFont->pdfFont || !currentWord) return 0;
    const double advance = pdfAdvance(state, code, dx, dy);
    const web_face_ref ref =
        webFonts->use(currentFont->pdfFont, xref, code, text, advance, currentWord->face);
    if (ref.face >= 0 && (!space || text != U" ")) takeWebFace(state, x, y, ref);
    return advance;
}

void TextPage::takeWebFace(GfxState* state, double x, double y, const web_face_ref& ref) {
    TextWord* W = currentWord;
    // The word must be in this very font (nested strings may mix them).
    if (!W->font || W->font->pdfFont != currentFont->pdfFont) return;
    if (W->length > 0 && W->webFace >= 0 && (W->webFace != ref.face || W->webFont != ref.font)) {
        endWord();
        beginWord(state, x, y);
        W = currentWord;
        if (!W) return;
    }
    if (W->webFace >= 0) return;
    W->face = webFonts->handle(ref);
    W->webFont = ref.font;
    W->webFace = ref.face;
    if (ref.face > 0) {
        auto& copy = faceFonts[{currentFont, ref.face}];
        if (!copy) copy = std::make_unique<TextFontInfo>(*currentFont);
        W->font = copy.get();
    }
}

void TextPage::addWord(TextWord* word) {
    if (word->length == 0) {
        delete word;
        return;
    }
    // Order: xMin, then yMin; equal words keep their arrival order, so a
    // word goes after every listed word that is not after it.
    if (std::isnan(word->xMin) || std::isnan(word->yMin)) {
        wordIndexOff = true;
        wordIndex.clear();
    }
    TextWord* prev = nullptr;
    if (!wordIndexOff) {
        // The index puts a word after its equal keys, and without NaN its
        // order is exactly the list's order.
        prev = wordIndex.insert(word->xMin, word->yMin, word);
    } else {
        auto before = [](const TextWord* a, const TextWord* b) {
            return a->xMin < b->xMin || (a->xMin == b->xMin && a->yMin < b->yMin);
        };
        TextWord* cur = words;
        if (lastInserted && before(lastInserted, word)) {
            prev = lastInserted;
            cur = lastInserted->nextWord;
        }
        while (cur && !before(word, cur)) {
            prev = cur;
            cur = cur->nextWord;
        }
    }
    if (prev) {
        word->nextWord = prev->nextWord;
        prev->nextWord = word;
    } else {
        word->nextWord = words;
        words = word;
    }
    lastInserted = word;
}
