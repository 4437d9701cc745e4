/*
 * Checks how the argument readers turn one member of a call's JSON arguments into a typed value or
 * a refusal. Calls are built directly and handed to the readers, without an App. Refusals share a
 * prefix naming the argument and the command, followed by the reason.
 */
#include <gtest/gtest.h>

#include "host/arguments.h"

namespace tesk::host {
namespace {

// The responder ignores its answer, because the readers report through their Result.
Invocation call_with(const char* args, std::optional<std::vector<std::uint8_t>> body = std::nullopt) {
    return Invocation{"step",           nlohmann::json::parse(args), std::move(body), {}, "main",
                      std::string("x"), Responder([](Answer) {})};
}

// Flattens success to "accepted", so a value wrongly let through shows up as a text mismatch.
template <typename T>
std::string refusal(const Result<T>& read) {
    return read ? "accepted" : read.error().message();
}

TEST(Arguments, AnUnsignedArgumentIsAnIntegerTokenInRange) {
    // 4294967295 is 2^32 - 1, the largest u32; the table below refuses the next integer.
    EXPECT_EQ(u32_argument(call_with(R"({"id": 4294967295})"), "id").value(), 4294967295u);
    const std::string p = "invalid args `id` for command `step`: ";
    // The form of the number decides the wording. 3.0 and 1e3 are whole but written as floating
    // point, so their type is wrong; -1 and 4294967296 are integers, so only their value is. An
    // array has no keys and counts as missing the argument.
    const struct {
        const char* args;
        std::string text;
    } cases[] = {
        {R"({})", p + "command step missing required key id"},
        {R"([1])", p + "command step missing required key id"},
        {R"({"id": 3.0})", p + "invalid type: floating point `3.0`, expected u32"},
        {R"({"id": 1e3})", p + "invalid type: floating point `1000.0`, expected u32"},
        {R"({"id": -1})", p + "invalid value: integer `-1`, expected u32"},
        {R"({"id": 4294967296})", p + "invalid value: integer `4294967296`, expected u32"},
        {R"({"id": "1"})", p + "invalid type: string \"1\", expected u32"},
        {R"({"id": null})", p + "invalid type: null, expected u32"},
        {R"({"id": [1]})", p + "invalid type: sequence, expected u32"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusal(u32_argument(call_with(c.args), "id")), c.text) << c.args;
    // The arguments also lack "id" here, yet the bytes payload is what gets reported.
    EXPECT_EQ(refusal(u32_argument(call_with("{}", std::vector<std::uint8_t>{1}), "id")),
              p + "command step expected a value for key id but the IPC call used a bytes payload");
}

TEST(Arguments, TextAndReadValuesAreRefusedInTheSameWords) {
    EXPECT_EQ(text_argument(call_with(R"({"tier": "mid"})"), "tier").value(), "mid");
    EXPECT_EQ(refusal(text_argument(call_with(R"({"tier": 2})"), "tier")),
              "invalid args `tier` for command `step`: invalid type: integer `2`, expected a string");
    EXPECT_EQ(refusal(text_argument(call_with(R"({"tier": {}})"), "tier")),
              "invalid args `tier` for command `step`: invalid type: map, expected a string");
    // A present null is a value; the reader decides what it means.
    EXPECT_TRUE(value_argument(call_with(R"({"init": null})"), "init").value()->is_null());

    // The type test must come first, as get<int> throws on a value such as a string. 4 passes; 3
    // leaves a remainder of 1 and is refused.
    const auto even = [](const nlohmann::json& value) -> Result<int> {
        if (!value.is_number_integer() || value.get<int>() % 2 != 0)
            return Error(ErrorKind::invalid_input, "expected an even number");
        return value.get<int>();
    };
    EXPECT_EQ(read_argument(call_with(R"({"n": 4})"), "n", even).value(), 4);
    EXPECT_EQ(refusal(read_argument(call_with(R"({"n": 3})"), "n", even)),
              "invalid args `n` for command `step`: expected an even number");
    // A missing key is reported in the common words, not in those of the reader passed in.
    EXPECT_EQ(refusal(read_argument(call_with(R"({})"), "n", even)),
              "invalid args `n` for command `step`: command step missing required key n");
}

}  // namespace
}  // namespace tesk::host
