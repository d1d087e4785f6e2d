// How a run of the engine ends, whichever way it ends: normally, through
// error_handler or exit_with_message, through a limit of run_limits, or by
// a signal. Every one of these calls run_ends, which then (once per
// process) gives up the --atomic partial folder unless the run succeeded
// and appends the --report line. Without those options nothing here has an
// effect, and the process ends as it always did.
#pragma once

#include <cstdint>
#include <string>

#include "main/run_report.h"

class atomic_destination;

// Starts the clock of the report's seconds; the entry calls it first.
void run_end_start_clock();

// --report=PATH ("-": standard output): opens the report for appending now,
// so that a report that cannot be written stops the run before it starts.
// Raises level-1 tk_exception when the file cannot be opened.
void run_end_report_to(const std::string& path);
bool run_end_reporting();

// What the report names: the strings that hold the paths as given (read
// when the run ends; they must live as long as the process) and the
// engine's version.
void run_end_describe(const std::string* source, const std::string* destination,
                      const std::string& version);

// Pages the conversion sets out to write, and one more written.
void run_end_pages_asked(uint32_t pages);
void run_end_page_converted();

// The partial folder every end but success gives up (null: none).
void run_end_use_atomic(atomic_destination* dest);

// SIGTERM, SIGINT and SIGHUP are taken by a thread of their own, which ends
// the run through run_ends (status "interrupted", exit status 128 +
// signal). Call before any other thread starts; threads started before
// (the run_limits watchdog) block these signals themselves.
void run_end_watch_signals();

// Blocks SIGTERM, SIGINT and SIGHUP in the calling thread, so that only the
// signal thread takes them.
void run_end_block_signals_here();

// The process is about to end with `exit_status` (-1 counts as 255) after
// printing `message` (empty: none). `result` says how; without it, 0 is
// "converted" and any other status "failed" ("over_time_limit" when the
// page clock ran out). Only the first call per process acts. Safe from any
// thread; does not throw.
void run_ends(int exit_status, const std::string& message, run_result result);
void run_ends(int exit_status, const std::string& message);
