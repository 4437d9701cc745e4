// The CPU yarn simulation: Cosserat rods stepped implicitly in 32-bit floats (a fixed number
// of Jacobi Newton iterations per step, orientation half-sweeps, log-barrier contacts with
// friction over pairs found by a tree search). The rest shape is always straight. Creation
// refuses the first faulty input; every list length and vertex index is checked there, so
// stepping never reads outside its arrays. One thread at a time.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "tesk/result.h"
#include "yarn/contact_search.h"
#include "yarn/vec.h"

namespace tesk::engine {

struct YarnSimInputs {
    std::span<const float> positions;  // x, y, z per vertex, curve after curve
    std::span<const std::uint32_t> curve_lengths;
    std::span<const float> radii_per_curve, kss_per_curve, kbt_per_curve;
    float k_friction = 0;
    std::span<const float> friction_per_curve;
    std::span<const std::uint32_t> pinned_indices;
    std::span<const float> tension_per_curve, linear_density_per_curve;
    float mass_inflation = 1;
    std::span<const float> rest_scale;  // per vertex, or empty
};

struct YarnSimSettings {
    float h = 0.0004f, last_h = 0.0004f;
    V3f gravity{};
    float damping = 1e-6f, drag = 0.2f;
    float contact_radius = 0;
    std::uint32_t num_iterations = 8;
    float k_collision = 1e-4f;
    float barrier_base = 0, barrier_multiplier = 1;
    float hard_core_fraction = 0.05f;
    float k_friction = 0;
    std::uint32_t detection_period = 2;
    float detection_scaler = 1.2f, acceleration_ratio = 1, radius_scale = 1;
    bool collisions = true;
    std::uint32_t total_steps = 0;

    float barrier_thickness() const { return barrier_base * barrier_multiplier; }
};

struct YarnChunkResult {
    std::uint32_t steps_completed = 0, total_steps = 0;
    double energy = 0, max_displacement = 0;
    bool converged = false;
    std::uint32_t n_verts = 0, n_segs = 0, n_contacts = 0;
};

class CpuYarnSim {
public:
    static Result<CpuYarnSim> create(const YarnSimInputs& inputs);

    // Runs up to `steps` steps within the budget. Refuses (before the step) a detection
    // scaler of 1 or less while collisions are on.
    Result<YarnChunkResult> chunk(std::uint32_t steps);

    YarnSimSettings& settings() { return m_settings; }
    Result<void> set_collision_radius_scale(float scale);

    std::vector<float> positions() const;
    std::vector<float> orientations() const;
    std::vector<float> rest_lengths() const;
    std::vector<float> contact_pairs() const;  // segment i, segment j, distance
    std::uint32_t vertex_count() const { return static_cast<std::uint32_t>(m_pos.size()); }
    std::uint32_t segment_count() const { return static_cast<std::uint32_t>(m_segs.size()); }

private:
    struct Segment {
        std::uint32_t v0 = 0, v1 = 0;
        float kss = 0;  // stretch-shear stiffness: kss of the curve x rest length
        float rest = 0;
        std::uint16_t curve = 0;
        bool joint_before = false, joint_after = false;  // joints with segments s - 1 and s + 1
        float weight_before = 0, weight_after = 0;       // those joints' bend weights
    };
    static constexpr float none = std::numeric_limits<float>::infinity();

    Result<void> step();
    void predict();
    void detect();
    void contact_response();
    void solve_vertices(float step_cap);
    void update_orientations(std::uint32_t parity);
    void end_step();
    double energy() const;

    std::vector<V3f> m_pos, m_vel, m_last_pos, m_last_vel, m_dx, m_dx_prev, m_force;
    std::vector<float> m_inv_mass, m_limit, m_hessian;     // hessian: xx, yy, zz, xy, xz, yz
    std::vector<std::uint32_t> m_seg_before, m_seg_after;  // per vertex: segment ending / starting there
    std::vector<Segment> m_segs;
    std::vector<SearchSegment> m_search;
    std::vector<Qf> m_q;
    std::vector<float> m_radius, m_friction;  // per curve
    std::vector<ContactPair> m_pairs;
    std::uint32_t m_exclusion_gap = 2;
    YarnSimSettings m_settings;
    std::uint32_t m_steps_done = 0;
    double m_time = 0;
    float m_max_displacement = 0;
};

}  // namespace tesk::engine
