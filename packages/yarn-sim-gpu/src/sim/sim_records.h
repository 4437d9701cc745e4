// The uniform and storage records the host fills for the simulation's kernels. Each has a
// WGSL twin in shaders/host_records_prelude.wgsl that names it; a unit test holds the two
// layouts together. Pure; any thread.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gpu/record_bytes.h"

namespace tesk::sim {

// Per-step solver parameters (uniform simParams, 96 bytes).
struct SimParams {
    float h = 0;
    float last_h = 0;
    float gravity_x = 0;
    float gravity_y = 0;
    float gravity_z = 0;
    float damping = 0;
    float drag = 0;
    float contact_radius = 0;
    float barrier_thickness = 0;
    float k_collision = 0;
    float k_friction = 0;
    float acceleration_ratio = 0;
    std::uint32_t n_verts = 0;
    std::uint32_t n_segs = 0;
    std::uint32_t n_angles = 0;
    std::uint32_t num_iterations = 0;
    std::uint32_t use_step_limit = 0;
    std::uint32_t detection_period = 0;
    float friction_coeff = 0;
    float detection_scaler = 0;
    float hard_core_fraction = 0;
    float step_cap = 0;
    float radius_scale = 0;
    std::uint32_t _pad0 = 0;
};
static_assert(sizeof(SimParams) == 96);

// One segment (storage segPacked, 32 bytes each).
struct SegPacked {
    float kss = 0;
    float rest_len = 0;
    float radius = 0;
    float friction_coeff = 0;
    std::uint32_t vi0 = 0;
    std::uint32_t vi1 = 0;
    std::uint32_t rod_id = 0;
    std::uint32_t _pad3 = 0;
};
static_assert(sizeof(SegPacked) == 32);

// Contact detection parameters of one detection step (uniform lbvhParams, 48 bytes).
struct LBVHParams {
    float scene_min_x = 0;
    float scene_min_y = 0;
    float scene_min_z = 0;
    float scene_extent_inv_x = 0;
    float scene_extent_inv_y = 0;
    float scene_extent_inv_z = 0;
    float detection_range = 0;
    std::uint32_t n_segs = 0;
    std::uint32_t n_verts = 0;
    std::uint32_t max_collisions = 0;
    std::uint32_t exclusion_gap = 0;
    std::uint32_t _pad1 = 0;
};
static_assert(sizeof(LBVHParams) == 48);

// The render vertex pass's parameters (uniform renderVertParams, 16 bytes).
struct RenderVertParams {
    std::uint32_t n_verts = 0;
    float chart_scale = 0;
    std::uint32_t pad0 = 0;
    std::uint32_t pad1 = 0;
};
static_assert(sizeof(RenderVertParams) == 16);

}  // namespace tesk::sim
