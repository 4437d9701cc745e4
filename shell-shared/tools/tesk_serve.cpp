// tesk-serve FOLDER [PORT]: the application's local server on any folder, for page tests
// and for using the web client in a browser. Without PORT it takes the first free port of
// 8080-8099, as the application does. Runs until SIGINT or SIGTERM.
#include "server/local_server.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: tesk-serve FOLDER [PORT]\n");
        return 2;
    }
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::absolute(argv[1], error);
    if (error || !std::filesystem::is_directory(folder, error)) {
        std::fprintf(stderr, "tesk-serve: \"%s\" is not a folder\n", argv[1]);
        return 2;
    }
    tesk::server::PortRange ports = tesk::server::k_app_ports;
    if (argc == 3) {
        char* end = nullptr;
        const long port = std::strtol(argv[2], &end, 10);
        if (*end != '\0' || port < 1 || port > 65535) {
            std::fprintf(stderr, "tesk-serve: %s is not a port number\n", argv[2]);
            return 2;
        }
        ports = {static_cast<std::uint16_t>(port), static_cast<std::uint16_t>(port)};
    }

    // Block the stop signals before any thread starts, then wait for one here.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    auto server = tesk::server::LocalServer::start({folder, "Morvale Tesk", ports, {}});
    if (!server) {
        std::fprintf(stderr, "tesk-serve: %s\n", server.error().message().c_str());
        return 1;
    }
    std::printf("tesk-serve: serving %s at http://localhost:%u/\n", folder.c_str(),
                static_cast<unsigned>(server.value()->port()));
    std::fflush(stdout);

    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);
    server.value()->stop();
    return 0;
}
