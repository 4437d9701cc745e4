// The real application's single-instance socket under attack from local processes: clients
// that hold it up, and its socket file replaced by a listener that never answers or by a plain
// file. A later launch hands over or ends with its line; a second instance never starts.
#include "support/child_process.h"
#include "support/files.h"

#include "tesk/testing/temp_dir.h"

#include <nlohmann/json.hpp>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include <gtest/gtest.h>

namespace tesk::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto k_page_timeout = 120s;
constexpr const char* k_did_not_answer = "but did not answer; this launch ends. Try again in a moment.";

// A connected (or, with `listen_instead`, a listening) socket at `path`; -1 when it fails.
int unix_socket(const std::filesystem::path& path, bool listen_instead) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const auto* at = reinterpret_cast<const sockaddr*>(&address);
    const bool ok = listen_instead ? ::bind(fd, at, sizeof address) == 0 && ::listen(fd, 4) == 0
                                   : ::connect(fd, at, sizeof address) == 0;
    if (!ok) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The real app on the probe page, which takes each later launch's documents, in a home of its
// own with a document beside it.
class DesktopInstance : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs a display (the test scripts run under xvfb-run)";
        write(home.path() / "bin/webroot/probe-config.json", nlohmann::json{{"mode", "take"}}.dump());
        write(home.path() / "docs/chart.tesk", "knit");
        app = std::make_unique<ChildProcess>(std::vector<std::string>{program.string()}, environment);
        ASSERT_TRUE(app->wait_for_output("PROBE-LISTENING", k_page_timeout)) << app->account();
    }

    TempDir home;
    const std::filesystem::path program =
        install_beside_webroot(TESK_APP_BINARY, TESK_PROBE_WEBROOT, home.path() / "bin");
    const std::map<std::string, std::string> environment = desktop_test_environment(home.path());
    std::unique_ptr<ChildProcess> app;
};

TEST_F(DesktopInstance, ABlockedSocketNeverStartsASecondInstanceAndTheFirstKeepsWorking) {
    std::filesystem::path socket;
    for (const auto& entry : std::filesystem::directory_iterator(home.path() / "runtime"))
        if (entry.is_socket())
            socket = entry.path();
    ASSERT_FALSE(socket.empty()) << "the running instance has no socket";

    // More idle clients than the instance serves at once, and one that sends a byte and stops.
    std::vector<int> holders;
    for (int i = 0; i < 80; ++i)
        if (const int fd = unix_socket(socket, false); fd >= 0)
            holders.push_back(fd);
    ASSERT_GE(holders.size(), 16u);
    ASSERT_EQ(::send(holders.back(), "/", 1, MSG_NOSIGNAL), 1);
    {
        ChildProcess later({program.string(), "docs/chart.tesk"}, environment, home.path());
        EXPECT_EQ(later.wait_exit(60s), 0) << later.account();
        EXPECT_TRUE(app->wait_for_output("PROBE-TAKEN 1", k_page_timeout)) << app->account();
    }
    for (const int fd : holders)
        ::close(fd);

    // The socket file replaced under the instance: by a listener that never answers, then by a
    // plain file. Each later launch ends with its line and starts no page of its own.
    for (const bool plain_file : {false, true}) {
        SCOPED_TRACE(plain_file ? "a plain file" : "a listener that never answers");
        std::filesystem::remove(socket);
        int foreign = -1;
        if (plain_file)
            write(socket, "");
        else
            ASSERT_GE(foreign = unix_socket(socket, true), 0);
        ChildProcess later({program.string(), "docs/chart.tesk"}, environment, home.path());
        EXPECT_EQ(later.wait_exit(60s), 1) << later.account();
        EXPECT_NE(later.stderr_text().find(k_did_not_answer), std::string::npos) << later.stderr_text();
        EXPECT_EQ(later.output_text().find("PROBE"), std::string::npos) << later.account();
        if (foreign >= 0)
            ::close(foreign);
    }

    EXPECT_FALSE(app->wait_exit(0s)) << "the first instance ended";
    app->send_signal(SIGTERM);
    EXPECT_EQ(app->wait_exit(60s), 0) << app->stderr_text();
}

// The profile's lock file spoilt: a folder or a symbolic link before the app starts, removed
// or replaced by a folder while it runs. Each later launch still hands its document over to
// the one instance, which takes it; none starts a page of its own.
TEST_F(DesktopInstance, ASpoiltLockFileNeverStartsASecondInstanceOnTheProfile) {
    const std::filesystem::path profile = home.path() / "data/com.morvale.tesk";
    const std::filesystem::path lock = profile / "instance.lock";
    ASSERT_TRUE(std::filesystem::is_regular_file(lock)) << "the running instance has no lock file at " << lock;
    const struct {
        const char* name;
        bool before_start;
        std::function<void()> spoil;
    } cases[] = {
        {"removed under the instance", false, [&] { std::filesystem::remove(lock); }},
        {"replaced by a folder under the instance", false, [&] { std::filesystem::create_directory(lock); }},
        {"a symbolic link when the app starts", true,
         [&] {
             std::filesystem::remove_all(lock);
             std::filesystem::create_symlink(home.path() / "elsewhere", lock);
         }},
        {"a folder when the app starts", true,
         [&] {
             std::filesystem::remove_all(lock);
             std::filesystem::create_directory(lock);
         }},
    };
    int taken = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before_start) {
            app->send_signal(SIGTERM);
            ASSERT_EQ(app->wait_exit(60s), 0) << app->stderr_text();
            c.spoil();
            app = std::make_unique<ChildProcess>(std::vector<std::string>{program.string()}, environment);
            ASSERT_TRUE(app->wait_for_output("PROBE-LISTENING", k_page_timeout)) << app->account();
            taken = 0;
        } else {
            c.spoil();
        }
        for (int i = 0; i < 2; ++i) {
            ChildProcess later({program.string(), "docs/chart.tesk"}, environment, home.path());
            EXPECT_EQ(later.wait_exit(60s), 0) << later.account();
            EXPECT_EQ(later.output_text().find("PROBE"), std::string::npos) << later.account();
            EXPECT_TRUE(app->wait_for_output("PROBE-TAKEN " + std::to_string(++taken), k_page_timeout))
                << app->account();
        }
        EXPECT_FALSE(std::filesystem::exists(home.path() / "elsewhere"));
        EXPECT_FALSE(app->wait_exit(0s)) << "the first instance ended";
    }
    app->send_signal(SIGTERM);
    EXPECT_EQ(app->wait_exit(60s), 0) << app->stderr_text();
}

// A profile folder moved to another disk and left behind a symbolic link: the app starts on
// the folder the link leads to, and later launches through the link hand over to it.
TEST_F(DesktopInstance, AProfileFolderBehindASymbolicLinkStillHasOneInstance) {
    app->send_signal(SIGTERM);
    ASSERT_EQ(app->wait_exit(60s), 0) << app->stderr_text();
    const std::filesystem::path profile = home.path() / "data/com.morvale.tesk";
    const std::filesystem::path moved = home.path() / "other-disk/com.morvale.tesk";
    std::filesystem::create_directories(moved.parent_path());
    std::filesystem::rename(profile, moved);
    std::filesystem::create_directory_symlink(moved, profile);

    app = std::make_unique<ChildProcess>(std::vector<std::string>{program.string()}, environment);
    ASSERT_TRUE(app->wait_for_output("PROBE-LISTENING", k_page_timeout)) << app->account();
    for (int i = 1; i <= 2; ++i) {
        ChildProcess later({program.string(), "docs/chart.tesk"}, environment, home.path());
        EXPECT_EQ(later.wait_exit(60s), 0) << later.account();
        EXPECT_EQ(later.output_text().find("PROBE"), std::string::npos) << later.account();
        EXPECT_TRUE(app->wait_for_output("PROBE-TAKEN " + std::to_string(i), k_page_timeout)) << app->account();
    }
    EXPECT_TRUE(std::filesystem::is_symlink(profile));
    EXPECT_TRUE(std::filesystem::is_regular_file(moved / "instance.lock"));
    EXPECT_FALSE(app->wait_exit(0s)) << "the first instance ended";
    app->send_signal(SIGTERM);
    EXPECT_EQ(app->wait_exit(60s), 0) << app->stderr_text();
}

// A later launch whose runtime folder is another one, a relative one or none still finds the
// instance on its profile through the profile's lock and hands its document over; one naming
// too much is refused with its reason. No second instance starts.
TEST_F(DesktopInstance, LaterLaunchesOfAnyRuntimeFolderReachTheOneInstanceOnTheProfile) {
    std::filesystem::create_directories(home.path() / "other-runtime");
    std::filesystem::permissions(home.path() / "other-runtime", std::filesystem::perms::owner_all);
    std::filesystem::create_directories(home.path() / "tmp");
    const struct {
        const char* name;
        std::string runtime;
    } launches[] = {
        {"another runtime folder", (home.path() / "other-runtime").string()},
        {"a relative runtime folder", "runtime"},
        {"an empty runtime folder, which counts as none", ""},
    };
    int taken = 0;
    for (const auto& launch : launches) {
        SCOPED_TRACE(launch.name);
        auto later_environment = environment;
        later_environment["TMPDIR"] = (home.path() / "tmp").string();
        later_environment["XDG_RUNTIME_DIR"] = launch.runtime;
        ChildProcess later({program.string(), "docs/chart.tesk"}, later_environment, home.path());
        EXPECT_EQ(later.wait_exit(60s), 0) << later.account();
        EXPECT_EQ(later.output_text().find("PROBE"), std::string::npos) << later.account();
        EXPECT_TRUE(app->wait_for_output("PROBE-TAKEN " + std::to_string(++taken), k_page_timeout)) << app->account();
    }

    std::vector<std::string> many{program.string()};
    for (int i = 0; i < 17; ++i)
        many.push_back("docs/chart-" + std::to_string(i) + ".tesk");
    ChildProcess refused(many, environment, home.path());
    EXPECT_EQ(refused.wait_exit(60s), 1) << refused.account();
    EXPECT_NE(refused.stderr_text().find("A launch may hand over at most 16 documents at once; this one named "
                                         "17. Open them in smaller groups."),
              std::string::npos)
        << refused.stderr_text();
    EXPECT_EQ(refused.output_text().find("PROBE"), std::string::npos) << refused.account();

    EXPECT_FALSE(app->wait_exit(0s)) << "the first instance ended";
    app->send_signal(SIGTERM);
    EXPECT_EQ(app->wait_exit(60s), 0) << app->stderr_text();
}

}  // namespace
}  // namespace tesk::testing
