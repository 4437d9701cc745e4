// The render vertex output and the blocking read-backs of positions and orientations.
//
// Once configured, every chunk ends with a pass that writes 10 floats a vertex (position
// times the chart scale, frame direction, second frame direction, twist angle), read back
// in place of the orientations. Thread rule: the simulation's thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "errors/sim_result.h"
#include "gpu/helpers.h"
#include "sim/simulation.h"

namespace tesk::sim {

// Plain errors, checked in order, leave the simulation unchanged: configured already, frame
// directions not 3 a vertex, twist angles not 1 a vertex, chart scale not finite above 0.
SimResult<void> configure_render_vert_data(GpuYarnSim& sim, double chart_scale, std::span<const float> frame_directions,
                                           std::span<const float> twist_angles);

// Records the end-of-chunk render vertex work (the reference capture on the first chunk, the
// pass, the copy into its staging buffer) on an open encoder.
Result<void> record_render_vert_pass(GpuYarnSim& sim, gpu::CommandEncoder& encoder);

// The last chunk's render vertex data; a fault before configuration or before the first
// chunk after it.
Result<std::span<const float>> render_vert_data(const GpuYarnSim& sim);

// x, y, z of each kept position (the fourth float of each group dropped).
std::vector<float> positions_xyz(const GpuYarnSim& sim);

// One copy into a staging buffer, submitted, and its read started.
Result<gpu::ReadRequest> readback_one(GpuYarnSim& sim, const gpu::BufferRef& source, const gpu::BufferRef& staging,
                                      std::uint64_t bytes, std::string what);

enum class ReadbackKind : std::uint8_t { positions, orientations };
// Blocking: 4 floats a vertex (positions) or a segment (orientations, gathered at each
// segment's first vertex). A failed wait or read is a fault.
Result<std::vector<float>> simulation_readback(GpuYarnSim& sim, ReadbackKind kind);
// The same in two halves, for a caller that awaits the read between them.
Result<gpu::ReadRequest> start_simulation_readback(GpuYarnSim& sim, ReadbackKind kind);
Result<std::vector<float>> finish_simulation_readback(GpuYarnSim& sim, ReadbackKind kind, gpu::ReadRequest request);

// The 4 floats of each segment's first vertex, in segment order; a start vertex beyond the
// list is a fault.
Result<std::vector<float>> gather_orientations(std::span<const float> per_vertex,
                                               std::span<const std::uint32_t> seg_start_vert);

}  // namespace tesk::sim
