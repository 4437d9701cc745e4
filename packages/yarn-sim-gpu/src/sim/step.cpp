/*
 * Records the GPU work of each time step, submits it and reads the results back to the host. In
 * the blocking path, simulation_step has record_chunk run the steps and start three readbacks,
 * then collect_chunk wait for them, measure the displacement and replace the host copies. The
 * order of dispatches within a step matters, because passes read buffers that earlier ones wrote.
 * Chunks share one set of staging buffers, so a chunk has to be collected before the next is
 * recorded.
 */
#include "sim/step.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "sim/render_vert.h"

namespace tesk::sim {
namespace {

using gpu::BindGroupRef;

std::uint32_t groups_of_256(std::uint64_t items) { return static_cast<std::uint32_t>((items + 255) / 256); }

Error as_fault(const SimFailure& failure) { return Error(ErrorKind::internal, failure.message()); }

// Dispatches in recording order; a count of 0 is skipped.
class StepRecorder {
public:
    StepRecorder(GpuYarnSim& sim, gpu::CommandEncoder& encoder) : m_sim(sim), m_encoder(encoder) {}

    Result<void> dispatch(SimPipeline pipeline, std::initializer_list<BindGroupRef> groups, std::uint32_t count) {
        if (count == 0)
            return {};
        return m_encoder.dispatch(m_sim.pipeline(pipeline), std::span(groups.begin(), groups.size()), count);
    }
    // Here count is in workgroups; the number of words to clear is in the uniform record that the
    // group binds.
    Result<void> clear(SimGroup group, std::uint32_t count) {
        return dispatch(SimPipeline::clear_buffer, {m_sim.group(group)}, count);
    }

private:
    GpuYarnSim& m_sim;
    gpu::CommandEncoder& m_encoder;
};

// Needs at least two segments, which record_step checks, since s - 1 below would wrap at 0. The
// chain runs from segment boxes through Morton codes, sort, tree and node bounds to the query.
Result<void> record_detection(GpuYarnSim& sim, StepRecorder& rec) {
    const std::uint32_t v = sim.counts.n_verts, s = sim.counts.n_segs;
    const std::uint32_t wg = sim.radix_workgroups, hist_groups = sim.radix_hist_len / 256;
    const auto g = [&](SimGroup group) { return sim.group(group); };
    TESK_TRY(rec.dispatch(SimPipeline::build_aabbs, {g(SimGroup::params), g(SimGroup::build_aabbs)}, groups_of_256(s)));
    TESK_TRY(rec.dispatch(SimPipeline::morton_codes, {g(SimGroup::lbvh_params), g(SimGroup::morton_codes)},
                          groups_of_256(s)));
    // Even digits scatter from the main key and id buffers to scratch, odd ones back. Eight passes
    // therefore end in the main buffers, which the tree build and the query bind; an odd number
    // would leave the sorted result in scratch.
    for (std::uint32_t d = 0; d < 8; ++d) {
        const BindGroupRef& digit = sim.radix_digit_groups[d];
        const bool even = d % 2 == 0;
        TESK_TRY(rec.clear(SimGroup::clear_hist, hist_groups));
        TESK_TRY(rec.dispatch(SimPipeline::radix_count,
                              {digit, g(even ? SimGroup::radix_count : SimGroup::radix_count_scratch)}, wg));
        // A prefix sum in three parts: within each block of 256 counters, over the block sums,
        // then the sums added back to the blocks. The scatter reads the finished histogram.
        TESK_TRY(rec.dispatch(SimPipeline::radix_scan_block, {digit, g(SimGroup::radix_scan_block)}, hist_groups));
        TESK_TRY(rec.dispatch(SimPipeline::radix_scan_sums, {digit, g(SimGroup::radix_scan_sums)}, 1));
        TESK_TRY(rec.dispatch(SimPipeline::radix_scan_add, {digit, g(SimGroup::radix_scan_add)}, hist_groups));
        TESK_TRY(rec.dispatch(SimPipeline::radix_scatter,
                              {digit, g(even ? SimGroup::radix_scatter_ab : SimGroup::radix_scatter_ba)}, wg));
    }
    const std::uint32_t node_groups = groups_of_256(s - 1);
    TESK_TRY(rec.clear(SimGroup::clear_flags, node_groups));
    TESK_TRY(rec.dispatch(SimPipeline::lbvh_build, {g(SimGroup::lbvh_params), g(SimGroup::lbvh_build)}, node_groups));
    // The flags are cleared once before the loop and not between passes, so each refit continues
    // from the flags and bounds the previous one left.
    for (std::uint32_t i = 0, passes = refit_count(s); i < passes; ++i) {
        TESK_TRY(
            rec.dispatch(SimPipeline::lbvh_refit, {g(SimGroup::lbvh_params), g(SimGroup::lbvh_refit)}, node_groups));
    }
    // Covers one contact counter a vertex and the extra last word for dropped branches that
    // count_contacts reads.
    TESK_TRY(rec.clear(SimGroup::clear_cols, groups_of_256(std::uint64_t{v} + 1)));
    return rec.dispatch(SimPipeline::lbvh_query,
                        {g(SimGroup::lbvh_params), g(SimGroup::lbvh_query_in), g(SimGroup::lbvh_query_out)},
                        (s + 127) / 128);
}

Result<void> record_step(GpuYarnSim& sim) {
    const SimSettings& settings = sim.settings;
    TESK_TRY_ASSIGN(const double cap, step_cap(settings));
    gpu::Queue& queue = sim.device().queue();
    // Queue writes take effect before the submission that follows them, so submitting once a step
    // gives each step its own values. With several steps in one submission, the last write would
    // reach them all.
    TESK_TRY(
        queue.write_buffer(sim.buffer(SimBuffer::sim_params), 0, record_bytes(sim_params(settings, sim.counts, cap))));
    const bool detect = is_detection_step(settings, sim.steps_completed);
    if (detect) {
        // sim.positions changes only when a chunk is collected, so all detection steps of one
        // chunk build their box from the same host positions.
        TESK_TRY(queue.write_buffer(sim.buffer(SimBuffer::lbvh_params), 0,
                                    record_bytes(lbvh_params(settings, sim.counts, sim.positions))));
    }

    TESK_TRY_ASSIGN(auto encoder, sim.device().create_command_encoder("step"));
    StepRecorder rec(sim, *encoder);
    const std::uint32_t v = sim.counts.n_verts;
    const std::uint32_t vertex_groups = groups_of_256(v);
    const auto g = [&](SimGroup group) { return sim.group(group); };
    const BindGroupRef& params = g(SimGroup::params);

    TESK_TRY(rec.dispatch(SimPipeline::init_iterate, {params, g(SimGroup::init_iterate)}, vertex_groups));
    if (detect) {
        TESK_TRY(rec.dispatch(SimPipeline::predict_pos, {params, g(SimGroup::predict_pos)}, vertex_groups));
        if (sim.counts.n_segs >= 2)
            TESK_TRY(record_detection(sim, rec));
        // Must follow the query, whose counters and lists it reads. It has write access to vel,
        // which the cosserat pass reads later.
        if (settings.use_step_limit)
            TESK_TRY(rec.dispatch(SimPipeline::step_limits, {params, g(SimGroup::step_limits)}, vertex_groups));
    } else if (!settings.collisions_enabled && !sim.contact_lists_clear) {
        // Nothing writes the lists or the contact terms while collisions stay off, so one
        // clear serves every step until they are on again.
        TESK_TRY(rec.clear(SimGroup::clear_cols, groups_of_256(std::uint64_t{v} + 1)));
        // The cosserat pass binds the contact terms even with collisions off, so old terms would
        // stay in its input without this clear.
        TESK_TRY(rec.clear(SimGroup::clear_contact, groups_of_256(12 * std::uint64_t{v})));
    }
    const std::uint32_t orientation_groups = orientation_pass_groups(v);
    for (std::uint32_t i = 0; i < settings.num_iterations; ++i) {
        // Keeps the previous iterate, so the contact and cosserat passes can read dxPrev while dx
        // is rewritten.
        TESK_TRY(encoder->copy_buffer_to_buffer(sim.buffer(SimBuffer::dx), 0, sim.buffer(SimBuffer::dx_prev), 0,
                                                16 * std::uint64_t{v}));
        if (settings.collisions_enabled) {
            TESK_TRY(rec.clear(SimGroup::clear_contact, groups_of_256(12 * std::uint64_t{v})));
            TESK_TRY(rec.dispatch(SimPipeline::contact_accumulate,
                                  {params, g(SimGroup::contact_in), g(SimGroup::contact_out)}, vertex_groups));
        }
        TESK_TRY(rec.dispatch(SimPipeline::cosserat_itr, {params, g(SimGroup::cosserat), g(SimGroup::cosserat_contact)},
                              vertex_groups));
        TESK_TRY(rec.dispatch(SimPipeline::quaternion_p0, {params, g(SimGroup::quaternion)}, orientation_groups));
        // Binds the same group as p0 and so starts from the orientations p0 has just written.
        TESK_TRY(rec.dispatch(SimPipeline::quaternion_p1, {params, g(SimGroup::quaternion)}, orientation_groups));
    }
    TESK_TRY(rec.dispatch(SimPipeline::end_iterate, {params, g(SimGroup::end_iterate)}, vertex_groups));
    TESK_TRY_ASSIGN(auto commands, encoder->finish());
    TESK_TRY(gpu::submit_one(queue, std::move(commands)));
    // True only if this step cleared the lists or found them clear. State changes wait until after
    // the submission, so a step that fails is not counted.
    sim.contact_lists_clear = !detect && !settings.collisions_enabled;
    // Lets the next step know this step's size even if the timestep setting changes in between.
    sim.settings.last_h = sim.settings.h;
    ++sim.steps_completed;
    return {};
}

}  // namespace

// Each of the two passes takes half the vertices, rounded up: 1025 vertices give 513 items, hence
// 3 workgroups.
std::uint32_t orientation_pass_groups(std::uint32_t n_verts) { return groups_of_256((std::uint64_t{n_verts} + 1) / 2); }

Result<ChunkInFlight> record_chunk(GpuYarnSim& sim, std::uint32_t chunk) {
    // The loop ends once the total is reached: the same result as idle turns, without them.
    for (std::uint32_t i = 0; i < chunk && sim.steps_completed < sim.settings.total_steps; ++i)
        TESK_TRY(record_step(sim));

    const std::uint64_t v = sim.counts.n_verts;
    gpu::Device& device = sim.device();
    // The readback is recorded even when no step was left to run, so the chunk still returns the
    // current state.
    TESK_TRY_ASSIGN(auto encoder, device.create_command_encoder("readback"));
    TESK_TRY(
        encoder->copy_buffer_to_buffer(sim.buffer(SimBuffer::pos), 0, sim.buffer(SimBuffer::staging_pos), 0, 16 * v));
    // Decides what the second readback holds: 10 floats a vertex of render data, or 4 floats a
    // vertex of orientations.
    const bool render = sim.render.has_value();
    if (render) {
        TESK_TRY(record_render_vert_pass(sim, *encoder));
    } else {
        TESK_TRY(encoder->copy_buffer_to_buffer(sim.buffer(SimBuffer::vert_q), 0, sim.buffer(SimBuffer::staging_q), 0,
                                                16 * v));
    }
    TESK_TRY(encoder->copy_buffer_to_buffer(sim.buffer(SimBuffer::num_cols), 0, sim.buffer(SimBuffer::staging_cols), 0,
                                            4 * v + 4));
    TESK_TRY_ASSIGN(auto commands, encoder->finish());
    TESK_TRY(gpu::submit_one(device.queue(), std::move(commands)));

    ChunkInFlight flight;
    flight.positions = gpu::read_f32(gpu::start_read(device, sim.buffer(SimBuffer::staging_pos), 16 * v, "stagingPos"));
    flight.second =
        render ? gpu::read_f32(gpu::start_read(device, sim.render->staging_vert_data, 40 * v, "stagingVertData"))
               : gpu::read_f32(gpu::start_read(device, sim.buffer(SimBuffer::staging_q), 16 * v, "stagingQ"));
    flight.counters =
        gpu::read_u32(gpu::start_read(device, sim.buffer(SimBuffer::staging_cols), 4 * v + 4, "stagingCols"));
    flight.render_configured = render;
    flight.steps_completed = sim.steps_completed;
    flight.total_steps = sim.settings.total_steps;
    flight.n_verts = sim.counts.n_verts;
    flight.n_segs = sim.counts.n_segs;
    return flight;
}

// For 2 vertices and counters {70, 2, 3}, the sum 72 is halved to 36 contacts, 70 exceeds the
// limit of 64 entries a vertex by 6, and the 3 after the last vertex is the dropped-branch count.
// If that last word is absent, it reads as 0.
void count_contacts(std::span<const std::uint32_t> counters, std::uint32_t n_verts, YarnSimStepResult& result) {
    std::uint64_t sum = 0, overflow = 0;
    for (std::uint32_t o = 0; o < n_verts && o < counters.size(); ++o) {
        sum += counters[o];
        overflow += counters[o] > 64 ? counters[o] - 64 : 0;
    }
    result.lbvh_stack_drop_entries = n_verts < counters.size() ? counters[n_verts] : 0;
    result.n_contacts = static_cast<double>(sum) * 0.5;
    result.collision_overflow_entries = overflow;
}

std::optional<std::string> dropped_branches_line(const YarnSimStepResult& result) {
    if (result.lbvh_stack_drop_entries == 0)
        return std::nullopt;
    return "[YarnSimGpu] LBVH query stack dropped overlapping branches: " +
           std::to_string(result.lbvh_stack_drop_entries) + " at step " + std::to_string(result.steps_completed) + "\n";
}

Result<YarnSimStepResult> collect_chunk(GpuYarnSim& sim, ChunkInFlight chunk) {
    gpu::Device& device = sim.device();
    auto positions = gpu::wait_for_read(device, std::move(chunk.positions));
    if (!positions.ok())
        return as_fault(positions.error());
    auto second = gpu::wait_for_read(device, std::move(chunk.second));
    if (!second.ok())
        return as_fault(second.error());
    auto counters = gpu::wait_for_read(device, std::move(chunk.counters));
    if (!counters.ok())
        return as_fault(counters.error());
    // Keeps render data from being taken for orientations, or the reverse. No host copy has
    // changed up to here, so a failure so far leaves sim as it was.
    if (sim.render.has_value() != chunk.render_configured)
        return Error(ErrorKind::internal, "render vertData was configured while a chunk was in flight");

    YarnSimStepResult result;
    double largest = 0;
    const std::vector<float>& read = positions.value();
    // Measures movement over the whole chunk, against the positions of the previous collection,
    // which is why sim.positions is replaced only after the loop. The fourth float of a vertex is
    // ignored.
    for (std::size_t v = 0; v < chunk.n_verts && 4 * v + 3 <= read.size() && 4 * v + 3 <= sim.positions.size(); ++v) {
        double squared = 0;
        for (std::size_t axis = 0; axis < 3; ++axis) {
            const double d = static_cast<double>(read[4 * v + axis]) - static_cast<double>(sim.positions[4 * v + axis]);
            squared += d * d;
        }
        if (squared > largest)  // a NaN leaves the largest as it is
            largest = squared;
    }
    sim.positions = std::move(positions.value());
    if (chunk.render_configured) {
        sim.render->data = std::move(second.value());
    } else {
        TESK_TRY_ASSIGN(sim.orientations, gather_orientations(second.value(), sim.seg_start_vert));
    }
    count_contacts(counters.value(), chunk.n_verts, result);
    result.steps_completed = chunk.steps_completed;
    result.total_steps = chunk.total_steps;
    result.n_verts = chunk.n_verts;
    result.n_segs = chunk.n_segs;
    result.max_displacement = std::sqrt(largest);
    // A chunk that ran no step has moved nothing and counts as converged, except before the first
    // step ever.
    result.converged = result.max_displacement < 1e-6 && result.steps_completed != 0;
    // The energy is not computed here; NaN keeps it from being read as a real 0.
    const std::uint64_t quiet_nan = 0x7ff8000000000000;
    std::memcpy(&result.energy, &quiet_nan, 8);  // std::bit_cast is missing from the WebAssembly library
    result.lbvh_refit_incomplete_entries = 0;
    return result;
}

Result<YarnSimStepResult> simulation_step(GpuYarnSim& sim, std::uint32_t chunk) {
    TESK_TRY_ASSIGN(ChunkInFlight flight, record_chunk(sim, chunk));
    TESK_TRY_ASSIGN(YarnSimStepResult result, collect_chunk(sim, std::move(flight)));
    if (const auto line = dropped_branches_line(result))
        std::fwrite(line->data(), 1, line->size(), stderr);
    return result;
}

}  // namespace tesk::sim
