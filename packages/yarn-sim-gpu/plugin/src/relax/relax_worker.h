// The settle worker: one named thread ("stitch-relax") per live settle, owning its device
// and settle from creation to destruction. Commands reach it only through its RelaxHandle:
// they send one RelaxRequest carrying a one-shot Reply and return; the worker serves the
// requests one at a time in arrival order and answers each Reply itself with finished
// bytes (a 20-byte result, or 16 bytes a node), a refusal, or nothing for Destroy.
//
// A failed build is a refusal over the ready Reply. A fault (a fault result of the engine,
// any exception, a colouring beyond the colour limit among them) ends the worker; it
// records how it ended before it releases anything, so every Reply dropped by its end
// answers with the exit text at once: "The settle's thread stopped on an internal fault:
// {text}." or "The settle's thread has ended.".
//
// Thread rule: RelaxHandle's calls are safe from any thread; join_settle_worker may block
// until the thread ends and belongs on the blocking pool.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "errors/sim_error.h"
#include "relax/settle_engine.h"
#include "tesk/result.h"
#include "thread/channel.h"
#include "thread/sim_worker.h"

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

class RelaxHandle {
public:
    explicit RelaxHandle(Channel<RelaxRequest>::Sender sender);
    ~RelaxHandle();  // a thread nobody waited for is left to end by itself
    RelaxHandle(const RelaxHandle&) = delete;
    RelaxHandle& operator=(const RelaxHandle&) = delete;

    // False when the worker has ended; the request's Reply has then answered as dropped.
    bool send(RelaxRequest request) const { return m_sender.send(std::move(request)); }

private:
    friend Result<void> start_settle_worker(const std::shared_ptr<RelaxHandle>&, Channel<RelaxRequest>::Receiver,
                                            std::shared_ptr<const SettleEngine>, sim::MemoryTier, relax::RelaxNet,
                                            Reply<SettleStartup>);
    friend std::optional<sim::SimError> join_settle_worker(RelaxHandle&);
    friend sim::SimError settle_exit_error(RelaxHandle&);

    Channel<RelaxRequest>::Sender m_sender;
    std::shared_ptr<WorkerEnd> m_end = std::make_shared<WorkerEnd>();
    std::mutex m_join_mutex;
    std::thread m_join;
    std::mutex m_exit_mutex;  // taken before m_join_mutex when both are needed
    std::optional<sim::SimError> m_exit;
};

// Starts the worker, which opens the device, builds the settle and answers `startup` once:
// SettleReady, a refusal, or nothing when it ended by a fault. Fails with "The settle's
// thread could not be started: {reason}." (`startup` then answers nothing of its own).
Result<void> start_settle_worker(const std::shared_ptr<RelaxHandle>& handle, Channel<RelaxRequest>::Receiver receiver,
                                 std::shared_ptr<const SettleEngine> engine, sim::MemoryTier tier, relax::RelaxNet net,
                                 Reply<SettleStartup> startup);

// After Destroy was answered: waits for the thread and records its exit; the fault's exit
// error when it ended by one. When another caller already waited, its recorded exit.
std::optional<sim::SimError> join_settle_worker(RelaxHandle& handle);

// The answer for a request the worker will never answer: the recorded exit.
sim::SimError settle_exit_error(RelaxHandle& handle);

}  // namespace tesk::yarn_sim
