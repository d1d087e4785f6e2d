// One job at a time on a thread of its own that stays for the next job: a
// thread that waits for work is woken and runs at once, where a thread made
// for each job may first wait a scheduler's slice behind the busy ones.
//
// run() hands a job over (waiting for the one before to finish first);
// wait() waits for it and throws on the caller's thread what the job threw.
// With no thread to be had, run() does the job itself. The destructor waits
// for a job in flight and drops what it threw.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

class tk_worker {
public:
    tk_worker() = default;
    ~tk_worker();
    tk_worker(const tk_worker&) = delete;
    tk_worker& operator=(const tk_worker&) = delete;

    void run(std::function<void()> job);
    void wait();

private:
    void loop();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> job_;  // set: handed over, not yet finished
    std::exception_ptr error_;
    bool busy_ = false;
    bool stop_ = false;
    std::thread thread_;
    bool no_thread_ = false;  // the thread could not be made: jobs run here
};
