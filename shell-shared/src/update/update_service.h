// What the shell asks of the updater: checks, installs, the hourly loop and the report of
// an update applied since the last run.
//
// A build without a feed address (the default) never checks: the calls keep their places
// in the start sequence and the commands, and the status stays idle.
//
// Thread rules: check_for_update and install_ready_update wait on the network and the disk,
// so they run in tasks (or at exit, when the loop has ended); report_applied_install on the
// main thread during setup; install_on_quit on the main thread at exit; the others on any
// thread.
#pragma once

#include "host/http_client.h"
#include "tesk/result.h"
#include "update/update_state.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tesk::host {
class App;
}

namespace tesk::update {

// The updater's settings: from the configuration's plugins.updater, and from the shell.
struct Updater {
    std::optional<std::string> feed_url;                   // absent: updates are off
    std::string public_key;                                // base64 of the minisign public-key file
    host::UrlPolicy policy = host::UrlPolicy::https_only;  // loopback http only in test builds
    std::chrono::milliseconds recheck_interval = std::chrono::hours(1);
    std::uint64_t max_package_bytes = std::uint64_t{512} << 20;  // a longer package fails its download
    std::optional<std::filesystem::path> install_dir;            // default: the executable's folder
    std::optional<std::string> executable_name;                  // default: the running executable's
};

// Reads plugins.updater: an empty endpoint list turns updates off; a first entry that is not
// a text, or does not end in "/app/latest.json", is an error naming it.
Result<Updater> updater_from_config(const nlohmann::json& plugins);

// The "downloading" statuses of one download: one per change of the whole percentage.
class DownloadProgress {
public:
    explicit DownloadProgress(std::string version) : m_version(std::move(version)) {}
    // The status to set for this chunk, if the percentage changed.
    std::optional<UpdateStatus> on_chunk(std::uint64_t length, std::optional<std::uint64_t> total);

private:
    std::string m_version;
    std::atomic<std::uint64_t> m_received{0};
    std::atomic<std::uint64_t> m_last_percent{0};
};

// One check; true when it left the feed's release, verified, in the ready slot.
bool check_for_update(host::App& app, std::string_view reason);

// Takes the ready update and installs it; answers its version. With `relaunch`, the new
// program is to start once the application has ended (State::take_relaunch, in run_shell);
// the caller then closes the application with close_for_relaunch after it has answered.
Result<std::string> install_ready_update(host::App& app, std::string_view via, bool relaunch);

// Closes every window from the main loop, which ends the application in order.
void close_for_relaunch(host::App& app);

// At exit: installs the ready update when the status is "ready"; prints a failure.
void install_on_quit(host::App& app);

// When updates are on: a "launch" check, then a "recheck" an interval after each check
// ends, skipped while a check, download or install runs or one has been installed.
void launch_update_loop(host::App& app);

// In setup: reports an update installed since the last run, if any.
void report_applied_install(host::App& app);

}  // namespace tesk::update
