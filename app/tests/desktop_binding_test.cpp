// The command channel in a real webview under the test's display: the probe application's
// pages call every kind of command and print what they saw.
#include "support/child_process.h"

#include "tesk/testing/temp_dir.h"

#include <nlohmann/json.hpp>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace tesk::testing {
namespace {

using namespace std::chrono_literals;

// Generous: two cores may be starting several webviews at once.
constexpr auto k_page_timeout = 120s;

TEST(DesktopBinding, PagesCallCommandsAndReceiveEvents) {
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test scripts run under xvfb-run)";
    TempDir home;
    ChildProcess probe({TESK_BINDING_PROBE, TESK_BINDING_PROBE_WEBROOT}, desktop_test_environment(home.path()));

    ASSERT_TRUE(probe.wait_for_output("PROBE-FOREIGN-READY", k_page_timeout)) << probe.account();
    ASSERT_TRUE(probe.wait_for_output("PROBE-DONE", k_page_timeout)) << probe.account();
    ASSERT_TRUE(probe.wait_for_output("PROBE-FINAL main", k_page_timeout)) << probe.account();

    std::set<std::string> passed;
    std::istringstream lines(probe.output_text());
    for (std::string line; std::getline(lines, line);) {
        ASSERT_EQ(line.find("PROBE-CRASH"), std::string::npos) << line;
        const std::size_t at = line.find("PROBE {");
        if (at == std::string::npos)
            continue;
        const auto result = nlohmann::json::parse(line.substr(at + 6));
        EXPECT_TRUE(result["ok"].get<bool>()) << line;
        passed.insert(result["name"].get<std::string>());
    }
    for (const char* check : {"binding", "isolated", "json", "null", "bytes", "view", "empty-bytes", "headers",
                              "reject-text", "reject-json", "later", "forget", "not-granted", "not-found", "whoami",
                              "event", "unlisten", "frame-has-no-binding", "foreign-refused"})
        EXPECT_TRUE(passed.count(check)) << "no result for " << check;

    // The navigation handler sees sub-frames too.
    EXPECT_TRUE(probe.wait_for_stderr("probe: refused http://localhost:", 30s)) << probe.stderr_text();

    // The page outside the permission tables never receives events.
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(probe.output_text().find("PROBE-FINAL foreign"), std::string::npos);

    probe.send_signal(SIGTERM);
    EXPECT_EQ(probe.wait_exit(60s), 0);
    EXPECT_TRUE(probe.wait_for_stdout("probe: exit event", 5s));
}

// A server on a port of its own that holds every request unanswered until `answering` is set,
// then answers each with a page that says it loaded.
class StallingServer {
public:
    StallingServer() {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(m_listener, 16) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("the stalling server cannot listen");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~StallingServer() {
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
        for (const int client : m_held)
            ::close(client);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }
    std::atomic<bool> answering{false};
    std::atomic<int> held{0};

private:
    void serve() {
        for (;;) {
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                return;
            char request[4096];
            (void)::recv(client, request, sizeof request, 0);
            if (!answering) {
                m_held.push_back(client);
                ++held;
                continue;
            }
            const std::string page = "<!doctype html><script>console.log('PROBE-LOADED')</script>";
            const std::string answer =
                "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(page.size()) +
                "\r\nConnection: close\r\n\r\n" + page;
            (void)::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::close(client);
        }
    }
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::vector<int> m_held;
    std::thread m_thread;
};

// A first load that never starts its page (here: its server never answers) is stopped and made
// again after its wait, with a line saying so, and the page then loads.
TEST(DesktopBinding, AFirstLoadThatNeverStartsIsMadeAgain) {
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test scripts run under xvfb-run)";
    TempDir home;
    StallingServer server;
    ChildProcess probe({TESK_BINDING_PROBE, "--open", server.url()}, desktop_test_environment(home.path()));

    const std::string again = "had not started 10 s after its load of " + server.url() + "; loading it again.";
    ASSERT_TRUE(probe.wait_for_stderr(again, k_page_timeout)) << probe.account();
    EXPECT_GE(server.held.load(), 1) << "the first load never reached the server";
    server.answering = true;
    // The second try waits twice as long before a third; the page comes well within it.
    ASSERT_TRUE(probe.wait_for_output("PROBE-LOADED", k_page_timeout)) << probe.account();
    EXPECT_EQ(probe.stderr_text().find("has still not started"), std::string::npos) << probe.stderr_text();

    probe.send_signal(SIGTERM);
    EXPECT_EQ(probe.wait_exit(60s), 0) << probe.account();
}

}  // namespace
}  // namespace tesk::testing
