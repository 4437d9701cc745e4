// Keeping a window on the application's own page.
//
// Thread rules: any thread (the host asks it on the main thread before each navigation).
#pragma once

#include <string>

namespace tesk::shell {

// True for "about:blank" and "about:srcdoc" exactly, and for any address whose origin is
// the page origin byte for byte. Otherwise prints
// "navigation refused: <address> is not this app's page (<origin>)" on standard error and
// answers false.
bool navigation_guard(const std::string& requested, const std::string& page_origin);

}  // namespace tesk::shell
