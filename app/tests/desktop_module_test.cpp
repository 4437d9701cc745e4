// The page's code fetched late, in the real application under the test's display: the 3-D view's
// modules (the topology engine's chunk, the kernels' modules) are fetched only when the view
// opens. The application's folder is rebuilt in the meantime, as a build or an update does it:
// the folder removed, and another one written with other chunk names, not yet whole. The page
// started from the first build still gets that build's modules from its server: the view shows
// its mesh and settles (module-probe/probe-main.ts).
#include "support/child_process.h"
#include "support/probe_reports.h"

#include "tesk/testing/temp_dir.h"

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

namespace tesk::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Replaces the folder as the web build does: removes it, then writes a build of other chunk
// names whose scripts and modules are not there yet. replaced.json tells the page it is done.
void rebuild_without_the_modules(const std::filesystem::path& webroot, const std::filesystem::path& source) {
    std::filesystem::remove_all(webroot);
    std::filesystem::copy(source, webroot, std::filesystem::copy_options::recursive);
    std::filesystem::remove_all(webroot / "tesk/chunks");
    std::filesystem::remove_all(webroot / "tesk/wasm");
    std::filesystem::create_directories(webroot / "tesk/chunks");
    std::ofstream(webroot / "tesk/chunks/engine-tesk-topology-OTHERBLD.js") << "export default null;\n";
    std::ofstream(webroot / "replaced.json") << json{{"replaced", true}}.dump();
}

TEST(DesktopModules, APageKeepsItsOwnBuildsModulesWhenTheFolderIsRebuiltUnderIt) {
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test scripts run under xvfb-run)";
    TempDir home;
    const auto program = install_beside_webroot(TESK_APP_BINARY, TESK_MODULE_PROBE_WEBROOT, home.path() / "bin");
    ChildProcess app({program.string()}, desktop_test_environment(home.path()));
    ASSERT_TRUE(wait_for_report(app, "started", 180s).is_boolean()) << app.account();

    rebuild_without_the_modules(home.path() / "bin/webroot", TESK_MODULE_PROBE_WEBROOT);

    const json view = wait_for_report(app, "view", 180s);
    ASSERT_TRUE(view.is_object()) << app.account();
    EXPECT_EQ(view["replacementSeen"], true) << view;
    EXPECT_EQ(view["meshed"], true) << view;
    const json settle = wait_for_report(app, "settle", 180s);
    ASSERT_TRUE(settle.is_object()) << app.account();
    EXPECT_EQ(settle["stage"], "relaxed") << settle;
    ASSERT_TRUE(app.wait_for_output("PROBE-DONE", 60s)) << app.account();
    EXPECT_EQ(app.output_text().find("Importing a module script failed"), std::string::npos) << app.account();

    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait_exit(60s), 0) << app.stderr_text();
}

}  // namespace
}  // namespace tesk::testing
