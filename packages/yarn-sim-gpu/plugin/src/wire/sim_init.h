// The initial yarn state on the wire: typed arrays ({"$t": kind, "$b64": little-endian
// element bytes in canonical base64}) and the YarnSimInit object of `create`, read member
// by member in a fixed order. The readers check form, then that every number is finite and
// in its range (wire/value_ranges.h); that the lists agree with each other is the engine's
// check when it builds the simulation. Every refusal is a plain
// SimError whose message the page shows. Pure; any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string_view>
#include <vector>

#include "errors/sim_result.h"
#include "init/yarn_sim_init.h"

namespace tesk::yarn_sim {

// {name} is the member name used in messages.
sim::SimResult<std::vector<float>> decode_f32_array(const nlohmann::json& value, std::string_view name);
sim::SimResult<std::vector<std::uint32_t>> decode_u32_array(const nlohmann::json& value, std::string_view name);

// The engine's own record, decoded.
sim::SimResult<sim::YarnSimInit> decode_sim_init(const nlohmann::json& init);

}  // namespace tesk::yarn_sim
