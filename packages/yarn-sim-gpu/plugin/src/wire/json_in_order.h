// JSON text read with every object member kept in its order of appearance, a repeated name
// included. nlohmann::json sorts an object's members and keeps the last of a repeated one,
// so a reader that must refuse a repeat ("duplicate field `op`") or whose texts depend on
// which member came first cannot work from it. Here an object may hold a name more than
// once: iterate its members; find() gives the first. Pure; any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

#include "tesk/result.h"

namespace tesk::yarn_sim {

// Fails with the JSON reader's message for text that is not JSON.
Result<nlohmann::ordered_json> parse_in_order(std::string_view text);

// The last member named `name` of an object (the one nlohmann::json keeps), or null.
const nlohmann::ordered_json* last_member(const nlohmann::ordered_json& object, std::string_view name);

}  // namespace tesk::yarn_sim
