#include "lib/arguments.h"

#include "wire/json_words.h"

namespace tesk::yarn_sim {
namespace {

ArgumentRefusal refusal(const host::Invocation& call, std::string_view key, std::string_view reason) {
    return {argument_error(call.command, key, reason)};
}

}  // namespace

std::string argument_error(std::string_view command, std::string_view key, std::string_view reason) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

Argument<const nlohmann::json*> read_value_argument(const host::Invocation& call, std::string_view key) {
    if (call.body)
        return refusal(call, key,
                       "command " + call.command + " expected a value for key " + std::string(key) +
                           " but the IPC call used a bytes payload");
    if (call.args.is_object()) {
        const auto member = call.args.find(std::string(key));
        if (member != call.args.end())
            return &*member;
    }
    return refusal(call, key, "command " + call.command + " missing required key " + std::string(key));
}

Argument<std::uint32_t> read_u32_argument(const host::Invocation& call, std::string_view key) {
    Argument<const nlohmann::json*> value = read_value_argument(call, key);
    if (auto* refused = std::get_if<ArgumentRefusal>(&value))
        return std::move(*refused);
    auto number = read_u32_value(*std::get<const nlohmann::json*>(value));
    if (auto* reason = std::get_if<std::string>(&number))
        return refusal(call, key, *reason);
    return std::get<std::uint32_t>(number);
}

Argument<std::string> read_text_argument(const host::Invocation& call, std::string_view key) {
    Argument<const nlohmann::json*> value = read_value_argument(call, key);
    if (auto* refused = std::get_if<ArgumentRefusal>(&value))
        return std::move(*refused);
    const nlohmann::json& text = *std::get<const nlohmann::json*>(value);
    if (!text.is_string())
        return refusal(call, key, "invalid type: " + describe_json(text) + ", expected a string");
    return text.get<std::string>();
}

Argument<std::vector<Op>> read_ops_argument(const host::Invocation& call, std::string_view key) {
    Argument<const nlohmann::json*> value = read_value_argument(call, key);
    if (auto* refused = std::get_if<ArgumentRefusal>(&value))
        return std::move(*refused);
    auto ops = read_ops(*std::get<const nlohmann::json*>(value));
    if (auto* reason = std::get_if<std::string>(&ops))
        return refusal(call, key, *reason);
    return std::move(std::get<std::vector<Op>>(ops));
}

sim::SimResult<sim::MemoryTier> parse_memory_tier(const std::string& text) {
    if (text == "default")
        return sim::MemoryTier::default_tier;
    if (text == "mid")
        return sim::MemoryTier::mid_tier;
    return sim::plain_error("The memory tier is " + compact_json(nlohmann::json(text)) +
                            "; it must be \"default\" or \"mid\".");
}

}  // namespace tesk::yarn_sim
