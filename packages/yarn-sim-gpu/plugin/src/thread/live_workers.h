// The worker threads of one registry, from their start until somebody has waited for them.
// Nothing is detached: a worker that nobody waited for (its handle let go of it, or it
// released its own last handle) is joined by the next start, which finds it finished, or at
// the registry's end, which stops every worker still running and waits for it. The end of
// the application therefore never leaves a thread behind that still uses the device, the
// engine or a page's answer while the process takes itself down.
//
// Thread rule: any thread. join and stop_and_join_all block until the threads have ended;
// a thread never waits for itself (its own entry is left for the registry's end).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tesk/result.h"

namespace tesk::yarn_sim {

class LiveWorkers {
public:
    using Ticket = std::uint64_t;

    LiveWorkers() = default;
    ~LiveWorkers() { stop_and_join_all(); }
    LiveWorkers(const LiveWorkers&) = delete;
    LiveWorkers& operator=(const LiveWorkers&) = delete;

    // Runs `body` on a new thread; `stop` asks it to end (its request channel stops). Joins
    // the finished threads first. Fails with "{subject} could not be started: {reason}.",
    // and with "... the application is closing." once stop_and_join_all has run.
    Result<Ticket> start(const std::string& subject, std::function<void()> body, std::function<void()> stop);
    // Waits for the thread and forgets it; on the thread itself it leaves it to be joined later.
    void join(Ticket ticket);
    // Stops every thread, waits for each, and refuses later starts.
    void stop_and_join_all();
    // Threads started and not yet joined (tests).
    std::size_t count() const;

private:
    struct Entry {
        std::thread thread;
        std::function<void()> stop;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    std::vector<std::thread> take_finished();  // under m_mutex

    mutable std::mutex m_mutex;
    std::map<Ticket, Entry> m_entries;
    Ticket m_next = 0;
    bool m_closed = false;
};

}  // namespace tesk::yarn_sim
