/*
 * Keeps the per-page clock in atomics that two threads share: the conversion thread starts and
 * stops it around each page and polls it through the abort callback, while a detached watchdog
 * samples it every 20 ms alongside the resident memory. The limits are read from the environment
 * once and cached. page_time_exceeded latches its answer until the next page_clock_start. The
 * watchdog acts only when the callback was never asked: it writes the message straight to the
 * output descriptor, calls run_ends and then _exit(255).
 */
#include "main/run_limits.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "main/run_end.h"
#include "tk/tk_trace.h"

namespace {

using steady = std::chrono::steady_clock;

// A page number of 0 would read as "no page running", so neither the callback nor the watchdog
// would time that page.
std::atomic<uint32_t> running_page{0};  // 0: no page is being interpreted
std::atomic<int64_t> page_started_ns{0};
std::atomic<bool> out_of_time{false};

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(steady::now().time_since_epoch())
        .count();
}

// A positive number from the environment, or `fallback` when the variable is
// unset or not a number; 0 and negative values mean "no limit" (0).
double env_number(const char* name, double fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    // end == text means no digits were parsed, and v != v holds only for NaN. Trailing text is
    // ignored, so "12abc" gives 12.
    if (end == text || v != v) return fallback;
    return v > 0 ? v : 0;
}

// Only meaningful while running_page is nonzero. For example, 1.5e9 ns after page_clock_start this
// gives 1.5 s.
double page_elapsed_seconds() { return double(now_ns() - page_started_ns.load()) / 1e9; }

// run_ends runs before _exit, so the report and partial folder are handled even though _exit skips
// atexit handlers and stdio flushing. A write error or zero-byte write abandons the rest of the
// message.
[[noreturn]] void end_with(const std::string& text, run_result result) {
    tk_trace(3, "Error:\n%s", text.c_str());
    const std::string out = "Error:\n" + text + "\n";
    // Straight to the descriptor: the conversion thread may hold stdout's lock.
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, out.data() + done, out.size() - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    run_ends(255, text, result);
    ::_exit(255);
}

}  // namespace

const run_limits& current_run_limits() {
    // A function-local static is initialised once, even under concurrent first calls, so both
    // threads see the same limits.
    static const run_limits limits = [] {
        run_limits l;
        l.page_seconds = env_number("HALVANE_PAGE_SECONDS", l.page_seconds);
        const double mb = env_number("HALVANE_MEMORY_MB", double(l.memory_mb));
        // The cap keeps the conversion to uint64_t defined, including for "inf". Fractions
        // truncate: 1.9 becomes 1 MiB, and 0.5 becomes 0, which means no limit.
        l.memory_mb = mb >= 1e12 ? uint64_t(1e12) : uint64_t(mb);
        return l;
    }();
    return limits;
}

// The atomics are sequentially consistent, so a thread that reads the new page number also reads
// its fresh start time and the cleared flag.
void page_clock_start(uint32_t page) {
    out_of_time = false;
    page_started_ns = now_ns();
    running_page = page;
}

void page_clock_stop() { running_page = 0; }

bool page_time_exceeded(void*) {
    if (out_of_time) return true;
    const double budget = current_run_limits().page_seconds;
    // A budget of 0 disables the check. With the default of 120 s, a page started 121 s ago trips
    // the flag here, whereas the watchdog waits until 130 s.
    if (budget > 0 && running_page.load() != 0 && page_elapsed_seconds() > budget) {
        tk_trace(3, "Page %u is over its time budget", running_page.load());
        out_of_time = true;
    }
    return out_of_time;
}

bool page_ran_out_of_time() { return out_of_time; }

std::string page_time_message(uint32_t page) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "Page %u takes longer than the time limit of %g seconds per page "
                  "(HALVANE_PAGE_SECONDS).",
                  page, current_run_limits().page_seconds);
    return text;
}

std::string memory_limit_message(uint32_t page) {
    char text[160];
    const unsigned long long mb = current_run_limits().memory_mb;
    // Page 0 means no page was running, so the message blames the whole conversion.
    if (page)
        std::snprintf(text, sizeof text,
                      "Page %u needs more memory than the limit of %llu MB (HALVANE_MEMORY_MB).",
                      page, mb);
    else
        std::snprintf(text, sizeof text,
                      "The conversion needs more memory than the limit of %llu MB "
                      "(HALVANE_MEMORY_MB).",
                      mb);
    return text;
}

uint64_t resident_bytes() {
    // Plain descriptors, not stdio: the watchdog thread calls this while the
    // main thread may already be in exit(), tearing down stdio's stream list.
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[128];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return 0;
    text[n] = '\0';
    unsigned long long total = 0, resident = 0;
    if (std::sscanf(text, "%llu %llu", &total, &resident) != 2) return 0;
    // The second field of statm counts resident pages. For example, 5000 pages of 4096 bytes gives
    // 20480000 bytes. An unreadable or malformed file yields 0, which never exceeds a budget.
    return uint64_t(resident) * uint64_t(::sysconf(_SC_PAGESIZE));
}

void start_run_watchdog() {
    static std::atomic<bool> started{false};
    // exchange lets exactly one caller through, even when callers race.
    if (started.exchange(true)) return;
    const run_limits limits = current_run_limits();
    // With both limits off, no thread is started at all.
    if (limits.memory_mb == 0 && limits.page_seconds == 0) return;
    std::thread([limits] {
        run_end_block_signals_here();  // those are the signal thread's
        // For example, the default 2048 MiB becomes 2147483648 bytes.
        const uint64_t budget = limits.memory_mb * 1024ull * 1024ull;
        constexpr double kGraceSeconds = 10;
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const uint32_t page = running_page.load();
            // Memory is checked before time, so when both limits are over, the memory result is
            // reported.
            if (budget && resident_bytes() > budget)
                end_with(memory_limit_message(page), run_result::over_memory_limit);
            if (limits.page_seconds > 0 && page &&
                page_elapsed_seconds() > limits.page_seconds + kGraceSeconds)
                end_with(page_time_message(page), run_result::over_time_limit);
        }
    }).detach();
}
