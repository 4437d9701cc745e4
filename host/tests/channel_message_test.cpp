#include "channel_message.h"

#include <gtest/gtest.h>

namespace tesk::host {
namespace {

std::vector<std::uint8_t> message(std::string_view header, std::vector<std::uint8_t> body = {}) {
    std::vector<std::uint8_t> out;
    const auto size = static_cast<std::uint32_t>(header.size());
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(size >> shift));
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

TEST(ChannelMessage, JsonCallCarriesItsArguments) {
    auto call = decode_channel_request(message(R"({"command":"open_external_url","args":{"url":"https://a/"}})"));
    ASSERT_TRUE(call) << call.error().message();
    EXPECT_EQ(call.value().command, "open_external_url");
    EXPECT_EQ(call.value().args.at("url"), "https://a/");
    EXPECT_FALSE(call.value().body);
    // The text itself travels too, for the readers that need its members in order.
    const std::string repeated = R"({"command":"apply","args":{"ops":[{"op":"setDrag","op":"setTimestep"}]}})";
    EXPECT_EQ(decode_channel_request(message(repeated)).value().header_text, repeated);
}

// The parsed form keeps only a repeated member's last value, so the reader notes where one
// was given twice: inside an argument by its name, in the header itself as malformed.
TEST(ChannelMessage, MembersGivenTwiceAreNoted) {
    auto call = decode_channel_request(
        message(R"({"command":"storage_settings_write","args":{"changes":[{"key":"a","key":"b","value":"1"},)"
                R"({"value":"2","value":"3"}],"other":{"x":[{"y":1}],"y":2}}})"));
    ASSERT_TRUE(call) << call.error().message();
    EXPECT_EQ(call.value().duplicated_members, (std::map<std::string, std::string>{{"changes", "key"}}));
    for (const char* header : {R"({"command":"a","command":"b"})", R"({"command":"a","args":{"x":1,"x":2}})",
                               R"({"command":"a","raw":true,"headers":{"x":"a"},"headers":{"x":"b"}})"}) {
        auto twice = decode_channel_request(message(header));
        ASSERT_FALSE(twice) << header;
        EXPECT_EQ(twice.error().message(), "the command request is malformed: it gives a member twice");
    }
    // A request header sent twice is no fault of the call: its reader takes the first.
    const std::string repeated = R"({"command":"a","raw":true,"headers":{"tier":"mid","tier":"default"}})";
    auto headers_twice = decode_channel_request(message(repeated));
    ASSERT_TRUE(headers_twice) << headers_twice.error().message();
    EXPECT_EQ(headers_twice.value().header_text, repeated);
}

TEST(ChannelMessage, RawCallKeepsEveryByteAndLowerCasesHeaderNames) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 256; ++i)
        bytes.push_back(static_cast<std::uint8_t>(i));
    auto call = decode_channel_request(
        message(R"({"command":"storage_put","raw":true,"headers":{"X-Store":"s","x-key":"k%20"}})", bytes));
    ASSERT_TRUE(call) << call.error().message();
    ASSERT_TRUE(call.value().body);
    EXPECT_EQ(*call.value().body, bytes);
    EXPECT_EQ(call.value().headers, (std::map<std::string, std::string>{{"x-key", "k%20"}, {"x-store", "s"}}));

    auto empty = decode_channel_request(message(R"({"command":"storage_put","raw":true})"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty.value().body && empty.value().body->empty());
}

TEST(ChannelMessage, MalformedRequestsAreRefused) {
    std::vector<std::uint8_t> overlong = message(R"({"command":"x"})");
    overlong[0] = 0xFF;
    const std::vector<std::vector<std::uint8_t>> cases = {
        {},
        {1, 0},
        overlong,
        message("not json"),
        message("[1]"),
        message(R"({"args":{}})"),
        message(R"({"command":""})"),
        message(R"({"command":"x","args":[1]})"),
        message(R"({"command":"x"})", {1}),  // a JSON call with bytes after it
        message(R"({"command":"x","raw":true,"headers":{"a":1}})"),
        message("{\"command\":\"\xff\"}"),
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto call = decode_channel_request(cases[i]);
        ASSERT_FALSE(call) << i;
        EXPECT_EQ(call.error().message().rfind("the command request is malformed: ", 0), 0u) << i;
    }
}

TEST(ChannelMessage, AnswersNameTheirKind) {
    EXPECT_EQ(encode_channel_answer({Answer::Kind::json, "null", {}}).content_type, k_json_type);
    EXPECT_EQ(encode_channel_answer({Answer::Kind::rejection, "\"no\"", {}}).content_type, k_rejection_type);
    const ChannelResponse bytes = encode_channel_answer({Answer::Kind::bytes, {}, {0, 1}});
    EXPECT_EQ(bytes.content_type, k_bytes_type);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.body().begin(), bytes.body().end()), (std::vector<std::uint8_t>{0, 1}));
    const ChannelResponse json = encode_channel_answer({Answer::Kind::json, "[1]", {}});
    EXPECT_EQ(std::string(json.body().begin(), json.body().end()), "[1]");
}

}  // namespace
}  // namespace tesk::host
