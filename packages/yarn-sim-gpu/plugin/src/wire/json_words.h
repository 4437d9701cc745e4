// How the plug-in's wire readers name a JSON value in their refusals: one fixed wording
// ("map", "sequence", "null", "integer `1`", "floating point `2.0`", "string \"x\"",
// "boolean `true`"), and a value's compact JSON text. Pure; any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <variant>

namespace tesk::yarn_sim {

std::string describe_json(const nlohmann::json& value);

// A JSON integer token from 0 to 4294967295, or the reason it is not one ("invalid value:
// integer `-1`, expected u32", "invalid type: floating point `2.0`, expected u32").
std::variant<std::uint32_t, std::string> read_u32_value(const nlohmann::json& value);

// Compact JSON; text that is not UTF-8 is replaced rather than refused.
std::string compact_json(const nlohmann::json& value);

}  // namespace tesk::yarn_sim
