// How readers of JSON arguments name a value in their refusals: one fixed wording ("map",
// "sequence", "null", "integer `1`", "floating point `2.0`", "string \"x\"", "boolean
// `true`"), a value's compact JSON text, and the unsigned 32-bit reading that the command
// channel and the simulation's wire records share. Pure; any thread. Native only.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "tesk/result.h"

namespace tesk {

std::string describe_json(const nlohmann::json& value);

// A JSON integer token from 0 to 4294967295; else the reason it is not one as the error's
// message ("invalid value: integer `-1`, expected u32", "invalid type: floating point
// `2.0`, expected u32").
Result<std::uint32_t> read_u32_value(const nlohmann::json& value);

// Compact JSON; text that is not UTF-8 is replaced rather than refused.
std::string compact_json(const nlohmann::json& value);

}  // namespace tesk
