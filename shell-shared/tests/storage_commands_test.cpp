#include "store/storage_commands.h"

#include "shell_test_app.h"

#include "tesk/testing/temp_dir.h"

#include <gtest/gtest.h>

namespace tesk::store {
namespace {

using host::Answer;
using shell::testing::call_shell;
using shell::testing::RawBody;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* k_own_page = "http://localhost:8080/index.html";

class StorageCommands : public ::testing::Test {
protected:
    StorageCommands() : app(shell::testing::shell_test_app(dir.path() / "data")) {
        app->state<shell::OwnOrigin>()->set("http://localhost:8080");
    }

    Answer call(const std::string& command, nlohmann::json args = nlohmann::json::object()) {
        return call_shell(*app, command, std::move(args)).answer;
    }
    Answer put(Bytes body, std::map<std::string, std::string> headers) {
        return call_shell(*app, "storage_put", nlohmann::json::object(), k_own_page,
                          RawBody{std::move(body), std::move(headers)})
            .answer;
    }
    static std::string error_of(const Answer& answer) {
        EXPECT_EQ(answer.kind, Answer::Kind::rejection) << answer.json_text;
        return answer.kind == Answer::Kind::rejection ? nlohmann::json::parse(answer.json_text).get<std::string>()
                                                      : std::string();
    }

    testing::TempDir dir;
    std::unique_ptr<host::App> app;
};

TEST_F(StorageCommands, ValuesTravelAsRawBytesWithAPresenceByte) {
    EXPECT_EQ(call("storage_get", {{"store", "s"}, {"key", "k"}}).bytes, Bytes{0x00});
    EXPECT_EQ(put({}, {{"x-store", "s"}, {"x-key", "k"}}).json_text, "null");
    EXPECT_EQ(call("storage_get", {{"store", "s"}, {"key", "k"}}).bytes, Bytes{0x01});

    // URI-encoded headers name the same store and key as the JSON arguments.
    EXPECT_EQ(put({'J', 0x00, 0xFF}, {{"x-store", "a%2Fb%20c"}, {"x-key", "%C3%A9"}}).json_text, "null");
    const Answer got = call("storage_get", {{"store", "a/b c"}, {"key", "\xC3\xA9"}});
    EXPECT_EQ(got.kind, Answer::Kind::bytes);
    EXPECT_EQ(got.bytes, (Bytes{0x01, 'J', 0x00, 0xFF}));
    EXPECT_EQ(call("storage_list", {{"store", "a/b c"}}).json_text, "[\"\xC3\xA9\"]");
    EXPECT_EQ(call("storage_list", {{"store", "never"}}).json_text, "[]");

    EXPECT_EQ(call("storage_delete", {{"store", "s"}, {"key", "k"}}).json_text, "null");
    EXPECT_EQ(call("storage_get", {{"store", "s"}, {"key", "k"}}).bytes, Bytes{0x00});
    EXPECT_EQ(call("storage_clear", {{"store", "a/b c"}}).json_text, "null");
    EXPECT_EQ(call("storage_list", {{"store", "a/b c"}}).json_text, "[]");
}

TEST_F(StorageCommands, PutChecksItsRequestInOrder) {
    const struct {
        std::map<std::string, std::string> headers;
        std::string error;
    } cases[] = {
        {{}, "the request has no x-store header"},
        {{{"x-key", "k"}}, "the request has no x-store header"},
        {{{"x-store", "s"}}, "the request has no x-key header"},
        {{{"x-store", "s\x7F"}, {"x-key", "k"}}, "the x-store header is not ASCII"},
        {{{"x-store", "s"}, {"x-key", "\xC3\xA9"}}, "the x-key header is not ASCII"},
        {{{"x-store", "s"}, {"x-key", "a\t%2"}}, "\"a\\t%2\" ends inside an escape"},
        {{{"x-store", "s"}, {"x-key", "a%zz"}}, "\"a%zz\" has a bad escape %zz"},
        {{{"x-store", ""}, {"x-key", "k"}}, "A storage key or store name must not be empty."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(error_of(put({'v'}, c.headers)), c.error) << c.error;
    // A JSON body: the value must come as a raw body.
    EXPECT_EQ(error_of(call_shell(*app, "storage_put", {{"value", "v"}}, k_own_page,
                                  RawBody{std::nullopt, {{"x-store", "s"}, {"x-key", "k"}}})
                           .answer),
              "storage_put takes the value as a raw body");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "data/db"));
}

TEST_F(StorageCommands, ArgumentsComeBeforeTheOriginCheckWhichComesBeforeAnyFile) {
    const std::string foreign = "http://localhost:8081/index.html";
    EXPECT_EQ(error_of(call_shell(*app, "storage_get", {{"store", "s"}}, foreign).answer),
              "invalid args `key` for command `storage_get`: command storage_get missing required key key");
    EXPECT_EQ(error_of(call_shell(*app, "storage_settings_write", {{"changes", {{{"value", "1"}}}}}, foreign).answer),
              "invalid args `changes` for command `storage_settings_write`: missing field `key`");
    EXPECT_EQ(error_of(call_shell(*app, "storage_put", nlohmann::json::object(), foreign,
                                  RawBody{Bytes{'v'}, {{"x-store", "s"}, {"x-key", "k"}}})
                           .answer),
              "Refused: the page at http://localhost:8081 is not this app's page.");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "data"));
}

TEST_F(StorageCommands, SettingsReadAndWrite) {
    EXPECT_EQ(call("storage_settings_read").json_text, "{}");
    const nlohmann::json changes = nlohmann::json::array(
        {{{"key", "zeta"}, {"value", "1"}}, nlohmann::json::array({"Alpha", "2"}), {{"key", "gone"}}});
    EXPECT_EQ(call("storage_settings_write", {{"changes", changes}}).json_text, "null");
    EXPECT_EQ(call("storage_settings_read").json_text, R"({"Alpha":"2","zeta":"1"})");
    EXPECT_EQ(error_of(call("storage_settings_write", {{"changes", {{{"key", ""}, {"value", "x"}}}}})),
              "A setting key must not be empty.");
    EXPECT_EQ(error_of(call("storage_settings_write")),
              "invalid args `changes` for command `storage_settings_write`: command storage_settings_write missing "
              "required key changes");
    EXPECT_EQ(error_of(call("storage_settings_write", {{"changes", {{"key", "a"}}}})),
              "invalid args `changes` for command `storage_settings_write`: invalid type: map, expected a sequence");
}

TEST_F(StorageCommands, AnOperationsErrorIsPassedOnUnchanged) {
    dir.write("data/settings.json", "{\"a\": 1}");
    const std::string error = error_of(call("storage_settings_read"));
    EXPECT_EQ(error.rfind((dir.path() / "data/settings.json").string() + " is not a settings file: ", 0), 0u) << error;
    EXPECT_EQ(error_of(call("storage_get", {{"store", "s"}, {"key", std::string(199, 'k')}})),
              "The storage key \"" + std::string(199, 'k') +
                  "\" is too long to be a file name (201 bytes encoded, at most 200).");
}

}  // namespace
}  // namespace tesk::store
