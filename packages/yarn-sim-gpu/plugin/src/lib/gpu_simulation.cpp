#include "lib/gpu_simulation.h"

#include "lib/apply_op.h"
#include "sim/render_vert.h"
#include "sim/step.h"

namespace tesk::yarn_sim {
namespace {

StepResult step_result(const sim::YarnSimStepResult& r) {
    StepResult result;
    result.steps_completed = r.steps_completed;
    result.total_steps = r.total_steps;
    result.n_verts = r.n_verts;
    result.n_segs = r.n_segs;
    result.converged = r.converged;
    result.lbvh_stack_drop_entries = r.lbvh_stack_drop_entries;
    result.lbvh_refit_incomplete_entries = r.lbvh_refit_incomplete_entries;
    result.energy = r.energy;
    result.max_displacement = r.max_displacement;
    result.n_contacts = r.n_contacts;
    result.collision_overflow_entries = r.collision_overflow_entries;
    return result;
}

class GpuSimulation final : public Simulation {
public:
    explicit GpuSimulation(sim::GpuYarnSim simulation) : m_sim(std::move(simulation)) {}

    std::uint32_t vertex_count() const override { return m_sim.counts.n_verts; }
    std::uint32_t segment_count() const override { return m_sim.counts.n_segs; }
    std::vector<float> rest_lengths() const override { return m_sim.rest_lens; }

    sim::SimResult<StepResult> step(std::uint32_t chunk) override {
        auto result = sim::simulation_step(m_sim, chunk);
        if (!result)
            return result.take_error();
        return step_result(result.value());
    }

    FrameLists frame_lists() const override {
        FrameLists lists{m_sim.positions, m_sim.orientations, std::nullopt};
        if (m_sim.render && m_sim.render->data)
            lists.render_vert_data = std::span<const float>(*m_sim.render->data);
        return lists;
    }

    sim::SimResult<std::vector<float>> readback_positions() override { return readback(sim::ReadbackKind::positions); }
    sim::SimResult<std::vector<float>> readback_orientations() override {
        return readback(sim::ReadbackKind::orientations);
    }

    sim::SimResult<void> apply(const SettingChange& change) override {
        if (change.kind == OpKind::configure_render_vert_data)
            return sim::configure_render_vert_data(m_sim, change.number, change.base_frame_normals,
                                                   change.twist_angles);
        return apply_setting(m_sim.settings, change);
    }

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

sim::YarnSimInit engine_init(YarnSimInit init) {
    sim::YarnSimInit out;
    out.rest_curvature = init.straight ? sim::RestCurvature::straight : sim::RestCurvature::baked;
    out.positions = std::move(init.positions);
    out.curve_lengths = std::move(init.curve_lengths);
    out.pinned_indices = std::move(init.pinned_indices);
    out.radii_per_curve = std::move(init.radii_per_curve);
    out.kss_per_curve = std::move(init.kss_per_curve);
    out.kbt_per_curve = std::move(init.kbt_per_curve);
    out.friction_per_curve = std::move(init.friction_per_curve);
    out.tension_per_curve = std::move(init.tension_per_curve);
    out.linear_density_per_curve = std::move(init.linear_density_per_curve);
    out.rest_scale = std::move(init.rest_scale);
    out.rest_scale_min = std::move(init.rest_scale_min);
    out.k_friction = init.k_friction;
    out.mass_inflation = init.mass_inflation;
    return out;
}

std::unique_ptr<Simulation> adapt_simulation(sim::GpuYarnSim simulation) {
    return std::make_unique<GpuSimulation>(std::move(simulation));
}

}  // namespace tesk::yarn_sim
