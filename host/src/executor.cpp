#include "host/executor.h"

#include "exception_text.h"

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>

#include <cstdio>

namespace tesk::host {
namespace {

// A task's exception stops at its boundary; the pool thread lives on.
std::function<void()> guarded(std::function<void()> task) {
    return [task = std::move(task)] {
        try {
            task();
        } catch (...) {
            std::fprintf(stderr, "a task ended abnormally: %s\n", describe_exception(std::current_exception()).c_str());
        }
    };
}

}  // namespace

struct Executor::Pools {
    Pools(std::size_t worker_count, std::size_t blocking_count) : workers(worker_count), blocking(blocking_count) {}
    asio::thread_pool workers;
    asio::thread_pool blocking;
};

Executor::Executor(Options options) : m_pools(std::make_unique<Pools>(options.workers, options.blocking)) {}

Executor::~Executor() { shutdown(); }

void Executor::spawn(std::function<void()> task) {
    if (!has_stopped())
        asio::post(m_pools->workers, guarded(std::move(task)));
}

void Executor::spawn_blocking(std::function<void()> task) {
    if (!has_stopped())
        asio::post(m_pools->blocking, guarded(std::move(task)));
}

void Executor::spawn_after(std::chrono::milliseconds delay, std::function<void()> task) {
    if (has_stopped())
        return;
    auto timer = std::make_shared<asio::steady_timer>(m_pools->workers, delay);
    timer->async_wait([timer, task = guarded(std::move(task))](const std::error_code& error) {
        if (!error)  // cancelled when the pools stop
            task();
    });
}

void Executor::shutdown() {
    m_stopped = true;
    // A worker's task may be waiting for blocking work it started, so the blocking pool runs
    // on until every worker has ended; stopped first, it would drop that work unrun and the
    // worker would wait for ever.
    m_pools->workers.stop();
    m_pools->workers.join();
    m_pools->blocking.stop();
    m_pools->blocking.join();
}

Error Executor::stopped_error() { return Error(ErrorKind::internal, "the executor has stopped"); }

Error Executor::abnormal_end(std::exception_ptr failure) {
    return Error(ErrorKind::internal, "the task ended abnormally: " + describe_exception(failure));
}

}  // namespace tesk::host
