// Prints the settle's figures on generated cloth nets of about 10k, 100k and 1M nodes (a
// quad grid with springs, struts and stacks; contacts on): creation time, the colour count
// and sweeps per frame, and settle frames per second on native Vulkan (lavapipe unless
// VK_ICD_FILENAMES is set), each the best of a few timed steps after a warm-up frame, with
// the dispatch table of each pass's time and the driver's floor under one dispatch. Beside
// them the CPU kernel's frames per second on the same net in the same run, and the ratio.
// Few frames at 1M keep the run bounded.
// Arguments: the grid sides to run (100, 316 and 1000 when none); `--nets DIR` also writes
// each net as DIR/net-<side>.bin (the relax net format) and its figures as
// DIR/figures-<side>.json, so that compare.ts runs the page's settle on the same nets.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <span>
#include <utility>
#include <vector>
#include <string>

#include "gpu/open_device.h"
#include "gpu/vulkan/vulkan_instance.h"
#include "pass_cost.h"
#include "relax/settle.h"
#include "relax/settle_tables.h"
#include "relax_net_writer.h"
#include "settle/rk4_settle.h"

namespace tesk::bench {
namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "bench_engine_settle: %s\n", what.c_str());
    std::exit(1);
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A cloth stretched 5 % across and rippled a little, that never meets its tolerance, so
// every timed frame does the full work.
relax::RelaxNet bench_cloth(std::uint32_t side) {
    relax::RelaxNet net = relax::testing::cloth_net(side, side);
    for (relax::Point3& p : net.start) {
        p[0] *= 1.05f;
        p[2] = 0.02f * std::sin(p[0] * 0.7f) * std::cos(p[1] * 0.5f);
    }
    net.constants.k_contact = 1;
    net.constants.reference_thickness = 0.3f;
    net.constants.tolerance = 1e-30f;
    net.max_frames = 0xffffffffu;
    return net;
}

// The CPU kernel (the page's settle when it has no GPU) on the same net: springs, cloth
// quads and struts with their rests, the page's step length and substeps, the net's
// stiffnesses. It has no contacts, so it does less work a frame than the GPU settle.
// Best seconds of one step over `steps` steps, after one untimed step.
double cpu_kernel_seconds(const relax::RelaxNet& net, int steps) {
    std::vector<double> springs, rest_areas, rest_bends;
    std::vector<std::uint32_t> quads, struts;
    for (std::size_t i = 0; i < net.springs.size(); ++i)
        springs.insert(springs.end(), {double(net.springs[i][0]), double(net.springs[i][1]), net.spring_rests[i]});
    for (std::uint32_t q = 0; q < net.cloth_quads; ++q) {
        quads.insert(quads.end(), net.quads[q].begin(), net.quads[q].end());
        rest_areas.push_back(net.rest_areas[q]);
    }
    for (std::size_t t = 0; t < net.struts.size(); ++t) {
        struts.insert(struts.end(), net.struts[t].begin(), net.struts[t].end());
        rest_bends.push_back(net.rest_bends[t]);
    }
    const std::vector<std::uint8_t> fixed(net.node_count(), 0);
    engine::SettleInputs in;
    in.node_count = static_cast<std::uint32_t>(net.node_count());
    in.fixed = fixed;
    in.springs = springs;
    in.sub_quads = quads;
    in.sub_quad_rest_areas = rest_areas;
    in.wale_struts = struts;
    in.strut_rest_bends = rest_bends;
    const relax::RelaxConstants& c = net.constants;
    in.k_stretch = c.k_stretch;
    in.k_shear = c.k_shear;
    in.k_wale = c.k_wale;
    in.k_area = c.k_area;
    in.h_max = 0.02;
    in.substeps = 30;
    in.stitch_width = c.stitch_width;
    in.row_height = c.row_height;
    auto made = engine::Rk4Settle::create(in);
    if (!made.ok())
        fail("CPU kernel: " + made.error().message());
    engine::Rk4Settle solver = std::move(made).value();
    std::vector<double> positions;
    for (const relax::Point3& p : net.start)
        positions.insert(positions.end(), {p[0], p[1], p[2]});
    double best = 1e300;
    for (int i = 0; i <= steps; ++i) {
        const auto start = Clock::now();
        if (auto stepped = solver.step(positions); !stepped.ok())
            fail("CPU kernel step: " + stepped.error().message());
        if (i > 0)
            best = std::min(best, seconds_since(start));
    }
    return best;
}

struct Size {
    std::uint32_t side;
    std::uint32_t frames;  // per timed step
    int steps;
};

// The dispatch table: each pass of a frame recorded alone `repeats` times in one submission,
// its cost per dispatch, the lowest of three submissions. The grid's passes and the gather
// only make sense after the passes before them (a gather repeated alone would fill the pool),
// so each is timed with those and their own costs are taken off. Every figure is for the
// whole net (the sweeps: every colour of every sweep of a frame, with their copy and commit).
void pass_table(sim::SettleState& settle, std::uint32_t repeats) {
    gpu::Device& device = *settle.device;
    const auto groups = [](std::uint32_t items) {
        return (items + sim::k_relax_workgroup - 1) / sim::k_relax_workgroup;
    };
    const std::span<const gpu::BindGroupRef> whole(settle.bind_groups.data(), 1);
    using Record = RecordPass;
    const auto cost_of = [&](const Record& record) { return pass_cost(device, repeats, record); };
    const auto one = [&](const gpu::ComputePipelineRef& pipeline, std::uint32_t threads) {
        return [&, threads](gpu::CommandEncoder& encoder) { (void)encoder.dispatch(pipeline, whole, groups(threads)); };
    };
    const Record clear = one(settle.grid_clear, settle.grid_clear_threads);
    const Record fill = one(settle.grid_fill, settle.nodes);
    const Record place = one(settle.grid_place, settle.grid_buckets);
    const Record sort = one(settle.grid_sort, settle.nodes);
    const Record gather = one(settle.gather, settle.cloth);
    std::vector<std::pair<const char*, PassCost>> rows;
    rows.emplace_back("begin frame", cost_of(one(settle.begin_frame, settle.begin_frame_threads)));
    if (settle.contacts_on) {
        const PassCost cleared = cost_of(clear);
        rows.emplace_back("grid clear", cleared);
        const PassCost filled = cost_of([&](gpu::CommandEncoder& e) { clear(e), fill(e); }) - cleared;
        rows.emplace_back("grid fill", filled);
        const PassCost sorted =
            cost_of([&](gpu::CommandEncoder& e) { clear(e), fill(e), place(e), sort(e); }) - cleared - filled;
        rows.emplace_back("grid place + sort", sorted);
        rows.emplace_back("gather",
                          cost_of([&](gpu::CommandEncoder& e) { clear(e), fill(e), place(e), sort(e), gather(e); }) -
                              cleared - filled - sorted);
    }
    rows.emplace_back("sweeps", cost_of([&](gpu::CommandEncoder& e) { (void)sim::record_settle_sweeps(settle, e); }));
    rows.emplace_back("reduce + end", cost_of([&](gpu::CommandEncoder& e) {
                          (void)e.dispatch(settle.reduce, whole, groups(settle.nodes));
                          (void)e.dispatch(settle.end_frame, whole, 1);
                      }));
    double wall = 0, cpu = 0;
    for (const auto& row : rows) {
        wall += row.second.wall_ms;
        cpu += row.second.cpu_ms;
    }
    std::printf("    passes (wall ms, share; CPU ms, share):");
    for (const auto& [name, cost] : rows) {
        std::printf("  %s %.2f (%.0f %%; %.1f, %.0f %%)", name, cost.wall_ms, 100 * cost.wall_ms / wall, cost.cpu_ms,
                    100 * cost.cpu_ms / cpu);
    }
    std::printf("\n");
    // The driver's floor under every pass: a one-thread dispatch (the frame's end) with its
    // barrier, and what a frame's commands (as record_settle_frames records them) cost at it.
    const PassCost floor = cost_of(one(settle.end_frame, 1));
    const std::uint32_t sweeps = settle.sweeps_per_frame * static_cast<std::uint32_t>(settle.colour_ranges.size());
    // Begin, reduce, end and the sweeps' copy; the grid's five passes; a commit after an odd count.
    const std::uint32_t commands = 4 + sweeps + (settle.contacts_on ? 5 : 0) + sweeps % 2;
    std::printf("    dispatch floor %.3f ms wall, %.3f ms CPU; %u commands a frame: %.2f ms at the floor (%.0f %%)\n",
                floor.wall_ms, floor.cpu_ms, commands, commands * floor.wall_ms, 100 * commands * floor.wall_ms / wall);
}

void write_file(const std::string& path, const void* bytes, std::size_t size) {
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    if (!out)
        fail("could not write " + path);
}

// The net and this run's figures for it, for the page side of the comparison.
void write_for_page(const std::string& folder, const Size& size, const relax::RelaxNet& net, double native_fps,
                    double cpu_fps, const std::string& adapter) {
    const std::vector<std::uint8_t> blob = relax::testing::write_relax_net(net);
    std::string name = adapter;  // kept a plain JSON string
    std::replace_if(
        name.begin(), name.end(), [](char c) { return c == '"' || c == '\\' || c < ' '; }, ' ');
    const std::string stem = folder + "/";
    write_file(stem + "net-" + std::to_string(size.side) + ".bin", blob.data(), blob.size());
    char json[512];
    const int length = std::snprintf(json, sizeof json,
                                     "{\"nodes\": %zu, \"nativeFps\": %.6g, \"cpuFps\": %.6g, \"adapter\": \"%s\"}\n",
                                     net.node_count(), native_fps, cpu_fps, name.c_str());
    write_file(stem + "figures-" + std::to_string(size.side) + ".json", json, static_cast<std::size_t>(length));
}

void settle_figures(gpu::Device& device, const Size& size, const std::string& nets, const std::string& adapter) {
    const relax::RelaxNet net = bench_cloth(size.side);
    const auto created_at = Clock::now();
    auto created = sim::create_settle(device, sim::MemoryTier::default_tier, net);
    if (!created.ok())
        fail("create: " + created.error().message());
    auto settle = std::move(created).value();
    const double create_s = seconds_since(created_at);

    const auto step = [&](std::uint32_t frames) {
        auto result = sim::settle_step(*settle, frames);
        if (!result.ok())
            fail("step: " + result.error().message());
        return result.value();
    };
    step(1);
    double best = 1e300;
    sim::RelaxResult last;
    for (int i = 0; i < size.steps; ++i) {
        const auto start = Clock::now();
        last = step(size.frames);
        best = std::min(best, seconds_since(start));
    }
    if (last.done)
        fail("the settle stopped while it was timed");
    const double fps = size.frames / best;
    const double cpu_fps = 1 / cpu_kernel_seconds(net, size.steps);
    std::printf(
        "  %8zu nodes %4zu colours %2u sweeps %9.0f ms create %9.2f frames/s %9.2f ms/frame  CPU kernel %9.2f"
        " frames/s  native / CPU %6.2fx  (%u contacts in the last frame)\n",
        net.node_count(), settle->colour_ranges.size(), settle->sweeps_per_frame, create_s * 1e3, fps, 1e3 / fps,
        cpu_fps, fps / cpu_fps, last.contacts);
    if (size.side == 100)
        std::printf("  10k-node frame: %.2f ms against the 16 ms frame budget\n", 1e3 / fps);
    pass_table(*settle, size.frames);
    sim::settle_destroy(std::move(settle));
    if (!nets.empty())
        write_for_page(nets, size, net, fps, cpu_fps, adapter);
}

}  // namespace
}  // namespace tesk::bench

int main(int argc, char** argv) {
    using namespace tesk;
    setenv("VK_ICD_FILENAMES", TESK_LAVAPIPE_ICD, 0);
    gpu::vulkan::VulkanOptions options;
    options.catalogues = {gpu::engine_shader_catalogue()};
    const auto instance = gpu::vulkan::make_vulkan_instance(std::move(options));
    auto opened = gpu::open_device_at_tier(*instance, sim::MemoryTier::default_tier);
    if (!opened.ok())
        bench::fail("no device: " + opened.error().message());
    const std::string adapter = gpu::adapter_text(opened.value().information);
    std::printf("settle on %s\n", adapter.c_str());
    std::string nets;
    std::vector<int> sides;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--nets" && i + 1 < argc)
            nets = argv[++i];
        else
            sides.push_back(std::atoi(argv[i]));
    }
    for (const bench::Size& size : {bench::Size{100, 64, 3}, bench::Size{316, 8, 2}, bench::Size{1000, 2, 1}}) {
        if (sides.empty() || std::find(sides.begin(), sides.end(), static_cast<int>(size.side)) != sides.end())
            bench::settle_figures(*opened.value().device, size, nets, adapter);
    }
    return 0;
}
