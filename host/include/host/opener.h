// Opening an address with the user's default application (for web addresses, the browser).
#pragma once

#include "tesk/result.h"

#include <string>

namespace tesk::host {

// Hands the address, unchanged and as one argument, to the desktop's default handler for
// its scheme; no command interpreter is involved and nothing waits for the handler to end.
// Fails with the system's text when no handler accepts it. Main thread.
Result<void> open_with_default_handler(const std::string& url);

}  // namespace tesk::host
