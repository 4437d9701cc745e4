/*
 * Drives a native save dialog from outside by running xdotool: a caller lists the program's
 * windows before the dialog opens, waits for an id not in that list, then types into that window.
 * Nothing is remembered between calls.
 */
#include "support/save_dialog.h"

#include "support/child_process.h"

#include <sstream>
#include <thread>

namespace tesk::testing {

using namespace std::chrono_literals;

std::string visible_windows(int pid) {
    return run_and_read(
        {"/usr/bin/xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(pid), "--class", "."}, 30s);
}

std::string wait_for_new_window(int pid, const std::string& known, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        std::istringstream windows(visible_windows(pid));
        for (std::string window; std::getline(windows, window);)
            if (!window.empty() && known.find(window + "\n") == std::string::npos)
                return window;
        std::this_thread::sleep_for(100ms);
    }
    return {};
}

// With no known windows, the first one found ends the wait; the list is then read afresh, so
// windows mapped in the meantime are in it too.
std::string wait_for_windows(int pid, std::chrono::seconds timeout) {
    return wait_for_new_window(pid, "", timeout).empty() ? std::string() : visible_windows(pid);
}

void answer_save_dialog(const std::string& window, const std::filesystem::path& path) {
    run_and_read({"/usr/bin/xdotool", "windowactivate", "--sync", window}, 30s);
    // Selecting all first makes the typed path replace a name already in the field.
    run_and_read({"/usr/bin/xdotool", "windowfocus", "--sync", window, "key", "ctrl+a"}, 30s);
    run_and_read({"/usr/bin/xdotool", "type", "--delay", "20", path.string()}, 60s);
    run_and_read({"/usr/bin/xdotool", "key", "Return"}, 30s);
}

}  // namespace tesk::testing
