#include "thread/sim_worker.h"

#include <chrono>
#include <stdexcept>

#include "wire/sim_init.h"

namespace tesk::yarn_sim {
namespace {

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
};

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

}  // namespace

Result<void> start_simulation_worker(const std::shared_ptr<SimHandle>& handle, Channel<SimRequest>::Receiver receiver,
                                     std::shared_ptr<const SimEngine> engine, sim::MemoryTier tier, YarnSimInit init,
                                     Reply<StartupReport> startup) {
    auto params = std::make_shared<WorkerParams>(
        WorkerParams{std::move(receiver), std::move(engine), tier, std::move(init), std::move(startup)});
    Result<void> started = handle->thread().start([params](WorkerEnd& end) {
        run_worker_thread<SimRequest>(
            "yarn-sim", end, params->receiver, params->startup,
            [&](std::optional<SimRequest>& in_flight) { return run_worker(*params, in_flight); });
    });
    if (!started)
        params->startup.disarm();
    return started;
}

}  // namespace tesk::yarn_sim
