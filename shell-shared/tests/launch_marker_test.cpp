#include "update/launch_marker.h"

#include "report/report.h"
#include "shell_test_app.h"

#include "tesk/testing/temp_dir.h"

#include <sys/stat.h>

#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

namespace tesk::update {
namespace {

TEST(LaunchMarker, ParsesTheCountItHolds) {
    const struct {
        const char* text;
        std::int64_t count;  // -1: not a count
    } cases[] = {
        {"0", 0},
        {"7", 7},
        {" 7\r\n", 7},
        {"+3", 3},
        {"\xC2\xA0"
         "12\xE2\x80\x83",
         12},
        {"4294967295", 4294967295},
        {"4294967296", -1},
        {"", -1},
        {"+", -1},
        {"-1", -1},
        {"1a", -1},
        {"1 2", -1},
        {"++1", -1},
        {"\xff", -1},
    };
    for (const auto& c : cases) {
        const Result<std::uint32_t> count = parse_launch_count(c.text);
        if (c.count < 0)
            EXPECT_FALSE(count) << c.text;
        else
            EXPECT_EQ(count.value(), static_cast<std::uint32_t>(c.count)) << c.text;
    }
}

TEST(LaunchMarker, NextCountFromTheMarker) {
    const std::filesystem::path path = "/data/launch-in-progress";
    EXPECT_EQ(next_launch_count(path, std::nullopt), 0u);
    EXPECT_EQ(next_launch_count(path, "0"), 1u);
    EXPECT_EQ(next_launch_count(path, "2"), 3u);
    EXPECT_EQ(next_launch_count(path, "4294967295"), 4294967295u);  // no successor: it stays

    // A marker cut short by a crash holds no count: one unclean launch, not a dead start.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(next_launch_count(path, ""), 1u);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "/data/launch-in-progress holds \"\": it holds no digits\n");
}

class MarkerOnDisk : public ::testing::Test {
protected:
    MarkerOnDisk() {
        ::setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (home.path() / "state").c_str(), 1);
        app = shell::testing::shell_test_app();
        report::init(*app, "tesk");
        marker = launch_marker_path(*app);
    }
    ~MarkerOnDisk() override {
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_STATE_HOME");
    }

    tesk::testing::TempDir home;
    std::unique_ptr<host::App> app;
    std::filesystem::path marker;
};

TEST_F(MarkerOnDisk, CountsUncleanLaunchesAndReportsThem) {
    EXPECT_EQ(record_launch_start(*app), 0u);
    EXPECT_EQ(shell::testing::read_file(marker), "0");
    EXPECT_EQ(record_launch_start(*app), 1u);
    EXPECT_EQ(record_launch_start(*app), 2u);
    EXPECT_EQ(shell::testing::read_file(marker), "2");

    const std::string log = shell::testing::read_file(home.path() / "state/org.example.tesk-test/logs/update.log");
    const std::size_t first_line_end = log.find('\n');
    ASSERT_NE(first_line_end, std::string::npos);
    const auto event = nlohmann::json::parse(log.substr(0, first_line_end));
    EXPECT_EQ(event["type"], "desktop.update.unclean-launch");
    EXPECT_EQ(event["severity"], 2);
    EXPECT_EQ(event["data"], (nlohmann::json{{"inARow", 1}}));
    EXPECT_NE(log.substr(first_line_end + 1).find("\"data\":{\"inARow\":2}"), std::string::npos);

    remove_launch_marker(marker);
    EXPECT_FALSE(std::filesystem::exists(marker));
    ::testing::internal::CaptureStderr();
    remove_launch_marker(marker);  // the second removal finds nothing and says nothing
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(record_launch_start(*app), 0u);
}

TEST_F(MarkerOnDisk, AnythingButASmallFileAtTheMarkerCountsOnceAndIsReplaced) {
    const struct {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"folder", [&] { std::filesystem::create_directories(marker / "inside"); }},
        {"pipe", [&] { ASSERT_EQ(::mkfifo(marker.c_str(), 0600), 0); }},
        {"link to an endless device", [&] { std::filesystem::create_symlink("/dev/zero", marker); }},
        {"link to a count",
         [&] {
             const auto elsewhere = home.write("elsewhere", "5");
             std::filesystem::create_symlink(elsewhere, marker);
         }},
        {"long file", [&] { home.write(marker.lexically_relative(home.path()), std::string(1 << 20, '7')); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(record_launch_start(*app), 1u);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.rfind("reading " + marker.string() + ": ", 0), 0u) << said;
        EXPECT_FALSE(std::filesystem::is_symlink(marker));
        EXPECT_EQ(shell::testing::read_file(marker), "1");
        remove_launch_marker(marker);
    }
}

}  // namespace
}  // namespace tesk::update
