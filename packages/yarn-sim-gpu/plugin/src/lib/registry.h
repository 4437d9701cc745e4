// The registries of live items, `sims` and `relaxes`: id -> shared handle, with an id
// counter, the count of items each page keeps (started and not yet destroyed), and the
// worker threads of its items. The lock is held for one map operation only, never while
// anybody waits for a worker. The registry's end (the application's) stops and joins every
// worker still running. Any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "thread/live_workers.h"

namespace tesk::yarn_sim {

// How many items each page keeps; a Lease is one of them, given back when it goes.
class PageCounts {
    struct Shared {
        std::mutex mutex;
        std::map<std::string, unsigned> counts;
    };

public:
    class Lease {
    public:
        Lease(std::shared_ptr<Shared> shared, std::string page)
            : m_shared(std::move(shared)), m_page(std::move(page)) {}
        Lease(Lease&& other) noexcept = default;
        Lease& operator=(Lease&&) = delete;
        Lease(const Lease&) = delete;
        ~Lease() {
            if (!m_shared)
                return;
            std::lock_guard lock(m_shared->mutex);
            const auto count = m_shared->counts.find(m_page);
            if (count != m_shared->counts.end() && --count->second == 0)
                m_shared->counts.erase(count);
        }

    private:
        std::shared_ptr<Shared> m_shared;
        std::string m_page;
    };

    // One more item for the page, or nothing when it keeps `most` already.
    std::optional<Lease> reserve(const std::string& page, unsigned most) {
        std::lock_guard lock(m_shared->mutex);
        unsigned& count = m_shared->counts[page];
        if (count >= most) {
            if (count == 0)
                m_shared->counts.erase(page);
            return std::nullopt;
        }
        ++count;
        return Lease(m_shared, page);
    }

private:
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
};

template <typename HandleT>
class HandleRegistry {
public:
    using Handle = HandleT;

    HandleRegistry() = default;
    // Every worker still running is stopped after its request in hand and waited for, before
    // the handles go.
    ~HandleRegistry() { m_workers->stop_and_join_all(); }
    HandleRegistry(const HandleRegistry&) = delete;
    HandleRegistry& operator=(const HandleRegistry&) = delete;

    const std::shared_ptr<LiveWorkers>& workers() const { return m_workers; }
    PageCounts& pages() { return m_pages; }

    // Tests: sets the count of ids handed out, to bring the counter round to the wrap.
    void set_issued(std::uint32_t issued) { m_counter = issued; }

    // The handle with one more reference, or null.
    std::shared_ptr<Handle> find(std::uint32_t id) const {
        std::lock_guard lock(m_mutex);
        const auto found = m_map.find(id);
        return found == m_map.end() ? nullptr : found->second.handle;
    }

    // Registers the handle under the next id: 1 first. After the counter wraps, 0 and the
    // ids still registered are passed over, so a live item is never replaced. The entry keeps
    // the page's lease until it is taken out.
    std::uint32_t insert(std::shared_ptr<Handle> handle, std::shared_ptr<PageCounts::Lease> lease = nullptr) {
        for (;;) {
            const std::uint32_t id = m_counter.fetch_add(1) + 1;
            if (id == 0)
                continue;
            std::lock_guard lock(m_mutex);
            if (m_map.emplace(id, Entry{handle, lease}).second)
                return id;
        }
    }

    struct Taken {
        std::shared_ptr<Handle> handle;  // null when there was no entry
        std::shared_ptr<PageCounts::Lease> lease;
        explicit operator bool() const { return handle != nullptr; }
    };
    // Takes the entry out.
    Taken take(std::uint32_t id) {
        std::lock_guard lock(m_mutex);
        const auto found = m_map.find(id);
        if (found == m_map.end())
            return {};
        Taken taken{std::move(found->second.handle), std::move(found->second.lease)};
        m_map.erase(found);
        return taken;
    }
    // Takes the entry out; null when there is none.
    std::shared_ptr<Handle> remove(std::uint32_t id) { return take(id).handle; }

private:
    // Declared first, ended last: the handles in the map refer to it.
    std::shared_ptr<LiveWorkers> m_workers = std::make_shared<LiveWorkers>();
    PageCounts m_pages;
    mutable std::mutex m_mutex;
    struct Entry {
        std::shared_ptr<Handle> handle;
        std::shared_ptr<PageCounts::Lease> lease;
    };
    std::map<std::uint32_t, Entry> m_map;
    std::atomic<std::uint32_t> m_counter{0};
};

}  // namespace tesk::yarn_sim
