/*
 * Adapts one engine simulation, owned by value, to the plug-in's Simulation interface. Calls pass
 * straight to the engine's free functions on that object, which also holds the lists that
 * frame_lists hands out after a step.
 */
#include "lib/gpu_simulation.h"

#include "lib/apply_op.h"
#include "sim/render_vert.h"
#include "sim/step.h"

namespace tesk::yarn_sim {
namespace {

class GpuSimulation final : public Simulation {
public:
    explicit GpuSimulation(sim::GpuYarnSim simulation) : m_sim(std::move(simulation)) {}

    std::uint32_t vertex_count() const override { return m_sim.counts.n_verts; }
    std::uint32_t segment_count() const override { return m_sim.counts.n_segs; }
    std::vector<float> rest_lengths() const override { return m_sim.rest_lens; }

    sim::SimResult<sim::YarnSimStepResult> step(std::uint32_t chunk) override {
        auto result = sim::simulation_step(m_sim, chunk);
        if (!result)
            return result.take_error();
        return result.value();
    }

    FrameLists frame_lists() const override {
        FrameLists lists{m_sim.positions, m_sim.orientations, std::nullopt};
        // The render list stays nullopt unless both the set-up and its data exist. When present it
        // is a view into m_sim, not a copy, so it must be used before that storage changes or
        // goes.
        if (m_sim.render && m_sim.render->data)
            lists.render_vert_data = std::span<const float>(*m_sim.render->data);
        return lists;
    }

    sim::SimResult<std::vector<float>> readback_positions() override { return readback(sim::ReadbackKind::positions); }
    sim::SimResult<std::vector<float>> readback_orientations() override {
        return readback(sim::ReadbackKind::orientations);
    }

    sim::SimResult<void> apply(const SettingChange& change) override {
        // This op needs the whole simulation and its two arrays, and apply_setting would answer it
        // with an internal fault, so it branches off first.
        if (change.kind == OpKind::configure_render_vert_data)
            return sim::configure_render_vert_data(m_sim, change.number, change.base_frame_normals,
                                                   change.twist_angles);
        return apply_setting(m_sim.settings, change);
    }

    // The engine's release happens through this explicit call; the class declares no destructor
    // that makes it.
    void destroy() override { sim::simulation_destroy(m_sim); }

private:
    sim::SimResult<std::vector<float>> readback(sim::ReadbackKind kind) {
        auto values = sim::simulation_readback(m_sim, kind);
        if (!values)
            return values.take_error();
        return std::move(values).value();
    }

    sim::GpuYarnSim m_sim;
};

}  // namespace

std::unique_ptr<Simulation> adapt_simulation(sim::GpuYarnSim simulation) {
    return std::make_unique<GpuSimulation>(std::move(simulation));
}

}  // namespace tesk::yarn_sim
