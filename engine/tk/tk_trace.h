// The one trace function and the conversion log. Levels: 1 detail, 2 entry
// into an operation, 3 events worth keeping. Silent (one test of the log
// slot) unless a tk_log exists. Never throws, never writes to the standard
// streams.
#pragma once

#include <string>

#include "tk/tk_singleton.h"

void tk_trace(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The process-wide log object. The shipped engine creates none; see
// tk_log::from_environment for the switch that turns tracing on.
class tk_log : public tk_singleton<tk_log> {
public:
    // Raises level-1 tk_exception when the file cannot be used as a log:
    // "Logfile name specifies an existing read-only file." or
    // "Logfile path does not exist.\nPlease verify the correct path was given."
    tk_log(const std::string& file_name, int min_level, bool line_ending = true,
           bool timestamps = true);
    ~tk_log() = default;

    // HALVANE_TRACE=<log file> creates a log, HALVANE_TRACE_LEVEL=<1..3>
    // (default 1) sets its minimum level. Returns null when HALVANE_TRACE is
    // unset or empty; raises as the constructor does.
    static tk_log* from_environment();

    void write(int level, const char* format, va_list args);

    std::string file_name;
    int min_level = 1;
    bool line_ending = true;
    bool enabled = true;
    bool truncated = false;
    bool timestamps = true;
};

// Start marker of a conversion; its destructor is the end marker and sets
// the converter's done flag.
class init_conversion {
public:
    explicit init_conversion(bool* done);
    ~init_conversion();
    init_conversion(const init_conversion&) = delete;
    init_conversion& operator=(const init_conversion&) = delete;

private:
    bool* done_;
};
