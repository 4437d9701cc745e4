// Test-only: runs a small woven scene with contacts on the first Vulkan driver it finds
// (lavapipe under CTest) through the tracing device and writes the trace, with the scene's
// extent, as JSON for replay-trace.mjs.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "gpu/open_device.h"
#include "gpu/vulkan/vulkan_instance.h"
#include "sim/render_vert.h"
#include "sim/simulation.h"
#include "sim/step.h"
#include "tracing_device.h"

namespace tesk::gpu {
ShaderCatalogue engine_shader_catalogue();
}

namespace {

// Warp yarns along x, weft yarns along y passing over and under them.
tesk::sim::YarnSimInit woven_scene() {
    // Each yarn adds one entry to the per-curve lists, so these lists must grow together;
    // positions is one flat list with the curves end to end. A weft vertex sits 0.12 above or
    // below each warp vertex it crosses, less than the two radii of 0.08 added, so the yarns
    // overlap from the start.
    tesk::sim::YarnSimInit init;
    const auto add_yarn = [&](std::vector<float> points, float tension) {
        // The length counts points, not floats: nine points are 27 floats and give 9.
        init.curve_lengths.push_back(static_cast<std::uint32_t>(points.size() / 3));
        init.positions.insert(init.positions.end(), points.begin(), points.end());
        init.radii_per_curve.push_back(0.08f);
        init.kss_per_curve.push_back(50.0f);
        init.kbt_per_curve.push_back(0.01f);
        init.friction_per_curve.push_back(0.2f);
        init.tension_per_curve.push_back(tension);
        init.linear_density_per_curve.push_back(0.05f);
    };
    for (int i = 0; i < 4; ++i) {
        std::vector<float> warp;
        for (int j = 0; j < 9; ++j)
            warp.insert(warp.end(), {0.3f * static_cast<float>(j), 0.6f * static_cast<float>(i), 0.0f});
        add_yarn(warp, 0.02f);
    }
    for (int j = 0; j < 4; ++j) {
        std::vector<float> weft;
        for (int i = 0; i < 9; ++i) {
            weft.insert(weft.end(), {0.3f + 0.6f * static_cast<float>(j), 0.3f * static_cast<float>(i) - 0.3f,
                                     (i + j) % 2 == 0 ? 0.12f : -0.12f});
        }
        add_yarn(weft, 0.02f);
    }
    // The two ends of each warp yarn. The indices hold because the four warps of nine points are
    // added before the wefts: warp 1 covers vertices 9 to 17. Changing the point count or the
    // order moves them.
    init.pinned_indices = {0, 8, 9, 17, 18, 26, 27, 35};
    init.k_friction = 1;
    init.rest_curvature = tesk::sim::RestCurvature::baked;
    return init;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: write-trace OUTPUT.json\n";
        return 2;
    }
    tesk::gpu::vulkan::VulkanOptions options;
    options.catalogues = {tesk::gpu::engine_shader_catalogue()};
    auto instance = tesk::gpu::vulkan::make_vulkan_instance(std::move(options));
    auto opened = tesk::gpu::open_device_at_tier(*instance, tesk::sim::MemoryTier::default_tier);
    if (!opened.ok()) {
        std::cerr << "write-trace: " << opened.error().message() << "\n";
        return 1;
    }
    // The array is shared because the tracing device moves into the simulation, while main still
    // needs the events at the end.
    auto trace = std::make_shared<nlohmann::json>(nlohmann::json::array());
    tesk::gpu::OpenedDevice device = std::move(opened).value();
    // The wrap comes before the simulation is created, so that creation's own device calls pass
    // through it too.
    device.device = tesk::gpu::testing::make_tracing_device(std::move(device.device), trace);
    auto sim = tesk::sim::create_simulation(std::move(device), woven_scene());
    if (!sim.ok()) {
        std::cerr << "write-trace: " << sim.error().message() << "\n";
        return 1;
    }
    tesk::sim::GpuYarnSim& s = sim.value();
    // Matches the three chunks of 10 steps below.
    s.settings.total_steps = 30;
    s.settings.k_collision = 0.01;
    double contacts = 0;
    for (int chunk = 0; chunk < 3; ++chunk) {
        auto result = tesk::sim::simulation_step(s, 10);
        if (!result.ok()) {
            std::cerr << "write-trace: " << result.error().message() << "\n";
            return 1;
        }
        // Overwritten by each chunk, so the check below looks at the last chunk's count.
        contacts = result.value().n_contacts;
    }
    if (contacts == 0) {
        std::cerr << "write-trace: the scene found no contacts\n";
        return 1;
    }
    // The values are dropped; the readbacks run for the device calls they make.
    for (auto kind : {tesk::sim::ReadbackKind::positions, tesk::sim::ReadbackKind::orientations}) {
        if (!tesk::sim::simulation_readback(s, kind).ok())
            return 1;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    // The extent is the warp length, 8 gaps of 0.3. The events are copied out before the
    // simulation is destroyed, so teardown is not in the file.
    out << nlohmann::json{{"extent", 2.4}, {"events", *trace}}.dump() << "\n";
    tesk::sim::simulation_destroy(s);
    return out ? 0 : 1;
}
