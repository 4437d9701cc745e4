// One running instance per user: the first launch listens on a per-user Unix-domain socket;
// a later launch hands its arguments and working directory over and ends before it needs a
// display. The socket lives in $XDG_RUNTIME_DIR, or else in a private folder of the user's
// under the temporary folder; peers of another user are refused.
//
// Thread rules: claim on any thread (the shell calls it first thing, on the main thread);
// serve once, from any thread; the launch handler runs on the facility's own thread. The
// destructor stops that thread, so it must not run on it.
#pragma once

#include "tesk/result.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace tesk::host {

struct LaterLaunch {
    std::vector<std::string> args;  // the program first, as the later launch received them
    std::string working_directory;
};

// The socket of `identifier` for this user: $XDG_RUNTIME_DIR/<identifier>.sock when that
// variable holds an absolute path, else <temp>/<identifier>-<uid>/instance.sock in a folder
// made 0700 and checked to be the user's own.
Result<std::filesystem::path> instance_socket_path(const std::string& identifier);

class SingleInstance {
public:
    // This process handed its launch to the running instance and should now end.
    struct HandedOver {};
    using Claim = std::variant<std::unique_ptr<SingleInstance>, HandedOver>;

    // Becomes the one instance (listening at `socket`, replacing whatever file was there) when
    // it can take the lock file beside the socket, which the instance then holds for its life;
    // else hands `launch` to the instance that answers there. An instance that does not take
    // the launch (busy, its socket blocked or replaced) is asked again for a few seconds; then
    // the claim fails with ErrorKind::unavailable, and the caller must not start a second
    // instance.
    static Result<Claim> claim(const std::filesystem::path& socket, const LaterLaunch& launch);

    // Starts taking later launches; each one reaches `on_launch` on the facility's thread,
    // in the order their messages were complete. Launches are read side by side, each
    // within a short deadline, so a client that connects and sends nothing holds up no
    // other. Launches that came before this call waited for it.
    Result<void> serve(std::function<void(LaterLaunch)> on_launch);

    ~SingleInstance();  // stops taking launches, removes the socket and lets the lock go
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

private:
    SingleInstance(int listener, int lock, std::filesystem::path socket);
    void accept_loop(const std::function<void(LaterLaunch)>& on_launch);

    int m_listener;
    int m_lock;
    int m_wake[2] = {-1, -1};
    std::filesystem::path m_socket;
    std::thread m_thread;
};

}  // namespace tesk::host
