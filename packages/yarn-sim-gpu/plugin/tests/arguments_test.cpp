/*
 * Checks how a u32 argument is read from a call: which JSON tokens pass, and the exact refusal
 * text for each one that does not. The calls are built by hand and given straight to the reader,
 * so no application runs.
 */
#include <gtest/gtest.h>

#include "lib/arguments.h"

namespace tesk::yarn_sim {
namespace {

// The command name "step" reappears in the refusal texts. The responder drops its answer because
// the reader returns its result directly.
host::Invocation call_with(nlohmann::json args, std::optional<std::vector<std::uint8_t>> body = std::nullopt) {
    return host::Invocation{
        "step", std::move(args), std::move(body), {}, "main", std::string("x"), host::Responder([](host::Answer) {})};
}

// An accepted value becomes the text "accepted", so a case that wrongly passes shows up as a text
// mismatch instead of a bad variant access.
std::string refusal(const Argument<std::uint32_t>& read) {
    return std::holds_alternative<ArgumentRefusal>(read) ? std::get<ArgumentRefusal>(read).text : "accepted";
}

TEST(Arguments, AnUnsignedArgumentIsAnIntegerTokenInRange) {
    const std::string p = "invalid args `id` for command `step`: ";
    EXPECT_EQ(
        std::get<std::uint32_t>(read_u32_argument(call_with(nlohmann::json::parse(R"({"id": 4294967295})")), "id")),
        4294967295u);
    const struct {
        const char* args;
        std::string text;
    } cases[] = {
        {R"({})", p + "command step missing required key id"},
        {R"({"id": 3.0})", p + "invalid type: floating point `3.0`, expected u32"},
        {R"({"id": 1e3})", p + "invalid type: floating point `1000.0`, expected u32"},
        {R"({"id": -1})", p + "invalid value: integer `-1`, expected u32"},
        {R"({"id": 4294967296})", p + "invalid value: integer `4294967296`, expected u32"},
        {R"({"id": "1"})", p + "invalid type: string \"1\", expected u32"},
        {R"({"id": null})", p + "invalid type: null, expected u32"},
        {R"({"id": [1]})", p + "invalid type: sequence, expected u32"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusal(read_u32_argument(call_with(nlohmann::json::parse(c.args)), "id")), c.text) << c.args;
    // The arguments are empty here too, yet the expected text is about the bytes payload: a body
    // is reported ahead of a missing key.
    EXPECT_EQ(refusal(read_u32_argument(call_with(nlohmann::json::object(), std::vector<std::uint8_t>{1}), "id")),
              p + "command step expected a value for key id but the IPC call used a bytes payload");
}

}  // namespace
}  // namespace tesk::yarn_sim
