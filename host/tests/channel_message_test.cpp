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

// Depth is counted before parsing, on the text: brackets inside strings (escaped quotes
// included) do not count, and 128 levels with the header itself pass.
TEST(ChannelMessage, NestingIsBoundedAt128Levels) {
    const auto nested = [](std::size_t levels, const std::string& inner = "0") {
        return R"({"command":"c","args":{"a":)" + std::string(levels - 2, '[') + inner + std::string(levels - 2, ']') +
               "}}";
    };
    EXPECT_TRUE(decode_channel_request(message(nested(128))));
    EXPECT_TRUE(decode_channel_request(message(nested(128, R"("[[[\"[[{{")"))));
    for (const std::string& header :
         {nested(129), nested(300'000), std::string(R"({"command":"c","x":)") + std::string(200, '{') + "}"}) {
        auto refused = decode_channel_request(message(header));
        ASSERT_FALSE(refused) << header.size();
        EXPECT_EQ(refused.error().message(), "the command request nests its values deeper than 128 levels");
    }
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

// A raw call's header rides in the address, percent-encoded as the binding's
// encodeURIComponent leaves it; the body is the value, byte for byte, and taken over as it is.
TEST(ChannelMessage, RawCallCarriesItsHeaderInTheAddress) {
    const std::string address =
        "tesk-ipc://localhost/invoke?call=%7B%22command%22%3A%22storage_put%22%2C%22raw%22%3Atrue%2C%22headers%22%3A"
        "%7B%22x-store%22%3A%22s%22%2C%22X-Key%22%3A%22%25E2%2582%25AC%20k%22%7D%7D";
    std::vector<std::uint8_t> bytes(300'000);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7);
    const std::uint8_t* storage = bytes.data();
    auto call = decode_channel_request(address, bytes);
    ASSERT_TRUE(call) << call.error().message();
    EXPECT_EQ(call.value().command, "storage_put");
    EXPECT_EQ(call.value().headers, (std::map<std::string, std::string>{{"x-key", "%E2%82%AC k"}, {"x-store", "s"}}));
    ASSERT_TRUE(call.value().body);
    EXPECT_EQ(*call.value().body, bytes);
    EXPECT_EQ(decode_channel_request(address, std::move(bytes)).value().body->data(), storage);

    // An address without a query reads the framed form; an empty raw value is still a body.
    auto framed = decode_channel_request("tesk-ipc://localhost/invoke", message(R"({"command":"c","args":{"a":1}})"));
    ASSERT_TRUE(framed) << framed.error().message();
    EXPECT_EQ(framed.value().args.at("a"), 1);
    auto empty =
        decode_channel_request("tesk-ipc://localhost/invoke?call=%7B%22command%22%3A%22p%22%2C%22raw%22%3Atrue%7D", {});
    ASSERT_TRUE(empty) << empty.error().message();
    EXPECT_TRUE(empty.value().body && empty.value().body->empty());
}

// The header in the address meets the checks of a framed one, and the address's own.
TEST(ChannelMessage, HeadersInTheAddressAreChecked) {
    const std::string base = "tesk-ipc://localhost/invoke?";
    const std::string deep = "call=%7B%22command%22%3A%22c%22%2C%22raw%22%3Atrue%2C%22x%22%3A" + std::string(200, '[');
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"other=1", "the command request is malformed: its address has a query other than its header"},
        {"call=%7B%22command%22%3A%22c%22%7",
         "the command request is malformed: its address holds a broken percent escape"},
        {"call=%7B%22command%22%3A%22c%22%7G%7D",
         "the command request is malformed: its address holds a broken percent escape"},
        {"call=%5B1%5D", "the command request is malformed: its header is not a JSON object"},
        {"call=%7B%22command%22%3A%22c%22%7D", "the command request is malformed: a JSON call carries a body"},
        {deep, "the command request nests its values deeper than 128 levels"},
    };
    for (const auto& [query, text] : cases) {
        auto refused = decode_channel_request(base + query, {1, 2});
        ASSERT_FALSE(refused) << query;
        EXPECT_EQ(refused.error().message(), text) << query;
    }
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
    EXPECT_EQ(encode_channel_answer({Answer::Kind::parts, R"({"id":1,"total":9})", {}}).content_type, k_parts_type);
    const ChannelResponse bytes = encode_channel_answer({Answer::Kind::bytes, {}, {0, 1}});
    EXPECT_EQ(bytes.content_type, k_bytes_type);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.body().begin(), bytes.body().end()), (std::vector<std::uint8_t>{0, 1}));
    const ChannelResponse json = encode_channel_answer({Answer::Kind::json, "[1]", {}});
    EXPECT_EQ(std::string(json.body().begin(), json.body().end()), "[1]");
}

// A part of a parted raw call says where it belongs in two whole numbers; any other form, or
// a part of a JSON call, is refused.
TEST(ChannelMessage, APartSaysWhereItBelongs) {
    auto part = decode_channel_request(
        "tesk-ipc://localhost/invoke?call=" + std::string(R"({"command":"c","raw":true,"part":{"index":2,"total":9}})"),
        {1, 2, 3});
    ASSERT_TRUE(part) << part.error().message();
    ASSERT_TRUE(part.value().part);
    EXPECT_EQ(part.value().part->index, 2u);
    EXPECT_EQ(part.value().part->total, 9u);
    EXPECT_EQ(part.value().body, (std::vector<std::uint8_t>{1, 2, 3}));
    const std::string bad_place =
        "the command request is malformed: its part does not give its index and total as whole numbers";
    const struct {
        std::string header;
        std::string refusal;
    } cases[] = {
        {R"({"command":"c","args":{},"part":{"index":0,"total":1}})",
         "the command request is malformed: a JSON call is not sent in parts"},
        {R"({"command":"c","raw":true,"part":{"total":1}})", bad_place},
        {R"({"command":"c","raw":true,"part":{"index":-1,"total":1}})", bad_place},
        {R"({"command":"c","raw":true,"part":{"index":0,"total":1.5}})", bad_place},
        {R"({"command":"c","raw":true,"part":[0,1]})", bad_place},
        {R"({"command":"c","raw":true,"part":{"index":0,"total":538968065}})",
         "the command request is larger than 514 MiB"},
    };
    for (const auto& c : cases) {
        auto refused = decode_channel_request(message(c.header));
        ASSERT_FALSE(refused) << c.header;
        EXPECT_EQ(refused.error().message(), c.refusal) << c.header;
    }
}

// Values are counted on the text before it is parsed: every object, array, text and literal
// but the keys; what lies inside a text does not count.
TEST(ChannelMessage, AJsonCallHoldsAtMost65536Values) {
    // The header, its command, its arguments and the list: four values beside the list's.
    const auto list_of = [](std::size_t count, const std::string& value = "0") {
        std::string list;
        for (std::size_t i = 0; i < count; ++i)
            list += (i ? "," : "") + value;
        return R"({"command":"c","args":{"a":[)" + list + "]}}";
    };
    EXPECT_TRUE(decode_channel_request(message(list_of(k_max_json_call_values - 4))));
    const std::string inside = R"({"command":"c","args":{"t":")" + std::string(200'000, '[') + R"(\":,{\"tf-1"}})";
    EXPECT_TRUE(decode_channel_request(message(inside)));
    for (const std::string& header : {list_of(k_max_json_call_values - 3), list_of(70'000, "{}"),
                                      list_of(70'000, R"({"k":""})"), list_of(70'000, "-1.5e3")}) {
        auto refused = decode_channel_request(message(header));
        ASSERT_FALSE(refused) << header.size();
        EXPECT_EQ(refused.error().message(), "the command request holds more than 65536 values");
    }
}

// A request for a part of a held answer gives its id and index in whole numbers, and nothing else.
TEST(ChannelMessage, ARequestForAnAnswerPartNamesItsPlace) {
    auto wanted = decode_channel_request(message(R"({"answer":{"id":3,"index":1}})"));
    ASSERT_TRUE(wanted) << wanted.error().message();
    ASSERT_TRUE(wanted.value().answer_part);
    EXPECT_EQ(wanted.value().answer_part->id, 3u);
    EXPECT_EQ(wanted.value().answer_part->index, 1u);
    EXPECT_EQ(wanted.value().command, "");
    const std::string bad =
        "the command request is malformed: its answer part does not give its id and index as "
        "whole numbers";
    const struct {
        std::string header;
        std::string refusal;
    } cases[] = {
        {R"({"answer":{"id":3,"index":1},"command":"c"})",
         "the command request is malformed: a request for a part of an answer carries nothing else"},
        {R"({"answer":{"id":3}})", bad},
        {R"({"answer":{"id":3,"index":-1}})", bad},
        {R"({"answer":[3,1]})", bad},
    };
    for (const auto& c : cases) {
        auto refused = decode_channel_request(message(c.header));
        ASSERT_FALSE(refused) << c.header;
        EXPECT_EQ(refused.error().message(), c.refusal) << c.header;
    }
}

}  // namespace
}  // namespace tesk::host
