// The local HTTP server that serves the web client on 127.0.0.1.
//
// It answers only on 127.0.0.1, on the first free port of its range, with the four
// cross-origin isolation and cache headers on every answer. While it runs it also holds
// [::1] on the same port (bound, never listening), so no other program can answer for
// http://localhost:<port> there.
//
// Connections are served by a few event loops, one thread of the server's own each, so a
// slow or idle client costs a socket, not a thread: a request head must arrive whole within its
// deadline, an idle keep-alive connection is closed after its limit, and when the
// connection table is full a connection makes room: one draining a refused body first, then
// the one stalled longest (waiting for a request, or a body or answer that has made no
// progress for a moment). Request bodies are refused unread everywhere but POST /save-file,
// which streams its body to a temporary file within a size checked from the declared length
// and a deadline from that length. The state handlers read is immutable.
//
// Thread rules: start and start_server on any thread (the shell starts its server once,
// from setup on the main thread); stop on any thread but the server's own.
#pragma once

#include "tesk/result.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tesk::server {

struct PortRange {
    std::uint16_t first;
    std::uint16_t last;  // inclusive
};

// The ports the application's page may live on.
inline constexpr PortRange k_app_ports{8080, 8099};

// The body of a POST /save-file, received whole into a temporary file. The file is the
// server's: it is removed once the answer has been given, so the handler reads it before
// it replies.
struct Upload {
    std::string content_type;  // the request's content-type field, empty when absent
    std::filesystem::path body_file;
    std::uint64_t size = 0;
};

struct HookAnswer {
    int status = 200;
    std::string body;
    std::string content_type;  // empty: no content-type field
};

// Answers a save request; may take its time (a dialog) and reply from any thread, once.
using SaveFileHandler = std::function<void(Upload, std::function<void(HookAnswer)> reply)>;

// The request field in which the application's page sends its per-run save secret.
inline constexpr std::string_view k_save_secret_field = "x-tesk-save-secret";

// The text of the answer to a save while another one is under way (status 409).
inline constexpr std::string_view k_save_busy_text = "A save is already in progress.";

// Who a request says it comes from: every Host, Origin and save-secret field it carries,
// and the server's port it reached.
struct RequestSender {
    std::vector<std::string> hosts;
    std::vector<std::string> origins;
    std::vector<std::string> save_secrets;
    std::uint16_t port = 0;
};

// POST /save-file, when the embedding application offers it. One save is served at a time:
// from an accepted head until the handler has replied (or its connection failed first),
// every other save is answered 409 with k_save_busy_text, its body unread.
struct SaveFileHook {
    // Asked on the request head, before any of the body is read: a refused sender is answered
    // 403 and its body is not read. Empty: every sender is served.
    std::function<bool(const RequestSender&)> accepts;
    SaveFileHandler handle;  // empty: POST /save-file answers 405 like any other POST
};

struct ServerLimits {
    std::chrono::milliseconds head_deadline{10000};  // from a request's first byte to its blank line
    std::chrono::milliseconds idle_limit{15000};     // a connection waiting for its next request
    std::chrono::milliseconds stall_limit{30000};    // a body or answer that makes no progress
    // A save body must arrive whole within body_grace plus its declared length at this rate,
    // however steadily it drips.
    std::chrono::milliseconds body_grace{10000};
    std::uint64_t body_min_rate = std::uint64_t{1} << 20;  // bytes a second
    // With the table full, a body or answer stalled this long may be closed to make room.
    std::chrono::milliseconds evictable_stall{1000};
    std::size_t max_connections = 256;
    std::size_t max_head_bytes = 16384;
    // A save of a large document or export (its base64 form in JSON) must fit.
    std::uint64_t save_file_body = std::uint64_t{512} * 1024 * 1024;
};

struct ServerOptions {
    std::filesystem::path webroot;
    std::string app_name;
    PortRange ports = k_app_ports;
    SaveFileHook save_file = {};
    ServerLimits limits = {};
    std::filesystem::path upload_folder = {};  // empty: the system's temporary folder
};

class LocalServer {
public:
    // Checks the recovery page and the name, binds the first free port of the range and
    // starts serving on threads of its own. Returns once the socket is listening.
    static Result<std::unique_ptr<LocalServer>> start(ServerOptions options);

    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    std::uint16_t port() const;

    // Stops serving and waits for the server's threads. Any thread but those.
    void stop();

    struct Impl;

private:
    explicit LocalServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

// The shell's entry: starts the server on the application ports for the life of the
// process and returns its port. A failure ends the process with its start-up message.
std::uint16_t start_server(const std::filesystem::path& webroot, const std::string& app_name,
                           SaveFileHook save_file = {});

}  // namespace tesk::server
