#include "support/probe_reports.h"

#include <sstream>

namespace tesk::testing {

std::map<std::string, nlohmann::json> probe_reports(const std::string& output) {
    std::map<std::string, nlohmann::json> found;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find("PROBE {");
        if (at == std::string::npos)
            continue;
        const nlohmann::json report = nlohmann::json::parse(line.substr(at + 6));
        found[report["name"].get<std::string>()] = report["value"];
    }
    return found;
}

}  // namespace tesk::testing
