#include "host/executor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <stdexcept>

namespace tesk::host {
namespace {

using namespace std::chrono_literals;

TEST(Executor, BlockingTaskAnswersItsValueOrItsFailure) {
    Executor executor({2, 2});
    EXPECT_EQ(executor.run_blocking([] { return 42; }).get().value(), 42);
    EXPECT_TRUE(executor.run_blocking([] {}).get());

    Result<int> failed = executor.run_blocking([]() -> int { throw std::runtime_error("disk gone"); }).get();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "the task ended abnormally: disk gone");
}

TEST(Executor, SpawnedTasksRunAndAThrowDoesNotStopThePool) {
    Executor executor({2, 2});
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
    EXPECT_GE(future.get() - start, 50ms);

    std::atomic<bool> late{false};
    executor.spawn_after(1h, [&late] { late = true; });
    executor.shutdown();  // returns without waiting for the hour
    EXPECT_FALSE(late);
}

}  // namespace
}  // namespace tesk::host
