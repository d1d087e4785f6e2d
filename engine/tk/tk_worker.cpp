// A thread that takes one job at a time. See tk_worker.h.
#include "tk/tk_worker.h"

#include <system_error>
#include <utility>

tk_worker::~tk_worker() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !busy_ && !settling_; });
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void tk_worker::run(std::function<void()> job, std::function<void()> after) {
    // Only the job before need be done: the worker takes this one once it
    // has finished what follows that one.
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
        if (after) after();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = std::move(job);
        after_ = std::move(after);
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

void tk_worker::idle() {
    std::exception_ptr error;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !busy_ && !settling_; });
        error = std::exchange(error_, nullptr);
    }
    if (error) std::rethrow_exception(error);
}

void tk_worker::loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return busy_ || stop_; });
        if (!busy_) return;  // stopped
        std::function<void()> job = std::move(job_), after = std::move(after_);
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
        settling_ = static_cast<bool>(after);
        // Woken after the lock is let go, a waiter need not wait for it.
        lock.unlock();
        changed_.notify_all();
        if (after) {
            std::exception_ptr after_error;
            try {
                after();
            } catch (...) {
                after_error = std::current_exception();
            }
            after = nullptr;
            lock.lock();
            if (!error_) error_ = after_error;
            settling_ = false;
            lock.unlock();
            changed_.notify_all();
        }
        lock.lock();
    }
}
