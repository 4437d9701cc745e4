#include "server/local_server.h"

#include "lib/fatal.h"
#include "server/recovery_page.h"
#include "server/serve_file.h"
#include "tesk/utf8.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <future>

namespace tesk::server {
namespace {

// Enough threads that keep-alive connections of a page and a few open save dialogs do
// not hold up loading.
constexpr std::size_t k_worker_threads = 16;

// The four headers every answer carries, error answers included.
void add_isolation_headers(httplib::Response& res) {
    res.set_header("cross-origin-opener-policy", "same-origin");
    res.set_header("cross-origin-embedder-policy", "require-corp");
    res.set_header("cross-origin-resource-policy", "same-origin");
    res.set_header("cache-control", "no-cache");
}

void answer(httplib::Response& res, int status, std::string body, std::string_view content_type) {
    res.status = status;
    if (content_type.empty())
        res.body = std::move(body);
    else
        res.set_content(std::move(body), std::string(content_type));
}

// SO_REUSEADDR but not SO_REUSEPORT (the library's default sets both): with it, another
// program could share our port instead of making us move to the next one. TCP_NODELAY is
// inherited by accepted sockets; without it the body of a small answer waits for the
// delayed acknowledgement of its headers (40 ms per request).
void listener_options(int socket) {
    int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

enum class Ipv6Guard { held, no_ipv6, port_taken };

// Binds [::1]:port without listening, so connections there are refused and nobody else
// can take it. A machine without IPv6 loopback has nothing to guard.
Ipv6Guard hold_ipv6_loopback(std::uint16_t port, int& fd_out) {
    fd_out = -1;
    const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Ipv6Guard::no_ipv6;
    int yes = 1;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(port);
    address.sin6_addr = in6addr_loopback;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        fd_out = fd;
        return Ipv6Guard::held;
    }
    const int error = errno;
    ::close(fd);
    return error == EADDRNOTAVAIL || error == EAFNOSUPPORT ? Ipv6Guard::no_ipv6 : Ipv6Guard::port_taken;
}

bool is_get(const httplib::Request& req) { return req.method == "GET" || req.method == "HEAD"; }

// The GET routes. Dispatching here, before the library's own routing, keeps regular
// expressions off every request path.
void route_get(const ServerState& state, const httplib::Request& req, httplib::Response& res) {
    const std::string& path = req.path;
    if (path == "/") {
        FileAnswer file = serve_file(state.webroot, "index.html");
        return answer(res, file.status, std::move(file.body), file.content_type);
    }
    if (path == k_recovery_page_path)
        return answer(res, 200, state.recovery_page, "text/html; charset=utf-8");
    if (path == k_display_font_path)
        return answer(res, 200, std::string(display_font()), "font/woff2");
    if (path == "/save-file")
        return answer(res, 405, {}, {});
    FileAnswer file = serve_file(state.webroot, std::string_view(path).substr(1));
    answer(res, file.status, std::move(file.body), file.content_type);
}

}  // namespace

Result<std::unique_ptr<LocalServer>> LocalServer::start(ServerOptions options) {
    TESK_TRY_ASSIGN(std::string page, fill_recovery_page(recovery_page_template(), options.app_name));
    auto state = std::make_shared<const ServerState>(ServerState{options.webroot, std::move(page)});

    std::unique_ptr<LocalServer> server(new LocalServer());
    server->m_http = std::make_unique<httplib::Server>();
    httplib::Server& http = *server->m_http;
    http.set_socket_options(listener_options);
    http.new_task_queue = [] { return new httplib::ThreadPool(k_worker_threads); };
    http.set_keep_alive_max_count(1000);
    http.set_payload_max_length(k_max_request_body);

    http.set_pre_routing_handler([state](const httplib::Request& req, httplib::Response& res) {
        // The path arrives percent-decoded; a NUL would cut a file name short and bytes that
        // are not UTF-8 name nothing the client serves.
        if (req.path.find('\0') != std::string::npos || !is_valid_utf8(req.path)) {
            answer(res, 400, {}, {});
            return httplib::Server::HandlerResponse::Handled;
        }
        // Answers go out uncompressed: the library's brotli encoder runs at its slowest
        // setting (seconds for a large bundle), and on loopback compression buys nothing.
        // The request object is the library's own non-const local, so editing it is sound.
        const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
        if (!is_get(req))
            return httplib::Server::HandlerResponse::Unhandled;  // body is read first
        route_get(*state, req, res);
        return httplib::Server::HandlerResponse::Handled;
    });
    if (options.save_file)
        http.Post("/save-file", options.save_file);
    // Every path has a GET route, so a request the router did not take is a method the
    // path does not have.
    http.set_error_handler(httplib::Server::Handler([](const httplib::Request& req, httplib::Response& res) {
        if (res.status == 404 && !is_get(req)) {
            res.status = 405;
            res.body.clear();
        }
    }));
    http.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) { add_isolation_headers(res); });

    for (std::uint32_t port = options.ports.first; port <= options.ports.last; ++port) {
        int guard = -1;
        if (hold_ipv6_loopback(static_cast<std::uint16_t>(port), guard) == Ipv6Guard::port_taken)
            continue;
        if (http.bind_to_port("127.0.0.1", static_cast<int>(port))) {
            server->m_port = static_cast<std::uint16_t>(port);
            server->m_ipv6_guard = guard;
            break;
        }
        if (guard >= 0)
            ::close(guard);
    }
    if (server->m_port == 0)
        return Error(ErrorKind::unavailable, "no available port in " + std::to_string(options.ports.first) + "-" +
                                                 std::to_string(options.ports.last));

    // The thread says when it ends: its loop may begin and end between two looks at
    // is_running() below, and a wait for "running" alone would then never return.
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> listener_ended = ended->get_future();
    try {
        server->m_thread = std::make_unique<std::thread>([&http, ended] {
            try {
                if (!http.listen_after_bind())
                    std::fprintf(stderr, "server error\n");
            } catch (const std::exception& e) {
                std::fprintf(stderr, "server error %s\n", e.what());
            }
            ended->set_value();
        });
    } catch (const std::system_error&) {
        return Error(ErrorKind::unavailable, "failed to spawn thread");
    }
    // stop() can only interrupt a loop that has begun; wait for it so a quick stop never
    // misses it.
    while (!http.is_running()) {
        if (listener_ended.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready) {
            server->stop();
            return Error(ErrorKind::unavailable, "server error: the server thread ended before it began serving");
        }
    }
    return server;
}

LocalServer::~LocalServer() { stop(); }

void LocalServer::stop() {
    if (m_thread) {
        m_http->stop();
        m_thread->join();
        m_thread.reset();
    }
    if (m_ipv6_guard >= 0) {
        ::close(m_ipv6_guard);
        m_ipv6_guard = -1;
    }
}

std::uint16_t start_server(const std::filesystem::path& webroot, const std::string& app_name, PostHandler save_file) {
    auto started = LocalServer::start({webroot, app_name, k_app_ports, std::move(save_file)});
    if (!started)
        fatal(started.error().message());
    // The server runs until the process ends; nothing stops it.
    return started.value().release()->port();
}

}  // namespace tesk::server
