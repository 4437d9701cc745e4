/*
 * Translates one settings op into the engine's setting number and a double, then leaves the write
 * and any refusal to sim::apply_setting.
 */
#include "lib/apply_op.h"

namespace tesk::yarn_sim {

// The wire's op kinds number the settings as the engine does.
static_assert(static_cast<int>(OpKind::set_total_steps) == static_cast<int>(sim::Setting::total_steps));
static_assert(static_cast<int>(OpKind::set_collisions_enabled) == static_cast<int>(sim::Setting::collisions_enabled));
static_assert(static_cast<int>(OpKind::set_collision_radius_scale) ==
              static_cast<int>(sim::Setting::collision_radius_scale));

sim::SimResult<void> apply_setting(sim::SimSettings& s, const SettingChange& change) {
    if (change.kind == OpKind::configure_render_vert_data) {
        return Error(ErrorKind::internal, std::string("the op ") + op_name(change.kind) + " is not a settings op");
    }
    // The engine takes a double for each setting, so a flag of true travels as 1.0 and false as
    // 0.0.
    const double value = change.kind == OpKind::set_collisions_enabled ? (change.flag ? 1.0 : 0.0) : change.number;
    // The cast relies on both enums numbering the settings alike.
    return sim::apply_setting(s, static_cast<sim::Setting>(change.kind), value);
}

}  // namespace tesk::yarn_sim
