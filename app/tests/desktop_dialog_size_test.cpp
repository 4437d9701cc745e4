// The large dialogs' sizes in the desktop app's webview, for the window as it is at each
// moment: the window starts at 800 x 600 and the dialogs are opened there, then it is made
// 1600 x 1000, then 1000 x 700, and the dialogs are opened again at each size (one of them also
// kept open across the resize). Each card is at most 90% of the window and the dialogs' own
// boxes are the sizes their layouts give for that window, never those of a window they met
// before; so are the command palette's. The probe page reports the boxes; the test sizes the
// window with xdotool. Last, Space and the page keys pressed under an open dialog leave the
// panel behind it unscrolled.
#include "support/child_process.h"
#include "support/probe_reports.h"
#include "support/screen.h"

#include "tesk/testing/temp_dir.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace tesk::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

struct Size {
    int width, height;
};

// The body padding of a dialog card on each side, and its border on both sides together.
constexpr double k_card_padding = 24, k_card_border = 2;

// What a dialog's layout gives its boxes for a window of `window` (CSS pixels).
json expected_boxes(const std::string& tag, Size window) {
    const double w = window.width, h = window.height;
    if (tag == "tesk-pattern-library-modal") {
        // Three columns above 860 px (never wider than the card's room), one below.
        if (w > 860)
            return {{"frame",
                     {{"width", std::min({920.0, 0.94 * w, 0.9 * w - 2 * k_card_padding - k_card_border})},
                      {"height", std::min(600.0, 0.82 * h)}}}};
        return {{"frame", {{"width", std::min(560.0, 0.92 * w)}}}};
    }
    if (tag == "tesk-sim-export-modal") {
        const double preview = w > 768 ? std::min(0.6 * h, 480.0) : 0.4 * h;
        return {{"body", {{"width", std::min(0.78 * w, 880.0)}}}, {"preview", {{"height", preview}}}};
    }
    if (tag == "tesk-export-modal")
        return {{"body", {{"width", std::min(0.78 * w, 880.0)}}}};
    if (tag == "tesk-instructions-modal")
        return {{"layout", {{"width", std::min(0.82 * w, 900.0)}, {"height", std::min(0.64 * h, 720.0)}}}};
    return json::object();
}

// The limits a dialog sets by the window on boxes whose content sizes them (CSS pixels).
json expected_limits(const std::string& tag, Size window) {
    if (tag == "tesk-export-modal")
        return {{"preview", 0.6 * window.height}};
    return json::object();
}

// The command palette's panel: 10% of the window's height from the top, min(720, 92% of the
// width) wide, its list at most half the window's height.
std::string palette_mismatches(const json& palette, Size window) {
    std::string found;
    const auto check = [&](const std::string& what, double got, double wanted) {
        if (std::abs(got - wanted) > 1.5)
            found += "palette: " + what + " " + std::to_string(got) + ", wanted " + std::to_string(wanted) + "\n";
    };
    check("top", palette["panel"]["top"].get<double>(), 0.1 * window.height);
    check("width", palette["panel"]["width"].get<double>(), std::min(720.0, 0.92 * window.width));
    check("list's max-height", palette["listMaxHeight"].get<double>(), 0.5 * window.height);
    return found;
}

// Every mismatch between a reported dialog and what the window gives it, as readable lines.
std::string mismatches(const json& dialog, Size window) {
    std::string found;
    const std::string tag = dialog["tag"];
    const auto say = [&](const std::string& what) { found += tag + ": " + what + "\n"; };
    const int card_width = dialog["card"]["width"], card_height = dialog["card"]["height"];
    if (card_width > 0.9 * window.width + 1 || card_height > 0.9 * window.height + 1)
        say("card " + dialog["card"].dump() + " is more than 90% of the window");
    if (dialog["scrollsX"].get<bool>())
        say("card scrolls sideways");
    const json want = expected_boxes(tag, window);
    for (const auto& [name, sizes] : want.items())
        for (const auto& [side, value] : sizes.items())
            if (std::abs(dialog["boxes"][name][side].get<double>() - value.get<double>()) > 1.5)
                say(name + " " + side + " " + dialog["boxes"][name][side].dump() + ", wanted " + value.dump());
    const json limits = expected_limits(tag, window);
    for (const auto& [name, value] : limits.items())
        if (std::abs(dialog["limits"][name].get<double>() - value.get<double>()) > 1.5)
            say(name + " limit " + dialog["limits"][name].dump() + ", wanted " + value.dump());
    // A card whose content fits in 90% of the window shows it whole.
    const bool fits = card_height < 0.9 * window.height - 1;
    if (fits && dialog["scrollsY"].get<bool>())
        say("card scrolls though it is shorter than 90% of the window");
    return found;
}

TEST(DesktopDialogs, CardsFollowTheWindowAsItIsNowAndNoKeyScrollsBeneath) {
    if (!OwnDisplay::available())
        GTEST_SKIP() << "needs Xvfb, ImageMagick's import and xdotool";
    OwnDisplay display("1920x1200");
    ASSERT_FALSE(display.name().empty()) << display.output();
    TempDir home;
    ProbeApp started = start_probe_app(display, home.path(), TESK_APP_BINARY, TESK_DIALOG_SIZE_PROBE_WEBROOT);
    ChildProcess& app = *started.app;
    const std::string& window = started.window;
    const auto& go = started.go;
    ASSERT_FALSE(window.empty()) << app.account();
    const char* keep = std::getenv("TESK_SCREENSHOTS");
    const auto tell = [&](int step, Size size) {
        write_probe_go(go, {{"step", step}, {"width", size.width}, {"height", size.height}});
    };
    // Under load a resize can be lost; it is asked again until the window has the size.
    const auto resize = [&](Size size) {
        for (int attempt = 0; attempt < 20; ++attempt) {
            display.run({"/usr/bin/xdotool", "windowsize", "--sync", window, std::to_string(size.width),
                         std::to_string(size.height)});
            auto geometry = shell_values(display.run({"/usr/bin/xdotool", "getwindowgeometry", "--shell", window}));
            if (geometry["WIDTH"] == size.width && geometry["HEIGHT"] == size.height)
                return true;
            std::this_thread::sleep_for(500ms);
        }
        return false;
    };

    const Size sizes[] = {{800, 600}, {1600, 1000}, {1000, 700}};
    int step = 1;
    for (const Size size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        ASSERT_TRUE(wait_for_step(app, "ready", step).is_object()) << app.account();
        ASSERT_TRUE(resize(size)) << display.output();
        tell(step, size);
        const json report = wait_for_step(app, "sizes", step);
        ASSERT_TRUE(report.is_object()) << app.account();
        std::printf("%d x %d: %s\n", size.width, size.height, report.dump().c_str());
        if (keep) {
            std::filesystem::create_directories(keep);
            display.screenshot(std::filesystem::path(keep) / ("dialog-size-" + std::to_string(size.width) + ".ppm"));
        }
        std::string wrong;
        for (const json& dialog : report["dialogs"])
            wrong += mismatches(dialog, size);
        // The library opened at the size before, measured after the resize before it closed.
        if (report["kept"].is_object())
            if (const std::string kept = mismatches(report["kept"], size); !kept.empty())
                wrong += "(kept open) " + kept;
        wrong += palette_mismatches(report["palette"], size);
        EXPECT_TRUE(wrong.empty()) << wrong;
        ++step;
    }
    ASSERT_TRUE(wait_for_step(app, "ready", step).is_object()) << app.account();
    // Space and the page keys under an open dialog, in a window short enough for the panel to
    // scroll, after a real click on the panel's plain text (the box the webview's keys scroll).
    ASSERT_TRUE(resize({1000, 500})) << display.output();
    tell(step, {0, 0});
    const json click = wait_for_report(app, "space-click", 120s);
    ASSERT_TRUE(click.is_object()) << app.account();
    auto geometry = shell_values(display.run({"/usr/bin/xdotool", "getwindowgeometry", "--shell", window}));
    display.run({"/usr/bin/xdotool", "mousemove", "--sync", std::to_string(geometry["X"] + click["x"].get<int>()),
                 std::to_string(geometry["Y"] + click["y"].get<int>()), "click", "1"});
    tell(1000, {0, 0});
    const json open = wait_for_report(app, "space-open", 120s);
    ASSERT_TRUE(open.is_object()) << app.account();
    for (const char* key : {"space", "Next", "End", "space"})
        display.run({"/usr/bin/xdotool", "key", key});
    std::this_thread::sleep_for(500ms);
    tell(1001, {0, 0});
    const json after = wait_for_report(app, "space-after", 120s);
    ASSERT_TRUE(after.is_object()) << app.account();
    EXPECT_EQ(after["scroll"], open["scroll"]) << "the panel under the dialog scrolled";
    EXPECT_TRUE(after["open"].get<bool>());
    ASSERT_TRUE(app.wait_for_output("PROBE-DONE", 60s)) << app.account();
    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait_exit(60s), 0) << app.stderr_text();
}

}  // namespace
}  // namespace tesk::testing
