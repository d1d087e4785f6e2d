// One job at a time on a thread of its own that stays for the next job: a
// thread that waits for work is woken and runs at once, where a thread made
// for each job may first wait a scheduler's slice behind the busy ones.
//
// run() hands a job over (waiting for the job before to finish first, not
// for what follows it), with what to do after it that nobody waits for
// (freeing what the job used);
// wait() waits for the job alone and throws on the caller's thread what it
// threw; idle() waits for the job and what follows it. With no thread to be
// had, run() does both itself. The destructor waits until the worker is
// idle and drops what a job threw.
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

    void run(std::function<void()> job, std::function<void()> after = {});
    void wait();
    void idle();

private:
    void loop();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> job_, after_;
    std::exception_ptr error_;  // what the last job (or what followed it) threw
    bool busy_ = false;         // a job handed over and not finished
    bool settling_ = false;     // what follows a finished job still running
    bool stop_ = false;
    std::thread thread_;
    bool no_thread_ = false;  // the thread could not be made: jobs run here
};
