/*
 * Exercises the save route from both ends. The first two tests call the sender rule and the secret
 * directly, while the rest post real HTTP requests to a server on loopback whose save dialog is a
 * callback owned by the fixture. That callback records the suggested name, waits if the test holds
 * dialogs open, and returns the path the test chose. Results are read from status codes, the
 * recorded names and the files on disk. The callback runs while a request is in flight, so a test
 * sets the chosen path and the hold before it posts.
 */
#include "lib/save_file.h"

#include "tesk/testing/temp_dir.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <thread>

namespace tesk::shell {
namespace {

using tesk::testing::read_file;

TEST(SaveFileSender, OnlyThisServersHostAndThePageOrigin) {
    const struct {
        // Lists rather than single strings, so that a missing header and a repeated one can both
        // be written as a row.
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
    // The labels fall back to an empty text because some rows have no Host or no Origin to print.
    for (const auto& c : cases)
        EXPECT_EQ(is_own_page_sender(c.hosts, c.origins, 8080), c.own)
            << (c.hosts.empty() ? "" : c.hosts[0]) << " " << (c.origins.empty() ? "" : c.origins[0]);
}

// Fixed so that requests can carry it. It has the 64 hex digits of a generated secret, so
// comparing the two fails on content and not on length.
constexpr const char* k_secret = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A generated secret is 64 lower-case hex digits, and a second call gives another one.
TEST(SaveFileSecret, MadeFreshEachRunAndComparedWhole) {
    const SaveSecret secret = SaveSecret::generate();
    EXPECT_EQ(secret.text().size(), 64u);
    EXPECT_EQ(secret.text().find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(secret.text(), SaveSecret::generate().text());
    EXPECT_TRUE(secret.matches(secret.text()));
    // The wrong values are empty, one digit short, one digit long, and twice the right length with
    // other digits. A comparison that stopped at the shorter text would let the first three
    // through.
    for (const std::string& wrong :
         {std::string(), secret.text().substr(1), secret.text() + "0", std::string(64, '0'), std::string(k_secret)})
        EXPECT_FALSE(secret.matches(wrong)) << wrong;
    // An empty secret matches nothing, not even an empty text; otherwise a blank header would open
    // a route that was set up without a secret.
    EXPECT_FALSE(SaveSecret("").matches(""));
}

// The route on the real local server, with the dialog answered by the test.
class SaveFileRoute : public ::testing::Test {
protected:
    // Starts the server on a port from 42300 to 42399, a range that does not overlap the hostile
    // client tests, which begin at 42400.
    void SetUp() override {
        auto started = server::LocalServer::start({dir.path(),
                                                   "Test",
                                                   {42300, 42399},
                                                   save_file_route(
                                                       [this](const std::string& name) {
                                                           // The hold is copied under the lock and waited on
                                                           // after the lock is gone. Waiting with the mutex
                                                           // held would block dialog_count(), and the test that
                                                           // must see the open dialog before releasing it would
                                                           // be stuck.
                                                           std::optional<std::shared_future<void>> held;
                                                           {
                                                               std::lock_guard lock(mutex);
                                                               // Recorded before the wait, so a dialog counts as
                                                               // opened while it is still open.
                                                               dialogs.push_back(name);
                                                               held = dialog_held;
                                                           }
                                                           if (held)
                                                               held->wait();
                                                           // An answer without a path is the user cancelling
                                                           // the dialog.
                                                           return Result<std::optional<std::filesystem::path>>(answer);
                                                       },
                                                       SaveSecret(k_secret))});
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // server pointer without checking it.
        ASSERT_TRUE(started) << started.error().message();
        server = std::move(started.value());
        // Built after the start because the port is picked from the range and known only now.
        origin = "http://localhost:" + std::to_string(server->port());
    }

    // Sends one request as the page would, on a connection of its own. Host and secret are filled
    // in only where the caller gave none, so a test can pass a foreign Host or a blank secret and
    // have it sent as it is.
    httplib::Result post(const std::string& body, const std::string& type = "application/json",
                         httplib::Headers headers = {}) {
        httplib::Client client("127.0.0.1", server->port());
        if (headers.find("Host") == headers.end())
            headers.emplace("Host", "localhost:" + std::to_string(server->port()));
        if (headers.find("X-Tesk-Save-Secret") == headers.end())
            headers.emplace("X-Tesk-Save-Secret", k_secret);
        return client.Post("/save-file", headers, body, type.c_str());
    }
    int status(const std::string& body, const std::string& type = "application/json", httplib::Headers headers = {}) {
        // No HTTP answer at all becomes -1, which no expected status equals.
        httplib::Result result = post(body, type, std::move(headers));
        return result ? result->status : -1;
    }

    std::size_t dialog_count() {
        // The callback appends from the server's side while the test thread counts.
        std::lock_guard lock(mutex);
        return dialogs.size();
    }
    // Waits, bounded, until `count` dialogs have opened.
    bool dialogs_reach(std::size_t count) {
        // 1000 rounds of 10 ms bound the wait to about ten seconds.
        for (int i = 0; i < 1000 && dialog_count() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return dialog_count() >= count;
    }

    // Declared before the server and so destroyed after it: the folder being served exists for as
    // long as the server does.
    tesk::testing::TempDir dir;
    std::unique_ptr<server::LocalServer> server;
    std::string origin;
    // Guards the list of names between the callback and a test that counts them mid-request. Tests
    // that read the list directly do so when their requests have been answered.
    std::mutex mutex;
    std::vector<std::string> dialogs;
    // Empty until a test sets it, so by default each dialog is cancelled and no file is written.
    std::optional<std::filesystem::path> answer;
    // When set, each dialog stays open until the test lets it go.
    std::optional<std::shared_future<void>> dialog_held;
};

// The status tells which stage refused: 415 for the content type, 400 for text that is not strict
// JSON or strict base64, 422 for valid JSON of the wrong shape. Wrong shapes include a missing,
// repeated or mistyped field, an array that does not have two entries, and a name of 5000
// characters. The 5000 nested brackets must give 400 and not exhaust the stack.
TEST_F(SaveFileRoute, RequestsThatNeverReachTheDialog) {
    // "YQ==" is the byte 'a': Y is 24 and Q is 16, so 24 * 4 + 16 / 16 = 97, with Q's low four
    // bits unused and zero. R is 17, which sets one of those bits, so "YR==" is a second spelling
    // of the same byte and is refused.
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
        {R"({"filename":"a","data":null})", "application/json", 422},
        {R"({"filename":"a","data":"YQ==","filename":"b"})", "application/json", 422},
        {R"(["a","YQ==",3])", "application/json", 422},
        {R"(5)", "application/json", 422},
        {R"({"filename":"a.tesk","data":"YQ=="} x)", "application/json", 400},
        {R"({"filename":"a.tesk","data":"\ud800"})", "application/json", 400},
        {R"({"filename":"a.tesk","data":"YQ==","x":01})", "application/json", 400},
        {"{\"filename\":\"a\xff\",\"data\":\"YQ==\"}", "application/json", 400},
        {R"({"filename":"a","data":"YQ==","deep":)" + std::string(5000, '[') + std::string(5000, ']') + "}",
         "application/json", 400},
        {R"({"filename":")" + std::string(5000, 'n') + R"(","data":"YQ=="})", "application/json", 422},
    };
    for (const auto& c : cases)
        EXPECT_EQ(status(c.body, c.type), c.status) << c.body;
    const std::string valid = R"({"filename":"a.tesk","data":"YQ=="})";
    // Another site's Host is the server's refusal, before the route sees the request.
    EXPECT_EQ(status(valid, "application/json", {{"Host", "attacker.example:" + std::to_string(server->port())}}), 421);
    // Host and secret are right here, so the foreign Origin alone brings the 403.
    EXPECT_EQ(status(valid, "application/json", {{"Origin", "http://attacker.example"}}), 403);
    EXPECT_TRUE(dialogs.empty());
    // Posted once more to look at the text and a header of the refusal, which status() throws
    // away.
    httplib::Result answered = post(valid, "text/plain");
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->body, "Expected request with `Content-Type: application/json`");
    EXPECT_EQ(answered->get_header_value("cross-origin-embedder-policy"), "require-corp");
}

// Sends only a request head and reads what comes back within a few seconds: the status
// line, or nothing.
std::string status_line_for_head(std::uint16_t port, const std::string& head) {
    // A plain socket, because an HTTP client would go on to send the body that the head declares.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string received;
    // A short send counts as a failure and gives an empty result. MSG_NOSIGNAL turns a write to a
    // closed connection into an error return instead of a signal that ends the process.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, head.data(), head.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(head.size())) {
        pollfd ready{fd, POLLIN, 0};
        char buffer[512];
        ssize_t got = 0;
        // The status line may come in pieces, so reading goes on until a line end, a close, an
        // error or ten seconds of silence.
        while (received.find("\r\n") == std::string::npos && ::poll(&ready, 1, 10000) > 0 &&
               (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            received.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    // Without a line end, find gives npos and substr keeps whatever came, which is empty when
    // nothing did.
    return received.substr(0, received.find("\r\n"));
}

// The process's resident memory now and at its peak, in KiB, from /proc.
std::pair<std::uint64_t, std::uint64_t> memory_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    std::uint64_t now = 0;
    std::uint64_t peak = 0;
    while (std::getline(status, line)) {
        // rfind from position 0 is a starts-with test. stoull skips the blanks after the colon and
        // stops at the unit, so "VmRSS:  1234 kB" gives 1234.
        if (line.rfind("VmRSS:", 0) == 0)
            now = std::stoull(line.substr(6));
        if (line.rfind("VmHWM:", 0) == 0)
            peak = std::stoull(line.substr(6));
    }
    // First is the present size, second the peak; both stay 0 if the lines are not there.
    return {now, peak};
}

// The body is never sent, so getting an answer at all shows that the server did not wait for it.
// The order of checks shows too: a foreign Host gets 421 even with a length of 4000000000, which
// from the page itself gets 413.
TEST_F(SaveFileRoute, AForeignSenderIsRefusedBeforeItsBodyIsRead) {
    const std::string port = std::to_string(server->port());
    // Declared bodies the server would otherwise wait for, or refuse for their length.
    for (const char* length : {"1000000", "4000000000"}) {
        SCOPED_TRACE(length);
        EXPECT_EQ(status_line_for_head(server->port(), "POST /save-file HTTP/1.1\r\nHost: attacker.example:" + port +
                                                           "\r\nContent-Type: application/json\r\nContent-Length: " +
                                                           length + "\r\n\r\n"),
                  "HTTP/1.1 421 Misdirected Request");
    }
    // The page's own Host, but without the secret, with a wrong one, or with two.
    for (const std::string& secrets : std::vector<std::string>{
             "", "X-Tesk-Save-Secret: wrong\r\n", "X-Tesk-Save-Secret: " + std::string(k_secret) + "x\r\n",
             "X-Tesk-Save-Secret: " + std::string(k_secret) + "\r\nX-Tesk-Save-Secret: " + k_secret + "\r\n"}) {
        SCOPED_TRACE(secrets);
        // A repeated secret is refused even though both copies are right, and one extra character
        // at the end is enough to fail.
        EXPECT_EQ(status_line_for_head(server->port(), "POST /save-file HTTP/1.1\r\nHost: localhost:" + port + "\r\n" +
                                                           secrets +
                                                           "Content-Type: application/json\r\nContent-Length: "
                                                           "1000000\r\n\r\n"),
                  "HTTP/1.1 403 Forbidden");
    }
    // No Content-Type is sent, yet the answer is 413 and not 415, so the length is judged before
    // the type.
    EXPECT_EQ(status_line_for_head(server->port(), "POST /save-file HTTP/1.1\r\nHost: localhost:" + port +
                                                       "\r\nX-Tesk-Save-Secret: " + k_secret +
                                                       "\r\nContent-Length: 4000000000\r\n\r\n"),
              "HTTP/1.1 413 Payload Too Large");  // the page itself, over the limit
    EXPECT_TRUE(dialogs.empty());
}

// A local program that writes the page's Host and no Origin, hundreds of times over.
TEST_F(SaveFileRoute, ForgedPageRequestsOpenNoDialog) {
    const std::string valid = R"({"filename":"a.tesk","data":"YQ=="})";
    int refused = 0;
    // The blank value is passed on purpose: with no such header in the map, post() would add the
    // real secret. Each 403 adds one to the count.
    for (int i = 0; i < 300; ++i)
        refused += status(valid, "application/json", {{"X-Tesk-Save-Secret", ""}}) == 403;
    EXPECT_EQ(refused, 300);
    EXPECT_TRUE(dialogs.empty());
    // Three hundred refusals must not leave the save marked as busy or lock the page out. The
    // dialog is cancelled by default, and a cancelled save is still 200.
    EXPECT_EQ(status(valid), 200);  // the page itself, afterwards
    EXPECT_EQ(dialogs.size(), 1u);
}

TEST_F(SaveFileRoute, OneDialogAtATime) {
    std::promise<void> release;
    // Shared, because each dialog callback takes its own copy of the future to wait on.
    dialog_held = release.get_future().share();
    const std::string valid = R"({"filename":"a.tesk","data":"YQ=="})";
    // On its own thread, since the request is not answered until the dialog closes.
    auto first = std::async(std::launch::async, [&] { return status(valid); });
    // Without this wait a later request could arrive first, open the dialog itself and block the
    // test thread for good.
    ASSERT_TRUE(dialogs_reach(1));
    for (int i = 0; i < 3; ++i) {
        httplib::Result second = post(valid);
        ASSERT_TRUE(second);
        EXPECT_EQ(second->status, 409);
        EXPECT_EQ(second->body, "A save is already in progress.");
    }
    // The three refused saves opened nothing.
    EXPECT_EQ(dialog_count(), 1u);
    release.set_value();
    EXPECT_EQ(first.get(), 200);
    // The first save has been answered, so no callback is reading the hold while it is cleared.
    dialog_held.reset();
    EXPECT_EQ(status(valid), 200);  // the next save, once the dialog has closed
    EXPECT_EQ(dialog_count(), 2u);
}

TEST_F(SaveFileRoute, CancelWriteAndReplace) {
    // "a25pdA==" is base64 for the four bytes "knit". The unknown field "extra" must be passed
    // over.
    const std::string valid = R"({"filename":"chart.tesk","data":"a25pdA==","extra":true})";
    EXPECT_EQ(status(valid, "application/json", {{"Origin", origin}}), 200);  // cancelled
    EXPECT_EQ(dialogs, std::vector<std::string>{"chart.tesk"});

    answer = dir.path() / "out.tesk";
    // 28 bytes replaced by 4: if the old file were overwritten in place and not cut, its tail
    // would still follow "knit".
    dir.write("out.tesk", "an older and longer document");
    // A type ending in +json counts as JSON, and its charset parameter is ignored.
    EXPECT_EQ(status(valid, "application/vnd.tesk+json; charset=utf-8"), 200);
    EXPECT_EQ(read_file(*answer), "knit");
    // The body may also be an array of name and data. Empty data is a valid save and leaves an
    // empty file.
    EXPECT_EQ(status(R"(["chart.tesk", ""])"), 200);
    EXPECT_EQ(read_file(*answer), "");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // no temporary file left

    // Escapes anywhere, and fields the route does not know, of any shape.
    EXPECT_EQ(status(R"({"filename":"caf\u00e9 \ud83e\uddf6.tesk","data":"a25p\u0064A\u003d\u003d",)"
                     R"("x":{"y":[1,-2.5e3,true,null,"z\"\\"]}})"),
              200);
    EXPECT_EQ(read_file(*answer), "knit");
    // The surrogate pair d83e ddf6 joins into one character: 0x3e * 0x400 + 0x1f6 + 0x10000 =
    // 0x1f9f6.
    EXPECT_EQ(dialogs.back(), "caf\u00e9 \U0001F9F6.tesk");

    // The parent folder does not exist, so the write fails after the dialog was answered, and the
    // page is told with a 500.
    answer = dir.path() / "missing/out.tesk";
    EXPECT_EQ(status(valid), 500);
}

// A large save streamed in from a plain socket, slice by slice, so the test holds no copy:
// neither the waiting dialog nor the write afterwards holds the document in memory.
TEST_F(SaveFileRoute, ALargeSaveCostsNoMemoryWhileItsDialogWaits) {
    // Divisible by three, so the base64 text needs no padding: 50331648 / 3 * 4 = 67108864
    // characters.
    constexpr std::size_t data_bytes = 48u * 1024 * 1024;  // base64: 64 MiB
    const std::string prefix = R"({"filename":"big.tesk","data":")";
    const std::string suffix = R"("})";
    const std::uint64_t body_bytes = prefix.size() + data_bytes / 3 * 4 + suffix.size();
    std::promise<void> release;
    dialog_held = release.get_future().share();
    answer = dir.path() / "big.tesk";
    const auto before = memory_kib();

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server->port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // One send may take only part of the bytes, so the rest is offered again until none is left or
    // the connection fails.
    const auto send_all = [fd](std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t done = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (done <= 0)
                return false;
            bytes.remove_prefix(static_cast<std::size_t>(done));
        }
        return true;
    };
    ASSERT_TRUE(send_all("POST /save-file HTTP/1.1\r\nHost: localhost:" + std::to_string(server->port()) +
                         "\r\nX-Tesk-Save-Secret: " + k_secret +
                         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body_bytes) +
                         "\r\n\r\n" + prefix));
    // 'A' stands for six zero bits. The slice length divides the 64 MiB evenly, so 64 slices make
    // up exactly the declared length.
    const std::string slice(1024 * 1024, 'A');  // base64 of zero bytes
    for (std::size_t sent = 0; sent < data_bytes / 3 * 4; sent += slice.size())
        ASSERT_TRUE(send_all(slice));
    ASSERT_TRUE(send_all(suffix));
    ASSERT_TRUE(dialogs_reach(1));
    // Measured with the whole body sent and the dialog still held open, the moment at which a
    // buffered document would show.
    const auto waiting = memory_kib();
    release.set_value();
    char reply[512];
    pollfd ready{fd, POLLIN, 0};
    ASSERT_GT(::poll(&ready, 1, 30000), 0);
    const ssize_t got = ::recv(fd, reply, sizeof reply, 0);
    ::close(fd);
    // "HTTP/1.1 200" is 12 characters long, so fewer bytes could not hold the status.
    ASSERT_GT(got, 12);
    EXPECT_EQ(std::string(reply, 12), "HTTP/1.1 200");
    const auto after = memory_kib();
    EXPECT_EQ(std::filesystem::file_size(*answer), data_bytes);
    std::printf(
        "a %llu MiB save: resident %llu KiB before, %llu KiB while its dialog waits; peak %llu KiB, then "
        "%llu KiB after the write\n",
        static_cast<unsigned long long>(body_bytes >> 20), static_cast<unsigned long long>(before.first),
        static_cast<unsigned long long>(waiting.first), static_cast<unsigned long long>(before.second),
        static_cast<unsigned long long>(after.second));
    // 16 MiB is room for ordinary growth but far less than the 48 MiB document or its 64 MiB text.
    EXPECT_LT(waiting.first, before.first + 16 * 1024);
    // The peak never falls, so it is compared with the older peak or with the growth allowed while
    // waiting, whichever is higher, plus 16 MiB for the write. With 20 MiB resident and a peak of
    // 24 MiB before, the bound is max(24, 36) + 16 = 52 MiB, while holding the document would
    // reach 68.
    EXPECT_LT(after.second, std::max(before.second, before.first + 16 * 1024) + 16 * 1024);
}

}  // namespace
}  // namespace tesk::shell
