#include "server/local_server.h"

#include "tesk/testing/temp_dir.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace tesk::server {
namespace {

// Ranges of their own, so other tests on this machine, and these tests run side by side,
// do not meet each other's ports.
// Below the kernel's range of ports for outgoing connections (32768 up): a test beside others
// that connect would otherwise meet one of its ports taken by a passing connection.
constexpr PortRange test_ports(int slot) {
    const auto first = static_cast<std::uint16_t>(21800 + 10 * slot);
    return {first, static_cast<std::uint16_t>(first + 9)};
}

// A socket bound (and listening, unless told otherwise) on a loopback address.
class HeldPort {
public:
    HeldPort(int family, std::uint16_t port, bool listening = true) {
        m_fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int yes = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (family == AF_INET6)
            ::setsockopt(m_fd, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
        sockaddr_storage storage{};
        socklen_t length = 0;
        if (family == AF_INET) {
            auto* a = reinterpret_cast<sockaddr_in*>(&storage);
            a->sin_family = AF_INET;
            a->sin_port = htons(port);
            a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof(sockaddr_in);
        } else {
            auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
            a->sin6_family = AF_INET6;
            a->sin6_port = htons(port);
            a->sin6_addr = in6addr_loopback;
            length = sizeof(sockaddr_in6);
        }
        m_bound =
            ::bind(m_fd, reinterpret_cast<sockaddr*>(&storage), length) == 0 && (!listening || ::listen(m_fd, 4) == 0);
    }
    ~HeldPort() { ::close(m_fd); }
    bool bound() const { return m_bound; }

private:
    int m_fd = -1;
    bool m_bound = false;
};

bool can_connect_ipv6(std::uint16_t port) {
    const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(port);
    a.sin6_addr = in6addr_loopback;
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return connected;
}

class LocalServerTest : public ::testing::Test {
protected:
    std::unique_ptr<LocalServer> start(PortRange ports) {
        auto server = LocalServer::start({dir.path(), "Morvale Tesk", ports, {}});
        EXPECT_TRUE(server) << (server ? "" : server.error().message());
        return server ? std::move(server).value() : nullptr;
    }
    testing::TempDir dir;
};

void expect_isolation_headers(const httplib::Result& res) {
    ASSERT_TRUE(res);
    EXPECT_EQ(res->get_header_value("cross-origin-opener-policy"), "same-origin");
    EXPECT_EQ(res->get_header_value("cross-origin-embedder-policy"), "require-corp");
    EXPECT_EQ(res->get_header_value("cross-origin-resource-policy"), "same-origin");
    EXPECT_EQ(res->get_header_value("cache-control"), "no-cache");
    EXPECT_EQ(res->get_header_value_count("cache-control"), 1u);
}

TEST_F(LocalServerTest, EveryAnswerCarriesTheFourHeaders) {
    dir.write("app.js", "x");
    auto server = start(test_ports(0));
    ASSERT_TRUE(server);
    httplib::Client client("127.0.0.1", server->port());

    struct Case {
        const char* method;
        const char* path;
        int status;
        const char* type;
    };
    const Case cases[] = {
        {"GET", "/", 404, ""},  // no index.html in the folder
        {"GET", "/app.js", 200, "text/javascript"},
        {"HEAD", "/app.js", 200, "text/javascript"},
        {"GET", "/__morvale/harvel-display-bold.woff2", 200, "font/woff2"},
        {"GET", "/__morvale/checking-for-update.html", 200, "text/html; charset=utf-8"},
        {"GET", "/save-file", 405, ""},
        {"POST", "/", 405, ""},
        {"POST", "/save-file", 405, ""},  // no save handler in this server
        {"PUT", "/app.js", 405, ""},
        {"DELETE", "/app.js", 405, ""},
        {"GET", "/a/../../secret.txt", 403, ""},
        {"GET", "/index.html%00.js", 400, ""},
        {"GET", "/%ff%fe.js", 400, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path);
        httplib::Request request;
        request.method = c.method;
        request.path = c.path;
        if (std::string_view(c.method) != "GET" && std::string_view(c.method) != "HEAD")
            request.body = "{}";
        auto res = client.send(request);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        EXPECT_EQ(res->get_header_value("content-type"), c.type);
        expect_isolation_headers(res);
    }
}

TEST_F(LocalServerTest, AnswersUncompressedAndServesTheIndexForUnknownPaths) {
    dir.write("index.html", std::string(4096, 'i'));
    auto server = start(test_ports(1));
    ASSERT_TRUE(server);
    httplib::Client client("127.0.0.1", server->port());
    auto res = client.Get("/no/such/page", {{"Accept-Encoding", "gzip, deflate, br"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("content-type"), "text/html");
    EXPECT_FALSE(res->has_header("content-encoding"));
    EXPECT_EQ(res->body, std::string(4096, 'i'));
}

TEST_F(LocalServerTest, TakesTheFirstFreePortAndHoldsIpv6Loopback) {
    const PortRange ports = test_ports(2);
    HeldPort first(AF_INET, ports.first);
    HeldPort second(AF_INET, ports.first + 1);
    // A program on [::1] alone must also move us on: it would answer for localhost.
    HeldPort third_v6(AF_INET6, ports.first + 2);
    ASSERT_TRUE(first.bound() && second.bound());
    auto server = start(ports);
    ASSERT_TRUE(server);
    const std::uint16_t expected = ports.first + (third_v6.bound() ? 3 : 2);
    EXPECT_EQ(server->port(), expected);

    // [::1] on our port is held but refuses connections; nobody else can listen there.
    EXPECT_FALSE(can_connect_ipv6(server->port()));
    HeldPort intruder(AF_INET6, server->port());
    EXPECT_FALSE(intruder.bound());
}

TEST_F(LocalServerTest, FailsWhenEveryPortIsTaken) {
    const PortRange three{test_ports(3).first, static_cast<std::uint16_t>(test_ports(3).first + 2)};
    HeldPort a(AF_INET, three.first), b(AF_INET, three.first + 1), c(AF_INET, three.first + 2);
    HeldPort beyond_is_free_anyway(AF_INET, three.last + 1, false);
    auto server = LocalServer::start({dir.path(), "Morvale Tesk", three, {}});
    ASSERT_FALSE(server);
    EXPECT_EQ(server.error().message(), "no available port in 21830-21832");
}

TEST_F(LocalServerTest, RefusesAMarkupNameBeforeBindingAnything) {
    auto server = LocalServer::start({dir.path(), "Tesk & Co", test_ports(4), {}});
    ASSERT_FALSE(server);
    EXPECT_EQ(server.error().message(), "the app name \"Tesk & Co\" cannot go into the recovery page as plain text");
    HeldPort still_free(AF_INET, test_ports(4).first);
    EXPECT_TRUE(still_free.bound());
}

}  // namespace
}  // namespace tesk::server
