// Search across the pages of a frameset: the texts and script behind the
// search field of the navigation bar.
//
// The engine writes each page's text, as the page file shows it and in the
// order its rows are written, into "search.js" (a script, since a page
// opened from disk may not fetch a data file). The navigation bar loads it
// and "find.js", finds the hits there and has the page frame show the page
// of a hit; the page (which loads "find.js" too) marks the hits it is told
// about with <mark>. Matching folds case, accents (compatibility
// decomposition without combining marks) and runs of blanks on both sides
// alike. No units here; nothing throws.
#pragma once

#include <string>
#include <vector>

// "search.js": `halvane_pages`, one string per converted page in page order.
// Characters are written as they are (UTF-8), only those a string literal
// cannot hold escaped, so the file stays about as large as the text.
std::string search_data_script(const std::vector<std::string>& page_texts);

// "find.js": folding, finding and marking, for the navigation bar and pages.
std::string find_script_text();

// The navigation bar's search row: the field, previous and next hit, and the
// status ("k of n", "not found").
std::string find_bar_html();

// What a page of the set with search adds to its head (after func.js).
extern const char* const find_page_script_tag;
