/*
 * Holds the rules that tie the simulation's settings together and turns them from doubles into the
 * float records the kernels read. Contact radius and barrier thickness are derived from the
 * maximum radius, the hard-core fraction and the barrier multiplier, so changes to those go
 * through the setters. radius_scale stays out of the stored lengths and is multiplied in when a
 * record, range or cap is computed. The cap from step_cap is handed to sim_params by the caller.
 */
#include "sim/sim_settings.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "tesk/number_text.h"

namespace tesk::sim {

SimSettings initial_settings(double max_radius, double friction_coeff, double k_friction) {
    SimSettings s;
    s.max_radius = max_radius;
    s.friction_coeff = friction_coeff;
    s.k_friction = k_friction;
    // Writes the default fraction back through its setter to fill the derived lengths; it must
    // follow the max_radius assignment, which they are computed from.
    set_hard_core_fraction(s, s.hard_core_fraction);
    return s;
}

void set_barrier_thickness_multiplier(SimSettings& settings, double multiplier) {
    settings.barrier_multiplier = multiplier;
    // Starts from the stored base, so multipliers do not compound: setting 2 and then 3 gives
    // three times the base.
    settings.barrier_thickness = multiplier * settings.barrier_base;
}

void set_hard_core_fraction(SimSettings& settings, double fraction) {
    settings.hard_core_fraction = fraction;
    settings.contact_radius = fraction * settings.max_radius;
    // Twice the contact radius plus this base is the full diameter for any fraction. With radius 1
    // and fraction 0.8 the contact radius is 0.8 and the base 0.4, together 1.6 + 0.4 = 2.
    settings.barrier_base = (1 - fraction) * 2 * settings.max_radius;
    settings.barrier_thickness = settings.barrier_base * settings.barrier_multiplier;
}

SimResult<void> set_collision_radius_scale(SimSettings& settings, double scale) {
    // Negated so that NaN is refused too; a refused scale leaves the old one in place.
    if (!(scale > 0 && scale <= 1)) {
        return plain_error("The contact thickness scale is " + plain_decimal(scale) +
                           "; it must be above 0 and at most 1.");
    }
    settings.radius_scale = scale;
    return {};
}

Result<double> step_cap(const SimSettings& settings) {
    // Returns before the scaler is checked, so a scaler of 1 or less is a fault only when both the
    // limit and contacts are on.
    if (!settings.use_step_limit || !settings.collisions_enabled)
        return 0.0;
    if (!(settings.detection_scaler > 1)) {
        return Error(ErrorKind::internal,
                     "detectionScaler must exceed 1 with contacts on (no margin for the step cap), got " +
                         plain_decimal(settings.detection_scaler));
    }
    // Detection looks further than the contact distance by a factor of detection_scaler. That
    // surplus is shared between two approaching sides and over the steps until the next detection:
    // distance 2, scaler 1.5 and period 5 give 2 x 0.5 / 10 = 0.1. A period of 0 counts as 1,
    // which avoids a division by zero.
    return settings.radius_scale * (settings.barrier_thickness + 2 * settings.contact_radius) *
           (settings.detection_scaler - 1) / (2.0 * std::max<std::uint32_t>(settings.detection_period, 1));
}

SimParams sim_params(const SimSettings& s, const SimCounts& counts, double cap) {
    SimParams p;
    p.h = static_cast<float>(s.h);
    p.last_h = static_cast<float>(s.last_h);
    p.gravity_x = static_cast<float>(s.gravity_x);
    p.gravity_y = static_cast<float>(s.gravity_y);
    p.gravity_z = static_cast<float>(s.gravity_z);
    p.damping = static_cast<float>(s.damping);
    p.drag = static_cast<float>(s.drag);
    // Contact radius and barrier are scaled here, on the way into the record, while the settings
    // keep the unscaled lengths; scaling them earlier as well would apply the factor twice.
    p.contact_radius = static_cast<float>(s.contact_radius * s.radius_scale);
    p.barrier_thickness = static_cast<float>(s.barrier_thickness * s.radius_scale);
    p.k_collision = static_cast<float>(s.k_collision);
    p.k_friction = static_cast<float>(s.k_friction);
    p.acceleration_ratio = static_cast<float>(s.acceleration_ratio);
    p.n_verts = counts.n_verts;
    p.n_segs = counts.n_segs;
    p.n_angles = counts.n_angles;
    p.num_iterations = s.num_iterations;
    p.use_step_limit = s.use_step_limit ? 1 : 0;
    p.detection_period = s.detection_period;
    p.friction_coeff = static_cast<float>(s.friction_coeff);
    p.detection_scaler = static_cast<float>(s.detection_scaler);
    p.hard_core_fraction = static_cast<float>(s.hard_core_fraction);
    p.step_cap = static_cast<float>(cap);
    p.radius_scale = static_cast<float>(s.radius_scale);
    return p;
}

bool is_detection_step(const SimSettings& settings, std::uint32_t steps_completed) {
    // Period 0 means every step and is tested first, because the remainder by zero is undefined.
    // Period 4 detects at 0, 4, 8 completed steps.
    return settings.collisions_enabled &&
           (settings.detection_period == 0 || steps_completed % settings.detection_period == 0);
}

double detection_range(const SimSettings& s) {
    // Must stay consistent with step_cap, which spends the part of this range beyond the contact
    // distance.
    return (2 * s.contact_radius + s.barrier_thickness) * s.radius_scale * s.detection_scaler;
}

LBVHParams lbvh_params(const SimSettings& settings, const SimCounts& counts, std::span<const float> positions) {
    // The inverted infinities let the first ordinary coordinate set both bounds.
    constexpr double inf = std::numeric_limits<double>::infinity();
    double lo[3] = {inf, inf, inf};
    double hi[3] = {-inf, -inf, -inf};
    for (std::size_t v = 0; v + 4 <= positions.size(); v += 4) {
        for (int axis = 0; axis < 3; ++axis) {
            const double c = positions[v + static_cast<std::size_t>(axis)];
            // Written so that a NaN leaves the running value as it is.
            if (c < lo[axis])
                lo[axis] = c;
            if (c > hi[axis])
                hi[axis] = c;
        }
    }
    const double range = detection_range(settings);
    // Half the range goes on each side, so an axis spanning 0 to 4 with range 2 starts at -1 and
    // has extent 6, stored as 1/6. The floor of 1e-10 below keeps the inverse finite when an axis
    // has no extent.
    const double margin = 0.5 * range;
    LBVHParams p;
    float* mins[3] = {&p.scene_min_x, &p.scene_min_y, &p.scene_min_z};
    float* inverses[3] = {&p.scene_extent_inv_x, &p.scene_extent_inv_y, &p.scene_extent_inv_z};
    for (int axis = 0; axis < 3; ++axis) {
        *mins[axis] = static_cast<float>(lo[axis] - margin);
        *inverses[axis] = static_cast<float>(1.0 / std::max((hi[axis] + margin) - (lo[axis] - margin), 1e-10));
    }
    p.detection_range = static_cast<float>(range);
    p.n_segs = counts.n_segs;
    p.n_verts = counts.n_verts;
    p.max_collisions = 64;
    p.exclusion_gap = counts.exclusion_gap;
    return p;
}

std::uint32_t refit_count(std::uint32_t n_segs) {
    // ceil(log2(S + 1)) is the bit width of S.
    const std::uint32_t bits = static_cast<std::uint32_t>(std::bit_width(n_segs));
    // Up to 15 segments get 64, 1000 segments (10 bits) get 160, and 32768 or more get 256.
    return std::clamp<std::uint32_t>(16 * bits, 64, 256);
}

std::uint32_t exclusion_gap(std::span<const float> rest_lens, const SimSettings& settings) {
    double sum = 0;
    for (float rest : rest_lens)
        sum += rest;
    // An empty list gives 0 / 0, a NaN that the range check below turns into 2.
    const double mean = sum / static_cast<double>(rest_lens.size());
    // How many mean segment lengths the unscaled contact distance spans, plus one: distance 2 over
    // mean 0.75 gives 2 + 1 = 3.
    const double quotient = std::floor((2 * settings.contact_radius + settings.barrier_thickness) / mean) + 1;
    // Saturating, as the shader-side conversions are: NaN and values past the range clamp.
    if (!(quotient < 4294967295.0))
        return quotient != quotient ? 2u : 4294967295u;
    // Negative values are raised to 0 before the cast, since converting them to an unsigned type
    // is undefined. The result is at least 2.
    return std::max<std::uint32_t>(2, static_cast<std::uint32_t>(std::max(quotient, 0.0)));
}

// Count settings drop their fraction in the cast, and the value must fit 32 unsigned bits, as
// converting one outside that range is undefined.
SimResult<void> apply_setting(SimSettings& s, Setting setting, double v) {
    switch (setting) {
        case Setting::total_steps:
            s.total_steps = static_cast<std::uint32_t>(v);
            return {};
        case Setting::timestep:
            s.h = v;  // last_h keeps the size of the last step run
            return {};
        case Setting::num_iterations:
            s.num_iterations = static_cast<std::uint32_t>(v);
            return {};
        case Setting::k_friction:
            s.k_friction = v;
            return {};
        case Setting::drag:
            s.drag = v;
            return {};
        case Setting::k_collision:
            s.k_collision = v;
            return {};
        case Setting::barrier_thickness_multiplier:
            // Goes through the setter so that the derived barrier thickness follows the new
            // multiplier; the hard-core fraction below does the same for its three lengths.
            set_barrier_thickness_multiplier(s, v);
            return {};
        case Setting::hard_core_fraction:
            set_hard_core_fraction(s, v);
            return {};
        case Setting::detection_period:
            s.detection_period = static_cast<std::uint32_t>(v);
            return {};
        case Setting::detection_scaler:
            s.detection_scaler = v;
            return {};
        case Setting::acceleration_ratio:
            s.acceleration_ratio = v;
            return {};
        case Setting::collisions_enabled:
            // Zero switches contacts off; any other value switches them on.
            s.collisions_enabled = v != 0;
            return {};
        case Setting::collision_radius_scale:
            // The one listed setting that can refuse its value.
            return set_collision_radius_scale(s, v);
    }
    // Reached only by a value outside the listed cases, since each of them returns.
    return Error(ErrorKind::internal, "an unknown setting was written");
}

}  // namespace tesk::sim
