#include "update/update_service.h"

#include "host/app.h"
#include "update/update_state.h"

#include <chrono>
#include <cstdio>

namespace tesk::update {
namespace {

constexpr std::chrono::seconds k_recheck_interval{3600};

bool updates_on(host::App& app) {
    const auto updater = app.state<Updater>();
    return updater && updater->feed_url;
}

void schedule_recheck(host::App& app) {
    app.executor().spawn_after(k_recheck_interval, [&app] {
        using State = UpdateStatus::State;
        const State state = current_status(app).state;
        if (state != State::checking && state != State::downloading && state != State::installing &&
            state != State::installed)
            check_for_update(app, "recheck");
        schedule_recheck(app);
    });
}

}  // namespace

Result<Updater> updater_from_config(const nlohmann::json& plugins) {
    const auto section = plugins.find("updater");
    if (section == plugins.end() || !section->is_object())
        return Error(ErrorKind::invalid_input, "the configuration has no updater section");
    Updater updater;
    if (const auto key = section->find("pubkey"); key != section->end() && key->is_string())
        updater.public_key = key->get<std::string>();
    const auto endpoints = section->find("endpoints");
    if (endpoints == section->end() || !endpoints->is_array() || endpoints->empty())
        return updater;
    const nlohmann::json& first = endpoints->front();
    if (!first.is_string())
        return Error(ErrorKind::invalid_input, "plugins.updater.endpoints[0] is a URL");
    const std::string url = first.get<std::string>();
    constexpr std::string_view suffix = "/app/latest.json";
    if (url.size() < suffix.size() || url.compare(url.size() - suffix.size(), suffix.size(), suffix) != 0)
        return Error(ErrorKind::invalid_input, "the update feed " + url + " does not end in /app/latest.json");
    updater.feed_url = url;
    return updater;
}

bool check_for_update(host::App& app, std::string_view reason) {
    if (!updates_on(app))
        return false;
    // Fetching the feed and verifying packages are not part of this build; with a feed
    // configured the check says so instead of pretending to have looked.
    std::fprintf(stderr, "update: the %.*s check is not available in this build\n", static_cast<int>(reason.size()),
                 reason.data());
    return false;
}

Result<void> install_ready_update(host::App& app, std::string_view, bool) {
    const auto state = app.state<State>();
    if (!state || !state->take_ready())
        return Error(ErrorKind::not_found, "No update is downloaded.");
    return Error(ErrorKind::unavailable, "The update could not be installed.");
}

void install_on_quit(host::App& app) {
    if (current_status(app).state != UpdateStatus::State::ready)
        return;
    if (Result<void> installed = install_ready_update(app, "quit", false); !installed)
        std::fprintf(stderr, "update: %s\n", installed.error().message().c_str());
}

void launch_update_loop(host::App& app) {
    if (!updates_on(app))
        return;
    app.executor().spawn([&app] {
        check_for_update(app, "launch");
        schedule_recheck(app);
    });
}

void report_applied_install(host::App&) {
    // Nothing in this build installs an update, so no install record is ever left for the
    // next start to report.
}

}  // namespace tesk::update
