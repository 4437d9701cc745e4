// Op records: one change to a running simulation's settings, as the page sends them in the
// `ops` list of `apply`. The reader takes an object {"op", "value"} (other members skipped),
// a two-element array [name, value], or {"op": {name: null}, "value"}; a refusal is the
// detail text of the argument error. configureRenderVertData's two arrays stay unread JSON
// here: they are decoded when the op is applied. Pure; any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "tesk/result.h"

namespace tesk::yarn_sim {

enum class OpKind : std::uint8_t {
    set_total_steps,
    set_timestep,
    set_num_iterations,
    set_k_friction,
    set_drag,
    set_k_collision,
    set_barrier_thickness_multiplier,
    set_hard_core_fraction,
    set_detection_period,
    set_detection_scaler,
    set_acceleration_ratio,
    set_collisions_enabled,
    set_collision_radius_scale,
    configure_render_vert_data,
};

// The wire name of a kind: "setTotalSteps" ... "configureRenderVertData".
const char* op_name(OpKind kind);

struct RenderVertDataConfig {
    double chart_scale = 0;
    nlohmann::json base_frame_normals;  // unread
    nlohmann::json twist_angles;        // unread
};

struct Op {
    OpKind kind = OpKind::set_total_steps;
    // u32 variants hold std::uint32_t, double variants double, setCollisionsEnabled bool.
    std::variant<std::uint32_t, double, bool, RenderVertDataConfig> value;
};

// The ops in list order, or the first element's refusal, whose message is the detail of
// "invalid args `ops` for command `apply`: {detail}".
Result<std::vector<Op>> read_ops(const nlohmann::ordered_json& ops);

}  // namespace tesk::yarn_sim
