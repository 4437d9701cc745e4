// The settle worker: one named thread ("stitch-relax") per live settle, owning its device
// and settle from creation to destruction. Commands reach it only through its RelaxHandle:
// they send one RelaxRequest carrying a one-shot Reply and return; the worker serves the
// requests one at a time in arrival order and answers each Reply itself with finished
// bytes (a 20-byte result, or 16 bytes a node), a refusal, or nothing for Destroy.
//
// A failed build is a refusal over the ready Reply. A fault (a fault result of the engine,
// any exception, a colouring beyond the colour limit among them) ends the worker; its end
// and exit texts ("The settle's thread ...") are thread/worker_thread.h's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "errors/sim_error.h"
#include "relax/settle_engine.h"
#include "tesk/result.h"
#include "thread/channel.h"
#include "thread/worker_thread.h"

namespace tesk::yarn_sim {

struct RelaxRequest {
    enum class Kind : std::uint8_t { step, positions, destroy };
    Kind kind = Kind::step;
    std::uint32_t frames = 0;  // step
    SimReply reply;
};

struct SettleReady {
    std::string adapter;
    sim::MemoryTier tier = sim::MemoryTier::default_tier;
};
using SettleStartup = std::variant<SettleReady, sim::SimError>;

// The five words a step answers, little-endian: frames, done, converged, the displacement's
// bits and the most contacts.
std::vector<std::uint8_t> relax_result_bytes(const sim::RelaxResult& result);

class RelaxHandle : public WorkerHandle<RelaxRequest> {
public:
    RelaxHandle(Channel<RelaxRequest>::Sender sender, std::shared_ptr<LiveWorkers> workers)
        : WorkerHandle(std::move(sender), "The settle's thread", std::move(workers)) {}
};

// Starts the worker, which opens the device, builds the settle and answers `startup` once:
// SettleReady, a refusal, or nothing when it ended by a fault. Fails with "The settle's
// thread could not be started: {reason}." (`startup` then answers nothing of its own).
Result<void> start_settle_worker(const std::shared_ptr<RelaxHandle>& handle, Channel<RelaxRequest>::Receiver receiver,
                                 std::shared_ptr<const SettleEngine> engine, sim::MemoryTier tier, relax::RelaxNet net,
                                 Reply<SettleStartup> startup);

}  // namespace tesk::yarn_sim
