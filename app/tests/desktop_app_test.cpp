// The real application under the test's display, on a probe webroot whose page calls the
// shell's commands and prints the answers.
#include "support/child_process.h"
#include "support/files.h"
#include "support/probe_reports.h"
#include "support/save_dialog.h"
#include "support/update_testing.h"

#include "host/install.h"

#include "tesk/testing/temp_dir.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

namespace tesk::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr auto k_page_timeout = 120s;
// Shell metacharacters and spaces: the opener must hand this over as it is, as one argument.
constexpr const char* k_external_url = "https://example.com/a b?q=$(touch pwned);x=`id`&y='z'#top";

class DesktopApp : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs a display (the test scripts run under xvfb-run)";
        program = install_beside_webroot(TESK_APP_BINARY, TESK_PROBE_WEBROOT, home.path() / "bin");
        write(home.path() / "bin/webroot/probe-config.json", json{{"externalUrl", k_external_url}}.dump());
        config_dir = home.path() / "config/com.morvale.tesk";
        install_test_browser();
    }

    // A default browser of the test's own that writes the address it was given to a file.
    void install_test_browser() {
        const auto recorder = home.path() / "bin/record-url";
        write(recorder, "#!/bin/sh\nprintf '%s' \"$1\" >> '" + (home.path() / "opened-url").string() + "'\n");
        ::chmod(recorder.c_str(), 0755);
        write(home.path() / "data/applications/tesk-test-browser.desktop",
              "[Desktop Entry]\nType=Application\nName=Test Browser\nExec=" + recorder.string() +
                  " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n");
        write(home.path() / "config/mimeapps.list",
              "[Default Applications]\nx-scheme-handler/http=tesk-test-browser.desktop\n"
              "x-scheme-handler/https=tesk-test-browser.desktop\n");
    }

    // The app's visible windows as xdotool lists them (one per line, with `then` run on them).
    // The window manager may learn a new window's pid a moment after the page has reported,
    // so the search is repeated for a while before it counts as empty.
    static std::string app_windows(int pid, std::vector<std::string> then = {}) {
        std::vector<std::string> command = {"/usr/bin/xdotool",  "search", "--all", "--onlyvisible", "--pid",
                                            std::to_string(pid), "--name", "."};
        command.insert(command.end(), then.begin(), then.end());
        std::string found;
        for (int attempt = 0; attempt < 100 && found.empty(); ++attempt) {
            if (attempt > 0)
                std::this_thread::sleep_for(100ms);
            found = run_and_read(command, 30s);
        }
        return found;
    }

    static std::string window_names(int pid) { return app_windows(pid, {"getwindowname", "%@"}); }

    TempDir home;
    std::filesystem::path program;
    std::filesystem::path config_dir;
};

TEST_F(DesktopApp, CleanStartServesThePageAnswersItAndExitsOnSigterm) {
    const auto document = home.path() / "docs/chart.tesk";
    write(document, "{}");
    write(home.path() / "docs/notes.txt", "x");
    const auto launched = std::chrono::steady_clock::now();
    ChildProcess app({program.string(), document.string(), (home.path() / "docs/notes.txt").string()},
                     desktop_test_environment(home.path()));

    ASSERT_TRUE(app.wait_for_output("PROBE-DONE", k_page_timeout)) << app.account();
    // The marker is removed a minute after the window opens; a page slower than that (a
    // loaded machine) leaves nothing to read, which says nothing about a clean start.
    const bool marker_still_there = std::chrono::steady_clock::now() - launched < 55s;
    std::map<std::string, json> seen = probe_reports(app.output_text());

    std::smatch port_match;
    const std::string address = seen["address"].get<std::string>();
    ASSERT_TRUE(std::regex_match(address, port_match, std::regex(R"(http://localhost:(80[89]\d)/index\.html)")))
        << address;
    const std::string port = port_match[1];
    EXPECT_EQ(seen["isolated"], true);
    if (marker_still_there) {
        EXPECT_EQ(read(config_dir / "launch-in-progress"), "0");
    }
    EXPECT_TRUE(window_names(app.pid()).find("Morvale Tesk\n") != std::string::npos) << window_names(app.pid());

    // The frames' own calls were refused: the files are still pending below, and only the
    // page's address reaches the browser.
    EXPECT_EQ(seen["frames"].size(), 2u) << seen["frames"];
    EXPECT_EQ(seen["update_status"], (json{{"value", {{"state", "idle"}}}}));
    EXPECT_EQ(seen["update_check"], (json{{"value", nullptr}}));
    EXPECT_EQ(seen["update_now"], (json{{"error", "No update is downloaded."}}));
    const json file = {{"path", document.string()}, {"ext", "tesk"}, {"contents", nullptr}, {"data", "e30="}};
    EXPECT_EQ(seen["pending_first"], (json{{"value", json::array({file})}}));
    EXPECT_EQ(seen["pending_second"], (json{{"value", json::array()}}));
    EXPECT_EQ(seen["pending_capital"],
              (json{{"error",
                     "The command get_Pending_files is not allowed for the page at http://localhost:" + port + "."}}));
    EXPECT_EQ(seen["storage_get"], (json{{"value", json::array({0})}}));
    for (const char* url : {"mailto:someone@example.com", "HTTPS://example.com/", "/relative"})
        EXPECT_EQ(seen[std::string("open ") + url], (json{{"error", "Only http/https URLs allowed"}})) << url;
    EXPECT_EQ(seen["open web"], (json{{"value", nullptr}}));

    const std::string refused = "navigation refused: http://127.0.0.1:" + port +
                                "/index.html is not this app's page (http://localhost:" + port + ")";
    EXPECT_TRUE(app.wait_for_stderr(refused, k_page_timeout)) << app.stderr_text();
    const auto still = app.wait_for_output("PROBE-STILL-HERE", k_page_timeout);
    ASSERT_TRUE(still);
    EXPECT_NE(still->find("PROBE-STILL-HERE " + address), std::string::npos) << *still;

    // The opener runs as its own process, which a loaded machine may start late: wait for what
    // it writes, not for a set time.
    const auto opened = [&] { return read(home.path() / "opened-url") == k_external_url; };
    for (const auto until = std::chrono::steady_clock::now() + k_page_timeout;
         !opened() && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(100ms);
    EXPECT_EQ(read(home.path() / "opened-url"), k_external_url);
    EXPECT_FALSE(std::filesystem::exists(home.path() / "bin/pwned"));

    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait_exit(60s), 0) << app.stderr_text();
    EXPECT_FALSE(std::filesystem::exists(config_dir / "launch-in-progress"));  // a logout is not a crash
    EXPECT_EQ(read(config_dir / "install-id").size(), 36u);
}

TEST_F(DesktopApp, StartAfterAnUncleanExitChecksThenOpensTheMainWindow) {
    write(config_dir / "launch-in-progress", "0");  // the last run never removed its marker
    ChildProcess app({program.string()}, desktop_test_environment(home.path()));

    ASSERT_TRUE(app.wait_for_output("PROBE-DONE", k_page_timeout)) << app.account();
    EXPECT_TRUE(std::regex_match(probe_reports(app.output_text())["address"].get<std::string>(),
                                 std::regex(R"(http://localhost:80[89]\d/index\.html)")));
    EXPECT_EQ(read(config_dir / "launch-in-progress"), "1");
    const std::string log = read(home.path() / "state/com.morvale.tesk/logs/update.log");
    EXPECT_NE(log.find(R"("data":{"inARow":1})"), std::string::npos) << log;
    EXPECT_NE(log.find(R"("type":"desktop.update.unclean-launch")"), std::string::npos) << log;
    EXPECT_FALSE(app.wait_exit(0s));  // the recovery window closed, and the app goes on

    app.send_signal(SIGINT);
    EXPECT_EQ(app.wait_exit(60s), 0) << app.stderr_text();
    EXPECT_FALSE(std::filesystem::exists(config_dir / "launch-in-progress"));
}

TEST_F(DesktopApp, ALargeDocumentReachesThePage) {
    const auto document = home.path() / "docs/large.tesk";
    std::filesystem::create_directories(document.parent_path());
    {
        std::ofstream out(document, std::ios::binary);
        std::string block(1 << 20, '\0');
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>((i * 131) ^ (i >> 9));  // not UTF-8: bytes only
        block.replace(0, 2, "PK");                               // an archive's start
        for (int i = 0; i < 50; ++i)
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        out << std::string("PK\x05\x06", 4) << std::string(18, '\0');  // and an archive's end
    }
    const auto started = std::chrono::steady_clock::now();
    ChildProcess app({program.string(), document.string()}, desktop_test_environment(home.path()));
    ASSERT_TRUE(app.wait_for_output("PROBE-DONE", k_page_timeout)) << app.account();
    const auto seen = probe_reports(app.output_text());
    const std::size_t base64_length = ((50u << 20) + 22 + 2) / 3 * 4;
    EXPECT_EQ(seen.at("pending_first"),
              (json{{"large", json::array({json::array({document.string(), base64_length})})}}));
    std::printf("a 50 MiB document reached the page in %.0f ms (%.1f s after the start)\n",
                seen.at("pending_ms").get<double>(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait_exit(60s), 0) << app.stderr_text();
}

TEST_F(DesktopApp, ADamagedLaunchMarkerCountsAsOneUncleanLaunch) {
    // A pipe at the marker's place once held the start before any window, deaf to SIGTERM.
    std::filesystem::create_directories(config_dir);
    ASSERT_EQ(::mkfifo((config_dir / "launch-in-progress").c_str(), 0600), 0);
    ChildProcess app({program.string()}, desktop_test_environment(home.path()));

    ASSERT_TRUE(app.wait_for_output("PROBE-DONE", k_page_timeout)) << app.account();
    EXPECT_EQ(read(config_dir / "launch-in-progress"), "1");
    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait_exit(60s), 0) << app.stderr_text();
}

TEST_F(DesktopApp, SettingsAndStoredValuesSurviveARestart) {
    write(home.path() / "bin/webroot/probe-config.json", json{{"mode", "storage"}}.dump());
    const auto data_dir = home.path() / "data/com.morvale.tesk";
    for (int run = 0; run < 2; ++run) {
        ChildProcess app({program.string()}, desktop_test_environment(home.path()));
        ASSERT_TRUE(app.wait_for_output("PROBE-DONE", k_page_timeout)) << app.account();
        std::map<std::string, json> seen = probe_reports(app.output_text());
        if (run == 0) {
            EXPECT_EQ(seen["settings"], (json{{"value", json::object()}}));
            EXPECT_EQ(seen["stored"], (json{{"value", {0}}}));
        } else {
            EXPECT_EQ(seen["settings"], (json{{"value", {{"greeting", "h\xC3\xA9 \"you\"\n"}, {"zz", "1"}}}}));
            EXPECT_EQ(seen["stored"], (json{{"value", {1, 74, 0, 255}}}));
        }
        EXPECT_EQ(seen["write"], (json{{"value", nullptr}}));
        EXPECT_EQ(seen["put"], (json{{"value", nullptr}}));
        EXPECT_EQ(seen["parted"],
                  (json{{"bigPut", {{"value", nullptr}}}, {"smallPut", {{"value", nullptr}}}, {"same", true}}));
        EXPECT_EQ(read(data_dir / "settings.json"),
                  "{\n  \"greeting\": \"h\xC3\xA9 \\\"you\\\"\\n\",\n  \"zz\": \"1\"\n}");
        EXPECT_EQ(read(data_dir / "db/k_auto%20save/k_%43hart"), std::string("J\0\xFF", 3));
        app.send_signal(SIGTERM);
        EXPECT_EQ(app.wait_exit(60s), 0) << app.stderr_text();
    }
}

// A call nested 150,000 deep, one of 70,000 values and one larger than the channel carries are
// each refused with their sentence; the app goes on answering and the value stored before them
// is still there.
TEST_F(DesktopApp, HostileCallsAreRefusedAndLoseNothing) {
    write(home.path() / "bin/webroot/probe-config.json", json{{"mode", "hostile"}}.dump());
    ChildProcess app({program.string()}, desktop_test_environment(home.path()));
    ASSERT_TRUE(app.wait_for_output("PROBE-DONE", k_page_timeout)) << app.account();
    std::map<std::string, json> seen = probe_reports(app.output_text());
    EXPECT_EQ(seen["kept"], (json{{"value", nullptr}}));
    EXPECT_EQ(seen["deep"], (json{{"type", "application/vnd.tesk.rejection+json"},
                                  {"text", "\"the command request nests its values deeper than 128 levels\""}}));
    EXPECT_EQ(seen["many"], (json{{"type", "application/vnd.tesk.rejection+json"},
                                  {"text", "\"the command request holds more than 65536 values\""}}));
    EXPECT_EQ(seen["large"], (json{{"error", "the command request is larger than 514 MiB"}}));
    EXPECT_EQ(seen["after"], (json{{"value", {1, 74, 1, 2}}}));
    EXPECT_EQ(seen["settings"], (json{{"value", json::object()}}));
    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait_exit(60s), 0) << app.stderr_text();
}

// The app's resident memory in KiB, from /proc.
std::uint64_t resident_kib(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoull(line.substr(6));
    return 0;
}

// Each later launch's document reaches the page, which takes it: the app then holds no copy.
TEST_F(DesktopApp, LaterLaunchDocumentsLeaveTheAppOnceThePageHasTakenThem) {
    write(home.path() / "bin/webroot/probe-config.json", json{{"mode", "take"}}.dump());
    constexpr std::size_t document_bytes = 32u * 1024 * 1024;
    write(home.path() / "docs/big.tesk", "{" + std::string(document_bytes - 1, ' '));
    ChildProcess app({program.string()}, desktop_test_environment(home.path()));
    ASSERT_TRUE(app.wait_for_output("PROBE-LISTENING", k_page_timeout)) << app.account();
    const std::uint64_t before = resident_kib(app.pid());
    std::vector<std::uint64_t> after;
    for (int i = 1; i <= 3; ++i) {
        ChildProcess later({program.string(), "docs/big.tesk"}, desktop_test_environment(home.path()), home.path());
        EXPECT_EQ(later.wait_exit(60s), 0) << later.stderr_text();
        ASSERT_TRUE(app.wait_for_output("PROBE-TAKEN " + std::to_string(i), k_page_timeout)) << app.account();
        after.push_back(resident_kib(app.pid()));
    }
    std::printf(
        "app memory before and after three later launches of a 32 MiB document: %llu KiB; %llu, %llu, %llu KiB\n",
        static_cast<unsigned long long>(before), static_cast<unsigned long long>(after[0]),
        static_cast<unsigned long long>(after[1]), static_cast<unsigned long long>(after[2]));
    // Each document's JSON form (its text and its base64) is about 75 MiB; kept (as the event's
    // arguments once were), the second and third launches add over 200 MiB to the first. The
    // first launch's own growth is the allocator's and the webview's first use of large
    // buffers, which varies from run to run, so the bound counts from it.
    EXPECT_LT(after[2], after[0] + 128u * 1024);
    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait_exit(60s), 0) << app.stderr_text();
}

TEST_F(DesktopApp, ALaterLaunchHandsItsDocumentToTheRunningInstance) {
    write(home.path() / "bin/webroot/probe-config.json", json{{"mode", "listen"}}.dump());
    write(home.path() / "docs/chart.tesk", "{}");
    write(home.path() / "docs/knit.tesk", "knit");  // no document: handed over without its bytes
    write(home.path() / "docs/notes.txt", "not a document");
    ::mkfifo((home.path() / "docs/pipe.tesk").c_str(), 0600);
    ChildProcess app({program.string()}, desktop_test_environment(home.path()));
    ASSERT_TRUE(app.wait_for_output("PROBE-LISTENING", k_page_timeout)) << app.account();

    // Started from another folder, with a relative path: it is read in the later launch's folder.
    ChildProcess later(
        {program.string(), "docs/chart.tesk", "docs/pipe.tesk", "docs/notes.txt", "--flag", "docs/knit.tesk"},
        desktop_test_environment(home.path()), home.path());
    EXPECT_EQ(later.wait_exit(30s), 0) << later.account();
    EXPECT_EQ(later.output_text(), "");  // it opened no window, so its webview said nothing

    ASSERT_TRUE(app.wait_for_output("PROBE-EVENT-DONE", k_page_timeout)) << app.account();
    const json file = {{"path", "docs/chart.tesk"}, {"ext", "tesk"}, {"contents", nullptr}, {"data", "e30="}};
    const json refused = {{"path", "docs/knit.tesk"}, {"ext", "tesk"}, {"contents", nullptr}, {"data", ""}};
    std::map<std::string, json> seen = probe_reports(app.output_text());
    EXPECT_EQ(seen["pending_at_start"], (json{{"value", json::array()}}));
    // The event names the document; its bytes come once, with get_pending_files.
    EXPECT_EQ(seen["file-opened"], json::array({{{"path", "docs/chart.tesk"}, {"ext", "tesk"}},
                                                {{"path", "docs/knit.tesk"}, {"ext", "tesk"}}}));
    EXPECT_EQ(seen["pending_after_event"], (json{{"value", json::array({file, refused})}}));
    const std::string output = app.output_text();
    EXPECT_EQ(output.find("file-opened"), output.rfind("file-opened"));  // exactly one event
    EXPECT_TRUE(app.wait_for_stderr("pipe.tesk is not a regular file; it is left out", 10s)) << app.stderr_text();
    EXPECT_FALSE(app.wait_exit(0s));

    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait_exit(60s), 0) << app.stderr_text();
}

TEST_F(DesktopApp, SaveFileWritesWhereTheUserAnswersTheNativeDialog) {
    write(home.path() / "bin/webroot/probe-config.json", json{{"mode", "listen"}}.dump());
    ChildProcess app({program.string()}, desktop_test_environment(home.path()));
    ASSERT_TRUE(app.wait_for_output("PROBE-LISTENING", k_page_timeout)) << app.account();
    std::map<std::string, json> seen = probe_reports(app.output_text());
    const std::string address = seen["address"].get<std::string>();
    const std::string secret = seen["save_secret"].value("value", "");
    ASSERT_EQ(secret.size(), 64u) << seen["save_secret"].dump();
    const std::string origin = address.substr(0, address.find('/', std::string("http://").size()));
    const std::string main_windows = wait_for_windows(app.pid(), 60s);
    ASSERT_FALSE(main_windows.empty()) << "no main window; " << app.account();

    // Bytes that survive only an exact write: a NUL, high bytes and line ends. Base64 of them.
    const std::string document("knit\0\xFF\r\n", 8);
    write(home.path() / "request.json", R"({"filename": "chart.tesk", "data": "a25pdAD/DQo="})");
    const auto curl = [&](const std::vector<std::string>& headers, const std::string& answer_file) {
        std::vector<std::string> command{"/usr/bin/curl", "--silent", "--noproxy", "*",           "--max-time",
                                         "120",           "--output", answer_file, "--write-out", "%{http_code}"};
        for (const std::string& header : headers)
            command.insert(command.end(), {"--header", header});
        command.insert(command.end(), {"--header", "Content-Type: application/json", "--data-binary",
                                       "@" + (home.path() / "request.json").string(), origin + "/save-file"});
        return command;
    };
    const auto finished = [](ChildProcess& post) {
        EXPECT_EQ(post.wait_exit(150s), 0) << post.stderr_text();
        post.wait_for_stdout("\x01never", 5s);  // until the pipe closes
        return post.stdout_text();
    };
    // Any local program can write the page's Host and Origin; without the secret it opens no
    // dialog, however often it asks.
    for (int i = 0; i < 20; ++i) {
        ChildProcess forged(curl({"Origin: " + origin}, "/dev/null"), {});
        EXPECT_EQ(finished(forged), "403");
    }
    ChildProcess no_origin(curl({}, "/dev/null"), {});
    EXPECT_EQ(finished(no_origin), "403");

    const std::string with_secret = "X-Tesk-Save-Secret: " + secret;
    ChildProcess post(curl({"Origin: " + origin, with_secret}, (home.path() / "answer").string()), {});
    // The dialog is the one visible window of the application besides the main one.
    const std::string dialog = wait_for_new_window(app.pid(), main_windows, 60s);
    ASSERT_FALSE(dialog.empty()) << app.account();
    // A second save while the dialog is open is answered at once, with no second dialog.
    ChildProcess second(curl({"Origin: " + origin, with_secret}, (home.path() / "second").string()), {});
    EXPECT_EQ(finished(second), "409");
    EXPECT_EQ(read(home.path() / "second"), "A save is already in progress.");
    const auto target = home.path() / "saved/my chart.tesk";
    std::filesystem::create_directories(target.parent_path());
    answer_save_dialog(dialog, target);

    EXPECT_EQ(finished(post), "200");
    EXPECT_EQ(read(home.path() / "answer"), "");
    EXPECT_EQ(read(target), document);
    // Written through a temporary file beside it, which the rename took away.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(target.parent_path()), std::filesystem::directory_iterator()),
        1);

    // The next save is titled for a chart, fits a small screen and opens where the chart now
    // lives: a bare name lands beside it.
    ChildProcess again(curl({"Origin: " + origin, with_secret}, "/dev/null"), {});
    const std::string next = wait_for_new_window(app.pid(), main_windows, 60s);
    ASSERT_FALSE(next.empty()) << app.account();
    EXPECT_EQ(run_and_read({"/usr/bin/xdotool", "getwindowname", next}, 30s), "Save Chart\n");
    const std::string geometry = run_and_read({"/usr/bin/xdotool", "getwindowgeometry", "--shell", next}, 30s);
    const auto number = [&](const std::string& key) {
        const std::size_t at = geometry.find(key + "=");
        return at == std::string::npos ? -1 : std::stoi(geometry.substr(at + key.size() + 1));
    };
    EXPECT_GT(number("WIDTH"), 0) << geometry;
    EXPECT_LE(number("WIDTH"), 780) << geometry;
    EXPECT_LE(number("HEIGHT"), 560) << geometry;
    answer_save_dialog(next, "beside.tesk");
    EXPECT_EQ(finished(again), "200");
    EXPECT_EQ(read(target.parent_path() / "beside.tesk"), document);

    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait_exit(60s), 0) << app.stderr_text();
}

TEST_F(DesktopApp, F5AndCtrlRReloadThePage) {
    ChildProcess app({program.string()}, desktop_test_environment(home.path()));
    // The probe page has run through when it reports that it stayed after its refused
    // navigation; keys are pressed only then, so no reload cuts a command short.
    const auto runs = [&] {
        const std::string text = app.output_text();
        std::size_t count = 0;
        for (std::size_t at = text.find("PROBE-STILL-HERE"); at != std::string::npos;
             at = text.find("PROBE-STILL-HERE", at + 1))
            ++count;
        return count;
    };
    const auto wait_for_runs = [&](std::size_t expected) {
        for (int i = 0; i < 600 && runs() < expected; ++i)
            std::this_thread::sleep_for(100ms);
        return runs() == expected;
    };
    ASSERT_TRUE(wait_for_runs(1)) << app.account();
    const std::string windows = app_windows(app.pid());
    const std::string window = windows.substr(0, windows.find('\n'));
    ASSERT_FALSE(window.empty());
    std::size_t expected = 1;
    for (const char* keys : {"F5", "ctrl+r"}) {
        SCOPED_TRACE(keys);
        run_and_read({"/usr/bin/xdotool", "windowfocus", "--sync", window, "key", keys}, 30s);
        EXPECT_TRUE(wait_for_runs(++expected)) << app.account();
    }
    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait_exit(60s), 0) << app.stderr_text();
}

// The processes whose parent is `parent` and whose name (as the kernel keeps it, cut to 15
// characters) is `name`.
std::vector<int> children_named(int parent, const std::string& name) {
    std::vector<int> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        if (!std::getline(stat, text))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and brackets, so it ends at the last ')'.
        const std::size_t open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        std::istringstream rest(text.substr(close + 1));
        std::string state;
        int ppid = 0;
        if (rest >> state >> ppid && ppid == parent && text.substr(open + 1, close - open - 1) == name)
            found.push_back(std::atoi(text.c_str()));
    }
    return found;
}

// A page whose web process dies leaves its window blank and says nothing more; the app's log
// tells of it, so that a start that never reaches its page does not read as a hang.
TEST_F(DesktopApp, APageWhoseWebProcessDiesIsToldOfInTheLog) {
    write(home.path() / "bin/webroot/probe-config.json", json{{"mode", "listen"}}.dump());
    ChildProcess app({program.string()}, desktop_test_environment(home.path()));
    ASSERT_TRUE(app.wait_for_output("PROBE-LISTENING", k_page_timeout)) << app.account();
    const std::vector<int> pages = children_named(app.pid(), "WebKitWebProces");
    ASSERT_FALSE(pages.empty()) << "no web process under the app; " << app.account();
    for (int page : pages)
        ::kill(page, SIGKILL);
    EXPECT_TRUE(app.wait_for_stderr("stopped: its web process crashed.", 60s)) << app.account();
    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait_exit(60s), 0) << app.account();
}

TEST_F(DesktopApp, TheRealPageStartsAndReadsTheSettingsFile) {
    const auto bin = home.path() / "real";
    const auto real = install_beside_webroot(TESK_APP_BINARY, TESK_WEBROOT, bin);
    write(home.path() / "data/com.morvale.tesk/settings.json", R"({"morvale-locale": "en"})");
    ChildProcess app({real.string()}, desktop_test_environment(home.path()));
    ASSERT_TRUE(app.wait_for_output("Tesk application startup complete", k_page_timeout)) << app.account();
    EXPECT_EQ(app.output_text().find("settings could not be loaded"), std::string::npos) << app.account();
    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait_exit(60s), 0) << app.stderr_text();
}

TEST_F(DesktopApp, TheComputeKernelRunsInTheWebviewOnSharedMemory) {
    write(home.path() / "bin/webroot/probe-config.json", json{{"mode", "kernel"}}.dump());
    const auto modules = home.path() / "bin/webroot/tesk/wasm";
    std::filesystem::create_directories(modules);
    std::filesystem::copy(std::filesystem::path(TESK_WEBROOT) / "tesk/wasm", modules,
                          std::filesystem::copy_options::recursive);
    ChildProcess app({program.string()}, desktop_test_environment(home.path()));
    ASSERT_TRUE(app.wait_for_output("PROBE-DONE", k_page_timeout)) << app.account();
    std::map<std::string, json> seen = probe_reports(app.output_text());
    EXPECT_EQ(seen["isolated"], true);
    EXPECT_EQ(seen["settled"], (json{{"converged", true}, {"fixed", {0, 0, 0}}, {"length", 1}}));
    EXPECT_EQ(seen["bad node"], (json{{"error", "RuntimeError"}}));
    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait_exit(60s), 0) << app.stderr_text();
}

TEST_F(DesktopApp, ThePageDrivesAYarnSimulationThroughThePlugIn) {
    write(home.path() / "bin/webroot/probe-config.json", json{{"mode", "sim"}}.dump());
    ChildProcess app({program.string()}, desktop_test_environment(home.path()));
    ASSERT_TRUE(app.wait_for_output("PROBE-DONE", k_page_timeout)) << app.account();
    std::map<std::string, json> seen = probe_reports(app.output_text());
    const json created = seen["create"]["value"];
    ASSERT_TRUE(created.is_object()) << seen["create"];
    EXPECT_EQ(created["id"], 1);
    EXPECT_EQ(created["nVerts"], 3);
    EXPECT_EQ(created["nSegs"], 2);
    EXPECT_EQ(seen["apply"], (json{{"value", nullptr}}));
    EXPECT_EQ(seen["frame"], (json{{"bytes", 80 + 12 * 3 + 16 * 2}, {"seq", 1}, {"steps", 3}, {"kind", 6}}));
    EXPECT_EQ(seen["positions"], 16 * 3);
    EXPECT_EQ(seen["bad chunk"],
              (json{{"error", "invalid args `chunk` for command `step`: invalid type: string \"1\", expected u32"}}));
    EXPECT_EQ(seen["destroy"], (json{{"value", nullptr}}));
    EXPECT_EQ(seen["after destroy"]["error"]["message"], "There is no simulation numbered 1.");
    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait_exit(60s), 0) << app.stderr_text();
}

TEST_F(DesktopApp, EveryCommandRefusesALocalhostPageOnAnotherPort) {
    ChildProcess probe({TESK_ORIGIN_PROBE, TESK_PROBE_WEBROOT}, desktop_test_environment(home.path()));
    const auto done = probe.wait_for_output("PROBE-DONE ", k_page_timeout);
    ASSERT_TRUE(done) << probe.account();
    const std::string origin = done->substr(done->find("PROBE-DONE ") + 11);
    const json refusal = {{"error", "Refused: the page at " + origin + " is not this app's page."}};
    const std::map<std::string, json> seen = probe_reports(probe.output_text());
    EXPECT_EQ(seen.size(), 7u);
    for (const auto& [command, answer] : seen)
        EXPECT_EQ(answer, refusal) << command;
    probe.send_signal(SIGTERM);
    EXPECT_EQ(probe.wait_exit(60s), 0);
}

// A test build of the app in an installed app folder of its own, whose loopback feed offers
// 99.0.0: a package whose program (a script) writes the arguments it was started with to
// `relaunched`.
class DesktopUpdate : public DesktopApp {
protected:
    void serve_update(const std::string& mode) {
        probe = install_beside_webroot(TESK_UPDATE_PROBE_APP, TESK_PROBE_WEBROOT, bin);
        write(bin / host::k_app_folder_marker, "");
        write(bin / "webroot/probe-config.json", json{{"mode", mode}}.dump());
        const std::string script = "#!/bin/sh\nprintf '%s|' \"$@\" > '" + (home.path() / "relaunched").string() + "'\n";
        package = TarWriter()
                      .file(probe.filename().string(), script, 0755)
                      .file("webroot/index.html", "<p>99.0.0</p>")
                      .finish();
        feed.answer("/tesk/app/withdrawn.json", {200, R"({"withdrawn":[]})"});
        feed.answer("/packages/tesk.tar", {200, package, "application/octet-stream"});
        const json platform = {{"url", feed.url("/packages/tesk.tar")},
                               {"signature", key.sign(package, "version:99.0.0")}};
        feed.answer("/tesk/app/latest.json",
                    {200, json{{"version", "99.0.0"}, {"platforms", {{"linux-x86_64", platform}}}}.dump()});
    }
    std::map<std::string, std::string> environment() {
        auto environment = desktop_test_environment(home.path());
        environment["TESK_TEST_UPDATE_FEED"] = feed.url("/tesk/app/latest.json");
        environment["TESK_TEST_UPDATE_PUBKEY"] = key.public_key();
        return environment;
    }

    std::filesystem::path bin = home.path() / "update-bin";
    std::filesystem::path probe;
    std::string package;
    SigningKey key;
    LoopbackServer feed;
};

TEST_F(DesktopUpdate, ATestBuildFindsItsFeedsUpdateTellsThePageAndInstallsItAtQuit) {
    serve_update("update");
    ChildProcess app({probe.string()}, environment());

    ASSERT_TRUE(app.wait_for_output("PROBE-DONE", k_page_timeout)) << app.account();
    EXPECT_EQ(probe_reports(app.output_text())["update_status"],
              (json{{"value", {{"state", "ready"}, {"version", "99.0.0"}}}}))
        << app.stderr_text();
    EXPECT_EQ(feed.hits("/packages/tesk.tar"), 1);

    // Quitting installs the ready update: the folder now holds the package, and the record waits
    // for the next start.
    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait_exit(60s), 0) << app.stderr_text();
    EXPECT_EQ(read(bin / "webroot/index.html"), "<p>99.0.0</p>");
    EXPECT_FALSE(std::filesystem::exists(bin / "webroot/probe-config.json"));
    const std::string record = read(config_dir / "pending-install.json");
    EXPECT_NE(record.find(R"("to":"99.0.0","via":"quit")"), std::string::npos) << record;
    const std::string log = read(home.path() / "state/com.morvale.tesk/logs/update.log");
    EXPECT_NE(log.find(R"("type":"desktop.update.download")"), std::string::npos) << log;
    EXPECT_NE(log.find(R"("data":{"result":"installed","version":"99.0.0","via":"quit"})"), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(home.path() / "relaunched"));  // no relaunch at quit
}

TEST_F(DesktopUpdate, ADevelopmentBuildRefusesToInstallAndLeavesItsFolderAlone) {
    serve_update("update");
    std::filesystem::remove(bin / host::k_app_folder_marker);  // a build tree has none
    ChildProcess app({probe.string()}, environment());
    ASSERT_TRUE(app.wait_for_output("PROBE-DONE", k_page_timeout)) << app.account();

    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait_exit(60s), 0) << app.stderr_text();
    EXPECT_TRUE(app.wait_for_stderr("update: installing 99.0.0 failed: refusing to install into " + bin.string() +
                                        ": it is not an installed application folder",
                                    5s))
        << app.stderr_text();
    EXPECT_TRUE(std::filesystem::exists(bin / "webroot/probe-config.json"));
    EXPECT_EQ(read(probe), read(TESK_UPDATE_PROBE_APP));
    for (const auto& entry : std::filesystem::directory_iterator(home.path()))
        EXPECT_EQ(entry.path().filename().string().find(".update-bin.update-"), std::string::npos) << entry.path();
    EXPECT_FALSE(std::filesystem::exists(config_dir / "pending-install.json"));
}

TEST_F(DesktopUpdate, AfterAnUncleanExitTheRecoveryCheckInstallsAndHandsOverWithoutAFalseCrash) {
    serve_update("update");
    write(config_dir / "launch-in-progress", "0");
    ChildProcess app({probe.string(), "--again"}, environment());

    EXPECT_EQ(app.wait_exit(k_page_timeout), 0) << app.account();
    for (int i = 0; i < 100 && !std::filesystem::exists(home.path() / "relaunched"); ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_EQ(read(home.path() / "relaunched"), "--again|");
    EXPECT_EQ(app.output_text().find("PROBE"), std::string::npos);  // "main" never opened
    EXPECT_FALSE(std::filesystem::exists(config_dir / "launch-in-progress"));
    EXPECT_NE(read(config_dir / "pending-install.json").find(R"("via":"recovery")"), std::string::npos);
}

TEST_F(DesktopUpdate, AnInstallThePageAsksForClosesTheAppAndStartsTheNewProgram) {
    serve_update("update-now");
    ChildProcess app({probe.string(), "--flag", "a b"}, environment());

    // It closes by itself once it has answered; the page may be gone before it prints the answer.
    EXPECT_EQ(app.wait_exit(k_page_timeout), 0) << app.account();
    const std::map<std::string, json> seen = probe_reports(app.output_text());
    EXPECT_EQ(seen.at("update_status"), (json{{"value", {{"state", "ready"}, {"version", "99.0.0"}}}}));
    if (seen.count("update_now")) {
        EXPECT_EQ(seen.at("update_now"), (json{{"value", nullptr}}));
    }
    for (int i = 0; i < 100 && !std::filesystem::exists(home.path() / "relaunched"); ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_EQ(read(home.path() / "relaunched"), "--flag|a b|");
    EXPECT_EQ(read(bin / "webroot/index.html"), "<p>99.0.0</p>");
    EXPECT_FALSE(std::filesystem::exists(config_dir / "launch-in-progress"));
    EXPECT_NE(read(config_dir / "pending-install.json").find(R"("via":"page")"), std::string::npos);
}

}  // namespace
}  // namespace tesk::testing
