// The registries of live items, `sims` and `relaxes`: id -> shared handle, with an id
// counter. The lock is held for one map operation only, never while anybody waits for a
// worker. Any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace tesk::yarn_sim {

template <typename HandleT>
class HandleRegistry {
public:
    using Handle = HandleT;

    HandleRegistry() = default;

    // Tests: sets the count of ids handed out, to bring the counter round to the wrap.
    void set_issued(std::uint32_t issued) { m_counter = issued; }

    // The handle with one more reference, or null.
    std::shared_ptr<Handle> find(std::uint32_t id) const {
        std::lock_guard lock(m_mutex);
        const auto found = m_map.find(id);
        return found == m_map.end() ? nullptr : found->second;
    }

    // Registers the handle under the next id: 1 first. After the counter wraps, 0 and the
    // ids still registered are passed over, so a live item is never replaced.
    std::uint32_t insert(std::shared_ptr<Handle> handle) {
        for (;;) {
            const std::uint32_t id = m_counter.fetch_add(1) + 1;
            if (id == 0)
                continue;
            std::lock_guard lock(m_mutex);
            if (m_map.emplace(id, handle).second)
                return id;
        }
    }

    // Takes the entry out; null when there is none.
    std::shared_ptr<Handle> remove(std::uint32_t id) {
        std::lock_guard lock(m_mutex);
        const auto found = m_map.find(id);
        if (found == m_map.end())
            return nullptr;
        std::shared_ptr<Handle> handle = std::move(found->second);
        m_map.erase(found);
        return handle;
    }

private:
    mutable std::mutex m_mutex;
    std::map<std::uint32_t, std::shared_ptr<Handle>> m_map;
    std::atomic<std::uint32_t> m_counter{0};
};

}  // namespace tesk::yarn_sim
