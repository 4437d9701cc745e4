// The guard every shell command runs first: the caller must be the application's own page.
#pragma once

#include "lib/own_origin.h"
#include "tesk/result.h"

#include <string>

namespace tesk::shell {

// page_url is the calling webview's current address as the host read it, or its error.
// Refusals: "the app's page address is not set yet", "the calling page's address is
// unknown: <error>", "Refused: the page at <origin> is not this app's page.".
Result<void> check_caller_origin(const OwnOrigin& own_origin, const Result<std::string>& page_url);

}  // namespace tesk::shell
