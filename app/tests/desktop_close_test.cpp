// Closing the real application straight after an edit, on the document probe's page
// (document-probe/probe-main.ts): the window manager's close of the main window and a SIGTERM
// both let the page write its pending autosave first, so the edit is there after the next
// start; a page stuck in a script does not keep the application from ending.
#include "support/child_process.h"
#include "support/probe_reports.h"
#include "support/save_dialog.h"

#include "tesk/testing/temp_dir.h"

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

namespace tesk::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr auto k_page_timeout = 180s;

// The main window's id, as a window manager would see it.
std::string main_window(ChildProcess& app) {
    std::istringstream windows(wait_for_windows(app.pid(), 60s));
    std::string first;
    std::getline(windows, first);
    return first;
}

// The window manager's close: WM_DELETE_WINDOW to the main window.
void close_main_window(ChildProcess& app) {
    const std::string window = main_window(app);
    ASSERT_FALSE(window.empty()) << "no main window; " << app.account();
    ChildProcess closer({TESK_WM_CLOSE, window}, {});
    ASSERT_EQ(closer.wait_exit(30s), 0) << closer.account();
}

void send_sigterm(ChildProcess& app) { app.send_signal(SIGTERM); }

class DesktopClose : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs a display (the test scripts run under xvfb-run)";
        program = install_beside_webroot(TESK_APP_BINARY, TESK_DOCUMENT_PROBE_WEBROOT, home.path() / "bin");
    }

    // Runs the app with the probe in `mode` until it reports `name`, then ends it with `close`
    // at once; answers the report, and the app's output in `said`.
    json run_then_close(const std::string& mode, const std::string& name,
                        const std::function<void(ChildProcess&)>& close, std::string* said = nullptr) {
        std::ofstream(home.path() / "bin/webroot/probe-config.json") << json{{"mode", mode}}.dump();
        ChildProcess app({program.string()}, desktop_test_environment(home.path()));
        const json seen = wait_for_report(app, name, k_page_timeout);
        EXPECT_FALSE(seen.is_null()) << app.account();
        close(app);
        EXPECT_EQ(app.wait_exit(60s), 0) << app.account();
        if (said)
            *said = app.output_text();
        return seen;
    }

    // The next start: what the page recovered.
    json recovered() {
        std::ofstream(home.path() / "bin/webroot/probe-config.json") << json{{"mode", "recover-cells"}}.dump();
        ChildProcess app({program.string()}, desktop_test_environment(home.path()));
        const json seen = wait_for_report(app, "recovered-cells", k_page_timeout);
        EXPECT_FALSE(seen.is_null()) << app.account();
        app.send_signal(SIGTERM);
        EXPECT_EQ(app.wait_exit(60s), 0) << app.account();
        return seen;
    }

    TempDir home;
    std::filesystem::path program;
};

const json k_five_purls = json::array({"purl", "purl", "purl", "purl", "purl"});

TEST_F(DesktopClose, EditsMadeJustBeforeTheWindowManagerClosesTheWindowAreThereAfterTheNextStart) {
    EXPECT_EQ(run_then_close("edit-then-close", "edited", close_main_window), "purl");
    const json seen = recovered();
    EXPECT_EQ(seen["row1"], k_five_purls) << seen;
}

TEST_F(DesktopClose, EditsMadeJustBeforeASigtermAreThereAfterTheNextStart) {
    EXPECT_EQ(run_then_close("edit-then-close", "edited", send_sigterm), "purl");
    const json seen = recovered();
    EXPECT_EQ(seen["row1"], k_five_purls) << seen;
}

// The close writes the whole of a large chart, which takes a while; it waits for the save.
TEST_F(DesktopClose, AnEditOnALargeChartJustBeforeTheCloseIsThereAfterTheNextStart) {
    EXPECT_EQ(run_then_close("large-edit-then-close", "edited", close_main_window), "ssk");
    const json seen = recovered();
    EXPECT_EQ(seen["rows"], 2000) << seen;
    EXPECT_EQ(seen["large"], "ssk") << seen;
}

// A page that never returns to its event loop cannot answer: the window closes without it
// once the wait's limit has passed, and the application ends as after any close.
TEST_F(DesktopClose, APageStuckInAScriptDoesNotKeepTheApplicationFromEnding) {
    std::string said;
    run_then_close("stuck-after-edit", "held", close_main_window, &said);
    EXPECT_NE(said.find("did not finish writing within"), std::string::npos) << said;
}

}  // namespace
}  // namespace tesk::testing
