#include "lib/caller_origin.h"

#include "host/url_origin.h"

namespace tesk::shell {

Result<void> check_caller_origin(const OwnOrigin& own_origin, const Result<std::string>& page_url) {
    const std::optional<std::string> own = own_origin.get();
    if (!own)
        return Error(ErrorKind::unavailable, "the app's page address is not set yet");
    if (!page_url)
        return Error(ErrorKind::unavailable, "the calling page's address is unknown: " + page_url.error().message());
    const std::string origin = host::url_origin(page_url.value());
    if (origin != *own)
        return Error(ErrorKind::refused, "Refused: the page at " + origin + " is not this app's page.");
    return ok();
}

}  // namespace tesk::shell
