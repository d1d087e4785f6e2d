/*
 * Keeps one process-wide record of the run and writes its single report line at the end. Setup
 * calls store the clock, the --report descriptor, the source and destination, the pages asked and
 * an optional atomic destination. The converter counts pages into the record as it goes. The first
 * call to run_ends gives up the atomic destination unless the run succeeded, then appends the
 * report. A detached thread turns SIGTERM, SIGINT and SIGHUP into such an end.
 */
#include "main/run_end.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "main/atomic_destination.h"
#include "main/run_limits.h"
#include "tk/tk_exception.h"
#include "tk/tk_trace.h"

namespace {

// Shared with the signal thread, hence the atomics. pages_asked stays -1 until run_end_pages_asked
// is called. source and destination are borrowed and must outlive the last run_ends.
struct run_record {
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::thread::id main_thread = std::this_thread::get_id();
    std::atomic<int> report_fd{-1};
    const std::string* source = nullptr;
    const std::string* destination = nullptr;
    std::string version;
    std::atomic<int64_t> pages_asked{-1};
    std::atomic<uint32_t> pages_converted{0};
    std::atomic<atomic_destination*> atomic_dest{nullptr};
    std::atomic<bool> ended{false};
};

// A function-local static, built on first use. Its clock then starts at that moment unless
// run_end_start_clock resets it.
run_record& record() {
    static run_record r;
    return r;
}

double peak_memory_mib() {
    rusage use{};
    if (::getrusage(RUSAGE_SELF, &use) != 0) return 0;
    // For example, 204800 KiB gives 200.0 MiB; a failing getrusage reports 0.
    return double(use.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

// The same set is blocked and waited on, since sigwait only takes signals that are blocked.
void block_set(sigset_t* set) {
    sigemptyset(set);
    sigaddset(set, SIGTERM);
    sigaddset(set, SIGINT);
    sigaddset(set, SIGHUP);
}

}  // namespace

void run_end_start_clock() {
    run_record& r = record();
    r.started = std::chrono::steady_clock::now();
    r.main_thread = std::this_thread::get_id();
}

void run_end_report_to(const std::string& path) {
    run_record& r = record();
    // "-" reports to standard output; any other path is opened for appending and created if
    // missing.
    const int fd = path == "-"
                       ? STDOUT_FILENO
                       : ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        throw tk_exception("Cannot open the report file " + path + ": " + std::strerror(errno), 1);
    // A second --report replaces the first, as other options do.
    const int before = r.report_fd.exchange(fd);
    // Standard output is never closed.
    if (before >= 0 && before != STDOUT_FILENO) ::close(before);
}

bool run_end_reporting() { return record().report_fd >= 0; }

void run_end_describe(const std::string* source, const std::string* destination,
                      const std::string& version) {
    run_record& r = record();
    r.source = source;
    r.destination = destination;
    r.version = version;
}

void run_end_pages_asked(uint32_t pages) { record().pages_asked = pages; }

void run_end_page_converted() { ++record().pages_converted; }

void run_end_use_atomic(atomic_destination* dest) { record().atomic_dest = dest; }

void run_end_block_signals_here() {
    sigset_t set;
    block_set(&set);
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// Blocks first, so the thread started here, which inherits the mask, takes these signals only
// through sigwait.
void run_end_watch_signals() {
    run_end_block_signals_here();
    std::thread([] {
        sigset_t set;
        block_set(&set);
        int signal_number = 0;
        // sigwait is retried until it delivers a signal.
        while (::sigwait(&set, &signal_number) != 0) {}
        char text[64];
        std::snprintf(text, sizeof text, "Interrupted by signal %d (%s)", signal_number,
                      sigabbrev_np(signal_number));
        tk_trace(3, "%s", text);
        // SIGTERM (15) ends with status 143.
        run_ends(128 + signal_number, text, run_result::interrupted);
        ::_exit(128 + signal_number);
    }).detach();
}

void run_ends(int exit_status, const std::string& message) {
    // A nonzero status counts as over_time_limit when a page ran out of time, otherwise as failed.
    run_result result = run_result::failed;
    if (exit_status == 0)
        result = run_result::converted;
    else if (page_ran_out_of_time())
        result = run_result::over_time_limit;
    run_ends(exit_status, message, result);
}

void run_ends(int exit_status, const std::string& message, run_result result) {
    run_record& r = record();
    // Only the first caller proceeds; a later one, such as the signal thread after the main
    // thread's end, returns at once.
    if (r.ended.exchange(true)) return;
    const bool succeeded = result == run_result::converted || result == run_result::skipped;
    // Only skipped or converted runs keep the atomic destination.
    if (atomic_destination* dest = r.atomic_dest.load(); dest && !succeeded) dest->abandon();
    const int fd = r.report_fd.load();
    if (fd < 0) return;
    run_report_fields f;
    if (r.source) f.source = *r.source;
    if (r.destination) f.destination = *r.destination;
    f.result = result;
    // Kept to 8 bits, as a process status: 256 reports 0.
    f.exit_status = exit_status & 0xFF;
    f.pages_converted = r.pages_converted.load();
    f.pages_asked = r.pages_asked.load();
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - r.started).count();
    f.peak_memory_mib = peak_memory_mib();
    f.error = message;
    f.version = r.version;
    // Another thread (the watchdog, the signal thread) may hold stdout's
    // lock; only the main thread flushes what it printed before the line.
    if (fd == STDOUT_FILENO && std::this_thread::get_id() == r.main_thread) std::fflush(stdout);
    // A failed write is traced and does not change the exit.
    if (!append_whole_line(fd, run_report_line(f)))
        tk_trace(3, "The report line could not be written: %s", std::strerror(errno));
}
