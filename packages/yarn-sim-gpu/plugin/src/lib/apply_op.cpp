#include "lib/apply_op.h"

namespace tesk::yarn_sim {

sim::SimResult<void> apply_setting(sim::SimSettings& s, const SettingChange& change) {
    const double v = change.number;
    switch (change.kind) {
        case OpKind::set_total_steps:
            s.total_steps = static_cast<std::uint32_t>(v);
            return {};
        case OpKind::set_timestep:
            s.h = v;  // last_h keeps the size of the last step run
            return {};
        case OpKind::set_num_iterations:
            s.num_iterations = static_cast<std::uint32_t>(v);
            return {};
        case OpKind::set_k_friction:
            s.k_friction = v;
            return {};
        case OpKind::set_drag:
            s.drag = v;
            return {};
        case OpKind::set_k_collision:
            s.k_collision = v;
            return {};
        case OpKind::set_barrier_thickness_multiplier:
            sim::set_barrier_thickness_multiplier(s, v);
            return {};
        case OpKind::set_hard_core_fraction:
            sim::set_hard_core_fraction(s, v);
            return {};
        case OpKind::set_detection_period:
            s.detection_period = static_cast<std::uint32_t>(v);
            return {};
        case OpKind::set_detection_scaler:
            s.detection_scaler = v;
            return {};
        case OpKind::set_acceleration_ratio:
            s.acceleration_ratio = v;
            return {};
        case OpKind::set_collisions_enabled:
            s.collisions_enabled = change.flag;
            return {};
        case OpKind::set_collision_radius_scale:
            return sim::set_collision_radius_scale(s, v);
        case OpKind::configure_render_vert_data:
            break;
    }
    return Error(ErrorKind::internal, std::string("the op ") + op_name(change.kind) + " is not a settings op");
}

}  // namespace tesk::yarn_sim
