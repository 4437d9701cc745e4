/*
 * Adds the optional render vertex pass to a simulation and copies results back to the host.
 * Configuration builds the pass's buffers and pipeline and stores them in sim.render; recording
 * and render_vert_data both depend on that state. The read-backs of positions and orientations do
 * not need it: they copy a simulation buffer into its staging buffer, submit, start the read, then
 * wait and, for orientations, reduce the result to one entry per segment.
 */
#include "sim/render_vert.h"

#include <cmath>

#include "shaders/module_table.h"
#include "tesk/number_text.h"

namespace tesk::sim {
namespace {

// Carries over only the message of the failure; the result is an internal fault whatever the
// failure was.
Error as_fault(const SimFailure& failure) { return Error(ErrorKind::internal, failure.message()); }

// Looks the module up by label rather than by position, so the table's order may change. Null when
// the label is absent, which the caller turns into a fault.
const ModuleSpec* render_module() {
    for (const ModuleSpec& module : simulation_modules()) {
        if (module.label == "renderVertData")
            return &module;
    }
    return nullptr;
}

}  // namespace

SimResult<void> configure_render_vert_data(GpuYarnSim& sim, double chart_scale, std::span<const float> frame_directions,
                                           std::span<const float> twist_angles) {
    const std::uint32_t n = sim.counts.n_verts;
    if (sim.render)
        return plain_error("The simulation's link to the renderer was set up twice.");
    // The product is formed in size_t, so three times a large vertex count does not wrap at 32
    // bits.
    if (frame_directions.size() != 3 * static_cast<std::size_t>(n)) {
        return plain_error("There are " + std::to_string(frame_directions.size() / 3) + " frame directions where " +
                           std::to_string(n) + " are needed.");
    }
    if (twist_angles.size() != n) {
        return plain_error("There are " + std::to_string(twist_angles.size()) + " twist angles where " +
                           std::to_string(n) + " are needed.");
    }
    // The negated comparison also refuses NaN, which a plain chart_scale <= 0 would let through.
    if (!(chart_scale > 0) || std::isinf(chart_scale)) {
        return plain_error("The scale between the chart and the simulation is " + plain_decimal(chart_scale) +
                           "; it must be above zero.");
    }

    gpu::Device& device = sim.device();
    // Everything is built in this local and moved into sim only after the last step succeeds. A
    // failure halfway leaves sim.render empty, so configuration can be tried again.
    RenderVertState state;
    // A lambda with its own Result<void> lets the TESK_TRY macros return early, while the
    // enclosing function returns a SimResult.
    const auto make = [&]() -> Result<void> {
        // Four floats a vertex. The contents are not written here; the first recorded pass copies
        // the orientations in.
        TESK_TRY_ASSIGN(state.vert_q0,
                        gpu::storage_buffer(device, "vertQ0", 16 * std::uint64_t{n}, gpu::HostWritten::yes));
        TESK_TRY_ASSIGN(state.base_frame_n, gpu::storage_buffer_init(device, "baseFrameN", frame_directions));
        TESK_TRY_ASSIGN(state.twist_angle, gpu::storage_buffer_init(device, "twistAngle", twist_angles));
        // 40 bytes are the 10 floats of one vertex; the staging buffer below must have the same
        // size, since the whole buffer is copied into it.
        TESK_TRY_ASSIGN(state.render_vert_data,
                        gpu::storage_buffer(device, "renderVertData", 40 * std::uint64_t{n}, gpu::HostWritten::no));
        TESK_TRY_ASSIGN(state.staging_vert_data, gpu::staging_buffer(device, "stagingVertData", 40 * std::uint64_t{n}));
        TESK_TRY_ASSIGN(state.render_vert_params, gpu::uniform_buffer(device, "renderVertParams", 16));
        RenderVertParams params;
        params.n_verts = n;
        params.chart_scale = static_cast<float>(chart_scale);
        TESK_TRY(device.queue().write_buffer(state.render_vert_params, 0, record_bytes(params)));

        constexpr auto r = gpu::BindingKind::read_only_storage;
        const gpu::BindingKind kinds0[] = {gpu::BindingKind::uniform};
        // These kinds line up one by one with the buffers bound in group1 below: six inputs, then
        // the output. A change to one list needs the same change in the other and in the shader's
        // bindings.
        const gpu::BindingKind kinds1[] = {r, r, r, r, r, r, gpu::BindingKind::storage};
        TESK_TRY_ASSIGN(auto layout0, gpu::bind_group_layout(device, "renderVertData0", std::span(kinds0)));
        TESK_TRY_ASSIGN(auto layout1, gpu::bind_group_layout(device, "renderVertData1", std::span(kinds1)));
        const ModuleSpec* module = render_module();
        if (module == nullptr)
            return Error(ErrorKind::internal, "the module table has no renderVertData module");
        TESK_TRY_ASSIGN(const std::string text, module_text(*module, shader_template_values(sim.opened.tier)));
        TESK_TRY_ASSIGN(state.pipeline,
                        gpu::compute_pipeline(device, "renderVertData", text, std::vector{layout0, layout1}));
        TESK_TRY_ASSIGN(state.group0,
                        gpu::bind_group(device, "renderVertData0", layout0, std::vector{state.render_vert_params}));
        TESK_TRY_ASSIGN(state.group1,
                        gpu::bind_group(device, "renderVertData1", layout1,
                                        std::vector{sim.buffer(SimBuffer::pos), sim.buffer(SimBuffer::vert_q),
                                                    state.vert_q0, sim.buffer(SimBuffer::owner_vert_to_seg),
                                                    state.base_frame_n, state.twist_angle, state.render_vert_data}));
        return {};
    };
    if (auto made = make(); !made.ok())
        return made.take_error();
    // From here on a second configuration is refused, because sim.render is set.
    sim.render = std::move(state);
    return {};
}

// sim.render must be set before this is called. The order on the encoder matters: reference
// capture, dispatch, then the copy to staging, so that each step reads what the one before it
// wrote.
Result<void> record_render_vert_pass(GpuYarnSim& sim, gpu::CommandEncoder& encoder) {
    RenderVertState& state = *sim.render;
    const std::uint64_t n = sim.counts.n_verts;
    if (!state.reference_captured) {
        // Freezes the orientations of the first recorded chunk as the reference the pass reads.
        // The flag is set on recording, not on execution, so this encoder has to be submitted.
        TESK_TRY(encoder.copy_buffer_to_buffer(sim.buffer(SimBuffer::vert_q), 0, state.vert_q0, 0, 16 * n));
        state.reference_captured = true;
    }
    const gpu::BindGroupRef groups[] = {state.group0, state.group1};
    // One work group for every 256 vertices, rounded up: 257 vertices take 2.
    TESK_TRY(encoder.dispatch(state.pipeline, groups, static_cast<std::uint32_t>((n + 255) / 256)));
    return encoder.copy_buffer_to_buffer(state.render_vert_data, 0, state.staging_vert_data, 0, 40 * n);
}

Result<std::span<const float>> render_vert_data(const GpuYarnSim& sim) {
    if (!sim.render)
        return Error(ErrorKind::internal, "render vertData not configured (call configureRenderVertData first)");
    if (!sim.render->data)
        return Error(ErrorKind::internal, "No render vertData available. Call stepAsync() first.");
    // A view of the simulation's own data, not a copy, so it must not be used after that data is
    // replaced.
    return std::span<const float>(*sim.render->data);
}

std::vector<float> positions_xyz(const GpuYarnSim& sim) {
    std::vector<float> out;
    out.reserve(sim.positions.size() / 4 * 3);
    // The bound skips an incomplete last group. Eight floats, two positions, become six.
    for (std::size_t i = 0; i + 4 <= sim.positions.size(); i += 4)
        out.insert(out.end(), {sim.positions[i], sim.positions[i + 1], sim.positions[i + 2]});
    return out;
}

Result<gpu::ReadRequest> readback_one(GpuYarnSim& sim, const gpu::BufferRef& source, const gpu::BufferRef& staging,
                                      std::uint64_t bytes, std::string what) {
    gpu::Device& device = sim.device();
    TESK_TRY_ASSIGN(auto encoder, device.create_command_encoder("readbackOne"));
    // The staging buffer must hold at least this many bytes. The copy is submitted before the read
    // starts, so the read sees the copied data.
    TESK_TRY(encoder->copy_buffer_to_buffer(source, 0, staging, 0, bytes));
    TESK_TRY_ASSIGN(auto commands, encoder->finish());
    TESK_TRY(gpu::submit_one(device.queue(), std::move(commands)));
    return gpu::start_read(device, staging, bytes, std::move(what));
}

Result<std::vector<float>> gather_orientations(std::span<const float> per_vertex,
                                               std::span<const std::uint32_t> seg_start_vert) {
    std::vector<float> out;
    out.reserve(4 * seg_start_vert.size());
    for (std::uint32_t start : seg_start_vert) {
        const std::size_t at = 4 * static_cast<std::size_t>(start);
        // Start vertex 2 covers floats 8 to 11 and so needs at least 12 floats. Widening to size_t
        // above keeps the product from wrapping.
        if (at + 4 > per_vertex.size()) {
            return Error(ErrorKind::internal,
                         "segment start vertex " + std::to_string(start) + " lies beyond the orientations read back");
        }
        out.insert(out.end(), per_vertex.begin() + static_cast<std::ptrdiff_t>(at),
                   per_vertex.begin() + static_cast<std::ptrdiff_t>(at + 4));
    }
    return out;
}

// Each kind has its own staging buffer, so a positions read and an orientations read do not
// overwrite each other. Both copy four floats a vertex.
Result<gpu::ReadRequest> start_simulation_readback(GpuYarnSim& sim, ReadbackKind kind) {
    const bool positions = kind == ReadbackKind::positions;
    return readback_one(sim, sim.buffer(positions ? SimBuffer::pos : SimBuffer::vert_q),
                        sim.buffer(positions ? SimBuffer::staging_pos : SimBuffer::staging_q),
                        16 * std::uint64_t{sim.counts.n_verts}, positions ? "stagingPos" : "stagingQ");
}

// The kind must be the one the request was started with, since it alone decides how the floats are
// interpreted.
Result<std::vector<float>> finish_simulation_readback(GpuYarnSim& sim, ReadbackKind kind, gpu::ReadRequest request) {
    auto read = gpu::wait_for_read(sim.device(), gpu::read_f32(std::move(request)));
    if (!read.ok())
        return as_fault(read.error());
    if (kind == ReadbackKind::positions)
        return std::move(read.value());
    // Orientations arrive per vertex but are returned per segment, so the result's length follows
    // seg_start_vert and not the vertex count.
    return gather_orientations(read.value(), sim.seg_start_vert);
}

Result<std::vector<float>> simulation_readback(GpuYarnSim& sim, ReadbackKind kind) {
    TESK_TRY_ASSIGN(auto request, start_simulation_readback(sim, kind));
    return finish_simulation_readback(sim, kind, std::move(request));
}

}  // namespace tesk::sim
