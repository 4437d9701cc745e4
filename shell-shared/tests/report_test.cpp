/*
 * Checks the install id kept in a file and the event lines written to the update log.
 * read_or_create_install_id returns the id it finds, trimmed, or stores a new random one when the
 * file holds none. report_event adds one JSON object per line, and its clientId is that same id,
 * which ties the two halves together.
 */
#include "report/report.h"

#include "shell_test_app.h"

#include "tesk/testing/temp_dir.h"

#include <sys/stat.h>

#include <cstdlib>
#include <regex>

#include <gtest/gtest.h>

namespace tesk::report {
namespace {

TEST(InstallId, CreatedOnceThenReadTrimmed) {
    tesk::testing::TempDir dir;
    const auto file = dir.path() / "install-id";
    const std::string id = read_or_create_install_id(file);
    // The form of a version 4 UUID: the third group starts with 4 and the fourth with 8, 9, a or
    // b. With its four hyphens it has 36 characters, the length the tests below look for.
    EXPECT_TRUE(
        std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    EXPECT_EQ(shell::testing::read_file(file), id);  // no line end
    EXPECT_EQ(read_or_create_install_id(file), id);

    dir.write("install-id", "  some id\r\n");
    EXPECT_EQ(read_or_create_install_id(file), "some id");
    // Trimming touches the returned value only; the spaces and the CRLF stay on disk.
    EXPECT_EQ(shell::testing::read_file(file), "  some id\r\n");  // never rewritten once it holds an id
}

TEST(InstallId, AnEmptyFileGetsANewId) {
    tesk::testing::TempDir dir;
    // White space alone trims to nothing, so it counts as no id and is overwritten.
    const auto file = dir.write("install-id", " \n");
    ::testing::internal::CaptureStderr();
    const std::string id = read_or_create_install_id(file);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(shell::testing::read_file(file), id);
}

TEST(InstallId, ALinkOrPipeAtItsPlaceGetsANewId) {
    tesk::testing::TempDir dir;
    const auto link = dir.path() / "linked/install-id";
    std::filesystem::create_directories(link.parent_path());
    // /dev/zero never ends, and opening a pipe that has no writer blocks, so reading either like
    // an ordinary file would hang.
    std::filesystem::create_symlink("/dev/zero", link);
    const auto pipe = dir.path() / "piped/install-id";
    std::filesystem::create_directories(pipe.parent_path());
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const auto& file : {link, pipe}) {
        ::testing::internal::CaptureStderr();
        const std::string id = read_or_create_install_id(file);
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(id.size(), 36u);
        // Reading the id back shows that an ordinary file now stands in the place of the link or
        // pipe; an id written through the link to /dev/zero would be lost.
        EXPECT_EQ(shell::testing::read_file(file), id);
    }
}

TEST(Report, EventLinesHaveTheirMembersInByteOrder) {
    // The XDG folders are pointed into this one, so the id and the log land here and not in the
    // user's own folders.
    tesk::testing::TempDir home;
    ::setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home.path() / "state").c_str(), 1);
    auto app = shell::testing::shell_test_app();
    init(*app, "tesk");
    report_event(*app, "check", 1, {{"reason", "launch"}, {"outcome", "up-to-date"}});
    report_event(*app, "check", 1, nlohmann::json::object());
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_STATE_HOME");

    const std::string install_id = shell::testing::read_file(home.path() / "config/org.example.tesk-test/install-id");
    const std::string log = shell::testing::read_file(home.path() / "state/org.example.tesk-test/logs/update.log");
    // Members are sorted by name at both levels: outcome precedes reason although the call gives
    // reason first. The match must cover the whole log, and a dot does not match a line end, so
    // exactly two lines pass, numbered 0 and 1.
    const std::regex line(
        R"re(\{"clientId":"([^"]+)","data":\{"outcome":"up-to-date","reason":"launch"\},"id":"[0-9a-f-]{36}",)re"
        R"re("sequenceNumber":0,"sessionId":"[0-9a-f-]{36}","severity":1,)re"
        R"re("source":\{"component":"production","plugin":"desktop-updater","version":"1\.0\.16"\},)re"
        R"re("timestamp":\d+,"type":"desktop\.update\.check","wallTime":\d+\}\n)re"
        R"re(\{.*"sequenceNumber":1,.*\}\n)re");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(log, match, line)) << log;
    EXPECT_EQ(match[1], install_id);
}

}  // namespace
}  // namespace tesk::report
