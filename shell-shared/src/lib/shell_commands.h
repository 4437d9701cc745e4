// The shell's command handler: the twelve commands the page may call, each beginning with
// the caller-origin check.
#pragma once

#include "lib/own_origin.h"
#include "lib/pending_files.h"
#include "tesk/result.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace tesk::host {
class App;
struct Invocation;
}  // namespace tesk::host

namespace tesk::shell {

// Matches the name exactly. get_pending_files, open_external_url and update_status run at
// once on the main thread; the storage and update commands start as tasks and answer when
// they end. False for any other name.
bool shell_invoke_handler(host::App& app, host::Invocation& invocation);

// Checks the caller, then hands the documents waiting for the page to `deliver` as a JSON
// array text, once those still loading have been read (on the loading thread then); the
// list is left empty.
Result<void> get_pending_files(const Result<std::string>& page_url, const OwnOrigin& own_origin, PendingFiles& pending,
                               std::function<void(std::string json_array)> deliver);

// Hands an http or https address to the system's default browser; any other text is
// refused with "Only http/https URLs allowed".
Result<void> open_external_url(const Result<std::string>& page_url, const OwnOrigin& own_origin,
                               const std::string& url);

}  // namespace tesk::shell
