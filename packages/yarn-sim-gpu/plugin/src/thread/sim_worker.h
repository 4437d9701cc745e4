// The simulation worker: one named thread ("yarn-sim") per live simulation, owning the
// engine's simulation from creation to destruction. Commands reach it only through its
// SimHandle: they send one SimRequest carrying a one-shot Reply and return; the worker
// serves requests one at a time in arrival order and answers each Reply itself.
//
// A fault (a fault result of the engine, a frame check, any exception) ends the worker.
// The thread records how it ended before it releases anything, so every Reply dropped by
// its end answers with the exit text at once: "The simulation's thread stopped on an
// internal fault: {text}." or "The simulation's thread has ended.".
//
// Thread rule: SimHandle's calls are safe from any thread; join_worker may block until the
// thread ends and belongs on the blocking pool.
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
#include "tesk/result.h"
#include "thread/channel.h"
#include "thread/sim_engine.h"
#include "wire/ops.h"

namespace tesk::yarn_sim {

// A worker's answer: nothing (done), bytes (a frame or a float list) or a refusal.
using WorkerAnswer = std::variant<std::monostate, std::vector<std::uint8_t>, sim::SimError>;
using SimReply = Reply<WorkerAnswer>;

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

// How the thread ended, recorded by the thread itself before it releases anything.
class WorkerEnd {
public:
    void record(std::optional<std::string> fault_text);
    // Nothing while the thread runs; else the fault text (or nothing for a normal end).
    std::optional<std::optional<std::string>> outcome() const;

private:
    mutable std::mutex m_mutex;
    std::optional<std::optional<std::string>> m_outcome;
};

class SimHandle {
public:
    explicit SimHandle(Channel<SimRequest>::Sender sender);
    ~SimHandle();  // a thread nobody waited for is left to end by itself
    SimHandle(const SimHandle&) = delete;
    SimHandle& operator=(const SimHandle&) = delete;

    // False when the worker has ended; the request's Reply has then answered as dropped.
    bool send(SimRequest request) const { return m_sender.send(std::move(request)); }

    // Set once by create before the handle is registered; read-only afterwards.
    std::vector<float> rest_lengths;

private:
    friend Result<void> start_simulation_worker(const std::shared_ptr<SimHandle>&, Channel<SimRequest>::Receiver,
                                                std::shared_ptr<const SimEngine>, sim::MemoryTier, YarnSimInit,
                                                Reply<StartupReport>);
    friend std::optional<sim::SimError> join_worker(SimHandle&);
    friend sim::SimError worker_exit_error(SimHandle&);

    Channel<SimRequest>::Sender m_sender;
    std::shared_ptr<WorkerEnd> m_end = std::make_shared<WorkerEnd>();
    std::mutex m_join_mutex;
    std::thread m_join;
    std::mutex m_exit_mutex;  // taken before m_join_mutex when both are needed
    std::optional<sim::SimError> m_exit;
};

// Starts the worker, which opens the device, builds the simulation and answers `startup`
// once: SimReady, the opener's refusal, or nothing when the build ended it by a fault.
// Fails with "The simulation's thread could not be started: {reason}." (the startup Reply
// is then released without an answer of its own).
Result<void> start_simulation_worker(const std::shared_ptr<SimHandle>& handle, Channel<SimRequest>::Receiver receiver,
                                     std::shared_ptr<const SimEngine> engine, sim::MemoryTier tier, YarnSimInit init,
                                     Reply<StartupReport> startup);

// After Destroy was answered: waits for the thread and records its exit; the fault's exit
// error when it ended by one. When another caller already waited, its recorded exit.
std::optional<sim::SimError> join_worker(SimHandle& handle);

// The answer for a request the worker will never answer: the recorded exit.
sim::SimError worker_exit_error(SimHandle& handle);

// "The simulation's thread stopped on an internal fault: {text}." with the text tidied.
std::string fault_exit_text(const std::string& fault_text);

}  // namespace tesk::yarn_sim
