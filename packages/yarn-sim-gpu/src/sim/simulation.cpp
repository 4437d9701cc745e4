/*
 * Plans, checks, builds and releases everything a simulation keeps on the GPU. One table of buffer
 * labels, sizes and usages serves both the check against the device limits and the creation
 * itself. Creation refuses an unusable description or an oversized yarn first, then fills in the
 * settings and radix sizes, and only then makes buffers, layouts, pipelines and bind groups, since
 * later stages refer to earlier ones. The tables are indexed by the header's enums, so rows and
 * enum values must stay in the same order.
 */
#include "sim/simulation.h"

#include <algorithm>
#include <span>

#include "gpu/helpers.h"
#include "shaders/module_table.h"
#include "sim/radix_digit_params.h"

namespace tesk::sim {
namespace {

using gpu::BindingKind;
using gpu::BufferRef;
using gpu::BufferUsage;

constexpr BufferUsage k_sc = BufferUsage::storage | BufferUsage::copy_src;
constexpr BufferUsage k_sdc = BufferUsage::storage | BufferUsage::copy_dst | BufferUsage::copy_src;
constexpr BufferUsage k_ud = BufferUsage::uniform | BufferUsage::copy_dst;
constexpr BufferUsage k_mr = BufferUsage::map_read | BufferUsage::copy_dst;

// Rounds up, so a partly filled last workgroup counts: 256 items of size 256 give 1, 257 give 2, 0
// give 0.
std::uint64_t groups_of(std::uint64_t items, std::uint64_t size) { return (items + size - 1) / size; }

}  // namespace

// Row i describes the buffer whose SimBuffer value is i; build_objects casts the index back to the
// enum. The counts are 64-bit so that fits_device can judge yarns whose sizes would wrap in 32
// bits.
std::array<PlannedBuffer, k_sim_buffer_count> plan_buffers(std::uint64_t v, std::uint64_t s) {
    // A binary tree over s leaves has s - 1 inner nodes. Taking at least 2 first avoids wrapping
    // at s = 0 and leaves room for one node when s is 0 or 1.
    const std::uint64_t inner = std::max<std::uint64_t>(s, 2) - 1;
    const std::uint64_t wg = std::max<std::uint64_t>(1, groups_of(s, 256));
    // Sixteen counters per workgroup, rounded up to whole blocks of 256 because the scan passes
    // are dispatched per block. For s = 5000, wg is 20, 16 x 20 is 320, and hl becomes 512.
    // sim.radix_hist_len, which sets the clear count, has to be the same number.
    const std::uint64_t hl = groups_of(16 * wg, 256) * 256;
    return {{
        {"pos", 16 * v, k_sc},           {"vel", 16 * v, k_sc},
        {"lastVel", 16 * v, k_sc},       {"dx", 16 * v, k_sc},
        {"dxPrev", 16 * v, k_sdc},       {"lastPos", 16 * v, k_sc},
        {"mass", 16 * v, k_sc},          {"vertSegAdj", 64 * v, k_sc},
        {"ownerVertToSeg", 4 * v, k_sc}, {"perVertScalars", 16 * v, k_sc},
        {"vertQ", 16 * v, k_sc},         {"vertQRests", 16 * v, k_sc},
        {"contactData", 48 * v, k_sc},   {"segPacked", 32 * s, k_sc},
        {"numCols", 4 * v + 4, k_sdc},   {"collisions", 256 * v, k_sdc},
        {"aabb", 32 * s, k_sc},          {"mortonCodes", 4 * s, k_sc},
        {"segIds", 4 * s, k_sc},         {"mortonScratch", 4 * s, k_sc},
        {"idsScratch", 4 * s, k_sc},     {"radixHist", 4 * hl, k_sc},
        {"radixBlockSums", 1024, k_sc},  {"lbvhParams", 48, k_ud},
        {"clearFlagsParams", 16, k_ud},  {"clearColsParams", 16, k_ud},
        {"clearHistParams", 16, k_ud},   {"clearContactParams", 16, k_ud},
        {"nodeChild", 16 * inner, k_sc}, {"nodeBoundsFlat", 24 * inner, k_sc},
        {"nodeFlags", 4 * inner, k_sc},  {"scratchPos", 16 * v, k_sc},
        {"simParams", 96, k_ud},         {"stagingPos", 16 * v, k_mr},
        {"stagingQ", 16 * v, k_mr},      {"stagingCols", 4 * v + 4, k_mr},
    }};
}

bool fits_device(std::uint64_t v, std::uint64_t s, const gpu::Limits& limits) {
    for (const PlannedBuffer& b : plan_buffers(v, s)) {
        if (b.size > limits.max_buffer_size)
            return false;
        // Bind groups here name whole buffers, so a storage buffer must also fit the binding
        // limit. Uniform and staging buffers are held to the total size only.
        if (gpu::has_usage(b.usage, BufferUsage::storage) && b.size > limits.max_storage_buffer_binding_size)
            return false;
    }
    // The render vertex buffers of a later configuration.
    if (40 * v > limits.max_storage_buffer_binding_size || 40 * v > limits.max_buffer_size)
        return false;
    // The same formulas as in plan_buffers; they have to change together.
    const std::uint64_t wg = std::max<std::uint64_t>(1, groups_of(s, 256));
    const std::uint64_t hl = groups_of(16 * wg, 256) * 256;
    // The workgroup counts a step records: vertex passes, the clear of v + 1 contact counters, the
    // clear of 12 contact words a vertex, segment passes, inner nodes, the query in groups of 128,
    // radix count and scatter, and histogram passes. For 1000 vertices the contact clear needs 47
    // groups where a vertex pass needs 4. A dispatch with a new count needs a row here.
    const std::uint64_t dispatches[] = {
        groups_of(v, 256),
        groups_of(v + 1, 256),
        groups_of(12 * v, 256),
        groups_of(s, 256),
        groups_of(s > 0 ? s - 1 : 0, 256),
        groups_of(s, 128),
        wg,
        hl / 256,
    };
    return std::all_of(std::begin(dispatches), std::end(dispatches),
                       [&](std::uint64_t count) { return count <= limits.max_compute_workgroups_per_dimension; });
}

// Binary search for the last count that fits. The result is 0 when not even one vertex fits; 0
// itself is not tested.
std::uint64_t largest_fitting_vertices(const gpu::Limits& limits) {
    // Every size and count grows with V and S; S is at most V - 1.
    std::uint64_t lo = 0, hi = std::uint64_t{1} << 40;
    while (lo < hi) {
        // Rounds up so that lo = mid makes progress: with lo = 4 and hi = 5, rounding down would
        // pick 4 again without end.
        const std::uint64_t mid = lo + (hi - lo + 1) / 2;
        if (fits_device(mid, mid > 0 ? mid - 1 : 0, limits))
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

namespace {

// Builds the GPU objects of a prepared description into sim.
Result<void> build_objects(GpuYarnSim& sim, const YarnSimInitData& data, const ShaderTemplateValues& values) {
    // A failed step returns at once and leaves sim partly filled, and create_simulation then drops
    // it. The device, radix_workgroups and radix_hist_len must already be set in sim.
    gpu::Device& device = sim.device();
    gpu::Queue& queue = device.queue();
    const std::uint32_t v = data.n_verts, s = data.n_segs;
    const std::uint32_t inner = std::max<std::uint32_t>(s, 2) - 1;

    // The inverse of seg_start_vert. A vertex that starts no segment, such as the end of a rod,
    // keeps 0xFFFFFFFF: starts {0, 1, 3} with 5 vertices give {0, 1, none, 2, none}.
    std::vector<std::uint32_t> owner(v, 0xFFFFFFFFu);
    for (std::uint32_t seg = 0; seg < s; ++seg)
        owner[data.seg_start_vert[seg]] = seg;

    const auto plan = plan_buffers(v, s);
    for (std::size_t i = 0; i < k_sim_buffer_count; ++i) {
        const PlannedBuffer& p = plan[i];
        const auto b = static_cast<SimBuffer>(i);
        std::string label(p.label);
        Result<BufferRef> made = Error(ErrorKind::internal, "unreachable");
        switch (b) {
            case SimBuffer::pos:
            case SimBuffer::last_pos:
                made = gpu::storage_buffer_init(device, label, std::span(data.pos));
                break;
            case SimBuffer::mass:
                made = gpu::storage_buffer_init(device, label, std::span(data.mass));
                break;
            case SimBuffer::vert_seg_adj:
                made = gpu::storage_buffer_init(device, label, std::span(data.vert_seg_adj));
                break;
            case SimBuffer::owner_vert_to_seg:
                made = gpu::storage_buffer_init(device, label, std::span(owner));
                break;
            case SimBuffer::per_vert_scalars:
                made = gpu::storage_buffer_init(device, label, std::span(data.per_vert_scalars));
                break;
            case SimBuffer::vert_q:
                made = gpu::storage_buffer_init(device, label, std::span(data.vert_q));
                break;
            case SimBuffer::vert_q_rests:
                made = gpu::storage_buffer_init(device, label, std::span(data.vert_q_rests));
                break;
            case SimBuffer::seg_packed:
                made = gpu::storage_buffer_init(device, label, std::span(data.seg_packed));
                break;
            // Buffers without starting data take their size from the plan, and their usage picks
            // the helper. The host-written flag follows copy_dst, which among the storage buffers
            // only dxPrev, numCols and collisions have.
            default:
                if (p.usage == k_ud)
                    made = gpu::uniform_buffer(device, label, p.size);
                else if (p.usage == k_mr)
                    made = gpu::staging_buffer(device, label, p.size);
                else
                    made = gpu::storage_buffer(device, label, p.size,
                                               p.usage == k_sdc ? gpu::HostWritten::yes : gpu::HostWritten::no);
        }
        TESK_TRY_ASSIGN(sim.buffers[i], std::move(made));
        if (b == SimBuffer::sim_params) {
            TESK_TRY_ASSIGN(sim.radix_digit_params,
                            create_radix_digit_params(device, queue, s, sim.radix_workgroups, sim.radix_hist_len));
        }
    }
    // Counts are in 32-bit words and cover each target buffer whole; contact data, for example,
    // has 48 bytes or 12 words a vertex. They depend only on the yarn's size, so they are written
    // once here and not in each step.
    const std::pair<SimBuffer, std::uint32_t> clears[] = {
        {SimBuffer::clear_flags_params, inner},
        {SimBuffer::clear_cols_params, v + 1},
        {SimBuffer::clear_hist_params, sim.radix_hist_len},
        {SimBuffer::clear_contact_params, 12 * v},
    };
    for (const auto& [buffer, count] : clears) {
        const std::uint32_t words[4] = {count, 0, 0, 0};
        TESK_TRY(queue.write_buffer(sim.buffer(buffer), 0, std::as_bytes(std::span(words))));
    }

    // Layouts: u uniform, w storage read-write, r storage read-only.
    constexpr auto u = BindingKind::uniform, w = BindingKind::storage, r = BindingKind::read_only_storage;
    const auto layout = [&](const char* label, std::initializer_list<BindingKind> kinds) {
        return gpu::bind_group_layout(device, label, std::span(kinds.begin(), kinds.size()));
    };
    // Shared by the step params, the LBVH params and the digit records, which is what lets
    // different passes put different records in their first group.
    TESK_TRY_ASSIGN(auto l_uniform, layout("uniform", {u}));
    TESK_TRY_ASSIGN(auto l_predict, layout("predictPos", {r, r, w}));
    TESK_TRY_ASSIGN(auto l_init, layout("initIterate", {w, w, w, w, w, r}));
    TESK_TRY_ASSIGN(auto l_cosserat, layout("cosserat", {w, r, r, r, r, r}));
    TESK_TRY_ASSIGN(auto l_cosserat_contact, layout("cosseratContact", {r}));
    TESK_TRY_ASSIGN(auto l_quaternion, layout("quaternion", {r, r, r, w, r}));
    TESK_TRY_ASSIGN(auto l_contact_in, layout("contactIn", {r, r, r, r, r, r}));
    TESK_TRY_ASSIGN(auto l_contact_out, layout("contactOut", {w}));
    TESK_TRY_ASSIGN(auto l_end, layout("endIterate", {w, w, r, r}));
    TESK_TRY_ASSIGN(auto l_aabbs, layout("buildAabbs", {r, r, w}));
    TESK_TRY_ASSIGN(auto l_morton, layout("mortonCodes", {r, w, w}));
    TESK_TRY_ASSIGN(auto l_clear, layout("clear", {w, u}));
    TESK_TRY_ASSIGN(auto l_count, layout("radixCount", {r, w}));
    TESK_TRY_ASSIGN(auto l_scan_block, layout("radixScanBlock", {w, w}));
    TESK_TRY_ASSIGN(auto l_scan_sums, layout("radixScanSums", {w}));
    TESK_TRY_ASSIGN(auto l_scan_add, layout("radixScanAdd", {w, r}));
    TESK_TRY_ASSIGN(auto l_scatter, layout("radixScatter", {r, r, w, w, r}));
    TESK_TRY_ASSIGN(auto l_build, layout("lbvhBuild", {r, w}));
    TESK_TRY_ASSIGN(auto l_refit, layout("lbvhRefit", {r, r, r, w, w}));
    TESK_TRY_ASSIGN(auto l_query_in, layout("lbvhQueryIn", {r, r, r, r, r, r}));
    TESK_TRY_ASSIGN(auto l_query_out, layout("lbvhQueryOut", {w, w}));
    TESK_TRY_ASSIGN(auto l_step_limits, layout("stepLimits", {r, r, r, w, r}));

    // Row i belongs to SimPipeline value i, and the modules below must follow the same order. A
    // layout's place in its row is its group index, so the group lists given to
    // StepRecorder::dispatch must match it. The clear pipeline is the one row without a leading
    // uniform group.
    const std::vector<gpu::BindGroupLayoutRef> pipeline_layouts[k_sim_pipeline_count] = {
        {l_uniform, l_predict},
        {l_uniform, l_init},
        {l_uniform, l_cosserat, l_cosserat_contact},
        {l_uniform, l_quaternion},
        {l_uniform, l_quaternion},
        {l_uniform, l_contact_in, l_contact_out},
        {l_uniform, l_end},
        {l_uniform, l_aabbs},
        {l_uniform, l_morton},
        {l_clear},
        {l_uniform, l_count},
        {l_uniform, l_scan_block},
        {l_uniform, l_scan_sums},
        {l_uniform, l_scan_add},
        {l_uniform, l_scatter},
        {l_uniform, l_build},
        {l_uniform, l_refit},
        {l_uniform, l_query_in, l_query_out},
        {l_uniform, l_step_limits},
    };
    const auto modules = simulation_modules();
    for (std::size_t i = 0; i < k_sim_pipeline_count; ++i) {
        const ModuleSpec& module = modules[i];
        TESK_TRY_ASSIGN(const std::string text, module_text(module, values));
        TESK_TRY_ASSIGN(sim.pipelines[i],
                        gpu::compute_pipeline(device, std::string(module.label), text, pipeline_layouts[i]));
    }

    const auto b = [&](SimBuffer buffer) { return sim.buffer(buffer); };
    using B = SimBuffer;
    // Row i is SimGroup value i, and buffer k of a row must suit binding k of its layout: in
    // endIterate, pos and vel fall on the writable bindings, dx and mass on the read-only ones.
    // The AB and BA scatter rows swap keys and ids with their scratch buffers, so sort passes can
    // alternate direction without copying.
    const struct {
        const char* label;
        const gpu::BindGroupLayoutRef* layout;
        std::vector<BufferRef> buffers;
    } groups[k_sim_group_count] = {
        {"params", &l_uniform, {b(B::sim_params)}},
        {"lbvhParams", &l_uniform, {b(B::lbvh_params)}},
        {"predictPos", &l_predict, {b(B::last_pos), b(B::dx), b(B::scratch_pos)}},
        {"initIterate", &l_init, {b(B::pos), b(B::vel), b(B::last_vel), b(B::dx), b(B::last_pos), b(B::mass)}},
        {"cosserat",
         &l_cosserat,
         {b(B::dx), b(B::dx_prev), b(B::last_pos), b(B::vel), b(B::per_vert_scalars), b(B::vert_q)}},
        {"cosseratContact", &l_cosserat_contact, {b(B::contact_data)}},
        {"quaternion",
         &l_quaternion,
         {b(B::dx), b(B::last_pos), b(B::per_vert_scalars), b(B::vert_q), b(B::vert_q_rests)}},
        {"contactIn",
         &l_contact_in,
         {b(B::last_pos), b(B::dx_prev), b(B::seg_packed), b(B::num_cols), b(B::collisions), b(B::owner_vert_to_seg)}},
        {"contactOut", &l_contact_out, {b(B::contact_data)}},
        {"endIterate", &l_end, {b(B::pos), b(B::vel), b(B::dx), b(B::mass)}},
        {"buildAabbs", &l_aabbs, {b(B::scratch_pos), b(B::seg_packed), b(B::aabb)}},
        {"mortonCodes", &l_morton, {b(B::aabb), b(B::morton_codes), b(B::seg_ids)}},
        {"clearFlags", &l_clear, {b(B::node_flags), b(B::clear_flags_params)}},
        {"clearCols", &l_clear, {b(B::num_cols), b(B::clear_cols_params)}},
        {"clearHist", &l_clear, {b(B::radix_hist), b(B::clear_hist_params)}},
        {"clearContact", &l_clear, {b(B::contact_data), b(B::clear_contact_params)}},
        {"radixCount", &l_count, {b(B::morton_codes), b(B::radix_hist)}},
        {"radixCountScratch", &l_count, {b(B::morton_scratch), b(B::radix_hist)}},
        {"radixScanBlock", &l_scan_block, {b(B::radix_hist), b(B::radix_block_sums)}},
        {"radixScanSums", &l_scan_sums, {b(B::radix_block_sums)}},
        {"radixScanAdd", &l_scan_add, {b(B::radix_hist), b(B::radix_block_sums)}},
        {"radixScatterAB",
         &l_scatter,
         {b(B::morton_codes), b(B::seg_ids), b(B::morton_scratch), b(B::ids_scratch), b(B::radix_hist)}},
        {"radixScatterBA",
         &l_scatter,
         {b(B::morton_scratch), b(B::ids_scratch), b(B::morton_codes), b(B::seg_ids), b(B::radix_hist)}},
        {"lbvhBuild", &l_build, {b(B::morton_codes), b(B::node_child)}},
        {"lbvhRefit",
         &l_refit,
         {b(B::aabb), b(B::seg_ids), b(B::node_child), b(B::node_bounds_flat), b(B::node_flags)}},
        {"lbvhQueryIn",
         &l_query_in,
         {b(B::aabb), b(B::seg_ids), b(B::seg_packed), b(B::scratch_pos), b(B::node_child), b(B::node_bounds_flat)}},
        {"lbvhQueryOut", &l_query_out, {b(B::num_cols), b(B::collisions)}},
        {"stepLimits",
         &l_step_limits,
         {b(B::seg_packed), b(B::num_cols), b(B::collisions), b(B::vel), b(B::vert_seg_adj)}},
    };
    for (std::size_t i = 0; i < k_sim_group_count; ++i) {
        TESK_TRY_ASSIGN(sim.groups[i], gpu::bind_group(device, groups[i].label, *groups[i].layout, groups[i].buffers));
        // The digit groups are created at this point of the order, right after clearContact, and
        // stored by digit because record_detection indexes them that way.
        if (static_cast<SimGroup>(i) == SimGroup::clear_contact) {
            for (const BufferRef& digit : sim.radix_digit_params) {
                TESK_TRY_ASSIGN(auto group, gpu::bind_group(device, "radixDigit", l_uniform, std::vector{digit}));
                sim.radix_digit_groups.push_back(std::move(group));
            }
        }
    }
    return {};
}

}  // namespace

SimResult<GpuYarnSim> create_simulation(gpu::OpenedDevice opened, const YarnSimInit& init) {
    const ShaderTemplateValues values = shader_template_values(opened.tier);
    auto prepared = validate_init(init);
    if (!prepared.ok())
        return prepared.take_error();
    YarnSimInitData& data = prepared.value();
    // A count equal to seg_mask is still accepted.
    if (data.n_segs > values.seg_mask) {
        return plain_error("The simulation was started with " + std::to_string(data.n_segs) +
                           " pieces of yarn; the limit is " + std::to_string(values.seg_mask) + ".");
    }
    const gpu::Limits& limits = opened.device->limits();
    if (!fits_device(data.n_verts, data.n_segs, limits)) {
        return plain_error("The simulation was started with " + std::to_string(data.n_verts) +
                           " yarn points; this graphics device takes " +
                           std::to_string(largest_fitting_vertices(limits)) + " at most.");
    }

    GpuYarnSim sim;
    sim.opened = std::move(opened);
    // The largest radius over all curves goes into the settings, but for friction only the value
    // of the first curve does.
    double max_radius = 0;
    for (float r : init.radii_per_curve)
        max_radius = std::max(max_radius, static_cast<double>(r));
    sim.settings = initial_settings(max_radius, static_cast<double>(init.friction_per_curve.at(0)), init.k_friction);
    // The settings must be filled in first, because exclusion_gap reads them.
    sim.counts = {data.n_verts, data.n_segs, data.n_angles, exclusion_gap(data.rest_lens, sim.settings)};
    sim.radix_workgroups = radix_workgroups(data.n_segs);
    sim.radix_hist_len = radix_hist_len(sim.radix_workgroups);

    if (auto built = build_objects(sim, data, values); !built.ok())
        return built.take_error();

    // The baseline for the first chunk: lbvh_params builds the first scene box from these
    // positions, and collect_chunk measures displacement against them.
    sim.positions = data.pos;
    sim.orientations.reserve(4 * static_cast<std::size_t>(data.n_segs));
    // A segment's orientation sits at its start vertex, 4 floats each, so a segment starting at
    // vertex 3 takes floats 12 to 15. This gives the host copy segment order before any step has
    // run.
    for (std::uint32_t start : data.seg_start_vert) {
        const auto* q = &data.vert_q[4 * static_cast<std::size_t>(start)];
        sim.orientations.insert(sim.orientations.end(), q, q + 4);
    }
    // Moved out only now, after exclusion_gap, build_objects and the loop above have read them.
    sim.rest_lens = std::move(data.rest_lens);
    sim.seg_start_vert = std::move(data.seg_start_vert);
    return sim;
}

// The opened device, the settings, the counts and the host positions and orientations stay in sim.
// No step may be recorded afterwards, because its buffers and pipelines are gone.
void simulation_destroy(GpuYarnSim& sim) {
    for (gpu::BufferRef& buffer : sim.buffers)
        buffer.reset();
    sim.radix_digit_params.clear();
    // Present only once the render output was configured. Its buffers go first, by name; resetting
    // the whole record below then drops its pipeline, bind groups and last vertex data.
    if (sim.render) {
        for (gpu::BufferRef* buffer :
             {&sim.render->vert_q0, &sim.render->base_frame_n, &sim.render->twist_angle, &sim.render->render_vert_data,
              &sim.render->staging_vert_data, &sim.render->render_vert_params}) {
            buffer->reset();
        }
    }
    sim.render.reset();
    sim.radix_digit_groups.clear();
    for (auto& group : sim.groups)
        group.reset();
    for (auto& pipeline : sim.pipelines)
        pipeline.reset();
}

}  // namespace tesk::sim
