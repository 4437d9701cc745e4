// Every dialog of the editor in the desktop app, light and dark, as a knitter sees it: the
// window is captured (ImageMagick's import) with the dialog over the chart and again with
// everything but the dialog hidden, and the card's pixels must be the same in both, so no text
// of the page reads through a card. One application start; the probe page opens the dialogs
// one after the other and the test tells it when each capture is taken.
#include "support/child_process.h"
#include "support/probe_reports.h"
#include "support/screen.h"

#include "tesk/testing/temp_dir.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace tesk::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Channels further apart than this are a different pixel (anti-aliasing and dithering stay below).
constexpr int k_tolerance = 16;

bool differ(const Rgb& a, const Rgb& b) {
    return std::abs(a.r - b.r) > k_tolerance || std::abs(a.g - b.g) > k_tolerance || std::abs(a.b - b.b) > k_tolerance;
}

TEST(DesktopDialogs, NoCardLetsThePageReadThroughInEitherTheme) {
    if (!OwnDisplay::available())
        GTEST_SKIP() << "needs Xvfb, ImageMagick's import and xdotool";
    OwnDisplay display;
    ASSERT_FALSE(display.name().empty()) << display.output();
    TempDir home;
    ProbeApp started = start_probe_app(display, home.path(), TESK_APP_BINARY, TESK_DIALOG_PROBE_WEBROOT);
    ChildProcess& app = *started.app;
    const std::string& window = started.window;
    const auto& go = started.go;
    ASSERT_FALSE(window.empty()) << app.account();
    // Pictures for a person to look at, where TESK_SCREENSHOTS names a folder.
    const char* keep = std::getenv("TESK_SCREENSHOTS");
    const auto shot = [&](const std::string& name) {
        const auto folder = keep ? std::filesystem::path(keep) : home.path();
        std::filesystem::create_directories(folder);
        return display.screenshot(folder / ("dialog-" + name + ".ppm"));
    };
    const auto tell = [&](int step) { write_probe_go(go, {{"step", step}}); };

    // Nine dialogs in each of the two themes, each shown and then blanked: two steps a dialog.
    std::vector<std::string> through;
    for (int step = 1; step < 2 * 9 * 2; step += 2) {
        const json shown = wait_for_step(app, "shown", step);
        ASSERT_TRUE(shown.is_object()) << "step " << step << "\n" << app.account();
        if (step == 1)
            std::printf("the host composites: %s\n", shown["host"].dump().c_str());
        const std::string name = shown["theme"].get<std::string>() + "-" + shown["tag"].get<std::string>();
        SCOPED_TRACE(name + " " + shown.dump());
        auto geometry = shell_values(display.run({"/usr/bin/xdotool", "getwindowgeometry", "--shell", window}));
        const auto over_page = shot(name);
        ASSERT_TRUE(over_page);
        tell(step);
        ASSERT_TRUE(wait_for_step(app, "blanked", step + 1).is_object()) << app.account();
        const auto alone = shot(name + "-alone");
        ASSERT_TRUE(alone);
        tell(step + 1);

        const json card = shown["card"];
        const int left = geometry["X"] + card["x"].get<int>(), top = geometry["Y"] + card["y"].get<int>();
        const int width = card["width"], height = card["height"];
        ASSERT_GT(width, 100);
        ASSERT_GT(height, 50);
        ASSERT_LE(left + width, over_page->width);
        ASSERT_LE(top + height, over_page->height);
        // The squares of the rounded corners are left out: outside the curve the page shows.
        const int corner = std::max(0, card["radius"].get<int>() - 2);
        const auto in_corner = [&](int x, int y) {
            const bool side = x < left + corner || x >= left + width - corner;
            const bool end = y < top + corner || y >= top + height - corner;
            return side && end;
        };
        long differing = 0;
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x)
                differing += !in_corner(x, y) && differ(over_page->at(x, y), alone->at(x, y)) ? 1 : 0;
        std::printf("%s: %ld of %d card pixels differ (surface %s)\n", name.c_str(), differing, width * height,
                    shown["surface"].dump().c_str());
        if (differing > 0)
            through.push_back(name + ": " + std::to_string(differing) + " of " + std::to_string(width * height));
    }
    ASSERT_TRUE(app.wait_for_output("PROBE-DONE", 60s)) << app.account();
    EXPECT_TRUE(through.empty()) << "the page reads through: " << ::testing::PrintToString(through);

    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait_exit(60s), 0) << app.stderr_text();
}

}  // namespace
}  // namespace tesk::testing
