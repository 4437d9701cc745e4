// The guard every shell command runs first: the caller must be the application's own page.
//
// Thread rules: any thread. OwnOrigin is set once during setup and only read here.
#pragma once

#include "lib/own_origin.h"
#include "tesk/result.h"

#include <string>

namespace tesk::host {
class App;
struct Invocation;
}  // namespace tesk::host

namespace tesk::shell {

// page_url is the calling webview's current address as the host read it, or its error.
// Refusals: "the app's page address is not set yet", "the calling page's address is
// unknown: <error>", "Refused: the page at <origin> is not this app's page.".
Result<void> check_caller_origin(const OwnOrigin& own_origin, const Result<std::string>& page_url);

// The guard as a command body's first step: takes the managed OwnOrigin and checks the
// invocation's page with it. True when the caller is the application's own page; otherwise
// the invocation is rejected (with the refusal, or as unmanaged) and the answer is false.
bool admit_own_page(host::App& app, const host::Invocation& invocation);

}  // namespace tesk::shell
