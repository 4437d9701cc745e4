/*
 * Plays the main loop and the windows of an app in memory. Tasks may be posted from other threads
 * and are run one by one by the thread inside run_loop. The mutex guards only the task queue, so
 * the window records and the quit flag rely on being used from one thread.
 */
#include "fake_backend.h"

namespace tesk::host::testing {

void FakeBackend::run_loop() {
    m_quit = false;
    // The flag is read between tasks: a quit_loop call inside a task takes effect when that task
    // returns, and the tasks behind it stay queued.
    while (!m_quit) {
        std::unique_lock lock(m_mutex);
        m_posted.wait(lock, [this] { return !m_tasks.empty(); });
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        // The lock is released before the task runs, since a task may post another one and would
        // then block on the same mutex.
        lock.unlock();
        task();
    }
}

void FakeBackend::post_to_main(std::function<void()> task) {
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_posted.notify_one();
}

Result<void> FakeBackend::open_window(WindowOptions options) {
    m_pages.emplace(options.label, options.url);
    return ok();
}

std::vector<std::string> FakeBackend::window_labels() const {
    std::vector<std::string> labels;
    for (const auto& [label, page] : m_pages)
        labels.push_back(label);
    return labels;
}

void FakeBackend::destroy_window(std::string_view label) {
    // The copy outlives the record: the view may point into the key that the erase frees, and the
    // label is still needed for the event.
    const std::string closed(label);
    m_pages.erase(closed);
    m_events.window_closed(closed);
}

std::optional<std::string> FakeBackend::page_url(std::string_view label) const {
    const auto found = m_pages.find(label);
    return found == m_pages.end() ? std::nullopt : found->second;
}

// The factory keeps a reference to the caller's pointer, so that pointer has to outlive the
// factory.
BackendFactory fake_backend_factory(FakeBackend*& made) {
    return [&made](const PathResolver&, BackendEvents& events) -> Result<std::unique_ptr<Backend>> {
        auto backend = std::make_unique<FakeBackend>(events);
        made = backend.get();
        return std::unique_ptr<Backend>(std::move(backend));
    };
}

}  // namespace tesk::host::testing
