// What the shell asks of the updater: checks, installs, the hourly loop and the report of
// an update applied since the last run.
//
// This build has no update feed (its feed address is an empty build setting), so checks
// find nothing and nothing is ever downloaded; the calls keep their places in the start
// sequence and the commands, and the ready slot stays empty.
//
// Thread rules: check_for_update and install_ready_update wait on the network and the disk,
// so they run in tasks (or at exit, when the loop has ended); report_applied_install on the
// main thread during setup; install_on_quit on the main thread at exit; the others on any
// thread.
#pragma once

#include "tesk/result.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace tesk::host {
class App;
}

namespace tesk::update {

// The updater facility's settings, from the configuration's plugins.updater.
struct Updater {
    std::optional<std::string> feed_url;  // absent: updates are off
    std::string public_key;
};

// Reads plugins.updater: an empty endpoint list turns updates off; a first entry that is not
// a text, or does not end in "/app/latest.json", is an error naming it.
Result<Updater> updater_from_config(const nlohmann::json& plugins);

// One check; true when it left a verified update in the ready slot.
bool check_for_update(host::App& app, std::string_view reason);

// Takes the ready update and installs it; "No update is downloaded." when there is none.
Result<void> install_ready_update(host::App& app, std::string_view via, bool relaunch);

// At exit: installs the ready update when the status is "ready"; prints a failure.
void install_on_quit(host::App& app);

// When updates are on: a "launch" check, then a "recheck" an hour after each check ends.
void launch_update_loop(host::App& app);

// In setup: reports an update installed since the last run, if any.
void report_applied_install(host::App& app);

}  // namespace tesk::update
