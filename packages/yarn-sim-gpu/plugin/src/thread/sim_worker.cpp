#include "thread/sim_worker.h"

#include <pthread.h>

#include <chrono>
#include <exception>
#include <stdexcept>
#include <system_error>

#include "wire/sim_init.h"

namespace tesk::yarn_sim {
namespace {

const char* const k_normal_end = "The simulation's thread has ended.";

// A fault of the engine or of the worker's own checks; ends the thread with its text.
struct WorkerFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

template <typename T>
T value_or_fault(sim::SimResult<T> result) {
    if (!result)
        throw WorkerFault(result.error().message());
    return std::move(result).value();
}

// The op as the engine takes it: configureRenderVertData's arrays decoded (normals first).
sim::SimResult<SettingChange> setting_change(const Op& op) {
    SettingChange change{op.kind, 0, false, {}, {}};
    if (const auto* n = std::get_if<std::uint32_t>(&op.value))
        change.number = *n;
    else if (const auto* x = std::get_if<double>(&op.value))
        change.number = *x;
    else if (const auto* flag = std::get_if<bool>(&op.value))
        change.flag = *flag;
    else if (const auto* config = std::get_if<RenderVertDataConfig>(&op.value)) {
        change.number = config->chart_scale;
        auto normals = decode_f32_array(config->base_frame_normals, "baseFrameNormals");
        if (!normals)
            return normals.take_error();
        auto twists = decode_f32_array(config->twist_angles, "twistAngles");
        if (!twists)
            return twists.take_error();
        change.base_frame_normals = std::move(normals).value();
        change.twist_angles = std::move(twists).value();
    }
    return change;
}

// Applies the ops in order and stops at the first refusal; what came before it stays.
WorkerAnswer apply_ops(Simulation& simulation, const std::vector<Op>& ops) {
    for (const Op& op : ops) {
        auto change = setting_change(op);
        if (!change)
            return change.error().refusal();
        sim::SimResult<void> applied = simulation.apply(change.value());
        if (!applied) {
            if (applied.error().is_fault())
                throw WorkerFault(applied.error().message());
            return applied.error().refusal();
        }
    }
    return std::monostate{};
}

struct WorkerParams {
    Channel<SimRequest>::Receiver receiver;
    std::shared_ptr<const SimEngine> engine;
    sim::MemoryTier tier;
    YarnSimInit init;
    Reply<StartupReport> startup;
    std::shared_ptr<WorkerEnd> end;
};

enum class LoopEnd : std::uint8_t { channel_closed, destroyed };

// Serves requests until Destroy (left in `in_flight` for the caller to answer) or the
// channel's close.
LoopEnd serve(Simulation& simulation, Channel<SimRequest>::Receiver& receiver, std::optional<SimRequest>& in_flight) {
    std::uint32_t seq = 0;
    for (;;) {
        in_flight = receiver.receive();
        if (!in_flight)
            return LoopEnd::channel_closed;
        SimRequest& request = *in_flight;
        switch (request.kind) {
            case SimRequest::Kind::step: {
                if (request.chunk == 0) {
                    request.reply.send(sim::plain_error("The size of a step is 0; it must be at least 1."));
                    break;
                }
                const auto started = std::chrono::steady_clock::now();
                const StepResult result = value_or_fault(simulation.step(request.chunk));
                const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - started;
                ++seq;  // wraps to 0 after 4294967295
                auto frame = pack_step_frame(seq, result, elapsed.count(), simulation.frame_lists());
                if (auto* broken = std::get_if<std::string>(&frame))
                    throw WorkerFault(*broken);
                request.reply.send(std::move(std::get<std::vector<std::uint8_t>>(frame)));
                break;
            }
            case SimRequest::Kind::apply:
                request.reply.send(apply_ops(simulation, request.ops));
                break;
            case SimRequest::Kind::readback_positions:
                request.reply.send(float_bytes(value_or_fault(simulation.readback_positions())));
                break;
            case SimRequest::Kind::readback_orientations:
                request.reply.send(float_bytes(value_or_fault(simulation.readback_orientations())));
                break;
            case SimRequest::Kind::destroy:
                simulation.destroy();
                return LoopEnd::destroyed;
        }
        in_flight.reset();
    }
}

LoopEnd run_worker(WorkerParams& params, std::optional<SimRequest>& in_flight) {
    auto opened = params.engine->open(params.tier, std::move(params.init));
    if (!opened) {
        if (opened.error().is_fault())
            throw WorkerFault(opened.error().message());
        params.startup.send(opened.error().refusal());
        return LoopEnd::channel_closed;
    }
    std::unique_ptr<Simulation> simulation = std::move(opened.value().simulation);
    params.startup.send(SimReady{std::move(opened.value().adapter), simulation->rest_lengths(),
                                 simulation->vertex_count(), simulation->segment_count(), opened.value().tier});
    return serve(*simulation, params.receiver, in_flight);
}

void simulation_thread_main(const std::shared_ptr<WorkerParams>& params) {
    pthread_setname_np(pthread_self(), "yarn-sim");
    std::optional<SimRequest> in_flight;
    std::optional<std::string> fault;
    LoopEnd end = LoopEnd::channel_closed;
    try {
        end = run_worker(*params, in_flight);
    } catch (const std::exception& e) {
        fault = e.what();
    } catch (...) {
        fault = "a panic with no message";
    }
    // Record first: every Reply released below answers with this exit.
    params->end->record(fault);
    try {
        params->receiver.close();
        params->startup = Reply<StartupReport>();
        if (end == LoopEnd::destroyed && !fault)
            in_flight->reply.send(std::monostate{});
        in_flight.reset();
    } catch (...) {
        // A reply's callback never throws; nothing may leave a thread function.
    }
}

}  // namespace

void WorkerEnd::record(std::optional<std::string> fault_text) {
    std::lock_guard lock(m_mutex);
    m_outcome = std::move(fault_text);
}

std::optional<std::optional<std::string>> WorkerEnd::outcome() const {
    std::lock_guard lock(m_mutex);
    return m_outcome;
}

SimHandle::SimHandle(Channel<SimRequest>::Sender sender) : m_sender(std::move(sender)) {}

SimHandle::~SimHandle() {
    if (m_join.joinable())
        m_join.detach();
}

std::string fault_exit_text(const std::string& fault_text) {
    return "The simulation's thread stopped on an internal fault: " + sim::tidy_reason(fault_text) + ".";
}

namespace {

sim::SimError exit_error(const std::optional<std::optional<std::string>>& outcome) {
    if (outcome && *outcome)
        return sim::plain_error(fault_exit_text(**outcome));
    return sim::plain_error(k_normal_end);
}

// Waits for the thread unless the caller is the thread itself (a Reply released by its end).
void wait_for(std::thread& thread) {
    if (!thread.joinable())
        return;
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
}

}  // namespace

Result<void> start_simulation_worker(const std::shared_ptr<SimHandle>& handle, Channel<SimRequest>::Receiver receiver,
                                     std::shared_ptr<const SimEngine> engine, sim::MemoryTier tier, YarnSimInit init,
                                     Reply<StartupReport> startup) {
    auto params = std::make_shared<WorkerParams>(
        WorkerParams{std::move(receiver), std::move(engine), tier, std::move(init), std::move(startup), handle->m_end});
    std::lock_guard lock(handle->m_join_mutex);
    try {
        handle->m_join = std::thread([params] { simulation_thread_main(params); });
    } catch (const std::system_error& e) {
        params->startup.disarm();
        return Error(ErrorKind::unavailable,
                     "The simulation's thread could not be started: " + sim::tidy_reason(e.what()) + ".");
    }
    return ok();
}

std::optional<sim::SimError> join_worker(SimHandle& handle) {
    std::thread thread;
    {
        std::lock_guard lock(handle.m_join_mutex);
        thread = std::move(handle.m_join);
    }
    if (!thread.joinable())
        return worker_exit_error(handle);
    wait_for(thread);
    std::lock_guard lock(handle.m_exit_mutex);
    const auto outcome = handle.m_end->outcome();
    handle.m_exit = exit_error(outcome);
    if (outcome && *outcome)
        return handle.m_exit;
    return std::nullopt;
}

sim::SimError worker_exit_error(SimHandle& handle) {
    std::lock_guard lock(handle.m_exit_mutex);
    if (handle.m_exit)
        return *handle.m_exit;
    if (!handle.m_end->outcome()) {
        // Not reached in practice: the thread records its end before any Reply is released.
        std::thread thread;
        {
            std::lock_guard join_lock(handle.m_join_mutex);
            thread = std::move(handle.m_join);
        }
        wait_for(thread);
    }
    handle.m_exit = exit_error(handle.m_end->outcome());
    return *handle.m_exit;
}

}  // namespace tesk::yarn_sim
