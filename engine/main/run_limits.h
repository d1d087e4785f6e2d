// Limits of one run of the engine: a time budget for each page and a memory
// budget for the whole process, both taken from the environment:
//   HALVANE_PAGE_SECONDS  seconds one page may take (default 120; 0: none)
//   HALVANE_MEMORY_MB     resident memory of the process in MiB (default
//                         2048; 0: none)
// The page clock is read through Poppler's abort callback, so an overlong
// page ends cleanly after its current operation. The memory budget, and the
// time budget of a page stuck inside one operation, are watched by a
// background thread that ends the process itself (see
// start_run_watchdog). Nothing here throws.
#pragma once

#include <cstdint>
#include <string>

struct run_limits {
    double page_seconds = 120;
    uint64_t memory_mb = 2048;
};

// The limits of this process, read from the environment on first use
// (values that are not numbers keep the defaults).
const run_limits& current_run_limits();

// The page clock: started before a page is interpreted, stopped after it.
// `page` (the PDF page number) names the page in the messages.
void page_clock_start(uint32_t page);
void page_clock_stop();
// Poppler's abort callback for displayPage: true once the running page is
// over its time budget (and from then on until the next page starts).
bool page_time_exceeded(void* unused = nullptr);
// Did the page of the last start run out of time?
bool page_ran_out_of_time();

// One-line texts for the two limits ("Page 3 ...").
std::string page_time_message(uint32_t page);
std::string memory_limit_message(uint32_t page);

// Starts, once per process, a thread that every 20 ms compares the resident
// memory with the memory budget, and the running page's time with its
// budget plus a grace of 10 seconds (for a page stuck in one operation,
// where the abort callback is never asked). Over either, it writes "Error:"
// and the message on standard output and ends the process with status 255
// at once; pages finished before are kept.
void start_run_watchdog();

// Resident memory of this process in bytes (0 when unknown).
uint64_t resident_bytes();
