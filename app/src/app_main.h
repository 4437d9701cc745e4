// The program's entry: builds the application context on a thread with a large stack, then
// runs the shell.
#pragma once

#include <string>
#include <vector>

namespace tesk::app {

// Returns the exit code. A context that cannot be built ends the process with code 101.
int app_main(std::vector<std::string> args);

}  // namespace tesk::app
