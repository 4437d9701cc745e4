/*
 * Prints a message by its length, since a view need not be NUL-terminated, then exits.
 */
#include "lib/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace tesk {

void fatal(std::string_view message) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::exit(1);
}

}  // namespace tesk
