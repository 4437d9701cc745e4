// The setup step and the two windows: collects the command line's documents, starts the
// reports and the launch bookkeeping, places the storage state, starts the local server,
// fixes the page origin and opens "recovery" after an unclean exit, else "main".
//
// Thread rules: main thread, every call: setup runs there once and windows belong to it.
#pragma once

#include "tesk/result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tesk::host {
class App;
}

namespace tesk::shell {

struct SetupSettings {
    std::string app_name;
    std::vector<std::string> document_extensions;
    std::string app_id;
    // The profile folder the running instance holds open (its local data folder, locked): the
    // stores write through it, so they stay in that folder however its path changes. -1: the
    // stores open the local data folder by its path.
    int profile_folder = -1;
};

// Main thread, once, before any window. Fails only when the first window fails to open;
// every other failure ends the process with its message.
Result<void> setup_shell(host::App& app, const SetupSettings& settings);

// Starts the local server on the "webroot" folder beside the executable; returns its port.
std::uint16_t serve_webroot(host::App& app, const std::string& app_name);

// "main": the page /index.html, at least 800 x 600, on a near-black background. Opening it
// starts the update loop and the timer that removes the launch marker after 60 seconds.
Result<void> open_main_window(host::App& app, const std::string& app_name, std::uint16_t port);

// "recovery": the built-in "Checking for an update" page, 480 x 210, fixed, centred; starts
// the recovery check, which then replaces it by "main".
Result<void> open_recovery_window(host::App& app, const std::string& app_name, std::uint16_t port);

}  // namespace tesk::shell
