// Reading a command's named arguments from the call's JSON payload. A refusal is the whole
// text the call is rejected with, as a plain JSON string: "invalid args `{key}` for command
// `{command}`: {reason}". An unsigned 32-bit argument is a JSON integer token from 0 to
// 4294967295 (3.0 and 1e3 are floats, hence the wrong type). Pure; any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "errors/sim_result.h"
#include "host/command.h"
#include "tiers/memory_tier.h"
#include "wire/ops.h"

namespace tesk::yarn_sim {

// The whole text the call is rejected with.
struct ArgumentRefusal {
    std::string text;
};

template <typename T>
using Argument = std::variant<T, ArgumentRefusal>;

// "invalid args `{key}` for command `{command}`: {reason}".
std::string argument_error(std::string_view command, std::string_view key, std::string_view reason);

Argument<const nlohmann::json*> read_value_argument(const host::Invocation& call, std::string_view key);
Argument<std::uint32_t> read_u32_argument(const host::Invocation& call, std::string_view key);
Argument<std::string> read_text_argument(const host::Invocation& call, std::string_view key);
Argument<std::vector<Op>> read_ops_argument(const host::Invocation& call, std::string_view key);

// "default" is tier 0, "mid" tier 1; any other text is refused with a plain error.
sim::SimResult<sim::MemoryTier> parse_memory_tier(const std::string& text);

}  // namespace tesk::yarn_sim
