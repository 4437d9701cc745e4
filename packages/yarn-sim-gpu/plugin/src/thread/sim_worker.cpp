/*
 * Runs one simulation on its own thread: the engine opens it, the start-up report goes out, then a
 * loop takes requests from the channel and answers them in order. A refusal goes back through the
 * request's reply and the loop carries on; a fault is thrown and ends the thread. The request
 * being served is stored with the caller, so whatever ends the loop, its reply is still there to
 * be settled after the end has been recorded.
 */
#include "thread/sim_worker.h"

#include <chrono>

#include "wire/sim_init.h"
#include "wire/value_ranges.h"

namespace tesk::yarn_sim {

sim::SimResult<SettingChange> setting_change(const Op& op) {
    // The type held in op.value, not op.kind, decides which field is filled; the others keep 0,
    // false or empty.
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
        // Both arrays are decoded before either is checked for finite values: if the normals hold
        // an infinity and the twist angles cannot be decoded, the refusal is about twistAngles.
        auto twists = decode_f32_array(config->twist_angles, "twistAngles");
        if (!twists)
            return twists.take_error();
        change.base_frame_normals = std::move(normals).value();
        change.twist_angles = std::move(twists).value();
        if (auto refused = check_finite_list(change.base_frame_normals, "baseFrameNormals"))
            return std::move(*refused);
        if (auto refused = check_finite_list(change.twist_angles, "twistAngles"))
            return std::move(*refused);
    }
    return change;
}

namespace {

// Applies the ops in order and stops at the first refusal; what came before it stays.
WorkerAnswer apply_ops(Simulation& simulation, const std::vector<Op>& ops) {
    // Each value is checked just before its own op is applied, not all of them up front: if the
    // second of three ops is refused, the first stays in force and the third is never tried. An
    // empty list answers as done.
    for (const Op& op : ops) {
        if (auto refused = check_op_value(op))
            return std::move(*refused);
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

// Serves requests until Destroy (left in `in_flight` for the caller to answer) or the
// channel's close.
LoopEnd serve(Simulation& simulation, Channel<SimRequest>::Receiver& receiver, std::optional<SimRequest>& in_flight) {
    // Counts the steps that ran, so the first frame carries 1; a step refused for its size uses up
    // no number.
    std::uint32_t seq = 0;
    for (;;) {
        // Stored with the caller and not in a local: a throw below would release a local's reply
        // while unwinding, before the thread's end is recorded.
        in_flight = receiver.receive();
        if (!in_flight)
            return LoopEnd::channel_closed;
        SimRequest& request = *in_flight;
        switch (request.kind) {
            case SimRequest::Kind::step: {
                // Refused here because the engine takes at least 1, and a failure from step()
                // would end the worker instead of just this request.
                if (request.chunk == 0) {
                    request.reply.send(sim::plain_error("The size of a step is 0; it must be at least 1."));
                    break;
                }
                const auto started = std::chrono::steady_clock::now();
                const sim::YarnSimStepResult result = value_or_fault(simulation.step(request.chunk));
                // Covers the engine's step with its readback, in milliseconds, but not the packing
                // of the frame.
                const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - started;
                ++seq;  // wraps to 0 after 4294967295
                auto frame = pack_step_frame(seq, result, elapsed.count(), simulation.frame_lists());
                if (!frame)
                    throw WorkerFault(frame.error().message());
                request.reply.send(std::move(frame).value());
                break;
            }
            case SimRequest::Kind::apply:
                request.reply.send(apply_ops(simulation, request.ops));
                break;
            case SimRequest::Kind::readback_positions:
                // A list of 4 floats a vertex, so 100 vertices give 400 floats. Any failure here
                // throws, and the reply is then left unsent in in_flight.
                request.reply.send(float_bytes(value_or_fault(simulation.readback_positions())));
                break;
            case SimRequest::Kind::readback_orientations:
                request.reply.send(float_bytes(value_or_fault(simulation.readback_orientations())));
                break;
            case SimRequest::Kind::destroy:
                simulation.destroy();
                // Returns without the reset below, so the request stays in in_flight and
                // run_worker_thread can answer it once the simulation has been released.
                return LoopEnd::destroyed;
        }
        // Frees the request's ops now; otherwise they would be held for as long as receive()
        // blocks.
        in_flight.reset();
    }
}

}  // namespace

Result<void> start_simulation_worker(const std::shared_ptr<SimHandle>& handle, Channel<SimRequest>::Receiver receiver,
                                     std::shared_ptr<const SimEngine> engine, sim::MemoryTier tier,
                                     sim::YarnSimInit init, Reply<StartupReport> startup) {
    // Mutable because the call moves `init` out, so it can serve one run only.
    auto run = [engine = std::move(engine), tier, init = std::move(init)](
                   Channel<SimRequest>::Receiver& requests, Reply<StartupReport>& ready,
                   std::optional<SimRequest>& in_flight) mutable {
        auto opened = opened_or_refused(engine->open(tier, std::move(init)), ready);
        // The refusal has already gone out through `ready`; returning normally records an end
        // without a fault.
        if (!opened)
            return LoopEnd::channel_closed;
        // A local of the run, so it is destroyed on this thread when serve returns or throws,
        // before a Destroy is answered.
        std::unique_ptr<Simulation> simulation = std::move(opened->simulation);
        ready.send(SimReady{std::move(opened->adapter), simulation->rest_lengths(), simulation->vertex_count(),
                            simulation->segment_count(), opened->tier});
        return serve(*simulation, requests, in_flight);
    };
    return start_worker<SimRequest>(*handle, "yarn-sim", std::move(receiver), std::move(startup), std::move(run));
}

}  // namespace tesk::yarn_sim
