/*
 * Checks how batches of string changes are merged into one JSON file and read back, comparing
 * exact bytes as well as decoded maps. Each fixture test gets its own temporary folder and one
 * storage state on it. Tests that need a second view of that folder, such as after a restart,
 * build another state there. The last test uses no folder and feeds JSON values straight to the
 * change parser.
 */
#include "store/settings.h"

#include "tesk/testing/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace tesk::store {
namespace {

using nlohmann::json;

using tesk::testing::read_file;

// Keeps the list order, which matters because a batch is applied front to back. A nullopt value
// means the key is removed.
std::vector<SettingsChange> changes(std::initializer_list<std::pair<std::string, std::optional<std::string>>> list) {
    std::vector<SettingsChange> out;
    for (const auto& [key, value] : list)
        out.push_back({key, value});
    return out;
}

class Settings : public ::testing::Test {
protected:
    std::filesystem::path file() const { return dir.path() / "data/settings.json"; }
    // Must stay declared before `state`: members are initialized in declaration order, and the
    // state's path is taken from this folder.
    testing::TempDir dir;
    StorageState state{dir.path() / "data"};
};

TEST_F(Settings, NoFileReadsEmptyAndAnEmptyWriteCreatesIt) {
    EXPECT_EQ(read_settings(state).value(), SettingsMap{});
    EXPECT_FALSE(std::filesystem::exists(file()));
    ASSERT_TRUE(write_settings(state, {}));
    EXPECT_EQ(read_file(file()), "{}");
}

TEST_F(Settings, TheWrittenFormByteForByte) {
    ASSERT_TRUE(write_settings(state, changes({{"b", "2"}, {"a", "1"}})));
    EXPECT_EQ(read_file(file()), "{\n  \"a\": \"1\",\n  \"b\": \"2\"\n}");
    EXPECT_EQ(encode_settings({{"k", std::string("\"\\\b\f\n\r\t\x01\x1f\x7f\xC3\xA9/", 13)}}),
              "{\n  \"k\": \"\\\"\\\\\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\xC3\xA9/\"\n}");
}

TEST_F(Settings, ChangesApplyInOrder) {
    // Key a is set and then removed. Key b is removed while absent, which is no error, and then
    // set, so only b remains.
    ASSERT_TRUE(write_settings(state, changes({{"a", "1"}, {"a", std::nullopt}, {"b", std::nullopt}, {"b", "1"}})));
    EXPECT_EQ(read_settings(state).value(), (SettingsMap{{"b", "1"}}));
}

TEST_F(Settings, AnEmptyKeyStopsTheWholeBatch) {
    ASSERT_TRUE(write_settings(state, changes({{"x", "0"}})));
    EXPECT_EQ(write_settings(state, changes({{"a", "1"}, {"", "2"}})).error().message(),
              "A setting key must not be empty.");
    // The change to a comes before the bad one, yet neither the state nor the file may show it.
    EXPECT_EQ(read_settings(state).value(), (SettingsMap{{"x", "0"}}));
    EXPECT_EQ(read_file(file()), "{\n  \"x\": \"0\"\n}");
}

TEST_F(Settings, AFileThatIsNotASettingsFileIsNeverOverwritten) {
    for (const std::string bad : {"{\"a\": 1}", "", "\xEF\xBB\xBF{}", "[]", "{} x", "{\"a\": \"\xFF\"}"}) {
        // A new state for each content, so nothing remembered from the previous case can decide
        // this one.
        StorageState fresh(dir.path() / "data");
        dir.write("data/settings.json", bad);
        const std::string prefix = file().string() + " is not a settings file: ";
        // The second round shows that a failed read or write does not leave the state believing
        // the settings are empty and free to write.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const Result<SettingsMap> read_back = read_settings(fresh);
            ASSERT_FALSE(read_back) << bad;
            // rfind with position 0 can match only at the start, so this is a prefix test that
            // leaves the parser's detail open.
            EXPECT_EQ(read_back.error().message().rfind(prefix, 0), 0u) << read_back.error().message();
            EXPECT_FALSE(write_settings(fresh, changes({{"k", "v"}}))) << bad;
        }
        EXPECT_EQ(read_file(file()), bad);
    }
}

TEST_F(Settings, TheReadFormIsLenientWhereJsonIs) {
    dir.write("data/settings.json", " \r\n\t{\"b\":\"1\",\"a\":\"x\",\"a\":\"y\"}\n ");
    EXPECT_EQ(read_settings(state).value(), (SettingsMap{{"a", "y"}, {"b", "1"}}));
    // An empty batch still rewrites the file: keys come out sorted, and of the doubled a only the
    // last value, y, is left.
    ASSERT_TRUE(write_settings(state, {}));
    EXPECT_EQ(read_file(file()), "{\n  \"a\": \"y\",\n  \"b\": \"1\"\n}");
}

TEST_F(Settings, AwkwardValuesSurviveARestart) {
    const std::string value = "quote \" backslash \\ line\nbreak \xE2\x9C\x93 \x01";
    ASSERT_TRUE(write_settings(state, changes({{"k\xC3\xA9", value}})));
    // Built on the same folder, so the value has to come from the disk.
    StorageState restarted(dir.path() / "data");
    EXPECT_EQ(read_settings(restarted).value(), (SettingsMap{{"k\xC3\xA9", value}}));
}

TEST(SettingsChanges, TheTwoFormsAndTheirErrors) {
    const struct {
        json change;
        // The outer optional is empty when parsing must fail with `error`; the inner one is empty
        // when the change removes the key.
        std::optional<std::pair<std::string, std::optional<std::string>>> parsed;
        std::string error;
    } cases[] = {
        {{{"key", "a"}, {"value", "1"}, {"extra", 3}}, std::pair{"a", std::optional<std::string>("1")}, ""},
        {{{"key", "a"}}, std::pair{"a", std::optional<std::string>()}, ""},
        {{{"key", "a"}, {"value", nullptr}}, std::pair{"a", std::optional<std::string>()}, ""},
        {json::array({"a", "1"}), std::pair{"a", std::optional<std::string>("1")}, ""},
        {json::array({"a", nullptr}), std::pair{"a", std::optional<std::string>()}, ""},
        {{{"value", "1"}}, std::nullopt, "missing field `key`"},
        {json::array({"a"}), std::nullopt, "invalid length 1, expected struct SettingsChange with 2 elements"},
        {json::array({"a", "1", "2"}), std::nullopt, "invalid length 3, expected fewer elements in array"},
        {"a", std::nullopt, "invalid type: string, expected struct SettingsChange"},
        {{{"key", 1}}, std::nullopt, "invalid type: number, expected a string"},
        {{{"key", "a"}, {"value", 1}}, std::nullopt, "invalid type: number, expected a string or null"},
    };
    for (const auto& c : cases) {
        const Result<SettingsChange> parsed = parse_settings_change(c.change);
        if (c.parsed) {
            // ASSERT leaves the test on failure, so value() below is not reached on an error.
            ASSERT_TRUE(parsed) << c.change.dump();
            EXPECT_EQ(parsed.value().key, c.parsed->first);
            EXPECT_EQ(parsed.value().value, c.parsed->second);
        } else {
            ASSERT_FALSE(parsed) << c.change.dump();
            EXPECT_EQ(parsed.error().message(), c.error);
        }
    }
}

}  // namespace
}  // namespace tesk::store
