// A simulation's settings, the values derived from them, and what the host computes from
// them each step: the SimParams and LBVHParams records, the step cap, the detection schedule
// and the refit count. Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "errors/sim_result.h"
#include "sim/sim_records.h"

namespace tesk::sim {

struct SimSettings {
    double h = 0.0004;
    double last_h = 0.0004;
    double gravity_x = 0, gravity_y = 0, gravity_z = 0;
    double damping = 1e-6;
    double drag = 0.2;
    double contact_radius = 0;     // hard-core distance, hardCoreFraction x maxRadius
    double barrier_thickness = 0;  // barrier multiplier x barrier base
    double k_collision = 0.0001;
    double k_friction = 0;
    double acceleration_ratio = 1.0;
    double friction_coeff = 0;
    double detection_scaler = 1.2;
    double hard_core_fraction = 0.05;
    std::uint32_t num_iterations = 8;
    std::uint32_t detection_period = 2;
    bool use_step_limit = true;
    bool collisions_enabled = true;
    double max_radius = 0;
    double barrier_multiplier = 1.0;
    double barrier_base = 0;  // (1 - hardCoreFraction) x 2 x maxRadius
    double radius_scale = 1.0;
    std::uint32_t total_steps = 0;
};

// The initial settings of a simulation whose largest yarn radius and first friction value
// are given.
SimSettings initial_settings(double max_radius, double friction_coeff, double k_friction);

// The settings the page's module and the plug-in change one at a time, in the order both
// number them.
enum class Setting : std::uint8_t {
    total_steps,
    timestep,
    num_iterations,
    k_friction,
    drag,
    k_collision,
    barrier_thickness_multiplier,
    hard_core_fraction,
    detection_period,
    detection_scaler,
    acceleration_ratio,
    collisions_enabled,
    collision_radius_scale,
};

// Writes one setting and what derives from it. Whole-number settings take the value as it
// is (the caller has checked it); the contacts switch is on for any value but 0. Only the
// radius scale can refuse, and then writes nothing.
SimResult<void> apply_setting(SimSettings& settings, Setting setting, double value);

// The setters whose values derive others.
void set_barrier_thickness_multiplier(SimSettings& settings, double multiplier);
void set_hard_core_fraction(SimSettings& settings, double fraction);
// Accepted when 0 < scale <= 1; otherwise the plain error naming it, the scale unchanged.
SimResult<void> set_collision_radius_scale(SimSettings& settings, double scale);

// The counts a step's records carry.
struct SimCounts {
    std::uint32_t n_verts = 0;
    std::uint32_t n_segs = 0;
    std::uint32_t n_angles = 0;
    std::uint32_t exclusion_gap = 0;
};

// The step's displacement cap; with the step limit and collisions on, a detection scaler
// not above 1 (NaN included) is the fault text of the step.
Result<double> step_cap(const SimSettings& settings);

SimParams sim_params(const SimSettings& settings, const SimCounts& counts, double cap);

// Whether the step that starts after steps_completed steps searches for contacts.
bool is_detection_step(const SimSettings& settings, std::uint32_t steps_completed);

// The detection range of the settings: (2 x contact radius + barrier thickness) x
// radiusScale x detectionScaler.
double detection_range(const SimSettings& settings);

// The scene box of the host positions (4 floats a vertex; NaN coordinates skipped) grown by
// half the detection range.
LBVHParams lbvh_params(const SimSettings& settings, const SimCounts& counts, std::span<const float> positions);

// Refit passes per detection step: 16 x ceil(log2(S + 1)), within 64 .. 256.
std::uint32_t refit_count(std::uint32_t n_segs);

// Index distance along one rod within which segment pairs are not tested, from the mean rest
// length and the initial contact distances: max(2, floor(2 maxRadius / mean) + 1), saturated.
std::uint32_t exclusion_gap(std::span<const float> rest_lens, const SimSettings& settings);

}  // namespace tesk::sim
