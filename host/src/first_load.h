// The first navigation of a window, watched until its page commits.
//
// Under load the web engine sometimes leaves a window's first navigation waiting for the web
// process it swaps to, and that process never comes: the window stays blank, nothing reaches
// the server, nothing is logged and a reload does nothing. Stopping the load and making it
// again starts a new process and the page loads. So a first load that has not committed
// within its wait is made again, with a line saying so, each wait twice the one before.
#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <string>

namespace tesk::host {

inline constexpr std::chrono::seconds k_first_commit_wait{10};
inline constexpr int k_first_load_tries = 4;

// Loads `url` in `view` and watches the load until it commits or the view goes. `label` names
// the window in the lines printed.
void load_watching_first_commit(WebKitWebView* view, std::string label, std::string url);

}  // namespace tesk::host
