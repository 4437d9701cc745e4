/*
 * Builds a fabric settle's GPU objects from prepared tables and records its frames. A frame runs
 * an opening pass, the contact passes if contacts are on, the coloured sweeps, then a reduce and a
 * closing pass, and a batch of frames ends with a copy of the status to a staging buffer.
 * Positions live in two buffers, pos and xnew, which swap roles from one sweep dispatch to the
 * next and must end with pos complete. settle_step blocks between batches, while other callers use
 * the record and read functions and do the waiting themselves.
 */
#include "relax/settle.h"

#include <algorithm>

#include "relax/settle_records.h"
#include "relax/settle_tables.h"
#include "shaders/module_table.h"

namespace tesk::sim {
namespace {

using gpu::BindingKind;
using gpu::BufferRef;
using gpu::HostWritten;

// One layout serves all the pipelines, and its order must match the bound array in build_settle.
// Slots 2 and 3 are both writable storage because pos and xnew trade places there; slots 5 and 6,
// topo and rest, are read by the shaders and not written.
constexpr BindingKind k_relax_layout[] = {
    BindingKind::uniform, BindingKind::uniform,           BindingKind::storage,           BindingKind::storage,
    BindingKind::storage, BindingKind::read_only_storage, BindingKind::read_only_storage, BindingKind::storage,
    BindingKind::storage, BindingKind::storage,
};

// Rounds up so that a partly filled last group still runs: with a workgroup of 64, 65 items give
// (65 + 63) / 64 = 2 groups. No items give 0 groups.
std::uint32_t groups_of(std::uint32_t items) { return (items + k_relax_workgroup - 1) / k_relax_workgroup; }

Result<gpu::ComputePipelineRef> settle_pipeline(gpu::Device& device, const gpu::BindGroupLayoutRef& layout,
                                                const ModuleSpec& module, MemoryTier tier) {
    TESK_TRY_ASSIGN(std::string text, module_text(module, shader_template_values(tier)));
    const gpu::BindGroupLayoutRef layouts[] = {layout};
    return gpu::compute_pipeline(device, std::string(module.label), text, layouts);
}

Result<std::unique_ptr<SettleState>> build_settle(gpu::Device& device, MemoryTier tier, SettleTables tables) {
    auto state = std::make_unique<SettleState>();
    state->device = &device;
    gpu::Queue& queue = device.queue();
    // Four 32-bit floats a node, so 1000 nodes take 16000 bytes. The product is taken in 64 bits
    // so that a large node count cannot wrap.
    const std::uint64_t node_bytes = 16 * static_cast<std::uint64_t>(tables.nodes);

    TESK_TRY_ASSIGN(state->params, gpu::uniform_buffer(device, "relaxParams", sizeof(RelaxParams)));
    for (std::size_t c = 0; c < 2 * tables.colour_ranges.size(); ++c) {
        TESK_TRY_ASSIGN(BufferRef colour, gpu::uniform_buffer(device, "relaxColour", sizeof(RelaxColour)));
        state->colour_buffers.push_back(std::move(colour));
    }
    TESK_TRY_ASSIGN(state->pos, gpu::storage_buffer_init(device, "relaxPos", std::span<const float>(tables.pos)));
    // Each frame's sweeps start it as a copy of the positions.
    TESK_TRY_ASSIGN(state->xnew, gpu::storage_buffer(device, "relaxXnew", node_bytes, HostWritten::yes));
    TESK_TRY_ASSIGN(state->prev, gpu::storage_buffer_init(device, "relaxPrev", std::span<const float>(tables.prev)));
    TESK_TRY_ASSIGN(state->topo,
                    gpu::storage_buffer_init(device, "relaxTopo", std::span<const std::uint32_t>(tables.topo)));
    TESK_TRY_ASSIGN(state->rest, gpu::storage_buffer_init(device, "relaxRest", std::span<const float>(tables.rest)));
    TESK_TRY_ASSIGN(state->live, gpu::storage_buffer_init(device, "relaxLive", std::span<const float>(tables.live)));
    TESK_TRY_ASSIGN(state->contact, gpu::storage_buffer(device, "relaxContact", tables.contact_bytes, HostWritten::no));
    TESK_TRY_ASSIGN(state->status, gpu::storage_buffer(device, "relaxStatus", k_status_bytes, HostWritten::no));
    TESK_TRY_ASSIGN(state->staging_status, gpu::staging_buffer(device, "relaxStagingStatus", k_status_bytes));
    TESK_TRY_ASSIGN(state->staging_pos, gpu::staging_buffer(device, "relaxStagingPos", node_bytes));

    const auto params = record_bytes(tables.params);
    TESK_TRY(queue.write_buffer(state->params, 0, params));
    // Two records a colour, one for each direction of the sweep (see record_settle_sweeps).
    const std::size_t colours = tables.colour_ranges.size();
    // Here c / 2 is the colour and c % 2 the direction. With three colours, c = 5 describes colour
    // 2 in the swapped direction, preceded by colour 1.
    for (std::size_t c = 0; c < 2 * colours; ++c) {
        const auto [start, end] = tables.colour_ranges[c / 2];
        RelaxColour colour;
        // The third value is where the colour before this one starts, wrapping round at the front:
        // for colour 0 of three, (0 + 3 - 1) % 3 = 2. Adding the count before taking 1 off keeps
        // the unsigned sum from going below zero.
        colour.range = {start, end, tables.colour_ranges[(c / 2 + colours - 1) % colours].first,
                        static_cast<std::uint32_t>(c % 2)};
        const auto bytes = record_bytes(colour);
        TESK_TRY(queue.write_buffer(state->colour_buffers[c], 0, bytes));
    }

    TESK_TRY_ASSIGN(state->layout, gpu::bind_group_layout(device, "relax", std::span(k_relax_layout)));
    const auto modules = settle_modules();
    gpu::ComputePipelineRef* pipelines[] = {&state->begin_frame, &state->sweep,      &state->commit,    &state->reduce,
                                            &state->end_frame,   &state->grid_clear, &state->grid_fill, &state->gather,
                                            &state->grid_place,  &state->grid_sort};
    static_assert(std::size(pipelines) == 10);
    // Modules and pipelines are paired by position alone, so settle_modules must list them in the
    // order of the array above. The loop ends at the shorter of the two.
    for (std::size_t i = 0; i < modules.size() && i < std::size(pipelines); ++i) {
        TESK_TRY_ASSIGN(*pipelines[i], settle_pipeline(device, state->layout, modules[i], tier));
    }
    for (std::size_t c = 0; c < state->colour_buffers.size(); ++c) {
        // Even groups bind pos in slot 2 and xnew in slot 3, odd groups the reverse. The same
        // shader can then run in both directions with no copy between dispatches.
        const bool swapped = c % 2 == 1;
        const BufferRef bound[] = {state->params,
                                   state->colour_buffers[c],
                                   swapped ? state->xnew : state->pos,
                                   swapped ? state->pos : state->xnew,
                                   state->prev,
                                   state->topo,
                                   state->rest,
                                   state->live,
                                   state->contact,
                                   state->status};
        TESK_TRY_ASSIGN(gpu::BindGroupRef group, gpu::bind_group(device, "relax", state->layout, bound));
        state->bind_groups.push_back(std::move(group));
    }

    // Moved this late because the loop that fills the colour records still reads the ranges.
    state->colour_ranges = std::move(tables.colour_ranges);
    state->pool = tables.pool;
    state->contacts_on = tables.contacts_on;
    state->cloth = tables.cloth;
    state->grid_clear_threads = tables.grid_clear_threads;
    state->grid_buckets = tables.params.grid.x / 2;
    state->nodes = tables.nodes;
    state->sweeps_per_frame = tables.sweeps_per_frame;
    state->begin_frame_threads = tables.begin_frame_threads;
    return state;
}

}  // namespace

SimResult<std::unique_ptr<SettleState>> create_settle(gpu::Device& device, MemoryTier tier,
                                                      const relax::RelaxNet& net) {
    auto tables = prepare_settle(net, tier, device.limits().max_compute_workgroups_per_dimension);
    if (!tables.ok())
        return tables.take_error();
    auto state = build_settle(device, tier, std::move(tables).value());
    if (!state.ok())
        return state.error();
    return std::move(state).value();
}

Result<void> record_settle_sweeps(SettleState& state, gpu::CommandEncoder& encoder) {
    // Each colour needs both of its bind groups, so the count is held to the complete pairs. With
    // no colours the function succeeds and records nothing.
    const std::size_t colours = std::min(state.colour_ranges.size(), state.bind_groups.size() / 2);
    if (colours == 0)
        return {};
    // Without this copy, the first dispatch would leave positions from an earlier frame in xnew
    // for the colours it does not write, and the second dispatch would read them.
    TESK_TRY(encoder.copy_buffer_to_buffer(state.pos, 0, state.xnew, 0, 16 * static_cast<std::uint64_t>(state.nodes)));
    std::uint64_t sequence = 0;
    for (std::uint32_t sweep = 0; sweep < state.sweeps_per_frame; ++sweep) {
        for (std::size_t c = 0; c < colours; ++c, ++sequence) {
            // The sequence runs on across sweeps, so the direction follows the dispatch count and
            // not the colour. Three colours and two sweeps use groups 0, 3, 4, then 1, 2, 5: six
            // dispatches, the last of which writes pos, so no commit is needed.
            const std::span<const gpu::BindGroupRef> group(&state.bind_groups[2 * c + sequence % 2], 1);
            const auto [start, end] = state.colour_ranges[c];
            const auto [previous_start, previous_end] = state.colour_ranges[(c + colours - 1) % colours];
            // One dispatch both moves its own nodes and copies the previous colour's, so it needs
            // threads for the larger range: 100 own nodes after a colour of 150 take 150 threads.
            // With a single colour the two ranges are the same.
            const std::uint32_t threads = std::max(end - start, previous_end - previous_start);
            TESK_TRY(encoder.dispatch(state.sweep, group, groups_of(threads)));
        }
    }
    // An odd count of sweeps leaves the last colour's nodes in xnew only.
    if (sequence % 2 == 1) {
        const std::size_t last = colours - 1;
        // An odd total means that the last dispatch had an even sequence number and used this same
        // group, so the commit finds pos and xnew in the slots that dispatch had. Three colours
        // and one sweep use groups 0, 3, 4 and then commit with group 4.
        const std::span<const gpu::BindGroupRef> group(&state.bind_groups[2 * last], 1);
        const auto [start, end] = state.colour_ranges[last];
        TESK_TRY(encoder.dispatch(state.commit, group, groups_of(end - start)));
    }
    return {};
}

Result<gpu::ReadRequest> record_settle_frames(SettleState& state, std::uint32_t frames) {
    gpu::Device& device = *state.device;
    if (state.bind_groups.empty())
        return Error(ErrorKind::internal, "the settle has no bind group");
    TESK_TRY_ASSIGN(auto encoder, device.create_command_encoder("relaxStep"));
    // Passes that cover the whole fabric use the first bind group, in which pos sits in slot 2 and
    // xnew in slot 3. The check above makes sure that it exists.
    const std::span<const gpu::BindGroupRef> whole(state.bind_groups.data(), 1);
    for (std::uint32_t frame = 0; frame < frames; ++frame) {
        TESK_TRY(encoder->dispatch(state.begin_frame, whole, groups_of(state.begin_frame_threads)));
        // These passes share the contact buffer through one bind group, so their order matters,
        // and they come before the sweeps in each frame. The gather runs over cloth items, where
        // the fill and the sort run over nodes.
        if (state.contacts_on) {
            TESK_TRY(encoder->dispatch(state.grid_clear, whole, groups_of(state.grid_clear_threads)));
            TESK_TRY(encoder->dispatch(state.grid_fill, whole, groups_of(state.nodes)));
            TESK_TRY(encoder->dispatch(state.grid_place, whole, groups_of(state.grid_buckets)));
            TESK_TRY(encoder->dispatch(state.grid_sort, whole, groups_of(state.nodes)));
            TESK_TRY(encoder->dispatch(state.gather, whole, groups_of(state.cloth)));
        }
        TESK_TRY(record_settle_sweeps(state, *encoder));
        TESK_TRY(encoder->dispatch(state.reduce, whole, groups_of(state.nodes)));
        TESK_TRY(encoder->dispatch(state.end_frame, whole, 1));
    }
    // Recorded after the last frame in the same submission, so the staging copy holds the status
    // as that frame left it. With 0 frames it holds the status as it already stood.
    TESK_TRY(encoder->copy_buffer_to_buffer(state.status, 0, state.staging_status, 0, k_status_bytes));
    TESK_TRY_ASSIGN(auto commands, encoder->finish());
    TESK_TRY(gpu::submit_one(device.queue(), std::move(commands)));
    return gpu::start_read(device, state.staging_status, k_status_bytes, "relaxStatus");
}

SimResult<RelaxResult> settle_status_result(std::span<const std::uint32_t> words, const SettleState& state) {
    return status_result(words, state.pool);
}

SimResult<RelaxResult> settle_step(SettleState& state, std::uint32_t frames) {
    std::uint32_t left = frames;
    std::vector<std::uint32_t> words;
    // The body runs at least once, so even a step of 0 frames fills words for the result below. A
    // step of 130 frames goes out as 64, 64 and 2, with the status checked after each batch.
    do {
        const std::uint32_t batch = std::min(left, k_frames_per_batch);
        left -= batch;
        auto request = record_settle_frames(state, batch);
        if (!request.ok())
            return request.error();
        auto read = gpu::wait_for_read(*state.device, gpu::read_u32(std::move(request).value()));
        if (!read.ok())
            return read.take_error();
        words = std::move(read).value();
    } while (left > 0 && !settle_stopped(words));
    return settle_status_result(words, state);
}

Result<gpu::ReadRequest> start_positions_read(SettleState& state) {
    gpu::Device& device = *state.device;
    const std::uint64_t bytes = 16 * static_cast<std::uint64_t>(state.nodes);
    TESK_TRY_ASSIGN(auto encoder, device.create_command_encoder("relaxPositions"));
    // pos can be read on its own because each frame's sweeps finish with it complete, through the
    // commit if their count was odd.
    TESK_TRY(encoder->copy_buffer_to_buffer(state.pos, 0, state.staging_pos, 0, bytes));
    TESK_TRY_ASSIGN(auto commands, encoder->finish());
    TESK_TRY(gpu::submit_one(device.queue(), std::move(commands)));
    return gpu::start_read(device, state.staging_pos, bytes, "relaxPositions");
}

SimResult<std::vector<float>> settle_positions(SettleState& state) {
    auto request = start_positions_read(state);
    if (!request.ok())
        return request.error();
    // The list has four floats a node, thickness included, so node n starts at index 4 n.
    return gpu::wait_for_read(*state.device, gpu::read_f32(std::move(request).value()));
}

// The state comes in by value, so the caller must give up ownership and its own pointer is left
// empty. A null state does nothing.
void settle_destroy(std::unique_ptr<SettleState> state) { state.reset(); }

}  // namespace tesk::sim
