// The line a run adds to its report file (--report=FILE): one JSON object
// on one line, written by one write() on a descriptor opened with O_APPEND,
// so that processes sharing a report on one machine never tear each other's
// lines. This file only formats and appends; run_end.h decides when.
#pragma once

#include <cstdint>
#include <string>

// How a run ended, as the report names it.
enum class run_result {
    converted,          // exit status 0, every page asked for written
    skipped,            // --skip_existing found a finished destination; exit 0
    failed,             // start-up or conversion error; exit 255
    over_time_limit,    // a page outlived HALVANE_PAGE_SECONDS; exit 255
    over_memory_limit,  // the process outgrew HALVANE_MEMORY_MB; exit 255
    interrupted,        // ended by SIGTERM, SIGINT or SIGHUP; exit 128 + signal
};

const char* run_result_name(run_result r);

struct run_report_fields {
    std::string source;       // as given on the command line
    std::string destination;  // as given on the command line
    run_result result = run_result::converted;
    int exit_status = 0;  // as the shell sees it (0..255)
    uint32_t pages_converted = 0;
    int64_t pages_asked = -1;  // pages the run set out to write; -1: not known
    double seconds = 0;        // wall time since the process started
    double peak_memory_mib = 0;
    std::string error;  // the message printed; empty: none
    std::string version;
};

// The JSON line, ending in '\n'. Keys, in order: source, destination,
// status, exit_status, pages_converted, pages_asked (null when not known),
// seconds, peak_memory_mib, error (null when none), version; then
// source_hex / destination_hex when that path is not valid UTF-8.
std::string run_report_line(const run_report_fields& f);

// `bytes` as a JSON string with its quotes: control characters, '"' and
// '\\' escaped; every byte that is not part of valid UTF-8 becomes U+FFFD
// (*lossy, when given, is then set to true: the caller can add the bytes
// in hex).
std::string json_quoted(const std::string& bytes, bool* lossy = nullptr);

// Writes `line` with one write() call; false when it could not be written
// whole. The descriptor should be opened with O_APPEND.
bool append_whole_line(int fd, const std::string& line);
