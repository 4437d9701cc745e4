/*
 * Decides whether a window may load an address by comparing origins, and logs each refusal.
 */
#include "lib/navigation_guard.h"

#include "host/url_origin.h"

#include <cstdio>

namespace tesk::shell {

bool navigation_guard(const std::string& requested, const std::string& page_origin) {
    // Matched whole, so about:blank#x goes on to the origin comparison.
    if (requested == "about:blank" || requested == "about:srcdoc")
        return true;
    if (host::url_origin(requested) == page_origin)
        return true;
    std::fprintf(stderr, "navigation refused: %s is not this app's page (%s)\n", requested.c_str(),
                 page_origin.c_str());
    std::fflush(stderr);
    return false;
}

}  // namespace tesk::shell
