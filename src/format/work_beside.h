// work_beside.h - one thread that runs a piece of work at a time beside
// the caller's, for the stages of a file's formatting that can overlap.
//
// The thread is started by the first piece of work and kept, asleep,
// until the object goes: a file of many windows starts it once, not once
// a window, and what the work allocates stays in one heap of the
// allocator's. Where no thread can be had, the work is done in the
// caller's thread when it is started. What the work throws is thrown again
// by result().
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace kelvra {

class WorkBeside {
public:
    WorkBeside() = default;
    WorkBeside(const WorkBeside&) = delete;
    WorkBeside& operator=(const WorkBeside&) = delete;
    ~WorkBeside()
    {
        if (!thread_.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    // Starts work; the one before must have given its result.
    void start(std::function<std::size_t()> work)
    {
        started_ = true;
        if (!thread_.joinable() && !noThread_) {
            try {
                thread_ = std::thread([this] { loop(); });
            } catch (const std::system_error&) {
                noThread_ = true;
            }
        }
        if (noThread_) {
            done_ = false;
            finish(std::move(work));
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            work_ = std::move(work);
            done_ = false;
        }
        wake_.notify_all();
    }

    // Whether work was started and its result not yet taken.
    [[nodiscard]] bool started() const { return started_; }

    // The result of the work started last, once it is done.
    std::size_t result()
    {
        started_ = false;
        std::unique_lock<std::mutex> lock(mutex_);
        doneCv_.wait(lock, [this] { return done_; });
        if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
        return result_;
    }

    // Waits for the work started last, if any, and forgets its result.
    void settle()
    {
        if (!started_) return;
        try {
            (void)result();
        } catch (...) {
        }
    }

private:
    void loop()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return quit_ || work_; });
            if (!work_) return;
            std::function<std::size_t()> work = std::move(work_);
            work_ = nullptr;
            lock.unlock();
            finish(std::move(work));
            lock.lock();
        }
    }

    // Runs work and keeps what it gave or threw. The work and what it threw
    // are handed over whole before the caller hears of them: this thread
    // keeps no part of them that it would let go of afterwards.
    void finish(std::function<std::size_t()> work)
    {
        std::size_t r = 0;
        std::exception_ptr error;
        try {
            r = work();
        } catch (...) {
            error = std::current_exception();
        }
        work = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            result_ = r;
            error_ = std::move(error);
            done_ = true;
        }
        doneCv_.notify_all();
    }

    std::thread thread_;
    bool noThread_ = false;  // the thread could not be started
    bool started_ = false;   // the caller's
    std::mutex mutex_;
    std::condition_variable wake_;    // work to do, or quit
    std::condition_variable doneCv_;  // the work is done
    std::function<std::size_t()> work_;  // under mutex_
    bool quit_ = false;                  // under mutex_
    bool done_ = true;                   // under mutex_
    std::size_t result_ = 0;             // under mutex_
    std::exception_ptr error_;           // under mutex_
};

}  // namespace kelvra
