// The fabric settle on a GPU device: creation from a relax net, steps of frames, the
// positions read and the end.
//
// A step's inner parts stay apart so that a caller without a blocking wait (the page's
// engine module) can resume from its own promise between them: record_settle_frames
// records and submits frames and starts the status read; the caller waits (natively
// wait_for_read); settle_status_result turns the eight words into the answer. Likewise
// start_positions_read, then the wait.
//
// Thread rule: a settle belongs to the thread that owns its device.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "errors/sim_result.h"
#include "gpu/helpers.h"
#include "net/relax_net.h"
#include "relax/settle_status.h"
#include "tiers/memory_tier.h"

namespace tesk::sim {

// Frames recorded into one submission; a longer step reads the status between batches and
// ends early once the settle has stopped.
inline constexpr std::uint32_t k_frames_per_batch = 64;

struct SettleState {
    // Two a colour, as the bind groups.
    std::vector<gpu::BufferRef> colour_buffers;
    gpu::BufferRef params, pos, xnew, prev, topo, rest, live, contact, status, staging_status, staging_pos;
    // Two a colour: [2 c] reads pos and writes xnew, [2 c + 1] the other way round.
    std::vector<gpu::BindGroupRef> bind_groups;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> colour_ranges;
    gpu::Device* device = nullptr;
    gpu::ComputePipelineRef begin_frame, sweep, commit, reduce, end_frame, grid_clear, grid_fill, gather, grid_place,
        grid_sort;
    std::uint64_t pool = 0;
    bool contacts_on = false;
    std::uint32_t cloth = 0;
    std::uint32_t grid_clear_threads = 0;
    std::uint32_t grid_buckets = 0;
    std::uint32_t nodes = 0;
    std::uint32_t sweeps_per_frame = 0;
    std::uint32_t begin_frame_threads = 0;
    gpu::BindGroupLayoutRef layout;
};

// Checks and prepares the net on the host (see settle_tables.h), then creates the buffers,
// the ten pipelines and one bind group per colour range. Nothing reaches the device
// before every check has passed. The device must outlive the settle.
SimResult<std::unique_ptr<SettleState>> create_settle(gpu::Device& device, MemoryTier tier, const relax::RelaxNet& net);

// Records a frame's sweeps, one dispatch a colour. xnew starts as a copy of pos, then the
// colours alternate which of the two they read and which they write: each sweep writes its
// own nodes and copies the nodes of the colour before it, so the buffer it writes holds every
// node's latest position for the next. An odd count of sweeps ends with a commit of the last
// colour into pos. (A sweep that fails while writing pos leaves the reduce to restore it.)
Result<void> record_settle_sweeps(SettleState& state, gpu::CommandEncoder& encoder);
// Records frames (none for 0) in one submission, copies the status to its staging buffer
// and starts reading it.
Result<gpu::ReadRequest> record_settle_frames(SettleState& state, std::uint32_t frames);
// The step's answer from the status words read.
SimResult<RelaxResult> settle_status_result(std::span<const std::uint32_t> words, const SettleState& state);
// Runs frames more frames in batches, blocking for each batch's status.
SimResult<RelaxResult> settle_step(SettleState& state, std::uint32_t frames);

// Copies the positions (x, y, z, thickness a node) to their staging buffer and starts
// reading them.
Result<gpu::ReadRequest> start_positions_read(SettleState& state);
SimResult<std::vector<float>> settle_positions(SettleState& state);

// Releases every GPU object of the settle.
void settle_destroy(std::unique_ptr<SettleState> state);

}  // namespace tesk::sim
