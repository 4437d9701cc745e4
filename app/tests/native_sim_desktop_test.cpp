// The real application under the test's display, serving a probe page bundled with the page's
// own native simulation client: a net settled through the command binding, and a simulation
// driven through NativeYarnSimBackend, both on the yarn-sim plug-in's GPU engine, and pages
// reloaded while their simulations step. Then the application itself on a display of the
// test's own: the 3-D view entered, settled, turned and run by mouse clicks and a drag, read
// back from screenshots; and runs continued and changed by clicks and keys.
#include "support/child_process.h"
#include "support/probe_reports.h"
#include "support/screen.h"

#include "tesk/testing/temp_dir.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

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
    ASSERT_TRUE(app.wait_for_output("PROBE-DONE", 240s)) << app.account();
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

// A page that reloads while its simulation steps leaves nothing behind: five visits each make
// two simulations and reload with a long step of one in flight; the page after them still
// makes a simulation, runs and ends it, and hears nothing of the earlier pages' steps.
TEST(NativeSimDesktop, APageReloadedWhileItsSimulationStepsLeavesItsPlacesToTheNextPage) {
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test scripts run under xvfb-run)";
    TempDir home;
    const auto program = install_beside_webroot(TESK_APP_BINARY, TESK_NATIVE_SIM_WEBROOT, home.path() / "bin");
    std::ofstream(home.path() / "bin/webroot/probe-config.json") << json{{"mode", "reloads"}, {"reloads", 5}}.dump();
    ChildProcess app({program.string()}, desktop_test_environment(home.path()));
    const json last = wait_for_report(app, "reloads", 240s);
    ASSERT_TRUE(last.is_object()) << "waited 240 s for the last visit's reloads report; " << app.account();
    const json made_two = json{{"value", json::array({nullptr, nullptr})}};
    EXPECT_EQ(last["earlier"], json::array({made_two, made_two, made_two, made_two, made_two})) << last;
    EXPECT_EQ(last["created"], (json{{"value", nullptr}})) << last;
    EXPECT_EQ(last["stepped"], (json{{"value", 5}})) << last;
    EXPECT_EQ(last["destroyed"], (json{{"value", nullptr}})) << last;
    EXPECT_EQ(last["seen"], json::array()) << last;
    ASSERT_TRUE(app.wait_for_output("PROBE-DONE", 60s)) << app.account();
    EXPECT_EQ(app.output_text().find("PROBE-CRASH"), std::string::npos) << app.account();

    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait_exit(60s), 0) << app.stderr_text();
    EXPECT_EQ(app.stderr_text().find("ending an item"), std::string::npos) << app.stderr_text();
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
    ASSERT_TRUE(app.wait_for_output("PROBE-DONE", 240s)) << app.account();
    std::map<std::string, json> seen = probe_reports(app.output_text());
    for (const auto& [name, steps] : {std::pair{"small", 3}, std::pair{"large", 2}}) {
        SCOPED_TRACE(name);
        const json run = seen[name];
        ASSERT_TRUE(run.is_object()) << app.account();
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

// The application on a display of the test's own, serving the simulation's probe page in
// `mode`, and its window. A point the probe reports is clicked there with real input.
struct SimProbeOnOwnDisplay {
    OwnDisplay display;
    TempDir home;
    ChildProcess app;
    std::string window;

    explicit SimProbeOnOwnDisplay(const std::string& mode)
        : app({install(home, mode).string()}, environment(home, display)), window(display.window_of(app)) {}

    // What a test that found no window says: what it waited for and what came.
    std::string no_window() {
        return "waited for the app's window on " + display.name() + "; " + app.account() +
               "-- the display's output:\n" + display.output();
    }

    // Clicks the point reported as `name`; false when the report did not come in time.
    bool click_report(const std::string& name, std::chrono::seconds timeout) {
        const json at = wait_for_report(app, name, timeout);
        if (!at.is_object())
            return false;
        display.run({"/usr/bin/xdotool", "windowfocus", "--sync", window});
        display.run({"/usr/bin/xdotool", "mousemove", "--window", window, std::to_string(at["x"].get<int>()),
                     std::to_string(at["y"].get<int>()), "click", "1"});
        return true;
    }

private:
    static std::filesystem::path install(const TempDir& home, const std::string& mode) {
        auto program = install_beside_webroot(TESK_APP_BINARY, TESK_SIM_PROBE_WEBROOT, home.path() / "bin");
        std::ofstream(home.path() / "bin/webroot/probe-config.json") << json{{"mode", mode}}.dump();
        return program;
    }
    static std::map<std::string, std::string> environment(const TempDir& home, const OwnDisplay& display) {
        // Started with no display, the app would fail for a reason not its own.
        if (display.name().empty())
            throw std::runtime_error("The test's own display did not start. " + display.output());
        auto environment = desktop_test_environment(home.path());
        environment["DISPLAY"] = display.name();
        return environment;
    }
};

// The yarn view as a user meets it, on a display of the test's own: a 6 x 6 chart; clicks
// (xdotool) on the panel's simulation tab, Start and Settle; the settled yarn drawn in its
// colour inside the view; a drag in the view turns the camera and the picture; Run steps on
// the native plug-in, whose frames carry render-vertex records only, and the view draws them.
TEST(NativeSimDesktop, TheYarnViewDrawsTheYarnTurnsUnderTheMouseAndRunsOnTheNativeRecords) {
    if (!OwnDisplay::available())
        GTEST_SKIP() << "needs Xvfb, ImageMagick's import and xdotool";
    SimProbeOnOwnDisplay probe("view");
    auto& [display, home, app, window] = probe;
    ASSERT_FALSE(window.empty()) << probe.no_window();
    auto geometry = shell_values(display.run({"/usr/bin/xdotool", "getwindowgeometry", "--shell", window}));
    const auto move = [&](int x, int y) {
        return std::vector<std::string>{"mousemove", "--window", window, std::to_string(x), std::to_string(y)};
    };
    const auto xdotool = [&](std::vector<std::vector<std::string>> steps) {
        std::vector<std::string> argv{"/usr/bin/xdotool"};
        for (auto& step : steps)
            argv.insert(argv.end(), step.begin(), step.end());
        display.run(argv);
    };
    const auto click_report = [&](const std::string& name) {
        ASSERT_TRUE(probe.click_report(name, 180s)) << name << "\n" << app.account();
    };
    click_report("simulation tab");
    click_report("start");
    click_report("settle");
    const json shown = wait_for_report(app, "yarn shown", 180s);
    ASSERT_TRUE(shown.is_object()) << app.account();

    // The view's box on the screen, and the shaded pixels of the yarn's colour inside it.
    const json view = shown["view"];
    const int left = geometry["X"] + view["left"].get<int>(), top = geometry["Y"] + view["top"].get<int>();
    const int width = view["width"], height = view["height"];
    ASSERT_GT(width, 100) << shown;
    const Rgb yarn = rgb_of(shown["colour"]);
    const auto yarn_pixels = [&](const Image& image) {
        std::vector<bool> found(static_cast<std::size_t>(width * height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                found[static_cast<std::size_t>(y * width + x)] = shade_of(image.at(left + x, top + y), yarn);
        return found;
    };
    const auto count = [](const std::vector<bool>& pixels) { return std::count(pixels.begin(), pixels.end(), true); };
    const auto settled = display.screenshot(home.path() / "settled.ppm");
    ASSERT_TRUE(settled);
    const auto before = yarn_pixels(*settled);
    EXPECT_GT(count(before), 2000) << "the settled yarn is not drawn in " << yarn;
    const Rgb corner = settled->at(left + 4, top + 4);
    EXPECT_TRUE(corner.r > 240 && corner.g > 240 && corner.b > 240) << corner;

    // A drag across the view turns the camera, and the yarn is drawn from the new side.
    const int cx = left - geometry["X"] + width / 2, cy = top - geometry["Y"] + height / 2;
    xdotool({move(cx, cy),
             {"mousedown", "1"},
             move(cx + 40, cy),
             move(cx + 80, cy + 10),
             move(cx + 120, cy + 20),
             {"mouseup", "1"}});
    const json turned = wait_for_report(app, "turned", 60s);
    ASSERT_TRUE(turned.is_object()) << app.account();
    EXPECT_NE(turned["before"]["theta"], turned["after"]["theta"]) << turned;
    const auto moved = display.screenshot(home.path() / "turned.ppm");
    ASSERT_TRUE(moved);
    const auto after = yarn_pixels(*moved);
    EXPECT_GT(count(after), 2000);
    std::size_t changed = 0;
    for (std::size_t i = 0; i < before.size(); ++i)
        changed += before[i] != after[i] ? 1 : 0;
    EXPECT_GT(changed, 500u) << "the picture did not turn with the camera";

    // Run: the native frames hold render-vertex records and no positions; the view draws them.
    click_report("run");
    const json ran = wait_for_report(app, "ran", 180s);
    ASSERT_TRUE(ran.is_object()) << app.account();
    EXPECT_EQ(ran["positionsInFrame"], false) << ran;
    EXPECT_EQ(ran["drawnFromRecords"], true) << ran;
    EXPECT_GT(ran["records"].get<int>(), 0);
    EXPECT_EQ(ran["records"].get<int>() % 10, 0);
    const auto running = display.screenshot(home.path() / "running.ppm");
    ASSERT_TRUE(running);
    EXPECT_GT(count(yarn_pixels(*running)), 2000) << "the running yarn is not drawn";
    EXPECT_EQ(app.output_text().find("PROBE-FAILED"), std::string::npos) << app.account();

    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait_exit(60s), 0) << app.stderr_text();
}

// Runs a knitter continues and changes, on the native plug-in, by real clicks and keys: a run
// let settle goes on when Run is pressed again, in the same simulation, past more than one
// chunk, and settles again later; a Tautness typed into the panel ends the run with its
// picture kept and says why; Run then starts a new simulation.
TEST(NativeSimDesktop, ASettledRunGoesOnWhenRunAgainAndATautnessChangeStartsANewOne) {
    if (!OwnDisplay::available())
        GTEST_SKIP() << "needs Xvfb, ImageMagick's import and xdotool";
    SimProbeOnOwnDisplay probe("runs");
    auto& [display, home, app, window] = probe;
    ASSERT_FALSE(window.empty()) << probe.no_window();
    const auto xdotool = [&](std::vector<std::string> step) {
        step.insert(step.begin(), "/usr/bin/xdotool");
        display.run(step);
    };
    const auto click_report = [&](const std::string& name) {
        ASSERT_TRUE(probe.click_report(name, 300s)) << name << "\n" << app.account();
    };
    const auto report = [&](const std::string& name) {
        const json value = wait_for_report(app, name, 300s);
        EXPECT_TRUE(value.is_object()) << name << "\n" << app.account();
        std::printf("%s: %s\n", name.c_str(), value.dump().c_str());
        return value;
    };
    // Pictures of each stage for a person to look at, where TESK_SCREENSHOTS names a folder.
    const auto keep_shot = [&](const std::string& name) {
        if (const char* folder = std::getenv("TESK_SCREENSHOTS")) {
            std::filesystem::create_directories(folder);
            EXPECT_TRUE(display.screenshot(std::filesystem::path(folder) / ("sim-runs-" + name + ".ppm")));
        }
    };
    click_report("simulation tab");
    click_report("start");
    click_report("settle");
    click_report("run");
    const json settled = report("settled");
    ASSERT_TRUE(settled.is_object());
    EXPECT_EQ(settled["stage"], "relaxed") << settled;
    EXPECT_EQ(settled["kept"], true) << "a settled run keeps its simulation to go on with";

    click_report("run again");
    const json resumed = report("resumed");
    ASSERT_TRUE(resumed.is_object());
    EXPECT_EQ(resumed["runningSeen"], true) << resumed;
    EXPECT_EQ(resumed["sameSimulation"], true) << resumed;
    keep_shot("settled-again");
    // The resumed simulation is not settled at its first chunk: it steps on from where it
    // settled, chunk after chunk, and settles again where its last chunk ended.
    const auto chunks = resumed["chunks"].get<std::vector<int>>();
    ASSERT_GE(chunks.size(), 2u) << resumed;
    EXPECT_GT(chunks.front(), resumed["first"].get<int>()) << resumed;
    EXPECT_TRUE(std::is_sorted(chunks.begin(), chunks.end())) << resumed;
    EXPECT_EQ(chunks.back(), resumed["second"].get<int>()) << resumed;

    // Tautness typed into the panel's field, as a knitter does, and committed with Enter.
    click_report("tautness");
    xdotool({"key", "--window", window, "ctrl+a"});
    xdotool({"type", "--window", window, "0.3"});
    xdotool({"key", "--window", window, "Return"});
    const json stopped = report("stopped");
    ASSERT_TRUE(stopped.is_object());
    EXPECT_EQ(stopped["tension"]["after"], 0.3) << stopped;
    EXPECT_EQ(stopped["stage"], "relaxed") << stopped;
    EXPECT_TRUE(stopped["status"].get<std::string>().starts_with("Stopped at step ")) << stopped;
    EXPECT_TRUE(stopped["status"].get<std::string>().ends_with(
        ": a setting the yarn was built with changed. Run starts it anew."))
        << stopped;
    EXPECT_EQ(stopped["notice"], "Stopped: Tautness changed. Run starts a new simulation.") << stopped;
    EXPECT_EQ(stopped["pictureKept"], true) << stopped;
    keep_shot("stopped-by-change");

    click_report("run anew");
    const json restarted = report("restarted");
    ASSERT_TRUE(restarted.is_object());
    EXPECT_EQ(restarted["newSimulation"], true) << restarted;
    EXPECT_GE(restarted["step"].get<int>(), 1) << restarted;
    EXPECT_EQ(restarted["notice"], false) << restarted;
    keep_shot("restarted");
    ASSERT_TRUE(app.wait_for_output("PROBE-DONE", 60s)) << app.account();
    EXPECT_EQ(app.output_text().find("PROBE-FAILED"), std::string::npos) << app.account();

    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait_exit(60s), 0) << app.stderr_text();
}

// The first settle as a knitter meets it on the desktop: a 30 x 40 cable-and-lace chart from the
// panel's simulation tab, Start and Settle clicked, on the engines the page picks. It comes to
// rest within a bound a few times the 15-30 s a browser takes on the same chart (CI runs on two
// busy cores), its text rising as it goes.
TEST(NativeSimDesktop, ACableAndLaceChartSettlesWithItsProgressRising) {
    if (!OwnDisplay::available())
        GTEST_SKIP() << "needs Xvfb, ImageMagick's import and xdotool";
    SimProbeOnOwnDisplay probe("settle-chart");
    auto& app = probe.app;
    ASSERT_FALSE(probe.window.empty()) << probe.no_window();
    for (const char* name : {"simulation tab", "start", "settle"})
        ASSERT_TRUE(probe.click_report(name, 240s)) << name << "\n" << app.account();
    const json settled = wait_for_report(app, "settled", 240s);
    ASSERT_TRUE(settled.is_object()) << "not settled in 240 s\n" << app.account();
    std::printf("30 x 40 cable and lace settled in %.1f s: \"%s\", \"%s\", engines %s\n",
                settled["seconds"].get<double>(), settled["settleText"].get<std::string>().c_str(),
                settled["status"].get<std::string>().c_str(), settled["engine"].dump().c_str());
    EXPECT_EQ(settled["stage"], "relaxed") << settled;
    EXPECT_EQ(settled["yarnView"], true) << settled;
    EXPECT_TRUE(settled["status"].get<std::string>().starts_with("Converged (")) << settled;

    // Sampled each second: the progress never falls back, and it climbs.
    std::vector<double> progress;
    for (const json& sample : settled["samples"])
        if (sample["progress"].get<double>() >= 0)
            progress.push_back(sample["progress"].get<double>());
    ASSERT_GE(progress.size(), 2u) << settled;
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end())) << settled["samples"];
    EXPECT_GT(progress.back(), progress.front()) << settled["samples"];
    // The settled chart for a person to look at, where TESK_SCREENSHOTS names a folder.
    if (const char* folder = std::getenv("TESK_SCREENSHOTS")) {
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(probe.display.screenshot(std::filesystem::path(folder) / "sim-cable-lace-settled.ppm"));
    }
    EXPECT_EQ(app.output_text().find("PROBE-FAILED"), std::string::npos) << app.account();
    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait_exit(60s), 0) << app.stderr_text();
}

// After Stop, the simulation tab's buttons answer at once: Reset Camera frames the yarn again,
// Export Sim Image and Export Sim 3D open the export dialog on their kind with its picture.
TEST(NativeSimDesktop, AfterStopEveryButtonOfTheSimulationTabAnswers) {
    if (!OwnDisplay::available())
        GTEST_SKIP() << "needs Xvfb, ImageMagick's import and xdotool";
    SimProbeOnOwnDisplay probe("after-stop");
    auto& app = probe.app;
    ASSERT_FALSE(probe.window.empty()) << probe.no_window();
    for (const char* name : {"simulation tab", "start", "settle", "run", "stop"})
        ASSERT_TRUE(probe.click_report(name, 240s)) << name << "\n" << app.account();
    const json stopped = wait_for_report(app, "stopped", 60s);
    ASSERT_TRUE(stopped.is_object()) << app.account();
    EXPECT_EQ(stopped["stage"], "relaxed") << stopped;
    for (const char* name : {"reset camera", "export image", "export 3d"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(probe.click_report(name, 60s)) << app.account();
        // The probe gives up on a button after a minute; one that answers does so in a frame or two.
        const json answered = wait_for_report(app, std::string(name) + " answered", 90s);
        ASSERT_TRUE(answered.is_object()) << app.account();
        std::printf("%s answered after %.0f ms, %d frames\n", name, answered["ms"].get<double>(),
                    answered["frames"].get<int>());
    }
    ASSERT_TRUE(app.wait_for_output("PROBE-DONE", 60s)) << app.account();
    EXPECT_EQ(app.output_text().find("PROBE-FAILED"), std::string::npos) << app.account();
    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait_exit(60s), 0) << app.stderr_text();
}

}  // namespace
}  // namespace tesk::testing
