// The yarn description a simulation starts from, its checks and the lists prepared from it.
//
// validate_init is the engine's one check of the description: every refusal is a plain
// SimError naming the offending yarn, point or list, given before anything is made on the
// GPU. The work is done in double precision and narrowed to f32 at the end. Pure; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "errors/sim_result.h"

namespace tesk::sim {

enum class RestCurvature : std::uint8_t {
    baked,     // each joint rests at its initial bend
    straight,  // every joint rests straight
};

struct YarnSimInit {
    RestCurvature rest_curvature = RestCurvature::baked;
    std::vector<float> positions;               // x, y, z of every point, yarn after yarn
    std::vector<std::uint32_t> curve_lengths;   // points per yarn
    std::vector<std::uint32_t> pinned_indices;  // retained vertex numbers
    std::vector<float> radii_per_curve;
    std::vector<float> kss_per_curve;
    std::vector<float> kbt_per_curve;
    std::vector<float> friction_per_curve;
    std::vector<float> tension_per_curve;
    std::vector<float> linear_density_per_curve;
    std::vector<float> rest_scale;      // per point, or empty for 1
    std::vector<float> rest_scale_min;  // per point, or empty for 0.2f
    double k_friction = 0;
    double mass_inflation = 1;
};

// The per-vertex and per-segment lists a simulation uploads (vec4 = four f32 x, y, z, w).
struct YarnSimInitData {
    std::vector<float> rest_lens;               // per segment
    std::vector<float> pos;                     // vec4 per vertex, w 0
    std::vector<float> mass;                    // vec4 per vertex: inverse mass, 0, 0, 0
    std::vector<std::uint32_t> seg_packed;      // 8 words per segment (SegPacked)
    std::vector<float> vert_seg_adj;            // 4 vec4 per vertex
    std::vector<float> per_vert_scalars;        // vec4 per vertex: flags, lRest, kStretch, 0
    std::vector<float> vert_q;                  // vec4 per vertex
    std::vector<float> vert_q_rests;            // vec4 per vertex
    std::vector<std::uint32_t> seg_start_vert;  // per segment
    std::uint32_t n_verts = 0;
    std::uint32_t n_segs = 0;
    std::uint32_t n_angles = 0;
};

// Flag bits of perVertScalars.x.
inline constexpr std::uint32_t k_flag_segment_ends = 1;
inline constexpr std::uint32_t k_flag_has_next = 2;
inline constexpr std::uint32_t k_flag_joint = 4;
inline constexpr std::uint32_t k_flag_fix_orientation = 8;

// "There is no yarn to simulate."
std::string no_yarn_message();

SimResult<YarnSimInitData> validate_init(const YarnSimInit& init);

}  // namespace tesk::sim
