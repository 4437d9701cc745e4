// The local HTTP server that serves the web client on 127.0.0.1.
//
// It answers only on 127.0.0.1, on the first free port of its range, with the four
// cross-origin isolation and cache headers on every answer. While it runs it also holds
// [::1] on the same port (bound, never listening), so no other program can answer for
// http://localhost:<port> there. Handlers run on the server's own threads; the state they
// read is immutable.
//
// Thread rules: start and start_server on any thread (the shell starts its server once,
// from setup on the main thread); stop on any thread but the server's own.
#pragma once

#include "tesk/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
struct Request;
struct Response;
class Server;
}  // namespace httplib

namespace tesk::server {

struct PortRange {
    std::uint16_t first;
    std::uint16_t last;  // inclusive
};

// The longest request body: a save of a large document or export (its base64 form in JSON)
// must fit.
inline constexpr std::size_t k_max_request_body = 512u * 1024 * 1024;

// The ports the application's page may live on.
inline constexpr PortRange k_app_ports{8080, 8099};

// What every handler reads; built once, never changed.
struct ServerState {
    std::filesystem::path webroot;
    std::string recovery_page;
};

// POST /save-file, when the embedding application offers it.
using PostHandler = std::function<void(const httplib::Request&, httplib::Response&)>;

struct ServerOptions {
    std::filesystem::path webroot;
    std::string app_name;
    PortRange ports = k_app_ports;
    PostHandler save_file;  // empty: POST /save-file answers 405 like any other POST
};

class LocalServer {
public:
    // Checks the recovery page and the name, binds the first free port of the range and
    // starts serving on a thread of its own. Returns once the socket is listening.
    static Result<std::unique_ptr<LocalServer>> start(ServerOptions options);

    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    std::uint16_t port() const { return m_port; }

    // Stops serving and waits for the server thread.
    void stop();

private:
    LocalServer() = default;

    std::unique_ptr<httplib::Server> m_http;
    std::uint16_t m_port = 0;
    int m_ipv6_guard = -1;
    std::unique_ptr<std::thread> m_thread;
};

// The shell's entry: starts the server on the application ports for the life of the
// process and returns its port. A failure ends the process with its start-up message.
std::uint16_t start_server(const std::filesystem::path& webroot, const std::string& app_name,
                           PostHandler save_file = {});

}  // namespace tesk::server
