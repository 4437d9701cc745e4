// The local server against clients that misbehave on purpose: slow, idle, oversized or
// odd requests. Everything runs on loopback; times are printed, never asserted, and every
// wait is bounded so a server that hangs fails the test instead of stalling it.
#include "server/local_server.h"

#include "tesk/testing/temp_dir.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <thread>
#include <vector>

namespace tesk::server {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Ten ports per slot, so slot 3 is 42430 to 42439. Each server started here has a slot of its own,
// which keeps tests run side by side from competing for a port. Slots 0 to 17 are taken.
constexpr PortRange hostile_test_ports(int slot) {
    const auto first = static_cast<std::uint16_t>(42400 + 10 * slot);
    return {first, static_cast<std::uint16_t>(first + 9)};
}

// The process's peak resident memory, from /proc.
std::uint64_t peak_memory_kib() {
    // The peak never falls during the process's life, so tests compare a value from before with
    // one from after.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoull(line.substr(6));
    // Reached only if the line is not there.
    return 0;
}

// A plain TCP client that writes bytes as told and reads answers by their length.
class RawClient {
public:
    // Connects at once and remembers whether that worked instead of failing, because some tests
    // expect to be turned away. The Host line is prepared here for send() to insert.
    explicit RawClient(std::uint16_t port) : m_host_line("Host: 127.0.0.1:" + std::to_string(port) + "\r\n") {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    // Closing here is also how a test hangs up: a client that goes out of scope ends its
    // connection.
    ~RawClient() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Moving lets clients live in a growing vector. The old object's descriptor becomes -1 so that
    // the connection is closed once, by the new owner. The input buffer starts empty in the new
    // object, so move a client before it reads answers.
    RawClient(RawClient&& other) noexcept
        : m_fd(other.m_fd), m_connected(other.m_connected), m_host_line(std::move(other.m_host_line)) {
        other.m_fd = -1;
    }

    bool connected() const { return m_connected; }
    int fd() const { return m_fd; }

    // Every request line sent is followed by the server's Host, as a browser's would be.
    bool send(std::string_view bytes) {
        std::string named;
        for (std::size_t at = 0;;) {
            // Inserts the Host line right behind each request line, so "GET / HTTP/1.1" is
            // followed by Host and then by the caller's own fields. Several requests in one text
            // each get theirs. Text without a request line, such as a further field or a piece of
            // a body, goes out unchanged.
            const std::size_t line_end = bytes.find(" HTTP/1.1\r\n", at);
            if (line_end == std::string_view::npos) {
                named.append(bytes.substr(at));
                break;
            }
            // " HTTP/1.1" and its line end are 11 characters, which puts the next byte at the
            // start of the first field.
            const std::size_t next = line_end + 11;
            named.append(bytes.substr(at, next - at)).append(m_host_line);
            at = next;
        }
        return send_exact(named);
    }
    // Sends the bytes as they are, for tests that write the Host themselves or leave it out.
    // Returns false once the connection is gone, which some tests count on to stop a sending
    // thread.
    bool send_exact(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t done = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (done <= 0)
                return false;
            bytes.remove_prefix(static_cast<std::size_t>(done));
        }
        return true;
    }

    struct Answer {
        int status = 0;
        std::string head;  // lower-cased field names
        std::string body;
        // The line end is part of the search, so a field must match up to its end:
        // "content-length: 6" does not match a length of 64, and "allow: " matches only a field
        // with no value.
        bool has(std::string_view line) const { return head.find(std::string(line) + "\r\n") != std::string::npos; }
    };

    // Reads one answer (head and content-length body), or nothing within the time limit.
    std::optional<Answer> read_answer(std::chrono::milliseconds limit = 10s, bool head_only = false) {
        // One deadline covers head and body together, so a server that trickles its answer cannot
        // stretch the wait.
        const auto deadline = Clock::now() + limit;
        std::size_t head_end;
        // Looks in the buffer before reading more, since an earlier read may have brought in this
        // answer too.
        while ((head_end = m_in.find("\r\n\r\n")) == std::string::npos)
            if (!fill(deadline))
                return std::nullopt;
        Answer answer;
        // Keeps the line end of the last field, so has() can match that field as well. The erase
        // below drops the blank line too.
        answer.head = m_in.substr(0, head_end + 2);
        m_in.erase(0, head_end + 4);
        // The status starts behind "HTTP/1.1 ", which is nine characters.
        answer.status = std::stoi(answer.head.substr(9, 3));
        const std::size_t at = answer.head.find("content-length: ");
        // An answer to HEAD states the length of a body that does not follow. Waiting for it would
        // swallow the next answer or run into the deadline, so the caller says when to expect
        // none. An interim 100 has no length field and is read as a head alone.
        const std::size_t length = head_only || at == std::string::npos ? 0 : std::stoull(answer.head.substr(at + 16));
        while (m_in.size() < length)
            if (!fill(deadline))
                return std::nullopt;
        answer.body = m_in.substr(0, length);
        // What follows the body stays in the buffer as the start of the next pipelined answer.
        m_in.erase(0, length);
        return answer;
    }

    // True when the server closes the connection within the time limit.
    bool closed_within(std::chrono::milliseconds limit) {
        // Waits in steps of 50 ms and throws away data still arriving. Both an orderly end and a
        // reset count as closed.
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) {
                char buffer[4096];
                const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
                if (got <= 0)
                    return true;
            }
        }
        return false;
    }

private:
    // Adds one read's worth to the buffer. Timeout, close and error all return false, so
    // read_answer reports them alike as no answer.
    bool fill(Clock::time_point deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{m_fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0)
            return false;
        char buffer[65536];
        const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            return false;
        m_in.append(buffer, static_cast<std::size_t>(got));
        return true;
    }

    int m_fd = -1;
    bool m_connected = false;
    std::string m_host_line;
    // Bytes received but not yet handed out as an answer.
    std::string m_in;
};

// Checked on refusals as well as on files, since these headers belong on both.
void expect_four_headers(const RawClient::Answer& answer) {
    EXPECT_TRUE(answer.has("cross-origin-opener-policy: same-origin")) << answer.head;
    EXPECT_TRUE(answer.has("cross-origin-embedder-policy: require-corp"));
    EXPECT_TRUE(answer.has("cross-origin-resource-policy: same-origin"));
    EXPECT_TRUE(answer.has("cache-control: no-cache"));
}

class HostileClientsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The served folder is a level below the temporary one, so a test can place files that
        // exist yet lie outside what is served.
        dir.write("webroot/index.html", "<p>index</p>");
        dir.write("webroot/app.js", "app();");
        // Hundreds of client sockets live in this process next to the server's own.
        rlimit files{};
        ::getrlimit(RLIMIT_NOFILE, &files);
        // A process may raise its soft limit up to the hard one without privileges. Both ends of
        // each connection live in this process, so 500 clients take about 1000 descriptors.
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    // Reports a failed start and returns null instead of ending the test, because a fatal
    // assertion cannot be used in a function that returns a value. Callers therefore assert the
    // pointer themselves.
    std::unique_ptr<LocalServer> start(int slot, ServerLimits limits = {}, SaveFileHook save = {}) {
        ServerOptions options{dir.path() / "webroot", "Morvale Tesk", hostile_test_ports(slot),
                              std::move(save),        limits,         dir.path()};
        auto server = LocalServer::start(std::move(options));
        EXPECT_TRUE(server) << (server ? "" : server.error().message());
        return server ? std::move(server).value() : nullptr;
    }
    testing::TempDir dir;
};

// Two kinds of company for one ordinary request: 500 connections that never send a byte, and 16
// whose heads never end.
TEST_F(HostileClientsTest, IdleAndSlowClientsDoNotHoldUpAFreshRequest) {
    auto server = start(0);
    ASSERT_TRUE(server);
    std::vector<RawClient> idle;
    for (int i = 0; i < 500; ++i)
        idle.emplace_back(server->port());
    std::vector<RawClient> slow;
    for (int i = 0; i < 16; ++i) {
        slow.emplace_back(server->port());
        // The blank line that ends a head is held back, so the server has to keep waiting for
        // more.
        slow.back().send("GET / HTTP/1.1\r\n");
    }
    std::atomic<bool> stop{false};
    // Adds one field to each slow head about every two seconds. The pause is cut into 100 ms steps
    // so that the thread notices the stop flag soon.
    std::thread trickle([&] {
        for (int line = 0; !stop; ++line) {
            for (RawClient& client : slow)
                client.send("X-Slow-" + std::to_string(line) + ": 1\r\n");
            for (int i = 0; i < 20 && !stop; ++i)
                std::this_thread::sleep_for(100ms);
        }
    });
    // Gives the server time to take in the crowd before the clock starts.
    std::this_thread::sleep_for(300ms);

    const auto began = Clock::now();
    RawClient fresh(server->port());
    ASSERT_TRUE(fresh.connected());
    ASSERT_TRUE(fresh.send("GET /app.js HTTP/1.1\r\n\r\n"));
    const auto answer = fresh.read_answer(10s);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - began);
    // The thread is stopped and joined before the answer is judged: a failed ASSERT returns from
    // the test, and destroying a thread that was not joined ends the process.
    stop = true;
    trickle.join();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, "app();");
    std::printf("fresh request with 500 idle and 16 slow clients connected: %.3f ms\n", took.count() / 1000.0);
}

// Both limits are cut to 600 ms so the test is short, while the five seconds allowed for each
// close leave room for a busy machine.
TEST_F(HostileClientsTest, SlowHeadsAndIdleConnectionsAreClosedAtTheirLimits) {
    ServerLimits limits;
    limits.head_deadline = 600ms;
    limits.idle_limit = 600ms;
    auto server = start(1, limits);
    ASSERT_TRUE(server);

    RawClient idle(server->port());
    RawClient slow(server->port());
    slow.send("GET / HTTP/1.1\r\n");
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
        while (!stop) {
            // A field every 100 ms never lets the connection fall silent for 600 ms. A timer
            // restarted by each byte would not fire, so the close must come from the deadline for
            // the whole head.
            slow.send("X: 1\r\n");
            std::this_thread::sleep_for(100ms);
        }
    });
    // Bytes keep arriving, yet the head as a whole is late.
    EXPECT_TRUE(slow.closed_within(5s));
    stop = true;
    trickle.join();
    // This one never sent a byte, and is cut off as well.
    EXPECT_TRUE(idle.closed_within(5s));

    // A kept-alive connection is idle after its answer, and closed in time.
    RawClient kept(server->port());
    kept.send("GET /app.js HTTP/1.1\r\n\r\n");
    // The answer must come first: only then does the connection count as kept alive and idle, not
    // as a slow head.
    ASSERT_TRUE(kept.read_answer());
    EXPECT_TRUE(kept.closed_within(5s));
}

// Eight idle clients fill a table of eight, and a ninth must still be served.
TEST_F(HostileClientsTest, AFullTableMakesRoomByClosingTheLongestWaiting) {
    ServerLimits limits;
    limits.max_connections = 8;
    auto server = start(2, limits);
    ASSERT_TRUE(server);
    std::vector<RawClient> idle;
    for (int i = 0; i < 8; ++i)
        idle.emplace_back(server->port());
    // Lets the server take in the eight first, so that the table is full and the front client is
    // the one that has waited longest.
    std::this_thread::sleep_for(100ms);
    RawClient fresh(server->port());
    fresh.send("GET /app.js HTTP/1.1\r\n\r\n");
    const auto answer = fresh.read_answer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    // Shows who made room: the oldest connection, and not just some connection.
    EXPECT_TRUE(idle.front().closed_within(2s));
}

TEST_F(HostileClientsTest, AnswersOneRangeAtMost) {
    // 200 KiB, or 204800 bytes, of the repeating alphabet, so a range cut at a slightly wrong
    // offset gives different text and not only a different length.
    std::string file(200 * 1024, '\0');
    for (std::size_t i = 0; i < file.size(); ++i)
        file[i] = static_cast<char>('a' + i % 26);
    dir.write("webroot/big.bin", file);
    auto server = start(3);
    ASSERT_TRUE(server);

    // 2701 ranges, each asking for the whole file, in a header value of 8 + 2700 * 3 = 8108
    // characters, which still fits in a request head. Answered range by range this would be over
    // 500 MiB.
    std::string many = "bytes=0-";
    for (int i = 0; i < 2700; ++i)
        many += ",0-";
    struct Case {
        std::string range;
        int status;
        std::string content_range;
        std::string body;
    };
    // A single range gives 206. The last 70000 bytes start at 204800 - 70000 = 134800. More than
    // one range, few or many, gives the whole file with 200. A range starting at 204800 lies just
    // past the last byte, 204799, and gives 416.
    const Case cases[] = {
        {"bytes=0-99", 206, "content-range: bytes 0-99/204800", file.substr(0, 100)},
        {"bytes=-70000", 206, "content-range: bytes 134800-204799/204800", file.substr(134800)},
        {many, 200, "", file},
        {"bytes=0-1,10-20", 200, "", file},
        {"bytes=204800-", 416, "content-range: bytes */204800", ""},
    };
    const std::uint64_t peak_before = peak_memory_kib();
    // One connection for all rows, so a surplus or missing body byte would also spoil the answer
    // after it.
    RawClient client(server->port());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range.substr(0, 30));
        ASSERT_TRUE(client.send("GET /big.bin HTTP/1.1\r\nRange: " + c.range + "\r\n\r\n"));
        const auto answer = client.read_answer();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
        if (!c.content_range.empty()) {
            EXPECT_TRUE(answer->has(c.content_range)) << answer->head;
        }
        EXPECT_EQ(answer->body.size(), c.body.size());
        // Compared inside EXPECT_TRUE so that a failure does not print 200 KiB of text.
        EXPECT_TRUE(answer->body == c.body);
        expect_four_headers(*answer);
    }
    const std::uint64_t peak_after = peak_memory_kib();
    std::printf("peak memory before and after the range requests: %llu KiB, %llu KiB\n",
                static_cast<unsigned long long>(peak_before), static_cast<unsigned long long>(peak_after));
    // 32 MiB leaves room for the file and the client's own copies, but not for a body made of
    // thousands of ranges.
    EXPECT_LT(peak_after - peak_before, 32u * 1024);
}

// The body is far larger than the memory bound, so a server that gathered it before answering
// would show in the peak.
TEST_F(HostileClientsTest, BodiesAreRefusedUnreadOutsideTheSaveRoute) {
    auto server = start(4);
    ASSERT_TRUE(server);
    constexpr std::uint64_t body_size = 300ull * 1024 * 1024;
    const std::uint64_t peak_before = peak_memory_kib();
    RawClient client(server->port());
    ASSERT_TRUE(client.send("POST /x HTTP/1.1\r\nContent-Length: " + std::to_string(body_size) + "\r\n\r\n"));
    // Sends from a second thread while this one reads. On a single thread, a send blocked by a
    // server that has stopped reading would keep the answer from being read.
    std::thread sender([&] {
        const std::string block(1024 * 1024, 'b');
        for (std::uint64_t sent = 0; sent < body_size; sent += block.size())
            if (!client.send(block))
                break;  // the server stopped reading: that is the point
    });
    const auto answer = client.read_answer(20s);
    // Ends either with the whole body sent or with the first failed send, which comes once the
    // server has closed the connection.
    sender.join();
    const std::uint64_t peak_after = peak_memory_kib();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 405);
    // With the body unread, its bytes could not be told apart from a next request, so the
    // connection cannot be used again.
    EXPECT_TRUE(answer->has("connection: close"));
    expect_four_headers(*answer);
    std::printf("peak memory before and after a 300 MB body to /x: %llu KiB, %llu KiB\n",
                static_cast<unsigned long long>(peak_before), static_cast<unsigned long long>(peak_after));
    EXPECT_LT(peak_after - peak_before, 32u * 1024);
}

TEST_F(HostileClientsTest, SaveBodiesStreamToATemporaryFileWithinTheirLimit) {
    // A promise takes one value, so the handler may run only once here. The refused upload must
    // never reach it.
    std::promise<std::pair<Upload, std::string>> received;
    ServerLimits limits;
    limits.save_file_body = 4 * 1024 * 1024;
    const auto handle = [&](Upload upload, std::function<void(HookAnswer)> reply) {
        // Reads the body file before replying, because the file is gone once the answer is out.
        std::ifstream in(upload.body_file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        received.set_value({upload, bytes});
        // Replies may come from any thread, later.
        std::thread([reply] { reply({200, {}, {}}); }).detach();
    };
    // The hook's first member is left empty; a save is handled without it.
    auto server = start(5, limits, {{}, handle});
    ASSERT_TRUE(server);

    // Over the limit by its declared length: answered before any of the body is sent.
    RawClient big(server->port());
    big.send("POST /save-file HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: " +
             std::to_string(limits.save_file_body + 1) + "\r\n\r\n");
    // The limit is 4194304 bytes and one more is declared. The client sends no body, so an answer
    // within five seconds shows that the head alone decided it.
    const auto refused = big.read_answer(5s);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 413);
    EXPECT_EQ(refused->body, "Failed to buffer the request body: length limit exceeded");
    expect_four_headers(*refused);

    // The extra seven bytes keep the size off any round block, so a lost last piece would show.
    const std::string body(3 * 1024 * 1024 + 7, 'x');
    RawClient client(server->port());
    client.send(
        "POST /save-file HTTP/1.1\r\nContent-Type: application/json\r\nExpect: 100-continue\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n");
    // With Expect, the client holds its body back until the server says 100, which is read here
    // like any other answer. The final one follows on the same connection.
    const auto go_on = client.read_answer(5s);
    ASSERT_TRUE(go_on);
    EXPECT_EQ(go_on->status, 100);
    client.send(body);
    const auto answer = client.read_answer(10s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    expect_four_headers(*answer);
    // Does not block for long: the handler sets the value before it replies, and the reply has
    // already arrived.
    auto [upload, bytes] = received.get_future().get();
    EXPECT_EQ(upload.content_type, "application/json");
    EXPECT_EQ(upload.size, body.size());
    EXPECT_TRUE(bytes == body);
    EXPECT_FALSE(std::filesystem::exists(upload.body_file));  // removed with the answer
}

// Covers unknown methods, targets that are not paths ("localhost:80" and "*"), and "get" in lower
// case, since method names are case-sensitive.
TEST_F(HostileClientsTest, EveryMethodButGetAndHeadIs405) {
    auto server = start(6);
    ASSERT_TRUE(server);
    const char* requests[] = {
        "TRACE / HTTP/1.1\r\n\r\n",
        "CONNECT localhost:80 HTTP/1.1\r\n\r\n",
        "PROPFIND /app.js HTTP/1.1\r\nDepth: 1\r\n\r\n",
        "get / HTTP/1.1\r\n\r\n",
        "POST /x HTTP/1.1\r\n\r\n",
        "OPTIONS * HTTP/1.1\r\n\r\n",
        "DELETE /app.js HTTP/1.1\r\n\r\n",
    };
    for (const char* request : requests) {
        SCOPED_TRACE(request);
        // A new connection per request, so the outcome does not depend on whether a refusal leaves
        // the old one open.
        RawClient client(server->port());
        client.send(request);
        const auto answer = client.read_answer(5s);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 405);
        // The list must match to the end of the line, so a further method in it would fail the
        // check.
        EXPECT_TRUE(answer->has("allow: GET, HEAD"));
        EXPECT_TRUE(answer->body.empty());
        expect_four_headers(*answer);
    }
}

// /save-file takes POST only, and nothing where the embedding application offers no save.
TEST_F(HostileClientsTest, TheSaveRoutesAllowHeaderNamesWhatItTakes) {
    // The client lives only as long as the call, so its connection is closed before the next
    // request.
    const auto answer_to = [](std::uint16_t port, const char* request) {
        RawClient client(port);
        client.send(request);
        return client.read_answer(5s);
    };
    {
        // No hook is given here, so even a well-formed POST has nothing to take it. GET must not
        // fall back to the index page on this path either.
        auto plain = start(14);
        ASSERT_TRUE(plain);
        for (const char* request :
             {"POST /save-file HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}", "GET /save-file HTTP/1.1\r\n\r\n"}) {
            const auto answer = answer_to(plain->port(), request);
            ASSERT_TRUE(answer) << request;
            EXPECT_EQ(answer->status, 405);
            // Matches only an Allow field with an empty value, which says that the path takes no
            // method at all.
            EXPECT_TRUE(answer->has("allow: ")) << answer->head;
        }
    }
    // This hook replies from inside its own call, while the streaming test replies later from
    // another thread; the server has to accept both.
    SaveFileHook save{nullptr, [](Upload, std::function<void(HookAnswer)> reply) { reply({200, {}, {}}); }};
    auto saving = start(15, {}, std::move(save));
    ASSERT_TRUE(saving);
    for (const char* request :
         {"GET /save-file HTTP/1.1\r\n\r\n", "HEAD /save-file HTTP/1.1\r\n\r\n", "PUT /save-file HTTP/1.1\r\n\r\n"}) {
        const auto answer = answer_to(saving->port(), request);
        ASSERT_TRUE(answer) << request;
        EXPECT_EQ(answer->status, 405);
        EXPECT_TRUE(answer->has("allow: POST")) << answer->head;
        expect_four_headers(*answer);
    }
}

// A page of another site whose name was pointed at 127.0.0.1 still sends that name: only the
// names the server is reached by, with its port, are served.
TEST_F(HostileClientsTest, OnlyTheServersOwnHostIsServed) {
    auto server = start(16);
    ASSERT_TRUE(server);
    const std::string port = std::to_string(server->port());
    // A single Host that is not the server's gets 421; none at all, or more than one, gets 400,
    // even when the two are identical. The port is required, the IPv6 address needs its brackets,
    // and "localhost." with a final dot does not count as localhost.
    const struct {
        std::string fields;
        int status;
    } cases[] = {
        {"Host: localhost:" + port + "\r\n", 200},
        {"Host: 127.0.0.1:" + port + "\r\n", 200},
        {"Host: [::1]:" + port + "\r\n", 200},
        {"Host: LocalHost:" + port + "\r\n", 200},
        {"Host: localhost\r\n", 421},
        {"Host: 127.0.0.1\r\n", 421},
        {"Host: localhost:1\r\n", 421},
        {"Host: evil.example:" + port + "\r\n", 421},
        {"Host: evil.example\r\n", 421},
        {"Host: localhost.:" + port + "\r\n", 421},
        {"Host: ::1:" + port + "\r\n", 421},
        {"Host: \r\n", 421},
        {"", 400},
        {"Host: localhost:" + port + "\r\nHost: evil.example\r\n", 400},
        {"Host: localhost:" + port + "\r\nHost: localhost:" + port + "\r\n", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields);
        RawClient client(server->port());
        // Sent exactly as written: send() would add the server's own Host and turn each row into a
        // request with one Host too many.
        client.send_exact("GET /app.js HTTP/1.1\r\n" + c.fields + "\r\n");
        const auto answer = client.read_answer(5s);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
        if (c.status != 200) {
            EXPECT_TRUE(answer->body.empty());
            expect_four_headers(*answer);
            // A refused connection is closed, so it cannot go on to try another name.
            EXPECT_TRUE(client.closed_within(5s));
        }
    }
    // The recovery page and a save are refused alike.
    RawClient page(server->port());
    // The refusal has to come before this path is looked at, or the page would answer to a foreign
    // name.
    page.send_exact("GET /__morvale/checking-for-update.html HTTP/1.1\r\nHost: evil.example:" + port + "\r\n\r\n");
    const auto refused = page.read_answer(5s);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 421);
}

// The server's sockets stay out of the programs the application starts (the webview's
// processes): the listening one and each accepted one are close-on-exec.
TEST_F(HostileClientsTest, TheServersSocketsAreCloseOnExec) {
    auto server = start(17);
    ASSERT_TRUE(server);
    RawClient client(server->port());
    ASSERT_TRUE(client.send("GET /app.js HTTP/1.1\r\n\r\n"));
    // Once an answer has arrived the connection has surely been accepted, so its descriptor exists
    // when the table is read.
    ASSERT_TRUE(client.read_answer());
    int listening = 0;
    int accepted = 0;
    // Each entry's name is the number of an open descriptor of this process.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        sockaddr_in local{};
        socklen_t length = sizeof local;
        // Files and pipes fail getsockname and are skipped. The listening socket and the accepted
        // one both have the server's port as their local port. The test's own client has it only
        // as its peer, with another port on its side, so it is not counted.
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_family != AF_INET ||
            ntohs(local.sin_port) != server->port())
            continue;
        // SO_ACCEPTCONN is 1 on a listening socket and 0 on an accepted one.
        int listens = 0;
        socklen_t size = sizeof listens;
        ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listens, &size);
        (listens ? listening : accepted) += 1;
        EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC) << "descriptor " << fd << (listens ? " (listening)" : "");
    }
    // Exact counts, because a loop that matched nothing would pass without checking a single flag.
    EXPECT_EQ(listening, 1);
    EXPECT_EQ(accepted, 1);
}

TEST_F(HostileClientsTest, PipelinedRequestsAreAnsweredInOrder) {
    auto server = start(7);
    ASSERT_TRUE(server);
    RawClient client(server->port());
    // Four requests in one write, so the later ones wait in the server's buffer while the first is
    // answered.
    client.send(
        "GET /app.js HTTP/1.1\r\n\r\nHEAD /app.js HTTP/1.1\r\n\r\nGET /missing HTTP/1.1\r\n\r\n"
        "GET /../x HTTP/1.1\r\nConnection: close\r\n\r\n");
    const auto first = client.read_answer();
    // Says that no body follows. The head states a length of 6, and without the flag the reader
    // would take six bytes of the third answer as a body.
    const auto second = client.read_answer(10s, true);
    const auto third = client.read_answer();
    const auto fourth = client.read_answer();
    ASSERT_TRUE(first && second && third && fourth);
    EXPECT_EQ(first->body, "app();");
    EXPECT_EQ(second->status, 200);
    // "app();" is six bytes: HEAD states the length that GET would send.
    EXPECT_TRUE(second->has("content-length: 6"));
    EXPECT_EQ(third->body, "<p>index</p>");
    EXPECT_EQ(fourth->status, 403);
    // The last request asked for the close; the three before it left the connection open.
    EXPECT_TRUE(client.closed_within(2s));
}

TEST_F(HostileClientsTest, ALinkOutOfTheFolderIs403) {
    dir.write("outside/passwd", "secret");
    // Leads to a folder next to the served one, with a real file in it, so a followed link would
    // return its text.
    std::filesystem::create_directory_symlink(dir.path() / "outside", dir.path() / "webroot/etc-link");
    std::filesystem::create_symlink(dir.path() / "webroot/app.js", dir.path() / "webroot/alias.js");
    auto server = start(8);
    ASSERT_TRUE(server);
    RawClient client(server->port());
    // Both on one connection: a refused path must not stop the request behind it from being
    // answered.
    client.send("GET /etc-link/passwd HTTP/1.1\r\n\r\nGET /alias.js HTTP/1.1\r\n\r\n");
    const auto escaped = client.read_answer();
    const auto inside = client.read_answer();
    ASSERT_TRUE(escaped && inside);
    EXPECT_EQ(escaped->status, 403);
    EXPECT_TRUE(escaped->body.empty());
    EXPECT_EQ(inside->body, "app();");  // a link that stays inside is served
}

// Tries a fresh GET now and then until one is answered, within a bounded time; returns how
// many tries were refused before it.
std::optional<int> tries_until_answered(std::uint16_t port, std::chrono::milliseconds within) {
    const auto deadline = Clock::now() + within;
    for (int refused = 0; Clock::now() < deadline; ++refused) {
        // A new connection for each try. One that cannot connect, gets no answer within 500 ms or
        // gets a different answer counts as refused.
        RawClient fresh(port);
        if (fresh.connected() && fresh.send("GET /app.js HTTP/1.1\r\n\r\n")) {
            const auto answer = fresh.read_answer(500ms);
            if (answer && answer->status == 200 && answer->body == "app();")
                return refused;
        }
        std::this_thread::sleep_for(20ms);
    }
    // Out of time. This differs from a result of 0, which means that the first try was answered.
    return std::nullopt;
}

TEST_F(HostileClientsTest, TheHeadLimitHoldsHoweverTheBytesArrive) {
    auto server = start(9);
    ASSERT_TRUE(server);
    // Builds a complete request of nearly the size asked for. Each padding field holds up to 1000
    // letters, and the 20 bytes held back leave room for its name and line ends. The text ends up
    // 9 to 18 bytes short, and send() then adds the Host line.
    const auto head_of = [](std::size_t bytes) {
        std::string head = "GET /app.js HTTP/1.1\r\n";
        while (head.size() + 20 < bytes)
            head += "X-Pad: " + std::string(std::min<std::size_t>(1000, bytes - head.size() - 20), 'p') + "\r\n";
        return head + "\r\n";
    };
    // The limit lies between 15 and 17 KiB. The two rows of 32 KiB differ only in how they are
    // sent and must end alike, so the limit applies to the total and not to a single read.
    const struct {
        std::size_t bytes;
        std::size_t piece;  // 0: in one send
        int status;
    } cases[] = {
        {15 * 1024, 0, 200},
        {17 * 1024, 0, 431},
        {32 * 1024, 0, 431},
        {32 * 1024, 1024, 431},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bytes) + " in pieces of " + std::to_string(c.piece));
        const std::string head = head_of(c.bytes);
        RawClient client(server->port());
        if (c.piece == 0)
            client.send(head);
        else
            for (std::size_t at = 0; at < head.size(); at += c.piece)
                client.send(std::string_view(head).substr(at, c.piece));
        const auto answer = client.read_answer(5s);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
    }
    // Zero refused tries: the oversized heads have left nothing behind that delays the next
    // client.
    EXPECT_EQ(tries_until_answered(server->port(), 5s), 0);
}

// Clients that ask for a large file and never read it fill the table; once their answers
// have stalled for a moment, fresh requests take their places.
TEST_F(HostileClientsTest, AnswersNobodyReadsMakeRoomForFreshRequests) {
    // More than the socket buffers are expected to hold, so the server cannot finish sending to a
    // client that does not read.
    dir.write("webroot/big.bin", std::string(10 * 1024 * 1024, 'b'));
    ServerLimits limits;
    limits.max_connections = 32;
    limits.evictable_stall = 300ms;
    auto server = start(10, limits);
    ASSERT_TRUE(server);
    std::vector<RawClient> stuck;
    // 48 clients for a table of 32, so it is full of stalled answers before the first fresh
    // request.
    for (int i = 0; i < 48; ++i) {
        stuck.emplace_back(server->port());
        stuck.back().send("GET /big.bin HTTP/1.1\r\n\r\n");
    }
    int answered = 0;
    // Each fresh request may retry for up to five seconds, since room appears only after answers
    // have stalled for 300 ms.
    for (int i = 0; i < 10; ++i)
        answered += tries_until_answered(server->port(), 5s).has_value();
    std::printf("fresh requests answered beside 48 clients that never read: %d of 10\n", answered);
    EXPECT_EQ(answered, 10);
}

// Clients that reset the connection while a large file is going out (a page reloaded or
// closed mid-load): each is one closed connection, and the server answers the next request.
// Many of them, from another process as a browser is, so that some resets land between two
// sends of the file's body.
TEST_F(HostileClientsTest, ClientsHangingUpMidFileLeaveTheServerAnswering) {
    dir.write("webroot/big.bin", std::string(16 * 1024 * 1024, 'b'));
    // Carries the port to the child, which is forked before the server has one.
    int port_pipe[2];
    ASSERT_EQ(::pipe(port_pipe), 0);
    // Forked before the server starts, so the child holds neither its threads nor its sockets.
    const pid_t clients = ::fork();
    ASSERT_GE(clients, 0);
    if (clients == 0) {
        std::uint16_t port = 0;
        // Each failure in the child has its own exit code: 2 for no port, 3 for a failed send, 4
        // for no bytes of the answer.
        if (::read(port_pipe[0], &port, sizeof port) != sizeof port)
            ::_exit(2);
        for (int i = 0; i < 200; ++i) {
            RawClient client(port);
            if (!client.send("GET /big.bin HTTP/1.1\r\n\r\n"))
                ::_exit(3);
            char first[1024];
            pollfd p{client.fd(), POLLIN, 0};
            // Waits for the first bytes so that the hang-up falls in the middle of the file and
            // not before it.
            if (::poll(&p, 1, 10000) <= 0 || ::recv(client.fd(), first, sizeof first, 0) <= 0)
                ::_exit(4);
            // Lingering with a time of zero makes close send a reset and drop unsent data. The
            // close itself happens in the client's destructor at the end of each round.
            const linger reset{1, 0};
            ::setsockopt(client.fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        }
        ::_exit(0);
    }
    // A failed start is not asserted yet. The port is then written as 0, the child's send fails
    // and it exits with 3, so waitpid returns and the child is not left behind.
    auto server = start(13);
    const std::uint16_t port = server ? server->port() : 0;
    EXPECT_EQ(::write(port_pipe[1], &port, sizeof port), static_cast<ssize_t>(sizeof port));
    ::close(port_pipe[0]);
    ::close(port_pipe[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(clients, &status, 0), clients);
    ASSERT_TRUE(server);
    // Exit code 0 means that all 200 rounds got bytes of the file before hanging up.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "client status " << status;
    EXPECT_TRUE(tries_until_answered(server->port(), 10s).has_value());
}

// Requests that declare a body they never send are answered and then drained for a moment;
// draining connections are the first to make room.
TEST_F(HostileClientsTest, DrainingConnectionsMakeRoomFirst) {
    ServerLimits limits;
    limits.max_connections = 32;
    auto server = start(11, limits);
    ASSERT_TRUE(server);
    std::vector<RawClient> lingering;
    for (int i = 0; i < 64; ++i) {
        lingering.emplace_back(server->port());
        // One byte is declared and never sent. The GET can be answered without it, but the
        // connection still has a body outstanding.
        lingering.back().send("GET /app.js HTTP/1.1\r\nContent-Length: 1\r\n\r\n");
    }
    int answered = 0;
    for (int i = 0; i < 60; ++i) {
        RawClient fresh(server->port());
        fresh.send("GET /app.js HTTP/1.1\r\n\r\n");
        const auto answer = fresh.read_answer(2s);
        // Adds one for a 200 and nothing for a missing answer. There is no retry here, so each
        // request has to find room the first time.
        answered += answer && answer->status == 200;
        // More lingerers keep arriving between the fresh requests.
        RawClient more(server->port());
        more.send("GET /app.js HTTP/1.1\r\nContent-Length: 1\r\n\r\n");
        // Moved into the list to keep it open; otherwise it would hang up at the end of the round
        // and free its own place.
        lingering.push_back(std::move(more));
    }
    std::printf("fresh requests answered among lingering bodies: %d of 60\n", answered);
    // All sixty, although 64 lingering clients came first and one more arrives in each round.
    EXPECT_EQ(answered, 60);
}

// A save body dripping a byte at a time keeps arriving, yet is cut at the deadline its length
// allows; while it holds the one save, a second save is refused unread.
TEST_F(HostileClientsTest, ADrippingSaveIsCutAtItsWholeBodyDeadline) {
    // Atomic because the hook may run on a thread of the server while the test reads the count.
    std::atomic<int> handled{0};
    const auto handle = [&](Upload, std::function<void(HookAnswer)> reply) {
        ++handled;
        reply({200, {}, {}});
    };
    ServerLimits limits;
    // Half a second of grace keeps the test short.
    limits.body_grace = 500ms;
    auto server = start(12, limits, {{}, handle});
    ASSERT_TRUE(server);
    // Ends in the middle of the length field, so each request adds its own number and the blank
    // line.
    const std::string head = "POST /save-file HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: ";

    RawClient drip(server->port());
    // At one byte every 50 ms, 100000 bytes would take about 5000 seconds, so the close seen below
    // cannot be the end of the body.
    drip.send(head + "100000\r\n\r\n");
    std::atomic<bool> stop{false};
    std::thread dripping([&] {
        // Ends by itself once the server has cut the connection and a send fails.
        while (!stop && drip.send("x"))
            std::this_thread::sleep_for(50ms);
    });
    // The drip holds the save: another is answered at once, its body unread.
    std::optional<RawClient::Answer> busy;
    // The server may not have taken in the drip's head yet. A save that slips in before it is
    // answered with 200, and the loop tries again until one meets the 409.
    for (int i = 0; i < 100 && !(busy && busy->status == 409); ++i) {
        // Sent whole, so one that came before the drip's head is simply saved.
        RawClient second(server->port());
        second.send(head + "2\r\n\r\n{}");
        busy = second.read_answer(2s);
    }
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->status, 409);
    EXPECT_EQ(busy->body, "A save is already in progress.");
    const auto began = Clock::now();
    // Bytes keep coming until the cut, so it is the whole body's deadline that closes the
    // connection and not silence.
    EXPECT_TRUE(drip.closed_within(10s));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began);
    stop = true;
    dripping.join();
    std::printf("a save body dripping one byte every 50 ms was cut after %lld ms\n",
                static_cast<long long>(took.count()));

    // The save is free again.
    std::optional<RawClient::Answer> saved;
    // The place may be freed a moment after the connection closes, so a 409 here leads to another
    // try and not to a failure.
    for (int i = 0; i < 100 && !(saved && saved->status == 200); ++i) {
        RawClient next(server->port());
        next.send(head + "2\r\n\r\n{}");
        saved = next.read_answer(2s);
    }
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->status, 200);
    // Only a lower bound, because saves from the first loop may also have been handled.
    EXPECT_GE(handled, 1);
}

}  // namespace
}  // namespace tesk::server
