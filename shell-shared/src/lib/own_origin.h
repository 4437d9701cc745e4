// OwnOrigin: the application's page origin, "http://localhost:<port>", set once during
// setup and only read afterwards.
//
// Thread rules: any thread; set on the main thread during setup, read by the commands.
#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace tesk::shell {

class OwnOrigin {
public:
    // False when it was already set (the value then stays as it was).
    bool set(std::string origin) {
        std::lock_guard lock(m_mutex);
        if (m_origin)
            return false;
        m_origin = std::move(origin);
        return true;
    }
    std::optional<std::string> get() const {
        std::lock_guard lock(m_mutex);
        return m_origin;
    }

private:
    mutable std::mutex m_mutex;
    std::optional<std::string> m_origin;
};

}  // namespace tesk::shell
