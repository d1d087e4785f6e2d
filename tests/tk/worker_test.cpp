// The worker thread that takes one job at a time: the page pictures and the
// reading order's analysis run on it beside the page reading, so a job must
// run on another thread, finish before the next one starts, hand what it
// threw to the thread that waits, and never outlive its worker.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tk/tk_worker.h"

TEST(tk_worker, runs_each_job_on_its_own_thread_one_after_the_other) {
    tk_worker worker;
    std::vector<int> done;  // touched by one job at a time only
    std::thread::id ran_on;
    for (int i = 0; i < 50; ++i)
        worker.run([&done, &ran_on, i] {
            if (i == 0) ran_on = std::this_thread::get_id();
            std::this_thread::sleep_for(std::chrono::microseconds(i % 3 ? 0 : 200));
            done.push_back(i);
        });
    worker.wait();
    ASSERT_EQ(done.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(done[i], i);
    EXPECT_NE(ran_on, std::this_thread::get_id());
}

TEST(tk_worker, what_a_job_throws_is_thrown_by_the_wait_and_only_once) {
    tk_worker worker;
    worker.run([] { throw std::runtime_error("job failed"); });
    EXPECT_THROW(worker.wait(), std::runtime_error);
    EXPECT_NO_THROW(worker.wait());
    // The worker takes the next job after a failed one.
    bool ran = false;
    worker.run([&ran] { ran = true; });
    worker.wait();
    EXPECT_TRUE(ran);
}

TEST(tk_worker, the_next_run_waits_for_a_job_in_flight) {
    tk_worker worker;
    std::atomic<int> running{0}, most{0};
    auto job = [&] {
        const int now = ++running;
        most = std::max(most.load(), now);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        --running;
    };
    worker.run(job);
    worker.run(job);  // never beside the first
    worker.wait();
    EXPECT_EQ(most.load(), 1);
}

TEST(tk_worker, its_end_waits_for_a_job_in_flight) {
    std::atomic<bool> finished{false};
    {
        tk_worker worker;
        worker.run([&finished] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            finished = true;
        });
    }
    EXPECT_TRUE(finished.load());
}
