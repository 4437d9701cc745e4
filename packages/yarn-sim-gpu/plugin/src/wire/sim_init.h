// The initial yarn state on the wire: typed arrays ({"$t": kind, "$b64": little-endian
// element bytes in canonical base64}) and the YarnSimInit object of `create`, read member
// by member in a fixed order. The readers check form only; that the lists agree with each
// other is the engine's check when it builds the simulation. Every refusal is a plain
// SimError whose message the page shows. Pure; any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string_view>
#include <vector>

#include "errors/sim_result.h"

namespace tesk::yarn_sim {

struct YarnSimInit {
    bool straight = false;  // restCurvature "straight"; "baked" is false
    std::vector<float> positions;
    std::vector<std::uint32_t> curve_lengths;
    std::vector<std::uint32_t> pinned_indices;
    std::vector<float> radii_per_curve;
    std::vector<float> kss_per_curve;
    std::vector<float> kbt_per_curve;
    std::vector<float> friction_per_curve;
    std::vector<float> tension_per_curve;
    std::vector<float> linear_density_per_curve;
    std::vector<float> rest_scale;      // empty: none
    std::vector<float> rest_scale_min;  // empty: none
    double k_friction = 0;
    double mass_inflation = 0;
};

// {name} is the member name used in messages.
sim::SimResult<std::vector<float>> decode_f32_array(const nlohmann::json& value, std::string_view name);
sim::SimResult<std::vector<std::uint32_t>> decode_u32_array(const nlohmann::json& value, std::string_view name);

sim::SimResult<YarnSimInit> decode_sim_init(const nlohmann::json& init);

}  // namespace tesk::yarn_sim
