// Poppler's text analysis fed from the page device. See reading_order_device.h.
#include "html/reading_order_device.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include <Catalog.h>
#include <Dict.h>
#include <GfxFont.h>
#include <GfxState.h>
#include <goo/GooString.h>
#include <PDFDoc.h>
#include <Page.h>
#include <StructElement.h>
#include <StructTreeRoot.h>
#include <TextOutputDev.h>

namespace {

// Marked content outside any id, and artifacts (running heads, page numbers:
// text the structure tree leaves out by design).
constexpr int kNoId = -1;
constexpr int kArtifact = -2;

// Every page's marked-content ids in the order of the document's structure
// tree, by the page's object (an id listed twice keeps its first place).
using ids_by_page = std::map<Ref, std::vector<int>>;

ids_by_page ids_in_tree_order(StructTreeRoot& root) {
    ids_by_page pages;
    // Depth first, children in order; an element without a page of its own
    // is on its parent's.
    struct visit {
        StructElement* element;
        Ref page;
    };
    std::vector<visit> todo;
    for (unsigned i = root.getNumChildren(); i-- > 0;)
        todo.push_back({root.getChild(static_cast<int>(i)), Ref::INVALID()});
    // A bound on the walk for trees no document needs.
    for (size_t budget = 4u << 20; !todo.empty() && budget > 0; --budget) {
        visit v = todo.back();
        todo.pop_back();
        if (!v.element) continue;
        Ref own;
        if (v.element->getPageRef(own)) v.page = own;
        if (v.element->isContent()) {
            if (!v.element->isObjectRef() && v.page != Ref::INVALID())
                pages[v.page].push_back(v.element->getMCID());
            continue;
        }
        for (unsigned i = v.element->getNumChildren(); i-- > 0;)
            todo.push_back({v.element->getChild(static_cast<int>(i)), v.page});
    }
    return pages;
}

}  // namespace

// The document's structure (read once per document) and what the page
// being read says about it.
struct reading_order_device::structure {
    const PDFDoc* doc = nullptr;
    ids_by_page pages;
    std::unordered_map<int, int> rank;  // the page's ids: their place in the tree
    std::vector<int> open;               // marked content open, innermost last
    struct glyph {
        double x, y;  // the middle of its advance on the baseline
        int id;
    };
    std::vector<glyph> glyphs;  // the page's glyphs with text, when it is tagged

    int current_id() const {
        for (auto it = open.rbegin(); it != open.rend(); ++it)
            if (*it != kNoId) return *it;
        return kNoId;
    }

    // Whether the page is tagged and the tree reaches every glyph of it
    // outside artifacts.
    bool covers_page() const {
        if (rank.empty() || glyphs.empty()) return false;
        for (const glyph& g : glyphs)
            if (g.id != kArtifact && rank.find(g.id) == rank.end()) return false;
        return true;
    }

    // `words` (Poppler's order) in the tree's order: each word takes the
    // earliest place of the glyphs inside its box, words of one place keep
    // Poppler's order, and the lines are ranked anew, one per place and line
    // of Poppler's. A word of artifacts only opens the page when Poppler
    // reads it before all of the tree's text (a running head), ends it when
    // after (a page number), and otherwise follows the word before it.
    // Sorts `glyphs`.
    std::vector<reading_word> ordered(const std::vector<reading_word>& words) {
        std::sort(glyphs.begin(), glyphs.end(),
                  [](const glyph& a, const glyph& b) { return a.x < b.x; });
        std::vector<long long> place(words.size());
        size_t first_ranked = words.size(), last_ranked = 0;
        for (size_t i = 0; i < words.size(); ++i) {
            place[i] = first_place(words[i]);
            if (place[i] < 0) continue;
            first_ranked = std::min(first_ranked, i);
            last_ranked = i;
        }
        for (size_t i = 0; i < words.size(); ++i) {
            if (place[i] >= 0) continue;
            if (i < first_ranked)
                place[i] = -1;
            else if (i > last_ranked)
                place[i] = std::numeric_limits<long long>::max();
            else
                place[i] = place[i - 1];
        }
        std::vector<size_t> order(words.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&place](size_t a, size_t b) { return place[a] < place[b]; });
        std::vector<reading_word> out;
        out.reserve(words.size());
        int line = -1;
        for (size_t k = 0; k < order.size(); ++k) {
            const size_t i = order[k], before = k ? order[k - 1] : i;
            if (k == 0 || place[i] != place[before] || words[i].line != words[before].line) ++line;
            out.push_back(words[i]);
            out.back().line = line;
        }
        return out;
    }

    // The earliest place in the tree of the glyphs inside the word's box
    // (glyphs sorted by x), or -1 for none but artifacts.
    long long first_place(const reading_word& w) const {
        constexpr double slack = 0.5;  // pixels around the box
        long long best = -1;
        auto it = std::lower_bound(glyphs.begin(), glyphs.end(), w.xMin - slack,
                                   [](const glyph& g, double x) { return g.x < x; });
        for (; it != glyphs.end() && it->x <= w.xMax + slack; ++it) {
            if (it->id == kArtifact || it->y < w.yMin - slack || it->y > w.yMax + slack) continue;
            const long long r = rank.at(it->id);
            if (best < 0 || r < best) best = r;
        }
        return best;
    }
};

// The text callbacks of the page being read, each with the text state it
// saw, replayed into Poppler's analysis when the page is analysed. Only
// what Poppler's text analysis reads of a state is kept: the matrices, the
// font and the text parameters, and the fill colour (as RGB). A state is
// kept once for the glyphs that share it.
struct reading_order_device::callback_log {
    struct text_state {
        double ctm[6], text_matrix[6];
        std::shared_ptr<GfxFont> font;
        double font_size, horiz_scaling, char_space, word_space, leading, rise;
        int render;
        GfxRGB fill;
    };
    enum class kind : std::uint8_t { font, glyph, begin_actual_text, end_actual_text };
    // One callback. A glyph's origin is not kept: Poppler's text analysis
    // takes none.
    struct event {
        double x, y, dx, dy;
        CharCode code;
        std::uint32_t state;  // index in states
        std::uint32_t unicode_at, unicode_len;  // in unicode; for an /ActualText, its text
        kind what;
        std::uint8_t nBytes;  // a character code's bytes: 1 to 4
    };

    std::unique_ptr<GfxState> start;  // the page's state when it started
    int page_number = 0;
    XRef* xref = nullptr;
    std::vector<text_state> states;
    std::vector<event> events;
    std::vector<Unicode> unicode;
    std::vector<std::string> actual_texts;
    bool in_string = false;       // between beginString and endString
    long long string_state = -1;  // the state of the string's glyphs so far, or -1

    void clear() {
        in_string = false;
        string_state = -1;
        start.reset();
        states.clear();
        events.clear();
        unicode.clear();
        actual_texts.clear();
    }

    // The index of `s`'s text state, kept anew when it differs from the
    // last one (the matrices compared as bytes, the fill by its RGB).
    std::uint32_t state_of(GfxState* s) {
        GfxRGB fill = {0, 0, 0};
        if (s->getFillColorSpace()) s->getFillRGB(&fill);
        if (!states.empty()) {
            const text_state& last = states.back();
            if (std::memcmp(s->getTextMat(), last.text_matrix, sizeof last.text_matrix) == 0 &&
                std::memcmp(s->getCTM(), last.ctm, sizeof last.ctm) == 0 &&
                s->getFont() == last.font && s->getFontSize() == last.font_size &&
                s->getHorizScaling() == last.horiz_scaling &&
                s->getCharSpace() == last.char_space && s->getWordSpace() == last.word_space &&
                s->getLeading() == last.leading && s->getRise() == last.rise &&
                s->getRender() == last.render && fill.r == last.fill.r &&
                fill.g == last.fill.g && fill.b == last.fill.b)
                return static_cast<std::uint32_t>(states.size() - 1);
        }
        text_state t;
        std::memcpy(t.ctm, s->getCTM(), sizeof t.ctm);
        std::memcpy(t.text_matrix, s->getTextMat(), sizeof t.text_matrix);
        t.font = s->getFont();
        t.font_size = s->getFontSize();
        t.horiz_scaling = s->getHorizScaling();
        t.char_space = s->getCharSpace();
        t.word_space = s->getWordSpace();
        t.leading = s->getLeading();
        t.rise = s->getRise();
        t.render = s->getRender();
        t.fill = fill;
        states.push_back(std::move(t));
        return static_cast<std::uint32_t>(states.size() - 1);
    }

    // A callback with its text state. The glyphs of one string share the
    // state of its first: showing a string moves only the current point,
    // never the matrices, the font or the colour.
    event& add(kind what, GfxState* s) {
        event& e = events.emplace_back();
        e.what = what;
        if (what != kind::glyph || string_state < 0) e.state = state_of(s);
        else e.state = static_cast<std::uint32_t>(string_state);
        string_state = what == kind::glyph && in_string ? static_cast<long long>(e.state) : -1;
        return e;
    }

    // Feeds Poppler's analysis the page as it was read.
    void replay(TextOutputDev& text) const {
        if (!start) return;
        text.startPage(page_number, start.get(), xref);
        // One state of the page's, set to each kept text state in turn.
        GfxState& s = *start;
        s.setFillColorSpace(new GfxDeviceRGBColorSpace());
        std::uint32_t applied = UINT32_MAX;
        for (const event& e : events) {
            if (e.state != applied) {
                apply(states[e.state], s);
                applied = e.state;
            }
            switch (e.what) {
            case kind::font:
                text.updateFont(&s);
                break;
            case kind::glyph:
                text.drawChar(&s, e.x, e.y, e.dx, e.dy, 0, 0, e.code, e.nBytes,
                              unicode.data() + e.unicode_at, static_cast<int>(e.unicode_len));
                break;
            case kind::begin_actual_text: {
                const std::string& t = actual_texts[e.unicode_at];
                const GooString said(t.data(), t.size());
                text.beginActualText(&s, &said);
                break;
            }
            case kind::end_actual_text:
                text.endActualText(&s);
                break;
            }
        }
    }

    static void apply(const text_state& t, GfxState& s) {
        s.setCTM(t.ctm[0], t.ctm[1], t.ctm[2], t.ctm[3], t.ctm[4], t.ctm[5]);
        s.setTextMat(t.text_matrix[0], t.text_matrix[1], t.text_matrix[2], t.text_matrix[3],
                     t.text_matrix[4], t.text_matrix[5]);
        s.setFont(t.font, t.font_size);
        s.setHorizScaling(percent_for(t.horiz_scaling));
        s.setCharSpace(t.char_space);
        s.setWordSpace(t.word_space);
        s.setLeading(t.leading);
        s.setRise(t.rise);
        s.setRender(t.render);
        GfxColor c{};
        c.c[0] = t.fill.r;
        c.c[1] = t.fill.g;
        c.c[2] = t.fill.b;
        s.setFillColor(&c);
    }

    // The percentage GfxState turns into exactly `factor` (it keeps the
    // horizontal scaling as 0.01 times the percentage it is given).
    static double percent_for(double factor) {
        double p = factor * 100;
        for (int i = 0; i < 8 && 0.01 * p != factor && std::isfinite(p); ++i)
            p = std::nextafter(p, 0.01 * p < factor ? INFINITY : -INFINITY);
        return p;
    }
};

reading_order_device::reading_order_device()
    // No output stream: the device only analyses. Reading order (neither
    // physical layout nor content stream order), diagonal text kept.
    : text_(std::make_unique<TextOutputDev>(nullptr, nullptr, false, 0, false, false)),
      structure_(std::make_unique<structure>()),
      log_(std::make_unique<callback_log>()) {}

reading_order_device::~reading_order_device() = default;

void reading_order_device::set_page(Page* page) {
    structure& s = *structure_;
    s.rank.clear();
    PDFDoc* doc = page ? page->getDoc() : nullptr;
    if (!doc) return;
    if (doc != s.doc) {
        s.doc = doc;
        s.pages.clear();
        Catalog* catalog = doc->getCatalog();
        StructTreeRoot* root = catalog ? catalog->getStructTreeRoot() : nullptr;
        if (root) s.pages = ids_in_tree_order(*root);
    }
    const auto found = s.pages.find(page->getRef());
    if (found == s.pages.end()) return;
    for (int id : found->second) s.rank.emplace(id, static_cast<int>(s.rank.size()));
}

void reading_order_device::startPage(int pageNum, GfxState* state, XRef* xref) {
    structure_->open.clear();
    structure_->glyphs.clear();
    log_->clear();
    log_->page_number = pageNum;
    log_->xref = xref;
    if (state) log_->start.reset(state->copy(true));  // its own path: a copy without one shares the original's
}

// Poppler's text analysis takes a restored state as a font update.
void reading_order_device::restoreState(GfxState* state) { updateFont(state); }

void reading_order_device::beginString() {
    log_->in_string = true;
    log_->string_state = -1;
}

void reading_order_device::endString() {
    log_->in_string = false;
    log_->string_state = -1;
}

void reading_order_device::updateFont(GfxState* state) {
    if (log_->start) log_->add(callback_log::kind::font, state);
}

void reading_order_device::drawChar(GfxState* state, double x, double y, double dx, double dy,
                                    double originX, double originY, CharCode code, int nBytes,
                                    const Unicode* u, int uLen) {
    if (log_->start) {
        callback_log& log = *log_;
        callback_log::event& e = log.add(callback_log::kind::glyph, state);
        e.x = x, e.y = y, e.dx = dx, e.dy = dy;
        e.code = code;
        e.nBytes = static_cast<std::uint8_t>(nBytes);
        e.unicode_at = static_cast<std::uint32_t>(log.unicode.size());
        e.unicode_len = uLen > 0 ? static_cast<std::uint32_t>(uLen) : 0;
        if (uLen == 1)
            log.unicode.push_back(u[0]);
        else if (uLen > 0)
            log.unicode.insert(log.unicode.end(), u, u + uLen);
    }
    structure& s = *structure_;
    // Blanks make no word of Poppler's.
    if (s.rank.empty() || uLen <= 0 || (uLen == 1 && (u[0] == ' ' || u[0] == 0xA0))) return;
    structure::glyph g{0, 0, s.current_id()};
    if (std::find(s.open.begin(), s.open.end(), kArtifact) != s.open.end()) g.id = kArtifact;
    state->transform(x + dx / 2, y + dy / 2, &g.x, &g.y);
    s.glyphs.push_back(g);
}

void reading_order_device::beginActualText(GfxState* state, const GooString* text) {
    if (!log_->start) return;
    callback_log& log = *log_;
    callback_log::event& e = log.add(callback_log::kind::begin_actual_text, state);
    e.unicode_at = static_cast<std::uint32_t>(log.actual_texts.size());
    log.actual_texts.emplace_back(text ? text->toStr() : std::string());
}

void reading_order_device::endActualText(GfxState* state) {
    if (log_->start) log_->add(callback_log::kind::end_actual_text, state);
}

void reading_order_device::beginMarkedContent(const char* name, Dict* properties) {
    int id = kNoId;
    if (name && std::strcmp(name, "Artifact") == 0)
        id = kArtifact;
    else if (properties && !properties->lookupInt("MCID", nullptr, &id))
        id = kNoId;
    structure_->open.push_back(id < 0 && id != kArtifact ? kNoId : id);
}

void reading_order_device::endMarkedContent() {
    if (!structure_->open.empty()) structure_->open.pop_back();
}

namespace {

// Poppler's words in its reading order, each with its line's rank.
std::vector<reading_word> words_of(TextOutputDev& text) {
    std::vector<reading_word> words;
    int line = 0;
    for (const TextFlow* flow = text.getFlows(); flow; flow = flow->getNext())
        for (const TextBlock* block = flow->getBlocks(); block; block = block->getNext())
            for (const TextLine* l = block->getLines(); l; l = l->getNext(), ++line)
                for (const TextWord* w = l->getWords(); w; w = w->getNext()) {
                    reading_word r;
                    w->getBBox(&r.xMin, &r.yMin, &r.xMax, &r.yMax);
                    r.line = line;
                    words.push_back(r);
                }
    return words;
}

}  // namespace

std::vector<reading_word> reading_order_device::endPage() {
    if (!log_->start) return {};  // no page started
    log_->replay(*text_);
    spent_ = std::move(log_->start);
    log_->clear();
    text_->endPage();
    std::vector<reading_word> words = words_of(*text_);
    if (!structure_->covers_page()) return words;
    return structure_->ordered(words);
}

void reading_order_device::skipPage() { log_->clear(); }

void reading_order_device::forget_page() {
    // Starting a page empties Poppler's; the next page starts its own.
    if (spent_) text_->startPage(0, spent_.get(), nullptr);
    spent_.reset();
}
