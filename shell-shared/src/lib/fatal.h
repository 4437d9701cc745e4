// Ending the process on a broken expectation the shell cannot run without.
//
// Thread rules: any thread.
#pragma once

#include <string_view>

namespace tesk {

// Prints the message as one line on standard error and ends the process with exit code 1.
// Only for conditions the shell cannot continue without; never reached by page input.
[[noreturn]] void fatal(std::string_view message);

}  // namespace tesk
