// The shell's native save dialog under the test's display, found and answered with xdotool.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace tesk::testing {

// The visible windows of the program `pid`, one id a line.
std::string visible_windows(int pid);

// The visible windows of `pid` once it has one, waiting up to `timeout`: a window can be mapped
// a moment after its page has reported, and a main window missed here would pass for the
// dialog looked for next.
std::string wait_for_windows(int pid, std::chrono::seconds timeout);

// The first visible window of `pid` that is not among `known` (an earlier visible_windows),
// waiting up to `timeout`; empty when none came.
std::string wait_for_new_window(int pid, const std::string& known, std::chrono::seconds timeout);

// Types `path` into the focused name field of the save dialog `window` and confirms it (a full
// path in the name field chooses the folder too).
void answer_save_dialog(const std::string& window, const std::filesystem::path& path);

}  // namespace tesk::testing
