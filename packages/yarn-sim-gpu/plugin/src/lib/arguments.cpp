#include "lib/arguments.h"

#include "host/arguments.h"
#include "tesk/json_words.h"
#include "wire/json_in_order.h"

namespace tesk::yarn_sim {

Result<std::vector<Op>> ops_argument(const host::Invocation& call, std::string_view key) {
    // The host's reading keeps the missing-key and raw-body refusals.
    Result<const nlohmann::json*> sorted = host::value_argument(call, key);
    if (!sorted)
        return sorted.take_error();
    const auto refused = [&](const Error& error) {
        return Error(ErrorKind::invalid_input, host::argument_error(call.command, key, error.message()));
    };
    if (call.header_text.empty()) {
        // A call made in-process has no text: its members come as the JSON value has them.
        Result<std::vector<Op>> ops = read_ops(nlohmann::ordered_json(*sorted.value()));
        return ops ? std::move(ops) : Result<std::vector<Op>>(refused(ops.error()));
    }
    // The records themselves from the call's own text, in order and with repeats; the
    // arguments object and the member in it are the last of their names, as the host took
    // every other argument of the call from them.
    Result<nlohmann::ordered_json> header = parse_in_order(call.header_text);
    if (!header)
        return refused(header.error());
    const nlohmann::ordered_json* args = last_member(header.value(), "args");
    const nlohmann::ordered_json* value = args ? last_member(*args, key) : nullptr;
    Result<std::vector<Op>> ops = value ? read_ops(*value) : read_ops(nlohmann::ordered_json(*sorted.value()));
    return ops ? std::move(ops) : Result<std::vector<Op>>(refused(ops.error()));
}

std::optional<std::string> first_header(const host::Invocation& call, std::string_view name) {
    if (!call.header_text.empty()) {
        Result<nlohmann::ordered_json> header = parse_in_order(call.header_text);
        const nlohmann::ordered_json* headers = header ? last_member(header.value(), "headers") : nullptr;
        if (headers && headers->is_object()) {
            for (const auto& [member, value] : headers->get_ref<const nlohmann::ordered_json::object_t&>()) {
                std::string lower = member;
                for (char& c : lower)
                    c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
                if (lower == name && value.is_string())
                    return value.get<std::string>();
            }
        }
    }
    const auto found = call.headers.find(std::string(name));
    if (found == call.headers.end())
        return std::nullopt;
    return found->second;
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
