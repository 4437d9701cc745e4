/*
 * Converts the install record between its struct and its JSON text, and supplies its path and its
 * time stamp. The record file itself is written by install_ready_update and read and removed by
 * report_applied_install. Reading is strict, so a damaged text gives an error rather than a
 * half-filled record.
 */
#include "update/install_record.h"

#include "host/app.h"
#include "lib/fatal.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <set>

namespace tesk::update {

std::filesystem::path pending_install_path(host::App& app) {
    Result<std::filesystem::path> folder = app.paths().app_data_dir();
    if (!folder)
        fatal("the app data folder resolves: " + folder.error().message());
    return folder.value() / "pending-install.json";
}

std::string write_pending_install(const PendingInstall& record) {
    nlohmann::ordered_json object;
    object["from"] = record.from;
    object["to"] = record.to;
    object["via"] = record.via;
    object["at_ms"] = record.at_ms;
    // In the library's strict mode dump throws on bytes that are not UTF-8; with replace they
    // become U+FFFD and the record still gets written.
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Result<PendingInstall> read_pending_install(const std::string& text) {
    std::set<std::string> seen;
    std::string repeated;
    // The library lets a later duplicate key overwrite an earlier one without a word, so repeats
    // must be caught while parsing. Depth 1 is the outermost object, so a key repeated inside a
    // nested value is ignored.
    const auto watch_keys = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        if (depth == 1 && event == nlohmann::json::parse_event_t::key && !seen.insert(parsed.get<std::string>()).second)
            repeated = parsed.get<std::string>();
        // Answering false would drop the value from the parsed result.
        return true;
    };
    nlohmann::json record;
    try {
        record = nlohmann::json::parse(text, watch_keys);
    } catch (const nlohmann::json::exception& e) {
        return Error(ErrorKind::invalid_input, e.what());
    }
    if (!record.is_object())
        return Error(ErrorKind::invalid_input, "it is not a JSON object");
    if (!repeated.empty())
        return Error(ErrorKind::invalid_input, "the key \"" + repeated + "\" appears twice");
    PendingInstall out;
    for (auto [key, target] : {std::pair{"from", &out.from}, {"to", &out.to}, {"via", &out.via}}) {
        const auto found = record.find(key);
        if (found == record.end() || !found->is_string())
            return Error(ErrorKind::invalid_input, std::string("\"") + key + "\" is missing or not a text");
        *target = found->get<std::string>();
    }
    const auto at = record.find("at_ms");
    // The parser stores non-negative integers as unsigned, so -5 and 1.5 both fail here.
    if (at == record.end() || !at->is_number_unsigned())
        return Error(ErrorKind::invalid_input, "\"at_ms\" is missing or not an unsigned integer");
    out.at_ms = at->get<std::uint64_t>();
    return out;
}

std::uint64_t unix_milliseconds() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    if (since_epoch.count() < 0)
        fatal("the clock is after 1970");
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

}  // namespace tesk::update
