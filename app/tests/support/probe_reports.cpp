#include "support/probe_reports.h"

#include "support/child_process.h"

#include <fstream>
#include <sstream>

namespace tesk::testing {

std::map<std::string, nlohmann::json> probe_reports(const std::string& output) {
    std::map<std::string, nlohmann::json> found;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        // A line still being written when the output was read (no line end yet, or cut where
        // standard output ends and standard error begins) is read once it is whole.
        if (lines.eof())
            break;
        const std::size_t at = line.find("PROBE {");
        if (at == std::string::npos)
            continue;
        const nlohmann::json report = nlohmann::json::parse(line.substr(at + 6), nullptr, false);
        if (report.is_object() && report.contains("name") && report["name"].is_string())
            found[report["name"].get<std::string>()] = report.value("value", nlohmann::json());
    }
    return found;
}

nlohmann::json wait_for_report(ChildProcess& app, const std::string& name, std::chrono::seconds timeout) {
    const std::string needle = "PROBE {\"name\":" + nlohmann::json(name).dump();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (app.wait_for_output(needle, std::chrono::seconds(1)))
            return probe_reports(app.output_text())[name];
        // Nothing more comes once the page has given up (the probes' two ways of saying so) or
        // the app's output has closed; waiting on would spin a core until the deadline.
        const std::string output = app.output_text();
        if (app.output_closed() || output.find("PROBE-FAILED") != std::string::npos ||
            output.find("PROBE-CRASH") != std::string::npos)
            break;
    }
    return nullptr;
}

nlohmann::json wait_for_step(ChildProcess& app, const std::string& name, int step) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    while (std::chrono::steady_clock::now() < deadline) {
        const nlohmann::json value = wait_for_report(app, name, std::chrono::seconds(5));
        if (value.is_object() && value["step"] == step)
            return value;
        if (app.output_text().find("PROBE-FAILED") != std::string::npos)
            break;
    }
    return nullptr;
}

void write_probe_go(const std::filesystem::path& go, const nlohmann::json& value) {
    std::ofstream(go.string() + ".part") << value.dump();
    std::filesystem::rename(go.string() + ".part", go);
}

}  // namespace tesk::testing
