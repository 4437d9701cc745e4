// The desktop tests' own support: a display that keeps its state when its last client leaves,
// and a probe page's reports read from output that may still be being written.
#include "support/child_process.h"
#include "support/probe_reports.h"
#include "support/screen.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

namespace tesk::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// A server that resets when its last client leaves drops a client whose connection it had just
// accepted (an app starting as an xdotool run ends): "cannot open display". A reset also clears
// the root window's properties, which is how this test sees one.
TEST(OwnDisplay, KeepsItsStateWhenItsLastClientLeaves) {
    if (!OwnDisplay::available() || !std::filesystem::exists("/usr/bin/xprop"))
        GTEST_SKIP() << "needs Xvfb, ImageMagick's import, xdotool and xprop";
    OwnDisplay display;
    ASSERT_FALSE(display.name().empty()) << display.output();
    display.run({"/usr/bin/xprop", "-root", "-f", "TESK_MARK", "8s", "-set", "TESK_MARK", "kept"});
    // Time for the server to see its only client go (were it to reset, it would do so then).
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(display.run({"/usr/bin/xprop", "-root", "TESK_MARK"}), "TESK_MARK(STRING) = \"kept\"\n")
        << display.output();
}

TEST(ProbeReports, AreReadFromWholeLinesOnly) {
    const struct {
        const char* name;
        const char* output;
        json expected;
    } cases[] = {
        {"a later report replaces an earlier one",
         "noise\nPROBE {\"name\":\"a\",\"value\":1}\n[x] PROBE {\"name\":\"a\",\"value\":2}\n",
         {{"a", 2}}},
        {"a last line still being written waits for its end",
         "PROBE {\"name\":\"a\",\"value\":1}\nPROBE {\"name\":\"b\",\"value\":{\"x\"",
         {{"a", 1}}},
        {"a whole line that is not a report is passed over", "PROBE {not json}\nPROBE {\"value\":1}\n", json::object()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(json(probe_reports(c.output)), c.expected);
    }
}

// The console goes to either stream; a line cut off at the end of standard output must not run
// on into the first line of standard error.
TEST(ProbeReports, ALineCutOffInOneStreamNeverJoinsTheOther) {
    ChildProcess app(
        {"/bin/sh", "-c", R"(printf 'PROBE {"name":"a","val'; printf 'PROBE {"name":"b","value":2}\n' >&2)"}, {});
    ASSERT_EQ(app.wait_exit(60s), 0) << app.account();
    app.wait_for_output("\x01never", 5s);  // until both pipes close
    EXPECT_EQ(json(probe_reports(app.output_text())), (json{{"b", 2}})) << app.account();
    // Nothing more can come from an app whose output has closed: the wait ends there.
    EXPECT_TRUE(app.output_closed());
    EXPECT_EQ(wait_for_report(app, "a", 600s), nullptr);
}

}  // namespace
}  // namespace tesk::testing
