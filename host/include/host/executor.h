// The host's thread pools: workers for short tasks (command tasks, checks), a blocking pool
// for file and install work that may wait long, and timers.
//
// A task that throws is caught at its boundary: spawned tasks print one line on standard
// error, run_blocking answers an error. Every call is safe from any thread.
#pragma once

#include "tesk/result.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <type_traits>

namespace tesk::host {

class Executor {
public:
    struct Options {
        std::size_t workers = 4;
        std::size_t blocking = 8;
    };
    explicit Executor(Options options);
    ~Executor();  // stops both pools and waits for the running tasks
    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;

    void spawn(std::function<void()> task);
    void spawn_blocking(std::function<void()> task);
    // Runs the task on a worker after the delay (measured from this call).
    void spawn_after(std::chrono::milliseconds delay, std::function<void()> task);

    // Runs f on the blocking pool; the future holds its value, or an error when f threw.
    template <typename F>
    auto run_blocking(F f) -> std::future<Result<std::invoke_result_t<F>>>;

    // Stops taking tasks and waits for the running ones: the workers' first, with the
    // blocking work they wait for, then the blocking pool's. Tasks still queued are dropped,
    // and so is every task given later (run_blocking then answers an error at once).
    // Called by the destructor.
    void shutdown();
    bool has_stopped() const { return m_stopped.load(); }

private:
    struct Pools;
    static Error abnormal_end(std::exception_ptr failure);
    static Error stopped_error();
    std::unique_ptr<Pools> m_pools;
    std::atomic<bool> m_stopped{false};
};

template <typename F>
auto Executor::run_blocking(F f) -> std::future<Result<std::invoke_result_t<F>>> {
    using Value = std::invoke_result_t<F>;
    auto promise = std::make_shared<std::promise<Result<Value>>>();
    auto future = promise->get_future();
    if (has_stopped()) {
        promise->set_value(stopped_error());
        return future;
    }
    spawn_blocking([promise, f = std::move(f)]() mutable {
        try {
            if constexpr (std::is_void_v<Value>) {
                f();
                promise->set_value(Result<void>());
            } else {
                promise->set_value(Result<Value>(f()));
            }
        } catch (...) {
            promise->set_value(abnormal_end(std::current_exception()));
        }
    });
    return future;
}

}  // namespace tesk::host
