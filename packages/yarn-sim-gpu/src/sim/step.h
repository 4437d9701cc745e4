// Running a chunk of time steps and reading its results back.
//
// A chunk is split in two so that the page's build can resume the second half from a
// promise: record_chunk writes each step's uniforms, records and submits one command buffer
// per step without waiting, then records the read-back copies and starts the reads;
// collect_chunk waits once for the GPU, reads the lists, updates the host copies and builds
// the result. Natively simulation_step joins them with a blocking wait.
//
// Every failure here is a fault of the simulation's worker (its text is the Error's message).
// Thread rule: the simulation's thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "gpu/helpers.h"
#include "sim/simulation.h"
#include "sim/step_result.h"

namespace tesk::sim {

// A chunk whose work is submitted and whose reads are started.
struct ChunkInFlight {
    gpu::Read<float> positions;
    gpu::Read<float> second;  // orientations, or render vertex data
    gpu::Read<std::uint32_t> counters;
    bool render_configured = false;
    std::uint32_t steps_completed = 0;
    std::uint32_t total_steps = 0;
    std::uint32_t n_verts = 0;
    std::uint32_t n_segs = 0;
};

// Steps 1-3: the steps (none past totalSteps), then the read-back copies and reads.
Result<ChunkInFlight> record_chunk(GpuYarnSim& sim, std::uint32_t chunk);
// Steps 4-5: the wait, the reads and the result.
Result<YarnSimStepResult> collect_chunk(GpuYarnSim& sim, ChunkInFlight chunk);
// Both, joined by the blocking wait; writes the dropped-branch line to standard error.
Result<YarnSimStepResult> simulation_step(GpuYarnSim& sim, std::uint32_t chunk);

// Workgroups of one orientation pass: it runs an invocation for each vertex of its parity.
std::uint32_t orientation_pass_groups(std::uint32_t n_verts);

// The counters' part of a result: from the V + 1 words of numCols.
void count_contacts(std::span<const std::uint32_t> counters, std::uint32_t n_verts, YarnSimStepResult& result);
// The standard-error line of a result whose query dropped branches, line feed included.
std::optional<std::string> dropped_branches_line(const YarnSimStepResult& result);

}  // namespace tesk::sim
