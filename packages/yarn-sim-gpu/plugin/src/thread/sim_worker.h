// The simulation worker: one named thread ("yarn-sim") per live simulation, owning the
// engine's simulation from creation to destruction. Commands reach it only through its
// SimHandle: they send one SimRequest carrying a one-shot Reply and return; the worker
// serves requests one at a time in arrival order and answers each Reply itself.
//
// A fault (a fault result of the engine, a frame check, any exception) ends the worker; its
// end and exit texts ("The simulation's thread ...") are thread/worker_thread.h's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "errors/sim_error.h"
#include "tesk/result.h"
#include "thread/channel.h"
#include "thread/sim_engine.h"
#include "thread/worker_thread.h"
#include "wire/ops.h"

namespace tesk::yarn_sim {

// The op as the engine takes it: configureRenderVertData's arrays decoded (normals first).
sim::SimResult<SettingChange> setting_change(const Op& op);

struct SimRequest {
    enum class Kind : std::uint8_t { step, apply, readback_positions, readback_orientations, destroy };
    Kind kind = Kind::step;
    std::uint32_t chunk = 0;  // step
    std::vector<Op> ops;      // apply
    SimReply reply;
};

struct SimReady {
    std::string adapter;
    std::vector<float> rest_lengths;
    std::uint32_t n_verts = 0;
    std::uint32_t n_segs = 0;
    sim::MemoryTier tier = sim::MemoryTier::default_tier;
};
// The start-up report: ready, or the device opener's refusal.
using StartupReport = std::variant<SimReady, sim::SimError>;

inline constexpr const char* k_simulation_thread = "The simulation's thread";

class SimHandle : public WorkerHandle<SimRequest> {
public:
    SimHandle(Channel<SimRequest>::Sender sender, std::shared_ptr<LiveWorkers> workers)
        : WorkerHandle(std::move(sender), k_simulation_thread, std::move(workers)) {}

    // Set once by create before the handle is registered; read-only afterwards.
    std::vector<float> rest_lengths;
};

// Starts the worker, which opens the device, builds the simulation and answers `startup`
// once: SimReady, the opener's refusal, or nothing when the build ended it by a fault.
// Fails with "The simulation's thread could not be started: {reason}." (the startup Reply
// is then released without an answer of its own).
Result<void> start_simulation_worker(const std::shared_ptr<SimHandle>& handle, Channel<SimRequest>::Receiver receiver,
                                     std::shared_ptr<const SimEngine> engine, sim::MemoryTier tier,
                                     sim::YarnSimInit init, Reply<StartupReport> startup);

}  // namespace tesk::yarn_sim
