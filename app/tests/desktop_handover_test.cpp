// Junk handed to a running instance by a later launch, in the real application under the test's
// display with the real web client (document-probe/probe-main.ts): files that begin like an
// archive or a chart file and are none, one large enough to travel in parts, and random bytes.
// Each is refused with a notice of its own, while the page still edits and autosaves, and the
// open document and its autosave are as they were.
#include "support/child_process.h"
#include "support/files.h"
#include "support/probe_reports.h"

#include "tesk/testing/temp_dir.h"

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <set>

#include <gtest/gtest.h>

namespace tesk::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr auto k_page_timeout = 180s;

std::string noise(std::size_t bytes, std::uint32_t seed) {
    std::string text(bytes, '\0');
    for (std::size_t i = 0; i < bytes; ++i)
        text[i] = static_cast<char>(((i + seed) * 2654435761u) >> 13);
    return text;
}

TEST(DesktopHandover, JunkHandedToARunningInstanceIsRefusedFileByFileAndNothingIsLost) {
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test scripts run under xvfb-run)";
    tesk::testing::TempDir home;
    const auto program = install_beside_webroot(TESK_APP_BINARY, TESK_DOCUMENT_PROBE_WEBROOT, home.path() / "bin");
    const std::vector<std::pair<std::string, std::string>> junk = {
        // The shell finds no archive directory at its end.
        {"archive-start.tesk", "PK" + noise(1u << 20, 1)},
        // With a directory's end record, the page's archive reader refuses it; larger than one
        // answer of the shell, it reaches the page in parts.
        {"large-archive-start.tesk", "PK" + noise(9u << 20, 2) + "PK\x05\x06" + std::string(18, '\0')},
        {"chart-start.tesk", "{" + noise(64u << 10, 3)},
        {"random.tesk", noise(256u << 10, 4)},
    };
    std::vector<std::string> later_args = {program.string()};
    for (const auto& [name, bytes] : junk) {
        write(home.path() / "docs" / name, bytes);
        later_args.push_back((home.path() / "docs" / name).string());
    }
    std::ofstream(home.path() / "bin/webroot/probe-config.json")
        << json{{"mode", "junk-handover"}, {"files", junk.size()}}.dump();

    ChildProcess app({program.string()}, desktop_test_environment(home.path()));
    const json ready = wait_for_report(app, "ready", k_page_timeout);
    ASSERT_EQ(ready, (json{{"cell", "purl"}})) << app.account();
    ChildProcess later(later_args, desktop_test_environment(home.path()));
    EXPECT_EQ(later.wait_exit(60s), 0) << later.account();
    const json refused = wait_for_report(app, "refused", k_page_timeout);
    ASSERT_TRUE(refused.is_object()) << app.account();

    const std::string could_not_open =
        "This file could not be opened. It may not be a Tesk chart, or it may be damaged.";
    // The chart file's start is walked before it is parsed, and the walk meets a list where a
    // chart holds none before the parser would meet the broken text.
    const std::string misshapen_chart =
        "The chart in the file holds a list or record where no chart has one; the file was not opened.";
    std::multiset<std::string> notices;
    for (const auto& notice : refused.at("notices"))
        notices.insert(notice.get<std::string>());
    EXPECT_EQ(notices, (std::multiset<std::string>{could_not_open, could_not_open, could_not_open, misshapen_chart}))
        << refused.dump();
    EXPECT_EQ(refused.at("unchanged"),
              (json{{"cell", "purl"}, {"rows", true}, {"undoSteps", true}, {"autosave", true}}));
    EXPECT_EQ(refused.at("edited"), "purl");
    EXPECT_TRUE(app.wait_for_stderr("random.tesk is neither a chart archive nor a chart file", 10s))
        << app.stderr_text();
    EXPECT_TRUE(
        app.wait_for_stderr("/archive-start.tesk begins like a chart archive but has no archive directory", 10s))
        << app.stderr_text();

    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait_exit(60s), 0) << app.stderr_text();
}

}  // namespace
}  // namespace tesk::testing
