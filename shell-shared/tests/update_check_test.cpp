// Update checks, downloads and installs against a feed, a withdrawn list and packages served
// on loopback, signed by throw-away keys of the minisign tool.
#include "host/install.h"
#include "report/report.h"
#include "shell_test_app.h"
#include "support/update_testing.h"
#include "update/install_record.h"
#include "update/update_service.h"
#include "update/update_state.h"
#include "update/withdrawn.h"

#include "tesk/testing/temp_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tesk::update {
namespace {

using nlohmann::json;
using tesk::testing::LoopbackServer;
using tesk::testing::read_whole;
using tesk::testing::SigningKey;
using tesk::testing::TarWriter;
using tesk::testing::TempDir;
using ::testing::HasSubstr;

// Only the feed's address is handed to the updater; the withdrawn list is looked for beside it,
// with the file name swapped.
constexpr const char* k_feed = "/tesk/app/latest.json";
constexpr const char* k_withdrawn = "/tesk/app/withdrawn.json";
constexpr const char* k_package = "/packages/tesk-1.0.17.tar";

// A folder nobody may create anything in, not even root.
std::filesystem::path unwritable_app_folder(const TempDir& home) {
    // Permission bits do not stop root, so root gets a path in /sys, where the kernel itself
    // refuses new folders.
    if (::geteuid() == 0)
        return "/sys/tesk-app";
    // The folders and the marker come before the chmod. Only the parent is locked: the marker lets
    // app pass as an installed folder, and the install then fails when it tries to create
    // something beside it.
    std::filesystem::create_directories(home.path() / "locked/app");
    std::ofstream(home.path() / "locked/app" / host::k_app_folder_marker) << "";
    ::chmod((home.path() / "locked").c_str(), 0555);
    return home.path() / "locked/app";
}

// Gives each test an installed application folder, a loopback server in the role of the update
// site and a fresh signing key. A test calls start() to build the app, publishes a version with
// offer(), then runs a check or an install. The results are read back in three places: status()
// for what the page sees, the event log for what was reported, and the server's hit counts for
// what was fetched.
class UpdateCheck : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (home.path() / "state").c_str(), 1);
        // The old program and the marker make this look like an installed copy. The empty
        // withdrawn list lets checks get past their first request, but the feed has no answer
        // until a test sets one.
        std::filesystem::create_directories(app_folder);
        std::ofstream(app_folder / "tesk") << "old program";
        std::ofstream(app_folder / host::k_app_folder_marker) << "";
        server.answer(k_withdrawn, {200, R"({"withdrawn":[]})"});
        package = TarWriter().file("tesk", "new program", 0755).file("webroot/index.html", "<p>1.0.17</p>").finish();
        server.answer(k_package, {200, package, "application/octet-stream"});
    }
    // Gives the locked folder its write permission back so that it can be cleaned up. In tests
    // that made no such folder the chmod fails, and the result is ignored.
    void TearDown() override { ::chmod((home.path() / "locked").c_str(), 0755); }

    // Fills in the parts every test shares and overwrites them if set; only the install folder of
    // the caller's settings is respected, while limits and intervals pass through. Reporting has
    // to be started as well, since the tests read its log.
    void start(Updater settings = {}) {
        settings.feed_url = server.url(k_feed);
        settings.public_key = key.public_key();
        settings.policy = host::UrlPolicy::https_or_loopback_http;
        if (!settings.install_dir)
            settings.install_dir = app_folder;
        settings.executable_name = "tesk";
        app = shell::testing::shell_test_app("/nonexistent/tesk-test-data", std::move(settings));
        report::init(*app, "tesk", {});
    }

    // Publishes one release, replacing the one before. An empty url stands for the real package.
    // The windows entry has an unusable address and signature, so a check succeeds only if it
    // picks the entry for this platform.
    void offer(const std::string& version, const std::string& signature, const std::string& url = "") {
        const json feed = {
            {"version", version},
            {"notes", "fixes"},
            {"platforms",
             {{"linux-x86_64", {{"url", url.empty() ? server.url(k_package) : url}, {"signature", signature}}},
              {"windows-x86_64", {{"url", "https://example.invalid/x"}, {"signature", "x"}}}}}};
        server.answer(k_feed, {200, feed.dump()});
    }

    // Serves the withdrawn list with its detached signature by `signer`.
    void withdraw(const std::string& list, const SigningKey& signer) {
        // The signature covers exactly the served text of the list, so both must come from the
        // same string.
        server.answer(k_withdrawn, {200, list});
        server.answer(std::string(k_withdrawn) + ".minisig", {200, signer.signature_file(list), "text/plain"});
    }

    // Compared as text, so the order of the members is checked as well as their values.
    std::string status() { return status_json(current_status(*app)).dump(); }

    // The log holds one JSON object per line, oldest first; a line that is not JSON throws and
    // fails the test.
    std::vector<json> events() {
        std::vector<json> found;
        std::istringstream lines(read_whole(home.path() / "state/org.example.tesk-test/logs/update.log"));
        for (std::string line; std::getline(lines, line);)
            found.push_back(json::parse(line));
        return found;
    }
    json last_event() {
        const std::vector<json> all = events();
        return all.empty() ? json() : all.back();
    }
    std::filesystem::path record_path() { return home.path() / "config/org.example.tesk-test/pending-install.json"; }

    // The order of these members matters: app_folder is built from home, and the app, declared
    // last, is destroyed first, while the server and folders it uses still exist.
    TempDir home;
    std::filesystem::path app_folder = home.path() / "opt/tesk";
    LoopbackServer server;
    SigningKey key;
    std::string package;
    std::unique_ptr<host::App> app;
};

TEST_F(UpdateCheck, ASignedOfferIsDownloadedVerifiedAndReadyThenKeptOrDropped) {
    start();
    // The signed comment holds tab-separated fields, and the version field must name the version
    // the feed offers.
    offer("1.0.17", key.sign(package, "timestamp:1\tversion:1.0.17"));
    EXPECT_TRUE(check_for_update(*app, "launch"));
    EXPECT_EQ(status(), R"({"state":"ready","version":"1.0.17"})");
    EXPECT_EQ(update_state(*app)->ready_version(), "1.0.17");
    std::vector<json> seen = events();
    // One check that finds an update logs two events: the decision, then the finished download.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0]["type"], "desktop.update.check");
    // replaces is null because no earlier update was waiting, and rollback is false because 1.0.17
    // is newer than the running 1.0.16.
    EXPECT_EQ(seen[0]["data"], (json{{"reason", "launch"},
                                     {"replaces", nullptr},
                                     {"result", "available"},
                                     {"rollback", false},
                                     {"version", "1.0.17"}}));
    EXPECT_EQ(seen[1]["type"], "desktop.update.download");
    EXPECT_EQ(seen[1]["severity"], 1);
    EXPECT_EQ(seen[1]["data"]["bytes"], package.size());

    // The same offer again: the waiting update is the one offered, nothing is downloaded.
    EXPECT_TRUE(check_for_update(*app, "recheck"));
    // Still one request for the package after two checks.
    EXPECT_EQ(server.hits(k_package), 1);
    EXPECT_EQ(last_event()["data"]["result"], "waiting-update-current");

    // Withdrawn while it waited: the feed offers nothing, and the waiting update goes.
    withdraw(R"({"withdrawn":["1.0.17"]})", key);
    // The feed still lists 1.0.17, but a withdrawn version is no longer taken from it, and the
    // copy already downloaded is dropped with it.
    EXPECT_FALSE(check_for_update(*app, "page"));
    EXPECT_EQ(status(), R"({"state":"up-to-date"})");
    EXPECT_EQ(update_state(*app)->ready_version(), std::nullopt);
    EXPECT_EQ(last_event()["data"],
              (json{{"dropped", "1.0.17"}, {"reason", "page"}, {"result", "waiting-update-dropped"}}));
}

TEST_F(UpdateCheck, RefusedDownloadsEndFailedAndKeepNothing) {
    Updater settings;
    // One byte below the real package, so only the case that fetches the whole package goes over
    // the limit; the five bytes of /small fit.
    settings.max_package_bytes = package.size() - 1;
    start(settings);
    SigningKey other;
    const std::string good = key.sign(package, "version:1.0.17");
    // Each case breaks one thing and names the part of the logged detail that must say so. The
    // page sees the same short status for them all; the reason is only in the log.
    const struct {
        const char* what;
        std::string signature;
        std::string url;
        const char* detail;
    } cases[] = {
        {"bad signature", key.sign(package + "tampered", "version:1.0.17"), server.url("/small"),
         "does not match the package"},
        {"signed with no version", key.sign("small"), server.url("/small"),
         "the package's signature names no version (its trusted comment has no version: field), so it cannot be "
         "taken as 1.0.17 as the feed offers it"},
        {"other key", other.sign("small"), server.url("/small"), "the key ids differ"},
        {"signed as another version", key.sign("small", "timestamp:1\tversion:1.0.18"), server.url("/small"),
         "signed as version 1.0.18, not 1.0.17"},
        {"plain http elsewhere", good, "http://example.invalid/tesk.tar", "only https"},
        {"too large", good, server.url(k_package), "more than"},
        {"not found", good, server.url("/missing"), "Download request failed with status: 404 Not Found"},
    };
    server.answer("/small", {200, "small", "application/octet-stream"});
    // All cases offer the same version, so each failure must also leave the next check free to try
    // again.
    for (const auto& c : cases) {
        offer("1.0.17", c.signature, c.url);
        EXPECT_FALSE(check_for_update(*app, "page")) << c.what;
        EXPECT_EQ(status(), R"({"state":"failed","detail":"the download failed"})") << c.what;
        EXPECT_EQ(update_state(*app)->ready_version(), std::nullopt) << c.what;
        const json event = last_event();
        EXPECT_EQ(event["type"], "desktop.update.download") << c.what;
        EXPECT_EQ(event["severity"], 3) << c.what;
        EXPECT_THAT(event["data"]["detail"].get<std::string>(), HasSubstr(c.detail)) << c.what;
    }
}

// A package is taken only as the version its signed comment names; a withdrawn list only
// when the update key signed it, so an unsigned one cannot open the way back to an older build.
TEST_F(UpdateCheck, NoReplayedPackageAndNoDowngradeByAnUnsignedWithdrawnList) {
    start();
    // The signature itself is valid, but with no version in it the offer is refused before
    // anything is fetched, as the hit count of 0 shows.
    offer("99.0.0", key.sign(package, "timestamp:1"));
    EXPECT_FALSE(check_for_update(*app, "page"));
    EXPECT_THAT(last_event()["data"]["detail"].get<std::string>(), HasSubstr("names no version"));
    EXPECT_EQ(server.hits(k_package), 0);
    // A genuine package, correctly signed as 1.0.17, offered under a higher number: the signature
    // matches the bytes, and the version in it gives the mismatch away.
    offer("99.0.0", key.sign(package, "version:1.0.17"));
    EXPECT_FALSE(check_for_update(*app, "page"));
    EXPECT_THAT(last_event()["data"]["detail"].get<std::string>(), HasSubstr("signed as version 1.0.17, not 99.0.0"));
    EXPECT_EQ(update_state(*app)->ready_version(), std::nullopt);

    // The running 1.0.16 listed as withdrawn, and an older signed build offered.
    const std::string list = R"({"withdrawn":["1.0.16"]})";
    SigningKey other;
    // Older than the running version, so it may be taken only if 1.0.16 counts as withdrawn.
    offer("1.0.15", key.sign(package, "version:1.0.15"));
    // The accepted list comes last on purpose of order: once 1.0.15 has been downloaded it is a
    // waiting update, and the cases that expect none would no longer hold.
    const struct {
        const char* what;
        std::optional<std::string> signature;  // none: no signature file
        bool rolled_back;
    } cases[] = {
        {"unsigned", std::nullopt, false},
        {"signed by another key", other.signature_file(list), false},
        {"signed over another list", key.signature_file(R"({"withdrawn":[]})"), false},
        {"signed by the update key", key.signature_file(list), true},
    };
    for (const auto& c : cases) {
        server.answer(k_withdrawn, {200, list});
        server.answer(std::string(k_withdrawn) + ".minisig",
                      c.signature ? LoopbackServer::Answer{200, *c.signature, "text/plain"}
                                  : LoopbackServer::Answer{404, "", "text/plain"});
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(check_for_update(*app, "page"), c.rolled_back) << c.what;
        const std::string logged = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(update_state(*app)->ready_version(),
                  c.rolled_back ? std::optional<std::string>("1.0.15") : std::nullopt)
            << c.what;
        // An ignored list is not an error: the check goes on as if nothing were withdrawn, and
        // standard error says how many versions were passed over.
        EXPECT_EQ(logged.find("its 1 withdrawn versions are ignored") != std::string::npos, !c.rolled_back)
            << c.what << ": " << logged;
        if (!c.rolled_back) {
            // currentWithdrawn stays false although the list names the running version, because
            // the list was not accepted.
            EXPECT_EQ(last_event()["data"],
                      (json{{"currentWithdrawn", false}, {"reason", "page"}, {"result", "up-to-date"}}))
                << c.what;
        }
    }
    // After the accepted list the final event is the download of the older build, not an
    // up-to-date check.
    EXPECT_EQ(last_event()["type"], "desktop.update.download");
}

TEST_F(UpdateCheck, AFailedWithdrawnListFailsTheCheckBeforeTheFeedIsAsked) {
    start();
    const std::string url = server.url(k_withdrawn);
    // A single bad entry spoils the whole list: the number 5 beside a good version, or 1.0 without
    // its third part. A bare array lacks the withdrawn member, and a 204 is a successful answer
    // whose empty body does not parse.
    const struct {
        LoopbackServer::Answer answer;
        std::string detail;
    } cases[] = {
        {{200, R"({"withdrawn":["1.0.3",5]})"}, url + ": 5 is not a string"},
        {{200, R"({"withdrawn":["1.0"]})"}, url + ": 1.0: \"1.0\" is not a semantic version"},
        {{200, R"(["1.0.3"])"}, url + " has no withdrawn array"},
        {{404, "gone"}, url + " answered 404 Not Found"},
        {{204, ""}, url + " is not JSON: "},
    };
    for (const auto& c : cases) {
        server.answer(k_withdrawn, c.answer);
        EXPECT_FALSE(check_for_update(*app, "page"));
        EXPECT_EQ(status(), R"({"state":"failed","detail":"could not reach the update server"})");
        const json event = last_event();
        // Severity 2 marks a check that could not be completed; a refused download or a failed
        // install is logged with 3.
        EXPECT_EQ(event["severity"], 2);
        EXPECT_THAT(event["data"]["detail"].get<std::string>(), HasSubstr(c.detail));
        EXPECT_EQ(event["data"]["waiting"], nullptr);
    }
    // The list is fetched first and its failure ends the check, so the feed was not asked in any
    // of the cases.
    EXPECT_EQ(server.hits(k_feed), 0);

    // With an update waiting, the status goes back to it.
    server.answer(k_withdrawn, {200, R"({"withdrawn":[]})"});
    offer("1.0.17", key.sign(package, "version:1.0.17"));
    ASSERT_TRUE(check_for_update(*app, "page"));
    server.answer(k_withdrawn, {500, ""});
    // The check itself still reports false, although the status shows the earlier update as ready.
    EXPECT_FALSE(check_for_update(*app, "page"));
    EXPECT_EQ(status(), R"({"state":"ready","version":"1.0.17"})");
    EXPECT_EQ(last_event()["data"]["waiting"], "1.0.17");
}

TEST_F(UpdateCheck, InstallSwapsTheFolderAndTheNextStartReportsIt) {
    start();
    // With nothing downloaded the install stops before it writes a record, so the next start has
    // nothing to report.
    EXPECT_EQ(install_ready_update(*app, "page", false).error().message(), "No update is downloaded.");
    EXPECT_FALSE(std::filesystem::exists(record_path()));

    offer("1.0.17", key.sign(package, "version:1.0.17"));
    ASSERT_TRUE(check_for_update(*app, "launch"));
    // The last argument says whether to start the program again afterwards; here the app is
    // quitting, so it is false.
    Result<std::string> installed = install_ready_update(*app, "quit", false);
    ASSERT_TRUE(installed) << installed.error().message();
    EXPECT_EQ(installed.value(), "1.0.17");
    EXPECT_EQ(status(), R"({"state":"installed","version":"1.0.17"})");
    EXPECT_EQ(read_whole(app_folder / "tesk"), "new program");
    // The old folder had no webroot, so this file shows that the package's whole tree was put in
    // place, not just the program.
    EXPECT_EQ(read_whole(app_folder / "webroot/index.html"), "<p>1.0.17</p>");
    EXPECT_EQ(last_event()["data"], (json{{"result", "installed"}, {"version", "1.0.17"}, {"via", "quit"}}));
    const std::string record = read_whole(record_path());
    // The record keeps a fixed member order; only the time varies, hence the pattern.
    EXPECT_TRUE(
        std::regex_match(record, std::regex(R"(\{"from":"1\.0\.16","to":"1\.0\.17","via":"quit","at_ms":\d+\})")))
        << record;

    // This process still runs 1.0.16: as the next start, it reports that the install did not take.
    report_applied_install(*app);
    // The record is removed once it has been reported, so one install gives one report.
    EXPECT_FALSE(std::filesystem::exists(record_path()));
    json applied = last_event();
    EXPECT_EQ(applied["severity"], 3);
    EXPECT_EQ(applied["data"]["result"], "still-old-version");
    EXPECT_EQ(applied["data"]["running"], "1.0.16");

    // A record of an install of the running version, made "later" than now (a clock set back).
    std::ofstream(record_path()) << R"({"via":"page","extra":1,"at_ms":99999999999999,"to":"1.0.16","from":"1.0.15"})"
                                 << "\n";
    report_applied_install(*app);
    applied = last_event();
    EXPECT_EQ(applied["severity"], 1);
    // The record's time lies in the future, so the elapsed time would be negative and is given as
    // 0. The unknown member and the different order of members do not stop the record from being
    // read.
    EXPECT_EQ(applied["data"], (json{{"from", "1.0.15"},
                                     {"result", "running-new-version"},
                                     {"running", "1.0.16"},
                                     {"secondsAfterInstall", 0},
                                     {"to", "1.0.16"},
                                     {"via", "page"}}));
    // Neither of the next two calls may add an event: one finds no record, the other a broken one.
    const std::size_t count = events().size();
    report_applied_install(*app);                                         // no record: nothing
    std::ofstream(record_path()) << R"({"from":"1.0.15","to":"1.0.16")";  // cut short by a crash
    ::testing::internal::CaptureStderr();
    report_applied_install(*app);
    // The broken record is mentioned on standard error and then deleted, so it does not come up
    // again at each start.
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("is not an install record"));
    EXPECT_FALSE(std::filesystem::exists(record_path()));
    EXPECT_EQ(events().size(), count);
}

TEST_F(UpdateCheck, APageInstallAsksToStartTheNewProgramOnceTheAppHasClosed) {
    start();
    offer("1.0.17", key.sign(package, "version:1.0.17"));
    ASSERT_TRUE(check_for_update(*app, "launch"));
    ASSERT_TRUE(install_ready_update(*app, "page", true));
    // The install only leaves a request; taking it from the state is a separate step, done by
    // whoever starts the program after the app has closed.
    std::optional<Relaunch> next = update_state(*app)->take_relaunch();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->program, app_folder / "tesk");
    // By convention the first argument is the program's own path; there are no others.
    EXPECT_EQ(next->args, std::vector<std::string>{(app_folder / "tesk").string()});
}

TEST_F(UpdateCheck, AnInstallIntoAFolderItCannotWriteFailsAndLeavesNoRecord) {
    Updater settings;
    // Set before start(), which keeps an install folder that is already given.
    settings.install_dir = unwritable_app_folder(home);
    start(settings);
    offer("1.0.17", key.sign(package, "version:1.0.17"));
    ASSERT_TRUE(check_for_update(*app, "launch"));
    // The caller gets a short sentence; the cause, such as the folder that could not be created,
    // goes into the event's detail.
    EXPECT_EQ(install_ready_update(*app, "page", true).error().message(), "The update could not be installed.");
    EXPECT_EQ(
        status(),
        R"({"state":"failed","detail":"the update could not be installed; download it from morvale.example instead"})");
    // A record left behind here would make the next start report an install that did not happen.
    EXPECT_FALSE(std::filesystem::exists(record_path()));
    const json event = last_event();
    EXPECT_EQ(event["severity"], 3);
    EXPECT_EQ(event["data"]["result"], "failed");
    // A root user writes anywhere but /sys, where no installed folder can be either.
    EXPECT_THAT(event["data"]["detail"].get<std::string>(),
                HasSubstr(::geteuid() == 0 ? "not an installed application folder" : "creating "));
    // A restart was asked for, but with no new program in place there must be no request for one.
    EXPECT_FALSE(update_state(*app)->take_relaunch());
}

TEST_F(UpdateCheck, TheLoopChecksAtLaunchThenAgainAfterEachInterval) {
    Updater settings;
    settings.recheck_interval = std::chrono::milliseconds(100);
    start(settings);
    // A 204 from the feed means there is no update, so each round ends after the feed request and
    // nothing is downloaded.
    server.answer(k_feed, {204, ""});
    launch_update_loop(*app);
    // Waits up to 200 times 25 ms, 5 seconds in all, and stops as soon as the third request has
    // come in.
    for (int i = 0; i < 200 && server.hits(k_feed) < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_GE(server.hits(k_feed), 3);
    // Only the first two events are looked at, since the third check may not have written its own
    // yet.
    const std::vector<json> seen = events();
    EXPECT_EQ(seen[0]["data"], (json{{"currentWithdrawn", false}, {"reason", "launch"}, {"result", "up-to-date"}}));
    EXPECT_EQ(seen[1]["data"]["reason"], "recheck");
}

TEST_F(UpdateCheck, CommandsCheckTheCallerFirst) {
    start();
    app->state<shell::OwnOrigin>()->set("http://localhost:8080");
    offer("1.0.17", key.sign(package, "version:1.0.17"));
    EXPECT_EQ(
        shell::testing::call_shell(*app, "update_check", json::object(), "http://localhost:8081/").answer.json_text,
        R"("Refused: the page at http://localhost:8081 is not this app's page.")");
    // The refusal came before any work: the foreign page could not even cause a request to the
    // feed.
    EXPECT_EQ(server.hits(k_feed), 0);
    // The command answers null whatever it found; the page learns the outcome from update_status.
    EXPECT_EQ(shell::testing::call_shell(*app, "update_check").answer.json_text, "null");
    EXPECT_EQ(shell::testing::call_shell(*app, "update_status").answer.json_text,
              R"({"state":"ready","version":"1.0.17"})");
    EXPECT_EQ(shell::testing::call_shell(*app, "update_now", json::object(), "http://localhost:8081/").answer.json_text,
              R"("Refused: the page at http://localhost:8081 is not this app's page.")");
    // The refused update_now left the downloaded update waiting, neither installed nor dropped.
    EXPECT_EQ(update_state(*app)->ready_version(), "1.0.17");
}

TEST(UpdateReports, AreSentToTheTelemetryEndpointWhenOneIsConfigured) {
    TempDir home;
    LoopbackServer telemetry;
    ::setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home.path() / "state").c_str(), 1);
    auto app = shell::testing::shell_test_app();
    report::init(*app, "tesk", {telemetry.url(""), host::UrlPolicy::https_or_loopback_http});
    report::report_event(*app, "check", 1, {{"reason", "page"}});
    // The post does not have to be there when report_event returns, so the test polls for up to
    // 200 times 10 ms, 2 seconds.
    for (int i = 0; i < 200 && telemetry.posts().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(telemetry.posts().size(), 1u);
    const std::string line = read_whole(home.path() / "state/org.example.tesk-test/logs/update.log");
    // The body is a JSON array holding the very text of the log line. The line's newline is cut
    // off to put it between the brackets, and one is added on both sides of the comparison.
    EXPECT_EQ(telemetry.posts()[0].body + "\n", "[" + line.substr(0, line.size() - 1) + "]\n");
    EXPECT_EQ(telemetry.posts()[0].origin, "http://localhost");
    EXPECT_EQ(telemetry.hits("/api/telemetry/batch"), 0);  // a POST, counted apart from GETs
}

TEST(WithdrawnVersions, TheComparatorTakesNewerVersionsAndRollsBackOnlyOffAWithdrawnOne) {
    const auto v = [](const char* text) { return host::SemanticVersion::parse(text).value(); };
    // A release carries its version both as text and parsed, and both are filled from the same
    // string.
    const auto offered = [&](const char* text) {
        host::Release release;
        release.version = text;
        release.semantic_version = v(text);
        return release;
    };
    // The running version is 1.0.16 in each case. A newer offer is taken unless it is withdrawn
    // itself; an older one only if 1.0.16 is withdrawn and the offer is not. Withdrawing 1.0.16+b2
    // does not touch 1.0.16, as the build part has to match too. 1.0.16-rc.1 ranks below 1.0.16,
    // so it counts as a step back and is taken once 1.0.16 is withdrawn.
    const struct {
        std::vector<const char*> withdrawn;
        const char* offer;
        bool taken;
    } cases[] = {
        {{}, "1.0.17", true},
        {{}, "1.0.15", false},
        {{}, "1.0.16", false},
        {{"1.0.17"}, "1.0.17", false},
        {{"1.0.17"}, "1.0.18", true},
        {{"1.0.16"}, "1.0.15", true},
        {{"1.0.16"}, "1.0.16", false},
        {{"1.0.16"}, "1.0.17", true},
        {{"1.0.16", "1.0.15"}, "1.0.15", false},
        {{"1.0.16+b2"}, "1.0.15", false},
        {{"1.0.16"}, "1.0.16-rc.1", true},
    };
    for (const auto& c : cases) {
        WithdrawnList list;
        for (const char* text : c.withdrawn)
            list.push_back(v(text));
        EXPECT_EQ(withdrawn_aware_comparator(list)(v("1.0.16"), offered(c.offer)), c.taken) << c.offer;
    }
    // Each latest.json in the address is replaced, not just the last one.
    EXPECT_EQ(withdrawn_url("https://h/latest.json/app/latest.json"), "https://h/withdrawn.json/app/withdrawn.json");
}

TEST(DownloadProgressSteps, OneStatusPerWholePercent) {
    DownloadProgress progress("1.0.17");
    std::vector<std::uint64_t> reported;
    // Each chunk is half a percent. The first leaves the whole percent at 0 and gives no status;
    // the second reaches 1, so the first report comes at 2 bytes, the last at 200, and there are
    // 100 in all.
    for (int i = 0; i < 200; ++i)
        if (auto status = progress.on_chunk(1, 200)) {
            EXPECT_EQ(status->total, 200u);
            reported.push_back(status->received);
        }
    ASSERT_EQ(reported.size(), 100u);
    EXPECT_EQ(reported.front(), 2u);
    EXPECT_EQ(reported.back(), 200u);

    DownloadProgress unknown("1.0.17");
    // Without a total there is no percentage to step through, so no chunk gives a status.
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(unknown.on_chunk(1000, std::nullopt));
}

TEST(InstallRecord, ReadsOnlyWholeRecords) {
    // White space after the closing brace is allowed, including the line end of a hand-edited or
    // copied file.
    EXPECT_TRUE(read_pending_install(R"({"from":"1","to":"2","via":"page","at_ms":5})"
                                     "\r\n\t "));
    // In order: nothing at all, text after the object, a missing via, a negative time, a number
    // where a string belongs, a member given twice, and an array instead of an object.
    for (const char* text :
         {"", R"({"from":"1","to":"2","via":"page","at_ms":5}x)", R"({"from":"1","to":"2","at_ms":5})",
          R"({"from":"1","to":"2","via":"page","at_ms":-5})", R"({"from":"1","to":2,"via":"p","at_ms":5})",
          R"({"from":"1","to":"2","via":"page","via":"quit","at_ms":5})", "[]"})
        EXPECT_FALSE(read_pending_install(text)) << text;
    // The text has no line end, and its members come in the order the install test expects on
    // disk.
    EXPECT_EQ(write_pending_install({"1.0.16", "1.0.17", "page", 12}),
              R"({"from":"1.0.16","to":"1.0.17","via":"page","at_ms":12})");
}

TEST(MenuLabels, FollowTheStatus) {
    UpdateStatus status;
    status.state = UpdateStatus::State::downloading;
    status.version = "1.0.17";
    status.received = 3;
    status.total = 7;
    // 3 of 7 is 42.86 percent, and the label cuts the fraction off.
    EXPECT_EQ(update_menu_label(status), "Downloading 1.0.17 (42%)\u2026");
    status.received = 9;
    // More bytes than announced are shown as they are: 9 of 7 is 128.57 percent, cut to 128 and
    // not held at 100.
    EXPECT_EQ(update_menu_label(status), "Downloading 1.0.17 (128%)\u2026");
    // A total of 0 cannot be divided by, so the label leaves the percentage out, while the JSON
    // below still carries the 0.
    status.total = 0;
    EXPECT_EQ(update_menu_label(status), "Downloading 1.0.17\u2026");
    EXPECT_EQ(status_json(status).dump(), R"({"state":"downloading","version":"1.0.17","received":9,"total":0})");
    EXPECT_EQ(update_menu_label(UpdateStatus{}), "Check for Updates\u2026");
}

}  // namespace
}  // namespace tesk::update
