// Test-only: steps a contact-free yarn scene with the native GPU engine (the Node test that
// runs it picks lavapipe) and writes the scene, its extent and the stepped positions as
// JSON, which the CPU yarn simulation's Node test replays and compares.
#include <cmath>
#include <fstream>
#include <iostream>

#include <nlohmann/json.hpp>

#include "gpu/open_device.h"
#include "gpu/vulkan/vulkan_instance.h"
#include "sim/render_vert.h"
#include "sim/simulation.h"
#include "sim/step.h"

namespace tesk::gpu {
ShaderCatalogue engine_shader_catalogue();
}

namespace {

constexpr std::uint32_t k_steps = 40;

// One yarn along a wave in x with a rise in z, drawn 10% longer than its rest length and
// pinned at its first point, so every step moves it.
tesk::sim::YarnSimInit wave_scene() {
    tesk::sim::YarnSimInit init;
    constexpr int points = 14;
    for (int i = 0; i < points; ++i) {
        const float x = 0.25f * static_cast<float>(i);
        init.positions.insert(init.positions.end(), {x, 0.3f * std::sin(1.3f * x), 0.05f * x * x});
    }
    init.curve_lengths = {points};
    init.radii_per_curve = {0.08f};
    init.kss_per_curve = {50.0f};
    init.kbt_per_curve = {0.01f};
    init.friction_per_curve = {0.2f};
    init.tension_per_curve = {0.1f};
    init.linear_density_per_curve = {0.05f};
    init.pinned_indices = {0};
    init.k_friction = 1;
    init.mass_inflation = 1;
    init.rest_curvature = tesk::sim::RestCurvature::straight;
    return init;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: native-yarn-scene OUTPUT.json\n";
        return 2;
    }
    tesk::gpu::vulkan::VulkanOptions options;
    options.catalogues = {tesk::gpu::engine_shader_catalogue()};
    auto instance = tesk::gpu::vulkan::make_vulkan_instance(std::move(options));
    auto opened = tesk::gpu::open_device_at_tier(*instance, tesk::sim::MemoryTier::default_tier);
    if (!opened.ok()) {
        std::cerr << "native-yarn-scene: " << opened.error().message() << "\n";
        return 1;
    }
    const tesk::sim::YarnSimInit init = wave_scene();
    auto sim = tesk::sim::create_simulation(std::move(opened).value(), init);
    if (!sim.ok()) {
        std::cerr << "native-yarn-scene: " << sim.error().message() << "\n";
        return 1;
    }
    tesk::sim::GpuYarnSim& s = sim.value();
    s.settings.total_steps = k_steps;
    s.settings.collisions_enabled = false;
    auto stepped = tesk::sim::simulation_step(s, k_steps);
    auto positions = tesk::sim::simulation_readback(s, tesk::sim::ReadbackKind::positions);
    if (!stepped.ok() || !positions.ok()) {
        std::cerr << "native-yarn-scene: stepping or reading back failed\n";
        return 1;
    }
    std::vector<float> xyz;
    for (std::size_t v = 0; v < positions.value().size(); v += 4)
        xyz.insert(xyz.end(), positions.value().begin() + static_cast<std::ptrdiff_t>(v),
                   positions.value().begin() + static_cast<std::ptrdiff_t>(v + 3));
    const nlohmann::json scene{{"positions", init.positions},
                               {"curveLengths", init.curve_lengths},
                               {"radiiPerCurve", init.radii_per_curve},
                               {"kssPerCurve", init.kss_per_curve},
                               {"kbtPerCurve", init.kbt_per_curve},
                               {"kFriction", init.k_friction},
                               {"frictionPerCurve", init.friction_per_curve},
                               {"pinnedIndices", init.pinned_indices},
                               {"tensionPerCurve", init.tension_per_curve},
                               {"linearDensityPerCurve", init.linear_density_per_curve},
                               {"massInflation", init.mass_inflation}};
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << nlohmann::json{{"scene", scene}, {"steps", k_steps}, {"extent", 3.25}, {"stepped", xyz}}.dump() << "\n";
    tesk::sim::simulation_destroy(s);
    return out ? 0 : 1;
}
