// work_beside_test.cpp - the thread beside a file's formatting: results in
// the order the work was started, what the work throws thrown again, and
// an object that goes while work runs waiting for it.
#include "format/work_beside.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace kelvra::test {
namespace {

TEST(WorkBeside, ResultsAndErrorsComeBackToTheCaller)
{
    WorkBeside beside;
    EXPECT_FALSE(beside.started());
    std::size_t sum = 0;
    for (std::size_t i = 1; i <= 200; ++i) {
        // Work that reads what the caller wrote before starting it.
        std::size_t seen = sum;
        beside.start([seen, i] { return seen + i; });
        EXPECT_TRUE(beside.started());
        sum = beside.result();
        EXPECT_FALSE(beside.started());
    }
    EXPECT_EQ(sum, 200u * 201u / 2u);
    beside.start([]() -> std::size_t { throw std::runtime_error("out of room"); });
    try {
        (void)beside.result();
        ADD_FAILURE() << "no error came back";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "out of room");
    }
    // The thread goes on after an error.
    beside.start([] { return std::size_t{7}; });
    EXPECT_EQ(beside.result(), 7u);
}

TEST(WorkBeside, SettleWaitsForTheWorkStarted)
{
    std::atomic<bool> finished{false};
    {
        WorkBeside beside;
        beside.start([&finished] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            finished = true;
            return std::size_t{0};
        });
        beside.settle();
        EXPECT_TRUE(finished.load());
        EXPECT_FALSE(beside.started());
        beside.settle();  // nothing started: returns at once
    }
}

}  // namespace
}  // namespace kelvra::test
