#include "host/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace tesk::host {
namespace {

// A launch's message is its working directory and arguments, each ended by a NUL (which
// no argument can hold); more than this is no launch of ours.
constexpr std::size_t k_max_message = 4 * 1024 * 1024;
constexpr int k_peer_timeout_ms = 2000;
constexpr char k_acknowledgement = '\x06';
// A refused launch is answered with this byte and the reason's sentence, at most this long.
constexpr char k_refusal = '\x15';
constexpr std::size_t k_max_reason = 4096;
// The socket path the running instance writes into the profile's lock file.
constexpr std::size_t k_max_recorded_path = 4096;
// A later launch sends its whole message at once: a peer that takes longer is no launch of
// ours, or one stuck, and is dropped.
constexpr auto k_peer_deadline = std::chrono::seconds(2);
// Peers served at once; past this the one waiting longest is dropped to make room.
constexpr std::size_t k_max_peers = 64;
// A later launch that finds the instance busy tries again for this long, then gives up.
constexpr auto k_hand_over_patience = std::chrono::seconds(4);
constexpr auto k_hand_over_retry = std::chrono::milliseconds(250);

using Clock = std::chrono::steady_clock;

std::string system_text(int code) { return std::strerror(code); }

Error socket_error(const std::string& what, int code) {
    return Error(ErrorKind::io, "single instance: " + what + ": " + system_text(code));
}

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(Fd&& other) noexcept : m_fd(other.release()) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            if (m_fd >= 0)
                ::close(m_fd);
            m_fd = other.release();
        }
        return *this;
    }
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

Result<sockaddr_un> address_of(const std::filesystem::path& socket) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socket.native().size() >= sizeof address.sun_path)
        return Error(ErrorKind::invalid_input, "single instance: the socket path " + socket.string() + " is too long");
    std::memcpy(address.sun_path, socket.c_str(), socket.native().size() + 1);
    return address;
}

void set_timeouts(int fd) {
    timeval timeout{k_peer_timeout_ms / 1000, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

std::string encode_launch(const LaterLaunch& launch) {
    std::string message = launch.working_directory + '\0';
    for (const std::string& arg : launch.args)
        message += arg + '\0';
    return message;
}

std::optional<LaterLaunch> decode_launch(std::string_view message) {
    if (message.empty() || message.back() != '\0')
        return std::nullopt;
    std::vector<std::string> parts;
    for (std::size_t start = 0; start < message.size();) {
        const std::size_t end = message.find('\0', start);
        parts.emplace_back(message.substr(start, end - start));
        start = end + 1;
    }
    LaterLaunch launch;
    launch.working_directory = std::move(parts.front());
    launch.args.assign(std::make_move_iterator(parts.begin() + 1), std::make_move_iterator(parts.end()));
    return launch;
}

bool is_own_user(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

ssize_t receive(int fd, char* into, std::size_t size) {
    ssize_t got = 0;
    do
        got = ::recv(fd, into, size, 0);
    while (got < 0 && errno == EINTR);
    return got;
}

// Sends the launch to a listening instance of this user and waits for its answer.
Result<void> hand_over(const sockaddr_un& address, const LaterLaunch& launch) {
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0)
        return socket_error("creating a socket", errno);
    // Before connecting: a full backlog makes connect wait, and this bounds the wait.
    set_timeouts(fd.get());
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return socket_error("connecting", errno);
    // The launch names the user's files: it goes to no listener of another user's.
    if (!is_own_user(fd.get()))
        return Error(ErrorKind::unavailable, "single instance: the socket's listener is another user's");
    if (!send_all(fd.get(), encode_launch(launch)) || ::shutdown(fd.get(), SHUT_WR) != 0)
        return socket_error("handing the launch over", errno);
    char answer = 0;
    if (receive(fd.get(), &answer, 1) == 1 && answer == k_acknowledgement)
        return ok();
    if (answer != k_refusal)
        return Error(ErrorKind::unavailable, "single instance: the running instance did not take the launch");
    std::string reason;
    char chunk[512];
    for (ssize_t got = 0; reason.size() < k_max_reason && (got = receive(fd.get(), chunk, sizeof chunk)) > 0;)
        reason.append(chunk, static_cast<std::size_t>(got));
    reason.resize(std::min(reason.size(), k_max_reason));
    if (reason.empty())
        reason = "The running instance refused the launch.";
    return Error(ErrorKind::refused, reason);
}

// The socket path the running instance wrote into the lock file; nothing while it has written
// none (it is starting, or ended before it listened), or when the lock file is gone, is not a
// plain file (a folder, a symbolic link, a FIFO) or cannot be read.
std::optional<std::filesystem::path> recorded_socket(const std::filesystem::path& lock_file) {
    const Fd lock(::open(lock_file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (lock.get() < 0 || ::fstat(lock.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    std::string text(k_max_recorded_path + 1, '\0');
    const ssize_t got = ::pread(lock.get(), text.data(), text.size(), 0);
    if (got <= 0 || static_cast<std::size_t>(got) > k_max_recorded_path || text[0] != '/')
        return std::nullopt;
    text.resize(static_cast<std::size_t>(got));
    if (text.find('\0') != std::string::npos)
        return std::nullopt;
    return std::filesystem::path(text);
}

// The profile folder itself, opened without following a symbolic link: the lock on it stays
// with the folder, so removing or replacing the lock file inside cannot free it while an
// instance runs.
Result<Fd> open_profile_folder(const std::filesystem::path& profile) {
    Fd folder(::open(profile.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() >= 0)
        return folder;
    const int code = errno;
    const std::string why =
        code == ELOOP || code == ENOTDIR ? "it is a symbolic link or not a folder" : system_text(code);
    return Error(ErrorKind::io, "The profile folder " + profile.string() + " cannot be locked (" + why +
                                    "), so this launch ends: a second instance on it could overwrite the "
                                    "running one's work.");
}

// The lock file an instance of the build before this one locks, where the running instance
// also names its socket; -1 when it cannot be opened or is no plain file. `writable` tells
// whether the socket can be named in it.
Fd open_lock_file(const std::filesystem::path& lock_file, bool& writable) {
    constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    writable = true;
    Fd lock(::open(lock_file.c_str(), O_RDWR | O_CREAT | flags, 0600));
    if (lock.get() < 0) {
        writable = false;
        lock = Fd(::open(lock_file.c_str(), O_RDONLY | flags));
    }
    struct stat info {};
    if (lock.get() >= 0 && (::fstat(lock.get(), &info) != 0 || !S_ISREG(info.st_mode)))
        return Fd();
    return lock;
}

std::string tag_of(const std::filesystem::path& profile) {
    // FNV-1a: fixed across builds and runs, which std::hash is not.
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : profile.native()) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// One connected later launch, read without blocking until it has sent its whole message.
struct Peer {
    int fd;
    Clock::time_point deadline;
    std::string message;
};

enum class PeerState { reading, done, failed };

PeerState read_peer(Peer& peer) {
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t got = ::recv(peer.fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK ? PeerState::reading : PeerState::failed;
        if (got == 0)
            return PeerState::done;
        peer.message.append(chunk, static_cast<std::size_t>(got));
        if (peer.message.size() > k_max_message)
            return PeerState::failed;
    }
}

// The socket's file name in the runtime folder, and in the private folder used without one.
Result<std::filesystem::path> socket_in_runtime_folder(const std::string& identifier, const std::string& in_runtime,
                                                       const std::string& in_private) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
        return std::filesystem::path(runtime) / in_runtime;
    std::error_code ignored;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path(ignored) / (identifier + "-" + std::to_string(::getuid()));
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return socket_error("creating " + folder.string(), errno);
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0)
        return socket_error("reading " + folder.string(), errno);
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 0077) != 0)
        return Error(ErrorKind::refused,
                     "single instance: " + folder.string() + " is not a private folder of this user");
    return folder / in_private;
}

// Listens at `socket`, replacing whatever file was there: only the holder of the profile's
// lock gets here, and the socket's path is that profile's own.
Result<Fd> listen_at(const std::filesystem::path& socket, const sockaddr_un& address) {
    ::unlink(socket.c_str());
    Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (listener.get() < 0)
        return socket_error("creating a socket", errno);
    const mode_t old_mask = ::umask(0077);
    const int bound = ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int bind_error = errno;
    ::umask(old_mask);
    if (bound != 0)
        return socket_error("binding " + socket.string(), bind_error);
    if (::listen(listener.get(), 16) != 0)
        return socket_error("listening on " + socket.string(), errno);
    return listener;
}

}  // namespace

Result<std::filesystem::path> instance_socket_path(const std::string& identifier,
                                                   const std::filesystem::path& profile) {
    const std::string tag = tag_of(profile);
    return socket_in_runtime_folder(identifier, identifier + "-" + tag + ".sock", tag + ".sock");
}

Result<EarlierInstancePlaces> earlier_instance_places(const std::string& identifier) {
    TESK_TRY_ASSIGN(std::filesystem::path socket,
                    socket_in_runtime_folder(identifier, identifier + ".sock", "instance.sock"));
    return EarlierInstancePlaces{socket.string() + ".lock", socket};
}

Result<SingleInstance::Claim> SingleInstance::claim(const InstancePlaces& places, const LaterLaunch& launch) {
    const std::filesystem::path profile = places.lock.parent_path();
    TESK_TRY_ASSIGN(Fd folder, open_profile_folder(profile));
    // Without a usable socket path this launch can still be the instance (holding the lock, so
    // that no second one starts), only later launches cannot reach it.
    Result<sockaddr_un> own_address =
        places.socket.empty() ? Result<sockaddr_un>(Error(ErrorKind::unavailable, "single instance: no socket path"))
                              : address_of(places.socket);
    if (places.earlier) {
        // An instance of an earlier build runs while its lock is held: it takes the launch.
        Fd earlier(::open(places.earlier->lock.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
        if (earlier.get() >= 0 && ::flock(earlier.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            TESK_TRY_ASSIGN(sockaddr_un address, address_of(places.earlier->socket));
            Result<void> handed = hand_over(address, launch);
            if (!handed)
                return Error(handed.error().kind() == ErrorKind::refused ? ErrorKind::refused : ErrorKind::unavailable,
                             handed.error().message());
            return Claim(HandedOver{});
        }
    }
    // The running instance holds the profile folder's lock for its whole life (the system lets
    // it go when the process ends, however it ends), and the lock file's too, which an instance
    // of the build before this one holds alone. Whoever takes both is the one instance on the
    // profile; while another holds either (an instance, or a launch deciding at the same
    // moment), this launch only ever hands over, so a socket or lock file that is stale, foreign,
    // removed, held up or in another runtime folder never leads to a second instance.
    bool lock_file_writable = false;
    Fd lock_file;
    const auto give_up = Clock::now() + k_hand_over_patience;
    for (;;) {
        if (::flock(folder.get(), LOCK_EX | LOCK_NB) == 0) {
            lock_file = open_lock_file(places.lock, lock_file_writable);
            if (lock_file.get() < 0 || ::flock(lock_file.get(), LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK)
                break;
            ::flock(folder.get(), LOCK_UN);  // an instance of the build before this one runs
            lock_file = Fd();
        } else if (errno != EWOULDBLOCK && errno != EINTR) {
            return socket_error("locking " + profile.string(), errno);
        }
        // The instance's own socket, wherever its environment put it; ours while it names none.
        Result<void> handed = Error(ErrorKind::unavailable, "single instance: the running instance names no socket");
        const std::optional<std::filesystem::path> recorded = recorded_socket(places.lock);
        if (Result<sockaddr_un> address = recorded ? address_of(*recorded) : own_address)
            handed = hand_over(address.value(), launch);
        if (handed)
            return Claim(HandedOver{});
        if (handed.error().kind() == ErrorKind::refused)
            return handed.take_error();
        if (Clock::now() >= give_up)
            return Error(ErrorKind::unavailable, "single instance: the running instance did not take the launch (" +
                                                     handed.error().message() + ")");
        std::this_thread::sleep_for(k_hand_over_retry);
    }

    Result<Fd> listener = own_address ? listen_at(places.socket, own_address.value()) : own_address.take_error();
    if (!listener) {
        std::fprintf(stderr, "%s; later launches cannot reach this instance and end with a line saying so\n",
                     listener.error().message().c_str());
        return Claim(std::unique_ptr<SingleInstance>(
            new SingleInstance(-1, folder.release(), lock_file.release(), places.socket)));
    }
    // Later launches of any environment find the socket here.
    const std::string& recorded = places.socket.native();
    if (lock_file_writable &&
        (::ftruncate(lock_file.get(), 0) != 0 ||
         ::pwrite(lock_file.get(), recorded.data(), recorded.size(), 0) != static_cast<ssize_t>(recorded.size())))
        std::fprintf(stderr, "single instance: naming the socket in %s: %s\n", places.lock.c_str(),
                     system_text(errno).c_str());
    return Claim(std::unique_ptr<SingleInstance>(
        new SingleInstance(listener.value().release(), folder.release(), lock_file.release(), places.socket)));
}

SingleInstance::SingleInstance(int listener, int profile_lock, int lock_file, std::filesystem::path socket)
    : m_listener(listener), m_profile_lock(profile_lock), m_lock_file(lock_file), m_socket(std::move(socket)) {
    if (m_listener >= 0)
        m_socket_file = socket_file();
}

std::pair<unsigned long, unsigned long> SingleInstance::socket_file() const {
    struct stat info {};
    if (::lstat(m_socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode))
        return {0, 0};
    return {static_cast<unsigned long>(info.st_dev), static_cast<unsigned long>(info.st_ino)};
}

Result<void> SingleInstance::serve(std::function<LaunchAnswer(LaterLaunch)> on_launch) {
    if (m_thread.joinable())
        return Error(ErrorKind::internal, "single instance: already serving");
    if (m_listener < 0)
        return ok();  // no socket: later launches cannot reach this instance
    if (::pipe2(m_wake, O_CLOEXEC) != 0)
        return socket_error("creating a pipe", errno);
    try {
        m_thread = std::thread([this, on_launch = std::move(on_launch)] { accept_loop(on_launch); });
    } catch (const std::system_error& e) {
        return Error(ErrorKind::unavailable, std::string("single instance: starting its thread: ") + e.what());
    }
    return ok();
}

// Serves every connected launch at once, each within its deadline, so clients that connect
// and send nothing (or drip) hold up no real launch.
void SingleInstance::accept_loop(const std::function<LaunchAnswer(LaterLaunch)>& on_launch) {
    std::vector<Peer> peers;
    const auto drop = [&peers](std::size_t i) {
        ::close(peers[i].fd);
        peers.erase(peers.begin() + static_cast<std::ptrdiff_t>(i));
    };
    for (;;) {
        std::vector<pollfd> waits{{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        Clock::time_point next_deadline = Clock::time_point::max();
        for (const Peer& peer : peers) {
            waits.push_back({peer.fd, POLLIN, 0});
            next_deadline = std::min(next_deadline, peer.deadline);
        }
        int timeout = -1;
        if (!peers.empty())
            timeout = static_cast<int>(std::max<std::int64_t>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(next_deadline - Clock::now()).count() + 1));
        if (::poll(waits.data(), waits.size(), timeout) < 0) {
            if (errno == EINTR)
                continue;
            std::fprintf(stderr, "single instance: waiting for launches: %s\n", system_text(errno).c_str());
            break;
        }
        if (waits[1].revents != 0)
            break;

        // Launches whose message is whole, with their peers, in the order the peers came.
        std::vector<std::pair<LaterLaunch, int>> arrived;
        for (std::size_t i = peers.size(); i-- > 0;) {
            if (waits[2 + i].revents == 0)
                continue;
            const PeerState state = read_peer(peers[i]);
            if (state == PeerState::reading)
                continue;
            std::optional<LaterLaunch> launch;
            if (state == PeerState::done)
                launch = decode_launch(peers[i].message);
            if (launch) {
                arrived.insert(arrived.begin(), {std::move(*launch), peers[i].fd});
                peers.erase(peers.begin() + static_cast<std::ptrdiff_t>(i));  // answered below
            } else {
                drop(i);
            }
        }
        const auto now = Clock::now();
        for (std::size_t i = peers.size(); i-- > 0;)
            if (peers[i].deadline <= now)
                drop(i);
        // One at a time: the listener blocks, and poll tells again while more wait.
        if (waits[0].revents != 0) {
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0 && !is_own_user(fd)) {
                std::fprintf(stderr, "single instance: refused a launch from another user\n");
                ::close(fd);
            } else if (fd >= 0) {
                if (peers.size() >= k_max_peers)
                    drop(0);  // the one waiting longest
                peers.push_back({fd, now + k_peer_deadline, {}});
            }
        }
        for (auto& [launch, fd] : arrived) {
            LaunchAnswer answer = ok();
            try {
                answer = on_launch(std::move(launch));
            } catch (const std::exception& e) {
                std::fprintf(stderr, "single instance: a later launch failed: %s\n", e.what());
            }
            // The answer is a few bytes into an empty socket buffer: the send does not block.
            if (answer)
                send_all(fd, std::string_view(&k_acknowledgement, 1));
            else
                send_all(fd, k_refusal + answer.error().message().substr(0, k_max_reason));
            ::close(fd);
        }
    }
    for (const Peer& peer : peers)
        ::close(peer.fd);
}

SingleInstance::~SingleInstance() {
    if (m_thread.joinable()) {
        const char stop = 0;
        [[maybe_unused]] const ssize_t written = ::write(m_wake[1], &stop, 1);
        m_thread.join();
    }
    for (const int fd : m_wake)
        if (fd >= 0)
            ::close(fd);
    if (m_listener >= 0) {
        ::close(m_listener);
        // An instance that has since started on a new folder at this profile's path listens at
        // the same path: its socket stays.
        if (m_socket_file != std::pair<unsigned long, unsigned long>{0, 0} && socket_file() == m_socket_file)
            ::unlink(m_socket.c_str());
    }
    // Last: a launch that takes the locks finds no socket of ours.
    if (m_lock_file >= 0)
        ::close(m_lock_file);
    ::close(m_profile_lock);
}

}  // namespace tesk::host
