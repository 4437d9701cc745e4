// The command channel in a real webview under the test's display: the probe application's
// pages call every kind of command and print what they saw.
#include "support/child_process.h"

#include "tesk/testing/temp_dir.h"

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <set>
#include <sstream>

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

}  // namespace
}  // namespace tesk::testing
