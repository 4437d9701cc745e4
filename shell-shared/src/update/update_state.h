// The update state the shell keeps for the whole run: the downloaded update that waits to be
// installed (the ready slot) and the current status, each behind its own lock.
//
// Thread rules: any thread; the status and the ready slot each take their own lock, and
// set_status sends its event from the calling thread.
#pragma once

#include "host/updater.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tesk::host {
class App;
}

namespace tesk::update {

struct UpdateStatus {
    enum class State { idle, checking, up_to_date, downloading, ready, installing, installed, failed };
    State state = State::idle;
    std::string version;         // downloading, ready, installing, installed
    std::uint64_t received = 0;  // downloading
    std::uint64_t total = 0;     // downloading; 0 when unknown
    std::string detail;          // failed
};

// The page's form: {"state": ...} first, then the state's own fields in a fixed order.
nlohmann::ordered_json status_json(const UpdateStatus& status);

// A downloaded update whose signature has been checked: the feed's release (its version is
// the release's text as the feed gave it) and the package bytes.
struct ReadyUpdate {
    host::Release release;
    std::string package;
};

// The program an install asked to start once the application has ended.
struct Relaunch {
    std::filesystem::path program;
    std::vector<std::string> args;
};

class State {
public:
    UpdateStatus status() const;
    void store_status(UpdateStatus status);
    std::optional<std::string> ready_version() const;
    void put_ready(ReadyUpdate update);
    std::optional<ReadyUpdate> take_ready();
    // The application is ending: fetches in flight stop instead of holding the exit up.
    void begin_closing() { m_closing = true; }
    const std::atomic<bool>& closing() const { return m_closing; }
    void request_relaunch(Relaunch relaunch);
    std::optional<Relaunch> take_relaunch();

private:
    mutable std::mutex m_status_mutex;
    UpdateStatus m_status;
    mutable std::mutex m_ready_mutex;
    std::optional<ReadyUpdate> m_ready;
    std::atomic<bool> m_closing{false};
    std::mutex m_relaunch_mutex;
    std::optional<Relaunch> m_relaunch;
};

// A copy of the application's status.
UpdateStatus current_status(host::App& app);
// Stores the status and sends it to the pages as the event "update".
void set_status(host::App& app, UpdateStatus status);
// The update state; ends the process when none is managed.
std::shared_ptr<State> update_state(host::App& app);

// The menu label of a status ("…" is U+2026). This application holds no menu item, so
// nothing shows it; it is kept with the status it follows.
std::string update_menu_label(const UpdateStatus& status);

}  // namespace tesk::update
