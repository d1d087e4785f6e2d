/*
 * Writes trace lines to the process-wide log file and marks the start and end of a conversion in
 * it. tk_trace does nothing until a tk_log exists; from_environment creates one from
 * HALVANE_TRACE, and the constructor registers it in the singleton slot. Each write reopens the
 * file in append mode and closes it again, so every line reaches the file at once. The first write
 * of the process empties the file.
 */
#include "tk/tk_trace.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "tk/tk_exception.h"

void tk_trace(int level, const char* format, ...) {
    // With no log the arguments are never formatted.
    if (!tk_log::exists()) return;
    va_list args;
    va_start(args, format);
    tk_log::instance().write(level, format, args);
    va_end(args);
}

tk_log::tk_log(const std::string& name, int level, bool ending, bool stamps)
    : file_name(name), min_level(level), line_ending(ending), timestamps(stamps) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(name), ec);
    fs::path parent = p.parent_path();
    // Only the containing folder must exist; the file itself is made by the first write.
    if (ec || parent.empty() || !fs::is_directory(parent, ec)) {
        throw tk_exception(
            "Logfile path does not exist.\nPlease verify the correct path was given.", 1);
    }
    if (fs::exists(p, ec) && access(p.c_str(), W_OK) != 0) {
        throw tk_exception("Logfile name specifies an existing read-only file.", 1);
    }
    // Stored absolute, so later changes of the working directory do not move the log.
    file_name = p.string();
}

tk_log* tk_log::from_environment() {
    const char* path = std::getenv("HALVANE_TRACE");
    if (!path || !*path) return nullptr;
    int level = 1;
    // A non-numeric level parses as 0, which lets every line through.
    if (const char* l = std::getenv("HALVANE_TRACE_LEVEL"); l && *l) level = std::atoi(l);
    return new tk_log(path, level);
}

void tk_log::write(int level, const char* format, va_list args) {
    if (!enabled) return;
    if (!truncated) {
        // The log holds one process's lines: empty it on the first call.
        truncated = true;
        if (FILE* f = std::fopen(file_name.c_str(), "w")) std::fclose(f);
    }
    // Comes after the emptying, so a first call below the level still empties the file.
    if (level < min_level) return;
    FILE* f = std::fopen(file_name.c_str(), "a");
    if (!f) return;
    if (timestamps) {
        std::time_t now = std::time(nullptr);
        std::tm t{};
        localtime_r(&now, &t);
        std::fprintf(f, "%02d:%02d:%02d ", t.tm_hour, t.tm_min, t.tm_sec);
    }
    std::vfprintf(f, format, args);
    if (line_ending) std::fputc('\n', f);
    std::fclose(f);
}

namespace {
void trace_time(const char* what) {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    tk_trace(3, "Conversion %s on %02d/%02d/%04d at %02d:%02d:%02d\n", what, t.tm_mday,
             t.tm_mon + 1, t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
}
}  // namespace

init_conversion::init_conversion(bool* done) : done_(done) {
    tk_trace(2, "init_conversion::ctor");
    trace_time("started");
}

init_conversion::~init_conversion() {
    tk_trace(2, "init_conversion::dtor");
    trace_time("ended");
    if (done_) *done_ = true;
}
