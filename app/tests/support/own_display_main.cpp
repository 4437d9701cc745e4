// own-display <program> [arguments...]: runs a desktop test on an X display of its own (Xvfb)
// and answers its exit status. Tests sharing one display cover each other's windows, and the
// web engine treats a covered window's page as hidden: it slows the page's timers and stops its
// animation frames, so a covered test can wait minutes for a page that is not drawing.
#include "support/screen.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>

int main(int argc, char** argv) {
    using tesk::testing::OwnDisplay;
    if (argc < 2) {
        std::cerr << "usage: own-display <program> [arguments...]\n";
        return 2;
    }
    if (!OwnDisplay::available()) {
        // No Xvfb here: the test runs as it would have, and skips where it needs a display.
        ::execv(argv[1], argv + 1);
        std::cerr << "own-display: could not run " << argv[1] << "\n";
        return 127;
    }
    OwnDisplay display;
    if (display.name().empty()) {
        std::cerr << "own-display: Xvfb did not start: " << display.output() << "\n";
        return 1;
    }
    ::setenv("DISPLAY", display.name().c_str(), 1);
    const pid_t child = ::fork();
    if (child == 0) {
        ::execv(argv[1], argv + 1);
        std::cerr << "own-display: could not run " << argv[1] << "\n";
        ::_exit(127);
    }
    if (child < 0) {
        std::cerr << "own-display: could not start " << argv[1] << "\n";
        return 1;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return 1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
