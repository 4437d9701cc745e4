// The profile folder taken from under a running instance: moved away, deleted, or replaced by
// a symbolic link, then the app launched again. The running instance goes on writing into the
// folder it holds (or, when that was deleted, says it can save nothing more); a later instance
// on the profile's path writes only its own folder; later launches reach the instance that owns
// the path, also after the first one ends.
#include "support/child_process.h"
#include "support/files.h"

#include "tesk/testing/temp_dir.h"

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

#include <gtest/gtest.h>

namespace tesk::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto k_page_timeout = 120s;
constexpr const char* k_autosave = "db/k_autosave/k_document";

// The token the probe page names its writes with.
std::string token_of(ChildProcess& app) {
    const std::optional<std::string> line = app.wait_for_output("PROBE-TOKEN ", k_page_timeout);
    if (!line)
        return {};
    return line->substr(line->find("PROBE-TOKEN ") + 12, 8);
}

// The count of the page's last save it was told had succeeded, 0 for none.
int last_saved(const std::string& output, const std::string& token) {
    const std::string mark = "PROBE-SAVED " + token + " ";
    const std::size_t at = output.rfind(mark);
    return at == std::string::npos ? 0 : std::atoi(output.c_str() + at + mark.size());
}

// The token and count a folder's autosave holds, and its settings' last value.
struct Written {
    std::string autosave;
    std::string setting;
};
Written written_in(const std::filesystem::path& folder) {
    Written written{read(folder / k_autosave), {}};
    const nlohmann::json settings = nlohmann::json::parse(read(folder / "settings.json"), nullptr, false);
    if (settings.is_object() && settings.contains("last"))
        written.setting = settings["last"].get<std::string>();
    return written;
}

// Whether a folder's writes are all the page's with `token`, up to at least its last save.
void expect_only(const std::filesystem::path& folder, ChildProcess& app, const std::string& token) {
    const int saved = last_saved(app.output_text(), token);
    EXPECT_GT(saved, 0) << app.account();
    for (const std::string& text : {written_in(folder).autosave, written_in(folder).setting}) {
        const int count = std::atoi(text.c_str() + std::min(text.size(), token.size() + 1));
        EXPECT_TRUE(text.substr(0, token.size() + 1) == token + " " && count >= saved)
            << folder << " holds \"" << text << "\"; the instance that writes there last saved \"" << token << " "
            << saved << "\"";
    }
}

namespace fs = std::filesystem;

struct Case {
    const char* name;
    std::function<void(const fs::path& profile, const fs::path& home)> take;
    const char* first_folder;   // where the first instance's work is, under the home; "" when deleted
    const char* second_folder;  // where a second instance writes; "" when the launch hands over
};

const Case k_cases[] = {
    {"RenamedAway", [](const fs::path& profile, const fs::path& home) { fs::rename(profile, home / "moved"); }, "moved",
     "data/com.morvale.tesk"},
    {"Deleted", [](const fs::path& profile, const fs::path&) { fs::remove_all(profile); }, "", "data/com.morvale.tesk"},
    {"ReplacedByALinkToAnotherFolder",
     [](const fs::path& profile, const fs::path& home) {
         fs::rename(profile, home / "moved");
         fs::create_directory(home / "elsewhere");
         fs::create_directory_symlink(home / "elsewhere", profile);
     },
     "moved", "elsewhere"},
    {"ReplacedByALinkToWhereItWasMoved",
     [](const fs::path& profile, const fs::path& home) {
         fs::rename(profile, home / "moved");
         fs::create_directory_symlink(home / "moved", profile);
     },
     "moved", ""},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class DesktopProfile : public ::testing::TestWithParam<Case> {};

TEST_P(DesktopProfile, NeverHasTwoWritersAndKeepsTheFirstInstancesWork) {
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test scripts run under xvfb-run)";
    const Case& c = GetParam();
    TempDir home;
    const fs::path program = install_beside_webroot(TESK_APP_BINARY, TESK_PROBE_WEBROOT, home.path() / "bin");
    const std::map<std::string, std::string> environment = desktop_test_environment(home.path());
    write(home.path() / "bin/webroot/probe-config.json", nlohmann::json{{"mode", "profile"}}.dump());
    write(home.path() / "docs/chart.tesk", "knit");
    const fs::path profile = home.path() / "data/com.morvale.tesk";

    ChildProcess first({program.string()}, environment);
    const std::string first_token = token_of(first);
    ASSERT_FALSE(first_token.empty()) << first.account();
    ASSERT_TRUE(first.wait_for_output("PROBE-SAVED " + first_token + " 2.", k_page_timeout)) << first.account();
    c.take(profile, home.path());
    const int before = last_saved(first.output_text(), first_token);

    ChildProcess second({program.string()}, environment, home.path());
    std::string second_token;
    if (*c.second_folder == '\0') {
        EXPECT_EQ(second.wait_exit(60s), 0) << second.account();
        EXPECT_EQ(second.output_text().find("PROBE"), std::string::npos) << second.account();
    } else {
        second_token = token_of(second);
        ASSERT_FALSE(second_token.empty()) << second.account();
        ASSERT_TRUE(second.wait_for_output("PROBE-SAVED " + second_token + " 3.", k_page_timeout)) << second.account();
    }

    // The first instance still answers: its writes go on, or fail with a sentence when there is
    // no folder left to write into.
    const std::string next = first_token + " " + std::to_string(before + 3) + ".";
    if (*c.first_folder == '\0') {
        const std::optional<std::string> failed = first.wait_for_output("PROBE-SAVE-FAILED " + next, k_page_timeout);
        EXPECT_TRUE(failed) << first.account();
        EXPECT_NE(failed.value_or("").find("The profile folder " + profile.string() +
                                           " was deleted while the app was running, so nothing more can be saved "
                                           "in it; use Save to keep your work in a file."),
                  std::string::npos)
            << failed.value_or("");
        EXPECT_NE(first.stderr_text().find("storage: The profile folder " + profile.string() + " was deleted"),
                  std::string::npos)
            << first.stderr_text();
    } else {
        EXPECT_TRUE(first.wait_for_output("PROBE-SAVED " + next, k_page_timeout)) << first.account();
    }

    // Later launches reach the instance on the profile's path, before and after the first one
    // ends; none starts a page of its own.
    ChildProcess& owner = second_token.empty() ? first : second;
    for (int taken = 1; taken <= 2; ++taken) {
        if (taken == 2 && !second_token.empty()) {
            first.send_signal(SIGTERM);
            EXPECT_EQ(first.wait_exit(60s), 0) << first.account();
        }
        ChildProcess later({program.string(), "docs/chart.tesk"}, environment, home.path());
        EXPECT_EQ(later.wait_exit(60s), 0) << later.account();
        EXPECT_EQ(later.output_text().find("PROBE"), std::string::npos) << later.account();
        EXPECT_TRUE(owner.wait_for_output("PROBE-TAKEN " + std::to_string(taken), k_page_timeout)) << owner.account();
    }

    for (ChildProcess* app : {&first, &second}) {
        app->send_signal(SIGTERM);
        app->wait_exit(60s);
    }
    if (*c.first_folder != '\0')
        expect_only(home.path() / c.first_folder, first, first_token);
    if (!second_token.empty())
        expect_only(home.path() / c.second_folder, second, second_token);
}

INSTANTIATE_TEST_SUITE_P(TakenFromUnderAnInstance, DesktopProfile, ::testing::ValuesIn(k_cases),
                         [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace tesk::testing
