// What a probe page printed: its "PROBE {json}" console lines, which the webview writes to the
// application's output.
#pragma once

#include <chrono>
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

}  // namespace tesk::testing
