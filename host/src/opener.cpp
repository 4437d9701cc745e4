#include "host/opener.h"

#include <gio/gio.h>

namespace tesk::host {

Result<void> open_with_default_handler(const std::string& url) {
    GError* error = nullptr;
    // GIO looks up the handler of the scheme and starts it with the address as one argument
    // (no shell); it returns once the handler has been started.
    if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error))
        return ok();
    std::string message = error ? error->message : "no application accepted the address";
    g_clear_error(&error);
    return Error(ErrorKind::unavailable, message);
}

}  // namespace tesk::host
