// Update reports: each noteworthy outcome of the updater becomes one event, appended as a
// JSON line to update.log in the application's log folder and, when the build names a
// telemetry endpoint, posted to it in the background. The default build names none, so
// nothing leaves the machine.
//
// Thread rules: init on the main thread during setup; the others on any thread.
#pragma once

#include "host/http_client.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tesk::host {
class App;
}

namespace tesk::report {

// Where events are posted: "<endpoint>/api/telemetry/batch?app=<app id>". No endpoint: none.
struct Telemetry {
    std::string endpoint;  // scheme and host, e.g. "https://telemetry.example"
    host::UrlPolicy policy = host::UrlPolicy::https_only;
};

// The build's telemetry endpoint (the TESK_TELEMETRY_ENDPOINT build setting; empty by default).
Telemetry build_telemetry();

// Placed as a managed state by init; read-only afterwards except for the counter.
struct ReportState {
    std::string install_id;
    std::string session_id;
    std::filesystem::path log_path;
    std::chrono::steady_clock::time_point start;
    std::string app_id;
    Telemetry telemetry;
    std::atomic<std::uint64_t> sequence{0};
};

// Once, in setup: creates the data and log folders, reads or writes the install id and
// places the report state. Ends the process when a folder cannot be resolved or created,
// when the install id cannot be read or written, or when called twice.
void init(host::App& app, std::string app_id, Telemetry telemetry = build_telemetry());

// The install id in `file`: its trimmed text; a new UUID, written to the file, when the file
// is absent or holds no id. A file that cannot be read is an error.
std::string read_or_create_install_id(const std::filesystem::path& file);

// Appends one event line and starts its upload; a failed append or upload is printed and
// otherwise dropped. Any thread, after init.
void report_event(host::App& app, std::string_view name, std::uint8_t severity, nlohmann::json data);

}  // namespace tesk::report
