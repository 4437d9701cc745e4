/*
 * Ties a worker's ticket in the registry to the record of how its thread ended, and turns that
 * record into the error later requests are given. The thread writes the record; join and
 * exit_error read it and keep the resulting text in m_exit.
 */
#include "thread/worker_thread.h"

#include <utility>

namespace tesk::yarn_sim {

void WorkerEnd::record(std::optional<std::string> fault_text) {
    std::lock_guard lock(m_mutex);
    // An empty fault_text still fills the outer optional: that is how a normal end differs from no
    // end recorded yet.
    m_outcome = std::move(fault_text);
}

std::optional<std::optional<std::string>> WorkerEnd::outcome() const {
    std::lock_guard lock(m_mutex);
    return m_outcome;
}

std::string fault_exit_text(std::string_view subject, const std::string& fault_text) {
    return std::string(subject) + " stopped on an internal fault: " + sim::tidy_reason(fault_text) + ".";
}

Result<void> WorkerThread::start(std::function<void(WorkerEnd&)> body, std::function<void()> stop) {
    std::lock_guard lock(m_join_mutex);
    // The body shares m_end, so the record outlives this object if the thread does.
    Result<LiveWorkers::Ticket> ticket = m_workers->start(
        m_subject, [end = m_end, body = std::move(body)] { body(*end); }, std::move(stop));
    if (!ticket)
        return ticket.take_error();
    m_ticket = ticket.value();
    return ok();
}

std::optional<LiveWorkers::Ticket> WorkerThread::take_ticket() {
    std::lock_guard lock(m_join_mutex);
    // Empties the ticket, so only one caller gets to wait for the thread.
    return std::exchange(m_ticket, std::nullopt);
}

sim::SimError WorkerThread::exit_error_of(const std::optional<std::optional<std::string>>& outcome) const {
    if (outcome && *outcome)
        return sim::plain_error(fault_exit_text(m_subject, **outcome));
    return sim::plain_error(m_subject + " has ended.");
}

std::optional<sim::SimError> WorkerThread::join() {
    const std::optional<LiveWorkers::Ticket> ticket = take_ticket();
    if (!ticket)
        return exit_error();
    // Waits before taking m_exit_mutex: a call to exit_error on the ending thread would otherwise
    // block on this caller.
    m_workers->join(*ticket);
    std::lock_guard lock(m_exit_mutex);
    const auto outcome = m_end->outcome();
    m_exit = exit_error_of(outcome);
    if (outcome && *outcome)
        return m_exit;
    // A normal end is no error to the caller that waited, though m_exit now holds the "has ended."
    // text for later ones.
    return std::nullopt;
}

sim::SimError WorkerThread::exit_error() {
    std::lock_guard lock(m_exit_mutex);
    if (m_exit)
        return *m_exit;
    if (!m_end->outcome()) {
        // Not reached in practice: the thread records its end before any Reply is released.
        if (const std::optional<LiveWorkers::Ticket> ticket = take_ticket())
            m_workers->join(*ticket);
    }
    m_exit = exit_error_of(m_end->outcome());
    return *m_exit;
}

}  // namespace tesk::yarn_sim
