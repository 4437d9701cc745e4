// The launch marker: a count, in the application data folder, of the launches in a row that
// did not end cleanly. Written at every start, removed 60 seconds after the main window
// opens and at the orderly exit.
//
// Thread rules: record_launch_start on the main thread during setup; the others on any
// thread.
#pragma once

#include "tesk/result.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tesk::host {
class App;
}

namespace tesk::update {

// The marker's file; ends the process when the data folder cannot be resolved.
std::filesystem::path launch_marker_path(host::App& app);

// The count a marker's text holds: white space trimmed, one optional "+", decimal digits,
// at most 4294967295.
Result<std::uint32_t> parse_launch_count(std::string_view text);

// The count this launch records, from the marker's content (nothing: no marker). A marker
// that holds no count (a write cut short) counts as one unclean launch and is printed as
// "<path> holds <content>: <reason>"; the count stops at 4294967295.
std::uint32_t next_launch_count(const std::filesystem::path& path, const std::optional<std::string>& content);

// Reads the marker, writes the new count back, reports "unclean-launch" when it is not 0,
// and returns it. Whatever sits at the marker's path that is not a small regular file (a
// folder, a pipe, a link) counts as one unclean launch and is replaced; a failed write is
// printed and the start goes on.
std::uint32_t record_launch_start(host::App& app);

// Removes the marker; a missing file is no error, another failure is printed.
void remove_launch_marker(const std::filesystem::path& path);

// A detached thread that removes the marker after the delay. Fails when no thread starts.
Result<void> start_launch_marker_timer(std::filesystem::path path, std::chrono::seconds delay);

}  // namespace tesk::update
