// Links inside the document: where a GoTo action (or an outline entry)
// leads among the converted pages, and the outline as plain titles and
// places.
//
// Units: a place's `top` is in page pixels (100 dpi, origin top-left, as
// the page file's rows), measured in the page as the page device draws it
// (its media box, unrotated by the caller). Page numbers of places count
// converted pages (1 = the first page written). Nothing throws: a
// destination that does not resolve, or lies outside the converted pages,
// gives no place.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class PDFDoc;
class LinkAction;

// A place in the converted pages.
struct page_place {
    int page = 0;  // converted page number
    int top = -1;  // page pixels from the page's top; -1: the page's top, no anchor
};

// The anchor name of a place ("p3y540", "p3" for a page's top): unique over
// the whole document, so single-file mode can use it as it is.
std::string place_anchor_name(const page_place& p);

// The href of a link to `p`: "page_003.html#p3y540" in the frameset (no
// fragment for a page's top), "#p3y540" (or "#p3") in single-file mode.
std::string place_href(const page_place& p, bool single_file);

// One outline entry: its title (UTF-8) and where it leads (none: the
// title stands without a link); its entries below it.
struct outline_entry {
    std::string title;
    std::optional<page_place> place;
    std::vector<outline_entry> kids;
};

// Outlines are read to this depth and this many entries at most, so a deep
// or cyclic outline neither hangs the run nor fills the page list.
constexpr int kOutlineMaxDepth = 12;
constexpr int kOutlineMaxEntries = 5000;

class document_links {
public:
    // `pdf_pages`: the PDF page numbers written, in order (converted page i
    // is pdf_pages[i - 1]; a page listed twice is found at its first
    // place). `source_path`: the PDF, so a GoToR naming this same file
    // counts as a GoTo.
    document_links(PDFDoc& doc, const std::vector<int>& pdf_pages, const std::string& source_path);

    // Where `action` leads: GoTo with an explicit or a named destination, or
    // GoToR to this same file; none for every other action.
    std::optional<page_place> resolve(const LinkAction* action) const;

    // The document's outline, within the limits above.
    std::vector<outline_entry> outline() const;

    // The heights that the entries of `outline` and, with `page_links`, the
    // converted pages' links lead to, per converted page (-1: the page's
    // top, for places without a height). The page device writes an anchor
    // at each.
    std::map<int, std::set<int>> anchored_heights(const std::vector<outline_entry>& outline,
                                                  bool page_links) const;

private:
    PDFDoc& doc_;
    std::map<int, int> converted_;  // PDF page number -> converted number
    std::string source_name_;       // file name without folder
};
