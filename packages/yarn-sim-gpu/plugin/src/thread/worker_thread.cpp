#include "thread/worker_thread.h"

#include <system_error>

namespace tesk::yarn_sim {
namespace {

// Waits for the thread unless the caller is the thread itself (a Reply released by its end).
void wait_for(std::thread& thread) {
    if (!thread.joinable())
        return;
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
}

}  // namespace

void WorkerEnd::record(std::optional<std::string> fault_text) {
    std::lock_guard lock(m_mutex);
    m_outcome = std::move(fault_text);
}

std::optional<std::optional<std::string>> WorkerEnd::outcome() const {
    std::lock_guard lock(m_mutex);
    return m_outcome;
}

std::string fault_exit_text(std::string_view subject, const std::string& fault_text) {
    return std::string(subject) + " stopped on an internal fault: " + sim::tidy_reason(fault_text) + ".";
}

WorkerThread::~WorkerThread() {
    if (m_join.joinable())
        m_join.detach();
}

Result<void> WorkerThread::start(std::function<void(WorkerEnd&)> body) {
    std::lock_guard lock(m_join_mutex);
    try {
        m_join = std::thread([end = m_end, body = std::move(body)] { body(*end); });
    } catch (const std::system_error& e) {
        return Error(ErrorKind::unavailable, m_subject + " could not be started: " + sim::tidy_reason(e.what()) + ".");
    }
    return ok();
}

sim::SimError WorkerThread::exit_error_of(const std::optional<std::optional<std::string>>& outcome) const {
    if (outcome && *outcome)
        return sim::plain_error(fault_exit_text(m_subject, **outcome));
    return sim::plain_error(m_subject + " has ended.");
}

std::optional<sim::SimError> WorkerThread::join() {
    std::thread thread;
    {
        std::lock_guard lock(m_join_mutex);
        thread = std::move(m_join);
    }
    if (!thread.joinable())
        return exit_error();
    wait_for(thread);
    std::lock_guard lock(m_exit_mutex);
    const auto outcome = m_end->outcome();
    m_exit = exit_error_of(outcome);
    if (outcome && *outcome)
        return m_exit;
    return std::nullopt;
}

sim::SimError WorkerThread::exit_error() {
    std::lock_guard lock(m_exit_mutex);
    if (m_exit)
        return *m_exit;
    if (!m_end->outcome()) {
        // Not reached in practice: the thread records its end before any Reply is released.
        std::thread thread;
        {
            std::lock_guard join_lock(m_join_mutex);
            thread = std::move(m_join);
        }
        wait_for(thread);
    }
    m_exit = exit_error_of(m_end->outcome());
    return *m_exit;
}

}  // namespace tesk::yarn_sim
