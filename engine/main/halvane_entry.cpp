#include "main/halvane_entry.h"

#include <PDFDoc.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "main/error_handler.h"
#include "main/pdf2html_convertor.h"
#include "main/pdf_document.h"
#include "main/run_limits.h"
#include "tk/tk_cmdli.h"
#include "tk/tk_exception.h"
#include "tk/tk_fname.h"
#include "tk/tk_memory.h"
#include "tk/tk_trace.h"

std::string cmd_source_text;
std::string cmd_dest_text;
std::string cmd_password_text;

namespace {

constexpr int kMajor = 2;
constexpr int kMinor = 5;

enum option_id {
    opt_dest = 0,
    opt_help,
    opt_no_graph,
    opt_no_pict,
    opt_pages,
    opt_pswd,
    opt_screen_fonts,
    opt_single,
    opt_src,
};

// Table order decides ties between prefixes.
const tk_cmdli_option kOptions[] = {
    {opt_dest, "--dest="},
    {opt_help, "--help"},
    {opt_no_graph, "--no_graph"},
    {opt_no_pict, "--no_pict"},
    {opt_pages, "--pages="},
    {opt_pswd, "--pswd="},
    {opt_screen_fonts, "--screen_fonts"},
    {opt_single, "--single"},
    {opt_src, "--src="},
    {-1, ""},
};

}  // namespace

std::string usage_text() {
    char buf[4096];
    std::snprintf(buf, sizeof buf,
                  "HALVANE v%d.%d, converts one PDF document into HTML pages\n"
                  "Usage: HALVANE.EXE OPTIONS\n"
                  "\n"
                  "   --dest=...   path to the destination HTML document\n"
                  "   --help       display this help message and exit\n"
                  "   --no_graph   don't convert PDF drawing (lines, polygon, etc)\n"
                  "   --no_pict    don't convert pictures\n"
                  "   --pages=...  page numbers and/or pages ranges separated by commas.\n"
                  "                For example: 1,3,5-10\n"
                  "   --pswd=...   password for the source PDF document (if any)\n"
                  "   --screen_fonts  show all text in screen fonts, not in the document's\n"
                  "                own embedded fonts\n"
                  "   --single     convert PDF file into a single HTML file\n"
                  "   --src=...    path to the source PDF document\n",
                  kMajor, kMinor);
    return buf;
}

bool parse_cmd_line(int argc, char** argv) {
    tk_trace(1, "parse_cmd_line");
    for (int i = 0; i < argc; ++i) tk_trace(1, "parameter #%d: %s", i, argv[i]);
    tk_cmdli cmd(argc, argv, kOptions);
    pdf2html_convertor& conv = pdf2html_convertor::instance();
    while (cmd.has_more()) {
        switch (cmd.option_id) {
        case opt_dest:
            cmd_dest_text = cmd.option_value;
            break;
        case opt_help:
            exit_with_message(usage_text());
        case opt_no_graph:
            tk_trace(2, "Turn drawing primitives OFF");
            draw_graphics = false;
            break;
        case opt_no_pict:
            tk_trace(2, "Turn pictures OFF");
            draw_pictures = false;
            break;
        case opt_pages:
            conv.set_page_range(cmd.option_value);
            break;
        case opt_pswd:
            cmd_password_text = cmd.option_value;
            break;
        case opt_screen_fonts:
            tk_trace(2, "Show text in screen fonts only");
            conv.screen_fonts = true;
            break;
        case opt_single:
            tk_trace(2, "Convert in single .html file");
            conv.single_file = true;
            break;
        case opt_src:
            cmd_source_text = cmd.option_value;
            break;
        default:
            break;
        }
        cmd.next();
    }
    return cmd.positional_count == 0;
}

namespace {

int run(int argc, char** argv) {
    pdf2html_convertor convertor;
    error_handler handler;
    try {
        // The font switch came after the options the limit was set for; it
        // does not count against it.
        int counted = argc;
        for (int i = 1; i < argc; ++i)
            if (std::strncmp(argv[i], "--screen_fonts", 14) == 0) --counted;
        if (argc < 2 || counted > 7 || !parse_cmd_line(argc, argv)) exit_with_message(usage_text());
        if (cmd_source_text.empty()) exit_with_message("You must specify the source file");
        if (!tk_is_file_exist(cmd_source_text, tk_read_access))
            exit_with_message(
                "Source file does not exist.\nPlease verify the correct file name was given.");
        open_pdf_document(cmd_source_text, cmd_password_text).reset();
        if (cmd_dest_text.empty()) exit_with_message("You must specify the destination path");
        if (!tk_is_path_exist(cmd_dest_text)) {
            if (tk_is_file_exist(cmd_dest_text, tk_read_access))
                exit_with_message(
                    "You must enter path to the resulting HTML files, not a file name");
            common_create_path(cmd_dest_text);
        }
        convertor.source_path = tk_fname(cmd_source_text).full_path();
        convertor.dest_path = cmd_dest_text;
        convertor.password = cmd_password_text;
        convertor();
    } catch (const std::exception& e) {
        // The toolkit's exceptions and any other (out of memory, say) alike.
        exit_with_message(e.what());
    }
    return convertor.exit_status;
}

}  // namespace

int halvane_main(int argc, char** argv) {
    tk_malloc_settings();
    std::unique_ptr<tk_log> log;
    try {
        log.reset(tk_log::from_environment());
    } catch (const tk_exception& e) {
        exit_with_message(e.what());
    }
    start_run_watchdog();
    return run(argc, argv);
}
