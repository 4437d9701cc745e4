#include "update/update_state.h"

#include "host/app.h"
#include "lib/fatal.h"

#include <cstdio>

namespace tesk::update {
namespace {

const char* state_name(UpdateStatus::State state) {
    switch (state) {
        case UpdateStatus::State::idle:
            return "idle";
        case UpdateStatus::State::checking:
            return "checking";
        case UpdateStatus::State::up_to_date:
            return "up-to-date";
        case UpdateStatus::State::downloading:
            return "downloading";
        case UpdateStatus::State::ready:
            return "ready";
        case UpdateStatus::State::installing:
            return "installing";
        case UpdateStatus::State::installed:
            return "installed";
        case UpdateStatus::State::failed:
            return "failed";
    }
    return "idle";
}

}  // namespace

std::shared_ptr<State> update_state(host::App& app) {
    auto state = app.state<State>();
    if (!state)
        fatal("the update state is managed");
    return state;
}

std::string update_menu_label(const UpdateStatus& status) {
    using S = UpdateStatus::State;
    switch (status.state) {
        case S::checking:
            return "Checking for Updates\u2026";
        case S::downloading:
            if (status.total > 0)
                return "Downloading " + status.version + " (" + std::to_string(status.received * 100 / status.total) +
                       "%)\u2026";
            return "Downloading " + status.version + "\u2026";
        case S::ready:
            return "Restart to Update to " + status.version;
        case S::installing:
            return "Installing " + status.version + "\u2026";
        case S::installed:
            return status.version + " installs when you quit";
        case S::failed:
            return "Check for Updates\u2026 (last check failed)";
        case S::idle:
        case S::up_to_date:
            break;
    }
    return "Check for Updates\u2026";
}

nlohmann::ordered_json status_json(const UpdateStatus& status) {
    nlohmann::ordered_json object;
    object["state"] = state_name(status.state);
    switch (status.state) {
        case UpdateStatus::State::downloading:
            object["version"] = status.version;
            object["received"] = status.received;
            object["total"] = status.total;
            break;
        case UpdateStatus::State::ready:
        case UpdateStatus::State::installing:
        case UpdateStatus::State::installed:
            object["version"] = status.version;
            break;
        case UpdateStatus::State::failed:
            object["detail"] = status.detail;
            break;
        default:
            break;
    }
    return object;
}

UpdateStatus State::status() const {
    std::lock_guard lock(m_status_mutex);
    return m_status;
}

void State::store_status(UpdateStatus status) {
    std::lock_guard lock(m_status_mutex);
    m_status = std::move(status);
}

std::optional<std::string> State::ready_version() const {
    std::lock_guard lock(m_ready_mutex);
    return m_ready ? std::optional<std::string>(m_ready->release.version) : std::nullopt;
}

void State::put_ready(ReadyUpdate update) {
    std::lock_guard lock(m_ready_mutex);
    m_ready = std::move(update);
}

std::optional<ReadyUpdate> State::take_ready() {
    std::lock_guard lock(m_ready_mutex);
    return std::exchange(m_ready, std::nullopt);
}

void State::request_relaunch(Relaunch relaunch) {
    std::lock_guard lock(m_relaunch_mutex);
    m_relaunch = std::move(relaunch);
}

std::optional<Relaunch> State::take_relaunch() {
    std::lock_guard lock(m_relaunch_mutex);
    return std::exchange(m_relaunch, std::nullopt);
}

UpdateStatus current_status(host::App& app) { return update_state(app)->status(); }

void set_status(host::App& app, UpdateStatus status) {
    const std::string payload = status_json(status).dump();
    update_state(app)->store_status(std::move(status));
    if (Result<void> sent = app.emit("update", payload); !sent)
        std::fprintf(stderr, "update: emitting the status failed: %s\n", sent.error().message().c_str());
}

}  // namespace tesk::update
