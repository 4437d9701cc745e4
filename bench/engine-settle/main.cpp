// Prints the settle's figures on generated cloth nets of about 10k, 100k and 1M nodes (a
// quad grid with springs, struts and stacks; contacts on): creation time, the colour count
// and sweeps per frame, and settle frames per second on native Vulkan (lavapipe unless
// VK_ICD_FILENAMES is set), each the best of a few timed steps after a warm-up frame. Beside
// them the CPU kernel's frames per second on the same grid in its own input form, which is
// "n/a" until that kernel exists. Few frames at 1M keep the run bounded.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gpu/open_device.h"
#include "gpu/vulkan/vulkan_instance.h"
#include "relax/settle.h"
#include "relax_net_writer.h"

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

struct Size {
    std::uint32_t side;
    std::uint32_t frames;  // per timed step
    int steps;
};

void settle_figures(gpu::Device& device, const Size& size) {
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
    std::printf(
        "  %8zu nodes %4zu colours %2u sweeps %9.0f ms create %9.2f frames/s %9.2f ms/frame  CPU kernel n/a"
        "  ratio n/a  (%u contacts in the last frame)\n",
        net.node_count(), settle->colour_ranges.size(), settle->sweeps_per_frame, create_s * 1e3, fps, 1e3 / fps,
        last.contacts);
    if (size.side == 100)
        std::printf("  10k-node frame: %.2f ms against the 16 ms frame budget\n", 1e3 / fps);
    sim::settle_destroy(std::move(settle));
}

}  // namespace
}  // namespace tesk::bench

int main() {
    using namespace tesk;
    setenv("VK_ICD_FILENAMES", TESK_LAVAPIPE_ICD, 0);
    gpu::vulkan::VulkanOptions options;
    options.catalogues = {gpu::engine_shader_catalogue()};
    const auto instance = gpu::vulkan::make_vulkan_instance(std::move(options));
    auto opened = gpu::open_device_at_tier(*instance, sim::MemoryTier::default_tier);
    if (!opened.ok())
        bench::fail("no device: " + opened.error().message());
    std::printf("settle on %s\n", gpu::adapter_text(opened.value().information).c_str());
    for (const bench::Size& size : {bench::Size{100, 64, 3}, bench::Size{316, 8, 2}, bench::Size{1000, 2, 1}})
        bench::settle_figures(*opened.value().device, size);
    return 0;
}
