// One running instance per profile: the first launch locks the profile folder itself (an
// advisory lock the kernel lets go of when the process ends, however it ends, and which no
// removed or replaced file inside the folder can free) and listens on a Unix-domain socket
// whose path it writes into the profile's lock file; a later launch on the same profile finds
// that path there, or without a lock file at the socket path of its own environment, hands its
// arguments and working directory over and ends before it needs a display. The socket lives
// in $XDG_RUNTIME_DIR, or else in a private folder of the user's under the temporary folder;
// peers of another user are refused, both ways.
//
// Thread rules: claim on any thread (the shell calls it first thing, on the main thread);
// serve once, from any thread; the launch handler runs on the facility's own thread. The
// destructor stops that thread, so it must not run on it.
#pragma once

#include "tesk/result.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace tesk::host {

struct LaterLaunch {
    std::vector<std::string> args;  // the program first, as the later launch received them
    std::string working_directory;
};

// The socket of `identifier` on `profile` for this user: $XDG_RUNTIME_DIR/<identifier>-<tag>.sock
// when that variable holds an absolute path (a relative one is not used), else
// <temp>/<identifier>-<uid>/<tag>.sock in a folder made 0700 and checked to be the user's own.
// <tag> is a fixed hash of the profile's path, so instances of two profiles never share one.
Result<std::filesystem::path> instance_socket_path(const std::string& identifier, const std::filesystem::path& profile);

// The lock file of a profile folder, which the running instance holds.
inline std::filesystem::path instance_lock_path(const std::filesystem::path& profile) {
    return profile / "instance.lock";
}

// Where an instance lives: the lock file of the profile it serves and the socket it listens on
// when this launch becomes the instance. `earlier`: where an instance of an earlier build
// (which locked a file beside its socket, not the profile) lives; while one holds that lock, a
// launch hands over to it and never becomes a second instance beside it.
struct EarlierInstancePlaces {
    std::filesystem::path lock;
    std::filesystem::path socket;
};
struct InstancePlaces {
    std::filesystem::path lock;
    std::filesystem::path socket;
    std::optional<EarlierInstancePlaces> earlier = std::nullopt;
};

// The places of an instance of an earlier build: <socket>.lock beside
// $XDG_RUNTIME_DIR/<identifier>.sock, or beside <temp>/<identifier>-<uid>/instance.sock.
Result<EarlierInstancePlaces> earlier_instance_places(const std::string& identifier);

class SingleInstance {
public:
    // This process handed its launch to the running instance and should now end.
    struct HandedOver {};
    using Claim = std::variant<std::unique_ptr<SingleInstance>, HandedOver>;

    // Becomes the one instance when it can lock the profile folder (the lock file's folder,
    // opened without following a symbolic link) and the lock file, which an instance of the
    // build before this one locks alone; the instance then holds both for its life, listens
    // at `places.socket` (replacing whatever file was there) and names it in the lock file. A
    // lock file that cannot be used (a folder, a symbolic link, not this user's) only loses
    // that name; a socket that cannot be bound, or an empty `places.socket`, leaves an instance
    // that takes no later launch. While the locks are held, hands `launch` to the instance at
    // the socket the lock file names, or else at `places.socket`. An instance that does not
    // take the launch (busy, its socket blocked or replaced) is asked again for a few seconds;
    // then the claim fails with ErrorKind::unavailable. An instance that refuses the launch
    // fails the claim at once with ErrorKind::refused and its reason. A profile folder that
    // cannot be opened (a symbolic link among them: the caller resolves the folder first) fails it
    // with ErrorKind::io and a sentence naming the folder. In every failure the caller must not
    // start a second instance. The profile folder must exist.
    static Result<Claim> claim(const InstancePlaces& places, const LaterLaunch& launch);

    // What the instance answers a launch: nothing (taken), or the full sentence that tells
    // the later launch why it was refused.
    using LaunchAnswer = Result<void>;

    // Starts taking later launches; each one reaches `on_launch` on the facility's thread,
    // in the order their messages were complete, and its answer goes back to the later
    // launch. `on_launch` must answer quickly (the later launch waits a few seconds) and
    // leave slow work to other threads. Launches are read side by side, each within a short
    // deadline, so a client that connects and sends nothing holds up no other. Launches that
    // came before this call waited for it.
    Result<void> serve(std::function<LaunchAnswer(LaterLaunch)> on_launch);

    // The profile folder this instance locked, open for its whole life: whoever writes the
    // profile writes through it (openat and the like), so the writes stay in the folder this
    // instance holds when the folder is moved away, deleted or replaced by a link while it runs.
    // Owned here: duplicate it to keep it past this object.
    int profile_folder() const { return m_profile_lock; }

    // Stops taking launches, removes the socket while it is still the one this instance bound
    // (a later instance on a folder now at this profile's path may have replaced it) and lets
    // the lock go.
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

private:
    SingleInstance(int listener, int profile_lock, int lock_file, std::filesystem::path socket);
    // The socket file's identity now, or {0, 0} when there is none.
    std::pair<unsigned long, unsigned long> socket_file() const;
    void accept_loop(const std::function<LaunchAnswer(LaterLaunch)>& on_launch);

    int m_listener;  // -1 when this instance could not listen
    int m_profile_lock;
    int m_lock_file;  // -1 when the lock file could not be opened
    int m_wake[2] = {-1, -1};
    std::filesystem::path m_socket;
    // The socket file this instance bound (device, inode), to tell it from a later one's.
    std::pair<unsigned long, unsigned long> m_socket_file{0, 0};
    std::thread m_thread;
};

}  // namespace tesk::host
