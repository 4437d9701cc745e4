// One yarn simulation on its own GPU device: every buffer, layout, pipeline and bind group
// it will use, made once at creation, with its settings and host copies.
//
// Creation checks the yarn description (validate_init), the tier's segment limit and then,
// in 64-bit arithmetic, every buffer size and dispatch count against the device's granted
// limits, all before the first GPU object exists. Nothing is allocated on the GPU after
// creation except the render vertex resources.
//
// Thread rule: a simulation belongs to the thread that owns its device.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors/sim_result.h"
#include "gpu/device.h"
#include "gpu/open_device.h"
#include "init/yarn_sim_init.h"
#include "sim/sim_settings.h"

namespace tesk::sim {

// The fixed buffers in creation order, which is also the order they are released in.
enum class SimBuffer : std::uint8_t {
    pos,
    vel,
    last_vel,
    dx,
    dx_prev,
    last_pos,
    mass,
    vert_seg_adj,
    owner_vert_to_seg,
    per_vert_scalars,
    vert_q,
    vert_q_rests,
    contact_data,
    seg_packed,
    num_cols,
    collisions,
    aabb,
    morton_codes,
    seg_ids,
    morton_scratch,
    ids_scratch,
    radix_hist,
    radix_block_sums,
    lbvh_params,
    clear_flags_params,
    clear_cols_params,
    clear_hist_params,
    clear_contact_params,
    node_child,
    node_bounds_flat,
    node_flags,
    scratch_pos,
    sim_params,
    staging_pos,
    staging_q,
    staging_cols,
};
inline constexpr std::size_t k_sim_buffer_count = 36;

enum class SimPipeline : std::uint8_t {
    predict_pos,
    init_iterate,
    cosserat_itr,
    quaternion_p0,
    quaternion_p1,
    contact_accumulate,
    end_iterate,
    build_aabbs,
    morton_codes,
    clear_buffer,
    radix_count,
    radix_scan_block,
    radix_scan_sums,
    radix_scan_add,
    radix_scatter,
    lbvh_build,
    lbvh_refit,
    lbvh_query,
    step_limits,
};
inline constexpr std::size_t k_sim_pipeline_count = 19;

// The bind groups other than the eight radix digit groups, in creation order.
enum class SimGroup : std::uint8_t {
    params,
    lbvh_params,
    predict_pos,
    init_iterate,
    cosserat,
    cosserat_contact,
    quaternion,
    contact_in,
    contact_out,
    end_iterate,
    build_aabbs,
    morton_codes,
    clear_flags,
    clear_cols,
    clear_hist,
    clear_contact,
    radix_count,
    radix_count_scratch,
    radix_scan_block,
    radix_scan_sums,
    radix_scan_add,
    radix_scatter_ab,
    radix_scatter_ba,
    lbvh_build,
    lbvh_refit,
    lbvh_query_in,
    lbvh_query_out,
    step_limits,
};
inline constexpr std::size_t k_sim_group_count = 28;

// One buffer of the plan: its label, its size in bytes and its usage.
struct PlannedBuffer {
    std::string_view label;
    std::uint64_t size = 0;
    gpu::BufferUsage usage = gpu::BufferUsage::none;
};

// The 36 fixed buffers for V vertices and S segments, sizes in 64 bits.
std::array<PlannedBuffer, k_sim_buffer_count> plan_buffers(std::uint64_t n_verts, std::uint64_t n_segs);
// Whether every planned buffer and every dispatch count of a step (and of the render vertex
// pass) fits the limits.
bool fits_device(std::uint64_t n_verts, std::uint64_t n_segs, const gpu::Limits& limits);
// The largest vertex count whose simulation fits the limits (with as many segments as such a
// yarn can have).
std::uint64_t largest_fitting_vertices(const gpu::Limits& limits);

// The render vertex output, once configured.
struct RenderVertState {
    std::optional<std::vector<float>> data;  // 10 floats a vertex, of the last chunk
    gpu::ComputePipelineRef pipeline;
    gpu::BindGroupRef group0;
    gpu::BindGroupRef group1;
    gpu::BufferRef vert_q0, base_frame_n, twist_angle, render_vert_data, staging_vert_data, render_vert_params;
    bool reference_captured = false;
};

struct GpuYarnSim {
    gpu::OpenedDevice opened;
    std::vector<gpu::BufferRef> radix_digit_params;  // 8, digit order
    std::array<gpu::BufferRef, k_sim_buffer_count> buffers;
    std::vector<gpu::BindGroupRef> radix_digit_groups;  // 8, digit order
    std::array<gpu::BindGroupRef, k_sim_group_count> groups;
    std::array<gpu::ComputePipelineRef, k_sim_pipeline_count> pipelines;

    std::vector<float> rest_lens;               // per segment
    std::vector<std::uint32_t> seg_start_vert;  // per segment
    std::vector<float> positions;               // 4 a vertex, of the last chunk
    std::vector<float> orientations;            // 4 a segment, of the last chunk without render data
    std::optional<RenderVertState> render;

    SimSettings settings;
    SimCounts counts;
    std::uint32_t radix_workgroups = 0;  // WG
    std::uint32_t radix_hist_len = 0;    // HL
    std::uint32_t steps_completed = 0;
    // Whether the contact lists and terms are zero since the last step without collisions, so
    // later such steps need not clear them again.
    bool contact_lists_clear = false;

    gpu::Device& device() const { return *opened.device; }
    const gpu::BufferRef& buffer(SimBuffer b) const { return buffers[static_cast<std::size_t>(b)]; }
    const gpu::BindGroupRef& group(SimGroup g) const { return groups[static_cast<std::size_t>(g)]; }
    const gpu::ComputePipelineRef& pipeline(SimPipeline p) const { return pipelines[static_cast<std::size_t>(p)]; }
};

// Takes the device over: kept by the simulation, or released with a failure. A refusal is the
// user's (the description, the tier's segment limit, the device's size); a fault is a GPU
// object that could not be made.
SimResult<GpuYarnSim> create_simulation(gpu::OpenedDevice opened, const YarnSimInit& init);

// Releases the fixed buffers in creation order, then the digit records, then the render
// vertex buffers, then everything else.
void simulation_destroy(GpuYarnSim& simulation);

}  // namespace tesk::sim
