// The fixed files that surround the converted pages: the frameset
// "index.html", the page list "bookmark.html", the navigation bar "nav.html",
// the page script "func.js" and the thirteen button and list pictures.
// Files are created by their bare names in the working directory, which the
// driver has made the destination folder. No coordinates here: page counts
// are numbers of converted pages.
//
// Throws: tk_exception (level 1, "Error opening file" and the like from
// tk_file) when a file cannot be written; the files written before it stay.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "html/document_links.h"

class html_files_collection {
public:
    // page_count: pages of this conversion (0 or more); source_path is kept
    // for the record only, no written file uses it.
    html_files_collection(const std::string& source_path, int page_count);

    // With search (off until set): a search row in the navigation bar, its
    // two buttons and "find.js"; the page device writes "search.js".
    void set_search(bool on) { search_ = on; }
    // The document's outline, shown at the head of the page list as a
    // nested list of links (none: the page list as it always was).
    void set_outline(std::vector<outline_entry> outline) { outline_ = std::move(outline); }

    // Writes the pictures, bookmark.html, index.html, nav.html and func.js
    // (and find.js with search), in that order, each replaced if it exists.
    void generate();

    // Writes `length` bytes as the file `file_name` (created or emptied).
    void create_image_file(const char* file_name, const unsigned char* bytes, uint32_t length);

    // The texts generate() writes, exposed so they can be checked on their own.
    static std::string bookmark_text(int page_count,
                                     const std::vector<outline_entry>& outline = {});
    static std::string index_text(bool search = false);
    static std::string nav_text(int page_count, bool search = false);
    static std::string func_js_text();

private:
    void write_text(const char* file_name, const std::string& text);

    int page_count_;
    std::string source_path_;
    bool search_ = false;
    std::vector<outline_entry> outline_;
};
