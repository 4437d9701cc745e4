/*
 * Drives the storage and settings commands through a whole test app, as a page would, and compares
 * the exact bytes, JSON text or error sentence that comes back. Each test has its own app on a
 * data folder inside a fresh temporary folder, so it can also assert what reached the disk, or
 * that nothing did. JSON arguments go through call(); put() sends a raw body with the names in
 * headers, and error_of() unwraps a rejection. The app must know its own origin before the first
 * call, because the commands refuse pages from elsewhere.
 */
#include "store/storage_commands.h"

#include "store/settings.h"
#include "store/store.h"

#include "shell_test_app.h"

#include "tesk/testing/temp_dir.h"

#include <gtest/gtest.h>

namespace tesk::store {
namespace {

using host::Answer;
using shell::testing::call_shell;
using shell::testing::RawBody;
using shell::testing::read_file;
using Bytes = std::vector<std::uint8_t>;

// Has the scheme, host and port that the fixture sets as the app's own origin; the path plays no
// part in the origin.
constexpr const char* k_own_page = "http://localhost:8080/index.html";

class StorageCommands : public ::testing::Test {
protected:
    StorageCommands() : app(shell::testing::shell_test_app(dir.path() / "data")) {
        app->state<shell::OwnOrigin>()->set("http://localhost:8080");
    }

    Answer call(const std::string& command, nlohmann::json args = nlohmann::json::object()) {
        return call_shell(*app, command, std::move(args)).answer;
    }
    // The value goes in the body and the store and key go in the headers, so the JSON arguments
    // stay an empty object.
    Answer put(Bytes body, std::map<std::string, std::string> headers) {
        return call_shell(*app, "storage_put", nlohmann::json::object(), k_own_page,
                          RawBody{std::move(body), std::move(headers)})
            .answer;
    }
    // A rejection's text is a JSON string, so it is parsed to drop the quotes and escapes. Any
    // other answer records a failure and yields an empty string, which then fails the caller's
    // comparison too instead of throwing in the parser.
    static std::string error_of(const Answer& answer) {
        EXPECT_EQ(answer.kind, Answer::Kind::rejection) << answer.json_text;
        return answer.kind == Answer::Kind::rejection ? nlohmann::json::parse(answer.json_text).get<std::string>()
                                                      : std::string();
    }

    // Must stay above app: the constructor uses its path to build the app, and in reverse order of
    // destruction the app is gone before its folder is removed.
    testing::TempDir dir;
    std::unique_ptr<host::App> app;
};

TEST_F(StorageCommands, ValuesTravelAsRawBytesWithAPresenceByte) {
    // A lone 0x00 means no such key. After an empty value is put, the same call gives a lone 0x01,
    // so absent and empty stay apart.
    EXPECT_EQ(call("storage_get", {{"store", "s"}, {"key", "k"}}).bytes, Bytes{0x00});
    EXPECT_EQ(put({}, {{"x-store", "s"}, {"x-key", "k"}}).json_text, "null");
    EXPECT_EQ(call("storage_get", {{"store", "s"}, {"key", "k"}}).bytes, Bytes{0x01});

    // URI-encoded headers name the same store and key as the JSON arguments.
    EXPECT_EQ(put({'J', 0x00, 0xFF}, {{"x-store", "a%2Fb%20c"}, {"x-key", "%C3%A9"}}).json_text, "null");
    const Answer got = call("storage_get", {{"store", "a/b c"}, {"key", "\xC3\xA9"}});
    EXPECT_EQ(got.kind, Answer::Kind::bytes);
    // The first byte is the presence byte; the three after it are the value, with its zero byte
    // and its non-UTF-8 0xFF intact.
    EXPECT_EQ(got.bytes, (Bytes{0x01, 'J', 0x00, 0xFF}));
    EXPECT_EQ(call("storage_list", {{"store", "a/b c"}}).json_text, "[\"\xC3\xA9\"]");
    EXPECT_EQ(call("storage_list", {{"store", "never"}}).json_text, "[]");

    EXPECT_EQ(call("storage_delete", {{"store", "s"}, {"key", "k"}}).json_text, "null");
    EXPECT_EQ(call("storage_get", {{"store", "s"}, {"key", "k"}}).bytes, Bytes{0x00});
    EXPECT_EQ(call("storage_clear", {{"store", "a/b c"}}).json_text, "null");
    EXPECT_EQ(call("storage_list", {{"store", "a/b c"}}).json_text, "[]");
}

TEST_F(StorageCommands, PutChecksItsRequestInOrder) {
    // Each case passes the checks before the one it names: both headers present, then ASCII, then
    // unescaping, then the name rule. An empty x-store counts as present and fails only as a name.
    // The unescaping errors quote the header with control characters escaped, so a tab shows as
    // \t.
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
    // None of the refused puts got as far as making the database folder.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "data/db"));
}

TEST_F(StorageCommands, ArgumentsComeBeforeTheOriginCheckWhichComesBeforeAnyFile) {
    // Differs from the app's origin in the port alone, which is enough to make it foreign.
    const std::string foreign = "http://localhost:8081/index.html";
    // The page is foreign here too, yet the missing argument is what gets reported. Only the put
    // below, whose request is complete, reaches the origin refusal.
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
    // Three accepted shapes of a change: an object, a two-element array read as key then value,
    // and an object with no value, which leaves no such setting behind and is no error for a key
    // that was not there.
    const nlohmann::json changes = nlohmann::json::array(
        {{{"key", "zeta"}, {"value", "1"}}, nlohmann::json::array({"Alpha", "2"}), {{"key", "gone"}}});
    EXPECT_EQ(call("storage_settings_write", {{"changes", changes}}).json_text, "null");
    // Members come back in byte order, so the capital A sorts before z whatever the order of the
    // changes.
    EXPECT_EQ(call("storage_settings_read").json_text, R"({"Alpha":"2","zeta":"1"})");
    EXPECT_EQ(error_of(call("storage_settings_write", {{"changes", {{{"key", ""}, {"value", "x"}}}}})),
              "A setting key must not be empty.");
    EXPECT_EQ(error_of(call("storage_settings_write")),
              "invalid args `changes` for command `storage_settings_write`: command storage_settings_write missing "
              "required key changes");
    // A braced list of string-led pairs becomes a JSON object, so changes is a map here; the extra
    // pair of braces in the call above makes it an array of one object.
    EXPECT_EQ(error_of(call("storage_settings_write", {{"changes", {{"key", "a"}}}})),
              "invalid args `changes` for command `storage_settings_write`: invalid type: map, expected a sequence");
}

// Sizes past the bounds are refused with their sentence, nothing is written, and the
// commands go on answering.
TEST_F(StorageCommands, OversizedValuesKeysAndSettingsAreRefused) {
    // Gives the refusals below something to leave alone: this setting has to survive them all
    // unchanged.
    ASSERT_EQ(call("storage_settings_write", {{"changes", {{{"key", "kept"}, {"value", "1"}}}}}).json_text, "null");
    const std::string long_key(k_max_setting_key_bytes + 1, 'k');
    const std::string long_value(k_max_setting_value_bytes + 1, 'v');
    const std::string big_value(k_max_setting_value_bytes, 'v');
    nlohmann::json many = nlohmann::json::array();
    // Seventeen values of 1 MiB each are allowed one by one, but with their keys they come to just
    // over 17 MiB, which the refusal rounds up to 18 MiB.
    for (int i = 0; i < 17; ++i)
        many.push_back({{"key", "big-" + std::to_string(i)}, {"value", big_value}});
    // Sizes in the sentences round up to whole MiB, so a value one byte over 1 MiB is said to hold
    // 2 MiB. In the second case the change to "a" is fine by itself, but it must not be applied
    // when "b" is refused.
    const struct {
        nlohmann::json changes;
        std::string refusal;
    } cases[] = {
        {{{{"key", long_key}, {"value", "x"}}}, "A setting key may hold at most 1024 bytes; this one holds 1025."},
        {{{{"key", "a"}, {"value", "1"}}, {{"key", "b"}, {"value", long_value}}},
         "A setting value may hold at most 1 MiB; the one for \"b\" holds 2 MiB."},
        {many, "The settings may hold at most 16 MiB together; with these changes they would hold 18 MiB."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(error_of(call("storage_settings_write", {{"changes", c.changes}})), c.refusal);
    EXPECT_EQ(call("storage_settings_read").json_text, R"({"kept":"1"})");
    EXPECT_EQ(read_file(dir.path() / "data/settings.json"), "{\n  \"kept\": \"1\"\n}");

    // The size check takes a plain number, so the bound can be tested without allocating 513 MiB.
    EXPECT_EQ(check_value_size(k_max_value_bytes).ok(), true);
    EXPECT_EQ(check_value_size(k_max_value_bytes + 1).error().message(),
              "A stored value may hold at most 513 MiB; this one holds 514 MiB.");
    // An exact multiple is not rounded further: 600 MiB stays 600.
    EXPECT_EQ(check_value_size(std::uint64_t{600} * 1024 * 1024).error().message(),
              "A stored value may hold at most 513 MiB; this one holds 600 MiB.");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "data/db"));
    EXPECT_EQ(put({'v'}, {{"x-store", "s"}, {"x-key", "k"}}).json_text, "null");
}

// A change that gives a member twice is refused as the channel's reader noted it.
TEST_F(StorageCommands, ASettingsChangeWithAMemberGivenTwiceIsRefused) {
    // A parsed JSON object holds a member once, so the repetition cannot be written here. It is
    // handed to call_shell separately, as the pair of argument and member name.
    const nlohmann::json changes = nlohmann::json::array({{{"key", "b"}, {"value", "1"}}});
    EXPECT_EQ(error_of(call_shell(*app, "storage_settings_write", {{"changes", changes}}, k_own_page, std::nullopt,
                                  {{"changes", "key"}})
                           .answer),
              "invalid args `changes` for command `storage_settings_write`: duplicate field `key`");
    EXPECT_EQ(call("storage_settings_read").json_text, "{}");
}

TEST_F(StorageCommands, AnOperationsErrorIsPassedOnUnchanged) {
    // The file is valid JSON, but its value is a number where settings hold strings.
    dir.write("data/settings.json", "{\"a\": 1}");
    const std::string error = error_of(call("storage_settings_read"));
    // rfind with position 0 tests for a prefix; the rest of the sentence, the reason, is left
    // open.
    EXPECT_EQ(error.rfind((dir.path() / "data/settings.json").string() + " is not a settings file: ", 0), 0u) << error;
    EXPECT_EQ(error_of(call("storage_get", {{"store", "s"}, {"key", std::string(199, 'k')}})),
              "The storage key \"" + std::string(199, 'k') +
                  "\" is too long to be a file name (201 bytes encoded, at most 200).");
}

}  // namespace
}  // namespace tesk::store
