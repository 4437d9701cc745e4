#include "lib/save_file.h"

#include "tesk/testing/temp_dir.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <mutex>

namespace tesk::shell {
namespace {

std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SaveFileSender, OnlyThisServersHostAndThePageOrigin) {
    const struct {
        std::vector<std::string> hosts;
        std::vector<std::string> origins;
        bool own;
    } cases[] = {
        {{"localhost:8080"}, {}, true},
        {{"127.0.0.1:8080"}, {}, true},
        {{"LocalHost:8080"}, {"http://localhost:8080"}, true},
        {{"localhost:8081"}, {}, false},
        {{"localhost"}, {}, false},
        {{"attacker.example:8080"}, {"http://attacker.example:8080"}, false},  // a rebound name
        {{"localhost:8080"}, {"http://attacker.example"}, false},
        {{"localhost:8080"}, {"null"}, false},
        {{"localhost:8080"}, {"http://127.0.0.1:8080"}, false},
        {{}, {}, false},
        {{"localhost:8080", "attacker.example"}, {}, false},
        {{"localhost:8080"}, {"http://localhost:8080", "http://localhost:8080"}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_own_page_sender(c.hosts, c.origins, 8080), c.own)
            << (c.hosts.empty() ? "" : c.hosts[0]) << " " << (c.origins.empty() ? "" : c.origins[0]);
}

// The route on the real local server, with the dialog answered by the test.
class SaveFileRoute : public ::testing::Test {
protected:
    void SetUp() override {
        auto started = server::LocalServer::start(
            {dir.path(), "Test", {42300, 42399}, save_file_route([this](const std::string& name) {
                 std::lock_guard lock(mutex);
                 dialogs.push_back(name);
                 return Result<std::optional<std::filesystem::path>>(answer);
             })});
        ASSERT_TRUE(started) << started.error().message();
        server = std::move(started.value());
        origin = "http://localhost:" + std::to_string(server->port());
    }

    httplib::Result post(const std::string& body, const std::string& type = "application/json",
                         httplib::Headers headers = {}) {
        httplib::Client client("127.0.0.1", server->port());
        if (headers.find("Host") == headers.end())
            headers.emplace("Host", "localhost:" + std::to_string(server->port()));
        return client.Post("/save-file", headers, body, type.c_str());
    }
    int status(const std::string& body, const std::string& type = "application/json", httplib::Headers headers = {}) {
        httplib::Result result = post(body, type, std::move(headers));
        return result ? result->status : -1;
    }

    testing::TempDir dir;
    std::unique_ptr<server::LocalServer> server;
    std::string origin;
    std::mutex mutex;
    std::vector<std::string> dialogs;
    std::optional<std::filesystem::path> answer;
};

TEST_F(SaveFileRoute, RequestsThatNeverReachTheDialog) {
    const struct {
        std::string body;
        std::string type;
        int status;
    } cases[] = {
        {R"({"filename":"a.tesk","data":"YQ"})", "application/json", 400},    // padding left out
        {R"({"filename":"a.tesk","data":"YR=="})", "application/json", 400},  // spare bits set
        {R"({"filename":"a.tesk","data":"YQ== "})", "application/json", 400},
        {R"({"filename":"a.tesk","data":"Y Q=="})", "application/json", 400},
        {R"({"filename":"a.tesk","data":"YQ=="})", "text/plain", 415},
        {R"({"filename":"a.tesk",)", "application/json", 400},
        {R"({"data":"YQ=="})", "application/json", 422},
        {R"({"filename":"a","data":"YQ==","data":"YQ=="})", "application/json", 422},
        {R"(["a.tesk"])", "application/json", 422},
        {R"({"filename":1,"data":"YQ=="})", "application/json", 422},
    };
    for (const auto& c : cases)
        EXPECT_EQ(status(c.body, c.type), c.status) << c.body;
    const std::string valid = R"({"filename":"a.tesk","data":"YQ=="})";
    EXPECT_EQ(status(valid, "application/json", {{"Host", "attacker.example:" + std::to_string(server->port())}}), 403);
    EXPECT_EQ(status(valid, "application/json", {{"Origin", "http://attacker.example"}}), 403);
    EXPECT_TRUE(dialogs.empty());
    httplib::Result answered = post(valid, "text/plain");
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->body, "Expected request with `Content-Type: application/json`");
    EXPECT_EQ(answered->get_header_value("cross-origin-embedder-policy"), "require-corp");
}

// Sends only a request head and reads what comes back within a few seconds: the status
// line, or nothing.
std::string status_line_for_head(std::uint16_t port, const std::string& head) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string received;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, head.data(), head.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(head.size())) {
        pollfd ready{fd, POLLIN, 0};
        char buffer[512];
        ssize_t got = 0;
        while (received.find("\r\n") == std::string::npos && ::poll(&ready, 1, 10000) > 0 &&
               (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            received.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return received.substr(0, received.find("\r\n"));
}

TEST_F(SaveFileRoute, AForeignSenderIsRefusedBeforeItsBodyIsRead) {
    const std::string port = std::to_string(server->port());
    // Declared bodies the server would otherwise wait for, or refuse for their length.
    for (const char* length : {"1000000", "4000000000"}) {
        SCOPED_TRACE(length);
        EXPECT_EQ(status_line_for_head(server->port(), "POST /save-file HTTP/1.1\r\nHost: attacker.example:" + port +
                                                           "\r\nContent-Type: application/json\r\nContent-Length: " +
                                                           length + "\r\n\r\n"),
                  "HTTP/1.1 403 Forbidden");
    }
    EXPECT_EQ(status_line_for_head(server->port(), "POST /save-file HTTP/1.1\r\nHost: localhost:" + port +
                                                       "\r\nContent-Length: 4000000000\r\n\r\n"),
              "HTTP/1.1 413 Payload Too Large");  // the page itself, over the limit
    EXPECT_TRUE(dialogs.empty());
}

TEST_F(SaveFileRoute, CancelWriteAndReplace) {
    const std::string valid = R"({"filename":"chart.tesk","data":"a25pdA==","extra":true})";
    EXPECT_EQ(status(valid, "application/json", {{"Origin", origin}}), 200);  // cancelled
    EXPECT_EQ(dialogs, std::vector<std::string>{"chart.tesk"});

    answer = dir.path() / "out.tesk";
    dir.write("out.tesk", "an older and longer document");
    EXPECT_EQ(status(valid, "application/vnd.tesk+json; charset=utf-8"), 200);
    EXPECT_EQ(read(*answer), "knit");
    EXPECT_EQ(status(R"(["chart.tesk", ""])"), 200);
    EXPECT_EQ(read(*answer), "");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // no temporary file left

    answer = dir.path() / "missing/out.tesk";
    EXPECT_EQ(status(valid), 500);
}

}  // namespace
}  // namespace tesk::shell
