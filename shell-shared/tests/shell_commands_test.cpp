/*
 * Calls shell commands by name through call_shell and compares the kind and exact JSON text of
 * each answer. The fixture builds a new app for each test and sets its origin to match
 * call_shell's default page, so calls pass the caller check unless a test names another page or
 * uses an app without an origin. Rejections are JSON text too, which is why the expected messages
 * carry their own quotes.
 */
#include "lib/shell_commands.h"

#include "shell_test_app.h"

#include "tesk/testing/temp_dir.h"

#include <gtest/gtest.h>

namespace tesk::shell {
namespace {

using host::Answer;
using testing::call_shell;

// Differs from the app's origin only in the port, which is enough to be foreign.
constexpr const char* k_foreign = "http://localhost:8081/index.html";
// The refusal names the origin alone, without the page's /index.html.
const std::string k_refusal = "\"Refused: the page at http://localhost:8081 is not this app's page.\"";

class ShellCommands : public ::testing::Test {
protected:
    ShellCommands() : app(testing::shell_test_app()) { app->state<OwnOrigin>()->set("http://localhost:8080"); }
    std::unique_ptr<host::App> app;
};

// Every entry of every table: a command added later is held to the guard as well.
TEST_F(ShellCommands, EveryCommandChecksTheCallerFirst) {
    for (const CommandTable& table : shell_command_tables())
        for (const CommandEntry& entry : table) {
            const std::string name(entry.name);
            // One argument object serves all commands; the exact refusal text shows that the
            // caller check answered, not argument parsing.
            const nlohmann::json args = {
                {"url", "https://example.com/"}, {"store", "s"}, {"key", "k"}, {"changes", nlohmann::json::array()}};
            const testing::Outcome outcome = call_shell(*app, name, args, k_foreign);
            // A refused command still counts as handled; only an unknown name does not.
            EXPECT_TRUE(outcome.handled) << name;
            EXPECT_EQ(outcome.answer.kind, Answer::Kind::rejection) << name;
            EXPECT_EQ(outcome.answer.json_text, k_refusal) << name;
        }
}

TEST_F(ShellCommands, NamesAreMatchedExactly) {
    // Wrong case, a trailing space, and bare prefixes such as update for update_status.
    for (const char* name : {"Get_pending_files", "get_pending_files ", "storage", "update", "open_external"})
        EXPECT_FALSE(call_shell(*app, name).handled) << name;
}

TEST_F(ShellCommands, AnswersOfTheOwnPage) {
    const struct {
        const char* command;
        Answer::Kind kind;
        const char* answer;
    } cases[] = {
        {"update_status", Answer::Kind::json, R"({"state":"idle"})"},
        {"update_check", Answer::Kind::json, "null"},
        {"update_now", Answer::Kind::rejection, "\"No update is downloaded.\""},
        {"get_pending_files", Answer::Kind::json, "[]"},
        {"get_save_secret", Answer::Kind::json, "\"secret-of-this-run\""},
    };
    // The cases share one app and run in order: update_now follows a check that found nothing, so
    // there is no download to install.
    for (const auto& c : cases) {
        const testing::Outcome outcome = call_shell(*app, c.command);
        EXPECT_EQ(outcome.answer.kind, c.kind) << c.command;
        EXPECT_EQ(outcome.answer.json_text, c.answer) << c.command;
    }
}

TEST_F(ShellCommands, PendingFilesAreHandedOverOnce) {
    tesk::testing::TempDir dir;
    const auto path = dir.write("Chart.TESK", "{}");
    // The missing file is dropped without an error. For the other, the extension is reported in
    // lower case, and its two bytes {} become e30= in base64.
    app->state<PendingFiles>()->append(
        pending_files_from_args({"tesk"}, {"tesk", path.string(), dir.path().string() + "/missing.tesk"}));
    const testing::Outcome first = call_shell(*app, "get_pending_files");
    EXPECT_EQ(first.answer.json_text,
              R"([{"path":")" + path.string() + R"(","ext":"tesk","contents":null,"data":"e30="}])");
    // The first call emptied the list.
    EXPECT_EQ(call_shell(*app, "get_pending_files").answer.json_text, "[]");
}

TEST_F(ShellCommands, OpenExternalUrlTakesOnlyWebAddresses) {
    for (const char* url : {"HTTPS://example.com/", "Http://example.com/", "mailto:someone@example.com", "/relative",
                            "ftp://example.com/", "javascript:alert(1)", " https://example.com/", ""}) {
        const testing::Outcome outcome = call_shell(*app, "open_external_url", {{"url", url}});
        EXPECT_EQ(outcome.answer.json_text, "\"Only http/https URLs allowed\"") << url;
    }
    // An absent url gives an argument error, distinct from the refusal of a wrong scheme.
    const testing::Outcome missing = call_shell(*app, "open_external_url", {{"address", "https://x/"}});
    EXPECT_EQ(missing.answer.json_text,
              "\"invalid args `url` for command `open_external_url`: command open_external_url missing required key "
              "url\"");
}

TEST_F(ShellCommands, OriginNotSetYetIsRefused) {
    // Bypasses the fixture's app, whose origin is already set; without one, even the default page
    // is refused.
    auto fresh = testing::shell_test_app();
    EXPECT_EQ(call_shell(*fresh, "update_status").answer.json_text, "\"the app's page address is not set yet\"");
}

}  // namespace
}  // namespace tesk::shell
