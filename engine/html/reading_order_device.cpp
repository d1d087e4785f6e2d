// Poppler's text analysis fed from the page device. See reading_order_device.h.
#include "html/reading_order_device.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <unordered_map>
#include <utility>

#include <Catalog.h>
#include <Dict.h>
#include <GfxState.h>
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

reading_order_device::reading_order_device()
    // No output stream: the device only analyses. Reading order (neither
    // physical layout nor content stream order), diagonal text kept.
    : text_(std::make_unique<TextOutputDev>(nullptr, nullptr, false, 0, false, false)),
      structure_(std::make_unique<structure>()) {}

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
    text_->startPage(pageNum, state, xref);
}

void reading_order_device::restoreState(GfxState* state) { text_->restoreState(state); }

void reading_order_device::updateFont(GfxState* state) { text_->updateFont(state); }

void reading_order_device::beginString(GfxState* state, const GooString* s) {
    text_->beginString(state, s);
}

void reading_order_device::endString(GfxState* state) { text_->endString(state); }

void reading_order_device::drawChar(GfxState* state, double x, double y, double dx, double dy,
                                    double originX, double originY, CharCode code, int nBytes,
                                    const Unicode* u, int uLen) {
    text_->drawChar(state, x, y, dx, dy, originX, originY, code, nBytes, u, uLen);
    structure& s = *structure_;
    // Blanks make no word of Poppler's.
    if (s.rank.empty() || uLen <= 0 || (uLen == 1 && (u[0] == ' ' || u[0] == 0xA0))) return;
    structure::glyph g{0, 0, s.current_id()};
    if (std::find(s.open.begin(), s.open.end(), kArtifact) != s.open.end()) g.id = kArtifact;
    state->transform(x + dx / 2, y + dy / 2, &g.x, &g.y);
    s.glyphs.push_back(g);
}

void reading_order_device::beginActualText(GfxState* state, const GooString* text) {
    text_->beginActualText(state, text);
}

void reading_order_device::endActualText(GfxState* state) { text_->endActualText(state); }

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
    text_->endPage();
    std::vector<reading_word> words = words_of(*text_);
    if (!structure_->covers_page()) return words;
    return structure_->ordered(words);
}

void reading_order_device::skipPage() {
    // Nothing to do: the next page's start clears what this one gathered.
    // (Taking the page's text away instead would leave Poppler's /ActualText
    // handler writing into the page taken, and later pages' /ActualText
    // text would be lost to their order.)
}
