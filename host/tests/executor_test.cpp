/*
 * Pins down what callers of the executor can rely on. Blocking work answers through a future that
 * holds a result, spawned tasks and timers run on the executor's own threads, and shutdown settles
 * what becomes of work that has not run yet. The tests line threads up with latches, promises and
 * futures, so the long time limits matter only when something hangs.
 */
#include "host/executor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>
#include <stdexcept>

namespace tesk::host {
namespace {

using namespace std::chrono_literals;

TEST(Executor, BlockingTaskAnswersItsValueOrItsFailure) {
    Executor executor({2, 2});
    EXPECT_EQ(executor.run_blocking([] { return 42; }).get().value(), 42);
    EXPECT_TRUE(executor.run_blocking([] {}).get());

    // The exception does not come out of get(): it is turned into an error that carries the text
    // of what(). The lambda needs its written return type, since a body that only throws would be
    // deduced as void.
    Result<int> failed = executor.run_blocking([]() -> int { throw std::runtime_error("disk gone"); }).get();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "the task ended abnormally: disk gone");
}

TEST(Executor, SpawnedTasksRunAndAThrowDoesNotStopThePool) {
    Executor executor({2, 2});
    // One count for each of the three later tasks. An exception that left a worker thread would
    // end the process through std::terminate, so getting past the wait shows that it was caught.
    std::latch done(3);
    executor.spawn([] { throw std::runtime_error("boom"); });
    for (int i = 0; i < 3; ++i)
        executor.spawn([&done] { done.count_down(); });
    done.wait();
}

TEST(Executor, TimerFiresAfterItsDelayAndNotAfterShutdown) {
    Executor executor({2, 2});
    std::promise<std::chrono::steady_clock::time_point> fired;
    const auto start = std::chrono::steady_clock::now();
    executor.spawn_after(50ms, [&fired] { fired.set_value(std::chrono::steady_clock::now()); });
    auto future = fired.get_future();
    ASSERT_EQ(future.wait_for(30s), std::future_status::ready);
    // Only the lower bound is checked, as a busy machine may run the timer late.
    EXPECT_GE(future.get() - start, 50ms);

    std::atomic<bool> late{false};
    executor.spawn_after(1h, [&late] { late = true; });
    executor.shutdown();  // returns without waiting for the hour
    EXPECT_FALSE(late);
}

TEST(Executor, AfterShutdownNewTasksAreDroppedAndBlockingWorkAnswersAnError) {
    Executor executor({1, 1});
    executor.shutdown();
    auto token = std::make_shared<int>(0);
    // The weak pointer expires only when the test's own token and the copies in all three closures
    // are gone, so it shows whether any of them was kept.
    std::weak_ptr<int> held = token;
    executor.spawn([token] {});
    executor.spawn_blocking([token] {});
    executor.spawn_after(1ms, [token] {});
    token.reset();
    EXPECT_TRUE(held.expired()) << "a task given after shutdown is let go at once, not queued";
    // Someone waits on this future, so the work cannot just be dropped like the tasks above: the
    // future has to deliver an error.
    Result<int> answered = executor.run_blocking([] { return 1; }).get();
    ASSERT_FALSE(answered);
    EXPECT_EQ(answered.error().message(), "the executor has stopped");
}

TEST(Executor, ShutdownWaitsForTheBlockingWorkARunningWorkerWaitsFor) {
    Executor executor({1, 1});
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::latch asked(1);
    std::promise<int> answered;
    // The one blocking thread is busy, so the worker's own blocking work is still queued
    // when shutdown begins.
    executor.spawn_blocking([released] { released.wait(); });
    executor.spawn([&] {
        auto value = executor.run_blocking([] { return 7; });
        asked.count_down();
        answered.set_value(value.get().value());
    });
    // Shutdown may start only once the worker's blocking work has been accepted. Work given later
    // would get the error for a stopped executor instead of 7.
    asked.wait();
    // Shutdown needs a thread of its own, because this one still has to release the blocked task
    // that shutdown waits for.
    auto stopped = std::async(std::launch::async, [&executor] { executor.shutdown(); });
    std::this_thread::sleep_for(100ms);  // let shutdown reach the pools before the work can run
    release.set_value();
    ASSERT_EQ(stopped.wait_for(30s), std::future_status::ready) << "shutdown hangs";
    EXPECT_EQ(answered.get_future().get(), 7);
}

}  // namespace
}  // namespace tesk::host
