// Prints the yarn simulation's figures on the Vulkan driver VK_ICD_FILENAMES names (the
// loader's choice otherwise), for woven lattices of about 5k, 20k and 100k vertices:
//   - creation (validation, buffers, 19 pipelines) in ms;
//   - steps/s and ms/step with collisions off, and with contact detection on every step;
//   - the estimated bytes a step without contacts moves (per binding and vertex, from the
//     step's pass table) over its time, next to a host memcpy figure of this run;
//   - the pass table of a step without contacts: each pass recorded alone many times in one
//     submission, its ms per dispatch and its share of a step (iteration passes counted once
//     per iteration).
// With --trace FILE it runs the smallest lattice through the tracing device instead (a warm-up
// step, a chunk without contacts, a warm-up step, a chunk detecting every step), prints the
// two chunks' ms per step and writes the trace, for the page's WebGPU to replay and time.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "gpu/open_device.h"
#include "gpu/vulkan/vulkan_instance.h"
#include "pass_cost.h"
#include "sim/simulation.h"
#include "sim/step.h"
#include "tracing_device.h"

namespace tesk::gpu {
ShaderCatalogue engine_shader_catalogue();
}

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "bench_engine_sim: %s\n", what.c_str());
    std::exit(1);
}

// yarns warp yarns along x and as many weft yarns along y, points each, over and under.
tesk::sim::YarnSimInit woven_lattice(int yarns, int points) {
    tesk::sim::YarnSimInit init;
    const float spacing = 0.1f, gap = 0.5f;
    const auto add = [&](std::vector<float> positions) {
        init.curve_lengths.push_back(static_cast<std::uint32_t>(positions.size() / 3));
        init.positions.insert(init.positions.end(), positions.begin(), positions.end());
        init.radii_per_curve.push_back(0.08f);
        init.kss_per_curve.push_back(50.0f);
        init.kbt_per_curve.push_back(0.01f);
        init.friction_per_curve.push_back(0.2f);
        init.tension_per_curve.push_back(0.02f);
        init.linear_density_per_curve.push_back(0.05f);
    };
    for (int k = 0; k < yarns; ++k) {
        std::vector<float> warp, weft;
        for (int j = 0; j < points; ++j) {
            const float along = spacing * static_cast<float>(j);
            const float across = gap * static_cast<float>(k);
            // Warp k and weft m cross at (m gap + gap / 2, k gap), 0.18 apart: over at one
            // crossing, under at the next.
            const float sign = k % 2 == 0 ? 1.0f : -1.0f;
            const float phase = 3.14159265f * along / gap;
            warp.insert(warp.end(), {along, across, sign * 0.09f * std::sin(phase)});
            weft.insert(weft.end(), {across + gap / 2, along, -sign * 0.09f * std::cos(phase)});
        }
        add(warp);
        add(weft);
    }
    init.k_friction = 1;
    return init;
}

// Bytes a step without contacts moves per vertex, by pass: initIterate reads pos, vel,
// lastVel and mass and writes vel, lastVel, dx and lastPos (128); per iteration the copy of dx
// (32), cosseratItr (dxPrev, lastPos, vel, the vertex scalars, vertQ, contactData, dx: 144;
// the neighbours' records share its cache lines) and the two orientation passes, each over
// half the vertices (dx, lastPos, scalars, vertQ read and written, the rest: 96 together);
// endIterate (pos read and written, dx, mass, vel: 80). The lists and contact terms are
// cleared once when collisions go off, not every step.
double step_bytes_per_vertex(std::uint32_t iterations) { return 128 + 80 + iterations * (32.0 + 144 + 96); }

double memcpy_gb_per_s() {
    const std::size_t bytes = 256u << 20;
    std::vector<char> a(bytes, 1), b(bytes, 2);
    double best = 1e300;
    for (int run = 0; run < 3; ++run) {
        const auto start = Clock::now();
        std::memcpy(b.data(), a.data(), bytes);
        best = std::min(best, seconds_since(start));
    }
    if (b[bytes / 2] != 1)
        fail("memcpy");
    return 2.0 * static_cast<double>(bytes) / best / 1e9;  // read + write
}

// The pass table of a step without contacts, and the driver's ceiling beside memcpy: what the
// clear kernel (one 4-byte store an invocation, nothing else) writes per second. Run last:
// the repeated passes leave the state meaningless.
void pass_table(tesk::sim::GpuYarnSim& sim, std::uint32_t repeats, double host_gb_s) {
    using tesk::sim::SimGroup;
    using tesk::sim::SimPipeline;
    tesk::gpu::Device& device = sim.device();
    const std::uint32_t v = sim.counts.n_verts;
    const std::uint32_t iterations = sim.settings.num_iterations;
    const auto groups_of_256 = [](std::uint64_t items) { return static_cast<std::uint32_t>((items + 255) / 256); };
    using Record = tesk::bench::RecordPass;
    const auto ms_per = [&](const Record& record) { return tesk::bench::pass_cost(device, repeats, record); };
    const auto pass = [&](SimPipeline pipeline, std::initializer_list<SimGroup> groups, std::uint32_t count) {
        std::vector<tesk::gpu::BindGroupRef> refs;
        for (const SimGroup group : groups)
            refs.push_back(sim.group(group));
        return [&sim, pipeline, refs, count](tesk::gpu::CommandEncoder& encoder) {
            (void)encoder.dispatch(sim.pipeline(pipeline), refs, count);
        };
    };
    const std::uint32_t vg = groups_of_256(v);
    struct Row {
        const char* name;
        tesk::bench::PassCost cost;
        std::uint32_t per_step;
    };
    std::vector<Row> rows = {
        {"init iterate", ms_per(pass(SimPipeline::init_iterate, {SimGroup::params, SimGroup::init_iterate}, vg)), 1},
        // The two clears run once when collisions go off, not in every step.
        {"clear cols", ms_per(pass(SimPipeline::clear_buffer, {SimGroup::clear_cols}, groups_of_256(v + 1ull))), 0},
        {"clear contact", ms_per(pass(SimPipeline::clear_buffer, {SimGroup::clear_contact}, groups_of_256(12ull * v))),
         0},
        {"copy dx", ms_per([&](tesk::gpu::CommandEncoder& encoder) {
             (void)encoder.copy_buffer_to_buffer(sim.buffer(tesk::sim::SimBuffer::dx), 0,
                                                 sim.buffer(tesk::sim::SimBuffer::dx_prev), 0, 16ull * v);
         }),
         iterations},
        {"cosserat",
         ms_per(
             pass(SimPipeline::cosserat_itr, {SimGroup::params, SimGroup::cosserat, SimGroup::cosserat_contact}, vg)),
         iterations},
        {"quaternion even",
         ms_per(pass(SimPipeline::quaternion_p0, {SimGroup::params, SimGroup::quaternion},
                     tesk::sim::orientation_pass_groups(v))),
         iterations},
        {"quaternion odd",
         ms_per(pass(SimPipeline::quaternion_p1, {SimGroup::params, SimGroup::quaternion},
                     tesk::sim::orientation_pass_groups(v))),
         iterations},
        {"end iterate", ms_per(pass(SimPipeline::end_iterate, {SimGroup::params, SimGroup::end_iterate}, vg)), 1},
    };
    double wall = 0, cpu = 0;
    for (const Row& row : rows) {
        wall += row.cost.wall_ms * row.per_step;
        cpu += row.cost.cpu_ms * row.per_step;
    }
    std::printf("  passes of a step without contacts (wall ms per dispatch x per step, share; CPU ms, share):");
    for (const Row& row : rows) {
        std::printf("  %s %.3f x%u (%.0f %%; %.3f, %.0f %%)", row.name, row.cost.wall_ms, row.per_step,
                    100 * row.cost.wall_ms * row.per_step / wall, row.cost.cpu_ms,
                    100 * row.cost.cpu_ms * row.per_step / cpu);
    }
    std::printf("  = %.2f ms wall, %.2f ms CPU\n", wall, cpu);
    const double clear_gb_s = 48.0 * v / (rows[2].cost.wall_ms * 1e-3) / 1e9;
    std::printf("  driver ceiling: the clear kernel writes %.2f GB/s (%.0f%% of memcpy)\n", clear_gb_s,
                100 * clear_gb_s / host_gb_s);
}

}  // namespace

// Runs chunk steps and answers the seconds they took.
double timed_chunk(tesk::sim::GpuYarnSim& sim, std::uint32_t steps) {
    sim.settings.total_steps = sim.steps_completed + steps;
    const auto start = Clock::now();
    if (!tesk::sim::simulation_step(sim, steps).ok())
        fail("a chunk failed");
    return seconds_since(start);
}

// The traced chunks: a warm-up step, 10 steps without contacts, a warm-up step, 10 steps
// detecting every step; answers the two chunks' seconds per step.
std::pair<double, double> traced_chunks(tesk::sim::GpuYarnSim& sim) {
    const std::uint32_t steps = 10;
    sim.settings.detection_period = 0;
    sim.settings.collisions_enabled = false;
    timed_chunk(sim, 1);
    const double off = timed_chunk(sim, steps) / steps;
    sim.settings.collisions_enabled = true;
    timed_chunk(sim, 1);
    const double on = timed_chunk(sim, steps) / steps;
    return {off, on};
}

// Times the chunks natively, then runs them again through the tracing device (whose
// bookkeeping would distort the native times) and writes the trace.
int trace_smallest(const char* path) {
    tesk::gpu::vulkan::VulkanOptions options;
    options.catalogues = {tesk::gpu::engine_shader_catalogue()};
    auto instance = tesk::gpu::vulkan::make_vulkan_instance(std::move(options));
    const auto open = [&] {
        auto opened = tesk::gpu::open_device_at_tier(*instance, tesk::sim::MemoryTier::default_tier);
        if (!opened.ok())
            fail(opened.error().message());
        return std::move(opened).value();
    };
    const auto create = [&](tesk::gpu::OpenedDevice device) {
        auto created = tesk::sim::create_simulation(std::move(device), woven_lattice(25, 100));
        if (!created.ok())
            fail(created.error().message());
        return std::move(created).value();
    };
    tesk::gpu::OpenedDevice plain = open();
    const std::string adapter = tesk::gpu::adapter_text(plain.information);
    tesk::sim::GpuYarnSim timed = create(std::move(plain));
    const auto [off, on] = traced_chunks(timed);
    std::printf("%s, %u vertices, the traced chunks: %.2f ms/step collisions off, %.2f ms/step detecting every step\n",
                adapter.c_str(), timed.counts.n_verts, off * 1e3, on * 1e3);
    tesk::sim::simulation_destroy(timed);

    auto trace = std::make_shared<nlohmann::json>(nlohmann::json::array());
    tesk::gpu::OpenedDevice device = open();
    device.device = tesk::gpu::testing::make_tracing_device(std::move(device.device), trace);
    tesk::sim::GpuYarnSim traced = create(std::move(device));
    traced_chunks(traced);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << nlohmann::json{{"extent", 50.0}, {"events", *trace}}.dump() << "\n";
    tesk::sim::simulation_destroy(traced);
    return out ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--trace")
        return trace_smallest(argv[2]);
    // Optional arguments: the vertex counts to run (5000, 20000, 100000) and --off, which leaves
    // out the detecting steps (for profiling the step without contacts).
    bool detecting = true;
    std::vector<long> wanted;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--off")
            detecting = false;
        else
            wanted.push_back(std::atol(argv[i]));
    }
    const double host_gb_s = memcpy_gb_per_s();
    std::printf("host memcpy: %.2f GB/s (read + write)\n", host_gb_s);
    struct Size {
        int yarns, points, steps;
    };
    for (const Size size : {Size{25, 100, 20}, Size{50, 200, 10}, Size{100, 500, 8}}) {
        const long vertices = 2L * size.yarns * size.points;
        if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), vertices) == wanted.end())
            continue;
        tesk::gpu::vulkan::VulkanOptions options;
        options.catalogues = {tesk::gpu::engine_shader_catalogue()};
        auto instance = tesk::gpu::vulkan::make_vulkan_instance(std::move(options));
        auto opened = tesk::gpu::open_device_at_tier(*instance, tesk::sim::MemoryTier::default_tier);
        if (!opened.ok())
            fail(opened.error().message());
        const std::string adapter = tesk::gpu::adapter_text(opened.value().information);
        const auto init = woven_lattice(size.yarns, size.points);
        const auto create_start = Clock::now();
        auto created = tesk::sim::create_simulation(std::move(opened).value(), init);
        if (!created.ok())
            fail(created.error().message());
        const double create_ms = seconds_since(create_start) * 1e3;
        tesk::sim::GpuYarnSim& sim = created.value();
        const std::uint32_t v = sim.counts.n_verts;

        const auto run = [&](bool collisions) {
            sim.settings.collisions_enabled = collisions;
            sim.settings.detection_period = 0;
            sim.settings.total_steps = sim.steps_completed + 1;  // warm-up
            if (!tesk::sim::simulation_step(sim, 1).ok())
                fail("warm-up step");
            sim.settings.total_steps = sim.steps_completed + static_cast<std::uint32_t>(size.steps);
            const auto start = Clock::now();
            auto result = tesk::sim::simulation_step(sim, static_cast<std::uint32_t>(size.steps));
            if (!result.ok())
                fail(result.error().message());
            return std::pair{seconds_since(start) / size.steps, result.value().n_contacts};
        };
        const auto [off_s, off_contacts] = run(false);
        const auto [on_s, contacts] = detecting ? run(true) : std::pair{0.0, 0.0};
        const double gb_s = step_bytes_per_vertex(sim.settings.num_iterations) * v / off_s / 1e9;
        std::printf("%s, %u vertices, %u segments: creation %.0f ms\n", adapter.c_str(), v, sim.counts.n_segs,
                    create_ms);
        std::printf(
            "  collisions off: %.1f steps/s, %.2f ms/step (frame budget 16 ms), ~%.2f GB/s moved (%.0f%% of "
            "memcpy; goal at least 33%%)\n",
            1 / off_s, off_s * 1e3, gb_s, 100 * gb_s / host_gb_s);
        if (detecting)
            std::printf("  detection every step: %.1f steps/s, %.2f ms/step (frame budget 16 ms), %.0f contacts\n",
                        1 / on_s, on_s * 1e3, contacts);
        (void)off_contacts;
        pass_table(sim, 20, host_gb_s);
        tesk::sim::simulation_destroy(sim);
    }
    return 0;
}
