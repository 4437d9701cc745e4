/*
 * Implements the engine interface without a GPU, so that the code above it can be tested with
 * predictable numbers. Opening a simulation derives its counts from the init and refuses what
 * cannot be built; the simulation then moves its vertices by the number of steps run. Settings
 * decide how far a step may go, whether it fails and whether it fills render data, and the frame
 * lists are views of the simulation's own arrays.
 */
#include "fake_engine.h"

#include <numeric>

#include "tesk/number_text.h"

namespace tesk::yarn_sim::testing {
namespace {

class FakeSimulation final : public Simulation {
public:
    // Widens positions from 3 to 4 floats per vertex, leaving the fourth 0, and starts each
    // segment at the identity quaternion (0, 0, 0, 1). It reads 3 * verts floats unchecked, so the
    // caller must have matched the sizes first.
    FakeSimulation(std::uint32_t verts, std::uint32_t segs, std::vector<float> positions,
                   std::optional<std::shared_future<void>> gate, std::function<void()> entered)
        : m_verts(verts),
          m_segs(segs),
          m_positions(verts * 4, 0.0f),
          m_orientations(segs * 4, 0.0f),
          m_gate(std::move(gate)),
          m_entered(std::move(entered)) {
        for (std::uint32_t v = 0; v < verts; ++v)
            for (int axis = 0; axis < 3; ++axis)
                m_positions[4 * v + axis] = positions[3 * v + axis];
        for (std::uint32_t s = 0; s < segs; ++s)
            m_orientations[4 * s + 3] = 1.0f;
    }

    std::uint32_t vertex_count() const override { return m_verts; }
    std::uint32_t segment_count() const override { return m_segs; }
    // Gives 1, 2, 3 and so on, so each segment has a different length and a mix-up of order would
    // show.
    std::vector<float> rest_lengths() const override {
        std::vector<float> lengths(m_segs);
        std::iota(lengths.begin(), lengths.end(), 1.0f);
        return lengths;
    }

    sim::SimResult<sim::YarnSimStepResult> step(std::uint32_t chunk) override {
        if (m_entered)
            m_entered();
        // Waiting comes after the entered callback, so a test can learn that a step has begun
        // while the gate still holds it.
        if (m_gate)
            m_gate->wait();
        if (m_collisions && m_detection_scaler <= 1.0)
            return Error(ErrorKind::internal,
                         "detectionScaler must exceed 1 with contacts on (no margin for the step cap), got " +
                             plain_decimal(m_detection_scaler));
        const std::uint32_t before = m_steps;
        // The sum is taken in 64 bits so it cannot wrap, and the inner max keeps the count from
        // falling when the total is set below the steps already run: at 5 steps, a total of 3 and
        // a chunk of 4 give min(9, 5) = 5, so nothing moves.
        m_steps = std::min<std::uint64_t>(std::uint64_t{m_steps} + chunk, std::max(m_total, m_steps));
        const double moved = m_steps - before;
        for (std::uint32_t v = 0; v < m_verts; ++v)
            m_positions[4 * v] += static_cast<float>(moved);
        // Filled only by a step that follows the configuring op, so frames before that carry no
        // render data.
        if (m_render_configured)
            m_render.assign(m_verts * 10, 0.5f);
        sim::YarnSimStepResult result;
        result.steps_completed = m_steps;
        result.total_steps = m_total;
        result.n_verts = m_verts;
        result.n_segs = m_segs;
        result.max_displacement = moved;
        // A chunk that could not advance counts as converged, but not before the first step has
        // run.
        result.converged = moved < 1e-6 && m_steps != 0;
        return result;
    }

    // The spans point into this object's vectors, so they must not outlive it, and a later step
    // changes the values they show.
    FrameLists frame_lists() const override {
        FrameLists lists{m_positions, m_orientations, std::nullopt};
        if (!m_render.empty())
            lists.render_vert_data = std::span<const float>(m_render);
        return lists;
    }

    sim::SimResult<std::vector<float>> readback_positions() override { return m_positions; }
    sim::SimResult<std::vector<float>> readback_orientations() override { return m_orientations; }

    sim::SimResult<void> apply(const SettingChange& change) override {
        switch (change.kind) {
            case OpKind::set_total_steps:
                m_total = static_cast<std::uint32_t>(change.number);
                break;
            case OpKind::set_drag:
                m_drag = change.number;
                break;
            case OpKind::set_detection_scaler:
                m_detection_scaler = change.number;
                break;
            case OpKind::set_collisions_enabled:
                m_collisions = change.flag;
                break;
            case OpKind::set_collision_radius_scale:
                // Written as a negated range so that NaN is refused too. The accepted scale is not
                // stored, as nothing here uses it.
                if (!(change.number > 0 && change.number <= 1))
                    return sim::plain_error("The contact thickness scale is " + plain_decimal(change.number) +
                                            "; it must be above 0 and at most 1.");
                break;
            case OpKind::configure_render_vert_data:
                // The flag is set only after both size checks pass, so a refused call can be
                // followed by a corrected one.
                if (m_render_configured)
                    return sim::plain_error("The simulation's link to the renderer was set up twice.");
                if (change.base_frame_normals.size() != 3 * m_verts)
                    return sim::plain_error("There are " + std::to_string(change.base_frame_normals.size() / 3) +
                                            " frame directions where " + std::to_string(m_verts) + " are needed.");
                if (change.twist_angles.size() != m_verts)
                    return sim::plain_error("There are " + std::to_string(change.twist_angles.size()) +
                                            " twist angles where " + std::to_string(m_verts) + " are needed.");
                m_render_configured = true;
                break;
            default:
                break;
        }
        return {};
    }

    void destroy() override {}

private:
    std::uint32_t m_verts;
    std::uint32_t m_segs;
    std::vector<float> m_positions;
    std::vector<float> m_orientations;
    std::vector<float> m_render;
    std::optional<std::shared_future<void>> m_gate;
    std::function<void()> m_entered;
    std::uint32_t m_steps = 0;
    // Starts at 0, so steps do not advance until a total has been set.
    std::uint32_t m_total = 0;
    double m_drag = 0.2;
    double m_detection_scaler = 1.2;
    bool m_collisions = true;
    bool m_render_configured = false;
};

class FakeEngine final : public SimEngine {
public:
    explicit FakeEngine(FakeEngineOptions options) : m_options(std::move(options)) {}

    sim::SimResult<sim::MemoryTier> probe_tier() const override { return m_options.supported; }

    sim::SimResult<OpenedSimulation> open(sim::MemoryTier tier, sim::YarnSimInit init) const override {
        if (tier > m_options.supported)
            return sim::tier_unsupported(m_options.supported, tier, 134'217'728, 268'435'456);
        std::uint32_t verts = 0, segs = 0;
        for (std::uint32_t points : init.curve_lengths) {
            verts += points;
            // Curves of 4 and 3 points give 7 vertices and 3 + 2 = 5 segments. The guard keeps an
            // empty curve from wrapping 0 - 1 round to a huge count.
            segs += points >= 2 ? points - 1 : 0;
        }
        if (segs == 0)
            return Error(ErrorKind::invalid_input, "There is no yarn to simulate.");
        // FakeSimulation's constructor relies on this check. The product is widened first so that
        // it is not cut to 32 bits.
        if (init.positions.size() != 3 * std::size_t{verts})
            return Error(ErrorKind::invalid_input, "The yarn's points do not match its curves.");
        // Every simulation gets a copy of the same shared gate, so opening it once releases them
        // all.
        return OpenedSimulation{std::make_unique<FakeSimulation>(verts, segs, std::move(init.positions),
                                                                 m_options.step_gate, m_options.step_entered),
                                "Fake adapter (Vulkan)", tier};
    }

private:
    FakeEngineOptions m_options;
};

}  // namespace

std::shared_ptr<const SimEngine> make_fake_engine(FakeEngineOptions options) {
    return std::make_shared<FakeEngine>(std::move(options));
}

}  // namespace tesk::yarn_sim::testing
