// The real application under the test's display, serving a probe page bundled with the page's
// own native simulation client: a net settled through the command binding, and a simulation
// driven through NativeYarnSimBackend, both on the yarn-sim plug-in's GPU engine.
#include "support/child_process.h"
#include "support/probe_reports.h"

#include "tesk/testing/temp_dir.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

namespace tesk::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

TEST(NativeSimDesktop, ThePageSettlesANetAndSimulatesThroughThePlugIn) {
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test scripts run under xvfb-run)";
    TempDir home;
    const auto program = install_beside_webroot(TESK_APP_BINARY, TESK_NATIVE_SIM_WEBROOT, home.path() / "bin");
    std::ofstream(home.path() / "bin/webroot/probe-config.json") << json{{"mode", "round"}}.dump();
    ChildProcess app({program.string()}, desktop_test_environment(home.path()));
    ASSERT_TRUE(app.wait_for_output("PROBE-DONE", 240s)) << app.output_text();
    std::map<std::string, json> seen = probe_reports(app.output_text());
    EXPECT_EQ(seen["loaded"], true);

    // The settle: a 6 x 6 cloth laid out 1.5 apart on springs of rest 1.
    EXPECT_EQ(seen["settle json body"]["error"]["message"], "The fabric's net must come as raw bytes.");
    const json created = seen["settle create"];
    ASSERT_TRUE(created.is_object()) << created;
    EXPECT_EQ(created["id"], 1);
    EXPECT_EQ(created["tier"], "default");
    EXPECT_TRUE(created["adapter"].get<std::string>().ends_with(" (Vulkan)")) << created;
    EXPECT_EQ(seen["settle fresh"], json::array({0, 0, 0, 0, 0}));
    const json done = seen["settle done"];
    EXPECT_EQ(done["done"], 1) << done;
    EXPECT_EQ(done["converged"], 1) << done;
    EXPECT_EQ(done["runningTotal"], true) << done;
    EXPECT_EQ(seen["settle again"], json::array({done["frames"], 1, 1}));
    const json positions = seen["settle positions"];
    EXPECT_EQ(positions["floats"], 4 * 36);
    EXPECT_NEAR(positions["thickness"].get<double>(), 0.1, 1e-6);
    EXPECT_NEAR(positions["meanSpring"].get<double>(), 1.0, 0.05) << positions;
    EXPECT_EQ(seen["settle destroy"], (json{{"value", nullptr}}));
    EXPECT_EQ(seen["settle destroy again"]["error"]["message"], "There is no settle numbered 1.");

    // The simulation: two warp and two weft yarns of 12 points.
    EXPECT_EQ(seen["sim probe"], (json{{"tier", "default"}}));
    EXPECT_EQ(seen["sim info"],
              (json{{"id", 1}, {"nVerts", 48}, {"nSegs", 44}, {"tier", "default"}, {"restLengths", 44}}));
    EXPECT_EQ(seen["sim first step"], (json{{"steps", 5},
                                            {"total", 40},
                                            {"seq", 1},
                                            {"positions", 3 * 48},
                                            {"orientations", 4 * 44},
                                            {"render", false}}));
    const json rendered = seen["sim render step"];
    EXPECT_EQ(rendered["steps"], 10) << rendered;
    EXPECT_EQ(rendered["seq"], 2);
    EXPECT_EQ(rendered["vertData"], 10 * 48);
    EXPECT_EQ(rendered["twist"], 0.25);
    EXPECT_EQ(rendered["positions"], nullptr);
    EXPECT_EQ(rendered["timed"], true);
    EXPECT_EQ(seen["sim readbacks"], (json{{"positions", 4 * 48}, {"orientations", 4 * 44}, {"scale", 2}}));
    EXPECT_EQ(seen["sim destroy"], (json{{"value", nullptr}}));
    EXPECT_EQ(seen["sim after destroy"]["error"]["message"], "The simulation was used after it was closed.");

    // A refused op of the second simulation (16 vertices) is its failure from then on.
    const json refused = seen["sim refused step"]["error"];
    EXPECT_EQ(refused["message"], "There are 1 twist angles where 16 are needed.") << refused;
    EXPECT_EQ(refused["simLabel"], "App");
    EXPECT_EQ(seen["sim refused setter"]["error"], refused);
    EXPECT_EQ(seen["sim refused destroy"], (json{{"value", nullptr}}));

    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait_exit(60s), 0) << app.stderr_text();
}

// The page's own steps, as the page tests run them in a browser: swatches either side of the
// settle's switch (16 nodes on the CPU kernel, 525 on WebGL2) are meshed, settled, composed into
// yarn and run for a fixed number of steps, the simulation on the native plug-in.
TEST(NativeSimDesktop, SwatchesAreMeshedSettledComposedAndRunThroughThePlugIn) {
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test scripts run under xvfb-run)";
    TempDir home;
    const auto program = install_beside_webroot(TESK_APP_BINARY, TESK_SIM_PROBE_WEBROOT, home.path() / "bin");
    ChildProcess app({program.string()}, desktop_test_environment(home.path()));
    ASSERT_TRUE(app.wait_for_output("PROBE-DONE", 240s)) << app.output_text();
    std::map<std::string, json> seen = probe_reports(app.output_text());
    for (const auto& [name, steps] : {std::pair{"small", 3}, std::pair{"large", 2}}) {
        SCOPED_TRACE(name);
        const json run = seen[name];
        ASSERT_TRUE(run.is_object()) << app.output_text();
        std::printf("%s swatch through the plug-in: %s\n", name, run.dump().c_str());
        EXPECT_EQ(run["failures"], json::array());
        EXPECT_EQ(run["backend"], "async");  // the native client
        EXPECT_EQ(run["steps"], steps);
        EXPECT_EQ(run["finite"], true);
        EXPECT_GT(run["extent"].get<double>(), 0);
        EXPECT_EQ(run["values"], 3 * run["points"].get<int>());
        EXPECT_TRUE(run["settleStatus"].get<std::string>().ends_with("converged")) << run;
    }
    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait_exit(60s), 0) << app.stderr_text();
}

}  // namespace
}  // namespace tesk::testing
