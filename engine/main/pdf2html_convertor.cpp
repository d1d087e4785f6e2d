#include "main/pdf2html_convertor.h"

#include <GlobalParams.h>
#include <PDFDoc.h>

#include <cctype>
#include <cstdio>
#include <memory>

#include "html/HtmOutputDev.h"
#include "html/document_links.h"
#include "main/document_names.h"
#include "main/error_handler.h"
#include "html/html_files_collection.h"
#include "pdfr/jpeg_writer.h"
#include "main/pdf_document.h"
#include "pdfr/pdf_uline_processor.h"
#include "main/run_end.h"
#include "main/run_limits.h"
#include "tk/tk_exception.h"
#include "tk/tk_file.h"
#include "tk/tk_fname.h"
#include "tk/tk_trace.h"
#include "tk/tk_utils.h"

namespace {

// A range reaching further than this is cut there: no document has that
// many pages, and expanding "1-4000000000" would exhaust memory.
constexpr uint32_t kLastPossiblePage = 1u << 24;

[[noreturn]] void invalid_range() { throw tk_exception("Invalid page range", 1); }

// Leading decimal integer: blanks skipped, stops at the first non-digit,
// no digits give 0.
uint32_t leading_number(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    uint64_t n = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
        n = n * 10 + static_cast<uint64_t>(s[i] - '0');
        if (n > 0xFFFFFFFFu) n = 0xFFFFFFFFu;
    }
    return static_cast<uint32_t>(n);
}

std::string unreadable_page_message(uint32_t p) {
    char text[96];
    std::snprintf(text, sizeof text, "Page %u cannot be read. The PDF document might be corrupted.",
                  p);
    return text;
}

}  // namespace

pdf2html_convertor::pdf2html_convertor() {
    install_pdf_error_callback();
    // A caller that converts many documents in one process (the fuzzing
    // target) makes Poppler's globals once and keeps them.
    if (!globalParams) {
        globalParams = std::make_unique<GlobalParams>();
        owns_global_params_ = true;
    }
    draw_graphics = true;
    draw_pictures = true;
}

pdf2html_convertor::~pdf2html_convertor() {
    if (owns_global_params_) globalParams.reset();
}

void pdf2html_convertor::set_page_range(const std::string& text) {
    tk_trace(1, "pdf2html_convertor::set_page_range(%s)", text.c_str());
    pages.clear();
    page_range_text = text;
    for (const std::string& raw : tk_split(page_range_text, tk_separators[7])) {
        std::string piece = tk_trim(raw);
        if (piece.find('-') == std::string::npos) {
            uint32_t n = leading_number(piece);
            if (n == 0) invalid_range();
            tk_trace(1, "Store page #%d", static_cast<int>(n));
            pages.push_back(n);
            continue;
        }
        tk_trace(1, "Got page range: %s", piece.c_str());
        std::vector<std::string> ends = tk_split(piece, '-');
        if (ends.size() != 2) invalid_range();
        uint32_t first = leading_number(ends[0]);
        uint32_t last = leading_number(ends[1]);
        if (first == 0 || last == 0 || first >= last) invalid_range();
        if (last > kLastPossiblePage) last = kLastPossiblePage;
        for (uint32_t p = first; p <= last; ++p) {
            tk_trace(1, "Store page #%d", static_cast<int>(p));
            pages.push_back(p);
        }
    }
}

void pdf2html_convertor::operator()() {
    tk_trace(2, "pdf2html_convertor::operator()");
    init_conversion marker(&done);
    tk_trace(3, "src = [%s]\ndest = [%s]", source_path.c_str(), dest_path.c_str());
    try {
        const std::string dest_full = tk_fname(dest_path).full_path();
        tk_cwd_keeper cwd(dest_path);
        // Writing the pages anywhere else would scatter them over whatever
        // folder happens to be current.
        if (!cwd.switched) throw tk_exception_ex();
        std::unique_ptr<PDFDoc> doc = open_pdf_document(source_path, password);
        tk_trace(2, "tk_file_name=%s", dest_full.c_str());
        const uint32_t n = static_cast<uint32_t>(doc->getNumPages());
        if (pages.empty()) {
            page_count = n;
        } else {
            page_count = 0;
            for (uint32_t p : pages)
                if (p <= n) ++page_count;
        }
        run_end_pages_asked(page_count);
        pdf_uline_processor ulines;
        // Page pictures are written on a worker thread while the next page is
        // read; leaving this scope, also by an error, waits for the last one.
        // With web fonts each picture gets its own Huffman tables: the same
        // pixels in about half the bytes of libjpeg's standard tables, which
        // pays for the finer text placement; --screen_fonts keeps the
        // standard tables.
        jpeg_page_encoder jpegs(!screen_fonts);
        jpeg_pages = &jpegs;
        struct forget_encoder {
            jpeg_page_encoder*& slot;
            ~forget_encoder() { slot = nullptr; }
        } forget{jpeg_pages};
        // The pages written, in order; links and outline entries lead
        // among them only.
        std::vector<int> written;
        if (pages.empty())
            for (uint32_t p = 1; p <= page_count; ++p) written.push_back(static_cast<int>(p));
        else
            for (uint32_t p : pages)
                if (p <= n) written.push_back(static_cast<int>(p));
        const document_links links(*doc, written, source_path);
        std::vector<outline_entry> contents;
        if (outline && !single_file) contents = links.outline();
        if (!single_file) {
            html_files_collection files(source_path, static_cast<int>(page_count));
            files.set_search(search);
            files.set_outline(contents);
            files.generate();
        }
        HtmOutputDev device(source_path);
        device.set_single_file(single_file);
        device.set_page_count(static_cast<int>(page_count));
        device.set_document_title(pdf_document_title(*doc));
        device.set_document_language(pdf_document_language(*doc));
        device.set_web_fonts(!screen_fonts);
        device.set_search(search && !single_file);
        if (internal_links || !contents.empty())
            device.set_document_links(internal_links ? &links : nullptr,
                                      links.anchored_heights(contents, internal_links));
        device.set_reading_order(!layout_row_order);
        device.start_document(doc.get());
        if (pages.empty()) {
            while (current_index < page_count) {
                convert_page(&device, doc.get(), current_index + 1);
                ++current_index;
            }
        } else {
            while (current_index < pages.size()) {
                uint32_t p = pages[current_index];
                if (p > n)
                    tk_trace(1, "Page is our of range %d > %d", static_cast<int>(p),
                             static_cast<int>(n));
                else
                    convert_page(&device, doc.get(), p);
                ++current_index;
            }
        }
        device.finish_fonts();
        device.finish_search();
        jpegs.drain();
    } catch (const tk_final_exception&) {
    } catch (const tk_exception& e) {
        error_handler::instance().handle(e);
    } catch (const std::exception& e) {
        tk_trace(3, "ERROR:\n%s", e.what());
        std::fputs(e.what(), stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
        exit_status = 255;
        error_text = e.what();
    }
}

void pdf2html_convertor::convert_page(OutputDev* device, PDFDoc* doc, uint32_t p) {
    tk_trace(2, "pdf2html_convertor::convert_page(%d)", static_cast<int>(p));
    // A page Poppler cannot find (a broken page tree) would draw nothing and
    // leave the numbering of pictures and pages behind the page list.
    if (!doc->getPage(static_cast<int>(p))) throw tk_exception(unreadable_page_message(p), 1);
    auto* html = dynamic_cast<HtmOutputDev*>(device);
    const int pages_before = html ? html->page_counter() : 0;
    pdf_image_fault_watch image_faults;
    {
        struct clock_stopper {
            ~clock_stopper() { page_clock_stop(); }
        } stopper;
        page_clock_start(p);
        doc->displayPage(device, static_cast<int>(p), 100.0, 100.0, 0, true, true, false,
                         &page_time_exceeded, nullptr);
    }
    // A page that ends in an error keeps no file: its HTML would show a page
    // without its picture, or half a page.
    auto drop_page_file = [&] {
        if (html && !single_file && html->page_counter() != pages_before) {
            char page_name[32];
            std::snprintf(page_name, sizeof page_name, "page_%03d.html", pages_before);
            std::remove(page_name);
        }
    };
    if (page_ran_out_of_time()) {
        drop_page_file();
        throw tk_exception(page_time_message(p), 1);
    }
    // Poppler says "Bad image parameters" for many faults it then skips;
    // only an image whose colour map cannot be built makes the page unreadable.
    if (image_faults.bad_image_seen() && pdf_page_has_bad_colour_map(*doc, static_cast<int>(p))) {
        tk_trace(2, "Bad image parameters");
        drop_page_file();
        throw tk_exception(pdf_cannot_read_message, 1);
    }
    if (html && html->page_counter() == pages_before)
        throw tk_exception(unreadable_page_message(p), 1);
    tk_trace(2, "Right after processing page #%d", static_cast<int>(p));
    ++converted_pages;
    // A page too large to draw keeps no file either.
    page_pixels picture;
    if (html) {
        try {
            picture = html->take_picture(static_cast<int>(p));
        } catch (...) {
            drop_page_file();
            throw;
        }
    }
    run_end_page_converted();
    // A page's picture is complete before the next one's file appears:
    // whoever watches the folder may count on that.
    if (jpeg_pages) jpeg_pages->drain();
    char name[32];
    std::snprintf(name, sizeof name, "page_%03u.jpg", converted_pages);
    FILE* f = std::fopen(name, "wb");
    if (!f) {
        // The page file refers to this picture: a page without it is lost,
        // not converted.
        tk_trace(2, "Could not open new temporary file\n");
        drop_page_file();
        throw tk_exception("Cannot open destination file", 1);
    }
    if (jpeg_pages) {
        jpeg_pages->submit(std::move(picture), f);
    } else {
        jpeg_page_encoder here;
        here.submit(std::move(picture), f);
        here.drain();
    }
}
