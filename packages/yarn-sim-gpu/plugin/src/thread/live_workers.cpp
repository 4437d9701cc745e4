/*
 * Keeps every started thread in a map under one mutex, with the callback that stops it and a flag
 * it sets when its body returns. A start sweeps out the entries whose flag is set and adds the new
 * one; join and stop_and_join_all take entries out in the same way. The waiting itself happens
 * after the mutex is released, so a worker that calls the registry on its way out cannot block
 * whoever waits for it.
 */
#include "thread/live_workers.h"

#include <system_error>

#include "errors/sim_error.h"

namespace tesk::yarn_sim {
namespace {

void join_unless_self(std::thread& thread) {
    if (!thread.joinable())
        return;
    if (thread.get_id() == std::this_thread::get_id()) {
        // Only when a registry ends on one of its own workers, which nothing does: the thread
        // is past every use of the registry and ends by itself.
        thread.detach();
        return;
    }
    thread.join();
}

}  // namespace

std::vector<std::thread> LiveWorkers::take_finished() {
    std::vector<std::thread> finished;
    // erase() hands back the following entry, so the loop steps forward itself only when it keeps
    // one.
    for (auto entry = m_entries.begin(); entry != m_entries.end();) {
        if (entry->second.finished->load()) {
            finished.push_back(std::move(entry->second.thread));
            entry = m_entries.erase(entry);
        } else {
            ++entry;
        }
    }
    return finished;
}

Result<LiveWorkers::Ticket> LiveWorkers::start(const std::string& subject, std::function<void()> body,
                                               std::function<void()> stop) {
    std::vector<std::thread> finished;
    // This error stands only if m_closed is set; otherwise a ticket or the thread's own start
    // failure replaces it.
    Result<Ticket> started =
        Error(ErrorKind::unavailable, subject + " could not be started: the application is closing.");
    {
        std::lock_guard lock(m_mutex);
        finished = take_finished();
        if (!m_closed) {
            // Shared with the thread because join erases the entry while the thread may still have
            // to set the flag.
            auto done = std::make_shared<std::atomic<bool>>(false);
            try {
                std::thread thread([body = std::move(body), done] {
                    body();
                    done->store(true);
                });
                const Ticket ticket = ++m_next;
                m_entries.emplace(ticket, Entry{std::move(thread), std::move(stop), std::move(done)});
                started = ticket;
            } catch (const std::system_error& e) {
                started = Error(ErrorKind::unavailable,
                                subject + " could not be started: " + sim::tidy_reason(e.what()) + ".");
            }
        }
    }
    // Finished threads only return from their body: joining them takes no time.
    for (std::thread& thread : finished)
        join_unless_self(thread);
    return started;
}

void LiveWorkers::join(Ticket ticket) {
    std::thread thread;
    {
        std::lock_guard lock(m_mutex);
        const auto entry = m_entries.find(ticket);
        // An unknown ticket returns at once, and so does a second join of the same ticket, even
        // while the first caller is still waiting.
        if (entry == m_entries.end() || entry->second.thread.get_id() == std::this_thread::get_id())
            return;
        thread = std::move(entry->second.thread);
        m_entries.erase(entry);
    }
    thread.join();
}

void LiveWorkers::stop_and_join_all() {
    std::map<Ticket, Entry> running;
    {
        std::lock_guard lock(m_mutex);
        // Set under the same lock as the swap: a concurrent start is either in `running` or
        // refused, never missed.
        m_closed = true;
        running.swap(m_entries);
    }
    // Asks all of them to stop before waiting for one, so they wind down side by side and not in
    // turn.
    for (auto& [ticket, entry] : running)
        if (entry.stop)
            entry.stop();
    for (auto& [ticket, entry] : running)
        join_unless_self(entry.thread);
}

std::size_t LiveWorkers::count() const {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

}  // namespace tesk::yarn_sim
