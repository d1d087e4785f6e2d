/*
 * Turns PDF link actions and outline entries into places among the converted pages, and collects
 * the heights that need anchors. The constructor builds a PDF-page to converted-page map, and
 * `resolve` reads every destination through it. The outline walk calls `resolve` for each entry.
 * `anchored_heights` merges the outline's places with those of each converted page's link
 * annotations. `place_anchor_name` and `place_href` turn a place into the anchor and link text the
 * page writer uses.
 */
#include "html/document_links.h"

#include <Catalog.h>
#include <Link.h>
#include <Outline.h>
#include <PDFDoc.h>
#include <Page.h>
#include <goo/GooString.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "tk/tk_utf8.h"

namespace {

// Keeps what follows the last slash or backslash, so "a/b\c.pdf" gives "c.pdf"; a path with no
// separator comes back whole.
std::string file_name_of(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Walks outline entries depth first, counting them against the limits.
struct outline_walk {
    // Counts entries over the whole walk, not per level, so kOutlineMaxEntries bounds the total
    // across all depths.
    const document_links& links;
    int entries = 0;

    // Once the entry limit is reached, this level returns and every outer level stops at its next
    // item too. A null item ends the rest of its level.
    void read(const std::vector<OutlineItem*>* items, int depth, std::vector<outline_entry>& out) {
        if (!items || depth >= kOutlineMaxDepth) return;
        for (OutlineItem* item : *items) {
            if (!item || entries >= kOutlineMaxEntries) return;
            ++entries;
            outline_entry e;
            for (int i = 0; i < item->getTitleLength(); ++i) {
                const Unicode c = item->getTitle()[i];
                // Characters below 0x20 and DEL are dropped from the title; everything else is
                // appended as UTF-8.
                if (c >= 0x20 && c != 0x7F) tk_append_utf8(e.title, c);
            }
            // An action that leads nowhere among the converted pages leaves `place` empty, and the
            // entry keeps only its title.
            e.place = links.resolve(item->getAction());
            if (depth + 1 < kOutlineMaxDepth && item->hasKids()) read(item->getKids(), depth + 1, e.kids);
            // The entry is moved in only after its kids are read into it; it was counted before
            // them, so the limit follows depth-first pre-order.
            out.push_back(std::move(e));
        }
    }
};

// Gathers every place of the tree per converted page, including -1 for places without a height;
// the set drops duplicate heights.
void outline_places(const std::vector<outline_entry>& entries, std::map<int, std::set<int>>& out) {
    for (const outline_entry& e : entries) {
        if (e.place) out[e.place->page].insert(e.place->top);
        outline_places(e.kids, out);
    }
}

}  // namespace

// Page 3 at 540 gives "p3y540"; page 3 with top -1 gives "p3".
std::string place_anchor_name(const page_place& p) {
    std::string name = "p" + std::to_string(p.page);
    if (p.top >= 0) name += "y" + std::to_string(p.top);
    return name;
}

std::string place_href(const page_place& p, bool single_file) {
    if (single_file) return "#" + place_anchor_name(p);
    char file[32];
    // %03d pads to three digits ("page_003.html"); a page above 999 simply gets more digits.
    std::snprintf(file, sizeof file, "page_%03d.html", p.page);
    return p.top < 0 ? std::string(file) : file + ("#" + place_anchor_name(p));
}

document_links::document_links(PDFDoc& doc, const std::vector<int>& pdf_pages,
                               const std::string& source_path)
    : doc_(doc), source_name_(file_name_of(source_path)) {
    // emplace keeps the first mapping, so a PDF page listed twice resolves to its first position;
    // i + 1 makes converted numbers start at 1.
    for (size_t i = 0; i < pdf_pages.size(); ++i)
        converted_.emplace(pdf_pages[i], static_cast<int>(i + 1));
}

std::optional<page_place> document_links::resolve(const LinkAction* action) const {
    if (!action || !action->isOk()) return std::nullopt;
    const LinkDest* dest = nullptr;
    const GooString* named = nullptr;
    if (action->getKind() == actionGoTo) {
        const auto* go = static_cast<const LinkGoTo*>(action);
        dest = go->getDest();
        named = go->getNamedDest();
    } else if (action->getKind() == actionGoToR) {
        // Only a link back into this very file leads somewhere we wrote.
        const auto* go = static_cast<const LinkGoToR*>(action);
        // Only the file names are compared, so "other/folder/same.pdf" also counts as this file.
        if (!go->getFileName() || file_name_of(go->getFileName()->toStr()) != source_name_)
            return std::nullopt;
        dest = go->getDest();
        named = go->getNamedDest();
    } else {
        return std::nullopt;
    }
    // Owns the destination found by name, which `dest` points into until the function returns.
    std::unique_ptr<LinkDest> found;
    // An explicit destination wins; the name is looked up in the catalog only when there is none.
    if (!dest && named) {
        Catalog* catalog = doc_.getCatalog();
        if (!catalog) return std::nullopt;
        found = catalog->findDest(named);
        dest = found.get();
    }
    if (!dest || !dest->isOk()) return std::nullopt;
    int pdf_page = dest->isPageRef() ? doc_.findPage(dest->getPageRef()) : dest->getPageNum();
    const auto where = converted_.find(pdf_page);
    // A page number out of range, or a page that was not converted, gives no place.
    if (pdf_page <= 0 || pdf_page > doc_.getNumPages() || where == converted_.end())
        return std::nullopt;
    page_place place;
    place.page = where->second;
    const LinkDestKind kind = dest->getKind();
    // XYZ, FitH and FitBH carry a top only when their change-top flag is set, and FitR always
    // does. Every other kind lands at the page's top (-1).
    const bool has_top = (kind == destXYZ || kind == destFitH || kind == destFitBH) ? dest->getChangeTop()
                                                                               : kind == destFitR;
    Page* page = doc_.getPage(pdf_page);
    if (has_top && page && std::isfinite(dest->getTop())) {
        // The page as the page device draws it: 100 dpi, media box, y down.
        double ctm[6];
        // The upside-down default transform at 100 dpi makes y grow downward from the media box's
        // top, as in the page file's rows.
        page->getDefaultCTM(ctm, 100, 100, 0, true, true);
        const double left = std::isfinite(dest->getLeft()) ? dest->getLeft() : 0;
        // The device y of the PDF point (left, top): b·x + d·y + f of the transform matrix.
        const double y = ctm[1] * left + ctm[3] * dest->getTop() + ctm[5];
        // Points to pixels at 100/72; a 792 pt page is 1100 px high.
        const double height = page->getMediaHeight() * 100 / 72;
        if (std::isfinite(y) && height > 0)
            place.top = static_cast<int>(std::floor(std::fmin(std::fmax(y, 0), height)));
    }
    return place;
}

std::vector<outline_entry> document_links::outline() const {
    std::vector<outline_entry> out;
    Outline* outline = doc_.getOutline();
    // A document without an outline gives an empty list.
    if (!outline) return out;
    outline_walk walk{*this};
    walk.read(outline->getItems(), 0, out);
    return out;
}

std::map<int, std::set<int>> document_links::anchored_heights(
    const std::vector<outline_entry>& outline, bool page_links) const {
    std::map<int, std::set<int>> out;
    outline_places(outline, out);
    if (!page_links) return out;
    // Resolves each converted page's link annotations; since `resolve` returns converted page
    // numbers, the map is keyed like the outline's places.
    for (const auto& [pdf_page, converted] : converted_) {
        Page* page = doc_.getPage(pdf_page);
        if (!page) continue;
        std::unique_ptr<Links> links = page->getLinks();
        if (!links) continue;
        for (AnnotLink* link : links->getLinks()) {
            if (!link || !link->isOk()) continue;
            if (std::optional<page_place> p = resolve(link->getAction())) out[p->page].insert(p->top);
        }
    }
    return out;
}
