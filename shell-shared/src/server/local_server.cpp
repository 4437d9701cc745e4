#include "server/local_server.h"

#include "lib/fatal.h"
#include "server/connection.h"
#include "server/recovery_page.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/executor_work_guard.hpp>

#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <algorithm>
#include <exception>
#include <vector>
#include <thread>

namespace tesk::server {
namespace {

using asio::ip::tcp;

// Event loops, one thread each; more serve more clients at once.
unsigned loop_threads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 4u); }

// A full descriptor table makes accept fail at once; waiting a moment keeps the loop from
// spinning on it.
constexpr auto k_accept_retry = std::chrono::milliseconds(50);
constexpr int k_accept_batch = 64;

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

// Binds and listens on 127.0.0.1:port with the system's usual backlog. SO_REUSEADDR but
// not SO_REUSEPORT: with the latter another program could share our port instead of
// making us move to the next one. The socket is opened close-on-exec, so no program the
// application starts (the webview's own processes) inherits it.
bool listen_on(tcp::acceptor& acceptor, std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    asio::error_code error;
    acceptor.assign(tcp::v4(), fd, error);
    if (error) {
        ::close(fd);
        return false;
    }
    acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    acceptor.bind(tcp::endpoint(asio::ip::address_v4::loopback(), port), error);
    if (!error)
        acceptor.listen(tcp::socket::max_listen_connections, error);
    if (!error)
        acceptor.non_blocking(true, error);
    if (error) {
        asio::error_code ignored;
        acceptor.close(ignored);
        return false;
    }
    return true;
}

}  // namespace

// One event loop per thread: a connection lives on one loop for its whole life, so its
// handlers never meet on two threads and the loops share nothing but the connection table.
struct Loop {
    asio::io_context io{1};
    asio::executor_work_guard<asio::io_context::executor_type> busy = asio::make_work_guard(io);
    std::thread thread;

    void run() {
        // A client that hangs up while a file goes out with sendfile (which, unlike the
        // loop's own sends, cannot be told not to signal) raises SIGPIPE on this thread, and
        // its default action ends the whole process. Blocked here, it stays pending on this
        // thread only; the failed send closes that one connection.
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
        try {
            io.run();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "server error %s\n", e.what());
        }
    }
};

struct LocalServer::Impl {
    std::shared_ptr<ServerShared> shared;
    std::vector<std::unique_ptr<Loop>> loops;  // the first also accepts
    std::size_t next_loop = 0;
    std::unique_ptr<tcp::acceptor> acceptor;
    std::unique_ptr<asio::steady_timer> accept_retry;
    std::uint16_t port = 0;
    int ipv6_guard = -1;
    bool running = false;

    Impl() {
        for (unsigned i = 0; i < loop_threads(); ++i)
            loops.push_back(std::make_unique<Loop>());
        acceptor = std::make_unique<tcp::acceptor>(loops.front()->io);
        accept_retry = std::make_unique<asio::steady_timer>(loops.front()->io);
    }

    // Accepts with accept4 rather than the library's accept, so each connection's socket is
    // close-on-exec from its first moment.
    void accept_next() {
        acceptor->async_wait(tcp::acceptor::wait_read, [this](const asio::error_code& error) {
            if (error == asio::error::operation_aborted)
                return;
            if (!error)
                accept_waiting();
            else
                retry_accept();
        });
    }

    // Takes what is queued, a bounded batch at a time so a flood of connections does not hold
    // the first loop from its own connections.
    void accept_waiting() {
        for (int taken = 0; taken < k_accept_batch; ++taken) {
            const int fd = ::accept4(acceptor->native_handle(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    return accept_next();
                return retry_accept();
            }
            tcp::socket socket(loops[next_loop++ % loops.size()]->io);
            asio::error_code error;
            socket.assign(tcp::v4(), fd, error);
            if (error) {
                ::close(fd);
                continue;
            }
            serve_connection(shared, std::move(socket));
        }
        accept_next();
    }

    void retry_accept() {
        accept_retry->expires_after(k_accept_retry);
        accept_retry->async_wait([this](const asio::error_code& waited) {
            if (!waited)
                accept_next();
        });
    }

    void stop() {
        shared->replies.close();
        for (auto& loop : loops)
            loop->io.stop();
        for (auto& loop : loops)
            if (loop->thread.joinable())
                loop->thread.join();
    }
};

LocalServer::LocalServer(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

std::uint16_t LocalServer::port() const { return m_impl->port; }

Result<std::unique_ptr<LocalServer>> LocalServer::start(ServerOptions options) {
    TESK_TRY_ASSIGN(std::string page,
                    fill_recovery_page(recovery_page_template(), options.app_name, build_support_address()));

    auto impl = std::make_unique<Impl>();
    impl->shared = std::make_shared<ServerShared>(
        ServedFolder::resolve(options.webroot), std::move(page), std::move(options.save_file),
        options.upload_folder.empty() ? std::filesystem::temp_directory_path() : options.upload_folder, options.limits);

    for (std::uint32_t port = options.ports.first; port <= options.ports.last; ++port) {
        int guard = -1;
        if (hold_ipv6_loopback(static_cast<std::uint16_t>(port), guard) == Ipv6Guard::port_taken)
            continue;
        if (listen_on(*impl->acceptor, static_cast<std::uint16_t>(port))) {
            impl->port = static_cast<std::uint16_t>(port);
            impl->ipv6_guard = guard;
            break;
        }
        if (guard >= 0)
            ::close(guard);
    }
    if (impl->port == 0)
        return Error(ErrorKind::unavailable, "no available port in " + std::to_string(options.ports.first) + "-" +
                                                 std::to_string(options.ports.last));

    // The socket listens already; connections queue until the loop takes them, so there is
    // nothing to wait for here.
    impl->accept_next();
    try {
        for (auto& loop : impl->loops)
            loop->thread = std::thread([raw = loop.get()] { raw->run(); });
    } catch (const std::system_error&) {
        impl->stop();
        return Error(ErrorKind::unavailable, "failed to spawn thread");
    }
    impl->running = true;
    return std::unique_ptr<LocalServer>(new LocalServer(std::move(impl)));
}

LocalServer::~LocalServer() { stop(); }

void LocalServer::stop() {
    if (m_impl->running) {
        m_impl->stop();
        m_impl->running = false;
        asio::error_code ignored;
        m_impl->acceptor->close(ignored);
    }
    if (m_impl->ipv6_guard >= 0) {
        ::close(m_impl->ipv6_guard);
        m_impl->ipv6_guard = -1;
    }
}

std::uint16_t start_server(const std::filesystem::path& webroot, const std::string& app_name, SaveFileHook save_file) {
    auto started = LocalServer::start({webroot, app_name, k_app_ports, std::move(save_file)});
    if (!started)
        fatal(started.error().message());
    // The server runs until the process ends; nothing stops it.
    return started.value().release()->port();
}

}  // namespace tesk::server
