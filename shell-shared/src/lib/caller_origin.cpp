/*
 * Checks that a command's calling page has the same origin as the one the application stored.
 * admit_own_page looks up that stored origin, has check_caller_origin compare the page with it,
 * and rejects the invocation when the check fails.
 */
#include "lib/caller_origin.h"

#include "host/url_origin.h"
#include "lib/command_table.h"

namespace tesk::shell {

Result<void> check_caller_origin(const OwnOrigin& own_origin, const Result<std::string>& page_url) {
    const std::optional<std::string> own = own_origin.get();
    // Until setup has stored the origin, each caller is turned away.
    if (!own)
        return Error(ErrorKind::unavailable, "the app's page address is not set yet");
    if (!page_url)
        return Error(ErrorKind::unavailable, "the calling page's address is unknown: " + page_url.error().message());
    const std::string origin = host::url_origin(page_url.value());
    if (origin != *own)
        return Error(ErrorKind::refused, "Refused: the page at " + origin + " is not this app's page.");
    return ok();
}

bool admit_own_page(host::App& app, const host::Invocation& invocation) {
    const auto own_origin = managed_state<OwnOrigin>(app, invocation, "OwnOrigin");
    if (!own_origin)
        return false;
    if (Result<void> checked = check_caller_origin(*own_origin, invocation.page_url); !checked) {
        // The page gets its answer here, so on false the command body has nothing left to send.
        invocation.responder.reject(checked.error().message());
        return false;
    }
    return true;
}

}  // namespace tesk::shell
