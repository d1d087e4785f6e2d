/*
 * Runs the converter from the command line. halvane_main sets up timing, memory, the log and the
 * watchdog, then hands over to run. run opens the report, checks the argument count and parses
 * options into the cmd_ globals and the convertor's fields. It then checks the source, may skip a
 * finished destination, and checks the document before choosing the output folder. After
 * converting, it commits an --atomic destination only on status 0. Start-up failures end through
 * exit_with_message, and a finished conversion ends through run_ends.
 */
#include "main/halvane_entry.h"

#include <PDFDoc.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "main/atomic_destination.h"
#include "main/error_handler.h"
#include "main/pdf2html_convertor.h"
#include "main/pdf_document.h"
#include "main/run_end.h"
#include "main/run_limits.h"
#include "tk/tk_cmdli.h"
#include "tk/tk_exception.h"
#include "tk/tk_fname.h"
#include "tk/tk_memory.h"
#include "tk/tk_trace.h"

// run_end_describe keeps pointers to the source and destination texts, so it sees the values
// parse_cmd_line sets later.
std::string cmd_source_text;
std::string cmd_dest_text;
std::string cmd_password_text;
bool cmd_atomic = false;
bool cmd_skip_existing = false;

namespace {

// Printed in the usage text and passed to the report through version_text.
constexpr int kMajor = 2;
constexpr int kMinor = 5;

enum option_id {
    opt_dest = 0,
    opt_help,
    opt_no_graph,
    opt_no_pict,
    opt_no_outline,
    opt_no_search,
    opt_pages,
    opt_pswd,
    opt_row_order,
    opt_screen_fonts,
    opt_single,
    opt_src,
    opt_atomic,
    opt_report,
    opt_skip_existing,
    opt_uri_links_only,
};

// Table order decides ties between prefixes.
const tk_cmdli_option kOptions[] = {
    {opt_atomic, "--atomic"},
    {opt_dest, "--dest="},
    {opt_help, "--help"},
    {opt_no_graph, "--no_graph"},
    {opt_no_pict, "--no_pict"},
    {opt_no_outline, "--no_outline"},
    {opt_no_search, "--no_search"},
    {opt_pages, "--pages="},
    {opt_pswd, "--pswd="},
    {opt_report, "--report="},
    {opt_row_order, "--row_order="},
    {opt_screen_fonts, "--screen_fonts"},
    {opt_single, "--single"},
    {opt_skip_existing, "--skip_existing"},
    {opt_src, "--src="},
    {opt_uri_links_only, "--uri_links_only"},
    {-1, ""},
};

// The switches added after the limit of six arguments was set do not count
// against it.
bool counts_against_argument_limit(const char* arg) {
    // counted starts at 1 for argv[0], so "--src=a --dest=b --atomic --report=-" counts 3; the
    // limit in run allows at most six counted arguments.
    for (const char* prefix : {"--screen_fonts", "--atomic", "--report=", "--skip_existing",
                               "--no_search", "--no_outline", "--uri_links_only",
                               "--row_order="})
        if (std::strncmp(arg, prefix, std::strlen(prefix)) == 0) return false;
    return true;
}

std::string version_text() { return std::to_string(kMajor) + "." + std::to_string(kMinor); }

}  // namespace

std::string usage_text() {
    char buf[4096];
    std::snprintf(buf, sizeof buf,
                  "HALVANE v%d.%d, converts one PDF document into HTML pages\n"
                  "Usage: HALVANE.EXE OPTIONS\n"
                  "\n"
                  "   --atomic     write into a folder beside the destination and rename it\n"
                  "                into place when the run succeeds: a failed or killed run\n"
                  "                leaves no destination\n"
                  "   --dest=...   path to the destination HTML document\n"
                  "   --help       display this help message and exit\n"
                  "   --no_graph   don't convert PDF drawing (lines, polygon, etc)\n"
                  "   --no_pict    don't convert pictures\n"
                  "   --no_outline  list pages only in the page list, not the document's\n"
                  "                outline\n"
                  "   --no_search  no search field across the pages in the navigation bar\n"
                  "   --pages=...  page numbers and/or pages ranges separated by commas.\n"
                  "                For example: 1,3,5-10\n"
                  "   --pswd=...   password for the source PDF document (if any)\n"
                  "   --report=... append one JSON line about the run to this file\n"
                  "                (- for standard output)\n"
                  "   --row_order=page  write each page's text rows in layout order (top to\n"
                  "                bottom across the page) instead of reading order\n"
                  "                (columns one after another)\n"
                  "   --screen_fonts  show all text in screen fonts, not in the document's\n"
                  "                own embedded fonts\n"
                  "   --single     convert PDF file into a single HTML file\n"
                  "   --skip_existing  convert nothing when the destination holds index.html;\n"
                  "                the run is reported as skipped, exit status 0\n"
                  "   --src=...    path to the source PDF document\n"
                  "   --uri_links_only  keep web links only, not links to places in the\n"
                  "                document\n",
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
        // exit_with_message never returns, so this case needs no break.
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
        case opt_no_search:
            tk_trace(2, "No search across the pages");
            conv.search = false;
            break;
        case opt_no_outline:
            tk_trace(2, "No outline in the page list");
            conv.outline = false;
            break;
        case opt_uri_links_only:
            tk_trace(2, "Web links only");
            conv.internal_links = false;
            break;
        case opt_pages:
            conv.set_page_range(cmd.option_value);
            break;
        case opt_pswd:
            cmd_password_text = cmd.option_value;
            break;
        case opt_row_order:
            // "reading" is the default; anything else is a usage error.
            if (std::strcmp(cmd.option_value, "page") == 0)
                conv.layout_row_order = true;
            else if (std::strcmp(cmd.option_value, "reading") != 0)
                return false;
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
        case opt_atomic:
            tk_trace(2, "Write into a partial folder, renamed into place at the end");
            cmd_atomic = true;
            break;
        case opt_report:  // opened by open_report before any check
            break;
        case opt_skip_existing:
            tk_trace(2, "Skip a destination that holds index.html");
            cmd_skip_existing = true;
            break;
        default:
            break;
        }
        cmd.next();
    }
    // Any positional argument makes run print the usage text and exit.
    return cmd.positional_count == 0;
}

namespace {

// The last --report= (options are matched by their beginning), opened
// before anything is checked, so that every end of the run, a usage error
// included, writes its line.
void open_report(int argc, char** argv) {
    // argv is scanned directly because tk_cmdli has not run yet; a later --report= overrides an
    // earlier one.
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--report=", 9) == 0) path = argv[i] + 9;
    if (path) run_end_report_to(path);
}

// Checks the destination and returns the folder the conversion writes into:
// the destination itself, made when missing, or with --atomic a partial
// folder beside it, which `partial` then holds.
std::string folder_to_write(std::unique_ptr<atomic_destination>& partial) {
    if (cmd_dest_text.empty()) exit_with_message("You must specify the destination path");
    if (!tk_is_path_exist(cmd_dest_text)) {
        // An existing readable file at the destination path is refused.
        if (tk_is_file_exist(cmd_dest_text, tk_read_access))
            exit_with_message("You must enter path to the resulting HTML files, not a file name");
        // With --atomic, the atomic_destination makes the folders above it instead, and the
        // destination itself appears only at commit.
        if (!cmd_atomic) common_create_path(cmd_dest_text);
    }
    if (!cmd_atomic) return cmd_dest_text;
    partial = std::make_unique<atomic_destination>(cmd_dest_text);
    // Registered with run_end before any page is written.
    run_end_use_atomic(partial.get());
    return partial->partial_path();
}

int run(int argc, char** argv) {
    // Built before the command line is parsed: building it sets draw_graphics and draw_pictures
    // back on, and only then can --no_graph or --no_pict turn them off.
    pdf2html_convertor convertor;
    error_handler handler;
    std::unique_ptr<atomic_destination> partial;
    run_end_describe(&cmd_source_text, &cmd_dest_text, version_text());
    try {
        open_report(argc, argv);
        int counted = 1;
        for (int i = 1; i < argc; ++i)
            if (counts_against_argument_limit(argv[i])) ++counted;
        // Fewer than two arguments or more than six counted ones prints the usage text.
        if (argc < 2 || counted > 7) exit_with_message(usage_text());
        const bool only_options = parse_cmd_line(argc, argv);
        // Depends on cmd_atomic, so it comes after parse_cmd_line but before the usage check can
        // end the run.
        if (cmd_atomic || run_end_reporting()) run_end_watch_signals();
        if (!only_options) exit_with_message(usage_text());
        if (cmd_source_text.empty()) exit_with_message("You must specify the source file");
        if (!tk_is_file_exist(cmd_source_text, tk_read_access))
            exit_with_message(
                "Source file does not exist.\nPlease verify the correct file name was given.");
        // Before the document is read: a repeated batch passes over what it
        // has finished at the cost of one stat.
        if (cmd_skip_existing && !cmd_dest_text.empty() &&
            finished_destination_exists(cmd_dest_text)) {
            tk_trace(3, "Skipped: %s holds a finished result", cmd_dest_text.c_str());
            run_ends(0, "", run_result::skipped);
            return 0;
        }
        // The document is opened and dropped at once, before any destination or partial folder is
        // made.
        open_pdf_document(cmd_source_text, cmd_password_text).reset();
        convertor.dest_path = folder_to_write(partial);
        convertor.source_path = tk_fname(cmd_source_text).full_path();
        convertor.password = cmd_password_text;
        convertor();
        // Any other status leaves the partial folder uncommitted.
        if (partial && convertor.exit_status == 0) partial->commit();
    } catch (const std::exception& e) {
        // The toolkit's exceptions and any other (out of memory, say) alike.
        exit_with_message(e.what());
    }
    // Reached only when nothing above exited; it reports the convertor's own status and error
    // text.
    run_ends(convertor.exit_status, convertor.error_text);
    return convertor.exit_status;
}

}  // namespace

int halvane_main(int argc, char** argv) {
    // The clock starts first, so the run's time includes setup.
    run_end_start_clock();
    tk_malloc_settings();
    std::unique_ptr<tk_log> log;
    try {
        // log is held until halvane_main returns, so logging lasts for the whole run.
        log.reset(tk_log::from_environment());
    } catch (const tk_exception& e) {
        exit_with_message(e.what());
    }
    start_run_watchdog();
    return run(argc, argv);
}
