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
#include <vector>

#include "thread/live_workers.h"

namespace tesk::yarn_sim {

// How many items each page keeps; a Lease is one of them, given back when it goes. A window
// keeps its label from page to page, so each page of it is told apart by a visit number that
// grows when its page goes: a lease of an earlier visit belongs to a page that is gone, and
// counts against that visit only, so the next page has all its places at once while the gone
// page's items are still ending.
class PageCounts {
    using Visit = std::pair<std::string, std::uint64_t>;
    struct Shared {
        std::mutex mutex;
        std::map<Visit, unsigned> counts;
        std::map<std::string, std::uint64_t> visits;

        std::uint64_t visit_of(const std::string& page) const {
            const auto visit = visits.find(page);
            return visit == visits.end() ? 0 : visit->second;
        }
    };

public:
    class Lease {
    public:
        Lease(std::shared_ptr<Shared> shared, std::string page, std::uint64_t visit)
            : m_shared(std::move(shared)), m_page(std::move(page)), m_visit(visit) {}
        Lease(Lease&& other) noexcept = default;
        Lease& operator=(Lease&&) = delete;
        Lease(const Lease&) = delete;
        ~Lease() {
            if (!m_shared)
                return;
            std::lock_guard lock(m_shared->mutex);
            const auto count = m_shared->counts.find(Visit(m_page, m_visit));
            if (count != m_shared->counts.end() && --count->second == 0)
                m_shared->counts.erase(count);
        }

        const std::string& page() const { return m_page; }
        // False once the page that took it has gone.
        bool current() const {
            std::lock_guard lock(m_shared->mutex);
            return m_shared->visit_of(m_page) == m_visit;
        }

    private:
        std::shared_ptr<Shared> m_shared;
        std::string m_page;
        std::uint64_t m_visit;
    };

    // One more item for the page, or nothing when it keeps `most` already.
    std::optional<Lease> reserve(const std::string& page, unsigned most) {
        std::lock_guard lock(m_shared->mutex);
        const Visit visit(page, m_shared->visit_of(page));
        unsigned& count = m_shared->counts[visit];
        if (count >= most) {
            if (count == 0)
                m_shared->counts.erase(visit);
            return std::nullopt;
        }
        ++count;
        return Lease(m_shared, page, visit.second);
    }

    // The page of that window has gone: the leases it took are no longer current.
    void page_gone(const std::string& page) {
        std::lock_guard lock(m_shared->mutex);
        ++m_shared->visits[page];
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

    // Takes out every entry the page made.
    std::vector<Taken> take_page(const std::string& page) {
        std::vector<Taken> taken;
        std::lock_guard lock(m_mutex);
        for (auto entry = m_map.begin(); entry != m_map.end();) {
            if (entry->second.lease && entry->second.lease->page() == page) {
                taken.push_back({std::move(entry->second.handle), std::move(entry->second.lease)});
                entry = m_map.erase(entry);
            } else {
                ++entry;
            }
        }
        return taken;
    }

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
