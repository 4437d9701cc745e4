// What a probe page printed: its "PROBE {json}" console lines, which the webview writes to the
// application's output.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace tesk::testing {

// The reports by name ({"name": ..., "value": ...}); a later report of a name replaces it.
std::map<std::string, nlohmann::json> probe_reports(const std::string& output);

class ChildProcess;

// Waits for the report `name` in the application's output and answers its value; null when it
// did not come in time, or cannot come (the page failed or crashed, or the app's output closed).
nlohmann::json wait_for_report(ChildProcess& app, const std::string& name, std::chrono::seconds timeout);

// Probes that go step by step: waits for the report `name` once it carries `step` (a probe
// reports each step under the same name); null when it did not come within three minutes or
// the page failed.
nlohmann::json wait_for_step(ChildProcess& app, const std::string& name, int step);

// The test's answer to a stepping probe: `value` written whole (a temporary file renamed) to
// the `go` file the probe fetches from its served folder.
void write_probe_go(const std::filesystem::path& go, const nlohmann::json& value);

}  // namespace tesk::testing
