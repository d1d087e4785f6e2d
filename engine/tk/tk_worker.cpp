// A thread that takes one job at a time. See tk_worker.h.
#include "tk/tk_worker.h"

#include <system_error>
#include <utility>

tk_worker::~tk_worker() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !busy_; });
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void tk_worker::run(std::function<void()> job) {
    wait();
    if (!thread_.joinable() && !no_thread_) {
        try {
            thread_ = std::thread([this] { loop(); });
        } catch (const std::system_error&) {
            no_thread_ = true;
        }
    }
    if (no_thread_) {
        job();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = std::move(job);
        busy_ = true;
    }
    changed_.notify_all();
}

void tk_worker::wait() {
    std::exception_ptr error;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !busy_; });
        error = std::exchange(error_, nullptr);
    }
    if (error) std::rethrow_exception(error);
}

void tk_worker::loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return busy_ || stop_; });
        if (!busy_) return;  // stopped
        std::function<void()> job = std::move(job_);
        lock.unlock();
        std::exception_ptr error;
        try {
            job();
        } catch (...) {
            error = std::current_exception();
        }
        job = nullptr;  // what the job holds goes before it counts as done
        lock.lock();
        error_ = error;
        busy_ = false;
        changed_.notify_all();
    }
}
