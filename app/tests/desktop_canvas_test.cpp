// The real application on its real page, under a display of the test's own: the window opens
// with the welcome dialog over the chart, Enter on its focused Get Started closes it (xdotool),
// and the new chart shows as WebKitGTK draws it, read back from a screenshot of the display.
#include "support/child_process.h"
#include "support/screen.h"

#include "tesk/testing/temp_dir.h"

#include <algorithm>
#include <limits>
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
        if (!OwnDisplay::available())
            GTEST_SKIP() << "needs Xvfb, ImageMagick's import and xdotool";
        display = std::make_unique<OwnDisplay>();
        ASSERT_FALSE(display->name().empty()) << display->output();
    }

    // Enter on the window once the dialog has painted and focused Get Started.
    void press_get_started(ChildProcess& app, const std::string& window,
                           const std::function<void()>& while_open) const {
        ASSERT_TRUE(app.wait_for_output("Get Started focused", k_start_timeout)) << app.account();
        while_open();
        on_display({"/usr/bin/xdotool", "windowfocus", "--sync", window});
        on_display({"/usr/bin/xdotool", "key", "--window", window, "Return"});
    }

    std::string on_display(std::vector<std::string> argv) const { return display->run(std::move(argv)); }

    std::unique_ptr<OwnDisplay> display;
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
    environment["DISPLAY"] = display->name();
    ChildProcess app({program.string()}, environment);
    ASSERT_TRUE(app.wait_for_output("Tesk application startup complete", k_start_timeout)) << app.account();

    const std::string window = display->window_of(app);
    ASSERT_FALSE(window.empty());
    auto geometry = shell_values(on_display({"/usr/bin/xdotool", "getwindowgeometry", "--shell", window}));
    const int left = geometry["X"], top = geometry["Y"], width = geometry["WIDTH"], height = geometry["HEIGHT"];
    ASSERT_GT(width, 200);
    ASSERT_GT(height, 200);

    // The canvas fills the window left of the properties panel's 320 px column and centres the
    // new 24 x 32 chart at its home zoom in the room right of the toolbar. The chart is found on
    // the screen as the box of the first yarn's colour left of the panel (the panel's own
    // swatches of that colour lie right of it).
    const int canvas_w = width - 320;
    const Rgb yarn{0xff, 0x84, 0x5c};  // the first yarn of a new chart; v2 knits carry no symbol
    struct Box {
        int left = std::numeric_limits<int>::max(), top = std::numeric_limits<int>::max(), right = -1, bottom = -1;
    };
    const auto shot = home.path() / "screen.ppm";
    std::optional<Image> image;
    const auto chart_box = [&] {
        Box box;
        for (int y = top; y < top + height; y += 2)
            for (int x = left; x < left + canvas_w; x += 2)
                if (near(image->at(x, y), yarn)) {
                    box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
                           std::max(box.bottom, y)};
                }
        return box;
    };
    // A box of the chart's proportions (24 by 32 cells), tall enough to be the chart.
    const auto is_chart = [](const Box& box) {
        const double w = box.right - box.left, h = box.bottom - box.top;
        return box.right >= 0 && h > 200 && std::abs(w / h - 24.0 / 32.0) < 0.03;
    };
    const auto take_shot = [&] { image = display->screenshot(shot); };

    // The welcome dialog opens over the chart with Get Started focused; Enter closes it.
    press_get_started(app, window, [&] {
        take_shot();
        ASSERT_TRUE(image) << "no screenshot";
        EXPECT_FALSE(is_chart(chart_box())) << "the dialog covers the chart";
    });

    // The dialog goes and the first frames come: read the screen until the chart shows.
    Box chart;
    for (int attempt = 0; attempt < 120; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(500ms);
        take_shot();
        if (image && is_chart(chart = chart_box()))
            break;
    }
    ASSERT_TRUE(image) << "no screenshot";
    ASSERT_TRUE(is_chart(chart)) << chart.left << "," << chart.top << " " << chart.right << "," << chart.bottom;
    // Clear of the toolbar at the window's left, centred top to bottom.
    EXPECT_GT(chart.left, left + 80);
    EXPECT_NEAR((chart.top + chart.bottom) / 2.0, top + height / 2.0, 6);
    const double cell_w = (chart.right - chart.left) / 24.0, cell_h = (chart.bottom - chart.top) / 32.0;
    for (const auto& [col, row] : std::vector<std::pair<int, int>>{{3, 4}, {12, 16}, {20, 28}}) {
        const int x = chart.left + static_cast<int>((col + 0.5) * cell_w);
        const int y = chart.top + static_cast<int>((31 - row + 0.5) * cell_h);
        EXPECT_PRED2(near, image->at(x, y), yarn) << "at " << x << ", " << y;
    }
    // Outside the chart the page's own background shows.
    const auto [outside_x, outside_y] = std::pair{left + canvas_w - 8, top + height / 2};
    EXPECT_FALSE(near(image->at(outside_x, outside_y), yarn)) << image->at(outside_x, outside_y);

    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait_exit(60s), 0) << app.stderr_text();
}

}  // namespace
}  // namespace tesk::testing
