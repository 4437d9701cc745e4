// The real application on its real page, under a display of the test's own: the window opens
// with the welcome dialog over the chart, Enter on its focused Get Started closes it (xdotool),
// and the new chart shows as WebKitGTK draws it, read back from a screenshot of the display.
#include "support/child_process.h"
#include "support/screen.h"

#include "tesk/testing/temp_dir.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

namespace tesk::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto k_start_timeout = 120s;

class DesktopCanvas : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists("/usr/bin/Xvfb") || !std::filesystem::exists("/usr/bin/import"))
            GTEST_SKIP() << "needs Xvfb and ImageMagick's import";
        // A display of the test's own: no other test's window can cover the one read back.
        display = std::make_unique<ChildProcess>(std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "1", "-screen",
                                                                          "0", "1280x1024x24", "-nolisten", "tcp"},
                                                 std::map<std::string, std::string>{});
        const auto number = display->wait_for_stdout("", 30s);
        ASSERT_TRUE(number && !number->empty()) << display->output_text();
        display_name = ":" + *number;
    }

    void TearDown() override {
        if (display) {
            display->send_signal(SIGTERM);
            display->wait_exit(30s);
        }
    }

    // Enter on the window once the dialog has painted and focused Get Started.
    void press_get_started(ChildProcess& app, const std::string& window,
                           const std::function<void()>& while_open) const {
        ASSERT_TRUE(app.wait_for_output("Get Started focused", k_start_timeout)) << app.output_text();
        while_open();
        on_display({"/usr/bin/xdotool", "windowfocus", "--sync", window});
        on_display({"/usr/bin/xdotool", "key", "--window", window, "Return"});
    }

    // Runs a program on the test's display and answers its standard output.
    std::string on_display(std::vector<std::string> argv) const {
        argv.insert(argv.begin(), {"/usr/bin/env", "DISPLAY=" + display_name});
        return run_and_read(argv, 60s);
    }

    std::unique_ptr<ChildProcess> display;
    std::string display_name;
    TempDir home;
};

TEST_F(DesktopCanvas, TheWelcomeDialogClosesOnGetStartedAndTheWindowShowsTheNewChartInItsYarnColour) {
    const auto program = install_beside_webroot(TESK_APP_BINARY, TESK_WEBROOT, home.path() / "bin");
    {
        const auto settings = home.path() / "data/com.morvale.tesk/settings.json";
        std::filesystem::create_directories(settings.parent_path());
        std::ofstream(settings) << R"({"morvale-locale": "en"})";
    }
    auto environment = desktop_test_environment(home.path());
    environment["DISPLAY"] = display_name;
    ChildProcess app({program.string()}, environment);
    ASSERT_TRUE(app.wait_for_output("Tesk application startup complete", k_start_timeout)) << app.output_text();

    std::string window;
    for (int attempt = 0; attempt < 100 && window.empty(); ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(100ms);
        window = on_display(
            {"/usr/bin/xdotool", "search", "--onlyvisible", "--pid", std::to_string(app.pid()), "--name", "."});
        window = window.substr(0, window.find('\n'));
    }
    ASSERT_FALSE(window.empty());
    auto geometry = shell_values(on_display({"/usr/bin/xdotool", "getwindowgeometry", "--shell", window}));
    const int left = geometry["X"], top = geometry["Y"], width = geometry["WIDTH"], height = geometry["HEIGHT"];
    ASSERT_GT(width, 200);
    ASSERT_GT(height, 200);

    // The canvas fills the window left of the properties panel's 320 px column and centres the
    // new 24 x 32 chart at its home zoom in the room right of the toolbar's 80 px (cells of 24
    // units, a margin of 32).
    const double canvas_w = width - 320;
    const double content_w = 24 * 24 + 64, content_h = 32 * 24 + 64;
    const double zoom = std::min({1.0, (canvas_w - 80 - 64) / content_w, (height - 64) / content_h});
    const double pan_x = std::round(80 + (canvas_w - 80 - content_w * zoom) / 2);
    const double pan_y = std::round((height - content_h * zoom) / 2);
    const auto cell_centre = [&](int col, int row) {
        return std::pair{left + static_cast<int>(pan_x + zoom * (32 + 24 * col + 12)),
                         top + static_cast<int>(pan_y + zoom * (32 + 24 * (31 - row) + 12))};
    };
    const Rgb yarn{0xff, 0x84, 0x5c};  // the first yarn of a new chart; v2 knits carry no symbol

    const auto shot = home.path() / "screen.ppm";
    std::optional<Image> image;
    const std::vector<std::pair<int, int>> probes = {cell_centre(3, 4), cell_centre(12, 16), cell_centre(20, 28)};
    const auto all_yarn = [&] {
        return std::all_of(probes.begin(), probes.end(),
                           [&](auto p) { return near(image->at(p.first, p.second), yarn); });
    };

    // The welcome dialog opens over the chart with Get Started focused; Enter closes it.
    press_get_started(app, window, [&] {
        on_display({"/usr/bin/import", "-window", "root", "-depth", "8", "ppm:" + shot.string()});
        image = read_ppm(shot);
        ASSERT_TRUE(image) << "no screenshot";
        EXPECT_FALSE(all_yarn()) << "the dialog covers the chart";
    });

    // The dialog goes and the first frames come: read the screen until the chart shows.
    for (int attempt = 0; attempt < 120; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(500ms);
        on_display({"/usr/bin/import", "-window", "root", "-depth", "8", "ppm:" + shot.string()});
        image = read_ppm(shot);
        if (image && all_yarn())
            break;
    }
    ASSERT_TRUE(image) << "no screenshot";
    for (const auto& [x, y] : probes)
        EXPECT_PRED2(near, image->at(x, y), yarn) << "at " << x << ", " << y;
    // Outside the chart the page's own background shows.
    const auto [outside_x, outside_y] = std::pair{left + static_cast<int>(canvas_w) - 8, top + height / 2};
    EXPECT_FALSE(near(image->at(outside_x, outside_y), yarn)) << image->at(outside_x, outside_y);

    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait_exit(60s), 0) << app.stderr_text();
}

}  // namespace
}  // namespace tesk::testing
