// The conversion driver: turns the page list into pages, opens the document,
// sets up the output devices and walks the pages. One instance per process,
// created first by the program entry; its construction also creates
// Poppler's globalParams, unless they exist already (then they are left to
// whoever made them), and sets draw_graphics / draw_pictures on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tk/draw_switches.h"
#include "tk/tk_converter.h"
#include "tk/tk_singleton.h"

class OutputDev;
class PDFDoc;
class jpeg_page_encoder;

class pdf2html_convertor : public tk_converter, public tk_singleton<pdf2html_convertor> {
public:
    pdf2html_convertor();
    ~pdf2html_convertor() override;

    // Replaces `pages` with the pages `text` names ("1,3,5-10"); an empty
    // text means every page. Raises level-1 tk_exception "Invalid page range".
    void set_page_range(const std::string& text);

    // Runs the whole conversion into dest_path (made the working directory).
    // Level-1/2 toolkit errors end the process in error_handler; a standard
    // exception is reported on standard error and sets exit_status to 255.
    void operator()();
    void run() override { (*this)(); }

    // Interprets PDF page `p` into `device` and saves the page picture as
    // "page_%03d.jpg" numbered by converted pages. Raises a level-1
    // tk_exception naming the page when Poppler cannot find or display it,
    // when it outlives its time budget (run_limits.h), and the cannot-read
    // message for an image whose colour map cannot be built; the page then
    // leaves no file.
    void convert_page(OutputDev* device, PDFDoc* doc, uint32_t p);

    std::string page_range_text;
    std::string password;
    bool single_file = false;
    // Show every word in a screen font, as if the document embedded no font.
    bool screen_fonts = false;
    // The frameset's search across its pages (--no_search turns it off).
    bool search = true;
    // The outline at the head of the page list (--no_outline turns it off).
    bool outline = true;
    // Links to places in the document become links to their pages
    // (--uri_links_only keeps URI links only).
    bool internal_links = true;
    // Write each page's rows in line building's layout order instead of
    // the text's reading order.
    bool layout_row_order = false;
    uint32_t current_index = 0;    // position in the page list
    uint32_t page_count = 0;       // pages this conversion writes (existing ones only)
    uint32_t converted_pages = 0;  // pages finished so far; numbers the pictures
    std::vector<uint32_t> pages;   // 1-based, in the order given; empty: all
    int exit_status = 0;           // what the program returns after a run
    std::string error_text;        // what a standard exception said (exit_status 255)
    // While operator() runs, the picture of each page goes to this encoder's
    // thread; without it convert_page writes the picture itself.
    jpeg_page_encoder* jpeg_pages = nullptr;

private:
    bool owns_global_params_ = false;  // globalParams made here, reset at the end
};
