// What a probe page printed: its "PROBE {json}" console lines, which the webview writes to the
// application's output.
#pragma once

#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace tesk::testing {

// The reports by name ({"name": ..., "value": ...}); a later report of a name replaces it.
std::map<std::string, nlohmann::json> probe_reports(const std::string& output);

}  // namespace tesk::testing
