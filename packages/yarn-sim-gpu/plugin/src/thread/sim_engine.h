// The seam between the plug-in and the GPU yarn simulation engine: everything the worker
// and the commands ask of the engine, and nothing else. The application passes the real
// engine; tests pass a fake one.
//
// Failures: a SimResult refusal (SimError) is an answer the page is shown; a fault (a
// tesk::Error in the SimResult) or any exception ends the simulation's worker, whose fault
// text then answers every request to that simulation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "errors/sim_result.h"
#include "init/yarn_sim_init.h"
#include "sim/step_result.h"
#include "tiers/memory_tier.h"
#include "wire/ops.h"
#include "wire/step_frame.h"

namespace tesk::yarn_sim {

// One change to the settings, with configureRenderVertData's arrays already decoded.
struct SettingChange {
    OpKind kind = OpKind::set_total_steps;
    double number = 0;  // every number variant, u32 ones included (exact in a double)
    bool flag = false;  // setCollisionsEnabled
    // configureRenderVertData (number holds chartScale):
    std::vector<float> base_frame_normals;
    std::vector<float> twist_angles;
};

// One live simulation: made, used and destroyed on its worker thread only.
class Simulation {
public:
    virtual ~Simulation() = default;  // releases the GPU objects without the explicit destroy

    virtual std::uint32_t vertex_count() const = 0;
    virtual std::uint32_t segment_count() const = 0;
    virtual std::vector<float> rest_lengths() const = 0;  // one per segment

    // Runs up to chunk (at least 1) steps, never past the step total, and reads the results
    // back. Fails only by a fault.
    virtual sim::SimResult<sim::YarnSimStepResult> step(std::uint32_t chunk) = 0;
    // The lists kept after the last chunk (or creation), for the step frame.
    virtual FrameLists frame_lists() const = 0;
    // The GPU's current lists: 4 floats a vertex, 4 floats a segment. Fail only by a fault.
    virtual sim::SimResult<std::vector<float>> readback_positions() = 0;
    virtual sim::SimResult<std::vector<float>> readback_orientations() = 0;
    // A refusal leaves the settings as they were (setCollisionRadiusScale out of range,
    // configureRenderVertData's checks).
    virtual sim::SimResult<void> apply(const SettingChange& change) = 0;
    // Destroys the GPU objects now; the simulation is released right after.
    virtual void destroy() = 0;
};

struct OpenedSimulation {
    std::unique_ptr<Simulation> simulation;
    std::string adapter;                                   // "<adapter name> (<back end>)"
    sim::MemoryTier tier = sim::MemoryTier::default_tier;  // granted; always the one asked for
};

// The engine as a whole. Any thread; each call makes what it needs and keeps nothing.
class SimEngine {
public:
    virtual ~SimEngine() = default;

    // The adapter's supported tier; refusals no_adapter_reason and adapter_too_small.
    virtual sim::SimResult<sim::MemoryTier> probe_tier() const = 0;
    // On the new worker thread, blocking: opens a device at the tier and builds the
    // simulation on it. A refusal is the device opener's (no_adapter_reason,
    // tier_unsupported, adapter_too_small, open_failed, tier_differs); a failure to build
    // the simulation, the engine's input checks included, is a fault with its message.
    virtual sim::SimResult<OpenedSimulation> open(sim::MemoryTier tier, sim::YarnSimInit init) const = 0;
};

}  // namespace tesk::yarn_sim
